// Starts Debian's chromium (found on PATH, never a downloaded browser) headless through
// playwright-core, for the page's tests and measurements.
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

const nodeModules = process.env.QCP_NODE_MODULES;
export const require = createRequire(path.join(nodeModules, 'noop.js'));
export const pagePath = process.env.QCP_PAGE;
export const pageUrl = pathToFileURL(pagePath).href;

function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', 'command -v ' + name], {encoding: 'utf8'}).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH');
}

// A browser with a fresh profile; close() also removes the profile.
export async function launch() {
  const {chromium} = require('playwright-core');
  const profile = mkdtempSync(path.join(tmpdir(), 'cursor-page-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--no-first-run',
                '--disable-quic'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(), args, acceptDownloads: true,
    viewport: {width: 800, height: 600}, deviceScaleFactor: 1,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, {recursive: true, force: true});
    },
  };
}

// Opens the page and waits until it shows its first frame.
export async function openPage(context, query = '') {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(pageUrl + query);
  await page.waitForSelector('body[data-ready="true"]');
  page.errors = errors;
  return page;
}

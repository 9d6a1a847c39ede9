// Starts Debian's chromium (found on PATH, never a downloaded browser) headless through
// playwright-core, for the page's tests and measurements.
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {test as nodeTest} from 'node:test';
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

// `promise`, or an error naming `what` when it has not settled within `ms` milliseconds: for the
// waits that have no timeout of their own (a promise of our making, page.evaluate,
// download.path()).
export async function bounded(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing within ${ms} ms`)), ms);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

// page.evaluate of `fn` (with `arg`) that waits in the page (for a paint, an event), bounded.
export const evaluateWithin = (page, fn, arg, ms = 60000) =>
  bounded(page.evaluate(fn, arg), ms, 'a wait in the page');

// The browser drops, without any event, the downloads a tab starts beyond ten within about a
// second (of 14 quick clicks on a download button 10 come; at 120 ms apart all do). The count is
// the tab's own, kept across navigations. So every download goes through `downloads`, which lets
// no tab start more than PACE_COUNT within PACE_WINDOW_MS: a quarter of that rate, and slower
// still on a busy machine, never faster.
const PACE_COUNT = 5, PACE_WINDOW_MS = 2000;
const DOWNLOAD_TIMEOUT_MS = 60000;
const recent = new WeakMap();  // page -> when its last downloads came (performance.now())
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The `count` files that `act` (a function that clicks or presses what saves) makes `page`
// download, each {name, bytes}, in the order they come; an error when they have not all come
// within `timeout` ms of the action. Use it for every download a test waits for:
//   const [shape, palette] = await downloads(page, () => page.click('#pack'), 2);
//   const {name, bytes} = await download(page, () => page.click('#save'));
// A test that expects no download counts page.on('download') events instead.
export async function downloads(page, act, count = 1, {timeout = DOWNLOAD_TIMEOUT_MS} = {}) {
  if (count < 1 || count > PACE_COUNT) throw new Error(`downloads: ${count} not within 1 to ${PACE_COUNT}`);
  if (!recent.has(page)) recent.set(page, []);
  const times = recent.get(page);
  // Wait until this action's downloads and those of the last window make at most PACE_COUNT.
  const older = times.length + count - PACE_COUNT;
  if (older > 0) await sleep(Math.max(0, times[older - 1] + PACE_WINDOW_MS - performance.now()));
  const came = [];
  let take;
  const all = new Promise((resolve) => {
    take = (download) => {
      times.push(performance.now());
      if (times.length > PACE_COUNT) times.shift();
      came.push(download);
      if (came.length === count) resolve();
    };
  });
  page.on('download', take);
  try {
    await act();
    await bounded(all, timeout, 'downloads').catch(() => {
      throw new Error(`${came.length} of ${count} downloads came within ${timeout} ms`);
    });
  } finally {
    page.off('download', take);
  }
  const files = [];
  for (const download of came) {
    const name = download.suggestedFilename();
    const file = await bounded(download.path(), timeout, 'the download of ' + name);
    files.push({name, bytes: new Uint8Array(readFileSync(file))});
  }
  return files;
}

// The one file that `act` makes `page` download, as `downloads` takes it.
export const download = async (page, act, options) => (await downloads(page, act, 1, options))[0];

// node:test's `test` with a bound of its own for every case, so that one that hangs is named
// and the others still run (the Node.js of Debian 12 has no --test-timeout).
const CASE_TIMEOUT_MS = 120000;
export function test(name, fn) {
  return nodeTest(name, {timeout: CASE_TIMEOUT_MS}, fn);
}

// Prints what the workbench costs: the page's size, the time until it shows the sample and the
// time to open a file of 65535 frames (beside those of an earlier build of the page named by
// QCP_PAGE_BEFORE, when given, in the same run), the longest main-thread task while the sheet
// fields of Make are typed in and while two GIFs of 65535 frames are chosen, and the interval
// at which Try it steps. Measures and prints only; it fails only when the page cannot be
// driven. `node measure_workbench.mjs 200x200 1000x1000` measures only those grids.
import {statSync} from 'node:fs';
import {pathToFileURL} from 'node:url';

import {launch, openPage, pagePath} from './browser.mjs';
import {gifOf} from './gif.mjs';
import {encodePng} from './png.mjs';
import {shapeFile} from './reference.mjs';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => value.toFixed(1) + ' ms';
const grids = process.argv.slice(2).length ? process.argv.slice(2) :
    ['200x200', '1000x1000', '4000x4000', '65535x65535'];
const picture = (name, bytes) => ({name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes)});

// Starts watching the main thread's tasks of 50 ms or more; a task in which the pictures' field
// fires its change is the driver's own delivery of the files (which ends by firing it), not the
// page's: the page reads the files after it.
const watch = (page) => page.evaluate(() => {
  window.longTasks = [];
  window.chosen = [];
  document.getElementById('pack-pictures').addEventListener('change', () => {
    window.chosen.push(performance.now());
  }, {capture: true});
  window.longTaskObserver = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longTasks.push(entry);
  });
  window.longTaskObserver.observe({entryTypes: ['longtask']});
});
// "the longest task 123.0 ms" or "no task of 50 ms or more", once the page has painted.
const longest = (page) => page.evaluate(() => new Promise((resolve) => {
  requestAnimationFrame(() => setTimeout(() => {
    window.longTaskObserver.disconnect();
    const delivery = (t) => window.chosen.some((at) => at >= t.startTime && at <= t.startTime + t.duration);
    const tasks = window.longTasks.filter((t) => !delivery(t))
        .map((t) => t.duration);
    resolve(tasks.length ? `the longest task ${Math.max(...tasks).toFixed(1)} ms` :
                           'no task of 50 ms or more');
  }, 0));
}));

const browser = await launch();
try {
  const size = statSync(pagePath).size;
  console.log(`page size: ${size} bytes (${(size / 1024).toFixed(1)} KiB; limit 600 KB)`);

  // The sample's first frame and the opening of 65535 frames, this page and the earlier one
  // taking turns.
  const pages = [['now', pagePath]];
  if (process.env.QCP_PAGE_BEFORE) pages.unshift(['before', process.env.QCP_PAGE_BEFORE]);
  const times = Object.fromEntries(pages.map(([name]) => [name, {shown: [], opened: []}]));
  const many = Array.from(shapeFile(65535, 1, 1, 1));
  for (let round = 0; round < 7; ++round) {
    for (const [name, file] of pages) {
      const page = await browser.context.newPage();
      await page.goto(pathToFileURL(file).href);
      await page.waitForSelector('body[data-ready="true"]');
      times[name].shown.push(await page.evaluate(() => performance.getEntriesByName('sample-shown')[0].startTime));
      // Through the page's own path, until the next frame is painted.
      times[name].opened.push(await page.evaluate(async (bytes) => {
        const file = new File([new Uint8Array(bytes)], 'Many.SHP');
        const start = performance.now();
        await openFiles([file]);
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        return performance.now() - start;
      }, many));
      await page.close();
    }
  }
  const line = (what, key) => pages.map(([name]) => `${name} median ${ms(median(times[name][key]))}, worst ` +
                                                    `${ms(Math.max(...times[name][key]))}`).join('; ') +
      (pages.length === 2 ? `; ratio ${(median(times.now[key]) / median(times.before[key])).toFixed(2)}` : '');
  console.log(`sample shown after (7 openings from disk): ${line('shown', 'shown')}`);
  console.log(`a file of 65535 frames opened and painted (7 openings): ${line('opened', 'opened')}`);
  if (pages.length === 1) console.log('(QCP_PAGE_BEFORE not set: no earlier page to compare with)');

  // The strip of those 65535 frames scrolled from end to end in 40 steps, a frame apart.
  {
    const page = await openPage(browser.context);
    await page.setInputFiles('#open', [{name: 'Many.SHP', mimeType: 'application/octet-stream',
                                        buffer: Buffer.from(many)}]);
    await page.waitForFunction(() => document.getElementById('source').textContent === 'Showing Many.SHP.');
    await watch(page);
    const cells = await page.evaluate(async () => {
      const strip = document.getElementById('frames');
      let most = 0;
      for (let step = 0; step <= 40; ++step) {
        strip.scrollLeft = step / 40 * (strip.scrollWidth - strip.clientWidth);
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        most = Math.max(most, strip.querySelectorAll('button').length);
      }
      return most;
    });
    console.log(`the strip of 65535 frames scrolled end to end: ${await longest(page)}, at most ` +
                `${cells} cells in the document`);
    await page.close();
  }

  // Try it on the sample: the intervals between its frames while the pointer is over it.
  {
    const page = await openPage(browser.context);
    const stepped = page.evaluate(() => new Promise((resolve) => {
      const area = document.getElementById('try'), times = [];
      const observer = new MutationObserver(() => {
        times.push(performance.now());
        if (times.length === 41) observer.disconnect(), resolve(times.slice(1).map((t, i) => t - times[i]));
      });
      observer.observe(area, {attributes: true, attributeFilter: ['data-frame']});
      setTimeout(() => { observer.disconnect(); resolve(times.slice(1).map((t, i) => t - times[i])); }, 20000);
    }));
    await page.hover('#try');
    const intervals = await stepped;
    console.log(intervals.length ? `Try it steps: median ${ms(median(intervals))}, worst ` +
                                   `${ms(Math.max(...intervals))} (${intervals.length} steps)` : 'Try it did not step');
    await page.close();
  }

  // The sheet fields: one picture chosen, "One sheet" ticked, then the grid typed.
  for (const grid of grids) {
    const page = await openPage(browser.context);
    await page.setInputFiles('#pack-pictures', [picture('sheet.png', encodePng(2, 2, new Uint8Array(12)))]);
    await page.waitForFunction(() => document.getElementById('pack-count').textContent !== '');
    await page.check('#pack-sheet');
    const [columns, rows] = grid.split('x');
    await page.fill('#pack-columns', columns);
    await watch(page);
    const start = Date.now();
    await page.fill('#pack-rows', rows);
    const text = await page.evaluate(() => document.getElementById('pack-count').textContent);
    const items = await page.evaluate(() => document.querySelectorAll('#pack-frames li').length);
    console.log(`sheet of ${grid} cells typed: ${await longest(page)}, ${Date.now() - start} ms ` +
                `until the page answered; "${text}", ${items} items in the list; errors: ` +
                `${page.errors.map((e) => e.message).join('; ') || 'none'}`);
    await page.close();
  }

  // Two GIFs of 65535 frames each, chosen one after the other.
  {
    const page = await openPage(browser.context);
    const gif = gifOf(65535);
    await watch(page);
    for (const name of ['a.gif', 'b.gif']) {
      await page.setInputFiles('#pack-pictures', [picture(name, gif)]);
      await page.waitForFunction((n) => document.getElementById('pack-count').textContent.length > 0 &&
                                     document.getElementById('pack-frames').textContent.includes(n),
                                 name, {timeout: 20000}).catch(() => {});  // the page may throw instead
    }
    const text = await page.evaluate(() => document.getElementById('pack-count').textContent);
    console.log(`two GIFs of 65535 frames chosen: ${await longest(page)}; "${text}"; errors: ` +
                `${page.errors.map((e) => e.message).join('; ') || 'none'}`);
    await page.close();
  }
} finally {
  await browser.close();
}

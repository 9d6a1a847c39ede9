// Prints what the workbench costs beside what the page did before it: the page's size, the time
// until it shows the sample, the time to open a file of 65535 frames, and the longest
// main-thread task while the sheet fields of Make are typed in and while two GIFs of 65535
// frames are chosen. Measures and prints only; it fails only when the page cannot be driven.
// `node measure_workbench.mjs 200x200 1000x1000` measures only those grids.
import {statSync} from 'node:fs';

import {launch, openPage, pagePath} from './browser.mjs';
import {gifOf} from './gif.mjs';
import {encodePng} from './png.mjs';
import {shapeFile} from './reference.mjs';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => value.toFixed(1) + ' ms';
const grids = process.argv.slice(2).length ? process.argv.slice(2) :
    ['200x200', '1000x1000', '4000x4000', '65535x65535'];
const picture = (name, bytes) => ({name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes)});

// Starts watching the main thread's tasks of 50 ms or more.
const watch = (page) => page.evaluate(() => {
  window.longTasks = [];
  window.longTaskObserver = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
  });
  window.longTaskObserver.observe({entryTypes: ['longtask']});
});
// "the longest task 123.0 ms" or "no task of 50 ms or more", once the page has painted.
const longest = (page) => page.evaluate(() => new Promise((resolve) => {
  requestAnimationFrame(() => setTimeout(() => {
    window.longTaskObserver.disconnect();
    const tasks = window.longTasks;
    resolve(tasks.length ? `the longest task ${Math.max(...tasks).toFixed(1)} ms` :
                           'no task of 50 ms or more');
  }, 0));
}));

const browser = await launch();
try {
  const size = statSync(pagePath).size;
  console.log(`page size: ${size} bytes (${(size / 1024).toFixed(1)} KiB; limit 600 KB)`);

  const shown = [];
  for (let i = 0; i < 7; ++i) {
    const page = await openPage(browser.context);
    shown.push(await page.evaluate(() => performance.getEntriesByName('sample-shown')[0].startTime));
    await page.close();
  }
  console.log(`sample shown after: median ${ms(median(shown))}, worst ${ms(Math.max(...shown))} ` +
              `(7 openings from disk)`);

  // Opening a file of 65535 frames through the page's own path, until its next painted frame.
  const page = await openPage(browser.context);
  const many = Array.from(shapeFile(65535, 1, 1, 1));
  const opens = await page.evaluate(async (bytes) => {
    const file = new File([new Uint8Array(bytes)], 'Many.SHP');
    const times = [];
    for (let i = 0; i < 7; ++i) {
      const start = performance.now();
      await openFiles([file]);
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      times.push(performance.now() - start);
    }
    return times;
  }, many);
  console.log(`a file of 65535 frames opened and painted: median ${ms(median(opens))}, ` +
              `worst ${ms(Math.max(...opens))} (7 openings)`);
  await page.close();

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

// Prints what the page costs: its size, the time until it shows the sample, the interval of auto
// play on 640 x 255 frames, the time to paint the largest frame (65535 x 255) and to save it,
// and how the page answers while the worker saves 65535 frames and makes a shape file of 2,000
// pictures (the longest main-thread task, auto play meanwhile). Make of those 2,000 small
// pictures is timed against `shape-tool pack -j 1` of the same, and the GIFs of the sample at
// scale 4, of those 2,000 frames and of the largest frame against `shape-tool gif -j 1`, in
// pairs, with a table of the ratios at the end. Measures and prints only; it
// fails only when the page cannot be driven at all.
import {execFileSync} from 'node:child_process';
import {mkdirSync, rmSync, statSync, writeFileSync} from 'node:fs';
import path from 'node:path';

import {bounded, downloads, launch, openPage, pagePath} from './browser.mjs';
import {encodePng} from './png.mjs';
import {packDir, sets, shapeFile, shapeTool} from './reference.mjs';

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
};
const ms = (value) => value.toFixed(1) + ' ms';

const browser = await launch();
try {
  const size = statSync(pagePath).size;
  console.log(`page size: ${size} bytes (${(size / 1024).toFixed(1)} KiB; limit 600 KB)`);

  // From the start of navigation to the sample's first frame on the canvas, in a fresh tab.
  const shown = [];
  for (let i = 0; i < 5; ++i) {
    const page = await openPage(browser.context);
    shown.push(await page.evaluate(() => performance.getEntriesByName('sample-shown')[0].startTime));
    await page.close();
  }
  console.log(`sample shown after: median ${ms(median(shown))}, worst ${ms(Math.max(...shown))} ` +
              `(5 openings from disk)`);

  // Auto play on 640 x 255 frames, centred and stretched: the intervals between label changes.
  const page = await openPage(browser.context);
  await page.setInputFiles('#open', [sets.wide.shape, sets.wide.palette]);
  await page.waitForFunction(() => document.getElementById('source').textContent.includes('Wide'));
  for (const stretch of [false, true]) {
    if (stretch) await page.check('#stretch'); else await page.uncheck('#stretch');
    const intervals = await bounded(page.evaluate(() => new Promise((resolve) => {
      const times = [];
      const observer = new MutationObserver(() => {
        times.push(performance.now());
        if (times.length === 51) {
          observer.disconnect();
          document.getElementById('autoplay').click();
          resolve(times.slice(1).map((t, i) => t - times[i]));
        }
      });
      observer.observe(document.getElementById('label'), {childList: true, characterData: true, subtree: true});
      document.getElementById('autoplay').click();
    })), 120000, 'auto play');
    console.log(`auto play on 640 x 255 frames${stretch ? ', stretched' : ''}: median ` +
                `${ms(median(intervals))}, 10th-90th percentile ${ms(percentile(intervals, 0.1))} - ` +
                `${ms(percentile(intervals, 0.9))}, worst ${ms(Math.max(...intervals))} (50 ticks)`);
  }

  // The largest frame: one fill of 65535 pixels, the rest index 0. Paint and show it again.
  const bytes = shapeFile(1, 65535, 255, 65535);
  await page.setInputFiles('#open', [{name: 'Largest.SHP', mimeType: 'application/octet-stream',
                                      buffer: Buffer.from(bytes)}]);
  await page.waitForFunction(() => document.getElementById('source').textContent.includes('Largest'));
  const paints = await page.evaluate(() => {
    const times = [];
    for (let i = 0; i < 5; ++i) {
      const start = performance.now();
      showFrame(core.paint());
      times.push(performance.now() - start);
    }
    return times;
  });
  console.log(`largest frame (65535 x 255) painted and shown: median ${ms(median(paints))}, ` +
              `worst ${ms(Math.max(...paints))} (5 paints)`);
  // From the action to its downloads (not the wait that paces them); their size.
  const download = async (act, count = 1) => {
    let start;
    const files = await downloads(page, () => (start = Date.now(), act()), count, {timeout: 120000});
    return {time: Date.now() - start, bytes: files.reduce((sum, f) => sum + f.bytes.length, 0)};
  };
  const save = await download(() => page.click('#save'));
  console.log(`largest frame saved as PNG by the worker: ${ms(save.time)} from the click to the ` +
              `download, ${save.bytes} bytes`);
  await page.selectOption('#format', 'bmp');
  const bmp = await download(() => page.click('#save'));
  console.log(`... as BMP: ${ms(bmp.time)}, ${bmp.bytes} bytes`);
  await page.selectOption('#format', 'png');

  // The most frames: 65535 of 1 x 1, all naming one record; "Save all" makes a ZIP of them in
  // the worker while auto play goes on.
  const many = shapeFile(65535, 1, 1, 1);
  await page.setInputFiles('#open', [{name: 'Many.SHP', mimeType: 'application/octet-stream',
                                      buffer: Buffer.from(many)}]);
  await page.waitForFunction(() => document.getElementById('source').textContent.includes('Many'));
  // The main thread's long tasks and auto play's ticks while `act` runs: "the longest
  // main-thread task ..., auto play median ...".
  const watched = async (act) => {
    await page.evaluate(() => {
      window.measured = {tasks: [], ticks: []};
      window.measured.observers = [
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) window.measured.tasks.push(entry.duration);
        }),
        new MutationObserver(() => window.measured.ticks.push(performance.now())),
      ];
      window.measured.observers[0].observe({entryTypes: ['longtask']});
      window.measured.observers[1].observe(document.getElementById('label'),
                                           {childList: true, characterData: true, subtree: true});
      document.getElementById('autoplay').click();
    });
    const result = await act();
    const during = await page.evaluate(() => {
      document.getElementById('autoplay').click();
      const {tasks, ticks, observers} = window.measured;
      for (const observer of observers) observer.disconnect();
      return {tasks, intervals: ticks.slice(1).map((t, i) => t - ticks[i])};
    });
    // The browser reports main-thread tasks of 50 ms or more only.
    const longest = during.tasks.length ?
        `${ms(Math.max(...during.tasks))} (${during.tasks.length} tasks of 50 ms or more)` :
        'under 50 ms (no long tasks)';
    const play = during.intervals.length ?
        `auto play median ${ms(median(during.intervals))}, worst ${ms(Math.max(...during.intervals))} ` +
        `(${during.intervals.length} ticks)` : 'no auto play tick';
    return {result, text: `meanwhile the longest main-thread task ${longest}, ${play}`};
  };
  const zip = await watched(() => download(() => page.click('#saveall')));
  console.log(`Save all of 65535 frames of 1 x 1 in the worker: ${ms(zip.result.time)}, ZIP of ` +
              `${zip.result.bytes} bytes; ${zip.text}`);
  const gif = await download(() => page.click('#gif'));
  console.log(`GIF of the 65535 frames in the worker: ${ms(gif.time)}, ${gif.bytes} bytes`);

  // Make: 2,000 pictures of 16 x 16 in the worker, against the tool on one thread.
  const dir = path.join(packDir, 'many');
  rmSync(dir, {recursive: true, force: true});
  mkdirSync(dir, {recursive: true});
  const names = Array.from({length: 2000}, (_, i) => {
    const rgb = new Uint8Array(16 * 16 * 3).map((_, j) => (i * 7 + j * 13) % 256);
    const name = `p${i}.png`;
    writeFileSync(path.join(dir, name), encodePng(16, 16, rgb));
    return name;
  });
  // The page against the tool on one thread, in pairs: the page from the click to its downloads
  // (`act` gives that time), then the tool's whole command; the medians of 5 pairs and their
  // ratio. Each job's line is kept for the table at the end.
  const paired = [];
  const pairs = async (what, act, tool) => {
    const pageTimes = [], toolTimes = [];
    for (let i = 0; i < 5; ++i) {
      pageTimes.push(await act());
      const start = Date.now();
      execFileSync(shapeTool, tool, {cwd: dir});
      toolTimes.push(Date.now() - start);
    }
    const row = {what, page: median(pageTimes), tool: median(toolTimes)};
    row.ratio = row.page / row.tool;
    paired.push(row);
    return row;
  };
  await page.click('#pack-clear');
  await page.setInputFiles('#pack-pictures', names.map((name) => path.join(dir, name)));
  await page.waitForFunction(() => document.getElementById('pack-count').textContent === '2000 frames');
  let meanwhile = '';
  const make = await pairs('Make of 2000 PNGs of 16 x 16 (pack)', async () => {
    const run = await watched(() => download(() => page.click('#pack'), 2));
    meanwhile = run.text;
    return run.result.time;
  }, ['pack', ...names, '-o', 'Mouse.SHP', '--write-palette', 'Snow.Pal', '-j', '1']);
  console.log(`Make of 2000 pictures of 16 x 16 in the worker: ${ms(make.page)} from the click to ` +
              `the downloads; shape-tool pack -j 1: ${ms(make.tool)}; ratio ${make.ratio.toFixed(2)} ` +
              `(medians of 5 pairs); the last: ${meanwhile}`);

  // GIFs. Make opened the 2,000 frames it made in the window.
  const largest = path.join(dir, 'Largest.SHP');
  writeFileSync(largest, bytes);
  const gifs = [
    {what: 'the 2000 frames of 16 x 16', scale: 1, shape: path.join(dir, 'Mouse.SHP'),
     palette: path.join(dir, 'Snow.Pal'), opened: true},
    {what: 'the sample (24 frames) at --scale 4', scale: 4, shape: sets.sample.shape, palette: sets.sample.palette},
    {what: 'one frame of 65535 x 255', scale: 1, shape: largest, palette: sets.sample.palette},
  ];
  for (const gif of gifs) {
    if (!gif.opened) {
      await page.setInputFiles('#open', [gif.shape, gif.palette]);
      const name = path.basename(gif.shape);
      await page.waitForFunction((name) => document.getElementById('source').textContent ===
                                           `Showing Snow.Pal and ${name}.`, name);
    }
    await page.fill('#gif-scale', String(gif.scale));
    const row = await pairs(`GIF of ${gif.what}`, async () => (await download(() => page.click('#gif'))).time,
                            ['gif', gif.shape, '--palette', gif.palette, '--scale', String(gif.scale),
                             '-j', '1', '-o', path.join(dir, 'made.gif')]);
    console.log(`GIF of ${gif.what} in the worker: ${ms(row.page)} from the click to the ` +
                `download; shape-tool gif -j 1: ${ms(row.tool)}; ratio ${row.ratio.toFixed(2)} ` +
                `(medians of 5 pairs)`);
  }

  console.log('\nthe page against shape-tool -j 1, medians of 5 pairs:');
  console.log(`${'job'.padEnd(44)} ${'page'.padStart(10)} ${'tool'.padStart(10)} ${'ratio'.padStart(6)}`);
  for (const row of paired) {
    console.log(`${row.what.padEnd(44)} ${ms(row.page).padStart(10)} ${ms(row.tool).padStart(10)} ` +
                `${row.ratio.toFixed(2).padStart(6)}`);
  }
} finally {
  await browser.close();
}

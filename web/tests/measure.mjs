// Prints what the page costs: its size, the time until it shows the sample, the interval of auto
// play on 640 x 255 frames, and the time to paint the largest frame (65535 x 255). Measures and
// prints only; it fails only when the page cannot be driven at all.
import {statSync} from 'node:fs';

import {launch, openPage, pagePath} from './browser.mjs';
import {sets, shapeFile} from './reference.mjs';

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
  console.log(`page size: ${size} bytes (${(size / 1024).toFixed(1)} KiB; limit 400 KB)`);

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
    const intervals = await page.evaluate(() => new Promise((resolve) => {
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
    }));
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
  const save = await page.evaluate(() => {
    const start = performance.now();
    const {png} = exportFrame(0);
    core.exportDone();
    return {time: performance.now() - start, bytes: png.length};
  });
  console.log(`largest frame encoded as PNG for Save frame: ${ms(save.time)}, ${save.bytes} bytes`);

  // The most frames: 65535 of 1 x 1, all naming one record; "Save all" makes a ZIP of them.
  const many = shapeFile(65535, 1, 1, 1);
  await page.setInputFiles('#open', [{name: 'Many.SHP', mimeType: 'application/octet-stream',
                                      buffer: Buffer.from(many)}]);
  await page.waitForFunction(() => document.getElementById('source').textContent.includes('Many'));
  const [zip, zipTime] = await Promise.all([
    page.waitForEvent('download'),
    page.evaluate(async () => {
      // The longest time the page does not answer: the longest gap between 10 ms probes.
      let last = performance.now(), longest = 0;
      const probe = setInterval(() => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
      }, 10);
      const start = performance.now();
      await saveAll();
      const total = performance.now() - start;
      await new Promise((resolve) => setTimeout(resolve, 20));
      clearInterval(probe);
      return {total, longest};
    }),
  ]);
  const zipSize = statSync(await zip.path()).size;
  console.log(`Save all of 65535 frames of 1 x 1: ${ms(zipTime.total)}, ZIP of ${zipSize} bytes; ` +
              `the page is busy for at most ${ms(zipTime.longest)} at a time`);
} finally {
  await browser.close();
}

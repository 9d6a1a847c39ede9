// The page in headless chromium, opened from disk, against the files of `shape-tool export`,
// `gif` and `cursor` (reference.mjs makes them before this runs).
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {createServer} from 'node:http';
import path from 'node:path';
import {after, before, describe} from 'node:test';

import {bounded, download, downloads, launch, openPage, pagePath, require, test} from './browser.mjs';
import {decodePng, encodePng} from './png.mjs';
import {made, madeFile, packCases, packed, picturesDir, referenceFrames, sets, shapeFile, sheets} from './reference.mjs';

const fflate = require('fflate');
const VIEW_WIDTH = 217, VIEW_HEIGHT = 209;

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// The image area as the window's image control shows `frame` (decoded PNG): centred with the
// offset rounded toward zero and cut, or stretched by nearest neighbour; alpha 0 where the
// picture is not.
function expectedView({width, height, rgb}, stretch) {
  const view = new Uint8Array(VIEW_WIDTH * VIEW_HEIGHT * 4);
  const left = Math.trunc((VIEW_WIDTH - width) / 2), top = Math.trunc((VIEW_HEIGHT - height) / 2);
  for (let y = 0; y < VIEW_HEIGHT; ++y) {
    for (let x = 0; x < VIEW_WIDTH; ++x) {
      const sx = stretch ? Math.floor(x * width / VIEW_WIDTH) : x - left;
      const sy = stretch ? Math.floor(y * height / VIEW_HEIGHT) : y - top;
      if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
      view.set(rgb.subarray((sy * width + sx) * 3, (sy * width + sx) * 3 + 3), (y * VIEW_WIDTH + x) * 4);
      view[(y * VIEW_WIDTH + x) * 4 + 3] = 255;
    }
  }
  return view;
}

// The canvas's RGBA pixels, carried out of the page as base64.
async function canvasPixels(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('image');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  return new Uint8Array(Buffer.from(base64, 'base64'));
}

function firstDifference(actual, expected) {
  const i = actual.findIndex((v, k) => v !== expected[k]);
  if (i < 0) return null;
  const pixel = i >> 2;
  return `pixel (${pixel % VIEW_WIDTH}, ${Math.floor(pixel / VIEW_WIDTH)})`;
}

const label = (page) => page.textContent('#label');
const message = (page) => page.evaluate(
    () => (document.getElementById('message').hidden ? '' : document.getElementById('message-text').textContent));

// Opens files through the file input and waits until the page has taken them.
async function openFiles(page, files) {
  const before = await page.evaluate(() => document.getElementById('source').textContent + '|' +
                                            document.getElementById('message-text').textContent);
  await page.evaluate(() => { document.getElementById('message').hidden = true; });
  await page.setInputFiles('#open', files);
  await page.waitForFunction(
      (b) => document.getElementById('source').textContent + '|' +
                 document.getElementById('message-text').textContent !== b ||
             !document.getElementById('message').hidden,
      before);
}

const openSet = (page, name) => openFiles(page, [sets[name].shape, sets[name].palette]);
// The worker that takes the page's next job: started while the page is shown, or by the job.
const jobWorker = async (page) => page.workers()[0] ?? await page.waitForEvent('worker', {timeout: 30000});

describe('picture', () => {
  // One row a cursor; every frame of it in both display modes.
  for (const name of ['sample', 'sizes']) {
    test(`every frame of the ${name} cursor, centred and stretched, as shape-tool exports it`, async () => {
      const page = await openPage(browser.context);
      await openSet(page, name);
      const frames = referenceFrames(name).map(decodePng);
      const wrong = [];
      for (let i = 0; i < frames.length; ++i) {
        assert.equal(await label(page), 'Frame: ' + i);
        for (const stretch of [false, true]) {
          if (stretch) await page.check('#stretch'); else await page.uncheck('#stretch');
          const where = firstDifference(await canvasPixels(page), expectedView(frames[i], stretch));
          if (where) wrong.push(`frame ${i} ${stretch ? 'stretched' : 'centred'}: ${where}`);
        }
        await page.click('#next');
      }
      assert.deepEqual(wrong, []);
      assert.equal(await label(page), 'Frame: 0');  // wrapped around
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  test('the sample cursor is on show when the page opens', async () => {
    const page = await openPage(browser.context);
    const frame0 = decodePng(referenceFrames('sample')[0]);
    assert.equal(await label(page), 'Frame: 0');
    assert.equal(firstDifference(await canvasPixels(page), expectedView(frame0, false)), null);
    assert.equal(await page.title(), 'Quorvane Cursor Player');
    await page.close();
  });
});

describe('controls', () => {
  test('buttons and keys step with wrap-around; arrows keep the focus', async () => {
    const page = await openPage(browser.context);
    await openSet(page, 'sample');
    const frames = referenceFrames('sample').map(decodePng);
    const last = frames.length - 1;
    const steps = [
      ['click', '#next', 1], ['click', '#previous', 0], ['click', '#previous', last],
      ['click', '#next', 0], ['key', 'ArrowRight', 1], ['key', 'PageDown', 2],
      ['key', 'ArrowLeft', 1], ['key', 'PageUp', 0], ['key', 'ArrowLeft', last],
      ['key', 'End', last], ['key', 'Home', 0], ['key', 'End', last], ['key', 'PageDown', 0],
    ];
    for (const [kind, what, frame] of steps) {
      if (kind === 'click') await page.click(what); else await page.keyboard.press(what);
      assert.equal(await label(page), 'Frame: ' + frame, `${kind} ${what}`);
      assert.equal(firstDifference(await canvasPixels(page), expectedView(frames[frame], false)), null,
                   `${kind} ${what}: picture`);
    }
    await page.focus('#next');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'next');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('auto play steps on by itself and stops on the frame on show', async () => {
    const page = await openPage(browser.context);
    await page.check('#autoplay');
    await page.waitForFunction(() => document.getElementById('label').textContent === 'Frame: 3');
    await page.uncheck('#autoplay');
    const stopped = await label(page);
    await page.waitForTimeout(300);
    assert.equal(await label(page), stopped);
    await page.close();
  });
});

const file = (name, bytes) => ({name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes)});
// A copy of the sample shape file whose frame `index` starts with a back copy that reaches
// before the output.
function damagedSample(index) {
  const bytes = new Uint8Array(readFileSync(sets.sample.shape));
  const record = new DataView(bytes.buffer).getUint32(2 + 4 * index, true) + 2;
  bytes.set([0x7F, 0xFF], record + 10);
  return Buffer.from(bytes);
}

describe('bad files', () => {
  test('a damaged frame shows the message and an empty picture, and the page goes on', async () => {
    const page = await openPage(browser.context);
    await openSet(page, 'sample');
    await openFiles(page, [file('Mouse.SHP', damagedSample(2))]);
    await page.click('#next');
    assert.equal(await message(page), '');
    await page.click('#next');
    assert.equal(await label(page), 'Frame: 2');
    assert.equal(await message(page), 'Exception! Error!');
    assert.ok((await canvasPixels(page)).every((v) => v === 0), 'empty picture');
    await page.click('#next');
    const frames = referenceFrames('sample').map(decodePng);
    assert.equal(await label(page), 'Frame: 3');
    assert.equal(firstDifference(await canvasPixels(page), expectedView(frames[3], false)), null);
    assert.equal(await page.locator('[role=alert]').count(), 1);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // Larger than the module's memory at start, so that copying it in grows the memory.
  test('a shape file of 20 MiB opens on the first try', async () => {
    const page = await openPage(browser.context);
    const big = new Uint8Array(20 << 20);
    big.set(shapeFile(1, 40, 30, 1200));
    await openFiles(page, [file('Big.SHP', big)]);
    assert.equal(await page.textContent('#source'), 'Showing Big.SHP.');
    assert.equal(await message(page), '');
    assert.equal(await label(page), 'Frame: 0');
    const alpha = (await canvasPixels(page)).filter((_, i) => i % 4 === 3);
    assert.equal(alpha.reduce((n, a) => n + (a === 255), 0), 40 * 30, 'the whole frame on show');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  const cases = [
    {what: 'an empty shape file', files: [file('Empty.SHP', [])], message: 'MOUSE.SHP load error!'},
    {what: 'a shape file without frames', files: [file('None.SHP', [0, 0])], message: 'MOUSE.SHP load error!'},
    {what: 'an empty palette', files: [file('SNOW.PAL', [])], message: 'SNOW.PAL load error!'},
    {what: 'a palette of 500 bytes', files: [file('snow.pal', new Uint8Array(500))],
     message: 'SNOW.PAL load error!'},
    {what: 'a shape file of 65535 frames', files: [file('Many.SHP', shapeFile(65535, 1, 1, 1))],
     message: '', end: 'Frame: 65534'},
    {what: 'a frame of 65535 x 255', files: [file('Wide.SHP', shapeFile(1, 65535, 255, 65535))],
     message: '', end: 'Frame: 0', painted: true},
  ];
  test('files that cannot be loaded or are extreme leave the page usable', async () => {
    const page = await openPage(browser.context);
    const results = [];
    for (const c of cases) {
      await openFiles(page, c.files);
      const row = {what: c.what, message: await message(page)};
      await page.keyboard.press('End');
      if (c.end) row.end = await label(page);
      if (c.painted) row.painted = (await canvasPixels(page)).some((v) => v !== 0);
      results.push(row);
    }
    const expected = cases.map(({what, message, end, painted}) => (
        {what, message, ...(end && {end}), ...(painted && {painted})}));
    assert.deepEqual(results, expected);
    await page.click('#next');
    assert.equal(await label(page), 'Frame: 0');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

const sameBytes = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;
// Two decoded PNGs of the same size and pixels.
const samePixels = (a, b) => a.width === b.width && a.height === b.height && sameBytes(a.rgb, b.rgb);
// BMP files byte for byte, PNG files pixel for pixel.
const sameFile = {bmp: sameBytes, png: (a, b) => samePixels(decodePng(a), decodePng(b))};

describe('saving', () => {
  // Every frame by both, one page: more downloads than the browser lets a tab make at once.
  test('Save frame and Ctrl+S download the frame on show as shape-tool exports it', async () => {
    const page = await openPage(browser.context);
    await openSet(page, 'sizes');
    const frames = referenceFrames('sizes').map(decodePng);
    const wrong = [];
    for (let i = 0; i < frames.length; ++i) {
      const byButton = await download(page, () => page.click('#save'));
      const byKey = await download(page, () => page.keyboard.press('Control+s'));
      for (const [how, saved] of [['Save frame', byButton], ['Ctrl+S', byKey]]) {
        if (saved.name !== `frame${i}.png` || !samePixels(decodePng(saved.bytes), frames[i])) {
          wrong.push(`${how} of frame ${i}: ${saved.name}`);
        }
      }
      await page.keyboard.press('ArrowRight');
    }
    assert.deepEqual(wrong, []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('Save all downloads one ZIP of every frame as shape-tool exports them', async () => {
    const page = await openPage(browser.context);
    await openSet(page, 'sample');
    const frames = referenceFrames('sample').map(decodePng);
    const zip = await download(page, () => page.click('#saveall'));
    const entries = fflate.unzipSync(zip.bytes);
    assert.deepEqual(Object.keys(entries).sort(), frames.map((_, i) => `frame${i}.png`).sort());
    const wrong = frames.filter((frame, i) => !samePixels(decodePng(entries[`frame${i}.png`]), frame));
    assert.equal(wrong.length, 0);
    await page.close();
  });

  test('a damaged or empty frame is not saved; a message says why', async () => {
    const page = await openPage(browser.context);
    let downloads = 0;
    page.on('download', () => ++downloads);
    const results = [];
    for (const shape of [file('Mouse.SHP', damagedSample(0)), file('Empty.SHP', shapeFile(1, 0, 5, 0))]) {
      await openFiles(page, [shape]);
      await page.evaluate(() => { document.getElementById('message').hidden = true; });
      await page.click('#save');
      results.push(await message(page));
    }
    await page.waitForTimeout(200);
    assert.deepEqual(results, ['Exception! Error!', 'Frame 0 has no pixels: nothing to save.']);
    assert.equal(downloads, 0);
    await page.close();
  });
});

describe('saving as BMP or PNG', () => {
  // Each cursor in each format: Save frame of two frames, and every file of Save all; BMP byte
  // for byte, PNG pixel for pixel.
  for (const name of ['sample', 'edges']) {
    test(`Save frame and Save all of the ${name} cursor as shape-tool exports them`, async () => {
      const page = await openPage(browser.context);
      await openSet(page, name);
      const wrong = [];
      for (const format of ['bmp', 'png']) {
        const frames = referenceFrames(name, format);
        await page.selectOption('#format', format);
        await page.keyboard.press('Home');
        await page.keyboard.press('ArrowRight');
        const second = await download(page, () => page.click('#save'));
        await page.keyboard.press('End');
        const last = await download(page, () => page.keyboard.press('Control+s'));
        for (const [file, index] of [[second, 1], [last, frames.length - 1]]) {
          if (file.name !== `frame${index}.${format}` || !sameFile[format](file.bytes, frames[index])) {
            wrong.push(`Save frame ${file.name}`);
          }
        }
        const zip = await download(page, () => page.click('#saveall'));
        const entries = fflate.unzipSync(zip.bytes);
        if (Object.keys(entries).length !== frames.length) wrong.push(`${format} ZIP: entries`);
        frames.forEach((frame, i) => {
          const entry = entries[`frame${i}.${format}`];
          if (!entry || !sameFile[format](entry, frame)) wrong.push(`Save all frame${i}.${format}`);
        });
      }
      assert.deepEqual(wrong, []);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  test('PNG is chosen when the page opens; the choices are the formats of the tool', async () => {
    const page = await openPage(browser.context);
    assert.equal(await page.inputValue('#format'), 'png');
    assert.deepEqual(await page.$$eval('#format option', (options) => options.map((o) => o.value)),
                     ['bmp', 'png']);
    await page.close();
  });
});

describe('animations', () => {
  // Sets the page's fields as a row of `made` or `sheets` says, and makes its file.
  async function makeFile(page, settings) {
    if (settings.cursor) {
      await page.selectOption('#cursor-format', settings.cursor);
      await page.fill('#hotspot-x', String(settings.x));
      await page.fill('#hotspot-y', String(settings.y));
      await page.evaluate(() => document.activeElement.blur());  // the fields keep their keys
      await page.keyboard.press('Home');
      for (let i = 0; i < (settings.frame ?? 0); ++i) await page.keyboard.press('ArrowRight');
      return download(page, () => page.click('#cursor'));
    }
    if (settings.sheet) {
      await page.selectOption('#format', settings.format);
      await page.fill('#sheet-columns', String(settings.sheet));
      return download(page, () => page.click('#sheet'));
    }
    await page.fill('#gif-scale', String(settings.scale));
    await page.fill('#gif-loop', String(settings.loop));
    return download(page, () => page.click('#gif'));
  }

  // The files of `made` byte for byte, and the sheets of `sheets`: BMP byte for byte, PNG pixel
  // for pixel.
  test('GIFs, .ani, .cur and sheets as shape-tool gif, cursor and export --sheet write them', async () => {
    const page = await openPage(browser.context);
    const wrong = [];
    let open = null;
    for (const row of [...made, ...sheets]) {
      if (open !== row.set) await openSet(page, row.set);
      open = row.set;
      const file = await makeFile(page, row.page);
      const suffix = (row.page.sheet ? '-sheet' : '') + path.extname(row.file);
      const expectedName = path.basename(sets[row.set].shape).replace(/\.SHP$/, suffix);
      if (file.name !== expectedName) wrong.push(`${row.file}: named ${file.name}`);
      const same = row.page.format === 'png' ? sameFile.png : sameBytes;
      if (!same(file.bytes, madeFile(row))) wrong.push(`${row.set} ${row.file}: content`);
    }
    assert.deepEqual(wrong, []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('what the tool refuses, the page refuses with its message and downloads nothing', async () => {
    const page = await openPage(browser.context);
    let downloads = 0;
    page.on('download', () => ++downloads);
    const cases = [
      {set: 'sample', what: {cursor: 'ani', x: 40, y: 0},
       message: 'No cursor: the hotspot 40,0 lies outside the canvas of 40 x 40 pixels (0,0 to 39,39)'},
      {set: 'sizes', what: {cursor: 'cur', x: 0, y: 0},
       message: 'No cursor: frame 4 is 300 x 255 pixels; a .cur cursor holds at most 256 x 256'},
      {files: [file('Wide.SHP', shapeFile(1, 65535, 255, 65535))], what: {scale: 2},
       message: 'No GIF: the animation would be 131070 x 510 pixels; a GIF holds at most 65535 a side'},
      {files: [file('Wider.SHP', shapeFile(5, 65535, 255, 65535))], what: {sheet: 5},
       message: 'No sheet: the frames would make a sheet of 327675 x 255 pixels, more than ' +
                '67108864 (5 x 1 cells of 65535 x 255)'},
    ];
    const results = [];
    for (const c of cases) {
      if (c.set) await openSet(page, c.set); else await openFiles(page, c.files);
      if (c.what.cursor) {
        await page.selectOption('#cursor-format', c.what.cursor);
        await page.fill('#hotspot-x', String(c.what.x));
        await page.fill('#hotspot-y', String(c.what.y));
        await page.click('#cursor');
      } else if (c.what.sheet) {
        await page.fill('#sheet-columns', String(c.what.sheet));
        await page.click('#sheet');
      } else {
        await page.fill('#gif-scale', String(c.what.scale));
        await page.click('#gif');
      }
      await page.waitForFunction(() => !document.getElementById('message').hidden);
      results.push(await message(page));
    }
    assert.deepEqual(results, cases.map((c) => c.message));
    assert.equal(downloads, 0);
    await page.close();
  });
});

describe('make', () => {
  const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
  // The case's pictures (and palette) chosen in the Make area, in order.
  async function choose(page, c) {
    await page.click('#pack-clear');
    await page.setInputFiles('#pack-pictures', c.pictures.map((name) => path.join(picturesDir, name)));
    await page.waitForFunction((n) => document.querySelectorAll('#pack-frames li').length >= n,
                               c.pictures.length);
    // One sheet: its columns, rows and cells in the fields.
    if (c.sheet) await page.check('#pack-sheet'); else await page.uncheck('#pack-sheet');
    const [columns, rows] = (c.sheet ?? '4x1').split('x');
    await page.fill('#pack-columns', columns);
    await page.fill('#pack-rows', rows);
    await page.fill('#pack-cells', c.cells ? String(c.cells) : '');
    if (c.palette) {
      await page.setInputFiles('#pack-palette', sets.sample.palette);
      await page.waitForFunction(() => document.getElementById('pack-palette-name').textContent.startsWith('Mapped'));
    }
    await page.evaluate(() => { document.getElementById('message').hidden = true; });
  }
  const sameList = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
  // The tool's lines on standard error, without its name: what the page shows.
  const toolSays = (stderr) => stderr.split('\n').filter((l) => l && !l.startsWith('Try '))
      .map((l) => l.replace(/^shape-tool: /, '')).join('\n');

  test('Make downloads Mouse.SHP and Snow.Pal as shape-tool pack makes them, and opens them', async () => {
    const page = await openPage(browser.context);
    const results = [];
    for (const c of packCases.filter((c) => !c.fails)) {
      await choose(page, c);
      const reference = packed(c);
      const files = Object.fromEntries(
          (await downloads(page, () => page.click('#pack'), 2)).map(({name, bytes}) => [name, bytes]));
      const palette = reference.palette ?? readFileSync(sets.sample.palette).subarray(0, 768);
      // The frames listed as the tool names them: the pictures in order, each GIF's frames (as
      // many as the shape file has left over, shared by its GIFs) in its own order, a sheet's
      // cells.
      const frames = new DataView(reference.shape.buffer, reference.shape.byteOffset).getUint16(0, true);
      const gifs = c.pictures.filter((name) => name.endsWith('.gif')).length;
      const gifFrames = (frames - (c.pictures.length - gifs)) / (gifs || 1);
      const numbered = (name, what, count) => Array.from({length: count}, (_, i) => `image "${name}" ${what} ${i}`);
      const expected = c.pictures.flatMap((name) => (
          c.sheet ? numbered(name, 'cell', frames) :
          name.endsWith('.gif') ? numbered(name, 'frame', gifFrames) : [`image "${name}"`]));
      results.push({
        name: c.name, names: Object.keys(files).sort(),
        shape: sameBytes(files['Mouse.SHP'], reference.shape), palette: sameBytes(files['Snow.Pal'], palette),
        listed: sameList(await page.evaluate(() => Array.from(document.querySelectorAll('#pack-frames li'),
                                                               (li) => li.textContent)), expected),
        error: await message(page), remark: await text(page, 'remark'), label: await text(page, 'label'),
        source: await text(page, 'source'),
      });
    }
    assert.deepEqual(results, packCases.filter((c) => !c.fails).map((c) => ({
      name: c.name, names: ['Mouse.SHP', 'Snow.Pal'], shape: true, palette: true, listed: true,
      error: '', remark: toolSays(packed(c).stderr), label: 'Frame: 0',
      source: 'Showing Mouse.SHP and Snow.Pal, made here.'})));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('Make of many pictures shows its progress; Cancel ends the worker and downloads nothing', async () => {
    const page = await openPage(browser.context);
    let downloads = 0;
    page.on('download', () => ++downloads);
    const buffer = encodePng(128, 128, new Uint8Array(128 * 128 * 3).map((_, i) => i * 5 + (i >> 7)));
    await page.setInputFiles('#pack-pictures', Array.from({length: 2000}, (_, i) => (
      {name: `p${i}.png`, mimeType: 'image/png', buffer})));
    await page.waitForFunction(() => document.getElementById('pack-count').textContent === '2000 frames');
    const worker = await jobWorker(page);
    await page.click('#pack');
    await page.waitForSelector('#progress:not([hidden])');
    assert.equal(await page.evaluate(() => document.body.dataset.busy), 'pack', 'still making');
    const progress = await page.textContent('#progress-text');
    await page.click('#cancel');
    assert.ok(await page.isHidden('#progress'));
    await assert.rejects(worker.evaluate(() => 1), 'the worker is gone');
    await page.waitForTimeout(500);
    assert.equal(downloads, 0);
    assert.match(progress, /^Making Mouse\.SHP/);
    await page.close();
  });

  test('pictures the tool refuses give its message and no download', async () => {
    const page = await openPage(browser.context);
    let downloads = 0;
    page.on('download', () => ++downloads);
    const results = [];
    for (const c of packCases.filter((c) => c.fails)) {
      await choose(page, c);
      await page.click('#pack');
      await page.waitForFunction(() => !document.getElementById('message').hidden);
      results.push(await message(page));
    }
    assert.deepEqual(results, packCases.filter((c) => c.fails).map((c) => toolSays(packed(c).stderr)));
    assert.equal(downloads, 0);
    await page.close();
  });
});

describe('zoom', () => {
  // The expected view with each pixel as k x k pixels.
  function zoomed(view, k) {
    const out = new Uint8Array(view.length * k * k);
    for (let y = 0; y < VIEW_HEIGHT * k; ++y) {
      for (let x = 0; x < VIEW_WIDTH * k; ++x) {
        const from = (Math.floor(y / k) * VIEW_WIDTH + Math.floor(x / k)) * 4;
        out.set(view.subarray(from, from + 4), (y * VIEW_WIDTH * k + x) * 4);
      }
    }
    return out;
  }

  test('1x, 2x and 8x show the picture by whole pixels and scale the whole window', async () => {
    const page = await openPage(browser.context);
    await openSet(page, 'sizes');
    await page.keyboard.press('ArrowRight');
    const frames = referenceFrames('sizes').map(decodePng);
    const box = () => page.evaluate(() => {
      const rect = document.querySelector('.window').getBoundingClientRect();
      const canvas = document.getElementById('image');
      return {width: rect.width, height: rect.height, canvas: [canvas.width, canvas.height]};
    });
    const one = await box();
    const wrong = [];
    // + and - step the zoom; the list chooses any.
    for (const [act, k] of [[() => page.keyboard.press('+'), 2], [() => page.selectOption('#zoom', '8'), 8],
                            [() => page.keyboard.press('+'), 8], [() => page.selectOption('#zoom', '1'), 1],
                            [() => page.keyboard.press('-'), 1], [() => page.keyboard.press('+'), 2]]) {
      await act();
      await page.locator('body').focus();
      const now = await box();
      if (now.canvas[0] !== VIEW_WIDTH * k || now.canvas[1] !== VIEW_HEIGHT * k) wrong.push(`${k}x: canvas size`);
      if (Math.abs(now.width - one.width * k) > 1 || Math.abs(now.height - one.height * k) > 1) {
        wrong.push(`${k}x: window ${now.width} x ${now.height}`);
      }
      for (const stretch of [false, true]) {
        if (stretch) await page.check('#stretch'); else await page.uncheck('#stretch');
        const expected = zoomed(expectedView(frames[1], stretch), k);
        if (!sameBytes(await canvasPixels(page), expected)) wrong.push(`${k}x ${stretch ? 'stretched' : 'centred'}: pixels`);
      }
    }
    await page.keyboard.press('ArrowRight');  // stepping keeps the zoom
    if (!sameBytes(await canvasPixels(page), zoomed(expectedView(frames[2], true), 2))) wrong.push('stepped at 2x');
    assert.deepEqual(wrong, []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('working off the page', () => {
  const many = () => file('Many.SHP', shapeFile(65535, 1, 1, 1));

  test('a large Save all runs in a worker while auto play goes on; Cancel ends it and saves nothing', async () => {
    const page = await openPage(browser.context);
    let downloads = 0;
    page.on('download', () => ++downloads);
    await openFiles(page, [many()]);
    await page.check('#autoplay');
    const worker = await jobWorker(page);
    await page.click('#saveall');
    await page.waitForSelector('#progress:not([hidden])');
    const frameOf = async () => Number((await label(page)).replace('Frame: ', ''));
    const start = await frameOf();
    await page.waitForFunction((s) => Number(document.getElementById('label').textContent.replace('Frame: ', '')) >= s + 3, start);
    assert.equal(await page.evaluate(() => document.body.dataset.busy), 'all', 'still saving');
    const progress = await page.textContent('#progress-text');
    await page.click('#cancel');
    assert.ok(await page.isHidden('#progress'));
    await assert.rejects(worker.evaluate(() => 1), 'the worker is gone');
    await page.waitForTimeout(500);
    assert.equal(downloads, 0);
    assert.match(progress, /^Saving frames\.zip/);
    assert.ok(await frameOf() > start + 3, 'auto play goes on');
    // The page takes the next job.
    await page.uncheck('#autoplay');
    await openSet(page, 'sample');
    const zip = await download(page, () => page.click('#saveall'));
    assert.equal(Object.keys(fflate.unzipSync(zip.bytes)).length, 24);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a damaged frame: the GIF and the sheet show it empty with a message, no cursor is made', async () => {
    const page = await openPage(browser.context);
    await openFiles(page, [file('Mouse.SHP', damagedSample(2))]);
    for (const [button, what] of [['#gif', 'GIF'], ['#sheet', 'sheet']]) {
      const made = await download(page, () => page.click(button));
      assert.ok(made.bytes.length > 0);
      assert.match(await message(page), new RegExp(`^The ${what} shows 1 damaged frame empty \\(frame 2: .+\\)\\.$`));
      await page.evaluate(() => { document.getElementById('message').hidden = true; });
    }
    let downloads = 0;
    page.on('download', () => ++downloads);
    await page.click('#cursor');
    await page.waitForFunction(() => !document.getElementById('message').hidden);
    assert.match(await message(page), /^No cursor: 1 damaged frame \(frame 2: .+\)$/);
    await page.waitForTimeout(200);
    assert.equal(downloads, 0);
    await page.close();
  });
});

describe('opening', () => {
  test('a palette alone replaces only the palette; a drop takes both files', async () => {
    const page = await openPage(browser.context);
    await openSet(page, 'sizes');
    await page.keyboard.press('ArrowRight');
    // A palette of one grey: the frame on show keeps its number and takes the new colours.
    const grey = new Uint8Array(768).fill(16);
    await openFiles(page, [file('Colours.bin', grey)]);
    assert.equal(await label(page), 'Frame: 1');
    const pixels = await canvasPixels(page);
    assert.ok(pixels.every((v, i) => (i % 4 === 3 ? v === 0 || v === 255 : v === 0 || v === 64)));

    const files = [sets.sample.shape, sets.sample.palette].map((f) => ({
      name: path.basename(f).toUpperCase(), bytes: Array.from(readFileSync(f))}));
    await page.evaluate((files) => {
      const transfer = new DataTransfer();
      for (const f of files) transfer.items.add(new File([new Uint8Array(f.bytes)], f.name));
      document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, files);
    await page.waitForFunction(() => document.getElementById('source').textContent.includes('MOUSE.SHP'));
    const frame0 = decodePng(referenceFrames('sample')[0]);
    assert.equal(await label(page), 'Frame: 0');
    assert.equal(firstDifference(await canvasPixels(page), expectedView(frame0, false)), null);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('?shape=URL&palette=URL opens files beside the page on a web server', async () => {
    const served = {'/cursor-player.html': pagePath, '/Sizes.SHP': sets.sizes.shape,
                    '/Snow.Pal': sets.sizes.palette};
    const server = createServer((request, response) => {
      const file = served[new URL(request.url, 'http://x').pathname];
      response.writeHead(file ? 200 : 404);
      response.end(file ? readFileSync(file) : '');
    });
    const listening = new Promise((resolve, reject) => {
      server.once('error', reject).listen(0, '127.0.0.1', resolve);
    });
    await bounded(listening, 10000, 'the web server');
    const base = `http://127.0.0.1:${server.address().port}/cursor-player.html`;
    try {
      const page = await browser.context.newPage();
      await page.goto(base + '?shape=Sizes.SHP&palette=Snow.Pal');
      await page.waitForFunction(() => document.body.dataset.ready === 'true');
      const frame0 = decodePng(referenceFrames('sizes')[0]);
      await page.waitForFunction(() => document.getElementById('source').textContent ===
                                        'Showing Snow.Pal and Sizes.SHP.');
      assert.equal(firstDifference(await canvasPixels(page), expectedView(frame0, false)), null);
      await page.goto(base + '?shape=Missing.SHP');
      await page.waitForFunction(() => !document.getElementById('message').hidden);
      assert.equal(await message(page), 'MOUSE.SHP load error!');
      assert.equal(await label(page), 'Frame: 0');
      await page.close();
    } finally {
      server.close();
    }
  });
});

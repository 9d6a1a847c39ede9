// The page as a workbench, in headless chromium: what Make lists as the fields are typed, the
// names and the Tab order of the controls, the hotspot set by pointing, Try it, the strip of
// frames, and how long errors and remarks stay.
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, describe} from 'node:test';

import {download, downloads, evaluateWithin, launch, openPage, test} from './browser.mjs';
import {gifOf} from './gif.mjs';
import {decodePng, encodePng} from './png.mjs';
import {picturesDir, referenceFrames, sets, shapeFile, shapeTool} from './reference.mjs';

let browser, dir;
before(async () => {
  browser = await launch();
  dir = mkdtempSync(path.join(tmpdir(), 'workbench-'));
});
after(async () => {
  await browser?.close();
  if (dir) rmSync(dir, {recursive: true, force: true});
});

const picture = (name, bytes) => ({name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes)});
const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
const listed = (page) => page.evaluate(() => {
  const list = document.getElementById('pack-frames');
  return {start: list.start, names: Array.from(list.children, (item) => item.textContent)};
});

// What `shape-tool pack ARGS` says when it refuses: its first line, without its name.
function toolRefuses(files, args) {
  for (const [name, bytes] of Object.entries(files)) writeFileSync(path.join(dir, name), bytes);
  const result = spawnSync(shapeTool, ['pack', ...args, '-o', 'Mouse.SHP', '--write-palette', 'Snow.Pal'],
                           {cwd: dir, encoding: 'utf8', timeout: 60000});
  assert.notEqual(result.status, 0, 'the tool refuses ' + args.join(' '));
  return result.stderr.split('\n')[0].replace(/^shape-tool: /, '');
}

describe('the frames Make lists', () => {
  // At most this many names are in the document, however many frames there are.
  const MOST_ITEMS = 256;
  const sheet = encodePng(2, 2, new Uint8Array(12));

  const grids = [
    {grid: '3x2', count: '6 frames'},
    {grid: '3x2', cells: 4, count: '4 frames'},
    {grid: '200x200', count: '40000 frames'},
    {grid: '65535x65535', cells: 65535, count: '65535 frames'},
    {grid: '1000x1000', refused: true},
    {grid: '65535x65535', refused: true},
    {grid: '65535x65535', cells: 65536, refused: true},
    {grid: '0x2', refused: true},
  ];
  // The names drawn at the top of the list: the first cells, or the picture alone when the tool
  // refuses the options (the count then gives its message).
  test('one sheet of COLS x ROWS cells: the count, or the tool\'s refusal, at each keystroke', async () => {
    const page = await openPage(browser.context);
    await page.setInputFiles('#pack-pictures', [picture('sheet.png', sheet)]);
    await page.waitForFunction(() => document.getElementById('pack-count').textContent === '1 frame');
    await page.check('#pack-sheet');
    const results = [];
    for (const c of grids) {
      const [columns, rows] = c.grid.split('x');
      await page.fill('#pack-cells', c.cells ? String(c.cells) : '');
      await page.fill('#pack-columns', columns);
      await page.fill('#pack-rows', rows);
      results.push({grid: c.grid, cells: c.cells, count: await text(page, 'pack-count'), ...await listed(page)});
    }
    const args = (c) => ['--sheet', c.grid, ...(c.cells ? ['--cells', String(c.cells)] : []), 'sheet.png'];
    assert.deepEqual(results, grids.map((c) => {
      const cells = c.refused ? 0 : Number(c.count.split(' ')[0]);
      const names = Array.from({length: Math.min(cells, MOST_ITEMS)}, (_, i) => `image "sheet.png" cell ${i}`);
      return {grid: c.grid, cells: c.cells, start: 0,
              count: c.refused ? toolRefuses({'sheet.png': sheet}, args(c)) : c.count,
              names: c.refused ? ['image "sheet.png"'] : names};
    }));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a list of 40000 cells is drawn where it is scrolled, numbered as the tool names them', async () => {
    const page = await openPage(browser.context);
    await page.setInputFiles('#pack-pictures', [picture('sheet.png', sheet)]);
    await page.check('#pack-sheet');
    await page.fill('#pack-columns', '200');
    await page.fill('#pack-rows', '200');
    await page.waitForFunction(() => document.getElementById('pack-count').textContent === '40000 frames');
    const wrong = [];
    for (const to of [0.5, 1, 0.25, 0]) {
      // The name under the list's top edge, and the number the list gives it.
      const seen = await evaluateWithin(page, async (to) => {
        const list = document.getElementById('pack-frames');
        list.scrollTop = to * (list.scrollHeight - list.clientHeight);
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        const box = list.getBoundingClientRect();
        const item = document.elementFromPoint(box.left + box.width / 2, box.top + 1);
        const at = Array.prototype.indexOf.call(list.children, item);
        return {name: item?.textContent, number: list.start + at, drawn: list.children.length,
                index: Math.floor(list.scrollTop / list.children[0].offsetHeight)};
      }, to);
      if (seen.name !== `image "sheet.png" cell ${seen.index}`) wrong.push(`${to}: ${seen.name} at ${seen.index}`);
      if (seen.number !== seen.index) wrong.push(`${to}: numbered ${seen.number}`);
      if (seen.drawn > MOST_ITEMS) wrong.push(`${to}: ${seen.drawn} items drawn`);
    }
    assert.deepEqual(wrong, []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('two GIFs of 65535 frames: the first is listed, the second gives the tool\'s refusal', async () => {
    const page = await openPage(browser.context);
    const gif = gifOf(65535);
    const results = [];
    for (const name of ['a.gif', 'b.gif']) {
      await page.setInputFiles('#pack-pictures', [picture(name, gif)]);
      await page.waitForFunction((n) => document.getElementById('pack-frames').textContent.includes(n), name);
      const {names} = await listed(page);
      results.push({count: await text(page, 'pack-count'), first: names[0], drawn: names.length});
    }
    assert.deepEqual(results, [
      {count: '65535 frames', first: 'image "a.gif" frame 0', drawn: MOST_ITEMS},
      {count: toolRefuses({'a.gif': gif, 'b.gif': gif}, ['a.gif', 'b.gif']), first: 'image "a.gif"', drawn: 2},
    ]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

// Opens a cursor of `sets` through the file input and waits until it is on show.
async function openSet(page, name) {
  await page.setInputFiles('#open', [sets[name].shape, sets[name].palette]);
  const shape = path.basename(sets[name].shape);
  await page.waitForFunction((s) => document.getElementById('source').textContent.includes(s), shape);
}

const sameBytes = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;
const errorShown = (page) => page.evaluate(() => (document.getElementById('message').hidden ? '' :
                                                   document.getElementById('message-text').textContent));
const remarkShown = (page) => page.evaluate(() => document.querySelector('[role=status]').textContent);

describe('names and keys', () => {
  const FIELDS = {
    'Open files': 'open', 'Format': 'format', 'Sheet columns': 'sheet-columns', 'GIF scale': 'gif-scale',
    'GIF loops': 'gif-loop', 'Cursor format': 'cursor-format', 'Hotspot X': 'hotspot-x',
    'Hotspot Y': 'hotspot-y', 'Zoom': 'zoom', 'Pictures': 'pack-pictures', 'One sheet': 'pack-sheet',
    'Columns': 'pack-columns', 'Rows': 'pack-rows', 'First cells': 'pack-cells', 'Palette': 'pack-palette',
  };
  // Tab from the top of the page: the window's controls in the window's own order, the rest as
  // they are read; the strip's stop is the frame on show.
  const TAB_ORDER = ['open', 'previous', 'next', 'autoplay', 'stretch', 'save', 'saveall', 'Frame 0',
                     'zoom', 'format', 'gif-scale', 'gif-loop', 'gif', 'cursor-format', 'hotspot-x',
                     'hotspot-y', 'cursor', 'sheet-columns', 'sheet', 'pack-pictures', 'pack-sheet',
                     'pack-columns', 'pack-rows', 'pack-cells', 'pack-palette', 'pack', 'pack-clear'];

  test('every field is found by its label, the test area and the strip by their names', async () => {
    const page = await openPage(browser.context);
    const found = {};
    for (const name of Object.keys(FIELDS)) {
      found[name] = await page.getByLabel(name, {exact: true}).evaluate((field) => field.id);
    }
    assert.deepEqual(found, FIELDS);
    // Every input, select and button has a name of its own, as the browser's accessibility
    // tree computes it.
    const roles = ['button', 'checkbox', 'combobox', 'spinbutton'];
    const counts = async (name) => Promise.all(roles.map((role) => page.getByRole(role, name && {name}).count()));
    const all = await counts(), named = await counts(/\S/);
    assert.deepEqual(named, all);
    assert.equal(all.reduce((a, b) => a + b), await page.locator('input, select, button').evaluateAll(
        (controls) => controls.filter((c) => c.checkVisibility()).length), 'every control has one of the roles');
    assert.equal(await page.getByRole('region', {name: 'Try it', exact: true}).count(), 1);
    const strip = page.getByRole('list', {name: 'Frames', exact: true});
    const cells = await strip.getByRole('button').evaluateAll((buttons) => buttons.map((b) => b.getAttribute('aria-label')));
    assert.deepEqual(cells, referenceFrames('sample').map((_, k) => `Frame ${k}`));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('Tab visits the controls in reading order', async () => {
    const page = await openPage(browser.context);
    const visited = [];
    for (let i = 0; i < TAB_ORDER.length; ++i) {
      await page.keyboard.press('Tab');
      visited.push(await page.evaluate(() => document.activeElement.id || document.activeElement.getAttribute('aria-label')));
    }
    assert.deepEqual(visited, TAB_ORDER);
    await page.close();
  });
});

describe('the hotspot by pointing', () => {
  // Clicks on area pixel `at` of the picture (at 1x) and where they land on the cursor's canvas,
  // worked out by hand: Edges.SHP's canvas is 256 x 255, its frames 1 x 1, 256 x 255, 255 x 2,
  // 2 x 255, 3 x 254 and 256 x 1, centred on it and, unless stretched, in the 217 x 209 area.
  // `mark`: the area pixel at the top left of the canvas pixel's place (stretched: a block).
  const clicks = [
    {set: 'edges', frame: 0, zoom: 1, at: [108, 104], hotspot: [127, 127], mark: [108, 104]},
    {set: 'edges', frame: 0, zoom: 1, at: [1, 1], hotspot: [20, 24], mark: [1, 1]},  // off the frame
    {set: 'edges', frame: 1, zoom: 1, at: [216, 208], hotspot: [235, 231], mark: [216, 208]},
    {set: 'edges', frame: 2, zoom: 3, at: [5, 105], hotspot: [24, 128], mark: [5, 105]},
    {set: 'edges', frame: 3, zoom: 1, stretch: true, at: [216, 0], hotspot: [128, 0], mark: [109, 0]},
    {set: 'edges', frame: 4, zoom: 3, stretch: true, at: [100, 208], hotspot: [127, 252], mark: [73, 208]},
    {set: 'sample', frame: 0, zoom: 1, at: [100, 100], hotspot: [12, 16], mark: [100, 100]},
    {set: 'sample', frame: 0, zoom: 1, at: [5, 5], hotspot: [12, 16], mark: [100, 100]},  // off the canvas
  ];
  // Whether the mark's inner ring (black) lies just left of area pixel `mark`, at the zoom.
  const markedAt = (page, [x, y], zoom) => page.evaluate(([x, y]) => {
    const [r, g, b, a] = document.getElementById('mark').getContext('2d').getImageData(x - 1, y, 1, 1).data;
    return r === 0 && g === 0 && b === 0 && a === 255;
  }, [x * zoom, y * zoom]);
  const fields = async (page) => [Number(await page.inputValue('#hotspot-x')), Number(await page.inputValue('#hotspot-y'))];
  async function show(page, c) {
    await page.selectOption('#zoom', String(c.zoom));
    if (c.stretch) await page.check('#stretch'); else await page.uncheck('#stretch');
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Home');
    for (let i = 0; i < c.frame; ++i) await page.keyboard.press('ArrowRight');
  }
  async function clickArea(page, [x, y]) {
    const box = await page.locator('#image').boundingBox();
    await page.locator('#image').click({position: {x: (x + 0.5) * box.width / 217, y: (y + 0.5) * box.height / 209}});
  }

  test('a click on the picture sets the fields to the canvas pixel under it, and marks it', async () => {
    const page = await openPage(browser.context);
    const results = [];
    let open = null;
    for (const c of clicks) {
      if (open !== c.set) await openSet(page, c.set);
      open = c.set;
      await show(page, c);
      const picture = await page.evaluate(() => document.getElementById('image').toDataURL());
      await clickArea(page, c.at);
      results.push({hotspot: await fields(page), marked: await markedAt(page, c.mark, c.zoom),
                    picture: picture === await page.evaluate(() => document.getElementById('image').toDataURL())});
    }
    assert.deepEqual(results, clicks.map((c) => ({hotspot: c.hotspot, marked: true, picture: true})));
    // Typing in the fields moves the mark.
    await openSet(page, 'edges');
    await show(page, {frame: 0, zoom: 2});
    await page.fill('#hotspot-x', '120');
    await page.fill('#hotspot-y', '130');
    assert.ok(await markedAt(page, [108 - 7, 104 + 3], 2), 'the mark follows the fields');
    // Stretched, the 1 x 1 frame covers the area and no other canvas pixel is on the picture.
    await page.check('#stretch');
    await page.fill('#hotspot-x', '126');
    await page.fill('#hotspot-y', '127');
    assert.ok(await page.evaluate(() => {
      const mark = document.getElementById('mark');
      return mark.getContext('2d').getImageData(0, 0, mark.width, mark.height).data.every((v) => v === 0);
    }), 'no mark for a pixel the stretched frame does not cover');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('Make cursor after a click gives the tool\'s cursor with that hotspot; Save frame has no mark', async () => {
    const page = await openPage(browser.context);
    await openSet(page, 'edges');
    const c = clicks[3];
    await show(page, c);
    await clickArea(page, c.at);
    const made = await download(page, () => page.click('#cursor'));
    const reference = path.join(dir, 'hotspot.ani');
    execFileSync(shapeTool, ['cursor', sets.edges.shape, '--palette', sets.edges.palette, '--format', 'ani',
                             '--hotspot', c.hotspot.join(','), '-o', reference], {timeout: 60000});
    assert.ok(sameBytes(made.bytes, readFileSync(reference)), 'the bytes of shape-tool cursor');
    const saved = decodePng((await download(page, () => page.click('#save'))).bytes);
    const frame = decodePng(referenceFrames('edges')[c.frame]);
    assert.ok(saved.width === frame.width && sameBytes(saved.rgb, frame.rgb), 'the frame as exported');
    await page.close();
  });
});

// The RGBA pixels and hotspot of a .cur that `shape-tool cursor` wrote: its one 32-bit image,
// bottom row first, in blue, green, red, alpha.
function readCur(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset);
  const at = view.getUint32(18, true);
  const width = view.getInt32(at + 4, true), height = view.getInt32(at + 8, true) / 2;
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const from = at + 40 + ((height - 1 - y) * width + x) * 4, to = (y * width + x) * 4;
      rgba.set([bytes[from + 2], bytes[from + 1], bytes[from], bytes[from + 3]], to);
    }
  }
  return {width, height, rgba, hotspot: [view.getUint16(10, true), view.getUint16(12, true)]};
}
// Transparent pixels alike whatever their colour.
const cleared = (rgba) => rgba.map((v, i) => (rgba[i - (i % 4) + 3] === 0 ? 0 : v));

describe('try it', () => {
  // The test area's cursor: its picture's RGBA, as the browser decodes it, and its hotspot.
  const tried = (page) => evaluateWithin(page, async () => {
    const area = document.getElementById('try');
    const style = getComputedStyle(area).cursor;
    const match = /^url\("(data:image\/png;base64,[^"]+)"\) (\d+) (\d+), auto$/.exec(style);
    if (!match) return {style, frame: area.dataset.frame};
    const image = new Image();
    image.src = match[1];
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const rgba = context.getImageData(0, 0, image.width, image.height).data;
    return {width: image.width, height: image.height, rgba: Array.from(rgba),
            hotspot: [Number(match[2]), Number(match[3])], frame: Number(area.dataset.frame)};
  });
  function curOf(frame, hotspot) {
    const file = path.join(dir, `frame${frame}.cur`);
    execFileSync(shapeTool, ['cursor', sets.sample.shape, '--palette', sets.sample.palette, '--format', 'cur',
                             '--frame', String(frame), '--hotspot', hotspot.join(','), '-o', file], {timeout: 60000});
    return readCur(readFileSync(file));
  }

  test('the area\'s cursor is the frame on the cursor\'s canvas with the hotspot, stepping on while pointed at', async () => {
    const page = await openPage(browser.context);
    await openSet(page, 'sample');
    await page.fill('#hotspot-x', '7');
    await page.fill('#hotspot-y', '30');
    await page.evaluate(() => document.activeElement.blur());
    for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.getElementById('try').dataset.frame === '3');
    const wrong = [];
    const check = (seen) => {
      const cur = curOf(seen.frame, [7, 30]);
      if (seen.width !== cur.width || seen.height !== cur.height || seen.hotspot?.join() !== cur.hotspot.join() ||
          !sameBytes(cleared(new Uint8Array(seen.rgba)), cleared(cur.rgba))) {
        wrong.push(`frame ${seen.frame}: ${seen.style ?? 'pixels or hotspot differ'}`);
      }
    };
    check(await tried(page));
    // Pointed at, it steps through the frames from the one on show; let go, it shows that one.
    const stepped = evaluateWithin(page, () => new Promise((resolve) => {
      const area = document.getElementById('try'), seen = [];
      const observer = new MutationObserver(() => {
        if (seen.at(-1) !== area.dataset.frame) seen.push(area.dataset.frame);
        if (seen.length === 4) observer.disconnect(), resolve(seen.map(Number));
      });
      observer.observe(area, {attributes: true, attributeFilter: ['data-frame']});
      setTimeout(() => { observer.disconnect(); resolve(seen.map(Number)); }, 20000);
    }));
    await page.hover('#try');
    assert.deepEqual(await stepped, [4, 5, 6, 7]);
    const during = await tried(page);
    check(during);
    await page.mouse.move(1, 1);
    await page.waitForFunction(() => document.getElementById('try').dataset.frame === '3');
    assert.deepEqual(wrong, []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a canvas larger than 128 x 128: a note says so and the area shows the frame', async () => {
    const page = await openPage(browser.context);
    await openSet(page, 'sizes');
    await page.waitForFunction(() => document.getElementById('try-note').textContent.includes('640 × 255'));
    const area = await page.evaluate(() => {
      const area = document.getElementById('try');
      const canvas = area.querySelector('canvas');
      const alpha = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.filter((_, i) => i % 4 === 3);
      return {cursor: getComputedStyle(area).cursor, painted: alpha.some((a) => a === 255)};
    });
    assert.deepEqual(area, {cursor: 'auto', painted: true});
    await page.close();
  });
});

describe('the strip of frames', () => {
  const cells = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#frames button'),
                                                        (b) => [b.getAttribute('aria-label'), b.getAttribute('aria-current')]));
  const current = async (page) => (await cells(page)).filter(([, c]) => c === 'true').map(([name]) => name);

  test('a cell for each frame; clicking one shows it, and the window\'s keys move the mark', async () => {
    const page = await openPage(browser.context);
    await openSet(page, 'sizes');
    assert.deepEqual((await cells(page)).map(([name]) => name), sets.sizes.frames.map((_, k) => `Frame ${k}`));
    const steps = [['click', 4, 'Frame: 4'], ['key', 'ArrowRight', 'Frame: 5'], ['click', 0, 'Frame: 0'],
                   ['key', 'ArrowLeft', 'Frame: 5'], ['key', 'Home', 'Frame: 0']];
    const results = [];
    for (const [kind, what] of steps) {
      if (kind === 'click') await page.getByRole('button', {name: `Frame ${what}`, exact: true}).click();
      else await page.keyboard.press(what);
      results.push([await page.textContent('#label'), await current(page),
                    await page.evaluate(() => document.activeElement.getAttribute('aria-label'))]);
    }
    // Clicked, a cell keeps the focus, and it follows the frame on show.
    assert.deepEqual(results, steps.map(([, , label]) => {
      const name = label.replace(': ', ' ');
      return [label, [name], name];
    }));
    // Each cell shows its frame.
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#frames canvas')).every(
        (c) => c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v) => v !== 0)));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('65535 frames: a few cells in the document, drawn where the strip is scrolled', async () => {
    const page = await openPage(browser.context);
    await page.setInputFiles('#open', [{name: 'Many.SHP', mimeType: 'application/octet-stream',
                                        buffer: Buffer.from(shapeFile(65535, 1, 1, 1))}]);
    await page.waitForFunction(() => document.getElementById('source').textContent === 'Showing Many.SHP.');
    const seen = [];
    for (const to of [0, 0.5, 1]) {
      seen.push(await evaluateWithin(page, async (to) => {
        const strip = document.getElementById('frames');
        strip.scrollLeft = to * (strip.scrollWidth - strip.clientWidth);
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        const box = strip.getBoundingClientRect();
        const cell = document.elementFromPoint(box.right - 30, box.top + 20)?.closest('button');
        return {cells: strip.querySelectorAll('button').length <= 300,
                last: cell?.getAttribute('aria-label') ===
                      'Frame ' + Math.floor((strip.scrollLeft + box.width - 30) / strip.firstChild.offsetWidth)};
      }, to));
    }
    assert.deepEqual(seen, [0, 0.5, 1].map(() => ({cells: true, last: true})));
    await page.getByRole('button', {name: 'Frame 65534', exact: true}).click();
    assert.equal(await page.textContent('#label'), 'Frame: 65534');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('errors and remarks', () => {
  // slow.gif's delays of 200 ms give the tool's remark; Make downloads two files.
  async function makeWithRemark(page) {
    await page.click('#pack-clear');
    await page.setInputFiles('#pack-pictures', path.join(picturesDir, 'slow.gif'));
    await page.waitForFunction(() => document.getElementById('pack-count').textContent !== '');
    await downloads(page, () => page.click('#pack'), 2);
    await page.waitForFunction(() => document.getElementById('source').textContent.includes('made here'));
  }
  const REMARK = 'image "slow.gif": frame delays of 200 ms become 100 ms';

  test('a remark stays as a remark until Clear, the next job, or opening other files', async () => {
    const page = await openPage(browser.context);
    const seen = [];
    for (const [what, end] of [['Clear', () => page.click('#pack-clear')],
                               ['the next job', () => download(page, () => page.click('#gif'))],
                               ['opening other files', () => openSet(page, 'sizes')]]) {
      await makeWithRemark(page);
      seen.push([what, await remarkShown(page), await errorShown(page)]);
      await end();
      seen.push([what, await remarkShown(page), await errorShown(page)]);
    }
    assert.deepEqual(seen, ['Clear', 'the next job', 'opening other files'].flatMap((what) => [
      [what, REMARK, ''], [what, '', '']]));
    await page.close();
  });

  test('an error stays until OK or the next error', async () => {
    const page = await openPage(browser.context);
    const refused = 'No cursor: the hotspot 40,0 lies outside the canvas of 40 x 40 pixels (0,0 to 39,39)';
    await page.fill('#hotspot-x', '40');
    await page.click('#cursor');
    await page.waitForFunction(() => !document.getElementById('message').hidden);
    const seen = [await errorShown(page)];
    await makeWithRemark(page);  // a job with a remark, and the files it opens
    seen.push(await errorShown(page), await remarkShown(page));
    await page.click('#message-ok');
    seen.push(await errorShown(page));
    await page.fill('#hotspot-x', '41');
    await page.click('#cursor');
    await page.waitForFunction(() => !document.getElementById('message').hidden);
    seen.push(await errorShown(page));
    assert.deepEqual(seen, [refused, refused, REMARK, '', refused.replace('40,0', '41,0')]);
    await page.close();
  });
});

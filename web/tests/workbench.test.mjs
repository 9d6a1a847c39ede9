// The page as a workbench, in headless chromium: what Make lists as the fields are typed.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {launch, openPage} from './browser.mjs';
import {gifOf} from './gif.mjs';
import {encodePng} from './png.mjs';
import {shapeTool} from './reference.mjs';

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
      const seen = await page.evaluate(async (to) => {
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

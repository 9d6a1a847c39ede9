// The reference data of the page's tests, made by our native tools: builds shape-tool and the
// sample data in a native sub-build (the web build itself has no native compiler), packs the
// test cursors, exports every frame with `shape-tool export` as PNG and BMP, and makes the GIFs
// and cursors of `made` with `shape-tool gif` and `shape-tool cursor`, the sheets of `sheets`
// with `export --sheet`, and packs the pictures of `packCases`.
//
// Run as a script, it makes everything under QCP_NATIVE_DIR; imported, it tells where it is.
import {execFileSync, spawnSync} from 'node:child_process';
import {existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {encodePng, encodePngOf} from './png.mjs';

const native = process.env.QCP_NATIVE_DIR;
export const dataDir = path.join(native, 'web-data');
export const shapeTool = path.join(native, 'tools/shape-tool/shape-tool');

// The cursors the tests open, each a shape file, its palette and its frames as shape-tool exports them.
export const sets = {
  sample: {shape: path.join(dataDir, 'sample/Mouse.SHP'), palette: path.join(dataDir, 'sample/Snow.Pal')},
  // Frames smaller and larger than the image area, odd and even size differences.
  sizes: {shape: path.join(dataDir, 'sizes/Sizes.SHP'), palette: path.join(dataDir, 'sample/Snow.Pal'),
          frames: [[1, 1], [3, 2], [216, 208], [218, 210], [300, 255], [640, 100]]},
  // The sides a Windows cursor holds (1 to 256; a frame is at most 255 high), odd and even
  // differences to the canvas.
  edges: {shape: path.join(dataDir, 'edges/Edges.SHP'), palette: path.join(dataDir, 'sample/Snow.Pal'),
          frames: [[1, 1], [256, 255], [255, 2], [2, 255], [3, 254], [256, 1]]},
  // Frames as wide as the largest cursors, for auto play.
  wide: {shape: path.join(dataDir, 'wide/Wide.SHP'), palette: path.join(dataDir, 'sample/Snow.Pal'),
         frames: Array.from({length: 10}, () => [640, 255])},
};

// The files `shape-tool export --all --format FORMAT` writes (png, bmp), in frame order.
export function referenceFrames(name, format = 'png') {
  const dir = path.join(dataDir, name, format);
  const count = readdirSync(dir).filter((f) => new RegExp(`^frame\\d+\\.${format}$`).test(f)).length;
  return Array.from({length: count}, (_, i) => readFileSync(path.join(dir, `frame${i}.${format}`)));
}

// The whole-animation files the page must make byte for byte: each with the cursor it is made
// of, the page's settings, and the arguments of the tool that makes the reference.
export const made = [
  {set: 'sample', file: 'default.gif', page: {scale: 1, loop: 0}, tool: ['gif']},
  {set: 'sample', file: 'scale3-loop5.gif', page: {scale: 3, loop: 5},
   tool: ['gif', '--scale', '3', '--loop', '5']},
  {set: 'edges', file: 'scale2-loop1.gif', page: {scale: 2, loop: 1},
   tool: ['gif', '--scale', '2', '--loop', '1']},
  {set: 'sample', file: 'hotspot.ani', page: {cursor: 'ani', x: 39, y: 7},
   tool: ['cursor', '--format', 'ani', '--hotspot', '39,7']},
  {set: 'edges', file: 'corner.ani', page: {cursor: 'ani', x: 255, y: 254},
   tool: ['cursor', '--format', 'ani', '--hotspot', '255,254']},
  {set: 'edges', file: 'frame2.cur', page: {cursor: 'cur', frame: 2, x: 0, y: 254},
   tool: ['cursor', '--format', 'cur', '--frame', '2', '--hotspot', '0,254']},
  {set: 'sample', file: 'frame5.cur', page: {cursor: 'cur', frame: 5, x: 12, y: 30},
   tool: ['cursor', '--format', 'cur', '--frame', '5', '--hotspot', '12,30']},
];

export const madeFile = ({set, file}) => readFileSync(path.join(dataDir, set, 'made', file));

// The sprite sheets of `shape-tool export --sheet COLUMNS -o sheetCOLUMNS.FORMAT`: the last row
// of cells full or not, cells of the largest frame, one column.
export const sheets = [
  {set: 'sample', columns: 5, format: 'bmp'}, {set: 'sample', columns: 24, format: 'png'},
  {set: 'edges', columns: 4, format: 'png'}, {set: 'edges', columns: 1, format: 'bmp'},
].map((row) => ({...row, file: `sheet${row.columns}.${row.format}`,
                  page: {sheet: row.columns, format: row.format}}));

// Make: pictures of every kind pack reads, packed by `shape-tool pack` (run beside them, so
// that its messages name them as the page does) with a built palette or the sample's.
export const packDir = path.join(dataDir, 'pack');
export const picturesDir = path.join(packDir, 'pictures');
const allPictures = ['rgb8.png', 'rgba8.png', 'rgb16.png', 'gray16.png', 'palette.png',
                     'palette-trns.png', 'rgb-trns.png', 'interlaced.png', 'interlaced16.png',
                     'picture24.bmp', 'picture32.bmp', 'walk.gif', 'slow.gif'];
const opaquePictures = ['rgb8.png', 'rgb16.png', 'gray16.png', 'palette.png', 'interlaced16.png',
                        'picture24.bmp'];
export const packCases = [
  {name: 'all-built', pictures: allPictures},
  {name: 'opaque-built', pictures: opaquePictures},
  {name: 'all-given', pictures: allPictures, palette: true},
  {name: 'opaque-given', pictures: opaquePictures, palette: true},
  {name: 'bad', pictures: ['rgb8.png', 'bad.png'], fails: true},
  {name: 'tall', pictures: ['walk.gif', 'tall.png'], fails: true},
  // One sheet's cells, as `pack --sheet COLSxROWS [--cells N]`.
  {name: 'sheet-built', pictures: ['sheet.png'], sheet: '3x2', cells: 5},
  {name: 'sheet-given', pictures: ['sheet.bmp'], sheet: '3x2', palette: true},
  {name: 'sheet-uneven', pictures: ['sheet.png'], sheet: '4x2', fails: true},
  {name: 'sheet-cells', pictures: ['sheet.png'], sheet: '3x2', cells: 7, fails: true},
  {name: 'sheet-grid', pictures: ['sheet.png'], sheet: '0x2', fails: true},
  {name: 'sheet-two', pictures: ['sheet.png', 'rgb8.png'], sheet: '3x2', fails: true},
];
// The options of a case's sheet, as the tool takes them.
export const sheetArguments = ({sheet, cells}) => (
  sheet ? ['--sheet', sheet, ...(cells ? ['--cells', String(cells)] : [])] : []);
// What the tool made of a case: its files (none when it failed) and what it printed.
export function packed({name}) {
  const dir = path.join(packDir, name);
  const read = (file) => (existsSync(path.join(dir, file)) ? readFileSync(path.join(dir, file)) : null);
  return {shape: read('Mouse.SHP'), palette: read('Snow.Pal'),
          stderr: readFileSync(path.join(dir, 'stderr.txt'), 'utf8')};
}

// W x H samples of `channels` each, of `bits` bits, from a pattern that differs per picture.
function pattern(width, height, channels, bits, seed, alpha = null) {
  const max = 2 ** bits - 1;
  return Array.from({length: width * height * channels}, (_, i) => {
    const pixel = Math.floor(i / channels), c = i % channels;
    if (alpha !== null && c === channels - 1) return alpha(pixel);
    return Math.floor(((pixel * (37 + 11 * c) + seed * 101 + c * 57) % 97) / 96 * max);
  });
}

function bmp24(width, height, seed) {
  const stride = Math.ceil(width * 3 / 4) * 4;
  const out = Buffer.alloc(54 + stride * height);
  out.write('BM', 0, 'latin1');
  out.writeUInt32LE(out.length, 2);
  out.writeUInt32LE(54, 10);
  out.writeUInt32LE(40, 14);
  out.writeInt32LE(width, 18);
  out.writeInt32LE(height, 22);
  out.writeUInt16LE(1, 26);
  out.writeUInt16LE(24, 28);
  const samples = pattern(width, height, 3, 8, seed);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const at = 54 + (height - 1 - y) * stride + 3 * x, i = 3 * (y * width + x);
      out[at] = samples[i + 2], out[at + 1] = samples[i + 1], out[at + 2] = samples[i];
    }
  }
  return out;
}

// 32 bits a pixel with masks, alpha among them, top row first.
function bmp32(width, height, seed) {
  const out = Buffer.alloc(14 + 56 + 4 * width * height);
  out.write('BM', 0, 'latin1');
  out.writeUInt32LE(out.length, 2);
  out.writeUInt32LE(70, 10);
  out.writeUInt32LE(56, 14);
  out.writeInt32LE(width, 18);
  out.writeInt32LE(-height, 22);
  out.writeUInt16LE(1, 26);
  out.writeUInt16LE(32, 28);
  out.writeUInt32LE(3, 30);
  [0xFF0000, 0xFF00, 0xFF, 0xFF000000].forEach((mask, i) => out.writeUInt32LE(mask >>> 0, 54 + 4 * i));
  const samples = pattern(width, height, 4, 8, seed, (p) => (p % 5 === 0 ? 0 : p % 5 === 1 ? 128 : 255));
  for (let i = 0; i < width * height; ++i) {
    const [r, g, b, a] = samples.slice(4 * i, 4 * i + 4);
    out.writeUInt32LE(((a << 24) | (r << 16) | (g << 8) | b) >>> 0, 70 + 4 * i);
  }
  return out;
}

function makePictures() {
  mkdirSync(picturesDir, {recursive: true});
  const w = 23, h = 17;
  const partial = (p) => [0, 1, 127, 254, 255][p % 5];
  const palette = Array.from({length: 40}, (_, i) => [i * 6, 255 - i * 5, (i * 97) % 256]);
  const pictures = {
    'rgb8.png': encodePngOf({width: w, height: h, samples: pattern(w, h, 3, 8, 1)}),
    'rgba8.png': encodePngOf({width: w, height: h, colour: 6, samples: pattern(w, h, 4, 8, 2, partial)}),
    'rgb16.png': encodePngOf({width: w, height: h, depth: 16, samples: pattern(w, h, 3, 16, 3)}),
    'gray16.png': encodePngOf({width: w, height: h, depth: 16, colour: 0, samples: pattern(w, h, 1, 16, 4)}),
    'palette.png': encodePngOf({width: w, height: h, colour: 3, palette,
                                samples: pattern(w, h, 1, 8, 5).map((v) => v % 40)}),
    'palette-trns.png': encodePngOf({width: w, height: h, colour: 3, palette, trns: [0, 90, 255, 0],
                                     samples: pattern(w, h, 1, 8, 6).map((v) => v % 40)}),
    'rgb-trns.png': encodePngOf({width: w, height: h, trns: [0, 0, 0, 0, 0, 0],
                                 samples: pattern(w, h, 3, 8, 7).map((v, i) => (i % 21 < 3 ? 0 : v))}),
    'interlaced.png': encodePngOf({width: w, height: h, colour: 6, interlaced: true,
                                   samples: pattern(w, h, 4, 8, 8, partial)}),
    'interlaced16.png': encodePngOf({width: w, height: h, depth: 16, interlaced: true,
                                     samples: pattern(w, h, 3, 16, 9)}),
    'picture24.bmp': bmp24(w, h, 10),
    'picture32.bmp': bmp32(w, h, 11),
    'bad.png': Buffer.from('not a picture\n'),
    'tall.png': encodePngOf({width: 2, height: 256, samples: pattern(2, 256, 3, 8, 12)}),
    // 3 x 2 cells of 23 x 17.
    'sheet.png': encodePngOf({width: 3 * w, height: 2 * h, colour: 6,
                              samples: pattern(3 * w, 2 * h, 4, 8, 13, partial)}),
    'sheet.bmp': bmp24(3 * w, 2 * h, 14),
  };
  for (const [name, bytes] of Object.entries(pictures)) writeFileSync(path.join(picturesDir, name), bytes);
  // An animated GIF as shape-tool draws one, at the shape file's 100 ms and at 200 ms.
  const walk = path.join(picturesDir, 'walk.gif');
  run(shapeTool, ['gif', sets.sample.shape, '--palette', sets.sample.palette, '-o', walk]);
  execFileSync('gifsicle', ['--delay', '20', walk, '-o', path.join(picturesDir, 'slow.gif')]);
}

function packPictures() {
  makePictures();
  for (const c of packCases) {
    const dir = path.join(packDir, c.name);
    mkdirSync(dir, {recursive: true});
    const palette = c.palette ? ['--palette', sets.sample.palette] :
                                ['--write-palette', path.join(dir, 'Snow.Pal')];
    const result = spawnSync(shapeTool, ['pack', ...sheetArguments(c), ...c.pictures,
                                         '-o', path.join(dir, 'Mouse.SHP'), ...palette],
                             {cwd: picturesDir, encoding: 'utf8'});
    if ((result.status !== 0) !== Boolean(c.fails)) throw new Error(c.name + ': ' + result.stderr);
    writeFileSync(path.join(dir, 'stderr.txt'), result.stderr);
  }
}

// A shape file of `count` frames that all name one record: Width x Height, filled by one fill
// command of `fill` pixels of index 7.
export function shapeFile(count, width, height, fill) {
  const table = 2 + 4 * count;
  const bytes = new Uint8Array(table + 10 + 5);
  const view = new DataView(bytes.buffer);
  view.setUint16(0, count, true);
  for (let i = 0; i < count; ++i) view.setUint32(2 + 4 * i, table - 2, true);
  view.setUint16(table + 3, width, true);
  bytes[table + 5] = height;
  view.setUint16(table + 8, fill, true);
  bytes.set([0xFE, fill & 0xFF, fill >> 8, 7, 0x80], table + 10);
  return bytes;
}

function run(command, args) {
  execFileSync(command, args, {stdio: ['ignore', 'inherit', 'inherit']});
}

// The sample palette's colours, so that packed pictures keep exact indices.
function paletteColours(file) {
  const bytes = readFileSync(file);
  return Array.from({length: 256}, (_, i) => [0, 1, 2].map((c) => (bytes[3 * i + c] * 4) & 0xFF));
}

// A picture of Width x Height: diagonal stripes whose colours sweep through the palette, on
// index 0 (mostly background, so that large frames fit the 64 KiB pixel stream); different per
// frame, and no two columns or rows alike, so that a shifted or cut picture shows.
function drawPicture(width, height, frame, colours) {
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const stripe = (x + 2 * y + frame * 8) % 16 < 3 || width * height < 1000;
      const index = stripe ? 1 + ((x * 7 + y * 3 + frame * 11) % 255) : 0;
      rgb.set(colours[index], (y * width + x) * 3);
    }
  }
  return rgb;
}

function packSet(name, set, colours) {
  const dir = path.dirname(set.shape);
  mkdirSync(dir, {recursive: true});
  const pictures = set.frames.map(([w, h], i) => {
    const file = path.join(dir, 'picture' + i + '.png');
    writeFileSync(file, encodePng(w, h, drawPicture(w, h, i, colours)));
    return file;
  });
  run(shapeTool, ['pack', ...pictures, '-o', set.shape, '--palette', set.palette]);
}

function exportSet(name, set) {
  for (const format of ['png', 'bmp']) {
    const dir = path.join(dataDir, name, format);
    mkdirSync(dir, {recursive: true});
    run(shapeTool, ['export', set.shape, '--palette', set.palette, '--all', '--format', format,
                    '-o', path.join(dir, 'frame.' + format)]);
  }
}

function makeFiles() {
  const sheetRows = sheets.map((row) => ({...row, tool: ['export', '--sheet', String(row.columns)]}));
  for (const {set, file, tool} of [...made, ...sheetRows]) {
    const dir = path.join(dataDir, set, 'made');
    mkdirSync(dir, {recursive: true});
    const [command, ...options] = tool;
    run(shapeTool, [command, sets[set].shape, '--palette', sets[set].palette, ...options,
                    '-o', path.join(dir, file)]);
  }
}

function make() {
  const source = process.env.QCP_SOURCE_DIR;
  run('cmake', ['-S', source, '-B', native, '-DCMAKE_BUILD_TYPE=Release', '-DQCP_BUILD_GUI=OFF',
                '-DQCP_BUILD_TESTS=OFF', '-DQCP_BUILD_BENCH=OFF', '--log-level=WARNING']);
  run('cmake', ['--build', native, '--target', 'shape-tool', 'sample_data', '-j', '6']);
  rmSync(dataDir, {recursive: true, force: true});
  mkdirSync(path.join(dataDir, 'sample'), {recursive: true});
  for (const file of ['Mouse.SHP', 'Snow.Pal']) {
    writeFileSync(path.join(dataDir, 'sample', file), readFileSync(path.join(native, 'sample', file)));
  }
  const colours = paletteColours(sets.sample.palette);
  for (const [name, set] of Object.entries(sets)) {
    if (set.frames) packSet(name, set, colours);
    exportSet(name, set);
  }
  makeFiles();
  packPictures();
  console.log('reference data in ' + dataDir);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (!existsSync(process.env.QCP_SOURCE_DIR ?? '')) throw new Error('QCP_SOURCE_DIR not set');
  make();
}

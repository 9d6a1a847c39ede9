// The reference data of the page's tests, made by our native tools: builds shape-tool and the
// sample data in a native sub-build (the web build itself has no native compiler), packs the
// test cursors, exports every frame with `shape-tool export` as PNG and BMP, and makes the GIFs
// and cursors of `made` with `shape-tool gif` and `shape-tool cursor`.
//
// Run as a script, it makes everything under QCP_NATIVE_DIR; imported, it tells where it is.
import {execFileSync} from 'node:child_process';
import {existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {encodePng} from './png.mjs';

const native = process.env.QCP_NATIVE_DIR;
export const dataDir = path.join(native, 'web-data');
const shapeTool = path.join(native, 'tools/shape-tool/shape-tool');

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
  for (const {set, file, tool} of made) {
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
  console.log('reference data in ' + dataDir);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (!existsSync(process.env.QCP_SOURCE_DIR ?? '')) throw new Error('QCP_SOURCE_DIR not set');
  make();
}

// Reads and writes the PNGs of the tests: 8-bit RGB or RGBA, any filter, through fflate's zlib.
import {require} from './browser.mjs';

const fflate = require('fflate');

// {width, height, rgb}: rgb holds 3 bytes a pixel, row-major.
export function decodePng(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = view.getUint32(at + 8);
      height = view.getUint32(at + 12);
      const [depth, colourType, , , interlace] = body.subarray(8, 13);
      if (depth !== 8 || interlace !== 0 || (colourType !== 2 && colourType !== 6)) {
        throw new Error('decodePng: only 8-bit RGB or RGBA, not interlaced');
      }
      channels = colourType === 2 ? 3 : 4;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const joined = new Uint8Array(data.reduce((n, d) => n + d.length, 0));
  data.reduce((offset, d) => (joined.set(d, offset), offset + d.length), 0);
  const raw = fflate.unzlibSync(joined);
  const stride = width * channels;
  const pixels = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const up = (x) => (y > 0 ? pixels[(y - 1) * stride + x] : 0);
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? out[x - channels] : 0, b = up(x);
      const c = x >= channels ? up(x - channels) : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a :
          Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter];
      out[x] = (line[x] + predictor) & 0xFF;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0; i < width * height; ++i) rgb.set(pixels.subarray(i * channels, i * channels + 3), i * 3);
  return {width, height, rgb};
}

// An 8-bit RGB PNG of `rgb` (3 bytes a pixel), for pictures that shape-tool packs.
export function encodePng(width, height, rgb) {
  return encodePngOf({width, height, samples: rgb});
}

// Adam7's passes: first column and row, then the steps between them.
const ADAM7 = [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2],
               [0, 1, 1, 2]];

// A PNG of any kind that pack reads: `samples` holds each pixel's channels (gray 1, gray+alpha
// 2, RGB 3, palette index 1, RGBA 4) as numbers of `depth` bits (8 or 16); `palette` [[r, g, b]]
// for colour type 3, `trns` the tRNS chunk's bytes, `interlaced` for Adam7.
export function encodePngOf({width, height, samples, depth = 8, colour = 2, palette, trns,
                             interlaced = false}) {
  const channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour];
  const bytes = depth / 8;
  const passes = interlaced ? ADAM7 : [[0, 0, 1, 1]];
  const lines = [];
  for (const [x0, y0, dx, dy] of passes) {
    for (let y = y0; y < height; y += dy) {
      const xs = [];
      for (let x = x0; x < width; x += dx) xs.push(x);
      if (xs.length === 0) break;
      const line = new Uint8Array(1 + xs.length * channels * bytes);
      xs.forEach((x, i) => {
        for (let c = 0; c < channels; ++c) {
          const value = samples[(y * width + x) * channels + c];
          const at = 1 + (i * channels + c) * bytes;
          if (bytes === 2) line[at] = value >> 8, line[at + 1] = value & 0xFF;
          else line[at] = value;
        }
      });
      lines.push(line);
    }
  }
  const raw = Buffer.concat(lines);
  const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const chunk = (type, body) => {
    const out = new Uint8Array(12 + body.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, body.length);
    out.set([...type].map((ch) => ch.charCodeAt(0)), 4);
    out.set(body, 8);
    let crc = 0xFFFFFFFF;
    for (const byte of out.subarray(4, 8 + body.length)) crc = crcTable[(crc ^ byte) & 0xFF] ^ (crc >>> 8);
    view.setUint32(8 + body.length, (crc ^ 0xFFFFFFFF) >>> 0);
    return out;
  };
  const header = new Uint8Array(13);
  new DataView(header.buffer).setUint32(0, width);
  new DataView(header.buffer).setUint32(4, height);
  header.set([depth, colour, 0, 0, interlaced ? 1 : 0], 8);
  const parts = [new Uint8Array([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), chunk('IHDR', header)];
  if (palette) parts.push(chunk('PLTE', new Uint8Array(palette.flat())));
  if (trns) parts.push(chunk('tRNS', new Uint8Array(trns)));
  parts.push(chunk('IDAT', fflate.zlibSync(raw)), chunk('IEND', new Uint8Array(0)));
  return Buffer.concat(parts);
}

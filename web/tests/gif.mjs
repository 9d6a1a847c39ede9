// Small animated GIFs for the tests, built from readable parts: a 1 x 1 screen with a palette of
// two colours, then `frames` frames of one pixel each, shown 100 ms.
const HEADER = [...'GIF89a'].map((c) => c.charCodeAt(0));
const SCREEN = [1, 0, 1, 0, 0x80, 0, 0];  // 1 x 1, a global palette of 2 entries
const COLOURS = [0, 0, 0, 255, 255, 255];
const LOOP = [0x21, 0xFF, 11, ...[...'NETSCAPE2.0'].map((c) => c.charCodeAt(0)), 3, 1, 0, 0, 0];
const DELAY = [0x21, 0xF9, 4, 0, 10, 0, 0, 0];  // 10 hundredths of a second
const IMAGE = [0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0];
// Codes of 3 bits: clear (4), pixel 0, end (5), packed from the lowest bit.
const PIXELS = [2, 2, 0x44, 0x01, 0];
const TRAILER = [0x3B];

export function gifOf(frames) {
  const frame = [...DELAY, ...IMAGE, ...PIXELS];
  const start = [...HEADER, ...SCREEN, ...COLOURS, ...LOOP];
  const bytes = new Uint8Array(start.length + frames * frame.length + TRAILER.length);
  bytes.set(start);
  for (let i = 0; i < frames; ++i) bytes.set(frame, start.length + i * frame.length);
  bytes.set(TRAILER, bytes.length - 1);
  return bytes;
}

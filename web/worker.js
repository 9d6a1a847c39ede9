// The page's worker: the same WebAssembly module as the page (cursor_page.cpp), started here from
// the bytes the page embeds, makes the files to download from copies of the page's files, so
// that the page goes on playing meanwhile. The page keeps the worker for the next job and ends
// it to cancel one; each job opens its own copies of the files again.
//
// A job: {files: {shape, palette} (bytes; null for the sample's), what: 'frame' | 'all' |
// 'sheet' | 'gif' | 'cursor' | 'pack', and its options}. Answers: {progress: [done, total,
// text]} now and then, then {done: {name, type, bytes, message, remark}} (no bytes: nothing to
// download; or files: [{name, type, bytes}] to download and open in the window; a message is
// an error, a remark a note on files made) or {failed: text}.
//
// All but Module is kept inside a function: the module's script, which follows in the same
// worker, declares many names of its own at the top level (run, output, ...).
'use strict';

(() => {

let core = null;
let queued = null;
const PALETTE_FILE_SIZE = 768;

// `length` bytes of the module's memory from `pointer`; see page.js.
function heapBytes(pointer, length) {
  return Module.HEAPU8.subarray(pointer, pointer + length);
}

// At most one progress message in 50 ms, and the last one.
let lastProgress = -Infinity;
function progress(done, total, text) {
  const now = performance.now();
  if (now - lastProgress < 50 && done < total) return;
  lastProgress = now;
  postMessage({progress: [done, total, text]});
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes, crc = 0xFFFFFFFF) {
  for (let i = 0; i < bytes.length; ++i) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
  return crc;
}

// A PNG of 8-bit RGB from rows that each start with filter byte 0, compressed by fflate's zlib.
function encodePng(width, height, rows) {
  const chunk = (type, data) => {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, (crc32(out.subarray(4, 8 + data.length)) ^ 0xFFFFFFFF) >>> 0);
    return out;
  };
  const header = new Uint8Array(13);
  const headerView = new DataView(header.buffer);
  headerView.setUint32(0, width);
  headerView.setUint32(4, height);
  header.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB, deflate, no filter method, not interlaced
  const parts = [
    new Uint8Array([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
    chunk('IHDR', header), chunk('IDAT', fflate.zlibSync(rows, {level: 6})),
    chunk('IEND', new Uint8Array(0)),
  ];
  const png = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
  parts.reduce((at, part) => (png.set(part, at), at + part.length), 0);
  return png;
}

// The file the core made last, copied out of its memory.
function output(pointer) {
  return heapBytes(pointer, core.outputSize()).slice();
}

// The picture painted for saving (a frame or a sheet) as a file in the format named by `word`:
// the core's writer (BMP), or for a format whose writer is this script's (PNG), from the painted
// rows. An empty picture gives an empty file, as the window's file of an empty frame is.
function paintedFile(word) {
  const pointer = core.exportFile(word);
  if (pointer || !core.error()) return output(pointer);
  const width = core.exportWidth(), height = core.exportHeight();
  const rows = core.exportRows();
  return rows ? encodePng(width, height, heapBytes(rows, height * (1 + 3 * width))) :
                new Uint8Array(0);
}

// Frame `index` painted for saving and its file.
function frameFile(word, index) {
  const painted = core.export(index) === 1;
  return {bytes: paintedFile(word), painted};
}

// How many frames could not be decoded while making a file ("2 damaged frames"), with the
// first of them and why after it; '' for none.
function damage(after = '') {
  const count = core.damaged();
  return count ? `${count} damaged frame${count === 1 ? '' : 's'}${after} (${core.firstDamage()})` :
                 '';
}

const JOBS = {
  // Save frame: frame `index` in the format `word`.
  frame({word, index}) {
    const {bytes, painted} = frameFile(word, index);
    core.exportDone();
    if (!painted) return {message: 'Exception! Error!'};
    if (bytes.length === 0) return {message: 'Frame ' + index + ' has no pixels: nothing to save.'};
    return {name: core.saveName(word, index), type: core.saveType(word), bytes};
  },

  // Save all: one ZIP of frame0.EXT ... as "Save all" numbers its files, with the same files: an
  // empty picture gives an empty file. A damaged frame gives the failure message and the rest
  // go on.
  all({word}) {
    const files = {};
    let damaged = false;
    const count = core.frameCount();
    const level = word === 'png' ? 0 : 6;  // PNGs are compressed already
    for (let i = 0; i < count; ++i) {
      const {bytes, painted} = frameFile(word, i);
      damaged ||= !painted;
      files[core.saveName(word, i)] = [bytes, {level}];
      progress(i + 1, count, 'frames');
    }
    core.exportDone();
    progress(count, count, 'packing the ZIP');
    return {name: 'frames.zip', type: 'application/zip', bytes: fflate.zipSync(files),
            message: damaged ? 'Exception! Error!' : ''};
  },

  // The sheet of every frame in `columns` columns, as `shape-tool export --sheet COLS` writes it
  // in the format `word`.
  sheet({base, word, columns}) {
    Module.onProgress = (done, total) => progress(done, total, 'frames');
    if (core.sheet(columns) !== 1) return {message: 'No sheet: ' + core.error()};
    const damaged = damage(' empty');
    const bytes = paintedFile(word);
    core.exportDone();
    if (bytes.length === 0) return {message: 'The frames have no pixels: no sheet to save.'};
    return {name: base + '-sheet' + core.saveExtension(word), type: core.saveType(word), bytes,
            message: damaged ? 'The sheet shows ' + damaged + '.' : ''};
  },

  // The animated GIF of every frame, as `shape-tool gif --scale S --loop N` writes it.
  gif({base, scale, loop}) {
    Module.onProgress = (done, total) => progress(done, total, 'GIF');
    const pointer = core.gif(scale, loop);
    if (!pointer) return {message: 'No GIF: ' + (core.error() || 'the options are out of range')};
    const bytes = output(pointer);
    const damaged = damage(' empty');
    core.exportDone();
    return {name: base + core.saveExtension('gif'), type: core.saveType('gif'), bytes,
            message: damaged ? 'The GIF shows ' + damaged + '.' : ''};
  },

  // A Windows cursor, as `shape-tool cursor --format WORD --hotspot X,Y [--frame N]` writes it.
  cursor({base, word, index, x, y}) {
    Module.onProgress = (done, total) => progress(done, total, 'cursor');
    const pointer = core.cursor(word, index, x, y);
    if (!pointer) return {message: 'No cursor: ' + (core.error() || damage())};
    const bytes = output(pointer);
    core.exportDone();
    return {name: base + core.saveExtension(word), type: core.saveType(word), bytes};
  },
};

JOBS.pack = ({pictures, palette, sheet}) => {
  // Make: `pictures` ({name, bytes} in order) packed into Mouse.SHP and Snow.Pal as `shape-tool
  // pack` packs them, mapped to `palette` ({name, bytes}) when given; or the cells of one sheet,
  // as `pack --sheet GRID [--cells N]` with `sheet` {grid: '4x2', cells: N, or -1 for all}. The
  // tool's messages are shown as it prints them; its remarks on the way, as remarks.
  core.packClear();
  const copyIn = (at, bytes, name) => {
    if (!at) throw new Error('no memory for a file of ' + bytes.length + ' bytes: ' + name);
    heapBytes(at, bytes.length).set(bytes);
  };
  if (palette) {
    copyIn(core.input(palette.bytes.length), palette.bytes, palette.name);
    if (core.packPaletteGiven(palette.name) !== 1) return {message: core.error()};
  }
  for (const {name, bytes} of pictures) copyIn(core.packAdd(name, bytes.length), bytes, name);
  Module.onProgress = (done, total) => progress(done, total, 'frames');
  const pointer = sheet ? core.packSheet(sheet.grid, sheet.cells) : core.pack();
  if (!pointer) return {message: core.error()};
  const shape = output(pointer);
  const snow = heapBytes(core.packPalette(), PALETTE_FILE_SIZE).slice();
  const type = 'application/octet-stream';
  return {files: [{name: 'Mouse.SHP', type, bytes: shape}, {name: 'Snow.Pal', type, bytes: snow}],
          remark: core.packNotes().trim()};
};

// Opens the job's copies of the page's files as the page opened them: the sample first, then
// whichever file replaced its own.
function openFiles({shape, palette}) {
  core.openSample();
  for (const [bytes, open] of [[palette, core.openPalette], [shape, core.openShape]]) {
    if (!bytes) continue;
    const input = core.input(bytes.length);
    if (!input) throw new Error('no memory for a file of ' + bytes.length + ' bytes');
    heapBytes(input, bytes.length).set(bytes);
    if (open() !== 1) throw new Error('a file the page opened does not open');
  }
}

function run(job) {
  try {
    openFiles(job.files);
    const done = JOBS[job.what](job);
    postMessage({done}, (done.files || [done]).filter((f) => f.bytes).map((f) => f.bytes.buffer));
  } catch (error) {
    postMessage({failed: String(error && error.message || error)});
  }
}

onmessage = (event) => {
  if (core) run(event.data); else queued = event.data;
};

self.Module = {
  onRuntimeInitialized() {
    const call = (name, ...types) => Module.cwrap(name, 'number', types);
    const text = (name, ...types) => Module.cwrap(name, 'string', types);
    core = {
      input: call('qcp_input', 'number'), openPalette: call('qcp_open_palette'),
      openShape: call('qcp_open_shape'), openSample: call('qcp_open_sample'),
      frameCount: call('qcp_frame_count'),
      export: call('qcp_export', 'number'), exportFile: call('qcp_export_file', 'string'),
      exportRows: call('qcp_export_rows'), exportWidth: call('qcp_export_width'),
      exportHeight: call('qcp_export_height'), exportDone: call('qcp_export_done'),
      sheet: call('qcp_sheet', 'number'), gif: call('qcp_gif', 'number', 'number'),
      cursor: call('qcp_cursor', 'string', 'number', 'number', 'number'),
      outputSize: call('qcp_output_size'), error: text('qcp_error'), damaged: call('qcp_damaged'),
      firstDamage: text('qcp_first_damage'),
      saveName: text('qcp_save_name', 'string', 'number'), saveType: text('qcp_save_type', 'string'),
      saveExtension: text('qcp_save_extension', 'string'),
      packClear: call('qcp_pack_clear'), packAdd: call('qcp_pack_add', 'string', 'number'),
      packPaletteGiven: call('qcp_pack_palette_given', 'string'), pack: call('qcp_pack'),
      packSheet: call('qcp_pack_sheet', 'string', 'number'),
      packPalette: call('qcp_pack_palette'), packNotes: text('qcp_pack_notes'),
    };
    if (queued) run(queued);
    queued = null;
  },
};
})();

// The page's controls, bound to the WebAssembly core (cursor_page.cpp), which holds the data, the
// frame counter and the pictures. Here: opening files, the timer, keys, messages and downloads.
'use strict';

const PALETTE_FILE_SIZE = 768;

const $ = (id) => document.getElementById(id);
const ui = {
  image: $('image'), label: $('label'), autoplay: $('autoplay'), stretch: $('stretch'),
  previous: $('previous'), next: $('next'), save: $('save'), saveall: $('saveall'),
  open: $('open'), message: $('message'), messageText: $('message-text'),
  messageOk: $('message-ok'), source: $('source'),
};
const context = ui.image.getContext('2d');
context.imageSmoothingEnabled = false;

let core = null;  // the module's exported calls, once it has started

// `length` bytes of the module's memory from `pointer`, taken when called: a call into the
// module may grow its memory, which detaches every view taken before it, so a view is taken
// only after the call that gave the pointer and used before the next one.
function heapBytes(pointer, length) {
  return Module.HEAPU8.subarray(pointer, pointer + length);
}

// One message at a time: a new one replaces the one on show.
function showMessage(text) {
  ui.messageText.textContent = text;
  ui.message.hidden = false;
}
ui.messageOk.addEventListener('click', () => { ui.message.hidden = true; });

function showImage() {
  const width = core.viewWidth(), height = core.viewHeight();
  const pixels = heapBytes(core.view(ui.stretch.checked ? 1 : 0), width * height * 4);
  context.putImageData(new ImageData(new Uint8ClampedArray(pixels), width, height), 0, 0);
}

// What the window's handlers do after moving the counter: the label, then the picture, and the
// frame failure box when the frame could not be painted.
function showFrame(painted) {
  ui.label.textContent = 'Frame: ' + core.frameIndex();
  showImage();
  if (!painted) {
    console.warn('frame ' + core.frameIndex() + ': ' + core.failure());
    showMessage('Exception! Error!');
  }
}

const step = {
  next: () => showFrame(core.next()),
  previous: () => showFrame(core.previous()),
  first: () => showFrame(core.first()),
  last: () => showFrame(core.last()),
};

// Auto play: a tick every 100 ms counted from when the box was ticked, so that late ticks do
// not push the later ones back; ticks missed altogether (a hidden tab) are skipped.
let timer = null;
function startAutoPlay() {
  const start = performance.now();
  let tick = 1;
  const schedule = () => {
    timer = setTimeout(() => {
      step.next();
      tick = Math.max(tick + 1, Math.floor((performance.now() - start) / core.framePeriod()) + 1);
      schedule();
    }, Math.max(0, start + tick * core.framePeriod() - performance.now()));
  };
  schedule();
}
function stopAutoPlay() {
  clearTimeout(timer);
  timer = null;
}
ui.autoplay.addEventListener('change', () => {
  stopAutoPlay();
  if (ui.autoplay.checked) startAutoPlay();
});
ui.stretch.addEventListener('change', () => { if (core) showImage(); });
ui.next.addEventListener('click', () => step.next());
ui.previous.addEventListener('click', () => step.previous());
ui.save.addEventListener('click', () => saveFrame());
ui.saveall.addEventListener('click', () => saveAll());

// The keys of the window (the core's table, view/viewer_keys.h), whatever has the focus; the
// arrow keys never move the focus. Keys whose command the page has not (F5, closing) are left to
// the browser.
const KEY_NAMES = {ArrowRight: 'Right', ArrowLeft: 'Left', PageDown: 'PgDown', PageUp: 'PgUp'};
const COMMANDS = {
  'next': () => step.next(), 'previous': () => step.previous(), 'first': () => step.first(),
  'last': () => step.last(), 'save-frame': () => saveFrame(), 'save-all': () => saveAll(),
};
document.addEventListener('keydown', (event) => {
  if (!core || event.altKey || event.metaKey) return;
  const key = KEY_NAMES[event.key] || (event.key.length === 1 ? event.key.toUpperCase() : event.key);
  const name = (event.ctrlKey ? 'Ctrl+' : '') + (event.shiftKey ? 'Shift+' : '') + key;
  const command = core.keyCommand(name);
  const action = Object.hasOwn(COMMANDS, command) ? COMMANDS[command] : null;
  if (!action) return;
  event.preventDefault();
  action();
});

// --- Saving ---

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

// Frame `index` as a PNG, painted for saving; an empty array when the picture is empty, as the
// window's file of an empty frame is. `painted` tells whether the frame painted.
function exportFrame(index) {
  const rows = core.export(index);
  const painted = !core.exportFailed();
  const width = core.exportWidth(), height = core.exportHeight();
  let png = new Uint8Array(0);
  if (rows) {
    png = encodePng(width, height, heapBytes(rows, height * (1 + 3 * width)));
  }
  return {png, painted};
}

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], {type}));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function saveFrame() {
  if (!core) return;
  const index = core.frameIndex();
  const {png, painted} = exportFrame(index);
  core.exportDone();
  if (!painted) {
    showMessage('Exception! Error!');
  } else if (png.length === 0) {
    showMessage('Frame ' + index + ' has no pixels: nothing to save.');
  } else {
    download(core.saveName('png', index), png, core.saveType('png'));
  }
}

// One ZIP of frame0.png ... as "Save all" numbers its files, with the same files: an empty
// picture gives an empty file. A damaged frame shows the failure message and the rest go on.
// Every 50 ms it lets the page handle its events, so that thousands of frames do not stop it;
// a second "Save all" meanwhile is ignored.
let savingAll = false;
async function saveAll() {
  if (!core || savingAll) return;
  savingAll = true;
  try {
    const files = {};
    let damaged = false;
    let since = performance.now();
    const count = core.frameCount();
    for (let i = 0; i < count; ++i) {
      const {png, painted} = exportFrame(i);
      damaged ||= !painted;
      files[core.saveName('png', i)] = [png, {level: 0}];  // PNGs are compressed already
      if (performance.now() - since > 50) {
        await new Promise((resolve) => setTimeout(resolve));
        since = performance.now();
      }
    }
    core.exportDone();
    if (damaged) showMessage('Exception! Error!');
    download('frames.zip', fflate.zipSync(files), 'application/zip');
  } finally {
    savingAll = false;
  }
}

// --- Opening ---

// Copies a file's bytes into the module and opens them as the palette or the shape file; false
// when the module has no room for them or cannot open them.
function openBytes(bytes, open) {
  const input = core.input(bytes.length);
  if (!input) return false;
  heapBytes(input, bytes.length).set(bytes);
  return open() === 1;
}

function openPalette(bytes) {
  if (!openBytes(bytes, core.openPalette)) return false;
  showFrame(core.paint());
  return true;
}

function openShape(bytes) {
  if (!openBytes(bytes, core.openShape)) return false;
  showFrame(core.paint());
  return true;
}

// The palette is the file named Snow.Pal in any letter case, else the one file of exactly 768
// bytes; the shape file is the other (named Mouse.SHP, the only other one, or the only .shp).
function choosePair(files) {
  const named = (name) => files.find((f) => f.name.toLowerCase() === name);
  let palette = named('snow.pal');
  if (!palette) {
    const sized = files.filter((f) => f.size === PALETTE_FILE_SIZE);
    if (sized.length === 1) palette = sized[0];
  }
  const others = files.filter((f) => f !== palette);
  const shapes = others.filter((f) => f.name.toLowerCase().endsWith('.shp'));
  const shape = named('mouse.shp') || (others.length === 1 ? others[0] : null) ||
      (shapes.length === 1 ? shapes[0] : null);
  return {palette, shape, unmatched: others.length > 0 && !shape};
}

// Opens the bytes that the promise `bytes` gives with `open` (openPalette, openShape); false,
// with the reason in the console, when they cannot be had or opened.
async function load(bytes, open) {
  try {
    return open(await bytes);
  } catch (error) {
    console.warn(error);
    return false;
  }
}

// Opens what `files` holds; either file alone replaces only itself. A file that cannot be
// loaded gives its load message and leaves what was on show.
async function openFiles(files) {
  if (!core || files.length === 0) return;
  const {palette, shape, unmatched} = choosePair(files);
  const read = async (file) => new Uint8Array(await file.arrayBuffer());
  const failed = [];
  if (palette && !(await load(read(palette), openPalette))) failed.push('SNOW.PAL load error!');
  if (unmatched || (shape && !(await load(read(shape), openShape)))) {
    failed.push('MOUSE.SHP load error!');
  }
  if (failed.length) showMessage(failed[0]);
  const shown = [palette, shape].filter((f) => f).map((f) => f.name).join(' and ');
  if (shown && failed.length === 0) ui.source.textContent = 'Showing ' + shown + '.';
}

ui.open.addEventListener('change', () => {
  openFiles(Array.from(ui.open.files));
  ui.open.value = '';
});

// Dropping files, or a folder (its own files, not those of folders inside it).
async function droppedFiles(items) {
  const dropped = Array.from(items).filter((item) => item.kind === 'file').map((item) => (
      {entry: item.webkitGetAsEntry && item.webkitGetAsEntry(), file: item.getAsFile()}));
  const files = [];
  const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));
  for (const {entry, file} of dropped) {
    if (!entry) {
      if (file) files.push(file);  // a drop made by a script has files but no entries
    } else if (entry.isFile) {
      files.push(await fileOf(entry));
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (batch.length === 0) break;
        for (const child of batch) if (child.isFile) files.push(await fileOf(child));
      }
    }
  }
  return files;
}

document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const items = event.dataTransfer.items;
  const files = items && items.length ? await droppedFiles(items) :
                                        Array.from(event.dataTransfer.files);
  openFiles(files);
});

// ?shape=URL&palette=URL: files beside the page on a web server.
async function openFromAddress() {
  const query = new URLSearchParams(location.search);
  const fetchBytes = async (url) => {
    const response = await fetch(url);
    if (!response.ok) throw new Error(url + ': ' + response.status);
    return new Uint8Array(await response.arrayBuffer());
  };
  const failed = [], shown = [];
  for (const [key, open, text] of [['palette', openPalette, 'SNOW.PAL load error!'],
                                   ['shape', openShape, 'MOUSE.SHP load error!']]) {
    const url = query.get(key);
    if (!url) continue;
    if (await load(fetchBytes(url), open)) shown.push(url); else failed.push(text);
  }
  if (failed.length) showMessage(failed[0]);
  if (shown.length) ui.source.textContent = 'Showing ' + shown.join(' and ') + '.';
}

// --- Start ---

var Module = {
  onRuntimeInitialized() {
    const call = (name, ...types) => Module.cwrap(name, 'number', types);
    core = {
      input: call('qcp_input', 'number'), openPalette: call('qcp_open_palette'),
      openShape: call('qcp_open_shape'), openSample: call('qcp_open_sample'),
      frameCount: call('qcp_frame_count'), frameIndex: call('qcp_frame_index'),
      paint: call('qcp_paint'), next: call('qcp_next'), previous: call('qcp_previous'),
      first: call('qcp_first'), last: call('qcp_last'),
      keyCommand: Module.cwrap('qcp_key_command', 'string', ['string']),
      saveName: Module.cwrap('qcp_save_name', 'string', ['string', 'number']),
      saveType: Module.cwrap('qcp_save_type', 'string', ['string']),
      framePeriod: call('qcp_frame_period'), viewWidth: call('qcp_view_width'),
      viewHeight: call('qcp_view_height'),
      failure: Module.cwrap('qcp_failure', 'string', []), view: call('qcp_view', 'number'),
      export: call('qcp_export', 'number'), exportFailed: call('qcp_export_failed'),
      exportWidth: call('qcp_export_width'),
      exportHeight: call('qcp_export_height'), exportDone: call('qcp_export_done'),
    };
    core.openSample();
    showFrame(core.paint());
    performance.mark('sample-shown');
    document.body.dataset.ready = 'true';
    openFromAddress();
  },
};

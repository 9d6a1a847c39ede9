// The page's controls, bound to the WebAssembly core (cursor_page.cpp), which holds the data, the
// frame counter and the pictures. Here: opening files, the timer, keys, zoom, messages and
// downloads. The files to download are made by the same core in a worker (worker.js).
'use strict';

const PALETTE_FILE_SIZE = 768;

const $ = (id) => document.getElementById(id);
const ui = {
  image: $('image'), label: $('label'), autoplay: $('autoplay'), stretch: $('stretch'),
  previous: $('previous'), next: $('next'), save: $('save'), saveall: $('saveall'),
  open: $('open'), message: $('message'), messageText: $('message-text'),
  messageOk: $('message-ok'), source: $('source'), window: document.querySelector('.window'),
  format: $('format'), sheet: $('sheet'), sheetColumns: $('sheet-columns'), gif: $('gif'), gifScale: $('gif-scale'), gifLoop: $('gif-loop'),
  cursor: $('cursor'), cursorFormat: $('cursor-format'), hotspotX: $('hotspot-x'),
  hotspotY: $('hotspot-y'), zoom: $('zoom'), progress: $('progress'),
  progressText: $('progress-text'), progressBar: $('progress-bar'), cancel: $('cancel'),
  remark: $('remark'), mark: $('mark'), frames: $('frames'), try: $('try'), tryNote: $('try-note'),
};
const context = ui.image.getContext('2d');
context.imageSmoothingEnabled = false;

let core = null;  // the module's exported calls, once it has started

// The files on show, as the worker gets copies of them: the bytes of the shape file and the
// palette opened last (null: the sample's), and the shape file's name without its extension.
const shown = {shape: null, palette: null, base: 'Mouse'};

// `length` bytes of the module's memory from `pointer`, taken when called: a call into the
// module may grow its memory, which detaches every view taken before it, so a view is taken
// only after the call that gave the pointer and used before the next one.
function heapBytes(pointer, length) {
  return Module.HEAPU8.subarray(pointer, pointer + length);
}

// Errors, one at a time: a new one replaces the one on show, OK closes it. Remarks on files
// made (the tool's notes on the way) stay until Clear, the next job or opening other files.
function showMessage(text) {
  ui.messageText.textContent = text;
  ui.message.hidden = false;
}
ui.messageOk.addEventListener('click', () => { ui.message.hidden = true; });
function showRemark(text) {
  ui.remark.textContent = text;
}

// The picture area, `zoom` canvas pixels to one picture pixel.
let zoom = 1;
function showImage() {
  const width = core.viewWidth() * zoom, height = core.viewHeight() * zoom;
  const pixels = heapBytes(core.view(ui.stretch.checked ? 1 : 0, zoom), width * height * 4);
  context.putImageData(new ImageData(new Uint8ClampedArray(pixels), width, height), 0, 0);
}

// The whole window at `k` times its size: the picture area's canvas drawn at k times as many
// pixels (whole pixels, no smoothing), the rest of the window scaled with it.
function setZoom(k) {
  zoom = Math.min(Math.max(k, 1), core.maxZoom());
  ui.zoom.value = String(zoom);
  ui.image.width = ui.mark.width = core.viewWidth() * zoom;
  ui.image.height = ui.mark.height = core.viewHeight() * zoom;
  ui.window.style.zoom = zoom === 1 ? '' : String(zoom);
  showImage();
  drawMark();
}
ui.zoom.addEventListener('change', () => setZoom(Number(ui.zoom.value)));

// What the window's handlers do after moving the counter: the label, then the picture, and the
// frame failure box when the frame could not be painted.
function showFrame(painted) {
  ui.label.textContent = 'Frame: ' + core.frameIndex();
  showImage();
  markFrame(core.frameIndex());
  drawMark();
  tryFrameLater();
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

// Calls `step` every frame period counted from now, so that late ticks do not push the later
// ones back; ticks missed altogether (a hidden tab) are skipped. Returns what stops it.
function ticker(step) {
  const start = performance.now();
  let tick = 1, timer = null;
  const schedule = () => {
    timer = setTimeout(() => {
      step();
      tick = Math.max(tick + 1, Math.floor((performance.now() - start) / core.framePeriod()) + 1);
      schedule();
    }, Math.max(0, start + tick * core.framePeriod() - performance.now()));
  };
  schedule();
  return () => clearTimeout(timer);
}

// Auto play: a tick every 100 ms.
let stopTicks = null;
function startAutoPlay() {
  stopTicks = ticker(() => step.next());
}
function stopAutoPlay() {
  stopTicks?.();
  stopTicks = null;
}
ui.autoplay.addEventListener('change', () => {
  stopAutoPlay();
  if (ui.autoplay.checked) startAutoPlay();
});
ui.stretch.addEventListener('change', () => {
  if (!core) return;
  showImage();
  drawMark();
});
ui.next.addEventListener('click', () => step.next());
ui.previous.addEventListener('click', () => step.previous());
ui.save.addEventListener('click', () => saveFrame());
ui.saveall.addEventListener('click', () => saveAll());
ui.sheet.addEventListener('click', () => makeSheet());
ui.gif.addEventListener('click', () => makeGif());
ui.cursor.addEventListener('click', () => makeCursor());

// The keys of the window (the core's table, view/viewer_keys.h), whatever has the focus but a
// field or a list of the row below the window; the arrow keys never move the focus. Keys whose
// command the page has not (F5, closing) are left to the browser. + and - zoom.
const KEY_NAMES = {ArrowRight: 'Right', ArrowLeft: 'Left', PageDown: 'PgDown', PageUp: 'PgUp'};
const COMMANDS = {
  'next': () => step.next(), 'previous': () => step.previous(), 'first': () => step.first(),
  'last': () => step.last(), 'save-frame': () => saveFrame(), 'save-all': () => saveAll(),
};
const ZOOM_KEYS = {'+': 1, '=': 1, '-': -1};
const typing = (target) => target instanceof HTMLSelectElement ||
    (target instanceof HTMLInputElement && !['checkbox', 'file'].includes(target.type));
document.addEventListener('keydown', (event) => {
  if (!core || event.altKey || event.metaKey || typing(event.target)) return;
  if (Object.hasOwn(ZOOM_KEYS, event.key) && !event.ctrlKey) {
    event.preventDefault();
    setZoom(zoom + ZOOM_KEYS[event.key]);
    return;
  }
  const key = KEY_NAMES[event.key] || (event.key.length === 1 ? event.key.toUpperCase() : event.key);
  const name = (event.ctrlKey ? 'Ctrl+' : '') + (event.shiftKey ? 'Shift+' : '') + key;
  const command = core.keyCommand(name);
  const action = Object.hasOwn(COMMANDS, command) ? COMMANDS[command] : null;
  if (!action) return;
  event.preventDefault();
  action();
});

// A list of `count` items of which only those near the part scrolled into view are in the
// document, at most `most` at a time (all of them when there are no more): `make(i)` builds
// item i. The first and last items drawn hold the room of the others as margins, so that the
// scroll bar is that of the whole list; `across` lists run left to right.
function scrolledList(box, {make, most, across = false}) {
  const [before, after, offset, seen, extentOf] = across ?
      ['marginLeft', 'marginRight', 'scrollLeft', 'clientWidth', (item) => item.offsetWidth] :
      ['marginTop', 'marginBottom', 'scrollTop', 'clientHeight', (item) => item.offsetHeight];
  const list = {count: 0, from: 0, to: 0, extent: 0};
  const visible = () => {
    const extent = list.extent || 1;
    const first = Math.floor(box[offset] / extent);
    return [first, Math.max(first + 1, Math.ceil((box[offset] + box[seen]) / extent))];
  };
  const draw = () => {
    const [first, last] = visible();
    const from = Math.max(0, Math.min(list.count - most, Math.floor((first + last - most) / 2)));
    list.from = from;
    list.to = Math.min(list.count, from + most);
    const items = [];
    for (let i = from; i < list.to; ++i) items.push(make(i));
    if (box instanceof HTMLOListElement) box.start = from;
    box.replaceChildren(...items);
    if (items.length === 0) return;
    list.extent ||= extentOf(items[0]);
    items[0].style[before] = from * list.extent + 'px';
    items[items.length - 1].style[after] = (list.count - list.to) * list.extent + 'px';
  };
  // Drawn again when the part in view comes near either end of what is drawn.
  box.addEventListener('scroll', () => {
    if (list.count <= most) return;
    const [first, last] = visible(), near = most >> 2;
    if ((list.from > 0 && first < list.from + near) || (list.to < list.count && last > list.to - near)) {
      draw();
    }
  });
  return {
    reset(count) {
      list.count = count;
      draw();
    },
    // The item drawn for `index`, or null.
    item: (index) => (index >= list.from && index < list.to ? box.children[index - list.from] : null),
    // Scrolls item `index` into view, drawing it first.
    reveal(index) {
      const [first, last] = visible();
      if (index >= first && index < last - 1) return;
      box[offset] = Math.max(0, index * list.extent - (index < first ? 0 : box[seen] - list.extent));
      if (index < list.from || index >= list.to) draw();
    },
  };
}

// --- Saving ---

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

// The worker's script: fflate, worker.js, then the module's own script, the last of the page,
// which instantiates the module from the bytes embedded in it.
let workerUrl = null;
function newWorker() {
  if (!workerUrl) {
    const parts = [$('fflate-js').textContent, $('worker-js').textContent,
                   document.scripts[document.scripts.length - 1].textContent];
    workerUrl = URL.createObjectURL(new Blob(parts.map((p) => p + '\n;\n'), {type: 'text/javascript'}));
  }
  return new Worker(workerUrl);
}

// The worker is started once, ahead of the first job, and kept for the next: starting one
// compiles the module again. Cancel, or a job that fails, ends it, and the next job starts a
// fresh one.
let idleWorker = null;
function takeWorker() {
  const worker = idleWorker || newWorker();
  idleWorker = null;
  return worker;
}

// One job at a time runs in the worker (a second one meanwhile is ignored), with its progress
// under the controls after a moment; Cancel ends the worker and nothing is downloaded.
// The job gets copies of the files on show; when it is done, its file is downloaded and its
// message shown.
let job = null;
function runJob(what, options, title) {
  if (!core || job) return;
  const worker = takeWorker();
  const end = (keep = false) => {
    if (keep && !idleWorker) idleWorker = worker; else worker.terminate();
    clearTimeout(job.reveal);
    job = null;
    ui.progress.hidden = true;
    delete document.body.dataset.busy;
  };
  job = {worker, end, reveal: setTimeout(() => { ui.progress.hidden = false; }, 150)};
  showRemark('');
  document.body.dataset.busy = what;
  ui.progressText.textContent = title + '…';
  ui.progressBar.removeAttribute('value');
  worker.onmessage = ({data}) => {
    if (job?.worker !== worker) return;  // an answer already on its way when the job ended
    if (data.progress) {
      const [done, total, text] = data.progress;
      ui.progressText.textContent = `${title}: ${text} ${done} of ${total}…`;
      ui.progressBar.value = total ? done / total : 0;
      return;
    }
    end(!data.failed);
    if (data.failed) {
      showMessage('Cannot make the file: ' + data.failed);
      return;
    }
    const {name, type, bytes, message, remark, files} = data.done;
    if (message) showMessage(message);
    if (remark) showRemark(remark);
    if (bytes) download(name, bytes, type);
    if (files) made(files);
  };
  worker.onerror = (event) => {
    if (job?.worker !== worker) return;
    end();
    showMessage('Cannot make the file: ' + event.message);
  };
  worker.postMessage({files: {shape: shown.shape, palette: shown.palette}, base: shown.base,
                      what, ...options});
}
ui.cancel.addEventListener('click', () => job?.end(false));

// "Save frame": the frame on show in the format chosen; a frame that could not be painted or
// has no pixels gives its message at once and is not saved.
function saveFrame() {
  if (!core || job) return;
  const index = core.frameIndex();
  if (core.failure()) {
    showMessage('Exception! Error!');
  } else if (core.shownWidth() === 0) {
    showMessage('Frame ' + index + ' has no pixels: nothing to save.');
  } else {
    runJob('frame', {word: ui.format.value, index}, 'Saving ' + core.saveName(ui.format.value, index));
  }
}

function saveAll() {
  runJob('all', {word: ui.format.value}, 'Saving frames.zip');
}

// A whole number from the field, within its limits.
function fieldNumber(field) {
  const value = Math.trunc(Number(field.value)) || 0;
  const min = field.min === '' ? -Infinity : Number(field.min);
  const max = field.max === '' ? Infinity : Number(field.max);
  return Math.min(Math.max(value, min), max);
}

// The sheet of every frame in the columns of the field, in the format of "Save frame".
function makeSheet() {
  const word = ui.format.value;
  runJob('sheet', {word, columns: fieldNumber(ui.sheetColumns)},
         'Making ' + shown.base + '-sheet' + core.saveExtension(word));
}

function makeGif() {
  runJob('gif', {scale: fieldNumber(ui.gifScale), loop: fieldNumber(ui.gifLoop)},
         'Making ' + shown.base + core.saveExtension('gif'));
}

function makeCursor() {
  const word = ui.cursorFormat.value;
  runJob('cursor', {word, index: core.frameIndex(), x: fieldNumber(ui.hotspotX),
                    y: fieldNumber(ui.hotspotY)},
         'Making ' + shown.base + core.saveExtension(word));
}

// --- Make: pictures into a shape file ---

// The pictures chosen or dropped, in order: {name, bytes, frames}.
const pack = {pictures: [], palette: null};
const packUi = {area: $('pack-area'), pictures: $('pack-pictures'), palette: $('pack-palette'),
                frames: $('pack-frames'), make: $('pack'), clear: $('pack-clear'),
                count: $('pack-count'), paletteName: $('pack-palette-name'),
                sheet: $('pack-sheet'), columns: $('pack-columns'), rows: $('pack-rows'),
                cells: $('pack-cells')};
const BUILT_PALETTE = packUi.paletteName.textContent;

// With "One sheet" ticked, the sheet's options as the tool takes them: {grid: '4x2', cells: N,
// or NaN for every cell}; null without. The core checks them, in the tool's words.
function sheetOptions() {
  if (!packUi.sheet.checked) return null;
  const cells = packUi.cells.value;
  return {grid: packUi.columns.value + 'x' + packUi.rows.value,
          cells: cells === '' ? NaN : Math.trunc(Number(cells))};
}

// The frames Make will make, as the tool names them: image "a.png", image "walk.gif" frame 3,
// image "sheet.png" cell 2; kept as runs {label, what, first, count} (what: 'frame', 'cell', or
// '' for a picture's one frame) and drawn as the list is scrolled, however many they are. When
// the tool would refuse them (more than a shape file holds, sheet options it does not take), the
// count gives its message and the list the pictures.
let packRuns = [];
function packFrameName(index) {
  let low = 0, high = packRuns.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (packRuns[middle].first <= index) low = middle; else high = middle - 1;
  }
  const {label, what, first} = packRuns[low];
  return what ? label + ' ' + what + ' ' + (index - first) : label;
}
const packList = scrolledList(packUi.frames, {most: 256, make(index) {
  const item = document.createElement('li');
  item.textContent = packFrameName(index);
  return item;
}});

function listPackFrames() {
  const sheet = sheetOptions();
  const {pictures} = pack;
  const frames = pictures.reduce((n, {frames}) => n + Math.max(frames, 1), 0);
  const count = pictures.length && core ?
      core.packFrames(pictures.length, frames, sheet ? sheet.grid : '', sheet ? sheet.cells : NaN) : 0;
  const runs = !count ? pictures.map(({name}) => ({label: `image "${name}"`, what: '', count: 1})) :
      sheet ? [{label: `image "${pictures[0].name}"`, what: 'cell', count}] :
      pictures.map(({name, frames}) => ({label: `image "${name}"`, what: frames === 0 ? '' : 'frame',
                                         count: Math.max(frames, 1)}));
  let first = 0;
  packRuns = runs.map((run) => ({...run, first: (first += run.count) - run.count}));
  packList.reset(first);
  packUi.count.textContent = !pictures.length ? '' : !count ? core?.error() ?? '' :
                             count + ' frame' + (count === 1 ? '' : 's');
}

async function addPictures(files) {
  for (const file of files) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const input = core && core.input(bytes.length);
    let frames = 0;
    if (input) {
      heapBytes(input, bytes.length).set(bytes);
      frames = core.pictureFrames();
    }
    pack.pictures.push({name: file.name, bytes, frames});
  }
  listPackFrames();
}

packUi.pictures.addEventListener('change', async () => {
  const files = Array.from(packUi.pictures.files);
  packUi.pictures.value = '';
  await addPictures(files);
});
packUi.palette.addEventListener('change', async () => {
  const file = packUi.palette.files[0];
  pack.palette = file ? {name: file.name, bytes: new Uint8Array(await file.arrayBuffer())} : null;
  packUi.paletteName.textContent = file ? 'Mapped to ' + file.name + '.' : BUILT_PALETTE;
});
for (const field of [packUi.sheet, packUi.columns, packUi.rows, packUi.cells]) {
  field.addEventListener('input', listPackFrames);
}
packUi.clear.addEventListener('click', () => {
  showRemark('');
  pack.pictures = [];
  pack.palette = null;
  packUi.palette.value = '';
  packUi.paletteName.textContent = BUILT_PALETTE;
  listPackFrames();
});
packUi.area.addEventListener('dragover', (event) => {
  event.preventDefault();
  event.stopPropagation();
  packUi.area.classList.add('dropping');
});
packUi.area.addEventListener('dragleave', () => packUi.area.classList.remove('dropping'));
packUi.area.addEventListener('drop', async (event) => {
  event.preventDefault();
  event.stopPropagation();
  packUi.area.classList.remove('dropping');
  await addPictures(Array.from(event.dataTransfer.files));
});
packUi.make.addEventListener('click', () => {
  if (pack.pictures.length === 0) {
    showMessage('pack needs at least one IMAGE');
    return;
  }
  runJob('pack', {pictures: pack.pictures.map(({name, bytes}) => ({name, bytes})),
                  palette: pack.palette, sheet: sheetOptions()}, 'Making Mouse.SHP');
});

// The files Make made: downloaded, then opened in the window.
function made(files) {
  for (const {name, type, bytes} of files) download(name, bytes, type);
  const [shape, palette] = files;
  if (openPalette(palette.bytes) && openShape(shape.bytes, shape.name)) {
    ui.source.textContent = 'Showing ' + shape.name + ' and ' + palette.name + ', made here.';
  }
}

// --- The workbench: the frames at a glance, the hotspot by pointing, the cursor tried ---

// The strip of frames, drawn as it is scrolled: a button for each frame ("Frame K") with the
// frame as the window paints it, fitted to a cell by the core. The frame on show is marked and
// is the strip's one stop for Tab; the window's keys step it as they step the window.
const THUMB_SIDE = 44;
const thumbs = {cache: new Map(), queue: [], pending: false};
const frameStrip = scrolledList(ui.frames, {most: 24, across: true, make(index) {
  const item = document.createElement('li');
  const button = document.createElement('button');
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = THUMB_SIDE;
  button.append(canvas, String(index));
  button.dataset.index = index;
  button.setAttribute('aria-label', 'Frame ' + index);
  markButton(button, index === core.frameIndex());
  item.append(button);
  thumbs.queue.push([index, canvas]);
  paintThumbsLater();
  return item;
}});

function markButton(button, current) {
  button.tabIndex = current ? 0 : -1;
  if (current) button.setAttribute('aria-current', 'true'); else button.removeAttribute('aria-current');
}

// The cells' pictures, a few at a time when the page is idle, after the window has painted, so
// that neither opening a file nor playing waits for them; the last thousand are kept.
function paintThumbsLater() {
  if (thumbs.pending) return;
  thumbs.pending = true;
  requestIdleCallback((deadline) => {
    thumbs.pending = false;
    const until = performance.now() + Math.max(4, Math.min(8, deadline.timeRemaining()));
    while (thumbs.queue.length && performance.now() < until) {
      const [index, canvas] = thumbs.queue.shift();
      if (!canvas.isConnected) continue;
      let picture = thumbs.cache.get(index);
      if (!picture) {
        const pixels = core.thumb(index, THUMB_SIDE, THUMB_SIDE);
        if (!pixels) continue;
        picture = new ImageData(new Uint8ClampedArray(heapBytes(pixels, THUMB_SIDE * THUMB_SIDE * 4)),
                                THUMB_SIDE, THUMB_SIDE);
        if (thumbs.cache.size >= 1024) thumbs.cache.delete(thumbs.cache.keys().next().value);
        thumbs.cache.set(index, picture);
      }
      canvas.getContext('2d').putImageData(picture, 0, 0);
    }
    if (thumbs.queue.length) paintThumbsLater();
  }, {timeout: 200});
}

let markedFrame = 0;
function markFrame(index) {
  const focused = ui.frames.contains(document.activeElement);
  const old = frameStrip.item(markedFrame);
  if (old) markButton(old.firstChild, false);
  markedFrame = index;
  frameStrip.reveal(index);
  const item = frameStrip.item(index);
  if (!item) return;
  markButton(item.firstChild, true);
  if (focused) item.firstChild.focus({preventScroll: true});
}

// Other files or colours: the strip drawn anew, the hotspot's mark and the cursor tried with
// them.
function framesChanged() {
  thumbs.cache.clear();
  thumbs.queue = [];
  markedFrame = core.frameIndex();
  frameStrip.reset(core.frameCount());
}

ui.frames.addEventListener('click', (event) => {
  const button = event.target.closest('button');
  if (button) showFrame(core.show(Number(button.dataset.index)));
});

// The hotspot by pointing: a click on the picture sets the fields to the pixel of the cursor's
// canvas under it (frames centred on it); outside the canvas nothing changes. The pixel stays
// marked above the picture, never in it, while the fields hold it.
const markContext = ui.mark.getContext('2d');
let hotspotSet = false;
function hotspot() {
  return {x: fieldNumber(ui.hotspotX), y: fieldNumber(ui.hotspotY)};
}

ui.image.addEventListener('click', (event) => {
  if (!core) return;
  const box = ui.image.getBoundingClientRect();
  const across = Math.floor((event.clientX - box.left) / box.width * core.viewWidth());
  const down = Math.floor((event.clientY - box.top) / box.height * core.viewHeight());
  const point = core.hotspotAt(Math.min(Math.max(across, 0), core.viewWidth() - 1),
                               Math.min(Math.max(down, 0), core.viewHeight() - 1),
                               ui.stretch.checked ? 1 : 0);
  if (point < 0) return;
  ui.hotspotX.value = String(Math.floor(point / 65536));
  ui.hotspotY.value = String(point % 65536);
  hotspotMoved();
});
for (const field of [ui.hotspotX, ui.hotspotY]) field.addEventListener('input', hotspotMoved);
function hotspotMoved() {
  hotspotSet = true;
  drawMark();
  tryFrameLater();
}

// A ring of black inside one of white around the pixel, with short arms, at the zoom.
let markDrawn = false;
function drawMark() {
  if (markDrawn) markContext.clearRect(0, 0, ui.mark.width, ui.mark.height);
  markDrawn = false;
  if (!core || !hotspotSet) return;
  const {x, y} = hotspot();
  if (x >= core.canvasWidth() || y >= core.canvasHeight()) return;
  const at = core.hotspotMark(x, y, ui.stretch.checked ? 1 : 0);
  if (!at) return;
  const [left, top, right, bottom] = new Int32Array(Module.HEAPU8.buffer, at, 4).map((v) => v * zoom);
  const ring = (d, colour) => {
    markContext.fillStyle = colour;
    markContext.fillRect(left - d, top - d, right - left + 2 * d, 1);
    markContext.fillRect(left - d, bottom + d - 1, right - left + 2 * d, 1);
    markContext.fillRect(left - d, top - d, 1, bottom - top + 2 * d);
    markContext.fillRect(right + d - 1, top - d, 1, bottom - top + 2 * d);
  };
  markDrawn = true;
  ring(1, '#000');
  ring(2, '#fff');
  const middleX = (left + right) >> 1, middleY = (top + bottom) >> 1;
  markContext.fillStyle = '#000';
  markContext.fillRect(middleX, top - 8, 1, 6);
  markContext.fillRect(middleX, bottom + 2, 1, 6);
  markContext.fillRect(left - 8, middleY, 6, 1);
  markContext.fillRect(right + 2, middleY, 6, 1);
}

// Try it: over the area the pointer is the cursor being made, a PNG of the frame on the
// cursor's canvas as the cursor holds it, with the hotspot; an .ani steps through the frames
// every 100 ms while the pointer is over the area (browsers do not play .ani themselves).
// Browsers take cursors of up to 128 x 128; for a larger canvas the area shows the frame.
const MAX_CSS_CURSOR = 128;
const tryIt = {over: false, stop: null, index: 0, pending: false, canvas: document.createElement('canvas')};
function tryFrame(index) {
  tryIt.index = index;
  ui.try.dataset.frame = index;
  const width = core.canvasWidth(), height = core.canvasHeight();
  if (width > MAX_CSS_CURSOR || height > MAX_CSS_CURSOR) {
    ui.try.style.cursor = '';
    ui.tryNote.textContent = `The cursor's canvas is ${width} × ${height} pixels; browsers take ` +
        `cursors of up to ${MAX_CSS_CURSOR} × ${MAX_CSS_CURSOR}, so here is the frame instead.`;
    const pixels = core.thumb(index, MAX_CSS_CURSOR, MAX_CSS_CURSOR);
    tryIt.canvas.width = tryIt.canvas.height = MAX_CSS_CURSOR;
    if (pixels) {
      const bytes = new Uint8ClampedArray(heapBytes(pixels, MAX_CSS_CURSOR * MAX_CSS_CURSOR * 4));
      tryIt.canvas.getContext('2d').putImageData(new ImageData(bytes, MAX_CSS_CURSOR, MAX_CSS_CURSOR), 0, 0);
    }
    if (!tryIt.canvas.isConnected) ui.try.append(tryIt.canvas);
    return;
  }
  tryIt.canvas.remove();
  const pixels = core.cursorPicture(index);
  if (!pixels) {
    ui.try.style.cursor = '';
    ui.tryNote.textContent = `Try it: frame ${index} cannot be decoded.`;
    return;
  }
  tryIt.canvas.width = width;
  tryIt.canvas.height = height;
  const bytes = new Uint8ClampedArray(heapBytes(pixels, width * height * 4));
  tryIt.canvas.getContext('2d').putImageData(new ImageData(bytes, width, height), 0, 0);
  const {x, y} = hotspot();
  ui.try.style.cursor = `url(${tryIt.canvas.toDataURL('image/png')}) ${x} ${y}, auto`;
  ui.tryNote.textContent = 'Try it: point here to feel the cursor.';
}

// The frame on show, tried when the page is idle (the window's own painting comes first).
function tryFrameLater() {
  if (tryIt.pending || tryIt.over) return;
  tryIt.pending = true;
  requestIdleCallback(() => {
    tryIt.pending = false;
    if (!tryIt.over) tryFrame(core.frameIndex());
  }, {timeout: 100});
}

ui.try.addEventListener('pointerenter', () => {
  if (!core) return;
  tryIt.over = true;
  if (ui.cursorFormat.value !== 'ani') return;
  tryIt.stop = ticker(() => tryFrame((tryIt.index + 1) % core.frameCount()));
});
ui.try.addEventListener('pointerleave', () => {
  tryIt.over = false;
  tryIt.stop?.();
  tryIt.stop = null;
  tryFrameLater();
});
ui.cursorFormat.addEventListener('change', tryFrameLater);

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
  shown.palette = bytes;
  framesChanged();
  showFrame(core.paint());
  return true;
}

// The shape file's bytes, from a file named `name` (its extension is left off the names of
// downloads).
function openShape(bytes, name) {
  if (!openBytes(bytes, core.openShape)) return false;
  shown.shape = bytes;
  shown.base = name.replace(/^.*[\\/]/, '').replace(/\.[^.]*$/, '') || 'cursor';
  framesChanged();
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
  showRemark('');
  const {palette, shape, unmatched} = choosePair(files);
  const read = async (file) => new Uint8Array(await file.arrayBuffer());
  const failed = [];
  if (palette && !(await load(read(palette), openPalette))) failed.push('SNOW.PAL load error!');
  const openNamed = (bytes) => openShape(bytes, shape.name);
  if (unmatched || (shape && !(await load(read(shape), openNamed)))) {
    failed.push('MOUSE.SHP load error!');
  }
  if (failed.length) showMessage(failed[0]);
  const names = [palette, shape].filter((f) => f).map((f) => f.name).join(' and ');
  if (names && failed.length === 0) ui.source.textContent = 'Showing ' + names + '.';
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
  const failed = [], opened = [];
  if (query.has('palette') || query.has('shape')) showRemark('');
  for (const [key, open, text] of [['palette', openPalette, 'SNOW.PAL load error!'],
                                   ['shape', openShape, 'MOUSE.SHP load error!']]) {
    const url = query.get(key);
    if (!url) continue;
    const named = (bytes) => open(bytes, new URL(url, location.href).pathname);
    if (await load(fetchBytes(url), named)) opened.push(url); else failed.push(text);
  }
  if (failed.length) showMessage(failed[0]);
  if (opened.length) ui.source.textContent = 'Showing ' + opened.join(' and ') + '.';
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
      saveExtension: Module.cwrap('qcp_save_extension', 'string', ['string']),
      formatWord: Module.cwrap('qcp_format_word', 'string', ['number']),
      framePeriod: call('qcp_frame_period'), viewWidth: call('qcp_view_width'),
      viewHeight: call('qcp_view_height'), maxZoom: call('qcp_max_zoom'),
      failure: Module.cwrap('qcp_failure', 'string', []), shownWidth: call('qcp_shown_width'),
      view: call('qcp_view', 'number', 'number'), pictureFrames: call('qcp_picture_frames'),
      packFrames: call('qcp_pack_frames', 'number', 'number', 'string', 'number'),
      canvasWidth: call('qcp_canvas_width'), canvasHeight: call('qcp_canvas_height'),
      hotspotAt: call('qcp_hotspot_at', 'number', 'number', 'number'),
      hotspotMark: call('qcp_hotspot_mark', 'number', 'number', 'number'),
      cursorPicture: call('qcp_cursor_picture', 'number'),
      thumb: call('qcp_thumb', 'number', 'number', 'number'), show: call('qcp_show', 'number'),
      error: Module.cwrap('qcp_error', 'string', []),
    };
    // The picture formats of the table; PNG chosen, as the page has always saved.
    for (let i = 0, word; (word = core.formatWord(i)); ++i) {
      ui.format.add(new Option(word.toUpperCase(), word, false, word === 'png'));
    }
    for (let k = 1; k <= core.maxZoom(); ++k) ui.zoom.add(new Option(k + '×', String(k)));
    core.openSample();
    framesChanged();
    showFrame(core.paint());
    performance.mark('sample-shown');
    document.body.dataset.ready = 'true';
    // The worker starts while the page is looked at, so that the first job finds it ready.
    setTimeout(() => { idleWorker ||= newWorker(); }, 0);
    openFromAddress();
  },
};

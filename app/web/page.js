// The page as the synthesizer's window: the panel's controls, the drawn keyboards and the
// computer keyboard send their events to the audio worklet, which holds the core and applies them
// between two refills; the worklet sends back the lit keys, the status text and the recordings.
import createDorvaneCore from './dorvane-core.js';

const params = new URLSearchParams(location.search);
// Test-only: a fixed seed for the random source, and the rendered blocks handed to the page.
const fixedSeed = params.has('seed') ? Number(params.get('seed')) >>> 0 : null;
const captureBlocks = params.has('capture');

// KeyboardEvent.code to the Windows virtual-key code of the key at that position on a JIS
// keyboard, so that the same physical keys play the same notes as in the program.
const virtualKeys = {
  ShiftLeft: 0x10, ShiftRight: 0x10, ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12,
  Backspace: 0x08, Tab: 0x09, Enter: 0x0D, Escape: 0x1B, Space: 0x20, CapsLock: 0x14,
  PageUp: 0x21, PageDown: 0x22, End: 0x23, Home: 0x24,
  ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28, Insert: 0x2D, Delete: 0x2E,
  Comma: 0xBC, Period: 0xBE, Slash: 0xBF, IntlRo: 0xE2,
  Semicolon: 0xBB, Quote: 0xBA, Backslash: 0xDD,
  BracketLeft: 0xC0, BracketRight: 0xDB,
  Minus: 0xBD, Equal: 0xDE, IntlYen: 0xDC,
  Backquote: 0xF3, NonConvert: 0x1D, Convert: 0x1C, KanaMode: 0xF2,
};
for (let c = 0x41; c <= 0x5A; ++c) virtualKeys['Key' + String.fromCharCode(c)] = c;
for (let d = 0; d <= 9; ++d) virtualKeys['Digit' + d] = 0x30 + d;
for (let f = 1; f <= 12; ++f) virtualKeys['F' + f] = 0x6F + f;

const $ = (id) => document.getElementById(id);
const canvas = $('keyboards');
const notice = $('notice');

let context = null;
let node = null;
let sequencerRunning = false;
let noteFlags = null;  // Int32Array, rows of noteCount flags, as last sent by the worklet
const early = [];      // events from before the worklet was there, in order

// What the tests read: the worklet's messages as they arrive.
window.dorvaneTest = { blocks: [], recordings: [], statusTexts: [], flags: null, running: false, ready: false };

function post(message) {
  if (node) node.port.postMessage(message);
  else early.push(message);
}

// Sound starts with the first key, click or "Play", as browsers ask for a gesture.
function startSound() {
  if (context && context.state !== 'running') context.resume();
}

function drawKeyboards(core) {
  const g = canvas.getContext('2d');
  g.fillStyle = '#fff';
  g.fillRect(0, 0, canvas.width, canvas.height);
  const noteCount = core._DorvaneNoteCount();
  const lit = (row, note) => noteFlags !== null && noteFlags[row * noteCount + note] !== 0;
  // White keys first, the black ones on top; a lit white key is black, a lit black key white.
  for (const black of [0, 1]) {
    for (let row = 0; row < 3; ++row) {
      for (let j = 0; j < core._DorvaneKeyCount(black); ++j) {
        const f = (k) => core._DorvaneKeyField(row, black, j, k);
        const [left, top, right, bottom, note] = [f(0), f(1), f(2), f(3), f(4)];
        const dark = (black === 1) !== lit(row, note);
        // A GDI rectangle: filled inside, its one-pixel pen border within right and bottom.
        g.fillStyle = dark ? '#000' : '#fff';
        g.fillRect(left, top, right - left, bottom - top);
        g.strokeStyle = '#000';
        g.lineWidth = 1;
        g.strokeRect(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
      }
    }
  }
}

// Test hook: the page coordinates of a point inside the drawn key of a row and note, clear of
// the keys around it.
function keyCentre(core, row, note) {
  for (const black of [1, 0]) {
    for (let j = 0; j < core._DorvaneKeyCount(black); ++j) {
      const f = (k) => core._DorvaneKeyField(row, black, j, k);
      if (f(4) !== note) continue;
      const box = canvas.getBoundingClientRect();
      return [box.left + (f(0) + f(2)) / 2, box.top + f(3) - 8];
    }
  }
  return null;
}

function offerRecording(name, bytes) {
  window.dorvaneTest.recordings.push({ name, bytes });
  const url = URL.createObjectURL(new Blob([bytes], { type: 'audio/wav' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.textContent = `${name} (${bytes.byteLength} bytes)`;
  const line = document.createElement('div');
  line.append(link);
  $('recordings').append(line);
  link.click();
}

function clientPoint(event) {
  const box = canvas.getBoundingClientRect();
  return [Math.round(event.clientX - box.left), Math.round(event.clientY - box.top)];
}

function isFormControl(target) {
  return target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
         target instanceof HTMLTextAreaElement || target instanceof HTMLButtonElement;
}

// The kinds of the panel's table (PanelKind in ui/panel_layout.h).
const CheckBox = 0, Label = 1, Trackbar = 2, WaveformList = 3, ScoreBox = 4, Button = 5, StatusBar = 6;
// A closed waveform list; the table's height is that of the dropped-down part.
const ListHeight = 20;

const shiftJis = new TextDecoder('shift_jis');

// Zero-terminated Shift-JIS text in the core's memory; null for a null address.
function textAt(core, address) {
  if (address === 0) return null;
  const heap = core.HEAPU8;
  let end = address;
  while (heap[end] !== 0) ++end;
  return shiftJis.decode(heap.subarray(address, end));
}

// The panel's controls from the core's table, in the window's creation order and at its
// coordinates, each named c<id>. A control is named for the reader by the first label of its row
// and the label just before it.
function buildPanel(core) {
  const count = core._DorvanePanelControlCount();
  const panel = $('window');
  let rowTop = -1;
  let rowLabels = [];
  for (let i = 0; i < count; ++i) {
    const [kind, x, y, width, height, id] = [0, 1, 2, 3, 4, 5].map((k) => core._DorvanePanelControlField(i, k));
    const text = textAt(core, core._DorvanePanelControlText(i)) ?? '';
    if (y !== rowTop) {
      rowTop = y;
      rowLabels = [];
    }
    const name = [...new Set([rowLabels[0], rowLabels.at(-1)])].filter((t) => t !== undefined).join(' ');
    let element;
    switch (kind) {
    case CheckBox: {
      element = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.id = 'c' + id;
      element.append(box, ' ' + text);
      break;
    }
    case Label:
      element = document.createElement('span');
      element.textContent = text;
      rowLabels.push(text);
      break;
    case Trackbar:
      element = document.createElement('input');
      element.type = 'range';
      element.setAttribute('aria-label', name);
      break;
    case WaveformList:
      element = document.createElement('select');
      element.setAttribute('aria-label', name);
      for (let item = 0; item < core._DorvaneWaveformNameCount(); ++item)
        element.add(new Option(textAt(core, core._DorvaneWaveformName(item))));
      break;
    case ScoreBox:
      element = document.createElement('textarea');
      element.setAttribute('aria-label', 'Score');
      element.spellcheck = false;
      break;
    case Button:
      element = document.createElement('button');
      element.textContent = text;
      break;
    case StatusBar:
      // Along the bottom of the window, as its CSS places it.
      element = document.createElement('div');
      element.id = 'status';
      element.setAttribute('role', 'status');
      element.textContent = textAt(core, core._DorvaneStartStatusText());
      panel.append(element);
      continue;
    default:
      continue;
    }
    if (kind !== CheckBox && id !== 0) element.id = 'c' + id;
    Object.assign(element.style, {
      left: `${x}px`, top: `${y}px`, width: `${width}px`, height: `${kind === WaveformList ? ListHeight : height}px`,
    });
    panel.append(element);
  }
}

// The controls the script handles by name, as the core numbers them.
let controls = null;

function nameControls(core) {
  const ids = new Int32Array(core.HEAP32.buffer, core._DorvanePageControlIds(), 5);
  const [recordBox, scoreBox, play, stop, keyLabel] = Array.from(ids, (id) => $('c' + id));
  controls = { recordBox, scoreBox, play, stop, keyLabel };
}

function setUpPanel(core) {
  for (let i = 0; i < core._DorvaneTrackbarCount(); ++i) {
    const [id, minimum, maximum, , initial] = [0, 1, 2, 3, 4].map((k) => core._DorvaneTrackbarField(i, k));
    const range = $('c' + id);
    range.min = minimum;
    range.max = maximum;
    range.value = initial;
    range.addEventListener('input', () => post({ type: 'trackbar', id, position: Number(range.value) }));
    // The end of a trackbar interaction gives the keyboard back to the instrument.
    range.addEventListener('change', () => range.blur());
  }
  for (let row = 0; row < 3; ++row) {
    const list = $('c' + core._DorvaneWaveformList(row));
    list.selectedIndex = 0;
    list.addEventListener('change', () => {
      post({ type: 'waveform', row, item: list.selectedIndex });
      list.blur();
    });
  }
  const { recordBox } = controls;
  recordBox.checked = false;
  recordBox.addEventListener('change', () => {
    post({ type: 'record', on: recordBox.checked });
    recordBox.blur();
  });
  controls.play.addEventListener('click', () => {
    startSound();
    post({ type: 'play', text: new TextEncoder().encode(controls.scoreBox.value) });
  });
  controls.stop.addEventListener('click', () => post({ type: 'stop' }));
}

function setUpKeyboards(core) {
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  canvas.addEventListener('mousedown', (event) => {
    const [x, y] = clientPoint(event);
    if (event.button === 0) {
      event.preventDefault();
      // A left press gives the keyboard back to the instrument, except while a score plays.
      if (!sequencerRunning && document.activeElement instanceof HTMLElement) document.activeElement.blur();
      startSound();
      post({ type: 'leftDown', x, y });
    } else if (event.button === 2) {
      post({ type: 'rightDown', x, y });
    }
  });
  // The window sees a left release anywhere over the page, except over a control, which keeps
  // the mouse to itself.
  window.addEventListener('mouseup', (event) => {
    if (event.button !== 0 || isFormControl(event.target) || event.target.closest?.('label')) return;
    const [x, y] = clientPoint(event);
    post({ type: 'leftUp', x, y });
  });

  const { keyLabel } = controls;
  const onKey = (event, isDown) => {
    if (isFormControl(event.target)) return;
    const virtualKey = virtualKeys[event.code] ?? 0;
    if (virtualKey !== 0 && !event.ctrlKey && !event.altKey && !event.metaKey) event.preventDefault();
    keyLabel.textContent = isDown ? virtualKey.toString(16).toUpperCase().padStart(2, '0') : '   ';
    if (isDown) startSound();
    post({ type: 'key', virtualKey, isDown, isRepeat: isDown && event.repeat });
  };
  document.addEventListener('keydown', (event) => onKey(event, true));
  document.addEventListener('keyup', (event) => onKey(event, false));
}

function onWorkletMessage(core, message) {
  switch (message.type) {
  case 'ready':
    window.dorvaneTest.ready = true;
    break;
  case 'flags':
    noteFlags = message.flags;
    window.dorvaneTest.flags = noteFlags;
    drawKeyboards(core);
    break;
  case 'status':
    $('status').textContent = message.text;
    window.dorvaneTest.statusTexts.push(message.text);
    break;
  case 'running':
    sequencerRunning = message.running;
    window.dorvaneTest.running = sequencerRunning;
    break;
  case 'recording':
    offerRecording(message.name, message.bytes);
    break;
  case 'recordFailed':
    controls.recordBox.checked = false;
    notice.textContent = message.text ?? 'The recording file could not be created.';
    break;
  case 'block':
    window.dorvaneTest.blocks.push(message.samples);
    break;
  }
}

async function main() {
  const response = await fetch('dorvane-core.wasm');
  const module = await WebAssembly.compile(await response.arrayBuffer());
  // The page's own instance only reads the fixed tables (panel, trackbars, key rectangles).
  const core = await createDorvaneCore({
    locateFile: (path) => path,
    instantiateWasm: (imports, receive) => {
      const instance = new WebAssembly.Instance(module, imports);
      receive(instance, module);
      return instance.exports;
    },
  });
  core._DorvaneBuildTables();
  buildPanel(core);
  nameControls(core);
  setUpPanel(core);
  setUpKeyboards(core);
  drawKeyboards(core);
  window.dorvaneTestKeyCentre = (row, note) => keyCentre(core, row, note);

  const sampleRate = core._DorvaneSampleRate();
  // The output may hold as much as the program keeps queued, three buffers: a refill is made in one
  // piece of the audio thread's time, and the output's reserve covers it.
  const latencyHint = (3 * core._DorvaneBlockFrames()) / sampleRate;
  try {
    context = new AudioContext({ sampleRate, latencyHint });
  } catch (error) {
    context = null;
  }
  if (context === null || context.sampleRate !== sampleRate) {
    notice.textContent = `This browser does not play sound at ${sampleRate} Hz` +
      (context !== null ? ` (it offers ${context.sampleRate} Hz)` : '') +
      ', so Dorvane does not play here.';
    if (context !== null) context.close();
    context = null;
    return;
  }
  await context.audioWorklet.addModule('worklet.js');
  const seed = fixedSeed !== null ? fixedSeed : Math.floor(Date.now() / 1000) >>> 0;
  node = new AudioWorkletNode(context, 'dorvane', {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    processorOptions: { module, seed, captureBlocks },
  });
  node.port.onmessage = (event) => onWorkletMessage(core, event.data);
  node.connect(context.destination);
  for (const message of early.splice(0)) node.port.postMessage(message);
}

main().catch((error) => {
  notice.textContent = `Dorvane could not start: ${error}`;
});

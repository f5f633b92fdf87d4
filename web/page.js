// The page as the synthesizer's window: the panel's controls, the drawn keyboards and the
// computer keyboard send their events to the audio worklet, which holds the core and applies them
// between two refills; the worklet sends back the lit keys, the status text and the recordings.
import createDorvaneCore from './dorvane-core.js';
import { setUpSoundPicker } from './sound_picker.js';

const params = new URLSearchParams(location.search);
// A fixed seed for the random source, as dorvane-render's --seed.
const fixedSeed = params.has('seed') ? Number(params.get('seed')) >>> 0 : null;
// Only with the test parameter: what the tests read, the worklet's messages as they arrive (every
// recording among them), in window.dorvaneTest; with capture also the rendered blocks.
const testHooks = params.has('test');
const captureBlocks = testHooks && params.has('capture');
// Only with the test parameter: recordings stop after this many bytes of sound, so that their
// writes fail.
const recordingLimit = testHooks && params.has('recordingLimit') ? Number(params.get('recordingLimit')) >>> 0 : null;
const hooks = testHooks
  ? {
    blocks: [], recordings: [], statusTexts: [], flags: null, running: false, ready: false, midiLoads: 0,
    midiInputs: null, savedSounds: [],
  }
  : null;
if (hooks !== null) window.dorvaneTest = hooks;

// KeyboardEvent.code to the Windows virtual-key code of the key at that position on a JIS
// keyboard, so that the same physical keys play the same notes as in the program. A Map, so that
// a code it does not hold ("constructor", "__proto__") finds nothing.
const virtualKeys = new Map(Object.entries({
  ShiftLeft: 0x10, ShiftRight: 0x10, ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12,
  Backspace: 0x08, Tab: 0x09, Enter: 0x0D, Escape: 0x1B, Space: 0x20, CapsLock: 0x14,
  PageUp: 0x21, PageDown: 0x22, End: 0x23, Home: 0x24,
  ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28, Insert: 0x2D, Delete: 0x2E,
  Comma: 0xBC, Period: 0xBE, Slash: 0xBF, IntlRo: 0xE2,
  Semicolon: 0xBB, Quote: 0xBA, Backslash: 0xDD,
  BracketLeft: 0xC0, BracketRight: 0xDB,
  Minus: 0xBD, Equal: 0xDE, IntlYen: 0xDC,
  Backquote: 0xF3, NonConvert: 0x1D, Convert: 0x1C, KanaMode: 0xF2,
}));
for (let c = 0x41; c <= 0x5A; ++c) virtualKeys.set('Key' + String.fromCharCode(c), c);
for (let d = 0; d <= 9; ++d) virtualKeys.set('Digit' + d, 0x30 + d);
for (let f = 1; f <= 12; ++f) virtualKeys.set('F' + f, 0x6F + f);

const $ = (id) => document.getElementById(id);
const canvas = $('keyboards');
const notice = $('notice');

let context = null;
let node = null;
let sequencerRunning = false;
let noteFlags = null;  // Int32Array, rows of noteCount flags, as last sent by the worklet
const early = [];      // events from before the worklet was there, in order

function post(message) {
  if (node) node.port.postMessage(message);
  else early.push(message);
}

// Sound starts with the first key, click or "Play", as browsers ask for a gesture.
function startSound() {
  if (context && context.state !== 'running') context.resume();
}

// A 0xRRGGBB colour of the core as CSS.
const cssColour = (rgb) => '#' + (rgb >>> 0).toString(16).padStart(6, '0');

// The keyboards as the window paints them: the core says which rectangles in which colours, in
// drawing order, for the lit keys last sent by the worklet.
function drawKeyboards(core) {
  const g = canvas.getContext('2d');
  // The window's white background.
  g.fillStyle = '#fff';
  g.fillRect(0, 0, canvas.width, canvas.height);
  if (noteFlags !== null) {
    const flags = new Int32Array(core.HEAP32.buffer, core._DorvanePaintFlags(),
                                 core._DorvaneRowCount() * core._DorvaneNoteCount());
    flags.set(noteFlags.subarray(0, flags.length));
  }
  const count = core._DorvanePaintKeyboards();
  const border = cssColour(core._DorvaneKeyBorderColour());
  for (let i = 0; i < count; ++i) {
    const f = (k) => core._DorvanePaintedKeyField(i, k);
    const [left, top, right, bottom, fill] = [f(0), f(1), f(2), f(3), f(4)];
    // A GDI rectangle: filled inside, its one-pixel pen border within right and bottom.
    g.fillStyle = cssColour(fill);
    g.fillRect(left, top, right - left, bottom - top);
    g.strokeStyle = border;
    g.lineWidth = 1;
    g.strokeRect(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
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

// The last recording's download; the one before it is let go, so the page holds one file at most.
let recordingUrl = null;

function offerRecording(name, bytes, whole) {
  hooks?.recordings.push({ name, bytes, whole });
  if (recordingUrl !== null) URL.revokeObjectURL(recordingUrl);
  recordingUrl = URL.createObjectURL(new Blob([bytes], { type: 'audio/wav' }));
  const link = document.createElement('a');
  link.href = recordingUrl;
  link.download = whole ? name : name.replace(/\.wav$/, '-incomplete.wav');
  // A recording cut short is offered for what it holds, never as the whole one, and not saved unasked.
  link.textContent = whole ? `${name} (${bytes.byteLength} bytes)`
    : `${link.download} (${bytes.byteLength} bytes, incomplete: only what was written before the recording failed)`;
  $('recordings').replaceChildren(link);
  if (whole) link.click();
}

function clientPoint(event) {
  const box = canvas.getBoundingClientRect();
  return [Math.round(event.clientX - box.left), Math.round(event.clientY - box.top)];
}

function isFormControl(target) {
  return target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
         target instanceof HTMLTextAreaElement || target instanceof HTMLButtonElement;
}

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

// Names to values, as the core lists them; asking for a name the core does not know is an error.
function namedValues(what, count, nameOf, valueOf) {
  const values = {};
  for (let i = 0; i < count; ++i) values[nameOf(i)] = valueOf(i);
  return new Proxy(values, {
    get(target, name) {
      if (!(name in target)) throw new Error(`the core has no ${what} named ${String(name)}`);
      return target[name];
    },
  });
}

// The kinds of the panel's table (PanelKind in ui/panel_layout.h), by the core's names for them.
function panelKinds(core) {
  return namedValues('panel kind', core._DorvanePanelKindCount(),
    (kind) => core.UTF8ToString(core._DorvanePanelKindName(kind)), (kind) => kind);
}

// The panel's controls from the core's table, in the window's creation order and at its
// coordinates, each named c<id>. A control is named for the reader by the first label of its row
// and the label just before it.
function buildPanel(core) {
  const { CheckBox, Label, Trackbar, WaveformList, ScoreBox, Button, StatusBar } = panelKinds(core);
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
  controls = namedValues('control', core._DorvanePageControlCount(),
    (i) => core.UTF8ToString(core._DorvanePageControlName(i)), (i) => $('c' + core._DorvanePageControlId(i)));
}

// The UTF-16 index in text of the character at a byte of its UTF-8 form.
function stringIndexAt(text, byteIndex) {
  let bytes = 0;
  let i = 0;
  while (i < text.length && bytes < byteIndex) {
    const code = text.codePointAt(i);
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    i += code >= 0x10000 ? 2 : 1;
  }
  return i;
}

// The score as "Play" will parse it, checked by the page's own core: the parser's messages at
// their line and column. An error selects its character, focuses the box, marks it invalid and
// plays nothing; a warning shows and selects alike, and the score plays. False for an error.
function checkScore(core, text) {
  const box = controls.scoreBox;
  const size = core._DorvaneScoreTextSize();
  const cut = text.subarray(0, Math.min(text.length, size - 1));
  const address = core._DorvaneScoreText();
  core.HEAPU8.set(cut, address);
  core.HEAPU8[address + cut.length] = 0;
  const valid = core._DorvaneCheckScore() === 1;
  const lines = [];
  let selected = null;
  for (let i = 0; i < core._DorvaneScoreMessageCount(); ++i) {
    const [index, line, column, isError] = [0, 1, 2, 3].map((k) => core._DorvaneScoreMessageField(i, k));
    const message = utf8At(core, core._DorvaneScoreMessageText(i));
    lines.push(`line ${line}, column ${column}: ${isError ? 'error' : 'warning'}: ${message}`);
    if (isError || selected === null) selected = index;
  }
  const beyond = core._DorvaneScoreWarningsBeyond();
  if (beyond > 0) lines.push(`${beyond} more warnings of the same kind`);
  const shown = $('score-messages');
  shown.textContent = lines.join('\n');
  shown.classList.toggle('warning', valid);
  if (valid) box.removeAttribute('aria-invalid');
  else box.setAttribute('aria-invalid', 'true');
  if (selected !== null) {
    const start = stringIndexAt(box.value, selected);
    box.focus();
    box.setSelectionRange(start, stringIndexAt(box.value, selected + 1));
  }
  return valid;
}

// During playback: the time since "Play" and the markers in a status line, and the sounding notes
// marked in a mirror of the score box, from the steps the worklet reports performed.
let stepsPerSecond = 1;
let playedMarker = '';
let playedSteps = 0;
let mirrorSpans = '';

function showPlayback() {
  const seconds = Math.floor(playedSteps / stepsPerSecond);
  const time = `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
  $('playback').textContent = playedMarker === '' ? time : `${playedMarker} ${time}`;
}

function startFollowing() {
  playedMarker = '';
  playedSteps = 0;
  followScore = true;
  showPlayback();
}

// The mirror holds the text as played, transparent, with a mark on each sounding note.
function markSounding(core, spans) {
  const key = spans.map(([a, b]) => `${a}-${b}`).join(',');
  if (key === mirrorSpans) return;
  mirrorSpans = key;
  const mirror = $('scoreMirror');
  const text = controls.scoreBox.value;
  const parts = [];
  let at = 0;
  for (const [begin, end] of spans.sort((a, b) => a[0] - b[0])) {
    const from = stringIndexAt(text, begin);
    const to = stringIndexAt(text, end);
    if (from < at) continue;
    parts.push(text.slice(at, from));
    const mark = document.createElement('mark');
    mark.textContent = text.slice(from, to);
    parts.push(mark);
    at = to;
  }
  parts.push(text.slice(at), '\u200b');
  mirror.replaceChildren(...parts);
  mirror.scrollTop = controls.scoreBox.scrollTop;
}

function followPlayback(core, steps) {
  playedSteps = steps;
  showPlayback();
  if (!followScore) return;
  const spans = [];
  core._DorvaneFollowScore(steps);
  for (let t = 0; t < core._DorvaneScoreTrackCount(); ++t) {
    const begin = core._DorvaneSoundingText(t, 0);
    if (begin >= 0) spans.push([begin, core._DorvaneSoundingText(t, 1)]);
  }
  markSounding(core, spans);
}

// Marks are shown only for the text as it was played: an edit ends them until the next "Play".
let followScore = false;

function setUpScoreBox(core) {
  stepsPerSecond = core._DorvaneStepsPerSecond();
  const box = controls.scoreBox;
  const mirror = document.createElement('div');
  mirror.id = 'scoreMirror';
  mirror.setAttribute('aria-hidden', 'true');
  const style = getComputedStyle(box);
  for (const name of ['left', 'top', 'width', 'height', 'font', 'lineHeight', 'letterSpacing', 'padding',
    'borderStyle', 'borderWidth', 'tabSize'])
    mirror.style[name] = style[name];
  mirror.style.borderColor = 'transparent';
  box.classList.add('mirrored');
  box.before(mirror);
  box.addEventListener('scroll', () => { mirror.scrollTop = box.scrollTop; });
  box.addEventListener('input', () => {
    box.removeAttribute('aria-invalid');
    followScore = false;
    markSounding(core, []);
  });
}

// Each slider's value in its parameter's unit and its position as dorvane-render's option, on
// the slider for assistive tools and in a list below the window.
function setUpSliderValues(core) {
  const list = $('sliderValues');
  for (let i = 0; i < core._DorvaneTrackbarCount(); ++i) {
    const id = core._DorvaneTrackbarField(i, 0);
    const range = $('c' + id);
    const name = document.createElement('span');
    name.textContent = range.getAttribute('aria-label');
    const value = document.createElement('output');
    value.id = `value${id}`;
    value.htmlFor = range.id;
    list.append(name, value);
    const show = () => {
      const text = core.UTF8ToString(core._DorvaneTrackbarValueText(id, Number(range.value)));
      range.setAttribute('aria-valuetext', text);
      range.title = text;
      value.textContent = text;
    };
    range.addEventListener('input', show);
    show();
  }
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
  for (let row = 0; row < core._DorvaneRowCount(); ++row) {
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
    const text = new TextEncoder().encode(controls.scoreBox.value);
    // What is wrong with a refused score, or may be with one that plays, is shown below the
    // window, as the renderer says it; a refused score plays nothing.
    if (!checkScore(core, text)) return;
    startFollowing();
    post({ type: 'play', text });
  });
  controls.stop.addEventListener('click', () => post({ type: 'stop' }));
}

// The note names of scientific pitch: note 57 is A4, 440 Hz.
const pitchNames = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
const noteName = (note) => pitchNames[note % 12] + Math.floor(note / 12);

const keyGroupNames = ['Play keyboard', 'FM keyboard', 'AM keyboard'];
// keyElements[row][note]: the element over that drawn key.
const keyElements = [];

// The drawn keyboards as groups of buttons, each transparent over its key as the core lays the
// keys out, in the order of pitch. The Play keyboard's key sounds while pressed, as the window's
// left press does; an FM or AM key is switched by a click, a tap, Space or Enter, or the right
// button, as the window's right press switches it.
function buildKeyButtons(core) {
  const panel = $('window');
  for (let row = 0; row < core._DorvaneRowCount(); ++row) {
    const group = document.createElement('div');
    group.className = 'keyGroup';
    group.setAttribute('role', 'group');
    group.setAttribute('aria-label', keyGroupNames[row]);
    group.addEventListener('contextmenu', (event) => event.preventDefault());
    const keys = [];
    for (const black of [0, 1]) {
      for (let j = 0; j < core._DorvaneKeyCount(black); ++j) {
        const f = (k) => core._DorvaneKeyField(row, black, j, k);
        const [left, top, right, bottom, note] = [f(0), f(1), f(2), f(3), f(4)];
        const key = document.createElement('div');
        key.className = black ? 'key black' : 'key';
        key.setAttribute('role', 'button');
        key.setAttribute('aria-label', noteName(note));
        key.setAttribute('aria-pressed', 'false');
        key.tabIndex = -1;
        // The key's rectangle holds all four of its edges.
        Object.assign(key.style, { left: `${left}px`, top: `${top}px`, width: `${right - left + 1}px`,
          height: `${bottom - top + 1}px` });
        key.dataset.note = note;
        key.centre = [Math.floor((left + right) / 2), bottom - 8];
        keys.push(key);
      }
    }
    keys.sort((a, b) => a.dataset.note - b.dataset.note);
    keys[0].tabIndex = 0;
    group.append(...keys);
    panel.append(group);
    keyElements[row] = [];
    for (const key of keys) keyElements[row][Number(key.dataset.note)] = key;
    setUpKeyGroup(group, keys, row === 0);
  }
}

function setUpKeyGroup(group, keys, isPlay) {
  // One key at a time takes the Tab stop; the arrows, Home and End move it along the keyboard.
  const moveFocus = (from, to) => {
    from.tabIndex = -1;
    to.tabIndex = 0;
    to.focus();
  };
  let held = null;  // the Play key held: its pointer (or 'key' for the keyboard)
  const press = (key, x, y, by) => {
    // A press gives the keyboard back to the instrument, except while a score plays.
    if (!sequencerRunning && document.activeElement instanceof HTMLElement && isFormControl(document.activeElement))
      document.activeElement.blur();
    startSound();
    held = { key, by };
    post({ type: 'leftDown', x, y });
  };
  // The release is sent at the key pressed, so that it never lands on another keyboard's key.
  const release = (by) => {
    if (held === null || held.by !== by) return;
    const [x, y] = held.key.centre;
    held = null;
    post({ type: 'leftUp', x, y });
  };
  const toggle = (key) => {
    startSound();
    const [x, y] = key.centre;
    post({ type: 'rightDown', x, y });
  };
  group.addEventListener('pointerdown', (event) => {
    const key = event.target.closest('.key');
    if (!key) return;
    if (event.button === 2) {
      event.preventDefault();
      if (!isPlay) toggle(key);
      return;
    }
    if (event.button !== 0 || !isPlay) return;
    event.preventDefault();
    // One key sounds at a time, as with the window's one mouse: a second finger is ignored.
    if (held !== null) return;
    key.setPointerCapture(event.pointerId);
    const [x, y] = clientPoint(event);
    press(key, x, y, event.pointerId);
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture'])
    group.addEventListener(type, (event) => release(event.pointerId));
  group.addEventListener('click', (event) => {
    const key = event.target.closest('.key');
    if (key && !isPlay && event.button === 0) toggle(key);
  });
  group.addEventListener('keydown', (event) => {
    const key = event.target.closest('.key');
    if (!key) return;
    const i = keys.indexOf(key);
    const to = { ArrowLeft: i - 1, ArrowRight: i + 1, Home: 0, End: keys.length - 1 }[event.key];
    if (to !== undefined) {
      event.preventDefault();
      event.stopPropagation();
      moveFocus(key, keys[Math.max(0, Math.min(keys.length - 1, to))]);
      return;
    }
    if (event.key !== ' ' && event.key !== 'Enter') return;
    event.preventDefault();
    event.stopPropagation();
    if (event.repeat) return;
    if (isPlay) {
      if (held === null) press(key, ...key.centre, 'key');
    } else {
      toggle(key);
    }
  });
  group.addEventListener('keyup', (event) => {
    if (!event.target.closest('.key') || (event.key !== ' ' && event.key !== 'Enter')) return;
    event.preventDefault();
    event.stopPropagation();
    if (isPlay) release('key');
  });
  group.addEventListener('focusout', () => release('key'));
}

// aria-pressed from the lit keys last sent by the worklet.
function showPressedKeys(noteCount) {
  keyElements.forEach((keys, row) => {
    keys.forEach((key, note) => {
      const pressed = noteFlags !== null && noteFlags[row * noteCount + note] !== 0 ? 'true' : 'false';
      if (key.getAttribute('aria-pressed') !== pressed) key.setAttribute('aria-pressed', pressed);
    });
  });
}

function setUpKeyboards(core) {
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  buildKeyButtons(core);

  const { keyLabel } = controls;
  const onKey = (event, isDown) => {
    if (isFormControl(event.target) || event.target.closest?.('#help')) return;
    // On a drawn key, Tab moves the focus on to the next keyboard or control, as on any button.
    if (event.code === 'Tab' && event.target.closest?.('.key')) return;
    const virtualKey = virtualKeys.get(event.code) ?? 0;
    if (virtualKey !== 0 && !event.ctrlKey && !event.altKey && !event.metaKey) event.preventDefault();
    keyLabel.textContent = core.UTF8ToString(core._DorvaneKeyCodeLabel(virtualKey, isDown ? 1 : 0));
    if (isDown) startSound();
    post({ type: 'key', virtualKey, isDown, isRepeat: isDown && event.repeat });
  };
  document.addEventListener('keydown', (event) => onKey(event, true));
  document.addEventListener('keyup', (event) => onKey(event, false));
  // Where the focus goes now, the key-ups of the keys held will not reach onKey: their notes end
  // here, as the window ends them when it loses the focus.
  window.addEventListener('blur', () => post({ type: 'releaseHeldKeys' }));
  document.addEventListener('focusin', (event) => {
    if (isFormControl(event.target) || event.target.closest?.('#help')) post({ type: 'releaseHeldKeys' });
  });
}

// MIDI input: the page asks for Web MIDI (without system exclusive) as it loads, and once more at
// the first click or key if that was refused, as some browsers want a gesture. Every input is
// listened to; its messages go to the worklet, whose core applies them by the program's rule.
const midiStatus = $('midiInputs');
let midiAccess = null;
let midiAsking = false;

function forwardMidi(data) {
  if (!data || data.length === 0) return;
  // Where the browser lets a MIDI message start the sound, it does, as a key does.
  startSound();
  post({ type: 'midi', status: data[0], data1: data[1] ?? 0, data2: data[2] ?? 0 });
}

function listenToMidi(access) {
  const names = [];
  for (const input of access.inputs.values()) {
    input.onmidimessage = (event) => forwardMidi(event.data);
    if (input.state !== 'disconnected') names.push(input.name || input.id);
  }
  midiStatus.textContent = names.length > 0 ? `MIDI inputs: ${names.join(', ')}` : 'MIDI inputs: none connected';
  if (hooks !== null) hooks.midiInputs = names;
}

async function askForMidi() {
  if (midiAccess !== null || midiAsking) return;
  if (typeof navigator.requestMIDIAccess !== 'function') {
    midiStatus.textContent = 'This browser has no Web MIDI, so a MIDI keyboard cannot play Dorvane here.';
    return;
  }
  midiAsking = true;
  try {
    const access = await navigator.requestMIDIAccess({ sysex: false });
    midiAccess = access;
    access.onstatechange = () => listenToMidi(access);
    listenToMidi(access);
  } catch (error) {
    midiStatus.textContent = 'Web MIDI access was refused, so a MIDI keyboard cannot play Dorvane here.';
  } finally {
    midiAsking = false;
  }
}

function setUpMidiInputs() {
  askForMidi();
  const again = () => {
    if (midiAccess !== null) return;
    askForMidi();
  };
  document.addEventListener('pointerdown', again, { once: true, capture: true });
  document.addEventListener('keydown', again, { once: true, capture: true });
}

// The sliders and lists a MIDI message moved, as the window moves its thumbs and lists.
function showControls(message) {
  for (const { id, position } of message.thumbs) $('c' + id).value = position;
  if (message.list !== null) $('c' + message.list.id).selectedIndex = message.list.item;
}

const utf8 = new TextDecoder('utf-8');

function utf8At(core, address) {
  const heap = core.HEAPU8;
  let end = address;
  while (heap[end] !== 0) ++end;
  return utf8.decode(heap.subarray(address, end));
}

// A MIDI file, chosen or dropped: the page's own instance of the core makes it into score text,
// which fills the score box, and the summary line is shown below the window. A malformed file
// leaves the score box as it was and shows why. The drums box converts the last file again.
let lastMidiFile = null;

async function loadMidiFile(core, file) {
  lastMidiFile = file;
  const summary = $('midiSummary');
  // One byte more than a MIDI file may hold is enough for the core to refuse a larger one.
  const bytes = new Uint8Array(await file.slice(0, core._DorvaneLargestMidiFile() + 1).arrayBuffer());
  const name = new TextEncoder().encode(file.name);
  // Each call may grow the core's memory: the view is taken after it.
  const buffer = core._DorvaneMidiBuffer(bytes.length);
  core.HEAPU8.set(bytes, buffer);
  const nameAddress = core._DorvaneMidiName(name.length);
  core.HEAPU8.set(name, nameAddress);
  const converted = core._DorvaneMidiConvert(bytes.length, $('midiDrums').checked ? 1 : 0) === 1;
  const lines = [utf8At(core, core._DorvaneMidiSummary())];
  if (converted) {
    controls.scoreBox.value = utf8At(core, core._DorvaneMidiText()) + '\n';
    controls.scoreBox.dispatchEvent(new Event('input'));
    const warning = utf8At(core, core._DorvaneMidiWarning());
    if (warning !== '') lines.push(warning);
  }
  summary.textContent = lines.join('\n');
  if (hooks !== null) hooks.midiLoads += 1;
}

async function dropFile(core, file) {
  const head = new Uint8Array(await file.slice(0, core._DorvaneDroppedFileHeadSize()).arrayBuffer());
  putInput(core, head, file.name);
  switch (core.UTF8ToString(core._DorvaneDroppedFileKind(head.length))) {
  case 'sound': await openSound(core, file); break;
  case 'midi': await loadMidiFile(core, file); break;
  default: await openScore(core, file); break;
  }
}

// A dropped score fills the score box as the window fills its box from one; a file longer than
// the box is cut, with a message.
async function openScore(core, file) {
  const bytes = new Uint8Array(await file.slice(0, core._DorvaneScoreBoxLimit() + 1).arrayBuffer());
  putInput(core, bytes, file.name);
  notice.textContent = utf8At(core, core._DorvaneDroppedScore(bytes.length));
  controls.scoreBox.value = utf8.decode(outputBytes(core));
  controls.scoreBox.dispatchEvent(new Event('input'));
}

function setUpMidiFiles(core) {
  const chooser = $('midiFile');
  chooser.addEventListener('change', () => {
    if (chooser.files.length > 0) loadMidiFile(core, chooser.files[0]);
    chooser.blur();
  });
  const drums = $('midiDrums');
  drums.checked = false;
  drums.addEventListener('change', () => {
    if (lastMidiFile !== null) loadMidiFile(core, lastMidiFile);
    drums.blur();
  });
  document.addEventListener('dragover', (event) => {
    if (event.dataTransfer?.types.includes('Files')) event.preventDefault();
  });
  // A dropped file is told apart by the core as the window tells its drops apart: a sound file
  // fills the panel as "Open sound" does, a MIDI file the score box with its converted score, any
  // other file the score box with its text.
  document.addEventListener('drop', (event) => {
    const file = event.dataTransfer?.files[0];
    if (!file) return;
    event.preventDefault();
    dropFile(core, file).catch((error) => { notice.textContent = `${file.name} could not be opened: ${error}`; });
  });
}

function onWorkletMessage(core, message) {
  switch (message.type) {
  case 'ready':
    if (hooks !== null) hooks.ready = true;
    break;
  case 'flags':
    noteFlags = message.flags;
    if (hooks !== null) hooks.flags = noteFlags;
    drawKeyboards(core);
    showPressedKeys(core._DorvaneNoteCount());
    break;
  case 'status':
    $('status').textContent = message.text;
    playedMarker = message.text;
    showPlayback();
    hooks?.statusTexts.push(message.text);
    break;
  case 'position':
    followPlayback(core, message.steps);
    break;
  case 'running':
    sequencerRunning = message.running;
    if (!sequencerRunning) markSounding(core, []);
    if (hooks !== null) hooks.running = sequencerRunning;
    break;
  case 'recording':
    offerRecording(message.name, message.bytes, message.whole);
    break;
  case 'recordFailed':
    controls.recordBox.checked = false;
    notice.textContent = message.text ?? 'The recording file could not be created.';
    break;
  case 'block':
    hooks?.blocks.push(message.samples);
    break;
  case 'controls':
    showControls(message);
    break;
  }
}

// The level meter and the oscilloscope of what the page plays, drawn at the display's pace. The
// meter shows each channel's peak, red while samples reach the ceiling, with the highest peak
// held a while; the scope the last few milliseconds of the left channel.
const Ceiling = 32767 / 32768;
const PeakHoldSeconds = 1.5;

function showOutput(context, source) {
  const splitter = context.createChannelSplitter(2);
  source.connect(splitter);
  const analysers = [0, 1].map((channel) => {
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    splitter.connect(analyser, channel);
    return analyser;
  });
  const samples = analysers.map((a) => new Float32Array(a.fftSize));
  const level = $('level').getContext('2d');
  const scope = $('scope').getContext('2d');
  const [lw, lh] = [level.canvas.width, level.canvas.height];
  const [sw, sh] = [scope.canvas.width, scope.canvas.height];
  const held = [0, 1].map(() => ({ peak: 0, at: -Infinity, clipped: -Infinity }));
  const draw = (now) => {
    level.fillStyle = '#111';
    level.fillRect(0, 0, lw, lh);
    const barHeight = lh / 2 - 1;
    analysers.forEach((analyser, channel) => {
      analyser.getFloatTimeDomainData(samples[channel]);
      let peak = 0;
      for (const v of samples[channel]) peak = Math.max(peak, Math.abs(v));
      const hold = held[channel];
      if (peak >= Ceiling) hold.clipped = now;
      if (peak >= hold.peak || now - hold.at > PeakHoldSeconds * 1000) {
        hold.peak = peak;
        hold.at = now;
      }
      const y = channel * (barHeight + 2);
      const clipping = now - hold.clipped < PeakHoldSeconds * 1000;
      level.fillStyle = clipping ? '#e53935' : '#43a047';
      level.fillRect(0, y, Math.round(Math.min(peak, 1) * lw), barHeight);
      if (hold.peak > 0) {
        level.fillStyle = clipping ? '#ff8a80' : '#fdd835';
        level.fillRect(Math.min(lw - 2, Math.round(Math.min(hold.peak, 1) * lw) - 1), y, 2, barHeight);
      }
    });
    scope.fillStyle = '#111';
    scope.fillRect(0, 0, sw, sh);
    scope.strokeStyle = '#4fc3f7';
    scope.lineWidth = 1;
    scope.beginPath();
    const wave = samples[0];
    for (let x = 0; x < sw; ++x) {
      const v = wave[Math.floor((x * wave.length) / sw)];
      const y = Math.round((1 - v) * (sh - 1) / 2) + 0.5;
      if (x === 0) scope.moveTo(x, y);
      else scope.lineTo(x, y);
    }
    scope.stroke();
    requestAnimationFrame(draw);
  };
  requestAnimationFrame(draw);
}

// ---- Sound files and shared addresses, read and written by the page's instance of the core.

const utf8Encoder = new TextEncoder();

// Bytes into the core's input, then anything more (a name, zero-terminated).
function putInput(core, bytes, after = null) {
  const tail = after === null ? new Uint8Array(0) : utf8Encoder.encode(after + '\0');
  const at = core._DorvaneInput(bytes.length + tail.length);
  core.HEAPU8.set(bytes, at);
  core.HEAPU8.set(tail, at + bytes.length);
}

function outputBytes(core) {
  const at = core._DorvaneOutput();
  return core.HEAPU8.slice(at, at + core._DorvaneOutputLength());
}

// The sound's trackbars, in its table's order: [index, control].
function soundTrackbars(core) {
  return Array.from({ length: core._DorvaneTrackbarCount() }, (_, k) => [k, $('c' + core._DorvaneSoundTrackbarId(k))]);
}

function soundLists(core) {
  return [0, 1, 2].map((row) => [row, $('c' + core._DorvaneWaveformList(row))]);
}

// The core's sound set from what the panel shows.
function soundFromPanel(core) {
  core._DorvaneSoundReset();
  for (const [k, range] of soundTrackbars(core)) core._DorvaneSoundSetPosition(k, Number(range.value));
  for (const [row, list] of soundLists(core)) core._DorvaneSoundSetWaveform(row, list.selectedIndex);
  const noteCount = core._DorvaneNoteCount();
  for (const row of [1, 2]) {
    for (let note = 0; note < noteCount; ++note)
      core._DorvaneSoundSetKey(row, note, noteFlags !== null && noteFlags[row * noteCount + note] !== 0 ? 1 : 0);
  }
}

// The core's sound shown on the panel and sent to the worklet, as the user would set it.
function showSound(core) {
  for (const [k, range] of soundTrackbars(core)) {
    range.value = core._DorvaneSoundPosition(k);
    post({ type: 'trackbar', id: Number(range.id.slice(1)), position: Number(range.value) });
  }
  for (const [row, list] of soundLists(core)) {
    list.selectedIndex = core._DorvaneSoundWaveform(row);
    post({ type: 'waveform', row, item: list.selectedIndex });
  }
  const noteCount = core._DorvaneNoteCount();
  const rows = [1, 2].map((row) => [row, Int32Array.from({ length: noteCount }, (_, note) => core._DorvaneSoundKey(row, note))]);
  post({ type: 'modulatorKeys', rows });
}

function saveSound(core) {
  soundFromPanel(core);
  core._DorvaneSoundWrite();
  const bytes = outputBytes(core);
  if (hooks !== null) hooks.savedSounds.push(utf8.decode(bytes));
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/json' }));
  link.download = 'sound.json';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

async function openSound(core, file) {
  // One byte more than a sound file may hold is enough for the reader to refuse a larger one.
  const limit = core._DorvaneSoundFileLimit();
  const bytes = new Uint8Array(await file.slice(0, limit + 1).arrayBuffer());
  putInput(core, bytes, file.name);
  if (!core._DorvaneSoundRead(bytes.length)) {
    notice.textContent = utf8.decode(outputBytes(core));
    return;
  }
  notice.textContent = '';
  showSound(core);
}

// Bytes through a compression stream, at most limit bytes out; null beyond that.
async function transform(bytes, stream, limit) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const chunks = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    length += value.length;
    if (length > limit) {
      reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(value);
  }
  const joined = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    joined.set(chunk, at);
    at += chunk.length;
  }
  return joined;
}

async function share(core) {
  soundFromPanel(core);
  const score = utf8Encoder.encode(controls.scoreBox.value);
  putInput(core, score);
  const field = $('share-address');
  if (!core._DorvaneShareWrite(score.length)) {
    // A score the address cannot carry whole is not shared cut.
    field.value = '';
    notice.textContent = utf8.decode(outputBytes(core));
    return;
  }
  notice.textContent = '';
  const deflated = await transform(outputBytes(core), new CompressionStream('deflate-raw'), Infinity);
  putInput(core, deflated);
  core._DorvaneShareEncode(deflated.length);
  const address = `${location.href.split('#')[0]}#${utf8.decode(outputBytes(core))}`;
  history.replaceState(null, '', address);
  field.value = address;
  field.focus();
  field.select();
  try {
    await navigator.clipboard.writeText(address);
  } catch (error) {
    // Not allowed here: the address stays selected in its field, ready to copy.
  }
}

// The sound and the score of a shared address, if the page was opened with one. A fragment that is
// broken or not Dorvane's is refused with a message; the page then keeps its defaults.
async function restoreShared(core) {
  const fragment = location.hash.slice(1);
  if (fragment === '') return;
  const refuse = (message) => {
    notice.textContent = `${message}; the page starts from the defaults.`;
  };
  putInput(core, utf8Encoder.encode(fragment));
  if (!core._DorvaneShareDecode(utf8Encoder.encode(fragment).length)) {
    refuse(utf8.decode(outputBytes(core)));
    return;
  }
  let text = null;
  try {
    text = await transform(outputBytes(core), new DecompressionStream('deflate-raw'), core._DorvaneShareTextLimit());
  } catch (error) {
    refuse('the shared address: damaged (its data does not decompress)');
    return;
  }
  if (text === null) {
    refuse('the shared address: it holds more than a sound and a score');
    return;
  }
  putInput(core, text);
  if (!core._DorvaneShareRead(text.length)) {
    refuse(utf8.decode(outputBytes(core)));
    return;
  }
  controls.scoreBox.value = utf8.decode(outputBytes(core));
  showSound(core);
}

function setUpSoundFiles(core) {
  $('save-sound').addEventListener('click', () => saveSound(core));
  const fileInput = $('open-sound-file');
  $('open-sound').addEventListener('click', () => fileInput.click());
  fileInput.addEventListener('change', () => {
    const file = fileInput.files[0];
    fileInput.value = '';
    if (file) openSound(core, file).catch((error) => { notice.textContent = `The sound could not be opened: ${error}`; });
  });
  $('share').addEventListener('click', () => {
    share(core).catch((error) => { notice.textContent = `The address could not be made: ${error}`; });
  });
}

// The Help button shows the user's guide below the window and moves the focus into it; the button
// again, or Escape inside the guide, hides it and gives the focus back to the button.
function setUpHelp() {
  const button = $('help-button');
  const help = $('help');
  let loaded = null;
  const show = async (open) => {
    if (open) {
      loaded ??= fetch('guide.html').then((r) => {
        if (!r.ok) throw new Error(`guide.html: ${r.status}`);
        return r.text();
      }).then((text) => { help.innerHTML = text; });
      try {
        await loaded;
      } catch (error) {
        loaded = null;
        help.textContent = `The guide could not be loaded: ${error.message}`;
      }
    }
    help.hidden = !open;
    button.setAttribute('aria-expanded', String(open));
    (open ? help : button).focus();
  };
  button.addEventListener('click', () => show(help.hidden));
  help.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      show(false);
    }
  });
}

async function main() {
  setUpHelp();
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
  setUpScoreBox(core);
  setUpSliderValues(core);
  setUpKeyboards(core);
  setUpMidiFiles(core);
  drawKeyboards(core);
  setUpMidiInputs();
  setUpSoundFiles(core);
  setUpSoundPicker($('sound-picker'), { core, open: (file) => openSound(core, file),
    play: (text) => { startSound(); post({ type: 'play', text: utf8Encoder.encode(text) }); } });
  if (hooks !== null) window.dorvaneTestKeyCentre = (row, note) => keyCentre(core, row, note);
  await restoreShared(core);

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
    processorOptions: { module, seed, captureBlocks, recordingLimit },
  });
  node.port.onmessage = (event) => onWorkletMessage(core, event.data);
  node.connect(context.destination);
  showOutput(context, node);
  for (const message of early.splice(0)) node.port.postMessage(message);
}

main().catch((error) => {
  notice.textContent = `Dorvane could not start: ${error}`;
});

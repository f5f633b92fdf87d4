// The three drawn keyboards: painted as the window paints them, from the core's drawing, with an
// accessible button over each drawn key. The Play keyboard's key sounds while pressed, as the
// window's left press does; an FM or AM key is switched by a click, a tap, Space or Enter, or
// the right button, as the window's right press switches it. Fingers on the Play keyboard play
// a chord: each holds its own key until it lifts, as the keys of a MIDI keyboard do; the mouse
// keeps the window's one voice.
//
// The drawing is the window's, in its pixels, scaled to the page: at least 28 by 100 CSS pixels a
// white key on a phone. Where the strip is narrower than the keys, it scrolls sideways, and the
// octave buttons move it by an octave.
import { $, isFormControl, post, startSound } from './state.js';
import { say } from './language.js';

const canvas = $('keyboards');
const field = $('key-field');
const strip = $('key-strip');

// The keys' extent in the window's pixels, and the scale the page shows them at.
const view = { left: 0, top: 0, width: 1, height: 1, scale: 1 };
const PhoneWidth = 600;
const PhoneScale = 2;
const SmallestScale = 1.25;
const LargestScale = 2;

// A 0xRRGGBB colour of the core as CSS.
const cssColour = (rgb) => '#' + (rgb >>> 0).toString(16).padStart(6, '0');

// The keyboards as the window paints them: the core says which rectangles in which colours, in
// drawing order, for the lit keys last sent by the worklet.
export function drawKeyboards(state) {
  const { core, noteFlags } = state;
  const g = canvas.getContext('2d');
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.clearRect(0, 0, canvas.width, canvas.height);
  const [sx, sy] = [canvas.width / view.width, canvas.height / view.height];
  g.setTransform(sx, 0, 0, sy, -view.left * sx, -view.top * sy);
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
// the keys around it, with the key scrolled into view.
export function keyCentre(core, row, note) {
  keyElements[row]?.[note]?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  for (const black of [1, 0]) {
    for (let j = 0; j < core._DorvaneKeyCount(black); ++j) {
      const f = (k) => core._DorvaneKeyField(row, black, j, k);
      if (f(4) !== note) continue;
      const box = field.getBoundingClientRect();
      return [box.left + ((f(0) + f(2)) / 2 - view.left) * view.scale, box.top + (f(3) - 8 - view.top) * view.scale];
    }
  }
  return null;
}

// A pointer's point in the window's pixels.
function clientPoint(event) {
  const box = field.getBoundingClientRect();
  return [Math.round((event.clientX - box.left) / view.scale + view.left),
    Math.round((event.clientY - box.top) / view.scale + view.top)];
}

// The keys, the drawing and the strip at the scale the strip's width gives; the note at the
// strip's left edge stays there.
function layOut(state) {
  const width = strip.clientWidth;
  const scale = width < PhoneWidth ? PhoneScale : Math.min(LargestScale, Math.max(SmallestScale, width / view.width));
  const leftmost = strip.scrollLeft / view.scale;
  view.scale = scale;
  field.style.width = `${view.width * scale}px`;
  field.style.height = `${view.height * scale}px`;
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.round(view.width * scale * ratio);
  canvas.height = Math.round(view.height * scale * ratio);
  for (const keys of keyElements) {
    for (const key of keys) {
      if (!key) continue;
      const [left, top, right, bottom] = key.rect;
      Object.assign(key.style, { left: `${(left - view.left) * scale}px`, top: `${(top - view.top) * scale}px`,
        width: `${(right - left + 1) * scale}px`, height: `${(bottom - top + 1) * scale}px` });
    }
  }
  strip.scrollLeft = leftmost * scale;
  drawKeyboards(state);
}

// The strip moved by octaves; at first middle C (note 48) in its middle.
function setUpStrip(state, core) {
  const whiteWidth = () => (core._DorvaneKeyField(0, 0, 1, 0) - core._DorvaneKeyField(0, 0, 0, 0)) * view.scale;
  const byOctave = (direction) => strip.scrollBy({ left: direction * 7 * whiteWidth() });
  $('octave-down').addEventListener('click', () => byOctave(-1));
  $('octave-up').addEventListener('click', () => byOctave(1));
  layOut(state);
  const middleC = keyElements[0][48];
  strip.scrollLeft = ((middleC.rect[0] + middleC.rect[2]) / 2 - view.left) * view.scale - strip.clientWidth / 2;
  new ResizeObserver(() => layOut(state)).observe(strip);
}

// The note names of scientific pitch: note 57 is A4, 440 Hz.
const pitchNames = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
const noteName = (note) => pitchNames[note % 12] + Math.floor(note / 12);

const keyGroupNames = [{ en: 'Play keyboard', ja: '演奏の鍵盤' }, { en: 'FM keyboard', ja: '周波数変調の鍵盤' },
  { en: 'AM keyboard', ja: '振幅変調の鍵盤' }];
// keyElements[row][note]: the element over that drawn key.
const keyElements = [];

// The drawn keyboards as groups of buttons, each transparent over its key as the core lays the
// keys out, in the order of pitch.
export function buildKeyButtons(state) {
  const { core } = state;
  let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
  for (let row = 0; row < core._DorvaneRowCount(); ++row) {
    for (const black of [0, 1]) {
      for (let j = 0; j < core._DorvaneKeyCount(black); ++j) {
        const f = (k) => core._DorvaneKeyField(row, black, j, k);
        [left, top, right, bottom] = [Math.min(left, f(0)), Math.min(top, f(1)), Math.max(right, f(2)), Math.max(bottom, f(3))];
      }
    }
  }
  Object.assign(view, { left, top, width: right - left + 1, height: bottom - top + 1 });
  for (let row = 0; row < core._DorvaneRowCount(); ++row) {
    const group = document.createElement('div');
    group.className = 'keyGroup';
    group.setAttribute('role', 'group');
    say(group, keyGroupNames[row], 'aria-label');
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
        key.rect = [left, top, right, bottom];
        key.dataset.note = note;
        key.centre = [Math.floor((left + right) / 2), bottom - 8];
        keys.push(key);
      }
    }
    keys.sort((a, b) => a.dataset.note - b.dataset.note);
    keys[0].tabIndex = 0;
    group.append(...keys);
    field.append(group);
    keyElements[row] = [];
    for (const key of keys) keyElements[row][Number(key.dataset.note)] = key;
    setUpKeyGroup(state, group, keys, row === 0);
  }
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  setUpStrip(state, core);
}

function setUpKeyGroup(state, group, keys, isPlay) {
  // One key at a time takes the Tab stop; the arrows, Home and End move it along the keyboard.
  const moveFocus = (from, to) => {
    from.tabIndex = -1;
    to.tabIndex = 0;
    to.focus();
  };
  let held = null;  // the Play key held: its pointer (or 'key' for the keyboard)
  const press = (key, x, y, by) => {
    // A press gives the keyboard back to the instrument, except while a score plays.
    if (!state.sequencerRunning && document.activeElement instanceof HTMLElement && isFormControl(document.activeElement))
      document.activeElement.blur();
    startSound(state);
    held = { key, by };
    post(state, { type: 'leftDown', x, y });
  };
  // The release is sent at the key pressed, so that it never lands on another keyboard's key.
  const release = (by) => {
    if (held === null || held.by !== by) return;
    const [x, y] = held.key.centre;
    held = null;
    post(state, { type: 'leftUp', x, y });
  };
  // The fingers on the Play keyboard: the note each holds, by pointer. Their notes go as a MIDI
  // keyboard's on channel 1 at full velocity, each ended by its own note-off.
  const fingers = new Map();
  const NoteOn = 0x90;
  const NoteOff = 0x80;
  const midiNote = (note) => state.core._DorvaneMidiNoteOfKey(note);
  const lift = (pointer) => {
    const note = fingers.get(pointer);
    if (note === undefined) return;
    fingers.delete(pointer);
    post(state, { type: 'midi', status: NoteOff, data1: midiNote(note), data2: 0 });
  };
  const toggle = (key) => {
    startSound(state);
    const [x, y] = key.centre;
    post(state, { type: 'rightDown', x, y });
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
    if (event.pointerType === 'touch' || event.pointerType === 'pen') {
      if (!state.sequencerRunning && document.activeElement instanceof HTMLElement && isFormControl(document.activeElement))
        document.activeElement.blur();
      startSound(state);
      key.setPointerCapture(event.pointerId);
      const note = Number(key.dataset.note);
      fingers.set(event.pointerId, note);
      post(state, { type: 'midi', status: NoteOn, data1: midiNote(note), data2: 127 });
      return;
    }
    // One key sounds at a time, as with the window's one mouse.
    if (held !== null) return;
    key.setPointerCapture(event.pointerId);
    const [x, y] = clientPoint(event);
    press(key, x, y, event.pointerId);
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture'])
    group.addEventListener(type, (event) => {
      lift(event.pointerId);
      release(event.pointerId);
    });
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
export function showPressedKeys(state) {
  const { noteFlags } = state;
  const noteCount = state.core._DorvaneNoteCount();
  keyElements.forEach((keys, row) => {
    keys.forEach((key, note) => {
      const pressed = noteFlags !== null && noteFlags[row * noteCount + note] !== 0 ? 'true' : 'false';
      if (key.getAttribute('aria-pressed') !== pressed) key.setAttribute('aria-pressed', pressed);
    });
  });
}

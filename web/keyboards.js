// The three drawn keyboards: painted as the window paints them, from the core's drawing, with an
// accessible button over each drawn key. The Play keyboard's key sounds while pressed, as the
// window's left press does; an FM or AM key is switched by a click, a tap, Space or Enter, or
// the right button, as the window's right press switches it.
import { $, isFormControl, post, startSound } from './state.js';

const canvas = $('keyboards');

// A 0xRRGGBB colour of the core as CSS.
const cssColour = (rgb) => '#' + (rgb >>> 0).toString(16).padStart(6, '0');

// The keyboards as the window paints them: the core says which rectangles in which colours, in
// drawing order, for the lit keys last sent by the worklet.
export function drawKeyboards(state) {
  const { core, noteFlags } = state;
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
export function keyCentre(core, row, note) {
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

function clientPoint(event) {
  const box = canvas.getBoundingClientRect();
  return [Math.round(event.clientX - box.left), Math.round(event.clientY - box.top)];
}

// The note names of scientific pitch: note 57 is A4, 440 Hz.
const pitchNames = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
const noteName = (note) => pitchNames[note % 12] + Math.floor(note / 12);

const keyGroupNames = ['Play keyboard', 'FM keyboard', 'AM keyboard'];
// keyElements[row][note]: the element over that drawn key.
const keyElements = [];

// The drawn keyboards as groups of buttons, each transparent over its key as the core lays the
// keys out, in the order of pitch.
export function buildKeyButtons(state) {
  const { core } = state;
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
    setUpKeyGroup(state, group, keys, row === 0);
  }
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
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

// The panel: its controls from the core's table, the sliders' values in their units, and what
// each control sends to the worklet.
import { $, post, startSound } from './state.js';
import { namedValues, textAt } from './core_memory.js';
import { checkScore, startFollowing } from './score_box.js';

// A closed waveform list; the table's height is that of the dropped-down part.
const ListHeight = 20;

// The kinds of the panel's table (PanelKind in ui/panel_layout.h), by the core's names for them.
function panelKinds(core) {
  return namedValues('panel kind', core._DorvanePanelKindCount(),
    (kind) => core.UTF8ToString(core._DorvanePanelKindName(kind)), (kind) => kind);
}

// The panel's controls from the core's table, in the window's creation order and at its
// coordinates, each named c<id>. A control is named for the reader by the first label of its row
// and the label just before it.
export function buildPanel(state) {
  const { core } = state;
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
  state.controls = namedValues('control', core._DorvanePageControlCount(),
    (i) => core.UTF8ToString(core._DorvanePageControlName(i)), (i) => $('c' + core._DorvanePageControlId(i)));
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

export function setUpPanel(state) {
  const { core, controls } = state;
  for (let i = 0; i < core._DorvaneTrackbarCount(); ++i) {
    const [id, minimum, maximum, , initial] = [0, 1, 2, 3, 4].map((k) => core._DorvaneTrackbarField(i, k));
    const range = $('c' + id);
    range.min = minimum;
    range.max = maximum;
    range.value = initial;
    range.addEventListener('input', () => post(state, { type: 'trackbar', id, position: Number(range.value) }));
    // The end of a trackbar interaction gives the keyboard back to the instrument.
    range.addEventListener('change', () => range.blur());
  }
  for (let row = 0; row < core._DorvaneRowCount(); ++row) {
    const list = $('c' + core._DorvaneWaveformList(row));
    list.selectedIndex = 0;
    list.addEventListener('change', () => {
      post(state, { type: 'waveform', row, item: list.selectedIndex });
      list.blur();
    });
  }
  const { recordBox } = controls;
  recordBox.checked = false;
  recordBox.addEventListener('change', () => {
    post(state, { type: 'record', on: recordBox.checked });
    recordBox.blur();
  });
  controls.play.addEventListener('click', () => {
    startSound(state);
    const text = new TextEncoder().encode(controls.scoreBox.value);
    // What is wrong with a refused score, or may be with one that plays, is shown below the
    // window, as the renderer says it; a refused score plays nothing.
    if (!checkScore(state, text)) return;
    startFollowing();
    post(state, { type: 'play', text });
  });
  controls.stop.addEventListener('click', () => post(state, { type: 'stop' }));
  setUpSliderValues(core);
}

// The sliders and lists a MIDI message moved, as the window moves its thumbs and lists.
export function showControls(message) {
  for (const { id, position } of message.thumbs) $('c' + id).value = position;
  if (message.list !== null) $('c' + message.list.id).selectedIndex = message.list.item;
}

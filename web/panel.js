// The panel: its controls from the core's table (kinds, names, ranges, defaults), laid out in the
// page's sections with each slider's value in its unit beside it, and what each control sends to
// the worklet. The Japanese names are the window's own, as the table gives them; the English ones
// are the page's.
import { $, post, startSound } from './state.js';
import { namedValues, textAt } from './core_memory.js';
import { checkScore, startFollowing } from './score_box.js';
import { say } from './language.js';

// Where each of the table's controls goes, in its section's order, with its English names: shown
// beside it, and the name it is given for assistive tools. A control is named as a sound file
// names it ("duty", "fm-wave"), the record box as the page names it. Envelope and output have no
// row label in the window; their Japanese headings are the page's.
const placement = {
  oscillator: { ja: null, controls: [
    ['wave', 'Waveform', 'Oscillator waveform'], ['duty', 'Square duty', 'Square wave duty'],
    ['apex', 'Triangle apex', 'Triangle wave apex'], ['level', 'Level', 'Oscillator level'],
    ['octave', 'Octave', 'Oscillator octave']] },
  fm: { ja: null, controls: [['fm-wave', 'Waveform', 'FM waveform'], ['fm-depth', 'Depth', 'FM depth'],
    ['fm-octave', 'Octave', 'FM octave']] },
  am: { ja: null, controls: [['am-wave', 'Waveform', 'AM waveform'], ['am-depth', 'Depth', 'AM depth'],
    ['am-octave', 'Octave', 'AM octave']] },
  envelope: { ja: 'エンベロープ', controls: [
    ['attack-level', 'Attack level', 'Attack level'], ['attack', 'Attack', 'Attack time'], ['decay', 'Decay', 'Decay time'],
    ['sustain', 'Sustain', 'Sustain level'], ['release', 'Release', 'Release time']] },
  output: { ja: '出力', controls: [['overdrive', 'Overdrive', 'Overdrive'], ['recordBox', 'Record', 'Record']] },
};

// The control id of each name placement uses, from the core's tables.
function placedIds(core) {
  const named = [];
  for (let k = 0; k < core._DorvaneTrackbarCount(); ++k)
    named.push([core.UTF8ToString(core._DorvaneSoundTrackbarName(k)), core._DorvaneSoundTrackbarId(k)]);
  for (let row = 0; row < core._DorvaneRowCount(); ++row)
    named.push([core.UTF8ToString(core._DorvaneSoundListName(row)), core._DorvaneWaveformList(row)]);
  for (let i = 0; i < core._DorvanePageControlCount(); ++i)
    named.push([core.UTF8ToString(core._DorvanePageControlName(i)), core._DorvanePageControlId(i)]);
  return namedValues('control', named.length, (i) => named[i][0], (i) => named[i][1]);
}
const englishHeadings = { oscillator: 'Oscillator', fm: 'FM', am: 'AM' };
const englishWaveforms = ['Sine', 'Square', 'Sawtooth', 'Triangle', 'Sample & Hold', 'Noise'];

// The kinds of the panel's table (PanelKind in ui/panel_layout.h), by the core's names for them.
function panelKinds(core) {
  return namedValues('panel kind', core._DorvanePanelKindCount(),
    (kind) => core.UTF8ToString(core._DorvanePanelKindName(kind)), (kind) => kind);
}

// The table's controls by id: kind, text, and the window's name for it, the first label of its
// row and the label just before it.
function tableControls(core) {
  const kinds = panelKinds(core);
  const controls = new Map();
  let rowTop = -1;
  let rowLabels = [];
  for (let i = 0; i < core._DorvanePanelControlCount(); ++i) {
    const [kind, , y, , , id] = [0, 1, 2, 3, 4, 5].map((k) => core._DorvanePanelControlField(i, k));
    const text = textAt(core, core._DorvanePanelControlText(i)) ?? '';
    if (y !== rowTop) {
      rowTop = y;
      rowLabels = [];
    }
    if (kind === kinds.Label) rowLabels.push(text);
    const name = [...new Set([rowLabels[0], rowLabels.at(-1)])].filter((t) => t !== undefined).join(' ');
    controls.set(id, { kind, text, name, rowLabel: rowLabels[0] });
  }
  return { kinds, controls };
}

function makeControl(core, kinds, id, entry, english, heading) {
  if (entry === undefined) throw new Error(`the core's panel has no control ${id} (${english[0]})`);
  const field = document.createElement('div');
  field.className = 'field';
  const label = document.createElement('label');
  label.htmlFor = 'c' + id;
  // The name beside the control; in Japanese the window's, less the section's heading.
  const shortJa = entry.name.startsWith(heading + ' ') ? entry.name.slice(heading.length + 1) : entry.name;
  say(label, { en: english[1], ja: shortJa });
  let control;
  if (entry.kind === kinds.CheckBox) {
    control = document.createElement('input');
    control.type = 'checkbox';
    label.className = 'check';
    control.id = 'c' + id;
    label.replaceChildren();
    const text = document.createElement('span');
    say(text, { en: english[1], ja: entry.text });
    label.append(control, text);
    return label;
  }
  if (entry.kind === kinds.Trackbar) {
    control = document.createElement('input');
    control.type = 'range';
  } else {
    control = document.createElement('select');
    field.classList.add('list');
    for (let item = 0; item < core._DorvaneWaveformNameCount(); ++item) {
      const option = new Option();
      say(option, { en: englishWaveforms[item] ?? '', ja: textAt(core, core._DorvaneWaveformName(item)) });
      control.add(option);
    }
  }
  control.id = 'c' + id;
  say(control, { en: english[2], ja: entry.name }, 'aria-label');
  field.append(label, control);
  return field;
}

// The panel's controls from the core's table, each named c<id>, in the page's sections.
export function buildPanel(state) {
  const { core } = state;
  const { kinds, controls } = tableControls(core);
  const ids = placedIds(core);
  for (const [section, { ja, controls: list }] of Object.entries(placement)) {
    const box = $(section);
    const heading = box.querySelector('h2');
    // The oscillator's, FM's and AM's headings are their rows' labels in the window.
    const headingJa = ja ?? controls.get(ids[list[0][0]]).rowLabel;
    say(heading, { en: englishHeadings[section] ?? heading.textContent, ja: headingJa });
    for (const english of list) {
      const id = ids[english[0]];
      box.insertBefore(makeControl(core, kinds, id, controls.get(id), english, headingJa), section === 'output' ? $('meters') : null);
    }
  }
  const area = $('score-area');
  const buttons = $('score-buttons');
  for (const [id, entry] of controls) {
    if (entry.kind === kinds.ScoreBox) {
      const box = document.createElement('textarea');
      box.id = 'c' + id;
      say(box, { en: 'Score', ja: 'スコア' }, 'aria-label');
      box.spellcheck = false;
      area.append(box);
    } else if (entry.kind === kinds.Button) {
      const button = document.createElement('button');
      button.type = 'button';
      button.id = 'c' + id;
      button.textContent = entry.text;
      buttons.append(button);
    } else if (entry.kind === kinds.StatusBar) {
      const status = document.createElement('div');
      status.id = 'status';
      status.setAttribute('role', 'status');
      status.textContent = textAt(core, core._DorvaneStartStatusText());
      buttons.append(status);
    }
  }
  // The key-code label, which the window shows below its panel, beside the keyboards.
  for (let i = 0; i < core._DorvanePageControlCount(); ++i) {
    if (core.UTF8ToString(core._DorvanePageControlName(i)) !== 'keyLabel') continue;
    const keyLabel = document.createElement('span');
    keyLabel.id = 'c' + core._DorvanePageControlId(i);
    $('key-code').append(keyLabel);
  }
  state.controls = namedValues('control', core._DorvanePageControlCount(),
    (i) => core.UTF8ToString(core._DorvanePageControlName(i)), (i) => $('c' + core._DorvanePageControlId(i)));
}

// The function that shows a slider's value, by its id.
const valueShown = new Map();

// Each slider's value in its parameter's unit beside it, and with its position as dorvane-render's
// option on the slider for assistive tools.
function setUpSliderValues(core) {
  for (let i = 0; i < core._DorvaneTrackbarCount(); ++i) {
    const id = core._DorvaneTrackbarField(i, 0);
    const range = $('c' + id);
    const value = document.createElement('output');
    value.id = `value${id}`;
    value.htmlFor = range.id;
    range.after(value);
    const show = () => {
      const text = core.UTF8ToString(core._DorvaneTrackbarValueText(id, Number(range.value)));
      range.setAttribute('aria-valuetext', text);
      // The value in its unit beside the slider, the option in its tip.
      const cut = text.indexOf(' (');
      value.textContent = cut >= 0 ? text.slice(0, cut) : text;
      value.title = text;
    };
    range.addEventListener('input', show);
    valueShown.set(id, show);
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
    // box, as the renderer says it; a refused score plays nothing.
    if (!checkScore(state, text)) return;
    startFollowing();
    post(state, { type: 'play', text });
  });
  controls.stop.addEventListener('click', () => post(state, { type: 'stop' }));
  setUpSliderValues(core);
}

// The sliders and lists a MIDI message moved, as the window moves its thumbs and lists.
export function showControls(message) {
  for (const { id, position } of message.thumbs) {
    $('c' + id).value = position;
    valueShown.get(id)?.();
  }
  if (message.list !== null) $('c' + message.list.id).selectedIndex = message.list.item;
}

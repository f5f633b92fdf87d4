// MIDI files and dropped files. A MIDI file, chosen or dropped: the page's own instance of the
// core makes it into score text, which fills the score box, and the summary line is shown below
// the window. A malformed file leaves the score box as it was and shows why. The drums box
// converts the last file again.
import { $ } from './state.js';
import { decodeUtf8, outputBytes, putInput, utf8At } from './core_memory.js';
import { openSound } from './sound_files.js';

let lastMidiFile = null;

async function loadMidiFile(state, file) {
  const { core, controls } = state;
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
  if (state.hooks !== null) state.hooks.midiLoads += 1;
}

async function dropFile(state, file) {
  const { core } = state;
  const head = new Uint8Array(await file.slice(0, core._DorvaneDroppedFileHeadSize()).arrayBuffer());
  putInput(core, head, file.name);
  switch (core.UTF8ToString(core._DorvaneDroppedFileKind(head.length))) {
  case 'sound': await openSound(state, file); break;
  case 'midi': await loadMidiFile(state, file); break;
  default: await openScore(state, file); break;
  }
}

// A dropped score fills the score box as the window fills its box from one; a file longer than
// the box is cut, with a message.
async function openScore(state, file) {
  const { core, controls } = state;
  const bytes = new Uint8Array(await file.slice(0, core._DorvaneScoreBoxLimit() + 1).arrayBuffer());
  putInput(core, bytes, file.name);
  state.notice.textContent = utf8At(core, core._DorvaneDroppedScore(bytes.length));
  controls.scoreBox.value = decodeUtf8(outputBytes(core));
  controls.scoreBox.dispatchEvent(new Event('input'));
}

export function setUpMidiFiles(state) {
  const chooser = $('midiFile');
  chooser.addEventListener('change', () => {
    if (chooser.files.length > 0) loadMidiFile(state, chooser.files[0]);
    chooser.blur();
  });
  const drums = $('midiDrums');
  drums.checked = false;
  drums.addEventListener('change', () => {
    if (lastMidiFile !== null) loadMidiFile(state, lastMidiFile);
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
    dropFile(state, file).catch((error) => { state.notice.textContent = `${file.name} could not be opened: ${error}`; });
  });
}

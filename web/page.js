// The page as the synthesizer's window: the panel's controls, the drawn keyboards and the
// computer keyboard send their events to the audio worklet, which holds the core and applies them
// between two refills; the worklet sends back the lit keys, the status text and the recordings.
// Each part of the page is a module of its own with a setup function; what they share is the
// record of state.js, handed to each.
import { $, makeState, post, startSound } from './state.js';
import { buildPanel, setUpPanel, showControls } from './panel.js';
import { followPlayback, markSounding, setUpScoreBox, showMarker } from './score_box.js';
import { buildKeyButtons, drawKeyboards, keyCentre, showPressedKeys } from './keyboards.js';
import { setUpComputerKeys } from './computer_keys.js';
import { setUpMidiInputs } from './midi_input.js';
import { setUpMidiFiles } from './midi_files.js';
import { openSound, restoreShared, setUpSoundFiles } from './sound_files.js';
import { offerRecording, showOutput } from './output.js';
import { setUpHelp } from './help.js';
import { setUpLanguage } from './language.js';
import { setUpSoundPicker } from './sound_picker.js';
import { utf8Encoder } from './core_memory.js';

function onWorkletMessage(state, message) {
  const { core, hooks } = state;
  switch (message.type) {
  case 'ready':
    if (hooks !== null) hooks.ready = true;
    break;
  case 'flags':
    state.noteFlags = message.flags;
    if (hooks !== null) hooks.flags = message.flags;
    drawKeyboards(state);
    showPressedKeys(state);
    break;
  case 'status':
    $('status').textContent = message.text;
    showMarker(message.text);
    hooks?.statusTexts.push(message.text);
    break;
  case 'position':
    followPlayback(core, message.steps);
    break;
  case 'running':
    state.sequencerRunning = message.running;
    if (!message.running) markSounding([]);
    if (hooks !== null) hooks.running = message.running;
    break;
  case 'recording':
    offerRecording(state, message.name, message.bytes, message.whole);
    break;
  case 'recordFailed':
    state.controls.recordBox.checked = false;
    state.notice.textContent = message.text ?? 'The recording file could not be created.';
    break;
  case 'block':
    hooks?.blocks.push(message.samples);
    break;
  case 'controls':
    showControls(message);
    break;
  }
}

// The sound: an audio context at the core's rate and the worklet on it, given the compiled module.
async function startAudio(state, module) {
  const { core } = state;
  const sampleRate = core._DorvaneSampleRate();
  // The output may hold as much as the program keeps queued, three buffers; the worklet renders
  // each buffer in the pieces it plays, so the reserve only has to cover the browser's own delays.
  const latencyHint = (3 * core._DorvaneBlockFrames()) / sampleRate;
  let context = null;
  try {
    context = new AudioContext({ sampleRate, latencyHint });
  } catch (error) {
    context = null;
  }
  if (context === null || context.sampleRate !== sampleRate) {
    state.notice.textContent = `This browser does not play sound at ${sampleRate} Hz` +
      (context !== null ? ` (it offers ${context.sampleRate} Hz)` : '') +
      ', so Dorvane does not play here.';
    if (context !== null) context.close();
    return;
  }
  state.context = context;
  await context.audioWorklet.addModule('worklet.js');
  const seed = state.fixedSeed !== null ? state.fixedSeed : Math.floor(Date.now() / 1000) >>> 0;
  const node = new AudioWorkletNode(context, 'dorvane', {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    processorOptions: { module, seed, captureBlocks: state.captureBlocks, recordingLimit: state.recordingLimit },
  });
  state.node = node;
  node.port.onmessage = (event) => onWorkletMessage(state, event.data);
  node.connect(context.destination);
  showOutput(context, node);
  for (const message of state.early.splice(0)) node.port.postMessage(message);
}

async function main(state) {
  setUpLanguage();
  setUpHelp();
  // The core is fetched once the page has been drawn, so that its heading and text show at once
  // (or after a tenth of a second, in a tab behind another one, which draws nothing).
  await new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
    setTimeout(resolve, 100);
  });
  const { default: createDorvaneCore } = await import('./dorvane-core.js');
  const response = await fetch('dorvane-core.wasm');
  const module = await WebAssembly.compile(await response.arrayBuffer());
  // The page's own instance only reads the fixed tables (panel, trackbars, key rectangles).
  state.core = await createDorvaneCore({
    locateFile: (path) => path,
    instantiateWasm: (imports, receive) => {
      const instance = new WebAssembly.Instance(module, imports);
      receive(instance, module);
      return instance.exports;
    },
  });
  const { core } = state;
  core._DorvaneBuildTables();
  buildPanel(state);
  setUpPanel(state);
  setUpScoreBox(state);
  setUpComputerKeys(state);
  setUpMidiFiles(state);
  buildKeyButtons(state);
  document.body.classList.remove('loading');
  setUpMidiInputs(state);
  setUpSoundFiles(state);
  // The factory sounds: one chosen goes onto the panel as an opened sound file does, then plays
  // the bank's phrase without touching the score box.
  setUpSoundPicker($('sound-picker'), { core, open: (file) => openSound(state, file),
    play: (text) => {
      startSound(state);
      post(state, { type: 'play', text: utf8Encoder.encode(text) });
    } });
  if (state.hooks !== null) window.dorvaneTestKeyCentre = (row, note) => keyCentre(core, row, note);
  await restoreShared(state);
  await startAudio(state, module);
}

const state = makeState();
main(state).catch((error) => {
  document.body.classList.remove('loading');
  state.notice.textContent = `Dorvane could not start: ${error}`;
}).finally(() => {
  // Once visited, the page works offline (service-worker.js). Its copies are fetched once the page
  // has started, so that they do not hold up the first visit.
  navigator.serviceWorker?.register('service-worker.js').catch((error) => console.warn(`No offline use: ${error}`));
});

// What the page's parts share, in one record made by page.js and handed to each part: the page's
// instance of the core, the worklet's node (and the events sent before it was there), the lit
// keys last sent by the worklet, whether a score plays, the controls by name and the test hooks.
const params = new URLSearchParams(location.search);
// Only with the test parameter: what the tests read, the worklet's messages as they arrive (every
// recording among them), in window.dorvaneTest; with capture also the rendered blocks.
const testHooks = params.has('test');

export const $ = (id) => document.getElementById(id);

export function makeState() {
  const hooks = testHooks
    ? {
      blocks: [], recordings: [], statusTexts: [], flags: null, running: false, ready: false, midiLoads: 0,
      midiInputs: null, savedSounds: [],
    }
    : null;
  if (hooks !== null) window.dorvaneTest = hooks;
  return {
    // A fixed seed for the random source, as dorvane-render's --seed.
    fixedSeed: params.has('seed') ? Number(params.get('seed')) >>> 0 : null,
    captureBlocks: testHooks && params.has('capture'),
    // Only with the test parameter: recordings stop after this many bytes of sound, so that their
    // writes fail.
    recordingLimit: testHooks && params.has('recordingLimit') ? Number(params.get('recordingLimit')) >>> 0 : null,
    hooks,
    core: null,
    context: null,
    node: null,
    early: [],               // events from before the worklet was there, in order
    sequencerRunning: false,
    noteFlags: null,         // Int32Array, rows of noteCount flags, as last sent by the worklet
    controls: null,          // the controls the script handles by name (panel.js)
    notice: $('notice'),
  };
}

export function post(state, message) {
  if (state.node) state.node.port.postMessage(message);
  else state.early.push(message);
}

// Sound starts with the first key, click or "Play", as browsers ask for a gesture.
export function startSound(state) {
  if (state.context && state.context.state !== 'running') state.context.resume();
}

export function isFormControl(target) {
  return target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
         target instanceof HTMLTextAreaElement || target instanceof HTMLButtonElement;
}

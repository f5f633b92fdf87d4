// The sound stream in the browser: the core's buffer cycle on the audio thread. One buffer is one
// score step; the core's block adapter writes it a piece at a time as process() takes its frames
// (DorvaneTakeFrames), so that each call renders only the 128 frames it plays, and process() copies
// them to its output. The page's events arrive as messages between two calls of process(); they
// wait for the end of the buffer being rendered and apply before the next begins, as the window's
// messages are handled between two buffers.
import createDorvaneCore from './dorvane-core.js';

// Before the first sound the module and process() are run hot, so that the browser has optimised
// them by then: this many buffers of each of the renderer's paths (DorvaneWarmUp), then this many
// calls of process() on a silent engine, past the counts at which the browser optimises it.
const warmUpBuffers = 4;
const warmUpCalls = 16000;

class DorvaneProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { module, seed, captureBlocks, recordingLimit } = options.processorOptions;
    this.recordingLimit = recordingLimit ?? null;
    this.core = null;
    // The page's messages not yet applied: they wait for the core, and for the end of the buffer
    // being rendered.
    this.waiting = [];
    this.captureBlocks = captureBlocks;
    this.port.onmessage = (event) => {
      this.waiting.push(event.data);
      if (this.core !== null && this.core._DorvaneBetweenBuffers()) this.applyWaiting();
    };
    createDorvaneCore({
      locateFile: (path) => path,
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
      instantiateWasm: (imports, receive) => {
        const instance = new WebAssembly.Instance(module, imports);
        receive(instance, module);
        return instance.exports;
      },
    }).then((core) => this.begin(core, seed));
  }

  begin(core, seed) {
    core._DorvaneStart(seed);
    if (this.recordingLimit !== null) core._DorvaneSetRecordingLimit(this.recordingLimit);
    this.frames = core._DorvaneBlockFrames();
    this.outFrames = 128;  // the size of the pieces the output views are made for
    this.heap = null;      // the memory the views below were made of
    this.statusChanges = core._DorvaneStatusChanges();
    this.running = 0;
    this.core = core;
    this.warmUp();
    this.applyWaiting();
    this.port.postMessage({ type: 'ready' });
    this.postFlags();
  }

  // The warm-up, on the sound set aside and then put back exactly as it was: nothing of it is heard,
  // posted or captured, and the page's messages wait for the real sound (in the same array, as the
  // code optimised here sees it).
  warmUp() {
    const core = this.core;
    const waiting = this.waiting.splice(0);
    const captureBlocks = this.captureBlocks;
    this.captureBlocks = false;
    core._DorvaneSetAside();
    core._DorvaneWarmUp(warmUpBuffers);
    const outputs = [[new Float32Array(this.outFrames), new Float32Array(this.outFrames)]];
    const parameters = {};
    for (let call = 0; call < warmUpCalls; ++call) this.process([], outputs, parameters);
    core._DorvanePutBack();
    this.waiting.push(...waiting);
    this.captureBlocks = captureBlocks;
  }

  applyWaiting() {
    for (const message of this.waiting) this.apply(message);
    this.waiting.length = 0;
  }

  // The views of the module's memory: made once, and again only when the memory grew (which
  // leaves the old ones empty) or the pieces changed size, so process() makes none of its own.
  views() {
    const core = this.core;
    const heap = core.HEAPU8.buffer;
    if (heap === this.heap) return;
    this.heap = heap;
    this.block = new Int16Array(heap, core._DorvaneBlock(), this.frames * 2);
    this.flags = new Int32Array(heap, core._DorvaneNoteFlags(), core._DorvaneRowCount() * core._DorvaneNoteCount());
    this.scoreText = new Uint8Array(heap, core._DorvaneScoreText(), core._DorvaneScoreTextSize());
    this.left = new Float32Array(heap, core._DorvaneOutLeft(), this.outFrames);
    this.right = new Float32Array(heap, core._DorvaneOutRight(), this.outFrames);
  }

  postFlags() {
    this.views();
    this.port.postMessage({ type: 'flags', flags: this.flags.slice() });
  }

  apply(message) {
    const core = this.core;
    switch (message.type) {
    case 'key':
      if (core._DorvaneKey(message.virtualKey, message.isDown ? 1 : 0, message.isRepeat ? 1 : 0)) this.postFlags();
      break;
    case 'leftDown':
      if (core._DorvaneLeftDown(message.x, message.y)) this.postFlags();
      break;
    case 'leftUp':
      if (core._DorvaneLeftUp(message.x, message.y)) this.postFlags();
      break;
    case 'releaseHeldKeys':
      if (core._DorvaneReleaseHeldKeys()) this.postFlags();
      break;
    case 'rightDown':
      if (core._DorvaneRightDown(message.x, message.y)) this.postFlags();
      break;
    case 'trackbar':
      core._DorvaneSetTrackbar(message.id, message.position);
      break;
    case 'waveform':
      core._DorvaneSetWaveform(message.row, message.item);
      break;
    case 'midi':
      this.applyMidi(message);
      break;
    case 'modulatorKeys':
      // A sound's FM and AM keys: rows of flags, one per note.
      for (const [row, flags] of message.rows) {
        for (let note = 0; note < flags.length; ++note) core._DorvaneSetModulatorKey(row, note, flags[note]);
      }
      this.postFlags();
      break;
    case 'play': {
      // The score box's text, cut as the edit box's text is to its buffer.
      this.views();
      const length = Math.min(message.text.length, this.scoreText.length - 1);
      this.scoreText.set(message.text.subarray(0, length));
      this.scoreText[length] = 0;
      core._DorvanePlay();
      this.postRunning();
      break;
    }
    case 'stop':
      core._DorvaneStop();
      this.postRunning();
      break;
    case 'record':
      if (message.on) {
        if (!core._DorvaneRecordStart()) this.port.postMessage({ type: 'recordFailed' });
      } else {
        this.finishRecording();
      }
      break;
    }
  }

  // A MIDI message through the program's rule; the page is told which keys, thumbs and list moved.
  applyMidi(message) {
    const core = this.core;
    const changed = core._DorvaneMidi(message.status, message.data1, message.data2);
    if (changed & 1) this.postFlags();
    if ((changed & 6) === 0) return;
    const effect = (field) => core._DorvaneMidiEffect(field);
    const thumbs = [];
    for (let t = 0; t < effect(0); ++t) thumbs.push({ id: effect(1 + t), position: effect(3 + t) });
    const list = effect(5) !== 0 ? { id: effect(5), item: effect(6) } : null;
    this.port.postMessage({ type: 'controls', thumbs, list });
  }

  // The recording finished and handed to the page, whole or as far as it could be written; its
  // file leaves the in-memory file system.
  finishRecording() {
    const core = this.core;
    const result = core._DorvaneRecordStop();
    if (result === 0) return;
    const name = core.UTF8ToString(core._DorvaneRecordingName());
    const bytes = core.FS.readFile(name);
    core.FS.unlink(name);
    const whole = result === 1;
    this.port.postMessage({ type: 'recording', name, bytes, whole }, [bytes.buffer]);
    if (!whole) {
      const why = core.UTF8ToString(core._DorvaneRecordingError());
      this.port.postMessage({ type: 'recordFailed',
        text: `The recording could not be written to the end${why ? ` (${why})` : ''}.` });
    }
  }

  postRunning() {
    const running = this.core._DorvaneSequencerRunning();
    if (running !== this.running) {
      this.running = running;
      this.port.postMessage({ type: 'running', running: running !== 0 });
    }
  }

  // After a buffer began: the page told the steps performed, the status line's text and whether a
  // score plays.
  afterBegin() {
    const core = this.core;
    // The steps of the score performed since "Play", for the page's time and sounding notes.
    const steps = core._DorvaneRefillSteps();
    if (steps !== 0) this.port.postMessage({ type: 'position', steps });
    const changes = core._DorvaneStatusChanges();
    if (changes !== this.statusChanges) {
      this.statusChanges = changes;
      this.port.postMessage({ type: 'status', text: core.UTF8ToString(core._DorvaneStatusText()) });
    }
    this.postRunning();
  }

  // After a buffer ended: the end of a failed recording; the page's tests given the whole buffer.
  afterEnd() {
    if (this.core._DorvaneRecordingFailed()) this.finishRecording();
    if (this.captureBlocks) {
      this.views();
      this.port.postMessage({ type: 'block', samples: this.block.slice() });
    }
  }

  process(inputs, outputs) {
    const output = outputs[0];
    const left = output[0];
    const right = output[1];
    const core = this.core;
    if (core === null) return true;
    const frames = Math.min(left.length, this.frames);
    if (frames !== this.outFrames) {
      this.outFrames = frames;
      this.heap = null;
    }
    // Each take ends at the latest with its buffer; the events that waited apply between two.
    for (let done = 0; done < frames;) {
      if (this.waiting.length !== 0 && core._DorvaneBetweenBuffers()) this.applyWaiting();
      done += core._DorvaneTakeFrames(done, frames - done);
      if (core._DorvaneBufferBegan()) this.afterBegin();
      if (core._DorvaneBufferEnded()) this.afterEnd();
    }
    this.views();
    left.set(this.left);
    right.set(this.right);
    return true;
  }
}

registerProcessor('dorvane', DorvaneProcessor);

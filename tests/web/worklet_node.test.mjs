// The page's worklet under Node, on the page's own core: process() makes no typed array and no
// view of its own, before and after the module's memory grows, and its pieces are the frames of
// the whole buffers it refills, one after the other.
//
// node worklet_node.test.mjs   with DORVANE_SITE (the web build's site folder) in the environment.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { test } from 'node:test';

const site = process.env.DORVANE_SITE;
assert.ok(site && fs.existsSync(path.join(site, 'worklet.js')), 'DORVANE_SITE: the page built by the web preset');

// The worklet's scope: a processor base with a port, and the registry.
const posted = [];
globalThis.AudioWorkletProcessor = class {
  constructor() {
    this.port = { postMessage: (message) => posted.push(message), onmessage: null };
  }
};
let Processor = null;
globalThis.registerProcessor = (name, processor) => { Processor = processor; };
await import(pathToFileURL(path.join(site, 'worklet.js')).href);
assert.ok(Processor, 'worklet.js registers its processor');

// Every typed array made, by construction or as a view or copy of another.
let made = 0;
const typedArray = Object.getPrototypeOf(Int8Array.prototype);
for (const method of ['subarray', 'slice', 'map', 'filter']) {
  const original = typedArray[method];
  typedArray[method] = function (...args) { made += 1; return original.apply(this, args); };
}
for (const name of ['Int8Array', 'Uint8Array', 'Int16Array', 'Uint16Array', 'Int32Array', 'Uint32Array',
                    'Float32Array', 'Float64Array']) {
  const original = globalThis[name];
  globalThis[name] = new Proxy(original, { construct(target, args) { made += 1; return new target(...args); } });
}

async function startedProcessor() {
  posted.length = 0;
  const module = new WebAssembly.Module(fs.readFileSync(path.join(site, 'dorvane-core.wasm')));
  const processor = new Processor({ processorOptions: { module, seed: 1, captureBlocks: true } });
  for (let i = 0; i < 200 && !posted.some((m) => m.type === 'ready'); ++i) await new Promise((r) => setTimeout(r, 10));
  assert.ok(posted.some((m) => m.type === 'ready'), 'the worklet started its core');
  return processor;
}

// Pieces of 128 until count whole buffers have been captured; the frames played, left and right.
function play(processor, buffers) {
  const played = [];
  const left = new Float32Array(128);
  const right = new Float32Array(128);
  const outputs = [[left, right]];
  const captures = () => posted.filter((m) => m.type === 'block').length;
  const capturedBefore = captures();
  const madeBefore = made;
  while (captures() < buffers || played.length % (2 * 4000) !== 0) {
    processor.process([], outputs);
    for (let i = 0; i < 128; ++i) played.push(left[i], right[i]);
  }
  // Each capture is one copy of the whole buffer, made for the page's tests alone.
  return { played, made: made - madeBefore - (captures() - capturedBefore) };
}

test('process() makes no typed array and plays the whole buffers in order, before and after the memory grows', async () => {
  const processor = await startedProcessor();
  processor.port.onmessage({ data: { type: 'key', virtualKey: 0x41, isDown: true, isRepeat: false } });
  const first = play(processor, 3);
  assert.equal(first.made, 0, 'process() makes no typed array');

  // The module's memory grows, as it may under any call that allocates: the old views empty.
  const core = processor.core;
  const heap = core.HEAPU8.buffer;
  assert.notEqual(core._malloc(64 * 1024 * 1024), 0);
  assert.notEqual(core.HEAPU8.buffer, heap, 'the memory grew');
  const second = play(processor, 6);
  assert.equal(second.made, 5, 'the five views made again, once, after the memory grew');
  const third = play(processor, 9);
  assert.equal(third.made, 0, 'and then none');

  const blocks = posted.filter((m) => m.type === 'block').map((m) => Array.from(m.samples, (s) => s / 32768));
  const played = [...first.played, ...second.played, ...third.played];
  assert.ok(blocks.flat().some((v) => v !== 0), 'the key sounds');
  assert.deepEqual(played, blocks.flat().slice(0, played.length));
});

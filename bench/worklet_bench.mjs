// The page's audio thread timed in headless Chromium: the page's own worklet on its own module in
// an OfflineAudioContext at 192000 Hz, every process() call timed by the browser's trace of it
// (AudioWorkletProcessor::Process), at the panel's worst case (all 176 modulator keys on and 16
// voices held) and at 16 voices alone. Each run starts a fresh browser, so the module starts
// cold: compiled there and then, with none of its code optimised yet. The same case then runs
// again in the same page, warm. Given two or more sites (a build of each), the runs take them in
// turn, so that they are compared side by side on one machine in one run.
//
//   cmake --build --preset web
//   node bench/worklet_bench.mjs [--seconds S] [--runs N] [--core N] [--site DIR]...
//
// --core N runs the browser on that one processor core alone (through taskset, util-linux), this
// script on the others. Offline rendering leaves the audio thread no idle time, so there every
// other thread of the browser (its compilers, its trace writer) takes the audio thread's time.
//
// The site defaults to build/web/site. Chromium comes from PATH (Debian's chromium), puppeteer-core
// from tests/web (cd tests/web && npm ci).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const requireFromTests = createRequire(path.join(repo, 'tests/web/package.json'));
let puppeteer;
try {
  puppeteer = (await import(pathToFileURL(requireFromTests.resolve('puppeteer-core')).href)).default;
} catch {
  console.error('worklet_bench: puppeteer-core is missing: run npm ci in tests/web');
  process.exit(2);
}

function usage(text) {
  console.error(`worklet_bench: ${text}\nusage: node bench/worklet_bench.mjs [--seconds S] [--runs N] [--core N] [--site DIR]...`);
  process.exit(2);
}

const options = { seconds: 20, runs: 3, core: null, sites: [] };
for (let i = 2; i < process.argv.length; ++i) {
  const [name, value] = [process.argv[i], process.argv[i + 1]];
  if (name === '--help' || name === '-h') usage('the worklet\'s process() times in headless Chromium');
  if (value === undefined) usage(`${name} needs a value`);
  if (name === '--seconds') options.seconds = Number(value);
  else if (name === '--runs') options.runs = Number(value);
  else if (name === '--site') options.sites.push(path.resolve(value));
  else if (name === '--core') options.core = Number(value);
  else usage(`unknown option ${name}`);
  i += 1;
}
if (!(options.seconds > 0 && options.seconds <= 600)) usage('--seconds takes 0 to 600');
if (!(Number.isInteger(options.runs) && options.runs > 0)) usage('--runs takes a whole number above 0');
if (options.core !== null && !(Number.isInteger(options.core) && options.core >= 0)) usage('--core takes a core number');
if (options.sites.length === 0) options.sites.push(path.join(repo, 'build/web/site'));
for (const site of options.sites) {
  if (!fs.existsSync(path.join(site, 'worklet.js'))) usage(`${site} holds no built page (cmake --build --preset web)`);
}

function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (dir !== '' && fs.existsSync(candidate)) return candidate;
  }
  const packages = { chromium: 'chromium', taskset: 'util-linux' };
  console.error(`worklet_bench: ${name} not found on PATH: install the Debian package ${packages[name]}`);
  process.exit(2);
}

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// The site's files, and an empty page to run the cases in.
function serve(root) {
  return new Promise((resolve) => {
    const s = http.createServer((request, response) => {
      const name = path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '');
      if (name === 'bench.html') {
        response.writeHead(200, { 'Content-Type': types['.html'] });
        response.end('<!doctype html><title>worklet benchmark</title>');
        return;
      }
      const file = path.join(root, name);
      if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
      response.end(fs.readFileSync(file));
    });
    s.listen(0, '127.0.0.1', () => resolve(s));
  });
}

// One case in the page: the worklet started on the page's compiled module (the first time in a
// page, compiled now), set up by the page's own messages, then the seconds rendered. The time to
// the worklet's 'ready' (its start, warm-up included) and the peak of the sound.
async function runCase(page, c, seconds) {
  return page.evaluate(async (c, seconds) => {
    const started = performance.now();
    if (!window.benchModule) {
      const response = await fetch('dorvane-core.wasm');
      window.benchModule = await WebAssembly.compile(await response.arrayBuffer());
    }
    const sampleRate = 192000;
    const context = new OfflineAudioContext({ numberOfChannels: 2, length: seconds * sampleRate, sampleRate });
    await context.audioWorklet.addModule('worklet.js');
    const node = new AudioWorkletNode(context, 'dorvane', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
      processorOptions: { module: window.benchModule, seed: 1, captureBlocks: false },
    });
    node.connect(context.destination);
    const messages = [];
    let wake = () => {};
    node.port.onmessage = (event) => { messages.push(event.data); wake(); };
    const until = async (test) => {
      while (!test()) await new Promise((resolve) => { wake = resolve; setTimeout(resolve, 50); });
    };
    await until(() => messages.some((m) => m.type === 'ready'));
    const ready = performance.now() - started;
    // The keys lit by each message come back as flags: once all have, the case is set.
    const flagsBefore = messages.filter((m) => m.type === 'flags').length;
    let posted = 0;
    if (c.modulators) {
      const flags = Int32Array.from({ length: 128 }, (_, note) => (note >= 9 && note <= 96 ? 1 : 0));
      node.port.postMessage({ type: 'modulatorKeys', rows: [[1, flags], [2, flags]] });
      posted += 1;
    }
    for (let v = 0; v < 16; ++v) {
      node.port.postMessage({ type: 'midi', status: 0x90, data1: 48 + 3 * v, data2: 127 });
      posted += 1;
    }
    await until(() => messages.filter((m) => m.type === 'flags').length >= flagsBefore + posted);
    const rendered = await context.startRendering();
    let peak = 0;
    for (let ch = 0; ch < 2; ++ch) {
      const data = rendered.getChannelData(ch);
      for (let i = 0; i < data.length; i += 7) peak = Math.max(peak, Math.abs(data[i]));
    }
    return { ready, peak };
  }, c, seconds);
}

// The durations, in milliseconds, of the worklet's process() calls in a trace.
function processTimes(trace) {
  const name = 'AudioWorkletProcessor::Process (author script execution)';
  const times = [];
  const open = new Map();
  for (const e of trace.traceEvents ?? trace) {
    if (e.name !== name) continue;
    if (e.ph === 'X') times.push(e.dur / 1000);
    else if (e.ph === 'B') open.set(e.tid, e.ts);
    else if (e.ph === 'E' && open.has(e.tid)) times.push((e.ts - open.get(e.tid)) / 1000);
  }
  return times;
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const over = (ms) => times.filter((t) => t > ms).length;
  return {
    calls: times.length, longest: sorted.at(-1), p99: at(0.99), median: at(0.5),
    mean: times.reduce((s, t) => s + t, 0) / times.length, over2: over(2), over03: over(0.3),
    // where in the run (call number) the last call over 0.3 ms came
    lastSlow: times.findLastIndex((t) => t > 0.3),
  };
}

async function timedCase(page, c, seconds, traceFile) {
  await page.tracing.start({ path: traceFile, categories: ['disabled-by-default-audio-worklet'] });
  const result = await runCase(page, c, seconds);
  await page.tracing.stop();
  const times = processTimes(JSON.parse(fs.readFileSync(traceFile, 'utf8')));
  if (times.length < (seconds * 192000) / 128 - 1) throw new Error(`the trace holds ${times.length} process() calls`);
  if (!(result.peak > 0.01)) throw new Error(`${c.name}: the case made no sound (peak ${result.peak})`);
  return { ...summary(times), ready: result.ready };
}

const cases = [
  { name: 'worst case: 176 modulator keys, 16 voices', modulators: true },
  { name: '16 voices', modulators: false },
];

const settleMs = 3000;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvane-worklet-bench-'));
let chromium = findOnPath('chromium');
if (options.core !== null) {
  // The browser and every process it starts on the one core; this script stays off it.
  const taskset = findOnPath('taskset');
  const others = os.cpus().map((_, i) => i).filter((i) => i !== options.core);
  if (others.length > 0) spawnSync(taskset, ['-p', '-c', others.join(','), String(process.pid)]);
  const wrapper = path.join(work, 'chromium-on-one-core');
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec ${taskset} -c ${options.core} ${chromium} "$@"\n`, { mode: 0o755 });
  chromium = wrapper;
}
const rows = [];
try {
  for (let run = 0; run < options.runs; ++run) {
    for (const site of options.sites) {
      const server = await serve(site);
      for (const c of cases) {
        const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
          '--disable-component-update', '--disable-sync', `--user-data-dir=${fs.mkdtempSync(path.join(work, 'profile-'))}`];
        if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
        const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, protocolTimeout: 600000 });
        try {
          const page = await browser.newPage();
          await page.goto(`http://127.0.0.1:${server.address().port}/bench.html`);
          // The browser's own start-up (its other renderers, its first compilations) done first: on
          // one core it would take the audio thread's time in the first second of the run.
          await new Promise((resolve) => setTimeout(resolve, settleMs));
          const traceFile = path.join(work, 'trace.json');
          for (const start of ['cold', 'warm']) {
            const s = await timedCase(page, c, options.seconds, traceFile);
            rows.push({ site, run, case: c.name, start, ...s });
            const f = (x) => x.toFixed(3);
            console.log(`${path.relative(repo, site) || site} | run ${run + 1} | ${c.name} | ${start} | ` +
              `calls ${s.calls} | longest ${f(s.longest)} ms | p99 ${f(s.p99)} ms | median ${f(s.median)} ms | ` +
              `mean ${f(s.mean)} ms | over 2 ms ${s.over2} | over 0.3 ms ${s.over03} (last at call ${s.lastSlow}) | ` +
              `ready after ${s.ready.toFixed(0)} ms`);
          }
        } finally {
          await browser.close();
        }
      }
      server.close();
    }
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}

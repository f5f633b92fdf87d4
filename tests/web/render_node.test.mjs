// The WebAssembly build of dorvane-render under Node against the native one: the same files,
// byte for byte, the same output and the same exit status.
//
// node render_node.test.mjs   with DORVANE_RENDER (native) and DORVANE_RENDER_WASM (the .js of
// the web build) in the environment.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

const native = process.env.DORVANE_RENDER;
const wasm = process.env.DORVANE_RENDER_WASM;
assert.ok(native && fs.existsSync(native), 'DORVANE_RENDER: the native dorvane-render');
assert.ok(wasm && fs.existsSync(wasm), 'DORVANE_RENDER_WASM: the wasm dorvane-render');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvane-wasm-render-'));
after(() => fs.rmSync(work, { recursive: true, force: true }));

const allKeys = Array.from({ length: 88 }, (_, i) => i + 9).join(',');
const chords = '[c1e1g1b1>c1e1g1b1>c1e1g1b1>c1e1g1b1]';

const cases = [
  { name: 'plain', score: 't100o4l8cdefgab>c4', options: ['--seed', '1'] },
  { name: 'chords-markers-tail', score: `#1${chords}#2t240o2l16cdecdec`, options: ['--wave', 'sawtooth', '--markers', '--tail', '--seed', '2'] },
  {
    name: 'worst',
    score: `t240${chords}`,
    options: ['--wave', 'noise', '--fm-wave', 'sample-and-hold', '--am-wave', 'noise', '--fm-keys', allKeys,
      '--am-keys', allKeys, '--fm-depth', '100', '--am-depth', '100', '--seed', '3'],
  },
  {
    name: 'full-depth',
    score: `t480${chords}`,
    options: ['--fm-keys', allKeys, '--am-keys', allKeys, '--fm-depth', '2400', '--am-depth', '100', '--fm-octave', '7',
      '--am-octave', '14', '--overdrive', '1000', '--level', '30', '--attack', '0', '--release', '0', '--seed', '4'],
  },
  { name: 'invalid', score: 'cde\n  x', options: ['--seed', '1'] },
  { name: 'usage', score: 'c', options: ['--duty', '100'] },
];

function run(command, args) {
  const result = spawnSync(command[0], [...command.slice(1), ...args], { encoding: 'latin1', cwd: work });
  assert.equal(result.error, undefined);
  return result;
}

for (const c of cases) {
  test(`${c.name}: the wasm build writes what the native one writes`, () => {
    const scoreFile = path.join(work, `${c.name}.txt`);
    fs.writeFileSync(scoreFile, c.score);
    const outputs = {};
    for (const [kind, command] of [['native', [native]], ['wasm', [process.execPath, '--no-experimental-fetch', wasm]]]) {
      const output = path.join(work, `${c.name}-${kind}.wav`);
      const result = run(command, [...c.options, '-o', output, scoreFile]);
      outputs[kind] = {
        status: result.status,
        stdout: result.stdout,
        stderr: result.stderr,
        file: fs.existsSync(output) ? fs.readFileSync(output) : null,
      };
    }
    const { native: n, wasm: w } = outputs;
    assert.equal(w.status, n.status, `exit status (wasm stderr: ${w.stderr})`);
    assert.equal(w.stdout, n.stdout);
    assert.equal(w.stderr, n.stderr);
    assert.equal(w.file === null, n.file === null);
    if (n.file !== null) {
      assert.ok(n.file.length > 44 + 16000, 'the case renders sound');
      assert.equal(w.file.length, n.file.length, 'file size');
      assert.ok(w.file.equals(n.file), 'the same bytes');
    }
  });
}

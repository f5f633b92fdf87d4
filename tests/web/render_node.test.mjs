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
import zlib from 'node:zlib';
import { after, test } from 'node:test';

import { largestMidiFile, manyTracksFile, mib16, midiFile } from './midi_files.mjs';

const native = process.env.DORVANE_RENDER;
const wasm = process.env.DORVANE_RENDER_WASM;
assert.ok(native && fs.existsSync(native), 'DORVANE_RENDER: the native dorvane-render');
assert.ok(wasm && fs.existsSync(wasm), 'DORVANE_RENDER_WASM: the wasm dorvane-render');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvane-wasm-render-'));
after(() => fs.rmSync(work, { recursive: true, force: true }));

const allKeys = Array.from({ length: 88 }, (_, i) => i + 9).join(',');
const chords = '[c1e1g1b1>c1e1g1b1>c1e1g1b1>c1e1g1b1]';

// A Standard MIDI File of two tracks in 3/4: a melody, and chords with a drum on channel 10.
function midiSong() {
  const be = (value, bytes) => Array.from({ length: bytes }, (_, i) => (value >> (8 * (bytes - 1 - i))) & 0xff);
  const chunk = (type, data) => [...Buffer.from(type), ...be(data.length, 4), ...data];
  const melody = [0, 0xff, 0x58, 4, 3, 2, 24, 8];
  for (const key of [72, 74, 76, 77, 79, 81]) melody.push(0, 0x90, key, 100, 0x60, 0x80, key, 0);
  melody.push(0, 0xff, 0x2f, 0);
  const chords = [0, 0x91, 48, 90, 0, 55, 90, 0x81, 0x40, 48, 0, 0, 55, 0, 0, 0x99, 36, 100, 0x60, 36, 0, 0, 0xff, 0x2f, 0];
  return Buffer.from([...chunk('MThd', [0, 1, 0, 2, 0, 96]), ...chunk('MTrk', melody), ...chunk('MTrk', chords)]);
}
// Large files that are valid, and the limits, which need more memory than the wasm build starts
// with: every track of a file busy with a few notes; one track of 170000 notes; the largest file
// read, all note-ons, and one byte more.
const manyTracks = manyTracksFile();
const notePairs = [];
for (let i = 0; i < 170000; ++i) notePairs.push(0, 0x90, 36 + (i % 48), 100, 1, 0x80, 36 + (i % 48), 0);
const longTrack = midiFile(0, [notePairs]);
const largest = largestMidiFile();
const tooLarge = Buffer.concat([largest, Buffer.from([0])]);
// A sound file of 1 MiB, nearly all of it the name of a control it does not have.
const soundHead = '{"dorvane-sound": 1, "controls": {"';
const soundTail = '": 25}}';
const longName = soundHead + 'd'.repeat(1048576 - soundHead.length - soundTail.length) + soundTail;
// A MIDI log of 16 MiB: a note, then a comment to the limit.
const logNote = '0 90 45 7F\n12 80 45 00\n';
const longLog = logNote + '#'.repeat(mib16 - logNote.length - 1) + '\n';

const song = midiSong();
const brokenSong = Buffer.from(song);
brokenSong[14 + 8 + 8 + 1] = 0xf4;  // the first note's status

// Files of other kinds given as the score or the sound file: named in one line, by both builds.
function waveFile() {
  const data = Buffer.alloc(400);
  for (let i = 0; i < 200; i++) data.writeInt16LE(Math.round(8000 * Math.sin(i / 5)), 2 * i);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(8000, 24);
  header.writeUInt32LE(16000, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}
const notJson = path.join(work, 'not-json.json');
fs.writeFileSync(notJson, 't100o4l8cdefgab>c4\n');
const waveAsSound = path.join(work, 'wave-as-sound.json');
fs.writeFileSync(waveAsSound, waveFile());

const cases = [
  { name: 'midi', score: song, file: 'song.mid', options: ['--drums', '--markers', '--seed', '5'] },
  { name: 'midi-malformed', score: brokenSong, file: 'broken.mid', options: ['--seed', '5'] },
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
  // MIDI notes at velocities below 127, bends, the pedal and controllers, over a score's chords.
  {
    name: 'midi-fm',
    score: `t240${chords}`,
    midiLog: '0 90 3C 20\n0 90 40 7F\n3 E0 00 60\n5 B0 40 7F\n6 80 3C 00\n8 91 30 40\n9 B0 01 30\n12 E0 7F 7F\n' +
      '14 B0 40 00\n15 90 43 05\n20 E0 00 00\n30 B0 7B 00\n',
    options: ['--fm-keys', '21,52,88', '--fm-depth', '300', '--am-keys', '33', '--am-depth', '40', '--seed', '5'],
  },
  {
    name: 'midi-random',
    score: 'r',
    midiLog: '0 90 30 40\n0 90 48 7F\n0 90 54 11\n2 E0 00 20\n10 80 48 00\n12 80 30 00\n14 80 54 00\n',
    options: ['--wave', 'sample-and-hold', '--fm-wave', 'noise', '--fm-keys', allKeys, '--fm-depth', '100', '--tail',
      '--seed', '6'],
  },
  { name: 'invalid', score: 'cde\n  x', options: ['--seed', '1'] },
  { name: 'invalid-midi-log', score: 'c', midiLog: '0 90 45 7F\n1 9 45 7F\n', options: ['--seed', '1'] },
  { name: 'usage', score: 'c', options: ['--duty', '100'] },
  { name: 'wave-as-score', score: waveFile(), file: 'scale.wav', options: ['--seed', '1'], said: ':1:1: error: not a score: a WAV audio file\n' },
  { name: 'utf16-score', score: Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('cdefgab\n', 'utf16le')]), options: [],
    said: 'not a score: a text in UTF-16 (little-endian); save it as UTF-8' },
  { name: 'sound-file-as-score', score: '{\n  "dorvane-sound": 1,\n  "wave": "square"\n}\n', file: 'bright.json', options: [],
    said: 'not a score: a Dorvane sound file; give it with --sound' },
  { name: 'binary-score', score: zlib.gzipSync('cdefgab'), file: 'score.gz', options: [], said: ':1:4: error: not a score: binary data' },
  { name: 'sound-not-json', score: 'c', options: ['--sound', notJson], said: 'not a sound file: not JSON (line 1, column 2)' },
  { name: 'wave-as-sound', score: 'c', options: ['--sound', waveAsSound], said: 'not a sound file: a WAV audio file' },
  { name: 'midi-log-bom', score: 'c', midiLog: '\ufeff0 90 45 7F\n', options: ['--seed', '1'],
    said: 'not allowed in a MIDI log: save the log without a byte order mark' },
  { name: 'nearest-option', score: 'c', options: ['--wav', 'square'], said: "did you mean '--wave'?" },
  { name: 'split-key-list', score: 'c', options: ['--fm-keys', '57', '64'], said: 'as in --fm-keys 57,64' },
  { name: 'missing-folder', score: 'c', output: path.join(work, 'missing', 'out.wav'), options: ['--seed', '1'],
    said: `there is no folder '${path.join(work, 'missing')}'` },
  { name: 'midi-many-tracks', converted: true, score: manyTracks, file: 'tracks.mid', options: ['--seed', '7'] },
  { name: 'midi-many-tracks-to-score', converted: true, score: manyTracks, file: 'tracks.mid', options: ['--to-score'] },
  { name: 'midi-long-track-to-score', converted: true, score: longTrack, file: 'long.mid', options: ['--to-score'] },
  { name: 'midi-largest-to-score', converted: true, score: largest, file: 'largest.mid', options: ['--to-score'] },
  { name: 'midi-too-large', score: tooLarge, file: 'too-large.mid', options: ['--seed', '1'] },
  { name: 'sound-long-name', score: 'c', files: { 'long-name.json': longName }, options: ['--sound', 'long-name.json'] },
  { name: 'midi-log-largest', score: 'r', midiLog: longLog, options: ['--seed', '1'] },
  { name: 'midi-log-endless', score: 'c', options: ['--midi-log', '/dev/zero'] },
  { name: 'midi-too-large-stdin', stdin: Buffer.concat([Buffer.from('MThd'), Buffer.alloc(mib16)]), options: ['--to-score'] },
];

function run(command, args, input) {
  const result = spawnSync(command[0], [...command.slice(1), ...args],
    { encoding: 'latin1', cwd: work, maxBuffer: 64 * 1024 * 1024, input });
  assert.equal(result.error, undefined);
  return result;
}

for (const c of cases) {
  test(`${c.name}: the wasm build writes what the native one writes`, () => {
    const scoreFile = c.stdin !== undefined ? '-' : path.join(work, c.file ?? `${c.name}.txt`);
    if (c.stdin === undefined) fs.writeFileSync(scoreFile, c.score);
    const options = [...c.options];
    for (const [name, data] of Object.entries(c.files ?? {})) fs.writeFileSync(path.join(work, name), data);
    if (c.midiLog !== undefined) {
      const logFile = path.join(work, `${c.name}.log`);
      fs.writeFileSync(logFile, c.midiLog);
      options.push('--midi-log', logFile);
    }
    const outputs = {};
    for (const [kind, command] of [['native', [native]], ['wasm', [process.execPath, '--no-experimental-fetch', wasm]]]) {
      const output = c.output ?? path.join(work, `${c.name}-${kind}.wav`);
      const toScore = options.includes('--to-score');
      const result = run(command, [...options, ...(toScore ? [] : ['-o', output]), scoreFile], c.stdin);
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
    if (c.said !== undefined) assert.ok(n.stderr.includes(c.said), `the message: ${n.stderr}`);
    assert.equal(w.file === null, n.file === null);
    if (c.converted) assert.match(n.stderr, /notes on/, 'the file is converted');
    if (n.file !== null) {
      assert.ok(n.file.length > 44 + 16000, 'the case renders sound');
      assert.equal(w.file.length, n.file.length, 'file size');
      assert.ok(w.file.equals(n.file), 'the same bytes');
    }
  });
}

// -o - into a pipe and into a file: standard output is no terminal, so both builds write the WAV
// file there, the same bytes.
for (const into of ['a pipe', 'a file']) {
  test(`-o - into ${into}: the wasm build writes what the native one writes`, () => {
    const scoreFile = path.join(work, 'to-stdout.txt');
    fs.writeFileSync(scoreFile, `t180o4l8cdefgab>c4${chords}`);
    const written = {};
    for (const [kind, command] of [['native', [native]], ['wasm', [process.execPath, '--no-experimental-fetch', wasm]]]) {
      const args = [...command.slice(1), '--seed', '8', '-o', '-', scoreFile];
      if (into === 'a pipe') {
        const result = spawnSync(command[0], args, { cwd: work, maxBuffer: 64 * 1024 * 1024 });
        assert.equal(result.error, undefined);
        assert.equal(result.status, 0, `${kind} exit status (stderr: ${result.stderr})`);
        written[kind] = result.stdout;
      } else {
        const outputFile = path.join(work, `to-stdout-${kind}.wav`);
        const fd = fs.openSync(outputFile, 'w');
        const result = spawnSync(command[0], args, { cwd: work, stdio: ['ignore', fd, 'pipe'] });
        fs.closeSync(fd);
        assert.equal(result.error, undefined);
        assert.equal(result.status, 0, `${kind} exit status (stderr: ${result.stderr})`);
        written[kind] = fs.readFileSync(outputFile);
      }
    }
    assert.ok(written.native.length > 44 + 16000, 'the native build writes the sound');
    assert.equal(written.native.toString('latin1', 0, 4), 'RIFF');
    assert.equal(written.wasm.length, written.native.length, 'size');
    assert.ok(written.wasm.equals(written.native), 'the same bytes');
  });
}

// The page in real headless Chromium, against dorvane-render as the oracle: the same score,
// settings and seed give the same recording; keys, clicks and sliders sound as the program does.
//
// node browser.test.mjs   with DORVANE_SITE (build/web/site) and DORVANE_RENDER (the native
// dorvane-render) in the environment.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import zlib from 'node:zlib';

import { closeSite, openSite } from './chromium.mjs';
import { largestMidiFile, manyTracksFile } from './midi_files.mjs';
import { soundFromStart, waitForAudioTime, waitUntil } from './waiting.mjs';

const site = process.env.DORVANE_SITE;
const render = process.env.DORVANE_RENDER;
assert.ok(site && fs.existsSync(path.join(site, 'index.html')), 'DORVANE_SITE: the built page');
assert.ok(render && fs.existsSync(render), 'DORVANE_RENDER: the native dorvane-render');

const BlockFrames = 4000;
const BlockBytes = BlockFrames * 4;
const HeaderBytes = 44;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvane-web-'));
let server = null;
let origin = '';
let browser = null;

// dorvane-render's file for a score; also its marker lines.
function renderNative(name, score, options) {
  const scoreFile = path.join(work, `${name}.txt`);
  const output = path.join(work, `${name}.wav`);
  fs.writeFileSync(scoreFile, score);
  const markers = execFileSync(render, [...options, '--markers', '-o', output, scoreFile], { encoding: 'utf8' });
  return { bytes: fs.readFileSync(output), markers: markers.split('\n').filter((l) => l !== '').map((l) => l.split(' ')[1]) };
}

// The score played with the record box ticked: the recording's name, size and SHA-256.
async function recordScore(page, score) {
  const before = await page.evaluate(() => window.dorvaneTest.recordings.length);
  await page.$eval('#c1501', (box, text) => { box.value = text; }, score);
  await page.click('#c1103');
  await page.click('#c1502');
  await waitUntil(page, () => window.dorvaneTest.running, { timeout: 20000, what: 'the score to play' });
  await waitUntil(page, () => !window.dorvaneTest.running, { timeout: 120000, what: 'the score to end' });
  await page.click('#c1103');
  await waitUntil(page, (n) => window.dorvaneTest.recordings.length === n, { timeout: 20000, what: 'the recording' },
    before + 1);
  return page.evaluate(async (n) => {
    const r = window.dorvaneTest.recordings[n];
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', r.bytes));
    return { name: r.name, size: r.bytes.byteLength, digest: Array.from(digest) };
  }, before);
}

function assertSameRecording(recording, expected) {
  assert.equal(recording.size, expected.length, 'file size');
  assert.equal(Buffer.from(recording.digest).toString('hex'), crypto.createHash('sha256').update(expected).digest('hex'),
    'the recording equals dorvane-render\'s file');
}

// The page with its test hooks; query adds more parameters. With tap, an AnalyserNode on whatever
// the page connects to its destination, as window.tap; init runs before the page's script; context
// is the browser context to open it in.
async function openPage(query, { tap = false, init = null, context = browser } = {}) {
  const page = await context.newPage();
  if (init !== null) await page.evaluateOnNewDocument(init);
  if (tap) {
    await page.evaluateOnNewDocument(() => {
      const connect = AudioNode.prototype.connect;
      AudioNode.prototype.connect = function (target, ...rest) {
        if (target instanceof AudioDestinationNode) {
          const analyser = this.context.createAnalyser();
          analyser.fftSize = 32768;
          analyser.smoothingTimeConstant = 0;
          connect.call(this, analyser);
          window.tap = analyser;
        }
        return connect.call(this, target, ...rest);
      };
    });
  }
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.errors = errors;
  await page.goto(`${origin}/index.html?test&${query}`, { waitUntil: 'load' });
  await waitUntil(page, () => window.dorvaneTest.ready, { timeout: 20000 });
  assert.equal(await page.$eval('#notice', (e) => e.textContent), '');
  return page;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function wavFrames(bytes, blocks) {
  const view = bytes.subarray(HeaderBytes, HeaderBytes + blocks * BlockBytes);
  assert.equal(view.length, blocks * BlockBytes, 'the rendered file holds enough blocks');
  return new Int16Array(view.buffer.slice(view.byteOffset, view.byteOffset + view.length));
}

function assertSameSamples(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: sample count`);
  for (let i = 0; i < expected.length; ++i) {
    if (actual[i] !== expected[i])
      assert.fail(`${what}: sample ${i} (frame ${i >> 1}) is ${actual[i]}, dorvane-render has ${expected[i]}`);
  }
}

async function setRange(page, id, position) {
  await page.$eval(`#c${id}`, (range, p) => {
    range.value = p;
    range.dispatchEvent(new Event('input', { bubbles: true }));
    range.dispatchEvent(new Event('change', { bubbles: true }));
  }, position);
}

// A key by its physical position, also the JIS keys that puppeteer's key table lacks.
async function pressKey(page, code, isDown) {
  page.input ??= await page.createCDPSession();
  await page.input.send('Input.dispatchKeyEvent', { type: isDown ? 'rawKeyDown' : 'keyUp', code, key: '' });
}

// Resolves once the last count captured blocks are all silent. Polled by time, which goes on in a
// page behind another one.
async function silence(page, count, timeout) {
  await waitUntil(page, (n) => {
    const b = window.dorvaneTest.blocks;
    return b.length >= n && b.slice(-n).every((block) => block.every((v) => v === 0));
  }, { timeout, polling: 50 }, count);
}

async function flagsOf(page) {
  return page.evaluate(() => Array.from(window.dorvaneTest.flags ?? []));
}

// The colour of the drawn keyboards at a client point: [r, g, b]. The page scales the drawing,
// so the point is taken to the canvas's own pixels.
function canvasPixel(px, py) {
  const canvas = document.getElementById('keyboards');
  const box = canvas.getBoundingClientRect();
  const x = Math.floor((px - box.left) * canvas.width / box.width);
  const y = Math.floor((py - box.top) * canvas.height / box.height);
  return Array.from(canvas.getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3));
}

async function pixel(page, x, y) {
  return page.evaluate(`(${canvasPixel})(${x}, ${y})`);
}

// Waits until the page has drawn the colour at a client point; fails with the colour it has.
async function waitForPixel(page, x, y, colour, what) {
  await waitUntil(page, `((d, c) => d[0] === c[0] && d[1] === c[1] && d[2] === c[2])((${canvasPixel})(${x}, ${y}), ${JSON.stringify(colour)})`,
    { timeout: 5000, what }).catch(() => {});
  assert.deepEqual(await pixel(page, x, y), colour, what);
}

before(async () => {
  ({ server, origin, browser } = await openSite(site, work));
});

after(() => closeSite({ server, browser }, work));

describe('the record box', () => {
  // Each case: the page's controls set as dorvane-render's options set them.
  const cases = [
    { name: 'markers-noise', score: 't240o4#1c8e8#2[c4e4g4]#30r8g', lists: { 1301: 5 }, options: ['--wave', 'noise'] },
    {
      name: 'sliders',
      score: 't200o5l8cdec',
      lists: { 1301: 1, 1307: 3 },
      ranges: { 1201: 25, 1405: 55, 1102: 640, 1308: 150 },
      fmKeys: [[1, 45], [1, 64]],
      options: ['--wave', 'square', '--duty', '25', '--release', '55', '--overdrive', '640', '--fm-wave', 'triangle',
        '--fm-depth', '150', '--fm-keys', '45,64'],
    },
    // 48 s of sound, a file larger than the module's whole memory.
    { name: 'long', score: 't60o4l1cdefgabcdefga', options: [] },
  ];
  for (const c of cases) {
    test(`${c.name}: the same bytes as dorvane-render, the markers in the status line`, async () => {
      const seed = 12345;
      const expected = renderNative(c.name, c.score, ['--seed', String(seed), ...c.options]);
      const page = await openPage(`seed=${seed}`);
      for (const [id, item] of Object.entries(c.lists ?? {}))
        await page.select(`#c${id}`, await page.$eval(`#c${id}`, (list, i) => list.options[i].value, item));
      for (const [id, position] of Object.entries(c.ranges ?? {}))
        await setRange(page, id, position);
      for (const [row, note] of c.fmKeys ?? []) {
        const point = await page.evaluate((r, n) => window.dorvaneTestKeyCentre(r, n), row, note);
        await page.mouse.click(point[0], point[1], { button: 'right' });
      }
      assert.equal(await page.$eval('#status', (e) => e.textContent), 'OK');
      const recording = await recordScore(page, c.score);
      assert.match(recording.name, /^-?\d+\.wav$/);
      assertSameRecording(recording, expected.bytes);
      const texts = await page.evaluate(() => window.dorvaneTest.statusTexts);
      assert.deepEqual(texts, expected.markers);
      if (expected.markers.length > 0)
        assert.equal(await page.$eval('#status', (e) => e.textContent), expected.markers.at(-1));
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

describe('the computer keyboard', () => {
  // KeyboardEvent.code on a JIS keyboard and the note the program plays for that key.
  const keyNotes = [
    ['KeyZ', 36], ['KeyX', 37], ['KeyC', 38], ['KeyV', 39], ['KeyB', 40], ['KeyN', 41], ['KeyM', 42], ['Comma', 43],
    ['Period', 44], ['Slash', 45], ['IntlRo', 46], ['ShiftLeft', 47], ['ShiftRight', 47],
    ['KeyA', 48], ['KeyS', 49], ['KeyD', 50], ['KeyF', 51], ['KeyG', 52], ['KeyH', 53], ['KeyJ', 54], ['KeyK', 55],
    ['KeyL', 56], ['Semicolon', 57], ['Quote', 58], ['Backslash', 59],
    ['KeyQ', 60], ['KeyW', 61], ['KeyE', 62], ['KeyR', 63], ['KeyT', 64], ['KeyY', 65], ['KeyU', 66], ['KeyI', 67],
    ['KeyO', 68], ['KeyP', 69], ['BracketLeft', 70], ['BracketRight', 71],
    ['Digit1', 72], ['Digit2', 73], ['Digit3', 74], ['Digit4', 75], ['Digit5', 76], ['Digit6', 77], ['Digit7', 78],
    ['Digit8', 79], ['Digit9', 80], ['Digit0', 81], ['Minus', 82], ['Equal', 83], ['IntlYen', 84],
  ];

  test('every key by its code lights its note while held', async () => {
    const page = await openPage('seed=1&capture');
    await setRange(page, 1405, 0);  // releases end at once, so the 16-note limit never drops a key
    for (const [code, note] of keyNotes) {
      await pressKey(page, code, true);
      await waitUntil(page, (n) => window.dorvaneTest.flags?.[n] === 1, { timeout: 5000 }, note)
        .catch(() => assert.fail(`${code} does not light note ${note}`));
      const lit = (await flagsOf(page)).slice(0, 128).flatMap((f, n) => (f !== 0 ? [n] : []));
      assert.deepEqual(lit, [note], `${code}: the lit keys of the top keyboard`);
      await pressKey(page, code, false);
      await waitUntil(page, (n) => window.dorvaneTest.flags?.[n] === 0, { timeout: 5000 }, note);
      // Two refills: the release has ended.
      const releasedAt = await page.evaluate(() => window.dorvaneTest.blocks.length);
      await waitUntil(page, (n) => window.dorvaneTest.blocks.length >= n, { timeout: 5000, what: 'two refills' }, releasedAt + 2);
    }
    assert.equal(await page.$eval('#c1406', (e) => e.textContent), '   ');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a code named like what every object has plays nothing and breaks nothing', async () => {
    const page = await openPage('seed=1');
    for (const code of ['constructor', '__proto__', 'toString', 'hasOwnProperty', 'valueOf']) {
      await page.evaluate((c) => document.dispatchEvent(new KeyboardEvent('keydown', { code: c, bubbles: true })), code);
      assert.equal(await page.$eval('#c1406', (e) => e.textContent), '00', `${code}: the key-code label`);
      await page.evaluate((c) => document.dispatchEvent(new KeyboardEvent('keyup', { code: c, bubbles: true })), code);
    }
    await pressKey(page, 'KeyZ', true);
    await waitUntil(page, () => window.dorvaneTest.flags?.[36] === 1, { timeout: 5000 })
      .catch(() => assert.fail('a key plays no more'));
    await pressKey(page, 'KeyZ', false);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // The first note from a fresh start begins on voice 0 at frame 0, as a score's first note does.
  const soundCases = [['KeyZ', 'o3c1'], ['IntlRo', 'o3a+1'], ['Quote', 'o4a+1'], ['IntlYen', 'o7c1']];
  for (const [code, score] of soundCases) {
    test(`${code} sounds as ${score} does in dorvane-render`, async () => {
      const blocks = 12;
      const expected = wavFrames(renderNative(`key-${code}`, score, ['--seed', '1']).bytes, blocks);
      const page = await openPage('seed=1&capture');
      await pressKey(page, code, true);
      const actual = await soundFromStart(page, blocks);
      await pressKey(page, code, false);
      assertSameSamples(actual, expected, code);
      await page.close();
    });
  }
});

// A key of the computer keyboard, or a MIDI note, of the score's pitch, struck and let go while the
// score plays its note: the key's own voice ends, so nothing sounds on once the score has ended.
describe('a key let go while a score plays the same note', () => {
  const sources = [
    { name: 'the computer key Q', init: null, press: (page, isDown) => pressKey(page, 'KeyQ', isDown),
      first: (page, isDown) => pressKey(page, 'KeyZ', isDown), firstNote: 36 },
    { name: 'MIDI note 72', init: `(${fakeMidi})('grant', ['Fake Keys'])`,
      press: (page, isDown) => page.evaluate((on) => window.fakeMidi.send('1', [on ? 0x90 : 0x80, 72, on ? 100 : 0]), isDown),
      first: (page, isDown) => page.evaluate((on) => window.fakeMidi.send('1', [on ? 0x90 : 0x80, 48, on ? 100 : 0]), isDown),
      firstNote: 36 },
  ];
  for (const source of sources) {
    test(`${source.name} ends its own voice and the score's note its own`, async () => {
      const page = await openPage('seed=1&capture', { init: source.init });
      // A first note, from a fresh start in slot 0, leaves the next one to slot 15, above the score's
      // track 0: the first sounding voice of the note is then the score's.
      await source.first(page, true);
      await waitUntil(page, (n) => window.dorvaneTest.flags?.[n] === 1, { timeout: 5000 }, source.firstNote);
      await source.first(page, false);
      await waitUntil(page, (n) => window.dorvaneTest.flags?.[n] === 0, { timeout: 5000 }, source.firstNote);
      await page.$eval('#c1501', (box) => { box.value = 't120l1o5c'; });  // two seconds of note 60
      const playAt = await page.evaluate(() => window.dorvaneTest.blocks.length);
      await page.click('#c1502');
      await waitUntil(page, () => window.dorvaneTest.running, { timeout: 20000 });
      // A few refills in, the score's note has started.
      await waitUntil(page, (n) => window.dorvaneTest.blocks.length >= n, { timeout: 5000, what: 'six refills' }, playAt + 6);
      await page.evaluate(() => document.activeElement.blur());  // the keys play outside "Play"
      await source.press(page, true);
      await waitUntil(page, () => window.dorvaneTest.flags?.[60] === 1, { timeout: 5000 });
      await source.press(page, false);
      await waitUntil(page, () => window.dorvaneTest.flags?.[60] === 0, { timeout: 5000 });
      assert.equal(await page.evaluate(() => window.dorvaneTest.running), true, 'let go while the score played');
      await waitUntil(page, () => !window.dorvaneTest.running, { timeout: 20000 });
      await silence(page, 4, 5000).catch(() => assert.fail('a note sounds on after the score'));
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

describe('the computer keyboard and the focus', () => {
  // The key-up of a key held while the focus moves goes where the focus went, or nowhere on the
  // page: the note ends as the focus leaves, and the sound after its release.
  const moves = [
    { name: 'into the score box', move: (page) => page.focus('#c1501'), focus: 'c1501' },
    {
      // "Play" keeps the focus, here with a score that takes no voice.
      name: 'by a click on Play',
      move: async (page) => {
        await page.$eval('#c1501', (box) => { box.value = 'r'; });
        await page.click('#c1502');
      },
      focus: 'c1502',
    },
    {
      name: 'to another page',
      move: async (page) => {
        page.other = await browser.newPage();
        await page.other.bringToFront();
      },
      focus: null,
    },
  ];
  for (const m of moves) {
    test(`a key held while the focus moves ${m.name} ends its note`, async () => {
      const page = await openPage('seed=1&capture');
      await pressKey(page, 'KeyZ', true);
      await waitUntil(page, () => window.dorvaneTest.flags?.[36] === 1 &&
        window.dorvaneTest.blocks.at(-1)?.some((v) => v !== 0), { timeout: 5000 });
      await m.move(page);
      if (m.focus !== null) assert.equal(await page.evaluate(() => document.activeElement.id), m.focus);
      await waitUntil(page, () => window.dorvaneTest.flags[36] === 0, { timeout: 5000, polling: 50 })
        .catch(() => assert.fail('the key stays lit'));
      await silence(page, 4, 5000).catch(() => assert.fail('the note sounds on'));
      // Had the key-up reached the page's keyboard, it would sound within the next refills.
      const upAt = await page.evaluate(() => window.dorvaneTest.blocks.length);
      await pressKey(page, 'KeyZ', false);
      await waitUntil(page, (n) => window.dorvaneTest.blocks.length >= n,
        { timeout: 5000, polling: 50, what: 'six refills after the key-up' }, upAt + 6);
      await silence(page, 4, 1000);
      assert.deepEqual(page.errors, []);
      await page.other?.close();
      await page.close();
    });
  }
});

describe('the drawn keyboards', () => {
  test('a left press on a key sounds it and lights it, the release unlights it', async () => {
    const page = await openPage('seed=1&capture');
    const [x, y] = await page.evaluate(() => window.dorvaneTestKeyCentre(0, 57));
    assert.deepEqual(await pixel(page, x, y), [255, 255, 255]);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await waitUntil(page, () => window.dorvaneTest.flags?.[57] === 1, { timeout: 5000 });
    await waitForPixel(page, x, y, [0, 0, 0], 'the lit white key is drawn black');
    const blocks = 12;
    const actual = await soundFromStart(page, blocks);
    await page.mouse.up();
    await waitUntil(page, () => window.dorvaneTest.flags?.[57] === 0, { timeout: 5000 });
    await waitForPixel(page, x, y, [255, 255, 255], 'the released key is drawn white again');
    assertSameSamples(actual, wavFrames(renderNative('click-a', 'o4a1', ['--seed', '1']).bytes, blocks), 'click');

    // A right press toggles a black key of the AM keyboard, drawn white while on.
    const [bx, by] = await page.evaluate(() => window.dorvaneTestKeyCentre(2, 61));
    assert.deepEqual(await pixel(page, bx, by), [0, 0, 0]);
    await page.mouse.click(bx, by, { button: 'right' });
    await waitUntil(page, () => window.dorvaneTest.flags?.[2 * 128 + 61] === 1, { timeout: 5000 });
    await waitForPixel(page, bx, by, [255, 255, 255], 'the AM key switched on is drawn white');
    await page.mouse.click(bx, by, { button: 'right' });
    await waitUntil(page, () => window.dorvaneTest.flags?.[2 * 128 + 61] === 0, { timeout: 5000 });
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('sound files and shared addresses', () => {
  const bright = path.join(path.dirname(new URL(import.meta.url).pathname), 'bright.json');
  // What the panel shows: every slider, list and FM and AM key, and the score.
  const panelOf = (page) => page.evaluate(() => ({
    ranges: Array.from(document.querySelectorAll('input[type=range]'), (r) => [r.id, Number(r.value)]),
    lists: Array.from(document.querySelectorAll('select'), (l) => [l.id, l.selectedIndex]),
    keys: Array.from(window.dorvaneTest.flags ?? []).slice(128).flatMap((f, i) => (f !== 0 ? [128 + i] : [])),
    score: document.getElementById('c1501').value,
  }));

  test('Share, then the address opened afresh, restores every slider, list, key and the score', async () => {
    const page = await openPage('seed=1');
    const defaults = await panelOf(page);
    // Every control away from its start-up value.
    const ranges = await page.$$eval('input[type=range]', (all) => all.map((r) => [r.id.slice(1), Number(r.min) + 1 + ((Number(r.value) - Number(r.min) + 3) % (Number(r.max) - Number(r.min)))]));
    for (const [id, position] of ranges) await setRange(page, id, position);
    for (const [id, item] of [[1301, 1], [1307, 3], [1304, 4]])
      await page.select(`#c${id}`, await page.$eval(`#c${id}`, (list, i) => list.options[i].value, item));
    for (const [row, note] of [[1, 45], [1, 64], [2, 61], [2, 9]]) {
      const point = await page.evaluate((r, n) => window.dorvaneTestKeyCentre(r, n), row, note);
      await page.mouse.click(point[0], point[1], { button: 'right' });
      await waitUntil(page, (i) => window.dorvaneTest.flags?.[i] === 1, { timeout: 5000 }, row * 128 + note)
        .catch(async () => assert.fail(`key ${note} of row ${row} at ${point} not lit: ${JSON.stringify((await panelOf(page)).keys)}`));
    }
    // A score of a few hundred characters.
    const score = 't132o4l8 #1 [c4e4g4] r8 ' + 'cdefgab>c<bagfedc '.repeat(20) + '#2 [c2g2>c2]';
    assert.ok(score.length > 300);
    await page.$eval('#c1501', (box, text) => { box.value = text; }, score);
    const shown = await panelOf(page);
    assert.notDeepEqual(shown.ranges, defaults.ranges);

    await page.click('#share');
    await waitUntil(page, () => document.getElementById('share-address').value !== '', { timeout: 5000 });
    const address = await page.$eval('#share-address', (e) => e.value);
    assert.equal(await page.evaluate(() => location.href), address, 'the address bar holds it too');
    assert.match(address, /#dorvane=[A-Za-z0-9_-]+$/);
    assert.ok(address.length < 2000, `the address is ${address.length} characters`);
    await page.close();

    const fresh = await browser.createBrowserContext();
    const opened = await fresh.newPage();
    await opened.goto(address, { waitUntil: 'load' });
    await waitUntil(opened, () => window.dorvaneTest.ready, { timeout: 20000 });
    await waitUntil(opened, (n) => (window.dorvaneTest.flags ?? []).filter((f) => f !== 0).length === n,
      { timeout: 5000 }, shown.keys.length);
    assert.equal(await opened.$eval('#notice', (e) => e.textContent), '');
    assert.deepEqual(await panelOf(opened), shown);
    await fresh.close();
  });

  // A fragment as the page makes one: the share text deflated, in base64url without padding.
  const fragmentOf = (shareText) => `dorvane=${zlib.deflateRawSync(shareText).toString('base64url')}`;
  const shareText = (score) => Buffer.concat([Buffer.from('{"dorvane-sound": 1}\0'), Buffer.from(score, 'latin1')]);

  test('a broken or foreign address is refused and the page starts from the defaults', async () => {
    const page = await openPage('seed=1');
    const defaults = await panelOf(page);
    await page.close();
    const cases = [
      ['section-2', 'the shared address: not one that Dorvane made (its part after # does not begin with "dorvane=")'],
      ['dorvane=AAA*', 'the shared address: damaged (a character that base64url does not have at position 12 after the #)'],
      ['dorvane=AAAA', 'the shared address: damaged (its data does not decompress)'],
      // A sound of a later version, deflated: {"dorvane-sound": 2} then a zero byte and "c".
      ['dorvane=q1ZKyS8qS8xL1S3OL81LUbJSMK5lSAYA', 'the shared address: dorvane-sound: 3: made by a newer version of Dorvane; this one reads versions up to 2'],
      // A score of bytes that are not UTF-8, and one longer than the box.
      [fragmentOf(shareText('cde\xff')), 'the shared address: its score is not UTF-8 text (its byte 4 is part of no character)'],
      [fragmentOf(shareText('c'.repeat(32768))), 'the shared address: its score is longer than the score box\'s 32767 characters'],
    ];
    // An address with one character more whose bits are all zero, after deflated data of each
    // length modulo 3: six bits past the last byte, or a zero byte after the deflated data.
    const residues = new Map();
    for (let n = 1; residues.size < 3; ++n) {
      const deflated = zlib.deflateRawSync(shareText('cdefgab'.repeat(n)));
      residues.set(deflated.length % 3, `dorvane=${deflated.toString('base64url')}A`);
    }
    for (const [residue, fragment] of residues) {
      cases.push([fragment, residue === 0 ? 'the shared address: damaged (it ends in the middle of a byte)'
        : 'the shared address: damaged (its data does not decompress)']);
    }
    for (const [fragment, message] of cases) {
      const refused = await browser.newPage();
      await refused.goto(`${origin}/index.html?test&seed=1#${fragment}`, { waitUntil: 'load' });
      await waitUntil(refused, () => window.dorvaneTest.ready, { timeout: 20000 });
      assert.equal(await refused.$eval('#notice', (e) => e.textContent), `${message}; the page starts from the defaults.`);
      assert.equal(await refused.$eval('#notice', (e) => e.getAttribute('role')), 'alert');
      assert.deepEqual(await panelOf(refused), defaults, fragment);
      await refused.close();
    }
  });

  test('Share takes a score of 32767 characters whole and refuses a longer one with a message', async () => {
    const page = await openPage('seed=1');
    const longest = 'c'.repeat(32767);
    await page.$eval('#c1501', (box, text) => { box.value = text; }, longest + 'c');
    await page.click('#share');
    await waitUntil(page, () => document.getElementById('notice').textContent !== '', { timeout: 5000 });
    assert.equal(await page.$eval('#notice', (e) => e.textContent),
      'The score cannot be shared: it is longer than the score box\'s 32767 characters.');
    assert.equal(await page.$eval('#share-address', (e) => e.value), '');
    assert.equal(await page.evaluate(() => location.hash), '', 'the address bar keeps no cut score');

    await page.$eval('#c1501', (box, text) => { box.value = text; }, longest);
    await page.click('#share');
    await waitUntil(page, () => document.getElementById('share-address').value !== '', { timeout: 5000 });
    assert.equal(await page.$eval('#notice', (e) => e.textContent), '');
    const address = await page.$eval('#share-address', (e) => e.value);
    await page.close();
    const opened = await browser.newPage();
    await opened.goto(address, { waitUntil: 'load' });
    await waitUntil(opened, () => window.dorvaneTest.ready, { timeout: 20000 });
    assert.equal(await opened.$eval('#notice', (e) => e.textContent), '');
    assert.equal(await opened.$eval('#c1501', (e) => e.value), longest);
    await opened.close();
  });

  // The guide's recipe "Share a sound and a score as a link", from start to end.
  test('the recipe: a sound file opened, a score written, Share; the link opened afresh plays as dorvane-render plays the two files', async () => {
    const bell = path.join(work, 'bell.json');
    execFileSync(render, ['--fm-keys', '69,76', '--fm-depth', '300', '--attack', '0', '--decay', '60', '--sustain', '0',
      '--release', '100', '--save-sound', bell]);
    const score = 't90o5l4cegl2>c';
    const page = await openPage('seed=1');
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-sound')]);
    await chooser.accept([bell]);
    await waitUntil(page, () => window.dorvaneTest.flags?.[128 + 76] === 1, { timeout: 5000 });
    await page.$eval('#c1501', (box, text) => { box.value = text; }, score);
    await page.click('#share');
    await waitUntil(page, () => document.getElementById('share-address').value !== '', { timeout: 5000 });
    const address = await page.$eval('#share-address', (e) => e.value);
    await page.close();

    const fresh = await browser.createBrowserContext();
    const opened = await fresh.newPage();
    await opened.goto(address, { waitUntil: 'load' });
    await waitUntil(opened, () => window.dorvaneTest.ready, { timeout: 20000 });
    assert.equal(await opened.$eval('#notice', (e) => e.textContent), '');
    assert.equal(await opened.$eval('#c1501', (e) => e.value), score);
    assertSameRecording(await recordScore(opened, score), renderNative('shared-bell', score, ['--seed', '1', '--sound', bell]).bytes);
    await fresh.close();
  });

  test('Open sound fills the panel, Save sound gives the same file back, a refused file changes nothing', async () => {
    const page = await openPage('seed=1');
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-sound')]);
    await chooser.accept([bright]);
    await waitUntil(page, () => document.getElementById('c1201').value === '25', { timeout: 5000 });
    await waitUntil(page, () => window.dorvaneTest.flags?.[128 + 64] === 1, { timeout: 5000 });
    const shown = await panelOf(page);
    assert.equal(shown.lists.find(([id]) => id === 'c1301')[1], 1, 'square');
    assert.deepEqual(shown.keys, [128 + 45, 128 + 64, 256 + 61]);
    await page.click('#save-sound');
    assert.equal(await page.evaluate(() => window.dorvaneTest.savedSounds[0]), fs.readFileSync(bright, 'utf8'));
    // It sounds as dorvane-render plays the same file.
    const score = 't180o4l8cegb>c<bgec';
    assertSameRecording(await recordScore(page, score), renderNative('opened-sound', score, ['--seed', '1', '--sound', bright]).bytes);
    const before = await panelOf(page);

    const refusedFile = path.join(work, 'refused.json');
    fs.writeFileSync(refusedFile, '{"dorvane-sound": 1, "controls": {"duty": 150}}');
    const [again] = await Promise.all([page.waitForFileChooser(), page.click('#open-sound')]);
    await again.accept([refusedFile]);
    await waitUntil(page, () => document.getElementById('notice').textContent !== '', { timeout: 5000 });
    assert.equal(await page.$eval('#notice', (e) => e.textContent),
      'refused.json: controls.duty: 150 is not a whole number from 1 to 99');
    assert.deepEqual(await panelOf(page), before);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a dropped file is told apart as the window tells it: a sound file fills the panel as Open sound does, a score the score box', async () => {
    const opened = await openPage('seed=1');
    const [chooser] = await Promise.all([opened.waitForFileChooser(), opened.click('#open-sound')]);
    await chooser.accept([bright]);
    await waitUntil(opened, () => window.dorvaneTest.flags?.[128 + 64] === 1, { timeout: 5000 });
    const expected = await panelOf(opened);
    await opened.close();

    const page = await openPage('seed=1');
    const defaults = await panelOf(page);
    const drop = (bytes, name) => page.evaluate((b, n) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(b)], n));
      document.getElementById('window').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, Array.from(bytes), name);
    // Named in capitals, as the window takes *.json in any case.
    await drop(fs.readFileSync(bright), 'BRIGHT.JSON');
    await waitUntil(page, () => window.dorvaneTest.flags?.[128 + 64] === 1, { timeout: 5000 })
      .catch(async () => assert.fail(`the sound is not on the panel; the MIDI summary says: ${await page.$eval('#midiSummary', (e) => e.textContent)}`));
    const shown = await panelOf(page);
    assert.deepEqual(shown, expected);
    assert.notDeepEqual(shown.ranges, defaults.ranges);
    assert.equal(shown.ranges.find(([id]) => id === 'c1201')[1], 25);
    // A sound file that the reader refuses says why and changes nothing; neither is taken for a MIDI file.
    await drop(Buffer.from('{"dorvane-sound": 1, "controls": {"duty": 150}}'), 'refused.json');
    await waitUntil(page, () => document.getElementById('notice').textContent !== '', { timeout: 5000 });
    assert.equal(await page.$eval('#notice', (e) => e.textContent), 'refused.json: controls.duty: 150 is not a whole number from 1 to 99');
    assert.deepEqual(await panelOf(page), shown);
    // Any other file is a score, its text up to a zero byte, cut to the box as the window cuts it.
    const cases = [
      ['scale.txt', Buffer.from('t120o4\ncdefgab\0ignored'), 't120o4\ncdefgab', ''],
      ['long.txt', Buffer.from('c'.repeat(40000)), 'c'.repeat(32767),
        'long.txt: the score box holds 32767 characters; the rest of the file was left out'],
      ['lines.txt', Buffer.from('c\n'.repeat(20000)), 'c\n'.repeat(10922) + 'c',
        'lines.txt: the score box holds 32767 characters; the rest of the file was left out'],
    ];
    for (const [name, bytes, text, message] of cases) {
      await page.$eval('#notice', (e) => { e.textContent = 'before'; });
      await drop(bytes, name);
      await waitUntil(page, () => document.getElementById('notice').textContent !== 'before', { timeout: 5000 });
      assert.equal(await page.$eval('#c1501', (box) => box.value), text, name);
      assert.equal(await page.$eval('#notice', (e) => e.textContent), message, name);
    }
    assert.deepEqual(await panelOf(page).then((p) => p.ranges), shown.ranges);
    assert.equal(await page.evaluate(() => window.dorvaneTest.midiLoads), 0);
    assert.equal(await page.$eval('#midiSummary', (e) => e.textContent), '');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

test('the Help button is reached by keyboard and shows the guide, and Escape hides it again', async () => {
  const page = await openPage('seed=1');
  assert.equal(await page.$eval('#help', (e) => e.hidden), true);
  // Tab belongs to the instrument while the page itself has the focus, as in the window; from the
  // score box it goes on through the controls to the button.
  await page.focus('#c1501');
  let reached = false;
  for (let i = 0; i < 100 && !reached; ++i) {
    await page.keyboard.press('Tab');
    reached = await page.evaluate(() => document.activeElement?.id === 'help-button');
  }
  assert.ok(reached, 'Tab reaches the Help button');
  await page.keyboard.press('Enter');
  await waitUntil(page, () => !document.getElementById('help').hidden, { timeout: 10000 });
  const shown = await page.evaluate(() => ({
    focus: document.activeElement?.id,
    expanded: document.getElementById('help-button').getAttribute('aria-expanded'),
    headings: Array.from(document.querySelectorAll('#help h1')).map((h) => h.textContent),
    text: document.getElementById('help').textContent,
  }));
  assert.equal(shown.focus, 'help');
  assert.equal(shown.expanded, 'true');
  assert.deepEqual(shown.headings,
    ["Dorvane user's guide", 'The window', 'Playing from a MIDI keyboard', 'The score notation', 'MIDI files',
      'Sounds', 'The renderer', 'The page', 'The plugin', 'Troubleshooting', 'Recipes']);
  assert.ok(shown.text.includes('IDEOGRAPHIC SPACE'));
  // Keys typed in the guide play nothing.
  await pressKey(page, 'KeyQ', true);
  await sleep(200);
  assert.ok((await flagsOf(page)).every((v) => v === 0), 'no key lit');
  assert.equal(await page.$eval('#c1406', (e) => e.textContent), '');
  await pressKey(page, 'KeyQ', false);
  await page.keyboard.press('Escape');
  await waitUntil(page, () => document.getElementById('help').hidden, { timeout: 10000 });
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'help-button');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('an invalid score plays nothing', async () => {
  const page = await openPage('seed=1&capture');
  await page.$eval('#c1501', (box) => { box.value = 'cde$'; });
  const clickedAt = await page.evaluate(() => window.dorvaneTest.blocks.length);
  await page.click('#c1502');
  // Half a second of the stream after "Play": a score would have started within a refill.
  await waitUntil(page, (n) => window.dorvaneTest.blocks.length >= n, { what: '24 more blocks' }, clickedAt + 24);
  const state = await page.evaluate(() => ({
    blocks: window.dorvaneTest.blocks.length,
    sound: window.dorvaneTest.blocks.some((block) => block.some((v) => v !== 0)),
    running: window.dorvaneTest.running,
    status: document.getElementById('status').textContent,
  }));
  assert.ok(state.blocks > 10, 'the stream runs');
  assert.equal(state.sound, false);
  assert.equal(state.running, false);
  assert.equal(state.status, 'OK');
  // The page says what the renderer says, where.
  assert.equal(await page.$eval('#score-messages', (e) => e.textContent), 'line 1, column 4: error: character "$" not allowed in a score');
  await page.$eval('#c1501', (box) => { box.value = 't0c'; });
  await page.click('#c1502');
  assert.equal(await page.$eval('#score-messages', (e) => e.textContent),
    'line 1, column 2: error: a tempo of 0 is not allowed: the tempo is quarter notes per minute, as in "t120"');
  await page.$eval('#c1501', (box) => { box.value = 'c'; });
  await page.click('#c1502');
  assert.equal(await page.$eval('#score-messages', (e) => e.textContent), '');
  await page.close();
});

test('a browser that will not run at 192000 Hz is told so and nothing plays', async () => {
  const page = await browser.newPage();
  // A browser that gives 48000 Hz whatever the page asks for.
  await page.evaluateOnNewDocument(() => {
    const Offered = window.AudioContext;
    window.AudioContext = class extends Offered {
      constructor(options) {
        super({ ...options, sampleRate: 48000 });
      }
    };
  });
  await page.goto(`${origin}/index.html?test&seed=1&capture`, { waitUntil: 'load' });
  await waitUntil(page, () => document.getElementById('notice').textContent !== '', { timeout: 20000 });
  assert.equal(await page.$eval('#notice', (e) => e.textContent),
    'This browser does not play sound at 192000 Hz (it offers 48000 Hz), so Dorvane does not play here.');
  await pressKey(page, 'KeyZ', true);
  await page.$eval('#c1501', (box) => { box.value = 'c'; });
  await page.click('#c1502');
  await sleep(300);  // nothing that could start has a condition to wait for: a while in which it would
  assert.deepEqual(await page.evaluate(() => [window.dorvaneTest.ready, window.dorvaneTest.blocks.length]), [false, 0]);
  await page.close();
});

// The sound picker: the factory bank by category in the page's language, a sound chosen put on
// the panel as its file opened is and heard playing the bank's phrase as dorvane-render plays it,
// and "Random sound" the draw of dorvane-render --random-sound with the seed it names.
describe('the sound picker', () => {
  const sounds = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'sounds');
  const folders = ['basses', 'leads', 'keys', 'pads', 'bells', 'plucks', 'chip', 'percussion', 'effects'];
  const japanese = ['ベース', 'リード', 'キーボード・オルガン', 'パッド', 'ベル・FM', 'プラック', 'チップ音', 'ノイズ・打楽器', '効果音'];
  const english = ['Basses', 'Leads', 'Keys and organs', 'Pads', 'Bells and FM tones', 'Plucks', 'Chip sounds',
    'Noise and percussion', 'Effects'];
  const bank = folders.map((folder) => fs.readdirSync(path.join(sounds, folder)).sort()
    .map((file) => JSON.parse(fs.readFileSync(path.join(sounds, folder, file), 'utf8')).name));
  const phrase = fs.readFileSync(path.join(sounds, 'phrase.txt'), 'utf8').trim();
  const pickerOf = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#sound-picker-list optgroup'),
    (g) => [g.label, Array.from(g.children, (o) => o.textContent)]));
  // The panel alone: the sliders, the waveform lists and the FM and AM keys.
  const panelOf = (page) => page.evaluate(() => ({
    ranges: Array.from(document.querySelectorAll('input[type=range]'), (r) => [r.id, Number(r.value)]),
    lists: Array.from(document.querySelectorAll('select[id^=c]'), (l) => [l.id, l.selectedIndex]),
    keys: Array.from(window.dorvaneTest.flags ?? []).slice(128).flatMap((f, i) => (f !== 0 ? [128 + i] : [])),
  }));
  async function openFile(page, file) {
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-sound')]);
    await chooser.accept([file]);
  }

  test('lists the bank by category in the page\'s language, and follows it when it changes', async () => {
    const page = await openPage('seed=1&lang=ja');
    assert.deepEqual(await pickerOf(page), japanese.map((label, c) => [label, bank[c]]));
    await page.click('#language');
    await waitUntil(page, () => document.querySelector('#sound-picker-list optgroup').label === 'Basses', { timeout: 5000 });
    assert.deepEqual(await pickerOf(page), english.map((label, c) => [label, bank[c]]));
    assert.equal(await page.$eval('#random-sound', (b) => b.textContent), 'Random sound');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a sound chosen is on the panel as its file, and plays the phrase as dorvane-render renders it', async () => {
    const page = await openPage('seed=1');
    const index = await page.$$eval('#sound-picker-list option', (options) =>
      options.find((o) => o.textContent === 'Glass Bell').value);
    await page.click('#c1103');
    await page.select('#sound-picker-list', index);
    await waitUntil(page, () => window.dorvaneTest.running, { timeout: 20000, what: 'the phrase to play' });
    await waitUntil(page, () => !window.dorvaneTest.running, { timeout: 120000, what: 'the phrase to end' });
    await page.click('#c1103');
    await waitUntil(page, () => window.dorvaneTest.recordings.length === 1, { timeout: 20000, what: 'the recording' });
    const recording = await page.evaluate(async () => {
      const r = window.dorvaneTest.recordings[0];
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', r.bytes));
      return { size: r.bytes.byteLength, digest: Array.from(digest) };
    });
    assertSameRecording(recording, renderNative('picked', phrase, ['--seed', '1', '--sound', 'glass bell']).bytes);
    assert.match(await page.$eval('#sound-picker-about', (e) => e.textContent), /^Glass Bell: FM from two keys/);
    assert.equal(await page.$eval('#c1501', (e) => e.value), '', 'the score box is left alone');
    const picked = await panelOf(page);
    // Saved unchanged, it keeps its name; with a control moved, it is the user's own.
    await page.click('#save-sound');
    const range = await page.$('#c1201');
    await range.focus();
    await page.keyboard.press('ArrowRight');
    await page.click('#save-sound');
    const saved = await page.evaluate(() => window.dorvaneTest.savedSounds.map((text) => JSON.parse(text).name ?? null));
    assert.deepEqual(saved, ['Glass Bell', null]);

    const other = await openPage('seed=1');
    await openFile(other, path.join(sounds, 'bells', 'glass-bell.json'));
    await waitUntil(other, () => window.dorvaneTest.flags?.[128 + 64] === 1, { timeout: 5000 });
    assert.deepEqual(await panelOf(other), picked);
    assert.deepEqual([...page.errors, ...other.errors], []);
    await page.close();
    await other.close();
  });

  test('Random sound puts the draw of the seed it names on the panel, a new one each time', async () => {
    const page = await openPage('seed=1');
    const names = [];
    for (let i = 0; i < 2; ++i) {
      const before = await page.$eval('#sound-picker-about', (e) => e.textContent);
      await page.click('#random-sound');
      await waitUntil(page, (b) => document.getElementById('sound-picker-about').textContent !== b, { timeout: 5000 }, before);
      const about = await page.$eval('#sound-picker-about', (e) => e.textContent);
      const seed = /^Random (\d+): /.exec(about)?.[1];
      assert.ok(seed, about);
      names.push(seed);
      await sleep(200);
      const drawn = await panelOf(page);
      const file = path.join(work, `random-${seed}.json`);
      execFileSync(render, ['--random-sound', seed, '--save-sound', file]);
      const other = await openPage('seed=1');
      await openFile(other, file);
      // The file is read and put on the panel in its own time: the panel is polled until it shows it.
      const deadline = Date.now() + 5000;
      while (JSON.stringify(await panelOf(other)) !== JSON.stringify(drawn) && Date.now() < deadline) await sleep(50);
      assert.deepEqual(await panelOf(other), drawn, `random sound ${seed}`);
      await other.close();
    }
    assert.notEqual(names[0], names[1]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('MIDI files', () => {
  // A variable-length number, as a Standard MIDI File writes its deltas and lengths.
  const vlq = (value) => {
    const out = [value & 0x7f];
    while ((value >>= 7) !== 0) out.unshift(0x80 | (value & 0x7f));
    return out;
  };
  const be = (value, bytes) => Array.from({ length: bytes }, (_, i) => (value >> (8 * (bytes - 1 - i))) & 0xff);
  const chunk = (type, data) => [...Buffer.from(type), ...be(data.length, 4), ...data];
  // Two tracks in 3/4 at 100 per minute: a melody over held chords, and a drum on channel 10.
  const melody = [0, 0xff, 0x58, 4, 3, 2, 24, 8, 0, 0xff, 0x51, 3, ...be(600000, 3)];
  for (const [key, ticks] of [[72, 96], [74, 48], [76, 48], [77, 192], [79, 96]])
    melody.push(0, 0x90, key, 100, ...vlq(ticks), 0x80, key, 0);
  melody.push(0, 0xff, 0x2f, 0);
  const chords = [0, 0x91, 48, 90, 0, 55, 90, 0, 60, 90, ...vlq(288), 48, 0, 0, 55, 0, 0, 60, 0, 0, 0x99, 36, 100, 96,
    36, 0, 0, 0xff, 0x2f, 0];
  const song = Buffer.from([...chunk('MThd', [0, 1, 0, 2, 0, 96]), ...chunk('MTrk', melody), ...chunk('MTrk', chords)]);
  const broken = Buffer.from(song);
  broken[14 + 8 + 15 + 2] = 0xc5;  // the first note's key: a data byte of 128 or more

  function toScore(name) {
    const run = spawnSync(render, ['--to-score', name], { cwd: work, encoding: 'utf8' });
    return { status: run.status, stdout: run.stdout, stderr: run.stderr.trimEnd() };
  }

  test('a chosen file fills the score box, shows its summary and plays as dorvane-render renders it', async () => {
    fs.writeFileSync(path.join(work, 'song.mid'), song);
    const expected = toScore('song.mid');
    assert.equal(expected.status, 0, expected.stderr);
    assert.match(expected.stderr, /^song\.mid: 8 notes on 4 tracks; .*1 drum notes skipped/);
    const page = await openPage('seed=7');
    const chooser = await page.$('#midiFile');
    await chooser.uploadFile(path.join(work, 'song.mid'));
    await waitUntil(page, () => window.dorvaneTest.midiLoads === 1, { timeout: 20000 });
    assert.equal(await page.$eval('#c1501', (box) => box.value), expected.stdout);
    assert.equal(await page.$eval('#midiSummary', (e) => e.textContent), expected.stderr);

    await page.click('#c1103');
    await page.click('#c1502');
    await waitUntil(page, () => window.dorvaneTest.running, { timeout: 20000 });
    await waitUntil(page, () => !window.dorvaneTest.running, { timeout: 120000 });
    await page.click('#c1103');
    await waitUntil(page, () => window.dorvaneTest.recordings.length === 1, { timeout: 20000 });
    const recording = await page.evaluate(() => Array.from(new Uint8Array(window.dorvaneTest.recordings[0].bytes)));
    const output = path.join(work, 'song.wav');
    execFileSync(render, ['--seed', '7', '-o', output, 'song.mid'], { cwd: work, stdio: 'ignore' });
    assert.ok(Buffer.from(recording).equals(fs.readFileSync(output)), 'the recording equals dorvane-render\'s file');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a dropped file does the same, with the drums as asked; a malformed one is refused at its byte and leaves the box alone', async () => {
    fs.writeFileSync(path.join(work, 'broken.mid'), broken);
    const expected = toScore('song.mid');
    const refused = toScore('broken.mid');
    assert.equal(refused.status, 1);
    assert.equal(refused.stdout, '');
    assert.match(refused.stderr, /^broken\.mid: byte 39: data byte of 128 or more$/);
    const page = await openPage('seed=1');
    const drop = (bytes, name) => page.evaluate((b, n) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(b)], n, { type: 'audio/midi' }));
      document.getElementById('window').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, Array.from(bytes), name);
    await drop(song, 'song.mid');
    await waitUntil(page, () => window.dorvaneTest.midiLoads === 1, { timeout: 20000 });
    assert.equal(await page.$eval('#c1501', (box) => box.value), expected.stdout);
    assert.equal(await page.$eval('#midiSummary', (e) => e.textContent), expected.stderr);
    // With the drums: the same as --drums.
    const withDrums = spawnSync(render, ['--to-score', '--drums', 'song.mid'], { cwd: work, encoding: 'utf8' });
    assert.match(withDrums.stderr, / 0 drum notes skipped/);
    await page.click('#midiDrums');
    await waitUntil(page, () => window.dorvaneTest.midiLoads === 2, { timeout: 20000 });
    assert.equal(await page.$eval('#c1501', (box) => box.value), withDrums.stdout);
    assert.equal(await page.$eval('#midiSummary', (e) => e.textContent), withDrums.stderr.trimEnd());
    await page.click('#midiDrums');
    await waitUntil(page, () => window.dorvaneTest.midiLoads === 3, { timeout: 20000 });
    assert.equal(await page.$eval('#c1501', (box) => box.value), expected.stdout);
    await drop(broken, 'broken.mid');
    await waitUntil(page, () => window.dorvaneTest.midiLoads === 4, { timeout: 20000 });
    assert.equal(await page.$eval('#c1501', (box) => box.value), expected.stdout);
    assert.equal(await page.$eval('#midiSummary', (e) => e.textContent), refused.stderr);
    // A name longer than the summary shows, of two-byte characters: cut between two of them.
    const longName = 'é'.repeat(200) + '.mid';
    await drop(song, longName);
    await waitUntil(page, () => window.dorvaneTest.midiLoads === 5, { timeout: 20000 });
    let shown = '';
    for (const character of longName) {
      if (Buffer.byteLength(shown + character) > 255) break;
      shown += character;
    }
    assert.equal(await page.$eval('#midiSummary', (e) => e.textContent),
      expected.stderr.replace(/^song\.mid/, `${shown}...`));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('files up to 16 MiB convert as dorvane-render converts them, a larger one is refused by name and limit', async () => {
    // Every track of a file busy with a few notes; the largest file read, all note-ons; a byte more.
    const manyTracks = manyTracksFile();
    const largest = largestMidiFile();
    const page = await openPage('seed=1');
    const chooser = await page.$('#midiFile');
    let loads = 0;
    for (const [name, bytes] of [['tracks.mid', manyTracks], ['largest.mid', largest],
      ['too-large.mid', Buffer.concat([largest, Buffer.from([0])])]]) {
      fs.writeFileSync(path.join(work, name), bytes);
      const expected = toScore(name);
      const before = await page.$eval('#c1501', (box) => box.value);
      await chooser.uploadFile(path.join(work, name));
      await waitUntil(page, (n) => window.dorvaneTest.midiLoads === n, { timeout: 60000 }, ++loads);
      assert.equal(await page.$eval('#midiSummary', (e) => e.textContent), expected.stderr, name);
      assert.equal(await page.$eval('#c1501', (box) => box.value), expected.status === 0 ? expected.stdout : before, name);
      if (name === 'too-large.mid') {
        assert.equal(expected.status, 1);
        assert.equal(expected.stderr, 'too-large.mid: larger than 16 MiB (16777216 bytes), the most a MIDI file may hold');
      } else {
        assert.equal(expected.status, 0, expected.stderr);
      }
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

// What the tap hears now: the loudest frequency, the share of the power within 10 Hz of it, and
// the peak sample.
async function listen(page) {
  return page.evaluate(() => {
    const tap = window.tap;
    const spectrum = new Float32Array(tap.frequencyBinCount);
    tap.getFloatFrequencyData(spectrum);
    const wave = new Float32Array(tap.fftSize);
    tap.getFloatTimeDomainData(wave);
    const binHz = tap.context.sampleRate / tap.fftSize;
    let loudest = 0;
    let total = 0;
    const power = Array.from(spectrum, (db) => 10 ** (db / 10));
    power.forEach((p, i) => {
      total += p;
      if (p > power[loudest]) loudest = i;
    });
    const near = Math.ceil(10 / binHz);
    let around = 0;
    for (let i = Math.max(0, loudest - near); i <= loudest + near && i < power.length; ++i) around += power[i];
    return { frequency: loudest * binHz, share: around / total, peak: Math.max(...wave.map(Math.abs)) };
  });
}

// The note keys of a keyboard as a user's tools find them.
async function keyOf(page, group, name) {
  const key = await page.$(`[role=group][aria-label="${group}"] [role=button][aria-label="${name}"]`);
  assert.ok(key, `${group}: key ${name}`);
  return key;
}

async function keyPoint(key) {
  const box = await key.boundingBox();
  return [box.x + box.width / 2, box.y + box.height - 8];
}

const pressedOf = (key) => key.evaluate((k) => k.getAttribute('aria-pressed'));

describe('the keyboards for every user', () => {
  test('three keyboards of 88 named keys, each over its drawn key', async () => {
    const page = await openPage('seed=1');
    const groups = await page.evaluate(() => Array.from(document.querySelectorAll('[role=group]'), (group) => {
      const keys = Array.from(group.querySelectorAll('[role=button]'));
      return {
        name: group.getAttribute('aria-label'),
        labels: keys.map((k) => k.getAttribute('aria-label')),
        pressed: keys.map((k) => k.getAttribute('aria-pressed')),
        transparent: keys.every((k) => getComputedStyle(k).backgroundColor === 'rgba(0, 0, 0, 0)'),
      };
    }));
    const names = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
    const expected = Array.from({ length: 88 }, (_, i) => names[(i + 9) % 12] + Math.floor((i + 9) / 12));
    assert.deepEqual(groups.map((g) => g.name), ['Play keyboard', 'FM keyboard', 'AM keyboard']);
    for (const g of groups) {
      assert.deepEqual(g.labels, expected, g.name);
      assert.equal(expected[0], 'A0');
      assert.equal(expected.at(-1), 'C8');
      assert.ok(g.pressed.every((p) => p === 'false'), g.name);
      assert.ok(g.transparent, `${g.name}: the drawing shows through`);
    }
    // The element under the middle of each drawn key is that key's.
    await page.setViewport({ width: 1000, height: 700 });
    const misplaced = await page.evaluate(() => {
      const wrong = [];
      for (let row = 0; row < 3; ++row) {
        for (let note = 9; note <= 96; ++note) {
          // The strip scrolls sideways where the page is narrower than the keys.
          document.querySelectorAll('[role=group]')[row].querySelectorAll('[role=button]')[note - 9]
            .scrollIntoView({ block: 'nearest', inline: 'nearest' });
          const [x, y] = window.dorvaneTestKeyCentre(row, note);
          const hit = document.elementFromPoint(x, y);
          if (hit?.getAttribute('aria-label') !== document.querySelectorAll('[role=group]')[row]
            .querySelectorAll('[role=button]')[note - 9].getAttribute('aria-label') || !hit.closest('[role=group]'))
            wrong.push(`${row}:${note}`);
        }
      }
      return wrong;
    });
    assert.deepEqual(misplaced, []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a pointer on A4 of the Play keyboard sounds 440 Hz, with no glissando, until it is let go anywhere; touch alike', async () => {
    const page = await openPage('seed=1', { tap: true });
    const a4 = await keyOf(page, 'Play keyboard', 'A4');
    const [x, y] = await keyPoint(a4);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.waitForFunction(() => window.dorvaneTest.flags?.[57] === 1, { timeout: 5000 });
    assert.equal(await pressedOf(a4), 'true');
    await waitForAudioTime(page, 0.4);
    const held = await listen(page);
    assert.ok(Math.abs(held.frequency - 440) < 6, `the loudest frequency is ${held.frequency} Hz`);
    // Dragged over other keys and off the keyboard, the note stays and no other one starts.
    const [cx, cy] = await keyPoint(await keyOf(page, 'Play keyboard', 'C5'));
    await page.mouse.move(cx, cy, { steps: 5 });
    await page.mouse.move(cx, 560, { steps: 3 });
    await waitForAudioTime(page, 0.15);
    const lit = (await flagsOf(page)).slice(0, 128).flatMap((f, n) => (f !== 0 ? [n] : []));
    assert.deepEqual(lit, [57]);
    assert.ok(Math.abs((await listen(page)).frequency - 440) < 6);
    await page.mouse.up();
    await page.waitForFunction(() => window.dorvaneTest.flags[57] === 0, { timeout: 5000 });
    assert.equal(await pressedOf(a4), 'false');
    await page.waitForFunction(() => {
      const wave = new Float32Array(window.tap.fftSize);
      window.tap.getFloatTimeDomainData(wave);
      return wave.every((v) => v === 0);
    }, { timeout: 5000, polling: 50 }).catch(() => assert.fail('the note sounds on after the release'));

    // A finger does the same.
    await page.touchscreen.touchStart(x, y);
    await page.waitForFunction(() => window.dorvaneTest.flags?.[57] === 1, { timeout: 5000 });
    await waitForAudioTime(page, 0.3);
    assert.ok(Math.abs((await listen(page)).frequency - 440) < 6);
    await page.touchscreen.touchMove(cx, cy);
    await page.touchscreen.touchEnd();
    await page.waitForFunction(() => window.dorvaneTest.flags[57] === 0 && window.dorvaneTest.flags[60] === 0,
      { timeout: 5000 });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('an FM key toggles by click, tap, Space, Enter and the right button, and changes the spectrum of a held note', async () => {
    const page = await openPage('seed=1', { tap: true });
    await setRange(page, 1308, 1200);  // an FM depth of 12 semitones
    const fm = await keyOf(page, 'FM keyboard', 'A4');
    const a4 = await keyOf(page, 'Play keyboard', 'A4');
    await page.mouse.move(...await keyPoint(a4));
    await page.mouse.down();
    await waitForAudioTime(page, 0.4);
    const plain = await listen(page);
    assert.ok(plain.share > 0.9, `a sine: ${plain.share} of the power at its frequency`);
    await page.mouse.up();
    const toggled = async (how, expected) => {
      await how();
      await page.waitForFunction((state) => window.dorvaneTest.flags?.[128 + 57] === (state === 'true' ? 1 : 0),
        { timeout: 5000 }, expected).catch(() => assert.fail(`the FM key is not ${expected}`));
      assert.equal(await pressedOf(fm), expected);
    };
    await page.setViewport({ width: 1000, height: 700 });
    const click = async () => page.mouse.click(...await keyPoint(fm));
    await toggled(click, 'true');
    await page.mouse.move(...await keyPoint(a4));
    await page.mouse.down();
    await waitForAudioTime(page, 0.4);
    const modulated = await listen(page);
    await page.mouse.up();
    assert.ok(modulated.share < plain.share - 0.2,
      `modulated: ${modulated.share} of the power at the loudest frequency, ${plain.share} without`);
    await toggled(click, 'false');
    await toggled(async () => page.touchscreen.tap(...await keyPoint(fm)), 'true');
    await fm.focus();
    await toggled(() => page.keyboard.press('Space'), 'false');
    await toggled(() => page.keyboard.press('Enter'), 'true');
    const [rx, ry] = await keyPoint(fm);
    await toggled(() => page.mouse.click(rx, ry, { button: 'right' }), 'false');
    // Space and Enter on a Play key sound it while held.
    await a4.focus();
    await page.keyboard.down('Space');
    await page.waitForFunction(() => window.dorvaneTest.flags?.[57] === 1, { timeout: 5000 });
    await page.keyboard.up('Space');
    await page.waitForFunction(() => window.dorvaneTest.flags[57] === 0, { timeout: 5000 });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the computer keys light their keys, and none plays inside the score box', async () => {
    const page = await openPage('seed=1');
    const c3 = await keyOf(page, 'Play keyboard', 'C3');
    await pressKey(page, 'KeyZ', true);
    await page.waitForFunction(() => window.dorvaneTest.flags?.[36] === 1, { timeout: 5000 });
    assert.equal(await pressedOf(c3), 'true');
    await pressKey(page, 'KeyZ', false);
    await page.waitForFunction(() => window.dorvaneTest.flags[36] === 0, { timeout: 5000 });
    assert.equal(await pressedOf(c3), 'false');
    await page.click('#c1501');
    await page.keyboard.type('zq1a;');
    await sleep(200);
    assert.equal(await page.$eval('#c1501', (box) => box.value), 'zq1a;');
    assert.deepEqual((await flagsOf(page)).filter((f) => f !== 0), []);
    assert.equal(await page.$$eval('[role=button][aria-pressed=true]', (keys) => keys.length), 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('the score box', () => {
  // dorvane-render's messages for a score, one a line: each one's line, column, kind and text.
  function renderMessage(score) {
    const file = path.join(work, 'message.txt');
    fs.writeFileSync(file, score);
    const run = spawnSync(render, ['-o', path.join(work, 'message.wav'), file], { encoding: 'utf8' });
    const messages = Array.from(run.stderr.matchAll(/^[^:]*:(\d+):(\d+): (\w+): (.*)$/mg),
      ([, line, column, kind, text]) => `line ${line}, column ${column}: ${kind}: ${text}`);
    assert.ok(messages.length > 0, run.stderr);
    return messages.join('\n');
  }

  const messageCases = [
    { name: 'an invalid score shows the error where it is and plays nothing', score: 'cde\nf$g', at: 5, error: true },
    { name: 'a warning shows where it is and the score plays', score: 'cd\ne#1f', at: 4, error: false },
    { name: 'a warning before an error shows both and selects the error', score: 'cd\ne#1f$g', at: 7, error: true },
  ];
  for (const c of messageCases) {
    test(c.name, async () => {
      const page = await openPage('seed=1');
      await page.click('#c1501');
      await page.keyboard.type(c.score);
      await page.click('#c1502');
      await page.waitForFunction(() => document.getElementById('score-messages').textContent !== '', { timeout: 5000 });
      const shown = await page.evaluate(() => {
        const box = document.getElementById('c1501');
        const alert = document.querySelector('[role=alert]#score-messages');
        return { text: alert.textContent, start: box.selectionStart, end: box.selectionEnd,
          focused: document.activeElement === box, invalid: box.getAttribute('aria-invalid') };
      });
      assert.equal(shown.text, renderMessage(c.score));
      assert.deepEqual([shown.start, shown.end], [c.at, c.at + 1]);
      assert.equal(shown.focused, true);
      assert.equal(shown.invalid, c.error ? 'true' : null);
      await sleep(300);
      assert.equal(await page.evaluate(() => window.dorvaneTest.running), !c.error);
      if (c.error) {
        await page.keyboard.type('a');
        assert.equal(await page.$eval('#c1501', (box) => box.getAttribute('aria-invalid')), null);
      }
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  // The colours the messages are shown in: an error in a red, a warning in a colour of its own,
  // whichever came before it.
  test('errors and warnings keep their own styles, one after the other', async () => {
    const page = await openPage('seed=1');
    const colourOf = async () => page.$eval('#score-messages', (e) => getComputedStyle(e).color
      .match(/\d+/g).slice(0, 3).map(Number));
    const red = ([r, g, b]) => r >= 150 && g <= 60 && b <= 60;
    const steps = [
      ['cd\ne#1f', 'warning'], ['cde\nf$g', 'error'], ['cd\ne#1f', 'warning'], ['cd\ne#1f$g', 'error'],
      ['cde\nf$g', 'error'], ['cd\ne#1f', 'warning'],
    ];
    const seen = { error: [], warning: [] };
    for (const [score, kind] of steps) {
      await page.$eval('#c1501', (box, text) => { box.value = text; }, score);
      await page.click('#c1502');
      await page.waitForFunction((t) => document.getElementById('score-messages').textContent === t,
        { timeout: 5000 }, renderMessage(score));
      await page.click('#c1503');
      seen[kind].push(await colourOf());
    }
    for (const colour of seen.error) assert.ok(red(colour), `an error in ${colour}`);
    for (const colour of seen.warning) {
      assert.ok(!red(colour), `a warning in ${colour}, not an error's red`);
      assert.notDeepEqual(colour, [0, 0, 0], 'a warning stands out from the text');
    }
    assert.deepEqual(new Set(seen.error.map(String)).size, 1, 'every error alike');
    assert.deepEqual(new Set(seen.warning.map(String)).size, 1, 'every warning alike');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('during playback the markers and the time advance, and the sounding notes are marked', async () => {
    const page = await openPage('seed=1');
    await page.evaluate(() => {
      window.seen = { status: [], marks: [] };
      new MutationObserver(() => window.seen.status.push(document.getElementById('playback').textContent))
        .observe(document.getElementById('playback'), { childList: true, characterData: true, subtree: true });
      new MutationObserver(() => window.seen.marks.push(Array.from(document.querySelectorAll('#scoreMirror mark'),
        (m) => m.textContent).join(','))).observe(document.getElementById('scoreMirror'), { childList: true, subtree: true });
    });
    await page.$eval('#c1501', (box) => { box.value = '#1[c2e2]#2d2#3r2'; });
    await page.click('#c1502');
    await page.waitForFunction(() => window.dorvaneTest.running, { timeout: 20000 });
    await page.waitForFunction(() => !window.dorvaneTest.running, { timeout: 20000 });
    await sleep(200);
    const seen = await page.evaluate(() => window.seen);
    const status = seen.status.filter((t, i) => t !== seen.status[i - 1]);
    assert.equal(status[0], '0:00');
    for (const t of ['#1 0:00', '#2 0:01', '#3 0:02']) assert.ok(status.includes(t), `${t} in ${status}`);
    assert.equal(status.at(-1), '#3 0:03');
    assert.equal(await page.$eval('#playback', (e) => e.textContent), '#3 0:03', 'the time stops at the end');
    const marks = seen.marks.filter((m, i) => m !== '' && m !== seen.marks[i - 1]);
    assert.deepEqual(marks, ['c2,e2', 'd2']);
    assert.equal(await page.$$eval('#scoreMirror mark', (m) => m.length), 0);
    await page.click('#c1502');
    await page.waitForFunction(() => window.dorvaneTest.running, { timeout: 20000 });
    assert.match(await page.$eval('#playback', (e) => e.textContent), /^(#1 )?0:00$/, 'the next Play starts at 0:00');
    await page.click('#c1503');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('the meter and the scope', () => {
  // The lit pixels of a canvas: those not of its dark background; in the scope, off its middle row.
  const litPixels = (page, id) => page.$eval(id, (canvas) => {
    const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const lit = { any: 0, red: 0, offMiddle: 0 };
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      if (r === 0x11 && g === 0x11 && b === 0x11) continue;
      lit.any += 1;
      if (r > 200 && g < 100 && b < 100) lit.red += 1;
      if (Math.abs(Math.floor(i / 4 / width) - (height - 1) / 2) > 2) lit.offMiddle += 1;
    }
    return lit;
  });
  const frames = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

  test('rest in silence, move with a key, show clipping with four voices', async () => {
    const page = await openPage('seed=1');
    assert.deepEqual(await page.$$eval('canvas[aria-label]', (c) => c.map((e) => e.getAttribute('aria-label'))),
      ['Level', 'Oscilloscope']);
    await frames(page);
    assert.equal((await litPixels(page, '#level')).any, 0, 'the meter at rest');
    assert.equal((await litPixels(page, '#scope')).offMiddle, 0, 'the scope at rest');
    await setRange(page, 1401, 50);  // an attack to half the ceiling: one voice stays below it
    await pressKey(page, 'KeyQ', true);
    await sleep(300);
    await frames(page);
    const level = await litPixels(page, '#level');
    assert.ok(level.any > 0 && level.red === 0, `one voice: ${JSON.stringify(level)}`);
    assert.ok((await litPixels(page, '#scope')).offMiddle > 0, 'the scope moves');
    await pressKey(page, 'KeyQ', false);
    await setRange(page, 1401, 100);
    await page.$eval('#c1501', (box) => { box.value = 'l1[o4cegb]'; });
    await page.click('#c1502');
    await sleep(400);
    await frames(page);
    assert.ok((await litPixels(page, '#level')).red > 0, 'four voices at the defaults clip');
    await page.click('#c1503');
    await page.waitForFunction(() => {
      const data = document.getElementById('level').getContext('2d').getImageData(0, 0, 240, 20).data;
      for (let i = 0; i < data.length; i += 4) if (data[i] !== 0x11 || data[i + 1] !== 0x11 || data[i + 2] !== 0x11) return false;
      return true;
    }, { timeout: 5000, polling: 100 }).catch(() => assert.fail('the meter does not come to rest'));
    assert.equal((await litPixels(page, '#scope')).offMiddle, 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

test('the sliders show their values in their units beside them and as dorvane-render\'s options', async () => {
  const page = await openPage('seed=1&lang=en');
  const valueOf = (id) => page.$eval(`#c${id}`, (range) => [range.getAttribute('aria-valuetext'),
    range.nextElementSibling.id === `value${range.id.slice(1)}` ? range.nextElementSibling.textContent : null,
    range.nextElementSibling.title]);
  const cases = [[1405, null, '0.20 s', '--release 20'], [1405, 55, '0.55 s', '--release 55'],
    [1303, 5, '-2 octaves', '--octave -2'], [1308, 150, '1.50 semitones', '--fm-depth 150'], [1201, 25, '25 %', '--duty 25']];
  for (const [id, position, value, option] of cases) {
    if (position !== null) await setRange(page, id, position);
    const text = `${value} (${option})`;
    assert.deepEqual(await valueOf(id), [text, value, text]);
  }
  assert.equal(await page.$eval('#c1308', (range) => range.getAttribute('aria-label')), 'FM depth');
  await page.close();
  // In Japanese, the names the window gives its controls.
  const ja = await openPage('seed=1&lang=ja');
  assert.equal(await ja.$eval('#c1308', (range) => range.getAttribute('aria-label')), '周波数変調 レベル');
  await ja.close();
});

test('a recording whose writes fail clears the record box, says so and offers no file as whole', async () => {
  // This page's downloads are let through to a folder of their own and each one is reported, so
  // that one saved unasked would be seen.
  const downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
  const context = await browser.createBrowserContext();
  const session = await browser.target().createCDPSession();
  const begun = [];
  const completed = [];
  session.on('Browser.downloadWillBegin', (event) => begun.push(event.suggestedFilename));
  session.on('Browser.downloadProgress', (event) => {
    if (event.state === 'completed') completed.push(event.guid);
  });
  await session.send('Browser.setDownloadBehavior',
    { behavior: 'allow', browserContextId: context.id, downloadPath: downloads, eventsEnabled: true });
  const limit = 4 * BlockBytes;
  const page = await openPage(`seed=1&recordingLimit=${limit}`, { context });
  await page.$eval('#c1501', (box) => { box.value = 'l1c'; });
  await page.click('#c1103');
  assert.equal(await page.$eval('#c1103', (box) => box.checked), true);
  await page.click('#c1502');
  await page.waitForFunction(() => !document.getElementById('c1103').checked, { timeout: 20000 })
    .catch(() => assert.fail('the record box stays ticked'));
  await page.waitForFunction(() => window.dorvaneTest.recordings.length === 1, { timeout: 20000 });
  assert.match(await page.$eval('#notice', (e) => e.textContent), /^The recording could not be written to the end/);
  const recording = await page.evaluate(() => {
    const r = window.dorvaneTest.recordings[0];
    return { whole: r.whole, size: r.bytes.byteLength, dataSize: new DataView(r.bytes.buffer).getUint32(40, true) };
  });
  assert.equal(recording.whole, false);
  assert.equal(recording.dataSize, recording.size - HeaderBytes, 'the file holds what its header says');
  assert.ok(recording.dataSize <= limit);
  const offered = await page.$eval('#recordings', (e) => e.textContent);
  assert.match(offered, /incomplete/);
  assert.equal(await page.$eval('#recordings a', (a) => a.download.endsWith('-incomplete.wav')), true);
  await sleep(1000);  // a download the page began itself would have been reported within this
  assert.deepEqual(begun, [], 'no download began unasked');
  assert.deepEqual(fs.readdirSync(downloads), [], 'no file arrived unasked');
  // Asked for, the file offered arrives, whole as far as it was written.
  await page.click('#recordings a');
  const deadline = Date.now() + 10000;
  while (completed.length === 0 && Date.now() < deadline) await sleep(50);
  assert.equal(begun.length, 1);
  assert.match(begun[0], /-incomplete\.wav$/);
  assert.deepEqual(fs.readdirSync(downloads), [begun[0]]);
  assert.equal(fs.statSync(path.join(downloads, begun[0])).size, recording.size);
  await page.close();
  await session.detach();
  await context.close();
});

describe('without the test parameter', () => {
  test('no test hooks, and over many recordings the heap stays flat and one download is kept', async (t) => {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    // The downloads' addresses as the page makes and revokes them.
    await page.evaluateOnNewDocument(() => {
      const urls = { made: [], revoked: [] };
      window.recordingUrls = urls;
      const make = URL.createObjectURL.bind(URL);
      const revoke = URL.revokeObjectURL.bind(URL);
      URL.createObjectURL = (blob) => {
        const url = make(blob);
        urls.made.push(url);
        return url;
      };
      URL.revokeObjectURL = (url) => {
        urls.revoked.push(url);
        revoke(url);
      };
    });
    await page.goto(`${origin}/index.html?seed=1`, { waitUntil: 'load' });
    await page.waitForSelector('#c1502');
    assert.deepEqual(await page.evaluate(() => [typeof window.dorvaneTest, typeof window.dorvaneTestKeyCentre]),
      ['undefined', 'undefined']);
    await page.$eval('#c1501', (box) => { box.value = 'l1c'; });

    // A quarter of a second of each note recorded: about 190 kB a file.
    let made = 0;
    const record = async (count) => {
      let bytes = 0;
      for (let i = 0; i < count; ++i) {
        await page.click('#c1103');
        await page.click('#c1502');
        await sleep(250);
        await page.click('#c1103');
        made += 1;
        await waitUntil(page, (n) => window.recordingUrls.made.length === n, { timeout: 20000 }, made);
        bytes += Number(/\((\d+) bytes\)/.exec(await page.$eval('#recordings', (e) => e.textContent))[1]);
      }
      return bytes;
    };
    const session = await page.createCDPSession();
    const heap = async () => {
      await session.send('HeapProfiler.collectGarbage');
      const usage = await session.send('Runtime.getHeapUsage');
      return usage.usedSize + usage.backingStorageSize;
    };
    await record(3);
    const before = await heap();
    const recorded = await record(20);
    const growth = (await heap()) - before;
    t.diagnostic(`heap growth ${growth} bytes over ${recorded} bytes of recordings`);
    assert.ok(recorded > 2e6, `the recordings hold ${recorded} bytes`);
    assert.ok(growth < recorded / 10, `the heap grew by ${growth} bytes over ${recorded} bytes of recordings`);

    // Every download but the last is revoked; the last one is the one offered.
    const urls = await page.evaluate(() => window.recordingUrls);
    assert.deepEqual(urls.revoked, urls.made.slice(0, -1));
    assert.deepEqual(await page.$$eval('#recordings a', (links) => links.map((a) => a.href)), [urls.made.at(-1)]);
    const fetched = await page.evaluate(async (old, last) => {
      const gone = await fetch(old).then(() => false, () => true);
      return { gone, last: (await (await fetch(last)).arrayBuffer()).byteLength };
    }, urls.made[0], urls.made.at(-1));
    assert.equal(fetched.gone, true, 'a revoked download cannot be read');
    assert.ok(fetched.last > 44);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

// A stand-in for the browser's Web MIDI, set up before the page's script runs: inputs that can be
// plugged in and out and made to send, and the answer to the page's request.
function fakeMidi(answer, inputNames) {
  const inputs = new Map();
  const access = { inputs, outputs: new Map(), onstatechange: null, sysexEnabled: false };
  const fake = {
    requests: [],
    plug(id, name) {
      const input = { id, name, type: 'input', state: 'connected', connection: 'closed', onmidimessage: null };
      inputs.set(id, input);
      access.onstatechange?.({ port: input });
    },
    unplug(id) {
      const input = inputs.get(id);
      input.state = 'disconnected';
      inputs.delete(id);
      access.onstatechange?.({ port: input });
    },
    send(id, bytes) {
      inputs.get(id).onmidimessage?.({ data: Uint8Array.from(bytes) });
    },
  };
  window.fakeMidi = fake;
  // The browser's standing answer for the site: allowed, refused, or to be asked ('prompt').
  const standing = { grant: 'granted', refuse: 'denied', prompt: 'prompt' }[answer] ?? 'prompt';
  const query = navigator.permissions.query.bind(navigator.permissions);
  navigator.permissions.query = (descriptor) =>
    (descriptor?.name === 'midi' ? Promise.resolve({ state: standing }) : query(descriptor));
  inputNames.forEach((name, i) => fake.plug(String(i + 1), name));
  if (answer === 'missing') {
    delete Navigator.prototype.requestMIDIAccess;
    return;
  }
  navigator.requestMIDIAccess = (options) => {
    fake.requests.push(options);
    return answer === 'refuse' ? Promise.reject(new DOMException('refused', 'NotAllowedError')) : Promise.resolve(access);
  };
}

describe('MIDI input', () => {
  test('a note-on from an input sounds as its score does in dorvane-render; controllers move sliders and lists', async () => {
    const page = await openPage('seed=1&capture', { init: `(${fakeMidi})('grant', ['Fake Keys'])` });
    await waitUntil(page, () => window.dorvaneTest.midiInputs !== null, { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => window.fakeMidi.requests), [{ sysex: false }]);
    assert.equal(await page.$eval('#midiInputs', (e) => e.textContent), 'MIDI inputs: Fake Keys');
    // MIDI 69 at full velocity is the program's note 57, A at 440 Hz: o4a.
    await page.evaluate(() => window.fakeMidi.send('1', [0x90, 69, 127]));
    await waitUntil(page, () => window.dorvaneTest.flags?.[57] === 1, { timeout: 5000 });
    const blocks = 12;
    const actual = await soundFromStart(page, blocks);
    assertSameSamples(actual, wavFrames(renderNative('midi-a', 'o4a1', ['--seed', '1']).bytes, blocks), 'MIDI note');
    await page.evaluate(() => window.fakeMidi.send('1', [0x80, 69, 0]));
    await waitUntil(page, () => window.dorvaneTest.flags?.[57] === 0, { timeout: 5000 });
    // The level slider, both shape sliders, and the voice and FM lists.
    await page.evaluate(() => {
      for (const m of [[0xB0, 7, 64], [0xB3, 74, 127], [0xC0, 3], [0xC1, 5]]) window.fakeMidi.send('1', m);
    });
    await waitUntil(page, () => document.getElementById('c1307').selectedIndex === 5, { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => ['c1302', 'c1201', 'c1202'].map((id) => document.getElementById(id).value)),
      ['50', '99', '99']);
    assert.equal(await page.$eval('#c1301', (e) => e.selectedIndex), 3);
    assert.equal(await page.$eval('#notice', (e) => e.textContent), '');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('an input plugged in appears in the list and plays; one unplugged goes', async () => {
    const page = await openPage('seed=1', { init: `(${fakeMidi})('grant', [])` });
    await waitUntil(page, () => window.dorvaneTest.midiInputs !== null, { timeout: 5000 });
    assert.equal(await page.$eval('#midiInputs', (e) => e.textContent), 'MIDI inputs: none connected');
    await page.evaluate(() => window.fakeMidi.plug('a', 'Pad'));
    await page.evaluate(() => window.fakeMidi.plug('b', 'Piano'));
    assert.equal(await page.$eval('#midiInputs', (e) => e.textContent), 'MIDI inputs: Pad, Piano');
    await page.evaluate(() => window.fakeMidi.send('b', [0x90, 60, 100]));
    await waitUntil(page, () => window.dorvaneTest.flags?.[48] === 1, { timeout: 5000 });
    await page.evaluate(() => window.fakeMidi.unplug('a'));
    assert.equal(await page.$eval('#midiInputs', (e) => e.textContent), 'MIDI inputs: Piano');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('where the browser would ask, the page asks at the first key, not as it loads', async () => {
    const page = await openPage('seed=1', { init: `(${fakeMidi})('prompt', ['Fake Keys'])` });
    await sleep(300);
    assert.deepEqual(await page.evaluate(() => window.fakeMidi.requests), [], 'no request as the page loads');
    await pressKey(page, 'KeyZ', true);
    await waitUntil(page, () => window.dorvaneTest.midiInputs !== null, { timeout: 5000 });
    await pressKey(page, 'KeyZ', false);
    assert.deepEqual(await page.evaluate(() => window.fakeMidi.requests), [{ sysex: false }]);
    assert.equal(await page.$eval('#midiInputs', (e) => e.textContent), 'MIDI inputs: Fake Keys');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  for (const [answer, text] of [
    ['refuse', 'Web MIDI access was refused, so a MIDI keyboard cannot play Dorvane here.'],
    ['missing', 'This browser has no Web MIDI, so a MIDI keyboard cannot play Dorvane here.'],
  ]) {
    test(`Web MIDI ${answer === 'refuse' ? 'refused' : 'missing'} is said plainly and the keyboard still plays`, async () => {
      const page = await openPage('seed=1', { init: `(${fakeMidi})('${answer}', [])` });
      await waitUntil(page, () => document.getElementById('midiInputs').textContent !== '', { timeout: 5000 });
      assert.equal(await page.$eval('#midiInputs', (e) => e.textContent), text);
      await pressKey(page, 'KeyZ', true);
      await waitUntil(page, () => window.dorvaneTest.flags?.[36] === 1, { timeout: 5000 });
      await pressKey(page, 'KeyZ', false);
      assert.equal(await page.$eval('#midiInputs', (e) => e.textContent), text, 'asked again at the key, refused again');
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

// The page in real headless Chromium, against dorvane-render as the oracle: the same score,
// settings and seed give the same recording; keys, clicks and sliders sound as the program does.
//
// node browser.test.mjs   with DORVANE_SITE (build/web/site) and DORVANE_RENDER (the native
// dorvane-render) in the environment.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import puppeteer from 'puppeteer-core';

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

function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (dir !== '' && fs.existsSync(candidate)) return candidate;
  }
  throw new Error(`${name} not found on PATH`);
}

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm' };

function serve(root) {
  return new Promise((resolve) => {
    const s = http.createServer((request, response) => {
      const name = path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '');
      const file = path.join(root, name === '' ? 'index.html' : name);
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

// dorvane-render's file for a score; also its marker lines.
function renderNative(name, score, options) {
  const scoreFile = path.join(work, `${name}.txt`);
  const output = path.join(work, `${name}.wav`);
  fs.writeFileSync(scoreFile, score);
  const markers = execFileSync(render, [...options, '--markers', '-o', output, scoreFile], { encoding: 'utf8' });
  return { bytes: fs.readFileSync(output), markers: markers.split('\n').filter((l) => l !== '').map((l) => l.split(' ')[1]) };
}

async function openPage(query) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.errors = errors;
  await page.goto(`${origin}/index.html?${query}`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.dorvaneTest.ready, { timeout: 20000 });
  assert.equal(await page.$eval('#notice', (e) => e.textContent), '');
  return page;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The captured blocks from the first one with sound, as one Int16Array of stereo frames.
async function soundFromStart(page, blocks) {
  await page.waitForFunction((n) => {
    const b = window.dorvaneTest.blocks;
    const first = b.findIndex((block) => block.some((v) => v !== 0));
    return first >= 0 && b.length >= first + n;
  }, { timeout: 20000 }, blocks);
  const samples = await page.evaluate((n) => {
    const b = window.dorvaneTest.blocks;
    const first = b.findIndex((block) => block.some((v) => v !== 0));
    return b.slice(first, first + n).flatMap((block) => Array.from(block));
  }, blocks);
  return Int16Array.from(samples);
}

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

async function flagsOf(page) {
  return page.evaluate(() => Array.from(window.dorvaneTest.flags ?? []));
}

// The colour of the canvas at a client point: [r, g, b].
async function pixel(page, x, y) {
  return page.$eval('#keyboards', (canvas, px, py) => Array.from(canvas.getContext('2d').getImageData(px, py, 1, 1).data.slice(0, 3)), x, y);
}

before(async () => {
  server = await serve(path.resolve(site));
  origin = `http://127.0.0.1:${server.address().port}`;
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
    `--user-data-dir=${fs.mkdtempSync(path.join(work, 'profile-'))}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: findOnPath('chromium'), headless: true, args, protocolTimeout: 60000 });
  // The record box's download stays in the page; nothing is saved to disk.
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'deny' });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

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
      await page.$eval('#c1501', (box, text) => { box.value = text; }, c.score);
      await page.click('#c1103');
      await page.click('#c1502');
      await page.waitForFunction(() => window.dorvaneTest.running, { timeout: 20000 });
      await page.waitForFunction(() => !window.dorvaneTest.running, { timeout: 120000 });
      await page.click('#c1103');
      await page.waitForFunction(() => window.dorvaneTest.recordings.length === 1, { timeout: 20000 });
      const recording = await page.evaluate(async () => {
        const r = window.dorvaneTest.recordings[0];
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', r.bytes));
        return { name: r.name, size: r.bytes.byteLength, digest: Array.from(digest) };
      });
      assert.match(recording.name, /^-?\d+\.wav$/);
      assert.equal(recording.size, expected.bytes.length, 'file size');
      assert.equal(Buffer.from(recording.digest).toString('hex'),
        crypto.createHash('sha256').update(expected.bytes).digest('hex'), 'the recording equals dorvane-render\'s file');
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
    const page = await openPage('seed=1');
    await setRange(page, 1405, 0);  // releases end at once, so the 16-note limit never drops a key
    for (const [code, note] of keyNotes) {
      await pressKey(page, code, true);
      await page.waitForFunction((n) => window.dorvaneTest.flags?.[n] === 1, { timeout: 5000 }, note)
        .catch(() => assert.fail(`${code} does not light note ${note}`));
      const lit = (await flagsOf(page)).slice(0, 128).flatMap((f, n) => (f !== 0 ? [n] : []));
      assert.deepEqual(lit, [note], `${code}: the lit keys of the top keyboard`);
      await pressKey(page, code, false);
      await page.waitForFunction((n) => window.dorvaneTest.flags?.[n] === 0, { timeout: 5000 }, note);
      await sleep(50);  // two refills: the release has ended
    }
    assert.equal(await page.$eval('#c1406', (e) => e.textContent), '   ');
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

describe('the drawn keyboards', () => {
  test('a left press on a key sounds it and lights it, the release unlights it', async () => {
    const page = await openPage('seed=1&capture');
    const [x, y] = await page.evaluate(() => window.dorvaneTestKeyCentre(0, 57));
    assert.deepEqual(await pixel(page, x, y), [255, 255, 255]);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.waitForFunction(() => window.dorvaneTest.flags?.[57] === 1, { timeout: 5000 });
    await sleep(100);
    assert.deepEqual(await pixel(page, x, y), [0, 0, 0], 'the lit white key is drawn black');
    const blocks = 12;
    const actual = await soundFromStart(page, blocks);
    await page.mouse.up();
    await page.waitForFunction(() => window.dorvaneTest.flags?.[57] === 0, { timeout: 5000 });
    await sleep(100);
    assert.deepEqual(await pixel(page, x, y), [255, 255, 255]);
    assertSameSamples(actual, wavFrames(renderNative('click-a', 'o4a1', ['--seed', '1']).bytes, blocks), 'click');

    // A right press toggles a black key of the AM keyboard, drawn white while on.
    const [bx, by] = await page.evaluate(() => window.dorvaneTestKeyCentre(2, 61));
    assert.deepEqual(await pixel(page, bx, by), [0, 0, 0]);
    await page.mouse.click(bx, by, { button: 'right' });
    await page.waitForFunction(() => window.dorvaneTest.flags?.[2 * 128 + 61] === 1, { timeout: 5000 });
    await sleep(100);
    assert.deepEqual(await pixel(page, bx, by), [255, 255, 255]);
    await page.mouse.click(bx, by, { button: 'right' });
    await page.waitForFunction(() => window.dorvaneTest.flags?.[2 * 128 + 61] === 0, { timeout: 5000 });
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

test('an invalid score plays nothing', async () => {
  const page = await openPage('seed=1&capture');
  await page.$eval('#c1501', (box) => { box.value = 'cde$'; });
  await page.click('#c1502');
  await sleep(500);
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
  await page.goto(`${origin}/index.html?seed=1&capture`, { waitUntil: 'load' });
  await page.waitForFunction(() => document.getElementById('notice').textContent !== '', { timeout: 20000 });
  assert.equal(await page.$eval('#notice', (e) => e.textContent),
    'This browser does not play sound at 192000 Hz (it offers 48000 Hz), so Dorvane does not play here.');
  await pressKey(page, 'KeyZ', true);
  await page.$eval('#c1501', (box) => { box.value = 'c'; });
  await page.click('#c1502');
  await sleep(300);
  assert.deepEqual(await page.evaluate(() => [window.dorvaneTest.ready, window.dorvaneTest.blocks.length]), [false, 0]);
  await page.close();
});

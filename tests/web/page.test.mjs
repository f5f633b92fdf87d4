// The page's design in headless Chromium: its layout at a phone's, a tablet's and two desktops'
// sizes in both languages, accessibility by axe-core in light and dark, fingers on the keys, the
// site offline once visited, installable, and served from a sub-path.
//
// node page.test.mjs   with DORVANE_SITE (build/web/site), DORVANE_RENDER (the native
// dorvane-render) and DORVANE_ARTEFACTS (a folder for the screenshots) in the environment.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { closeSite, openSite, serve } from './chromium.mjs';
import { soundFromStart, waitUntil } from './waiting.mjs';

const site = path.resolve(process.env.DORVANE_SITE ?? '');
const render = process.env.DORVANE_RENDER;
const artefacts = process.env.DORVANE_ARTEFACTS;
assert.ok(fs.existsSync(path.join(site, 'index.html')), 'DORVANE_SITE: the built page');
assert.ok(render && fs.existsSync(render), 'DORVANE_RENDER: the native dorvane-render');
assert.ok(artefacts, 'DORVANE_ARTEFACTS: the folder for the screenshots');
fs.mkdirSync(artefacts, { recursive: true });
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvane-page-'));
let server = null;
let origin = '';
let browser = null;

before(async () => {
  ({ server, origin, browser } = await openSite(site, work));
});

after(() => closeSite({ server, browser }, work));

const sizes = [
  { name: 'phone', width: 390, height: 844, touch: true },
  { name: 'tablet', width: 768, height: 1024, touch: true },
  { name: 'laptop', width: 1366, height: 768, touch: false },
  { name: 'desktop', width: 1920, height: 1080, touch: false },
];

// The page with its test hooks at a size, language and colour scheme, in a browser context of its
// own (so that no service worker of another test serves it), or in the browser's own, which is not
// incognito.
async function openAt(size, lang, { scheme = 'light', at = origin, query = '', incognito = true } = {}) {
  const context = incognito ? await browser.createBrowserContext() : browser.defaultBrowserContext();
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') page.errors.push(message.text());
  });
  await page.setViewport({ width: size.width, height: size.height, isMobile: size.touch, hasTouch: size.touch });
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
  await page.goto(`${at}/index.html?test&seed=1&lang=${lang}${query}`, { waitUntil: 'load' });
  await waitUntil(page, () => window.dorvaneTest.ready, { timeout: 20000 });
  page.closeAll = async () => (incognito ? context.close() : page.close());
  return page;
}

// What the layout checks measure, in the page: its width, the Play keys, every other visible
// control (the drawn keys apart: they lie over one another as a keyboard's keys do), the pairs of
// them that overlap, and each slider's value beside it.
function measure() {
  const box = (e) => e.getBoundingClientRect();
  const seen = (e) => {
    const r = box(e);
    return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== 'hidden';
  };
  const name = (e) => e.id || e.getAttribute('aria-label') || e.textContent.trim().slice(0, 20) || e.tagName;
  const controls = Array.from(document.querySelectorAll('button, input, select, textarea, a[href], [role=button]'))
    .filter((e) => !e.classList.contains('key') && seen(e));
  const overlaps = [];
  for (let i = 0; i < controls.length; ++i) {
    for (let j = i + 1; j < controls.length; ++j) {
      const [a, b] = [box(controls[i]), box(controls[j])];
      if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5)
        overlaps.push(`${name(controls[i])} / ${name(controls[j])}`);
    }
  }
  const play = document.querySelectorAll('[role=group]')[0];
  const whites = Array.from(play.querySelectorAll('.key:not(.black)'), box);
  const blacks = Array.from(play.querySelectorAll('.key.black'), box);
  const sliders = Array.from(document.querySelectorAll('input[type=range]'), (range) => {
    const value = document.getElementById(`value${range.id.slice(1)}`);
    const [r, v] = [box(range), value ? box(value) : null];
    return {
      id: range.id,
      beside: v !== null && seen(value) && value.textContent !== '' && v.left >= r.right - 0.5 && v.left - r.right < 24 &&
        v.top < r.bottom && r.top < v.bottom && v.right <= innerWidth,
    };
  });
  return {
    documentWidth: document.documentElement.scrollWidth,
    viewportWidth: innerWidth,
    whiteKey: { width: Math.min(...whites.map((r) => r.width)), height: Math.min(...whites.map((r) => r.height)) },
    blackKeyHeight: Math.min(...blacks.map((r) => r.height)),
    small: controls.filter((e) => box(e).width < 24 || box(e).height < 24).map((e) => `${name(e)} ${box(e).width}x${box(e).height}`),
    overlaps,
    sliders,
  };
}

describe('the layout', () => {
  for (const size of sizes) {
    for (const lang of ['en', 'ja']) {
      test(`${size.name} ${size.width}x${size.height}, ${lang}: no sideways scroll, keys and controls large enough, none overlapping, every slider's value beside it`, async () => {
        const page = await openAt(size, lang);
        await page.screenshot({ path: path.join(artefacts, `page-${size.width}x${size.height}-${lang}.png`), fullPage: true });
        const m = await page.evaluate(measure);
        assert.ok(m.documentWidth <= m.viewportWidth, `the document is ${m.documentWidth} px wide in ${m.viewportWidth}`);
        assert.ok(m.whiteKey.height >= 44 && m.blackKeyHeight >= 24, `keys ${JSON.stringify(m.whiteKey)}, black ${m.blackKeyHeight}`);
        if (size.name === 'phone') assert.ok(m.whiteKey.width >= 28, `white keys ${m.whiteKey.width} px wide on a phone`);
        assert.deepEqual(m.small, [], 'controls under 24 by 24 CSS px');
        assert.deepEqual(m.overlaps, [], 'controls over one another');
        assert.equal(m.sliders.length, 14);
        assert.deepEqual(m.sliders.filter((s) => !s.beside).map((s) => s.id), [], 'sliders without their value beside them');
        assert.equal(await page.evaluate(() => document.documentElement.lang), lang);
        assert.deepEqual(page.errors, []);
        await page.closeAll();
      });
    }
  }

  test('on a phone the octave buttons reach all 88 keys of each keyboard', async () => {
    const page = await openAt(sizes[0], 'en');
    // Whether a key lies whole inside the strip's visible part.
    const shown = (row, index) => page.evaluate((r, i) => {
      const strip = document.getElementById('key-strip').getBoundingClientRect();
      const key = document.querySelectorAll('[role=group]')[r].querySelectorAll('[role=button]')[i].getBoundingClientRect();
      return key.left >= strip.left - 0.5 && key.right <= strip.right + 0.5;
    }, row, index);
    for (const row of [0, 1, 2]) assert.equal(await shown(row, 0), false, 'A0 is out of view at first');
    for (const [button, index] of [['#octave-down', 0], ['#octave-up', 87]]) {
      for (let i = 0; i < 10; ++i) await page.click(button);
      for (const row of [0, 1, 2]) assert.equal(await shown(row, index), true, `row ${row}, key ${index} after ${button}`);
    }
    await page.closeAll();
  });

  test('the language switch changes the labels and the accessible names, and ?lang keeps it', async () => {
    const page = await openAt(sizes[2], 'en');
    const names = () => page.evaluate(() => ({
      lang: document.documentElement.lang,
      heading: document.getElementById('fm-heading').textContent,
      depth: document.getElementById('c1308').getAttribute('aria-label'),
      label: document.querySelector('label[for=c1308]').textContent,
      wave: document.getElementById('c1301').options[1].textContent,
      keys: document.querySelectorAll('[role=group]')[0].getAttribute('aria-label'),
      address: location.search,
    }));
    assert.deepEqual({ ...(await names()), address: undefined },
      { lang: 'en', heading: 'FM', depth: 'FM depth', label: 'Depth', wave: 'Square', keys: 'Play keyboard', address: undefined });
    await page.click('#language');
    const ja = await names();
    assert.deepEqual({ ...ja, address: undefined },
      { lang: 'ja', heading: '周波数変調', depth: '周波数変調 レベル', label: 'レベル', wave: '方形波', keys: '演奏の鍵盤', address: undefined });
    assert.match(ja.address, /lang=ja/);
    await page.closeAll();
  });
});

test('without ?lang the labels follow the browser\'s first language', async () => {
  for (const [languages, expected] of [[['ja-JP', 'en'], 'ja'], [['en-GB', 'ja'], 'en'], [['de'], 'en'], [['ja'], 'ja']]) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.evaluateOnNewDocument((list) => {
      Object.defineProperty(Navigator.prototype, 'languages', { get: () => list });
      Object.defineProperty(Navigator.prototype, 'language', { get: () => list[0] });
    }, languages);
    await page.goto(`${origin}/index.html?test&seed=1`, { waitUntil: 'load' });
    await waitUntil(page, () => window.dorvaneTest.ready, { timeout: 20000 });
    const shown = await page.evaluate(() => [document.documentElement.lang, document.getElementById('c1303').getAttribute('aria-label')]);
    assert.deepEqual(shown, [expected, expected === 'ja' ? 'オシレータ オクターブ' : 'Oscillator octave'], languages.join(','));
    await context.close();
  }
});

describe('accessibility', () => {
  for (const size of [sizes[2], sizes[0]]) {
    for (const lang of ['en', 'ja']) {
      for (const scheme of ['light', 'dark']) {
        test(`axe-core, WCAG 2.2 A and AA: ${size.name}, ${lang}, ${scheme}, with the guide open`, async () => {
          const page = await openAt(size, lang, { scheme });
          await page.click('#help-button');
          await waitUntil(page, () => document.querySelector('#help h1') !== null, { timeout: 10000, what: 'the guide' });
          await page.evaluate(axeSource);
          const violations = await page.evaluate(async () => {
            const result = await window.axe.run(document, {
              runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'] },
            });
            return result.violations.map((v) => `${v.id}: ${v.nodes.slice(0, 5).map((n) => n.target.join(' ')).join(', ')}`);
          });
          assert.deepEqual(violations, []);
          await page.closeAll();
        });
      }
    }
  }
});

// dorvane-render's file for a score.
function renderNative(name, score, options = ['--seed', '1']) {
  const scoreFile = path.join(work, `${name}.txt`);
  const output = path.join(work, `${name}.wav`);
  fs.writeFileSync(scoreFile, score);
  execFileSync(render, [...options, '-o', output, scoreFile]);
  return fs.readFileSync(output);
}

const HeaderBytes = 44;
const BlockBytes = 4000 * 4;

test('three fingers on three keys sound three voices; lifting one ends only its note', async () => {
  const page = await openAt(sizes[0], 'en', { query: '&capture' });
  const points = await page.evaluate(() => [48, 52, 55].map((note, i) => {
    const [x, y] = window.dorvaneTestKeyCentre(0, note);
    return { x, y, id: i + 1 };
  }));
  const session = await page.createCDPSession();
  await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points });
  const lit = () => page.evaluate(() => [48, 52, 55].map((n) => window.dorvaneTest.flags?.[n] ?? 0));
  await waitUntil(page, () => [48, 52, 55].every((n) => window.dorvaneTest.flags?.[n] === 1), { timeout: 5000, what: 'three keys lit' });
  // The chord as the renderer plays it from a score: the three voices together.
  const blocks = 6;
  const expected = renderNative('chord', 'o4[c1e1g1]');
  const actual = await soundFromStart(page, blocks);
  const wanted = new Int16Array(expected.buffer.slice(expected.byteOffset + HeaderBytes, expected.byteOffset + HeaderBytes + blocks * BlockBytes));
  assert.equal(actual.length, wanted.length);
  assert.ok(actual.every((v, i) => v === wanted[i]), 'three fingers sound as the three notes of the score');
  // The middle finger lifts: its note ends, the other two hold.
  await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [points[1]] });
  await waitUntil(page, () => window.dorvaneTest.flags?.[52] === 0, { timeout: 5000, what: 'E4 let go' });
  assert.deepEqual(await lit(), [1, 0, 1]);
  await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [points[0], points[2]] });
  await waitUntil(page, () => [48, 52, 55].every((n) => window.dorvaneTest.flags?.[n] === 0), { timeout: 5000, what: 'all let go' });
  // The mouse keeps one voice: a press and a second press elsewhere hold one key only.
  const [x, y] = await page.evaluate(() => window.dorvaneTestKeyCentre(0, 57));
  await page.mouse.move(x, y);
  await page.mouse.down();
  await waitUntil(page, () => window.dorvaneTest.flags?.[57] === 1, { timeout: 5000 });
  await page.mouse.up();
  await waitUntil(page, () => window.dorvaneTest.flags?.[57] === 0, { timeout: 5000 });
  assert.deepEqual(page.errors, []);
  await page.closeAll();
});

// The score played with the record box ticked; the recording's bytes.
async function record(page, score) {
  await page.$eval('#c1501', (box, text) => { box.value = text; }, score);
  await page.click('#c1103');
  await page.click('#c1502');
  await waitUntil(page, () => window.dorvaneTest.running, { timeout: 20000, what: 'the score to play' });
  await waitUntil(page, () => !window.dorvaneTest.running, { timeout: 60000, what: 'the score to end' });
  await page.click('#c1103');
  await waitUntil(page, () => window.dorvaneTest.recordings.length === 1, { timeout: 20000, what: 'the recording' });
  return Buffer.from(await page.evaluate(() => Array.from(new Uint8Array(window.dorvaneTest.recordings[0].bytes))));
}

test('once visited, the page loads, plays, records and shows the guide with the network off', async () => {
  // A server of its own, closed after the first visit: nothing answers any more.
  const own = await serve(site);
  const at = `http://127.0.0.1:${own.address().port}`;
  const page = await openAt(sizes[2], 'en', { at });
  await page.evaluate(() => navigator.serviceWorker.ready);
  await new Promise((resolve) => own.close(resolve));
  own.closeAllConnections?.();
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: 'load' });
  await waitUntil(page, () => window.dorvaneTest.ready, { timeout: 20000, what: 'the page offline' });
  assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
  const score = 't240o4l8cegb>c';
  const bytes = await record(page, score);
  assert.ok(bytes.equals(renderNative('offline', score)), 'the recording offline equals dorvane-render\'s file');
  await page.click('#help-button');
  await waitUntil(page, () => document.querySelector('#help h1') !== null, { timeout: 10000, what: 'the guide offline' });
  assert.deepEqual(page.errors, []);
  await page.closeAll();
});

test('a new build\'s service worker replaces the old one\'s cache', async () => {
  // The same site, but for the version its worker is built with.
  const rewrite = { bytes: (name, bytes) => bytes };
  const own = await serve(site, { rewrite });
  const page = await openAt(sizes[2], 'en', { at: `http://127.0.0.1:${own.address().port}` });
  await page.evaluate(() => navigator.serviceWorker.ready);
  const names = () => page.evaluate(() => caches.keys());
  const [first] = await names();
  assert.match(first, /^dorvane-[0-9a-f]{16}$/);
  assert.deepEqual(await names(), [first]);
  rewrite.bytes = (name, bytes) => (name === 'service-worker.js'
    ? Buffer.from(bytes.toString('utf8').replace(/const Version = '[0-9a-f]+';/, "const Version = 'feedfacefeedface';")) : bytes);
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  await waitUntil(page, async () => {
    const keys = await caches.keys();
    return keys.length === 1 && keys[0] === 'dorvane-feedfacefeedface';
  }, { timeout: 20000, polling: 100, what: 'the new cache alone' });
  assert.deepEqual(page.errors, []);
  await page.closeAll();
  own.close();
});

test('Chromium finds the page installable', async () => {
  const page = await openAt(sizes[2], 'en', { incognito: false });
  await page.evaluate(() => navigator.serviceWorker.ready);
  const session = await page.createCDPSession();
  const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  const manifest = await session.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, []);
  await page.closeAll();
});

test('served under /some/path/ the site plays, asking for nothing outside it', async () => {
  const requests = [];
  const nested = await serve(site, { prefix: '/some/path/', requests });
  const at = `http://127.0.0.1:${nested.address().port}/some/path`;
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${at}/?test&seed=1&capture`, { waitUntil: 'load' });
  await waitUntil(page, () => window.dorvaneTest.ready, { timeout: 20000 });
  await page.evaluate(() => navigator.serviceWorker.ready);
  const blocks = 6;
  await page.$eval('#c1501', (box) => { box.value = 'o4a1'; });
  await page.click('#c1502');
  const actual = await soundFromStart(page, blocks);
  const expected = renderNative('nested', 'o4a1');
  const wanted = new Int16Array(expected.buffer.slice(expected.byteOffset + HeaderBytes, expected.byteOffset + HeaderBytes + blocks * BlockBytes));
  assert.ok(actual.every((v, i) => v === wanted[i]), 'the score sounds as dorvane-render renders it');
  assert.deepEqual(requests.filter((r) => !r.startsWith('/some/path/')), []);
  assert.deepEqual(errors, []);
  await context.close();
  nested.close();
});


#!/usr/bin/env bash
# Usage: bash tools/screenshots.sh
# Takes the guide's pictures into doc/images/: the window under Wine on a virtual display, with a
# sound from a sound file, a score in the score box and a chord held on the computer keyboard
# (window.png), and the page in headless Chromium opened with a shared address of the same sound
# and score and the same chord held, at a desktop's size, 1366 x 768 (page-desktop.png), and a
# phone's, 390 x 844 (page-phone.png). Builds dorvane.exe (windows preset) and the page (web
# preset) first. Run it again whenever the look changes.
set -euo pipefail
source "$(dirname "$0")/usage.sh" "$@"
cd "$(dirname "$0")/.."
top=$PWD

for tool in Xvfb xdotool import chromium node; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing: bash tools/setup.sh installs it" >&2; exit 1; }
done
cmake --preset windows >/dev/null
cmake --build --preset windows -j 3 --target dorvane
cmake --preset web >/dev/null
cmake --build --preset web -j 3 --target dorvane-web dorvane-web-offline
[ -d tests/web/node_modules ] || (cd tests/web && npm ci)
mkdir -p doc/images

work=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-screenshots.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The sound and the score the pictures show: a square wave with FM and AM keys lit, a tune with
# markers. The chord held: C, E and G of the row Q (C at Q, E at T, G at I).
cat > "$work/sound.json" <<'SOUND'
{"dorvane-sound": 1, "wave": "square", "fm-wave": "triangle",
 "controls": {"duty": 30, "fm-depth": 300, "am-depth": 20, "attack": 0, "decay": 60, "sustain": 30, "release": 60},
 "fm-keys": [57, 64], "am-keys": [45]}
SOUND
score='t120o4l8#1[c4e4g4]r8cdefgab>c<bagfedcr4#2[c2g2>c2]'

# ---- The window, driven as the end-to-end tests drive it (tests/e2e/harness.py).
SOUND_FILE=$work/sound.json SCORE=$score OUT=$top/doc/images/window.png python3 - <<'WINDOW'
import os, subprocess, sys, time
sys.path.insert(0, "tests/e2e")
import harness

session = harness.Session()
try:
    # Wine's Z: drive is the Linux root.
    app = session.launch(os.path.abspath("build/windows/app/dorvane.exe"), ["Z:" + os.environ["SOUND_FILE"].replace("/", "\\")])
    try:
        harness.Panel(app).set_score(os.environ["SCORE"])
        # The keyboard plays once the window itself has the focus again: a click on an empty part.
        app.click(800, 40)
        for key in ("q", "t", "i"):
            app.key_down(key)
        app.move_off()
        time.sleep(1)
        crop = "%dx%d+%d+%d" % (harness.CLIENT_WIDTH, harness.CLIENT_HEIGHT, app.origin[0], app.origin[1])
        subprocess.run(["import", "-window", str(app.window), "-crop", crop, "+repage", os.environ["OUT"]],
                       env=app.env, check=True, timeout=30)
        app.release_all()
    finally:
        app.close()
finally:
    session.close()
print("wrote " + os.environ["OUT"])
WINDOW

# ---- The page, served and opened as the page's tests do (tests/web/chromium.mjs).
# The shared address as "Share" makes it: the sound file, a zero byte and the score, deflated,
# in base64url without padding.
fragment=$(SOUND_FILE=$work/sound.json SCORE=$score python3 -c '
import base64, os, zlib
with open(os.environ["SOUND_FILE"], "rb") as f:
    text = f.read() + b"\0" + os.environ["SCORE"].encode()
z = zlib.compressobj(9, zlib.DEFLATED, -15)
print(base64.urlsafe_b64encode(z.compress(text) + z.flush()).decode().rstrip("="))')

cd tests/web
SITE=$top/build/web/site FRAGMENT=$fragment SCORE=$score WORK=$work IMAGES=$top/doc/images \
  node --input-type=module - <<'PAGE'
import path from 'node:path';
import { launchChromium, serve } from './chromium.mjs';

const server = await serve(process.env.SITE);
const address = `http://127.0.0.1:${server.address().port}/index.html?seed=1#dorvane=${process.env.FRAGMENT}`;
const browser = await launchChromium(process.env.WORK);
try {
  const sizes = [['page-desktop.png', { width: 1366, height: 768 }],
    ['page-phone.png', { width: 390, height: 844, isMobile: true, hasTouch: true }]];
  for (const [name, viewport] of sizes) {
    const page = await browser.newPage();
    await page.setViewport({ deviceScaleFactor: 1, ...viewport });
    await page.goto(address, { waitUntil: 'load' });
    await page.waitForFunction((s) => document.getElementById('c1501')?.value === s, { timeout: 20000 }, process.env.SCORE);
    const input = await page.createCDPSession();
    const chord = ['KeyQ', 'KeyT', 'KeyI'];
    for (const code of chord) await input.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', code, key: '' });
    await new Promise((r) => setTimeout(r, 1000));
    await page.screenshot({ path: path.join(process.env.IMAGES, name) });
    for (const code of chord) await input.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key: '' });
    await page.close();
    console.log(`wrote ${path.join(process.env.IMAGES, name)}`);
  }
} finally {
  await browser.close();
  server.close();
}
PAGE

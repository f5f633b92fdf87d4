// What the page's tests in headless Chromium share: the built site served on this machine, under
// a sub-path if asked, and the browser.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import puppeteer from 'puppeteer-core';

export function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (dir !== '' && fs.existsSync(candidate)) return candidate;
  }
  throw new Error(`${name} not found on PATH (Debian package chromium)`);
}

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png',
};

// The files of root at the server's prefix (a sub-path such as /some/path/, or /); a directory's
// address gives its index.html. With requests, every path asked for is pushed to it; with rewrite,
// a file's bytes are what rewrite.bytes(name, bytes) makes of them (a function that may change).
export function serve(root, { prefix = '/', requests = null, rewrite = null } = {}) {
  return new Promise((resolve) => {
    const s = http.createServer((request, response) => {
      const pathname = decodeURIComponent(new URL(request.url, 'http://x').pathname);
      requests?.push(pathname);
      const name = pathname.startsWith(prefix) ? path.normalize(pathname.slice(prefix.length)).replace(/^\/+/, '') : null;
      const file = name === null ? '' : path.join(root, name === '' || name === '.' ? 'index.html' : name);
      if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
      const bytes = fs.readFileSync(file);
      response.end(rewrite !== null ? rewrite.bytes(path.relative(root, file), bytes) : bytes);
    });
    s.listen(0, '127.0.0.1', () => resolve(s));
  });
}

export async function launchChromium(profileParent) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
    `--user-data-dir=${fs.mkdtempSync(path.join(profileParent, 'profile-'))}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findOnPath('chromium'), headless: true, args, protocolTimeout: 60000 });
  // The record box's download stays in the page; nothing is saved to disk.
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'deny' });
  return browser;
}

// The site served at / and a browser beside it, for a test file's before(); closeSite for its
// after() also removes the file's work folder.
export async function openSite(site, work) {
  const server = await serve(path.resolve(site));
  return { server, origin: `http://127.0.0.1:${server.address().port}`, browser: await launchChromium(work) };
}

export async function closeSite({ server, browser }, work) {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(work, { recursive: true, force: true });
}

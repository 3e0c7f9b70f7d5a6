// The site folder (site/ in the build): served over HTTP it is an app that
// Chromium can install, and after the first visit it plays with the server
// gone and the browser offline; opened from disk it plays as the single page
// does, with no word of a service worker.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { buildDir, launch, open, pageUrl, screen, settled } = require('./browser');

// The site is site/ in the build, or ZARVENHOLD_SITE (the release's, unzipped).
const siteDir = path.resolve(process.env.ZARVENHOLD_SITE || path.join(buildDir, 'site'));
const version = fs.readFileSync(path.join(__dirname, '..', '..', 'CMakeLists.txt'), 'utf8')
  .match(/project\(zarvenhold VERSION (\S+)/)[1];
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json' };

// Serves the site on 127.0.0.1, as a static host would; stop() ends it and
// every connection it has open.
async function serve() {
  const sockets = new Set();
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://x').pathname).slice(1) || 'index.html';
    const file = path.join(siteDir, name);
    if (name === 'blank') { // a page of the same origin with nothing in it
      response.writeHead(200, { 'Content-Type': types['.html'] });
      return response.end('<!doctype html><title>blank</title>');
    }
    if (!file.startsWith(siteDir + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404);
      return response.end();
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    stop: () => new Promise((resolve) => {
      server.close(resolve);
      for (const socket of sockets) socket.destroy();
    }),
  };
}

// The menu, then the totals screen for the key 3.
async function playsMenuAndTotals(page) {
  await settled(page);
  assert.match(await screen(page), /Pease enter a number between 1-4: $/);
  await page.keyboard.press('3');
  await settled(page);
  assert.match(await screen(page), /The Number of Magic Words {2}: 0/);
}

test('served over HTTP the site is installable and, once visited, plays offline', async () => {
  const browser = await launch();
  const server = await serve();
  try {
    // A cache of an older release, which the worker must replace.
    const blank = await browser.newPage();
    await blank.goto(server.url + 'blank');
    await blank.evaluate(() => caches.open('zarvenhold-0.0.1').then((cache) => cache.put('old', new Response('old'))));
    await blank.close();

    const page = await open(browser, server.url);
    await playsMenuAndTotals(page);
    // The worker in charge of the page, its files cached.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
    assert.deepEqual(await page.evaluate(() => caches.keys()), [`zarvenhold-${version}`]);

    const cdp = await page.createCDPSession();
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const { errors } = await cdp.send('Page.getAppManifest');
    assert.deepEqual(errors, []);

    // No server, no network: a reload plays from the cache.
    await server.stop();
    await page.setOfflineMode(true);
    await page.reload();
    await page.evaluate(() => {
      window.sent = [];
      window.zarvenhold.term.onData((data) => window.sent.push(data));
    });
    await playsMenuAndTotals(page);
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    await server.stop();
    await browser.done();
  }
});

test('opened from disk, the single page and the site\'s index.html play and log no error', async () => {
  const browser = await launch();
  try {
    for (const file of [pageUrl('zarvenhold.html'), 'file://' + path.join(siteDir, 'index.html')]) {
      const logged = [];
      const page = await browser.newPage();
      page.on('console', (message) => {
        if (message.type() === 'error' || message.type() === 'warn') logged.push(message.text());
      });
      page.on('pageerror', (e) => logged.push(e.message));
      await page.goto(file);
      await playsMenuAndTotals(page);
      assert.equal(await page.evaluate(() => navigator.serviceWorker && navigator.serviceWorker.controller), null, file);
      assert.deepEqual(logged, [], file);
      await page.close();
    }
  } finally {
    await browser.done();
  }
});

test('the manifest names icons the site holds, at the sizes it says', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(siteDir, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.start_url, './');
  const purposes = new Set();
  for (const icon of manifest.icons) {
    const png = fs.readFileSync(path.join(siteDir, icon.src));
    assert.equal(png.subarray(1, 4).toString('ascii'), 'PNG', icon.src);
    assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes, icon.src);
    purposes.add(`${icon.sizes} ${icon.purpose}`);
  }
  assert.deepEqual([...purposes].sort(), ['192x192 any', '512x512 any', '512x512 maskable']);
});

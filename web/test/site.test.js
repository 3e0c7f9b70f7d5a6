// The site folder (site/ in the build): served over HTTP it is an app that
// Chromium can install, and after the first visit it plays with the server
// gone and the browser offline; a new release plays by the second load after
// it is served, whatever the host's caching headers; two copies of the game
// on one site keep each other's caches; a host that redirects index.html to
// its folder is answered as the first time. Opened from disk it plays as the
// single page does, with no word of a service worker.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { accessibilityViolations, buildDir, lacks, launch, offline, open, pageUrl, screen, settled, until } = require('./browser');
const { serve } = require('./server');

// The site is site/ in the build, or ZARVENHOLD_SITE (the release's, unzipped).
const siteDir = path.resolve(process.env.ZARVENHOLD_SITE || path.join(buildDir, 'site'));

// Another release of the site, made as the build makes it, from the same
// page under the title `title`: a folder of its own, removed after the tests.
const made = [];
function otherRelease(version, title) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zarvenhold-site-'));
  made.push(dir);
  const page = path.join(dir, 'page.html');
  const html = fs.readFileSync(path.join(buildDir, 'zarvenhold.html'), 'utf8');
  fs.writeFileSync(page, html.replace('<title>Zarvenhold</title>', () => `<title>${title}</title>`));
  const out = path.join(dir, 'site');
  execFileSync(process.execPath, [path.join(__dirname, '..', 'site.js'), '--page', page, '--version', version, '--out', out]);
  return out;
}
test.after(() => {
  for (const dir of made) fs.rmSync(dir, { recursive: true, force: true });
});

// The menu, then the totals screen for the key 3.
async function playsMenuAndTotals(page) {
  await settled(page);
  assert.match(await screen(page), /Pease enter a number between 1-4: $/);
  await page.keyboard.press('3');
  await settled(page);
  assert.match(await screen(page), /The Number of Magic Words {2}: 0/);
}

// Until a worker has taken charge of the page, once it has cached its files
// and deleted the caches it deletes.
async function controlled(page) {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
}

// Loads `url` again in `page`, with the network off when `offline`, and
// tells whether the game's page came (the browser's error page comes for an
// answer it refuses, or none).
async function reload(page, url, off) {
  await offline(page, off);
  try {
    await page.goto(url);
  } catch {
    return false;
  }
  return page.evaluate(() => document.getElementById('terminal') !== null);
}

test('served over HTTP the site is installable, passes an accessibility check and, once visited, plays offline, its worker deleting no cache but its own', async (t) => {
  const browser = await launch();
  // A page of the same origin with nothing in it.
  const server = await serve({ pages: { '/blank': '<!doctype html><title>blank</title>' } });
  server.mount('/', siteDir);
  try {
    // Caches of this copy's older releases, named as before and as now,
    // which its worker deletes; another copy's, at /other/, and another
    // app's, which it keeps. The page that makes them stays open: in
    // WebKit's automation session, whose storage is in memory, the entries
    // a page wrote went with it when it closed.
    const blank = await browser.newPage();
    await blank.goto(server.url + 'blank');
    const theirs = [`zarvenhold ${server.url}other/ 0.0.3`, 'zarvenhold-0.0.4', 'another app'];
    await blank.evaluate(async (url, names) => {
      const keep = async (name, key) => (await caches.open(name)).put(key, new Response('an older page'));
      await keep(`zarvenhold ${url} 0.0.1`, url);
      await keep('zarvenhold-0.0.2', url);
      for (const name of names) await keep(name, `${url}other/`);
    }, server.url, theirs);

    const page = await open(browser, server.url);
    await playsMenuAndTotals(page);
    await controlled(page);
    const names = await page.evaluate(() => caches.keys());
    assert.equal(names.filter((name) => !theirs.includes(name)).length, 1, names.join(', '));
    assert.deepEqual(names.filter((name) => theirs.includes(name)).sort(), [...theirs].sort());

    await t.test('installable, its manifest read without errors', { skip: lacks('DevTools protocol') }, async () => {
      const cdp = await page.createCDPSession();
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      const { errors } = await cdp.send('Page.getAppManifest');
      assert.deepEqual(errors, []);
    });
    assert.deepEqual(await accessibilityViolations(page), []);

    // No server, no network: a reload plays from the cache.
    await server.stop();
    await offline(page, true);
    await page.reload();
    await playsMenuAndTotals(page);
    assert.deepEqual(page.errors, []);
    await page.close();
    await blank.close();
  } finally {
    await server.stop();
    await browser.done();
  }
});

// The release before, served 30 days after its files were made; a new
// release served a day after its own. A browser keeps the release before as
// fresh in its HTTP cache: 3 days by the Last-Modified rule (a tenth of the
// file's age), 10 minutes by the max-age.
test('a new release plays by the second load after it is served, whatever the host\'s caching headers', async (t) => {
  const next = otherRelease('99.0.0', 'Zarvenhold next');
  const day = 24 * 60 * 60 * 1000;
  for (const caching of ['last-modified', 'max-age']) {
    await t.test(caching, async () => {
      const browser = await launch();
      const server = await serve({ caching });
      server.mount('/', siteDir, new Date(Date.now() - 30 * day));
      try {
        const page = await open(browser, server.url);
        await settled(page);
        await controlled(page);
        const before = await page.evaluate(() => caches.keys());
        assert.equal(await page.title(), 'Zarvenhold');

        server.mount('/', next, new Date(Date.now() - day));
        await page.reload(); // the release before, from its worker, which finds the new one
        await settled(page);
        // Until the new worker has its cache and has deleted the one before.
        assert.ok(await until(async () => {
          const names = await page.evaluate(() => caches.keys());
          return names.length > 0 && names.every((name) => !before.includes(name));
        }), 'the new release\'s worker did not take over');
        await page.reload();
        await settled(page);
        assert.equal(await page.title(), 'Zarvenhold next');
        assert.match(await screen(page), /Pease enter a number between 1-4: $/);
        // And offline too.
        await server.stop();
        assert.ok(await reload(page, server.url, true), 'offline, no page');
        assert.equal(await page.title(), 'Zarvenhold next');
        assert.deepEqual(page.errors, []);
      } finally {
        await server.stop();
        await browser.done();
      }
    });
  }
});

// The title of each page in each cache of the site, by cache.
function cachedPages(page) {
  return page.evaluate(async () => {
    const pages = {};
    for (const name of await caches.keys()) {
      const cache = await caches.open(name);
      for (const request of await cache.keys()) {
        const title = /<title>([^<]*)<\/title>/.exec(await (await cache.match(request)).text());
        if (title) pages[name] = [...new Set([...(pages[name] || []), title[1]])];
      }
    }
    return pages;
  });
}

// Until the browser has checked the site's worker for a change, and has
// ended what that began: 'activated' when a new worker took over,
// 'redundant' when its install failed, 'none' when there was nothing new.
function updated(page) {
  return page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    await registration.update().catch(() => {});
    const worker = registration.installing || registration.waiting;
    if (!worker) return 'none';
    await new Promise((resolve) => {
      const check = () => ['activated', 'redundant'].includes(worker.state) && resolve();
      worker.addEventListener('statechange', check);
      check();
    });
    return worker.state;
  });
}

// A host that gets the new release's worker before its page: an upload
// going file by file, or a CDN edge that keeps pages longer than sw.js. The
// new worker fetches the page before, whose bytes are not its release's:
// its install fails, the release before plays on, and the new release's
// cache never holds the page before. Once the whole release is served, a
// visit finds the worker again, installs it, and the next plays the new
// release.
test('a new release\'s worker served with the page before keeps no page but its own, and plays its release by the second load once all of it is served', async () => {
  const next = otherRelease('99.0.0', 'Zarvenhold next');
  const halfway = path.join(path.dirname(next), 'halfway');
  fs.cpSync(siteDir, halfway, { recursive: true });
  fs.copyFileSync(path.join(next, 'sw.js'), path.join(halfway, 'sw.js'));
  const browser = await launch();
  const server = await serve();
  server.mount('/', siteDir);
  try {
    const page = await open(browser, server.url);
    await settled(page);
    await controlled(page);
    const before = await cachedPages(page);
    assert.deepEqual(Object.values(before), [['Zarvenhold']]);

    server.mount('/', halfway);
    for (let visit = 1; visit <= 3; ++visit) {
      await page.reload();
      await settled(page);
      assert.equal(await page.title(), 'Zarvenhold', `visit ${visit} halfway`);
      // The new worker, tried again, fails again.
      assert.equal(await updated(page), 'redundant', `visit ${visit} halfway: the new worker's install`);
      assert.deepEqual(await cachedPages(page), before, `visit ${visit} halfway`);
    }

    server.mount('/', next);
    await page.reload(); // the release before, from its worker, which finds the new one
    await settled(page);
    assert.ok(await until(async () => {
      const pages = await cachedPages(page);
      return Object.keys(pages).length > 0 && Object.keys(pages).every((name) => !(name in before));
    }), 'the new release\'s worker did not take over');
    assert.deepEqual(Object.values(await cachedPages(page)), [['Zarvenhold next']]);
    await page.reload();
    await settled(page);
    assert.equal(await page.title(), 'Zarvenhold next');
    assert.deepEqual(page.errors, []);
  } finally {
    await server.stop();
    await browser.done();
  }
});

// A portal with two uploads, or a host with the last release beside the new
// one: /a/ and /b/ on one site, visited in each order, then both offline.
test('two copies of the game on one site both play offline, whichever was visited first', async (t) => {
  const copies = { 'a/': { dir: siteDir, title: 'Zarvenhold' }, 'b/': { dir: otherRelease('0.9.0', 'Zarvenhold 0.9'), title: 'Zarvenhold 0.9' } };
  for (const order of [['a/', 'b/'], ['b/', 'a/']]) {
    await t.test(`${order[0]} first`, async () => {
      const browser = await launch();
      const server = await serve();
      for (const [at, { dir }] of Object.entries(copies)) server.mount(`/${at}`, dir);
      try {
        const pages = [];
        for (const at of order) {
          const page = await open(browser, server.url + at);
          await settled(page);
          await controlled(page);
          pages.push(page);
        }
        await server.stop();
        for (const [i, at] of order.entries()) {
          assert.ok(await reload(pages[i], server.url + at, true), `${at} offline: no page`);
          assert.equal(await pages[i].title(), copies[at].title);
          await playsMenuAndTotals(pages[i]);
        }
      } finally {
        await server.stop();
        await browser.done();
      }
    });
  }
});

// A pretty-URL host sends …/index.html to the folder. The link to
// index.html that played the first time plays on every later visit, online
// and offline.
test('on a host that redirects index.html to its folder, the link to index.html plays again', async (t) => {
  for (const status of [301, 308]) {
    await t.test(String(status), async () => {
      const browser = await launch();
      const server = await serve({ redirect: status });
      server.mount('/', siteDir);
      try {
        const first = await open(browser, server.url + 'index.html');
        assert.equal(first.url(), server.url, 'the host did not redirect');
        await settled(first);
        await controlled(first);
        await first.close();
        const page = await browser.newPage();
        for (const offline of [false, true]) {
          if (offline) await server.stop();
          assert.ok(await reload(page, server.url + 'index.html', offline), `${offline ? 'offline' : 'online'}: no page`);
          await playsMenuAndTotals(page);
        }
      } finally {
        await server.stop();
        await browser.done();
      }
    });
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

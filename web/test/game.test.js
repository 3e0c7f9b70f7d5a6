// The whole game in the web page, played with real key presses, each screen
// compared with the screen the Linux game draws for the same bytes.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('http');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { KnownDevices } = require('puppeteer-core');
const { accessibilityViolations, childFrame, lacks, launch, open, opened, pageUrl, requested, screen, settled, ended, takeSent,
        until } = require('./browser');
const { LinuxGame } = require('./linux_game');
const { serve } = require('./server');

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(async () => {
  await browser.done();
});

// Plays `keys` (a function of page.keyboard) on the page, then the same bytes
// on the Linux game, and checks that both draw the same screen.
async function play(page, linux, what, keys) {
  const before = linux.output.length;
  await keys(page.keyboard);
  await settled(page);
  const web = await screen(page);
  const sent = await takeSent(page);
  if (sent) linux.type(sent);
  let native = '';
  await until(async () => {
    native = await linux.screen(page);
    return linux.output.length > before && native === web;
  }, 10000);
  assert.equal(web, native, `${what}: the page's screen differs from the Linux game's`);
  return web;
}

const press = (...names) => async (keyboard) => {
  for (const name of names) await keyboard.press(name);
};
const typeLine = (text) => async (keyboard) => {
  await keyboard.type(text);
  await keyboard.press('Enter');
};

test('the whole game plays as on Linux and Quit ends it with status 0', async () => {
  const page = await open(browser, 'zarvenhold.html');
  const linux = new LinuxGame('zarvenhold');
  try {
    const menu = await play(page, linux, 'first menu', async () => {});
    assert.match(menu, /Pease enter a number between 1-4: $/);
    // Drawn by xterm.js's DOM renderer, and read out by its screen-reader
    // mode, each with the browser's next frame.
    const shown = (selector, text) =>
      page.waitForFunction((s, t) => document.querySelector(s)?.textContent.includes(t), { timeout: 10000 }, selector, text);
    await shown('.xterm-rows', '4. Quit');
    await shown('.xterm-accessibility-tree', 'Pease enter a number between 1-4:');
    // A refused key draws the menu again, without the blank line it starts with
    // when it comes back from a screen.
    const again = await play(page, linux, 'a refused key', press('x'));
    assert.equal(again, menu.replace(/^\n/, ''));
    assert.match(await play(page, linux, 'Read Me', press('1')), /This Spell made by Qorlath/);
    assert.equal(await play(page, linux, 'any key after Read Me', press(' ')), menu);
    assert.equal(await play(page, linux, 'a lone Esc', press('Escape')), again);
    await play(page, linux, 'the word prompt', press('2'));
    assert.match(await play(page, linux, 'a magic word', typeLine('Aba')), /-Aba is a magic word!/);
    await play(page, linux, 'any key after the verdict', press('Enter'));
    await play(page, linux, 'the word prompt again', press('2'));
    const three = await play(page, linux, 'a word failing three tests', typeLine('bad'));
    assert.equal(three.match(/It is not a Magic Word/g).length, 3);
    await play(page, linux, 'any key', press('a'));
    await play(page, linux, 'the word prompt', press('2'));
    assert.match(await play(page, linux, 'two words on one line', typeLine('Eve Aba')), /-Eve is a magic word!/);
    await play(page, linux, 'any key', press('b'));
    assert.match(await play(page, linux, 'the second word of the line', press('2')), /-Aba is a magic word!/);
    await play(page, linux, 'any key', press('c'));
    const totals = await play(page, linux, 'totals', press('3'));
    assert.match(totals, /Words Entered: 4\n\n\s+The Number of Magic Words  : 3/);
    await play(page, linux, 'any key after the totals', press('d'));
    await page.keyboard.press('4');
    assert.equal(await ended(page), 0);
    linux.type(await takeSent(page));
    assert.equal(await linux.status, 0);
    assert.equal(await screen(page), await linux.screen(page), 'the last screen');
    assert.match(await page.$eval('#ended', (e) => (e.hidden ? '' : e.textContent)), /The game has ended\.\s*Play again/);
    const playAgain = await page.$eval('#again', (e) => [e.offsetWidth, e.offsetHeight]);
    assert.ok(playAgain[0] >= 44 && playAgain[1] >= 44, `Play again is ${playAgain.join('×')}`);
    assert.deepEqual(page.errors, []);
    assert.deepEqual(await requested(page), [pageUrl('zarvenhold.html')], 'the page asked for more than itself');
    // Play again: a new game from its first menu.
    await Promise.all([page.waitForNavigation(), page.click('#again')]);
    await settled(page);
    assert.equal(await screen(page), menu);
    assert.equal(await page.$eval('#ended', (e) => e.hidden), true);
  } finally {
    linux.end();
    await page.close();
  }
});

test('Backspace and Ctrl+U edit the word; Ctrl+C in the word read ends the game with status 130', async () => {
  const page = await open(browser, 'zarvenhold.html');
  const linux = new LinuxGame('zarvenhold');
  try {
    await play(page, linux, 'first menu', async () => {});
    await play(page, linux, 'the word prompt', press('2'));
    const typed = await play(page, linux, 'a word with a character rubbed out', async (keyboard) => {
      await keyboard.type('Abx');
      await keyboard.press('Backspace');
      await keyboard.type('a');
    });
    assert.match(typed, /spell: Aba$/);
    const killed = await play(page, linux, 'a word killed and typed again', async (keyboard) => {
      await keyboard.down('Control');
      await keyboard.press('u');
      await keyboard.up('Control');
      await keyboard.type('Ebe');
    });
    assert.match(killed, /spell: Ebe$/);
    assert.match(await play(page, linux, 'the edited word judged', press('Enter')), /-Ebe is a magic word!/);
    await play(page, linux, 'any key', press('x'));
    await play(page, linux, 'the word prompt', press('2'));
    const half = await play(page, linux, 'half a word', async (keyboard) => keyboard.type('ab'));
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    assert.equal(await ended(page), 130);
    linux.type(await takeSent(page));
    assert.equal(await linux.status, 130);
    // The interrupt key is echoed as ^C, as the Linux game's terminal shows
    // it (script(1) may not pass on the game's last output as it ends).
    assert.equal(await screen(page), `${half}^C`);
    assert.match(await page.$eval('#ended', (e) => (e.hidden ? '' : e.textContent)), /status 130/);
    assert.deepEqual(page.errors, []);
  } finally {
    linux.end();
    await page.close();
  }
});

test('keys typed before the program has loaded are kept for it', async () => {
  const page = await browser.newPage();
  // Holds the program's WebAssembly until the test lets it go.
  await page.evaluateOnNewDocument(() => {
    const instantiate = WebAssembly.instantiate;
    const held = new Promise((resolve) => {
      window.releaseProgram = resolve;
    });
    WebAssembly.instantiate = (...args) => held.then(() => instantiate.apply(WebAssembly, args));
  });
  try {
    await page.goto(pageUrl('zarvenhold.html'));
    await opened(page);
    await page.keyboard.press('2');
    await page.keyboard.type('Aba');
    await page.keyboard.press('Enter');
    assert.equal(await screen(page), '', 'the program ran before it was let go');
    await page.evaluate(() => window.releaseProgram());
    await settled(page);
    assert.match(await screen(page), /Enter a Magic Word to break the spell: Aba\n\n\s+-Aba is a magic word!$/);
  } finally {
    await page.close();
  }
});

// The program's WebAssembly and xterm.js as the page holds them: gzipped, as
// base64. A browser without Uint8Array.fromBase64, or without
// DecompressionStream (Safari before 16.4, every browser of iOS 15; Firefox
// before 113), as today's engines are with the one or the other taken away
// before the page's scripts run: the game plays, again after Play again.
// Damaged (its bytes zeroed after the gzip header, or cut short), with or
// without DecompressionStream, the page says the game stopped.
test('the packed parts: unpacked without Uint8Array.fromBase64 or without DecompressionStream too; damaged, the page says the game stopped', async (t) => {
  const page = fs.readFileSync(new URL(pageUrl('zarvenhold.html')), 'utf8');
  const packed = /(<script id="program-wasm" type="application\/gzip">)([^<]*)(<\/script>)/;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zarvenhold-page-'));
  const damagedPage = (name, change) => {
    fs.mkdirSync(path.join(dir, name));
    const file = path.join(dir, name, 'zarvenhold.html');
    fs.writeFileSync(file, page.replace(packed, (all, open, bytes, close) => open + change(bytes) + close));
    return `file://${file}`;
  };
  const zeroed = damagedPage('zeroed', (bytes) => bytes.slice(0, 16) + 'A'.repeat(bytes.length - 16));
  const cut = damagedPage('cut', (bytes) => bytes.slice(0, Math.floor(bytes.length / 8) * 4));
  // Each API taken away before the page's scripts run, and whether it is gone.
  const takeAway = {
    'Uint8Array.fromBase64': () => delete Uint8Array.fromBase64,
    DecompressionStream: () => delete window.DecompressionStream,
  };
  const gone = (tab, name) => tab.evaluate((n) => n.split('.').reduce((o, key) => o?.[key], window) === undefined, name);
  const cases = [
    // [name, the page, the API taken away, whether it plays]
    ['without Uint8Array.fromBase64', pageUrl('zarvenhold.html'), 'Uint8Array.fromBase64', true],
    ['without DecompressionStream', pageUrl('zarvenhold.html'), 'DecompressionStream', true],
    ['damaged', zeroed, null, false],
    ['damaged, without DecompressionStream', zeroed, 'DecompressionStream', false],
    ['cut short', cut, null, false],
    ['cut short, without DecompressionStream', cut, 'DecompressionStream', false],
  ];
  const menu = /Pease enter a number between 1-4: $/;
  // Until the game waits at its menu; if it does not, what the page said.
  const atMenu = async (tab) => {
    await settled(tab).catch(async (e) => {
      throw new Error(`${e.message}; the page says: ${await tab.$eval('#ended', (ended) => ended.textContent)}`);
    });
    assert.match(await screen(tab), menu);
  };
  try {
    for (const [name, url, missing, plays] of cases) {
      await t.test(name, async () => {
        const tab = await browser.newPage();
        const errors = [];
        tab.on('pageerror', (e) => errors.push(e.message));
        tab.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
        try {
          if (missing) await tab.evaluateOnNewDocument(takeAway[missing]);
          await tab.goto(url);
          if (missing) assert.ok(await gone(tab, missing), `${missing} is there`);
          if (plays) {
            await atMenu(tab);
            await tab.keyboard.press('4');
            assert.equal(await ended(tab), 0);
            await Promise.all([tab.waitForNavigation(), tab.click('#again')]);
            assert.ok(await gone(tab, missing), `${missing} is there after Play again`);
            await atMenu(tab);
          } else {
            await tab.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 10000 });
            assert.match(await tab.$eval('#ended', (e) => e.textContent), /^The game stopped: \S/);
          }
          assert.deepEqual(errors, []);
        } finally {
          await tab.close();
        }
      });
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// Served as any page; and by a site whose content security policy allows
// the page's own scripts and WebAssembly, and no eval or script from
// elsewhere.
test('the same page served over HTTP plays, asking for nothing but itself, with a content security policy too', async (t) => {
  const file = fs.readFileSync(new URL(pageUrl('zarvenhold.html')));
  const cases = [
    ['no policy', {}],
    ['scripts of the page only', { 'Content-Security-Policy': "script-src 'unsafe-inline' 'wasm-unsafe-eval'" }],
  ];
  for (const [name, headers] of cases) {
    await t.test(name, async () => {
      const server = http.createServer((request, response) => {
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', ...headers });
        response.end(file);
      });
      await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
      const url = `http://127.0.0.1:${server.address().port}/zarvenhold.html`;
      const page = await open(browser, url);
      try {
        await settled(page);
        await page.keyboard.press('2');
        await page.keyboard.type('Aba');
        await page.keyboard.press('Enter');
        await settled(page);
        assert.match(await screen(page), /-Aba is a magic word!$/);
        await page.keyboard.press('Enter');
        await settled(page);
        await page.keyboard.press('4');
        assert.equal(await ended(page), 0);
        assert.deepEqual(await requested(page), [url]);
        assert.deepEqual(page.errors, []);
      } finally {
        await page.close();
        server.close();
      }
    });
  }
});

// A game portal shows the page in a frame, its own search field focused.
// The page leaves the keys where they are until the player clicks or taps
// the game; standing alone it takes them at once (the other tests type with
// no click first).
test('in a portal\'s frame the page takes the keys only once the game is clicked or tapped', async (t) => {
  const pages = {};
  const server = await serve({ pages });
  server.mount('/', path.dirname(new URL(pageUrl('zarvenhold.html')).pathname));
  const game = `${server.url}zarvenhold.html`;
  pages['/portal'] = '<!doctype html><html lang="en"><title>Portal</title><input id="search" aria-label="Search" autofocus>' +
    `<iframe src="${game}" title="Zarvenhold" width="900" height="600"></iframe>`;
  const cases = [
    // [the portal's origin, how the player gives the game the keys, as which device]
    ['another origin', server.otherOrigin, 'click', null],
    ['the same origin', server.url, 'click', null],
    ['another origin', server.otherOrigin, 'tap', 'Pixel 5'],
  ];
  try {
    for (const [origin, at, how, device] of cases) {
      await t.test(`${origin}, ${how}`, { skip: device !== null && lacks('device emulation') }, async () => {
        const page = await browser.newPage();
        try {
          if (device) await page.emulate(KnownDevices[device]);
          await page.goto(`${at}portal`);
          const frame = await childFrame(page);
          await settled(frame);
          await new Promise((resolve) => setTimeout(resolve, 200)); // time to take the focus, if it would
          assert.equal(await page.evaluate(() => document.activeElement.id), 'search', 'the portal lost the focus');
          await page.keyboard.type('3');
          assert.equal(await page.$eval('#search', (e) => e.value), '3');
          assert.match(await screen(frame), /Pease enter a number between 1-4: $/);
          const terminal = await frame.$('#terminal');
          if (how === 'tap') await terminal.tap();
          else await terminal.click();
          if (device) await (await page.createCDPSession()).send('Input.insertText', { text: '3' });
          else await page.keyboard.press('3');
          await settled(frame);
          assert.match(await screen(frame), /The Number of Magic Words {2}: 0/);
          assert.equal(await page.$eval('#search', (e) => e.value), '3');
        } finally {
          await page.close();
        }
      });
    }
  } finally {
    await server.stop();
  }
});

// The build changes xterm.js to measure the screen-reader copy's rows
// together, once the rows of a task have changed, with one layout where
// xterm.js forces one a row: each row must still end up scaled to its
// text's columns of the terminal, on the first screen and on the next.
test('the screen-reader copy scales each row to its columns of the terminal, with one layout for the whole screen', async (t) => {
  const page = await open(browser, 'zarvenhold.html');
  try {
    const rowsWhen = async (text) => {
      await page.waitForFunction((t) => document.querySelector('.xterm-accessibility-tree')?.textContent.includes(t),
                                 { timeout: 10000 }, text);
      return page.evaluate(() => {
        const cell = document.querySelector('.xterm-screen').getBoundingClientRect().width / window.zarvenhold.term.cols;
        return [...document.querySelectorAll('.xterm-accessibility-tree > div')]
          .filter((row) => row.textContent.trim())
          .map((row) => ({ text: row.textContent, transform: row.style.transform,
                           off: Math.abs(row.getBoundingClientRect().width - row.textContent.length * cell) }));
      });
    };
    for (const [text, keys] of [['4. Quit', null], ['This Spell made by', press('1')]]) {
      if (keys) await keys(page.keyboard);
      const rows = await rowsWhen(text);
      assert.ok(rows.length >= 5, `${text}: ${rows.length} rows in the copy`);
      for (const row of rows) {
        assert.match(row.transform, /^scaleX\([\d.]+\)$/, `${text}: row ${JSON.stringify(row.text)} not scaled`);
        assert.ok(row.off < 0.5, `${text}: row ${JSON.stringify(row.text)} is ${row.off} px off its columns`);
      }
    }
    // The whole screen drawn again: every row of the copy is written and
    // measured again (its mark below gone), in the layouts the browser
    // counts.
    await t.test('one layout for the whole screen', { skip: lacks('DevTools protocol') }, async () => {
      await settled(page);
      const cdp = await page.createCDPSession();
      await cdp.send('Performance.enable');
      const layouts = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'LayoutCount').value;
      const before = await layouts();
      const rowCount = await page.evaluate(() => {
        const rows = document.querySelectorAll('.xterm-accessibility-tree > div');
        for (const row of rows) row.style.transform = 'none';
        window.zarvenhold.term.refresh(0, window.zarvenhold.term.rows - 1);
        return rows.length;
      });
      await page.waitForFunction(() => [...document.querySelectorAll('.xterm-accessibility-tree > div')]
        .every((row) => row.style.transform !== 'none'), { timeout: 10000 });
      const forced = (await layouts()) - before;
      // A few layouts, not one a row.
      assert.ok(forced < rowCount / 2, `${forced} layouts to measure the copy's ${rowCount} rows`);
    });
  } finally {
    await page.close();
  }
});

test('the heading is there for a screen reader, the keys that leave the terminal are on screen, and an accessibility check passes', async (t) => {
  const page = await open(browser, 'zarvenhold.html');
  try {
    await settled(page);
    assert.deepEqual(await accessibilityViolations(page), []);
    await t.test('the heading in the accessibility tree', { skip: lacks('accessibility tree') }, async () => {
      const tree = await page.accessibility.snapshot();
      const headings = [];
      (function walk(node) {
        if (node.role === 'heading') headings.push([node.name, node.level]);
        for (const child of node.children || []) walk(child);
      })(tree);
      assert.deepEqual(headings, [['Zarvenhold', 1]]);
    });
    // Seen: on the page, in view, in a font size of its own.
    const help = await page.$eval('#help', (e) => {
      const box = e.getBoundingClientRect();
      return { text: e.innerText, shown: box.height > 0 && box.bottom <= window.innerHeight };
    });
    assert.ok(help.shown, 'the help is not in view');
    assert.match(help.text, /Tab and Shift\+Tab.*F6.*Ctrl\+L/s);
  } finally {
    await page.close();
  }
});

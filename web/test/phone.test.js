// The game's page on phones, in Chromium's emulation of them (puppeteer's
// device profiles, touch on): the screen's fit, read from the page's own
// layout; the touch keys; and text as phone keyboards send it, through the
// DevTools protocol as the browser gets it from an input method.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { KnownDevices } = require('puppeteer-core');
const { launch, open, opened, pageUrl, joinedScreen: screen, settled, ended, takeSent } = require('./browser');

const phones = ['iPhone 13', 'Pixel 5'];

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(async () => {
  await browser.done();
});


// Where the terminal's screen and the touch keys in view are, in CSS pixels,
// with the terminal's size and the page's spacing.
function layout(page) {
  return page.evaluate(() => {
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const { term } = window.zarvenhold;
    const screen = box(document.querySelector('#terminal .xterm-screen'));
    return {
      view: { width: window.innerWidth, height: window.innerHeight },
      scrollWidth: document.documentElement.scrollWidth,
      cols: term.cols,
      rows: term.rows,
      fontSize: term.options.fontSize,
      cell: { width: screen.width / term.cols, height: screen.height / term.rows },
      padding: parseFloat(getComputedStyle(document.body).paddingRight),
      gap: parseFloat(getComputedStyle(document.getElementById('play')).rowGap),
      screen,
      keysBox: box(document.getElementById('keys')),
      // The keys for what the game waits for.
      keys: [...document.querySelectorAll('#keys .key button, #keys .line button')]
        .filter((b) => b.getClientRects().length > 0)
        .map((b) => ({ text: b.textContent, ...box(b) })),
      sizeKeys: [...document.querySelectorAll('#keys .size button')]
        .filter((b) => b.getClientRects().length > 0)
        .map((b) => ({ text: b.getAttribute('aria-label'), ...box(b) })),
      // The help under the terminal, as shown ('' when it is not).
      help: [document.getElementById('help')].map((e) => (e.getClientRects().length ? e.innerText : ''))[0],
    };
  });
}

// The labels of the touch keys in view for what the game waits for.
async function keyLabels(page) {
  return (await layout(page)).keys.map((k) => k.text);
}

// Taps the touch key labelled `label`, then waits until the game has taken it.
async function tapKey(page, label) {
  const handle = await page.evaluateHandle(
    (l) => [...document.querySelectorAll('#keys button')].find((b) => b.textContent === l && b.getClientRects().length),
    label,
  );
  assert.ok(await handle.evaluate((b) => b instanceof HTMLElement), `no touch key ${label} in view`);
  await handle.tap();
  await settled(page);
}

// The phones: the iPhone SE of the 2nd and 3rd generations (the iPhone 8's
// screen), the iPhone 13, the Pixel 5, and a phone 320 px wide (the first
// iPhone SE), each upright and on its side; whether 80 columns and 24 rows
// fit there at 12 px or more.
const phoneScreens = [
  ['iPhone 8', false],
  ['iPhone 8 landscape', false],
  ['iPhone 13', false],
  ['iPhone 13 landscape', true],
  ['Pixel 5', false],
  ['Pixel 5 landscape', true],
  ['iPhone SE', false],
  ['iPhone SE landscape', false],
];

test('the screen fits: text of 12 px or more in the columns that fit and the rows the height has, 80 by 24 where they fit at that size, the desktop as it was; a keyboard\'s keys named on the desktop only', async (t) => {
  for (const [device, fits80] of [...phoneScreens, [null, true]]) {
    await t.test(`${device || 'desktop'}`, async () => {
      const page = await open(browser, 'zarvenhold.html', device);
      try {
        await settled(page);
        const l = await layout(page);
        check(l, ['1', '2', '3', '4', 'Enter']);
        // At the word prompt, other keys, and the screen as it was.
        await page.keyboard.press('2');
        await settled(page);
        const atWord = await layout(page);
        check(atWord, ['⌨ Keyboard', 'Enter']);
        assert.deepEqual([atWord.fontSize, atWord.cols, atWord.rows], [l.fontSize, l.cols, l.rows], 'the terminal at the word prompt');
        assert.deepEqual(page.errors, []);
      } finally {
        await page.close();
      }
      function check(l, keyLabels) {
        const what = JSON.stringify(l);
        assert.ok(l.scrollWidth <= l.view.width, `sideways scrolling: ${l.scrollWidth} > ${l.view.width}`);
        assert.ok(l.screen.left >= 0 && l.screen.right <= l.view.width, `columns out of view: ${what}`);
        if (!device) {
          assert.equal(l.fontSize, 15, 'the desktop font size');
          assert.deepEqual([l.cols, l.rows], [80, 24]);
          assert.deepEqual(l.keys, [], 'touch keys on the desktop');
          assert.deepEqual(l.sizeKeys, [], 'text-size keys on the desktop');
          assert.match(l.help, /F6.*Ctrl\+L/s);
          return;
        }
        assert.ok(l.fontSize >= 12, `the text at ${l.fontSize} px`);
        assert.ok(l.screen.top >= 0 && l.screen.bottom <= l.view.height, `rows out of view: ${what}`);
        const sideways = device.endsWith('landscape');
        if (fits80) {
          assert.deepEqual([l.cols, l.rows], [80, 24]);
        } else {
          // The smallest text, the columns that fit, and the rows the height
          // has: no room left for one more of either.
          assert.equal(l.fontSize, 12);
          assert.ok(l.cols < 80);
          const right = sideways ? l.keysBox.left - l.gap : l.view.width - l.padding;
          const bottom = sideways ? l.view.height - l.padding : l.keysBox.top - l.gap;
          assert.ok(right - l.screen.right < l.cell.width, `room for another column: ${what}`);
          assert.ok(bottom - l.screen.bottom < l.cell.height, `room for another row: ${what}`);
        }
        // A phone has no F6 nor Ctrl+L to leave the terminal with.
        assert.equal(l.help, '', 'the keyboard\'s keys named on a phone');
        // The keys, in view and big enough to tap.
        assert.deepEqual(l.keys.map((k) => k.text), keyLabels);
        assert.deepEqual(l.sizeKeys.map((k) => k.text), ['A− smaller text', 'A+ larger text']);
        for (const k of [...l.keys, ...l.sizeKeys]) {
          assert.ok(k.width >= 44 && k.height >= 44, `key ${k.text}: ${k.width}×${k.height}`);
          assert.ok(k.right <= l.view.width && k.bottom <= l.view.height, `key ${k.text} out of view`);
        }
      }
    });
  }
});

test('touch keys follow the game: 1 to 4 and Enter at a key wait, Keyboard and Enter at the word', async (t) => {
  for (const device of phones) {
    await t.test(device, async () => {
      const page = await open(browser, 'zarvenhold.html', device);
      try {
        await settled(page);
        assert.deepEqual(await keyLabels(page), ['1', '2', '3', '4', 'Enter']);
        await tapKey(page, '1');
        assert.match(await screen(page), /This Spell made by Qorlath/);
        // Read Me waits for any key: the same keys, Enter among them to go on.
        assert.deepEqual(await keyLabels(page), ['1', '2', '3', '4', 'Enter']);
        await tapKey(page, 'Enter');
        assert.match(await screen(page), /Pease enter a number between 1-4: $/);
        await tapKey(page, '2');
        assert.match(await screen(page), /break the spell: $/);
        assert.deepEqual(await keyLabels(page), ['⌨ Keyboard', 'Enter']);
        // The keyboard key opens the phone's keyboard on the page's text
        // field, and the text it sends as committed text reaches the game.
        await tapKey(page, '⌨ Keyboard');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
        const cdp = await page.createCDPSession();
        await cdp.send('Input.insertText', { text: 'Aba' });
        await settled(page);
        assert.match(await screen(page), /break the spell: Aba$/);
        await tapKey(page, 'Enter');
        assert.match(await screen(page), /-Aba is a magic word!$/);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'typing', 'the keyboard stays up');
        assert.deepEqual(await keyLabels(page), ['1', '2', '3', '4', 'Enter']);
        await tapKey(page, 'Enter');
        const sent = await takeSent(page);
        await (await page.$('#keys button[data-send="4"]')).tap();
        assert.equal(await ended(page), 0);
        assert.equal(sent, '1\r2Aba\r\r', 'the bytes the game was sent');
        assert.deepEqual(await keyLabels(page), [], 'touch keys once the game has ended');
        assert.deepEqual(page.errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

// A key event as Android's keyboards send it for every edit they make
// (keyCode 229), with the editing commands that make the edit, if any.
async function androidKey(cdp, commands = []) {
  const key = { windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229, key: 'Unidentified', code: '' };
  await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...key, commands });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
}

test('a phone keyboard\'s keys, its composition and backspace, and text with no key event reach the game once', async (t) => {
  for (const device of phones) {
    await t.test(device, async () => {
      const page = await open(browser, 'zarvenhold.html', device);
      try {
        await settled(page);
        await page.keyboard.press('2');
        await settled(page);
        // A tap on the terminal itself, where a player taps to type.
        await page.tap('#terminal');
        await takeSent(page);
        const cdp = await page.createCDPSession();
        const word = async () => (await screen(page)).match(/break the spell: (.*)$/)[1].trimEnd();
        // An input method composes the word, a letter rubbed out on the way:
        // none of it goes to the game until it is committed.
        for (const text of ['E', 'Eb', 'Ebx', 'Eb']) {
          await androidKey(cdp);
          await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
        }
        await settled(page);
        assert.equal(await word(), '');
        assert.equal(await page.evaluate(() => document.activeElement.value), 'Eb', 'the composition');
        // Shown at the terminal's cursor meanwhile, where the word goes.
        const composed = await page.$eval('#composing', (e) => {
          const box = e.getBoundingClientRect();
          const cursor = document.querySelector('#terminal .xterm-cursor').getBoundingClientRect();
          return { text: e.hidden ? '' : e.textContent, dx: box.left - cursor.left, dy: box.top - cursor.top };
        });
        assert.equal(composed.text, 'Eb');
        assert.ok(Math.abs(composed.dx) < 1 && Math.abs(composed.dy) < 1, `away from the cursor: ${JSON.stringify(composed)}`);
        await cdp.send('Input.insertText', { text: 'Eb' });
        await settled(page);
        assert.equal(await word(), 'Eb');
        assert.equal(await page.$eval('#composing', (e) => e.hidden), true, 'the composition shown when committed');
        // Backspace on Android: key code 229, the erase in the input event.
        await androidKey(cdp, ['deleteBackward']);
        await settled(page);
        assert.equal(await word(), 'E');
        // Text with no key event at all (dictation, an emoji panel), an
        // emoji among it, rubbed out again as one character.
        await cdp.send('Input.insertText', { text: 'be🙂' });
        await androidKey(cdp, ['deleteBackward']);
        await settled(page);
        assert.equal(await word(), 'Ebe');
        assert.equal(await takeSent(page), 'Eb\x7fbe🙂\x7f');
        // Key events, as iOS and a phone's hardware keyboard send them: the
        // word rubbed out (once past what the field holds, too) and typed
        // again, then Enter.
        for (let i = 0; i < 4; ++i) await page.keyboard.press('Backspace');
        await page.keyboard.type('Aba');
        await page.keyboard.press('Enter');
        await settled(page);
        assert.equal(await takeSent(page), '\x7f\x7f\x7f\x7fAba\r');
        assert.match(await screen(page), /-Aba is a magic word!$/);
        assert.deepEqual(page.errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

test('a click or tap outside the terminal gives the game its keys back; the page says when it has none', async (t) => {
  // [device, the element that then has the keys]
  const cases = [
    [null, 'the terminal'],
    ['iPhone 13', 'the text field'],
    ['Pixel 5', 'the text field'],
  ];
  for (const [device, taker] of cases) {
    await t.test(device || 'desktop', async () => {
      const page = await open(browser, 'zarvenhold.html', device);
      const focused = () =>
        page.evaluate(() => {
          const at = document.activeElement;
          if (at.id === 'typing') return 'the text field';
          return document.getElementById('terminal').contains(at) ? 'the terminal' : at.tagName;
        });
      const noKeys = () => page.$eval('#no-keys', (e) => (e.hidden ? '' : e.textContent));
      try {
        await settled(page);
        // The focus moves away (to the page itself, as after a click on
        // something that takes no focus): the page says so.
        await page.evaluate(() => document.activeElement.blur());
        await page.waitForFunction(() => !document.getElementById('no-keys').hidden, { timeout: 5000 });
        assert.match(await noKeys(), /click or tap the page/);
        // The player clicks or taps the page's text, where it says so.
        const clickOrTap = async (selector) => {
          const element = await page.$(selector);
          if (device) await element.tap();
          else await element.click();
        };
        await clickOrTap('#no-keys');
        assert.equal(await focused(), taker);
        await page.waitForFunction(() => document.getElementById('no-keys').hidden, { timeout: 5000 });
        // The keys reach the game.
        if (device) {
          const cdp = await page.createCDPSession();
          await cdp.send('Input.insertText', { text: '3' });
        } else {
          await page.keyboard.press('3');
        }
        await settled(page);
        assert.match(await screen(page), /Words Entered: 0/);
        await page.keyboard.press('Enter');
        await settled(page);
        await page.keyboard.press('4');
        assert.equal(await ended(page), 0);
        // Ended: the page says so, and a click gives the keys to Play again.
        assert.equal(await noKeys(), '');
        assert.match(await page.$eval('#ended', (e) => e.textContent), /The game has ended\./);
        await clickOrTap('#ended-text');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
      } finally {
        await page.close();
      }
    });
  }
});

test('a game that cannot run says so; no touch keys then, and a click or tap gives the keys to Play again', async (t) => {
  for (const device of [null, 'Pixel 5']) {
    await t.test(device || 'desktop', async () => {
      const page = await browser.newPage();
      try {
        if (device) await page.emulate(KnownDevices[device]);
        await page.evaluateOnNewDocument(() => {
          WebAssembly.instantiate = () => Promise.reject(new Error('no WebAssembly here'));
        });
        await page.goto(pageUrl('zarvenhold.html'));
        await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 10000 });
        assert.match(await page.$eval('#ended', (e) => e.textContent), /^The game stopped: .*no WebAssembly here/);
        await opened(page); // the terminal too, and the page's layout as it stays
        assert.deepEqual(await keyLabels(page), []);
        await page.evaluate(() => document.activeElement.blur());
        if (device) await page.tap('#terminal');
        else await page.click('#help');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
        assert.equal(await page.$eval('#no-keys', (e) => e.hidden), true);
      } finally {
        await page.close();
      }
    });
  }
});

// The screen, each line that wrapped joined again, blanks at the ends of
// lines cut (those the echo's erasing wrote too), and the cursor's column
// in its line.
const cut = (text) => text.split('\n').map((line) => line.trimEnd()).join('\n').replace(/\n+$/, '');
async function lines(page) {
  const text = cut(await screen(page));
  const cursor = await page.evaluate(() => {
    const { term } = window.zarvenhold;
    const buffer = term.buffer.active;
    let x = buffer.cursorX;
    for (let y = buffer.cursorY; y > 0 && buffer.getLine(buffer.viewportY + y).isWrapped; --y) x += term.cols;
    return x;
  });
  return { text, cursor };
}

// A word typed at the prompt past the end of its row wraps onto the next;
// erased with Backspace (or killed with Ctrl+U), each letter comes off the
// screen where it is, back across the row's start, and the cursor with it.
test('a word that wraps past a row\'s end is erased from the screen as from the word', async (t) => {
  const letters = 'abcdefghijklmnopqrstuvwxyz'.repeat(4);
  // [device, device after typing (turned), what to type: letters, or 'row'
  // for the letters that fill the prompt's row to its last column, and the
  // Backspaces pressed]
  const cases = [
    [null, null, [[40, 40], [40, 35], ['row', 1], ['row', 0], [75, 70]]],
    ['Pixel 5', null, [[40, 40], [40, 33], ['row', 1], [100, 99]]],
    ['iPhone SE', null, [[40, 40], ['row', 1], [60, 30]]],
    // On its side the word's line is 80 columns long, to the last column.
    ['iPhone 13', 'iPhone 13 landscape', [[40, 40], [40, 10], [33, 1], [33, 0]]],
  ];
  for (const [device, turned, typings] of cases) {
    await t.test(`${device || 'desktop'}${turned ? ', turned after typing' : ''}`, async () => {
      const page = await open(browser, 'zarvenhold.html', device);
      try {
        await settled(page);
        await page.keyboard.press('2');
        await settled(page);
        const prompt = await lines(page);
        const cols = await page.evaluate(() => window.zarvenhold.term.cols);
        for (const [typed, erased] of typings) {
          const count = typed === 'row' ? cols - (prompt.cursor % cols) : typed;
          const word = 'A' + letters.slice(0, count - 1);
          if (device) await page.emulate(KnownDevices[device]);
          await page.keyboard.type(word);
          await settled(page);
          assert.ok(prompt.cursor + count >= cols, 'the word does not reach the row\'s end');
          if (turned) {
            await page.emulate(KnownDevices[turned]);
            await page.evaluate(() => new Promise(requestAnimationFrame));
          }
          for (let i = 0; i < erased; ++i) await page.keyboard.press('Backspace');
          await settled(page);
          const left = word.slice(0, count - erased);
          const text = cut(`${prompt.text.replace(/[^\n]*$/, (line) => line.padEnd(prompt.cursor))}${left}`);
          assert.deepEqual(await lines(page), { text, cursor: prompt.cursor + left.length },
                           `${count} letters typed, ${erased} erased`);
          await page.keyboard.down('Control');
          await page.keyboard.press('u');
          await page.keyboard.up('Control');
          await settled(page);
          assert.deepEqual(await lines(page), prompt, `${count} letters typed, ${erased} erased, then killed`);
        }
        assert.deepEqual(page.errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

// A and A+ (the touch keys' text-size pair) make the text smaller and
// larger, the columns and rows following; the size is kept for the next
// visit (in the browser's storage, the page from disk), and where the
// browser refuses its storage, for the visit. A browser of its own, for
// its storage.
test('the text is made larger and smaller with A+ and A-, the columns following, and kept for the next visit', async (t) => {
  const own = await launch();
  const size = (page) => page.evaluate(() => {
    const { term } = window.zarvenhold;
    return { fontSize: term.options.fontSize, cols: term.cols, rows: term.rows,
             sideways: document.documentElement.scrollWidth > window.innerWidth };
  });
  const tapSize = async (page, which) => {
    await (await page.$(`#keys .size #${which}`)).tap();
    await page.evaluate(() => new Promise(requestAnimationFrame));
  };
  try {
    await t.test('chosen', async () => {
      const page = await open(own, 'zarvenhold.html', 'Pixel 5');
      try {
        await settled(page);
        const start = await size(page);
        assert.equal(start.fontSize, 12);
        // The phone's keyboard up: it stays up.
        await tapKey(page, '2');
        await tapKey(page, '⌨ Keyboard');
        await tapSize(page, 'larger');
        const larger = await size(page);
        assert.equal(larger.fontSize, 13);
        assert.ok(larger.cols < start.cols && larger.rows < start.rows, JSON.stringify([start, larger]));
        await tapSize(page, 'smaller');
        await tapSize(page, 'smaller');
        await tapSize(page, 'smaller');
        const smaller = await size(page);
        assert.equal(smaller.fontSize, 10);
        assert.ok(smaller.cols > start.cols && smaller.rows > start.rows, JSON.stringify([start, smaller]));
        assert.equal(await page.evaluate(() => document.activeElement.id), 'typing', 'the keyboard went down');
        assert.deepEqual([larger.sideways, smaller.sideways], [false, false]);
        // The game goes on, its word read at the new size.
        await page.keyboard.type('Aba');
        await tapKey(page, 'Enter');
        assert.match(await screen(page), /-Aba is a magic word!$/);
        assert.deepEqual(page.errors, []);
      } finally {
        await page.close();
      }
    });
    await t.test('kept for the next visit, upright and on its side', async () => {
      for (const [device, cols] of [['Pixel 5 landscape', (c) => c === 80], ['Pixel 5', (c) => c > 52 && c < 80]]) {
        const page = await open(own, 'zarvenhold.html', device);
        try {
          await settled(page);
          const kept = await size(page);
          assert.equal(kept.fontSize, 10, device);
          assert.ok(cols(kept.cols), `${device}: ${kept.cols} columns`);
          assert.deepEqual(page.errors, []);
        } finally {
          await page.close();
        }
      }
      // As large as it goes, and the columns with it.
      const page = await open(own, 'zarvenhold.html', 'Pixel 5');
      try {
        await settled(page);
        for (let i = 0; i < 20; ++i) await tapSize(page, 'larger');
        const largest = await size(page);
        assert.equal(largest.fontSize, 32);
        assert.ok(largest.cols < 25 && !largest.sideways, JSON.stringify(largest));
        assert.match(await screen(page), /Pease enter a number between 1-4: $/);
        assert.deepEqual(page.errors, []);
      } finally {
        await page.close();
      }
    });
    await t.test('a browser that refuses its storage', async () => {
      const page = await own.newPage();
      try {
        await page.emulate(KnownDevices['Pixel 5']);
        await page.evaluateOnNewDocument(() => {
          Object.defineProperty(window, 'localStorage', {
            get() {
              throw new DOMException('The operation is insecure.', 'SecurityError');
            },
          });
        });
        const errors = [];
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(pageUrl('zarvenhold.html'));
        await opened(page);
        await settled(page);
        assert.equal((await size(page)).fontSize, 12);
        await tapSize(page, 'larger');
        assert.equal((await size(page)).fontSize, 13);
        await tapKey(page, '3');
        assert.match(await screen(page), /Words Entered: 0/);
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  } finally {
    await own.done();
  }
});

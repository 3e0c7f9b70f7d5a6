// Input the page must take as the terminal game takes it: a long paste at
// the word prompt, and the suspend and stop keys a browser's user presses to
// undo and to save.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { lacks, launch, open, screen, settled, takeSent, until } = require('./browser');
const { LinuxGame } = require('./linux_game');

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(async () => {
  await browser.done();
});

const endsDiffer = /^\n\s+-It is not a Magic Word because word dose not\n\s+Begin and End with the Same Letter!$/;
const clear = '\x1b[H\x1b[2J';

async function press(page, ...keys) {
  for (const key of keys) await page.keyboard.press(key);
  await settled(page);
}

// The bytes the page sent, to the Linux game, until its output holds `text`.
async function typeOnLinux(page, linux, text) {
  linux.type(await takeSent(page));
  assert.ok(await until(async () => linux.output.includes(text), 60000), `the Linux game wrote no "${text}"`);
}

// The screen the Linux game draws from its output's last `mark` on (`skip`
// bytes of it left out): only the end of a 10 MB echo is drawn, a cheap
// screen to compare.
function linuxScreenFrom(page, linux, mark, skip = 0) {
  return linux.screen(page, linux.output.lastIndexOf(mark) + skip);
}

test('a 10 MB paste at the word prompt leaves the page playing, with the Linux game\'s verdict', { skip: lacks('a paste made by a script') }, async () => {
  const page = await open(browser, 'zarvenhold.html');
  const linux = new LinuxGame('zarvenhold');
  try {
    await settled(page);
    await press(page, '2');
    await typeOnLinux(page, linux, 'spell: ');
    // Pasted as a browser pastes: a clipboard event on the terminal's input.
    // The line ends with the paste's own line end.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', 'A' + 'b'.repeat(10 * 1000 * 1000 - 2) + 'a\n');
      const input = document.querySelector('.xterm-helper-textarea');
      input.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await settled(page);
    await typeOnLinux(page, linux, 'Same Letter!');
    // The whole line is echoed; the word read keeps its first 4,095
    // characters, "Ab...b", which begin and end with different letters. The
    // verdict, from the line end after the echo on, as the Linux game's.
    const web = await screen(page);
    assert.match(web, /bbbba\n/);
    const verdict = web.slice(web.lastIndexOf('a\n') + 1);
    assert.match(verdict, endsDiffer);
    assert.equal(verdict, await linuxScreenFrom(page, linux, 'a\r\n', 1));
    // And the game goes on.
    await press(page, 'Enter');
    await press(page, '3');
    await typeOnLinux(page, linux, 'Magic Words  : 0');
    const totals = await screen(page);
    assert.match(totals, /Words Entered: 1\n\n\s+The Number of Magic Words  : 0$/);
    assert.equal(totals, await linuxScreenFrom(page, linux, clear));
    assert.equal(await page.evaluate(() => window.zarvenhold.exitStatus), null);
    assert.equal(await page.$eval('#ended', (e) => e.hidden), true);
    assert.deepEqual(page.errors, []);
  } finally {
    linux.end();
    await page.close();
  }
});

// A browser has no job control and no flow control, and there Ctrl+Z is
// pressed to undo and Ctrl+S to save: each key does nothing, and the word
// typed so far stays as it is, on the screen as each key after it is typed,
// and in the word judged.
test('Ctrl+Z, Ctrl+S and Ctrl+Q in the word read leave the word as it is, its echo going on', async (t) => {
  for (const key of ['z', 's', 'q']) {
    await t.test(`Ctrl+${key.toUpperCase()}`, async () => {
      const page = await open(browser, 'zarvenhold.html');
      try {
        await settled(page);
        await press(page, '2');
        await page.keyboard.type('Ab');
        await page.keyboard.down('Control');
        await page.keyboard.press(key);
        await page.keyboard.up('Control');
        await page.keyboard.type('a');
        await settled(page);
        assert.match(await screen(page), /spell: Aba$/);
        await press(page, 'Enter');
        assert.match(await screen(page), /spell: Aba\n\n\s+-Aba is a magic word!$/);
        assert.equal(await page.evaluate(() => window.zarvenhold.exitStatus), null);
      } finally {
        await page.close();
      }
    });
  }
});

// Text that comes as an input event with no key event before it: an emoji
// panel, dictation, a character map, handwriting (the DevTools protocol's
// insertText, as the browser gets text from an input method), among keys.
test('text with no key event reaches the game once, in order with the keys typed', { skip: lacks('DevTools protocol') }, async () => {
  const page = await open(browser, 'zarvenhold.html');
  try {
    await settled(page);
    const cdp = await page.createCDPSession();
    const insert = (text) => cdp.send('Input.insertText', { text });
    await insert('2'); // at a key wait
    await settled(page);
    assert.match(await screen(page), /break the spell: $/);
    await page.keyboard.type('A');
    await insert('b🙂');
    await page.keyboard.press('Backspace'); // the emoji, one character
    await page.keyboard.type('a');
    await settled(page);
    assert.match(await screen(page), /break the spell: Aba$/);
    await page.keyboard.press('Enter');
    await settled(page);
    assert.match(await screen(page), /-Aba is a magic word!$/);
    assert.equal(await takeSent(page), '2Ab🙂\x7fa\r');
  } finally {
    await page.close();
  }
});

// Puts `text` on the clipboard as a player would: selected in a text box
// (one of the test's own) and copied with Ctrl+C, in any engine and with no
// permission asked; the focus then goes back where it was.
async function copy(page, text) {
  await page.evaluate((t) => {
    window.hadFocus = document.activeElement;
    const box = document.createElement('textarea');
    box.id = 'copied';
    box.value = t;
    document.body.append(box);
    box.select();
  }, text);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  await page.evaluate(() => {
    document.getElementById('copied').remove();
    window.hadFocus.focus();
  });
}

// Ctrl+V, which a browser on Windows, Linux and ChromeOS pastes with, and
// Ctrl+Shift+V, at the word prompt: in the terminal, and in the page's own
// text field (a tablet's keyboard types there).
test('Ctrl+V and Ctrl+Shift+V paste the clipboard\'s text as typed, in the terminal and in the page\'s text field', async (t) => {
  const cases = [
    ['the terminal', ['Control']],
    ['the terminal', ['Control', 'Shift']],
    ['the text field', ['Control']],
    ['the text field', ['Control', 'Shift']],
  ];
  for (const [where, modifiers] of cases) {
    await t.test(`${modifiers.join('+')}+V in ${where}`, async () => {
      const page = await open(browser, 'zarvenhold.html');
      const paste = async (text) => {
        await copy(page, text);
        for (const key of modifiers) await page.keyboard.down(key);
        await page.keyboard.press('KeyV');
        for (const key of [...modifiers].reverse()) await page.keyboard.up(key);
      };
      try {
        await settled(page);
        if (where === 'the text field') await page.evaluate(() => document.getElementById('typing').focus());
        await press(page, '2');
        await takeSent(page);
        // Pasted, then typed on.
        await paste('Ab');
        await page.keyboard.type('a');
        await settled(page);
        assert.match(await screen(page), /spell: Aba$/);
        await press(page, 'Enter');
        assert.match(await screen(page), /spell: Aba\n\n\s+-Aba is a magic word!$/);
        assert.equal(await takeSent(page), 'Aba\r');
        // A line end pasted is Enter.
        await press(page, 'Enter', '2');
        await takeSent(page);
        await paste('Eve\n');
        await settled(page);
        assert.match(await screen(page), /spell: Eve\n\n\s+-Eve is a magic word!$/);
        assert.equal(await takeSent(page), 'Eve\r');
        assert.deepEqual(page.errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

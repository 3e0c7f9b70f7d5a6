// The key-code viewer built for the web: the codes that xterm.js's byte
// sequences for each key give the program, as the PC gave them.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, open, settled, ended } = require('./browser');

// [keys held together, in puppeteer's names; the codes the program gets]
// Left out, as xterm.js sends them: Alt+PgUp, Alt+PgDn and Alt+Insert come
// without the Alt (the plain key's code), Ctrl+Insert sends nothing, and
// Shift+PgUp and Shift+PgDn scroll the terminal's view instead.
const fKeys = ['F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12'];
const fCodes = (first10, f11) => [...Array(10).keys()].map((i) => first10 + i).concat([f11, f11 + 1]);
const cases = [
  ...fKeys.map((key, i) => [[key], [0, fCodes(59, 133)[i]]]),
  ...fKeys.map((key, i) => [['Shift', key], [0, fCodes(84, 135)[i]]]),
  ...fKeys.map((key, i) => [['Control', key], [0, fCodes(94, 137)[i]]]),
  ...fKeys.map((key, i) => [['Alt', key], [0, fCodes(104, 139)[i]]]),
  [['ArrowUp'], [0, 72]],
  [['ArrowDown'], [0, 80]],
  [['ArrowLeft'], [0, 75]],
  [['ArrowRight'], [0, 77]],
  [['Shift', 'ArrowUp'], [0, 72]],
  [['Control', 'ArrowUp'], [0, 141]],
  [['Control', 'ArrowDown'], [0, 145]],
  [['Control', 'ArrowLeft'], [0, 115]],
  [['Control', 'ArrowRight'], [0, 116]],
  [['Alt', 'ArrowUp'], [0, 152]],
  [['Alt', 'ArrowDown'], [0, 160]],
  [['Alt', 'ArrowLeft'], [0, 155]],
  [['Alt', 'ArrowRight'], [0, 157]],
  [['Home'], [0, 71]],
  [['End'], [0, 79]],
  [['Insert'], [0, 82]],
  [['Delete'], [0, 83]],
  [['PageUp'], [0, 73]],
  [['PageDown'], [0, 81]],
  [['Shift', 'Home'], [0, 71]],
  [['Shift', 'End'], [0, 79]],
  [['Shift', 'Delete'], [0, 83]],
  [['Control', 'Home'], [0, 119]],
  [['Control', 'End'], [0, 117]],
  [['Control', 'Delete'], [0, 147]],
  [['Control', 'PageUp'], [0, 132]],
  [['Control', 'PageDown'], [0, 118]],
  [['Alt', 'Home'], [0, 151]],
  [['Alt', 'End'], [0, 159]],
  [['Alt', 'Delete'], [0, 163]],
  [['Shift', 'Tab'], [0, 15]],
  [['Tab'], [9]],
  [['Escape'], [27]],
  [['Backspace'], [8]],
  [['Enter'], [13]],
  [['Control', 'KeyA'], [1]],
  [['Control', 'KeyZ'], [26]],
  [['Alt', 'KeyA'], [0, 30]],
  [['Alt', 'KeyQ'], [0, 16]],
  [['Alt', 'KeyM'], [0, 50]],
  [['Alt', 'Shift', 'KeyA'], [0, 30]],
  [['Alt', 'Digit1'], [0, 120]],
  [['Alt', 'Digit0'], [0, 129]],
  [['Alt', 'Minus'], [0, 130]],
  [['Alt', 'Backspace'], [0, 14]],
  [['Alt', 'Enter'], [0, 28]],
  [['Alt', 'Escape'], [0, 1]],
  [['KeyA'], [97]],
  [['Shift', 'KeyA'], [65]],
];

// Every line the terminal holds, scrolled off or not, up to the last one written.
function lines(page) {
  return page.evaluate(() => {
    const buffer = window.zarvenhold.term.buffer.active;
    const all = [];
    for (let y = 0; y < buffer.length; ++y) all.push(buffer.getLine(y).translateToString(true));
    while (all.length && all[all.length - 1] === '') all.pop();
    return all;
  });
}

test('the key-code viewer in the page gives the PC codes for xterm.js keys', async () => {
  const browser = await launch();
  try {
    const page = await open(browser, 'keycodes.html');
    await settled(page);
    // Its instruction, which it writes to standard error, on the screen.
    assert.deepEqual(await lines(page), ['Press keys to see their codes; q quits.']);
    let seen = (await lines(page)).length;
    for (const [keys, codes] of cases) {
      for (const key of keys.slice(0, -1)) await page.keyboard.down(key);
      await page.keyboard.press(keys[keys.length - 1]);
      for (const key of keys.slice(0, -1).reverse()) await page.keyboard.up(key);
      await settled(page);
      const all = await lines(page);
      assert.deepEqual(all.slice(seen).map(Number), codes, keys.join('+'));
      seen = all.length;
    }
    await page.keyboard.press('KeyQ');
    assert.equal(await ended(page), 0);
    assert.match(await page.$eval('#ended', (e) => (e.hidden ? '' : e.textContent)), /^The key-code viewer has ended\./);
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.done();
  }
});

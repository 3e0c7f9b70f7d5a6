// The page in a forced-colours mode (Windows High Contrast, the contrast
// themes), in Chromium's emulation of it, dark and light, and with the page's
// own colours: what is painted in the terminal, read from screenshots.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, open, settled } = require('./browser');

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(async () => {
  await browser.done();
});

// A screenshot of the terminal's screen, or of the cell at `col`, `row`, with
// only what `shown` (a selector in the terminal) matches painted, when given.
// The text area that takes the keys stays visible, as a hidden one loses the
// focus (it is out of sight, and paints nothing).
async function shot(page, { shown = null, col = null, row = null } = {}) {
  const box = await page.$eval('#terminal .xterm-screen', (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  let clip = box;
  if (col !== null) {
    const width = box.width / 80;
    const height = box.height / 24;
    clip = { x: box.x + col * width, y: box.y + row * height, width, height };
  }
  await page.evaluate((selector) => {
    let style = document.getElementById('only-shown');
    if (!style) {
      style = document.createElement('style');
      style.id = 'only-shown';
      document.head.append(style);
    }
    style.textContent = selector === null ? '' :
      `#terminal * { visibility: hidden !important; } ` +
      `#terminal textarea, #terminal ${selector}, #terminal ${selector} * { visibility: visible !important; }`;
  }, shown);
  return page.screenshot({ clip, captureBeyondViewport: false });
}

test('in forced colours, dark and light, the terminal paints the game\'s lines once and a cursor that shows', async (t) => {
  for (const scheme of [null, 'dark', 'light']) {
    await t.test(scheme ? `forced colours, ${scheme}` : 'the page\'s own colours', async () => {
      const page = await open(browser, 'zarvenhold.html');
      try {
        if (scheme) {
          const cdp = await page.createCDPSession();
          await cdp.send('Emulation.setEmulatedMedia', {
            features: [{ name: 'forced-colors', value: 'active' }, { name: 'prefers-color-scheme', value: scheme }],
          });
          assert.equal(await page.evaluate(() => matchMedia('(forced-colors: active)').matches), true);
        }
        await settled(page);
        await page.keyboard.press('2');
        await page.keyboard.type('Ab');
        await settled(page);
        // The copy of the screen for screen readers, which xterm.js writes a
        // moment after the screen, holds it.
        await page.waitForFunction(() => document.querySelector('.xterm-accessibility-tree').textContent.includes('spell: Ab'),
          { timeout: 10000 });
        // All that is painted is the rows xterm.js draws the screen in (the
        // copy of it for screen readers unseen), and the rows paint text.
        const whole = await shot(page);
        assert.ok(whole.equals(await shot(page, { shown: '.xterm-rows' })), 'more is painted than the rows of the screen');
        assert.ok(!whole.equals(await shot(page, { shown: '.xterm-nothing' })), 'the rows are not painted');
        // The cursor's cell, after the word typed, is not a blank cell, with
        // the terminal focused and not.
        const { x, y } = await page.evaluate(() => ({ x: window.zarvenhold.term.buffer.active.cursorX, y: window.zarvenhold.term.buffer.active.cursorY }));
        for (const focused of [true, false]) {
          if (!focused) await page.evaluate(() => document.activeElement.blur());
          await new Promise((resolve) => setTimeout(resolve, 100)); // the next frame drawn
          const cursor = await shot(page, { col: x, row: y });
          const blank = await shot(page, { col: x + 2, row: y });
          assert.ok(!cursor.equals(blank), `the cursor's cell, ${focused ? 'focused' : 'not focused'}, shows as a blank one`);
        }
      } finally {
        await page.close();
      }
    });
  }
});

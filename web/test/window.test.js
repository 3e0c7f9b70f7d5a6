// The page in a window of any size: browser zoom (a window of that many
// times fewer CSS pixels, each that many device pixels wide), a window
// narrowed after the page loaded, and a resize while the page loads.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { KnownDevices } = require('puppeteer-core');
const { lacks, launch, opened, pageUrl, screen, settled } = require('./browser');

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(async () => {
  await browser.done();
});

// The game's page in a new page of a window `width` by `height` device-
// independent pixels at `zoom` (1 for 100%).
async function openZoomed(width, height, zoom) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.setViewport({ width: Math.round(width / zoom), height: Math.round(height / zoom), deviceScaleFactor: zoom });
  await page.goto(pageUrl('zarvenhold.html'));
  await settled(page);
  return page;
}

// The terminal's screen, each line that wrapped onto rows below joined
// again, trailing blanks cut.
function wrappedScreen(page) {
  return page.evaluate(() => {
    const { term } = window.zarvenhold;
    const buffer = term.buffer.active;
    let text = '';
    for (let y = 0; y < term.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      text += (line.isWrapped || y === 0 ? '' : '\n') + line.translateToString(true);
    }
    return text.replace(/\n+$/, '');
  });
}

// The terminal as laid out: its font size and cells, columns and rows, its
// screen's box; whether the page scrolls sideways.
function layout(page) {
  return page.evaluate(() => {
    const { term } = window.zarvenhold;
    const screen = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
    const root = document.documentElement;
    return {
      fontSize: parseFloat(getComputedStyle(document.querySelector('#terminal .xterm-rows')).fontSize),
      cols: term.cols,
      rows: term.rows,
      cellHeight: screen.height / term.rows,
      left: screen.left,
      right: screen.right,
      view: root.clientWidth,
      sideways: root.scrollWidth > root.clientWidth || window.scrollX !== 0,
      // Lines of the screen scrolled off its top.
      scrolledOff: term.buffer.active.baseY,
    };
  });
}

test('browser zoom: at 200% the text is twice its size at 100%, its lines wrapping; at 400% the game plays in full, with no sideways scrolling', { skip: lacks('browser zoom') }, async (t) => {
  for (const [width, height] of [[1024, 768], [1280, 800]]) {
    await t.test(`${width}×${height}`, async () => {
      const sizes = {};
      for (const zoom of [1, 2]) {
        const page = await openZoomed(width, height, zoom);
        try {
          sizes[zoom] = await layout(page);
          assert.deepEqual(page.errors, []);
        } finally {
          await page.close();
        }
      }
      const [at100, at200] = [sizes[1], sizes[2]];
      // In device pixels, as the player sees it.
      const growth = (2 * at200.fontSize) / at100.fontSize;
      const rowGrowth = (2 * at200.cellHeight) / at100.cellHeight;
      assert.ok(growth >= 1.9 && rowGrowth >= 1.9, `at 200% the text is ${growth} times its size, its rows ${rowGrowth} times their height`);
      assert.deepEqual([at100.cols, at100.rows], [80, 24]);
      assert.ok(at200.cols < 80, `${at200.cols} columns at 200%`);
      for (const l of [at100, at200]) {
        assert.ok(!l.sideways && l.left >= 0 && l.right <= l.view, `columns out of view: ${JSON.stringify(l)}`);
      }
    });
  }
  await t.test('1280×1024 at 400%', async () => {
    const page = await openZoomed(1280, 1024, 4);
    try {
      const check = async (what, wanted) => {
        assert.match(await wrappedScreen(page), wanted, what);
        const l = await layout(page);
        assert.ok(!l.sideways && l.left >= 0 && l.right <= l.view, `${what}: columns out of view: ${JSON.stringify(l)}`);
        assert.equal(l.scrolledOff, 0, `${what}: lines scrolled off the screen`);
        return l;
      };
      const l = await check('the menu', /Zarvenhold[\s\S]*Pease enter a number between 1-4: $/);
      assert.ok(l.fontSize >= 15, `the text at ${l.fontSize} px`);
      for (const [key, what, wanted] of [
        ['1', 'Read Me', /This Spell made by Qorlath[\s\S]*or'd'$/],
        ['Enter', 'the menu', /Zarvenhold/],
        ['2', 'the word prompt', /spell: $/],
      ]) {
        await page.keyboard.press(key);
        await settled(page);
        await check(what, wanted);
      }
      await page.keyboard.type('Aba');
      await page.keyboard.press('Enter');
      await settled(page);
      await check('the verdict', /-Aba is a magic word!$/);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.close();
    }
  });
});

// xterm.js's text box for the keys is where the cursor was, far to the
// right at the end of a word in 80 columns.
test('a window narrowed after the page loaded does not scroll sideways', async (t) => {
  for (const width of [360, 420, 480]) {
    await t.test(`to ${width} px`, { skip: width < 450 && lacks('a window under 450 px wide') }, async () => {
      const page = await openZoomed(1024, 768, 1);
      try {
        await page.keyboard.press('2');
        await page.keyboard.type('Abcdefghijklmnopqrstuvwxyz');
        await settled(page);
        await page.setViewport({ width, height: 768 });
        await page.waitForFunction((w) => window.innerWidth === w, {}, width);
        await page.evaluate(() => new Promise(requestAnimationFrame));
        const l = await layout(page);
        assert.ok(!l.sideways && l.right <= l.view, `sideways: ${JSON.stringify(l)}`);
        assert.ok(l.cols < 80);
        // The word goes on where it was.
        await page.keyboard.type('a');
        await page.keyboard.press('Enter');
        await settled(page);
        assert.match(await screen(page), /is not a Magic Word/);
        assert.equal((await layout(page)).sideways, false);
        assert.deepEqual(page.errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

// A resize comes between the page's start steps (a phone turned, a window
// snapped): the start goes by timers where a browser has no
// scheduler.yield(), and a resize event can come before the terminal is
// open, or between its making and its opening.
test('a resize at any moment of the load throws nothing, and the menu shows', async (t) => {
  const cases = [
    ['resize events all through the load', false],
    ['resize events all through the load, with no scheduler.yield()', true],
  ];
  for (const [name, noYield] of cases) {
    await t.test(name, async () => {
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      try {
        await page.evaluateOnNewDocument((takeYield) => {
          if (takeYield && window.Scheduler) delete Scheduler.prototype.yield;
          window.resizes = 0;
          const resize = () => {
            window.dispatchEvent(new Event('resize'));
            window.visualViewport?.dispatchEvent(new Event('resize'));
            ++window.resizes;
            if (!window.zarvenhold) setTimeout(resize, 0);
          };
          resize();
        }, noYield);
        await page.goto(pageUrl('zarvenhold.html'));
        await opened(page);
        await settled(page);
        assert.ok((await page.evaluate(() => window.resizes)) > 1);
        assert.match(await screen(page), /Pease enter a number between 1-4: $/);
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
  // A phone turned as the page loads, in Chromium's emulation: the page
  // fits the turned phone.
  await t.test('a phone turned as the page loads', { skip: lacks('device emulation') }, async () => {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    try {
      await page.emulate(KnownDevices['Pixel 5']);
      const loading = page.goto(pageUrl('zarvenhold.html'));
      for (let i = 0; i < 6; ++i) {
        await page.setViewport(KnownDevices[i % 2 ? 'Pixel 5' : 'Pixel 5 landscape'].viewport);
        await new Promise((resolve) => setTimeout(resolve, 15));
      }
      await page.setViewport(KnownDevices['Pixel 5 landscape'].viewport);
      await loading;
      await opened(page);
      await settled(page);
      assert.match(await screen(page), /Pease enter a number between 1-4: $/);
      // 80 columns and 24 rows fit the phone on its side.
      await page.waitForFunction(() => window.zarvenhold.term.cols === 80 && window.zarvenhold.term.rows === 24, { timeout: 5000 });
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

// The page in a window that changes: a resize while the page loads.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { KnownDevices } = require('puppeteer-core');
const { launch, opened, pageUrl, screen, settled } = require('./browser');

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(async () => {
  await browser.done();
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
  await t.test('a phone turned as the page loads', async () => {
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

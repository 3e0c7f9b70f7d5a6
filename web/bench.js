// The web page's figures, in headless Chromium with the page from disk:
//   page load (navigation start) to the complete first menu in the
//   terminal's buffer, and a key press (its keydown event) to the complete
//   next screen in the terminal's buffer; medians.
//   node bench.js [runs]   (default 25 page loads, 4 keys in each)
'use strict';
const { launch, pageUrl, settled } = require('./test/browser');

const runs = Number(process.argv[2] || 25);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// In the page before its scripts: when the page's terminal is made, notes
// the time each write the terminal has parsed leaves `wanted` in its buffer.
function instrument() {
  window.bench = { wanted: 'Pease enter a number between 1-4:', at: null, keyAt: null };
  let z;
  Object.defineProperty(window, 'zarvenhold', {
    get: () => z,
    set(value) {
      z = value;
      const term = value.term;
      term.onWriteParsed(() => {
        if (window.bench.at !== null) return;
        const buffer = term.buffer.active;
        for (let y = 0; y < buffer.length; ++y) {
          if (buffer.getLine(y).translateToString(true).includes(window.bench.wanted)) {
            window.bench.at = performance.now();
            return;
          }
        }
      });
    },
  });
  document.addEventListener('keydown', (event) => {
    window.bench.keyAt = event.timeStamp;
  }, true);
}

(async () => {
  const browser = await launch();
  const loads = [];
  const keys = [];
  try {
    for (let run = 0; run < runs; ++run) {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(instrument);
      await page.goto(pageUrl('zarvenhold.html'));
      await settled(page);
      loads.push(await page.evaluate(() => window.bench.at));
      // Totals and back to the menu, twice; the menu comes after a clear, so
      // the wanted text is in the buffer only once the new screen is.
      for (const [key, wanted] of [['3', 'Magic Words  :'], ['x', 'Pease enter'], ['3', 'Magic Words  :'], ['x', 'Pease enter']]) {
        await page.evaluate((w) => Object.assign(window.bench, { wanted: w, at: null, keyAt: null }), wanted);
        await page.keyboard.press(key);
        await settled(page);
        keys.push(await page.evaluate(() => window.bench.at - window.bench.keyAt));
      }
      await page.close();
    }
  } finally {
    await browser.done();
  }
  const ms = (x) => `${x.toFixed(2)} ms`;
  console.log(`page load to complete first menu: median ${ms(median(loads))} over ${loads.length} loads ` +
              `(min ${ms(Math.min(...loads))}, max ${ms(Math.max(...loads))})`);
  console.log(`key press to complete next screen: median ${ms(median(keys))} over ${keys.length} keys ` +
              `(min ${ms(Math.min(...keys))}, max ${ms(Math.max(...keys))})`);
})();

// The web page's figures, in headless Chromium with the page from disk:
//   its transfer size, gzipped as a server would send it;
//   page load (navigation start) to the complete first menu in the
//   terminal's buffer, on this machine's CPU and with the CPU slowed 4x
//   (Chromium's throttling, the usual stand-in for a mid-range phone);
//   a key press (its keydown event) to the complete next screen in the
//   terminal's buffer; medians.
//   node bench.js [runs]   (default 25 page loads each way, 4 keys in each)
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { buildDir, launch, pageUrl, settled } = require('./test/browser');

const runs = Number(process.argv[2] || 25);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The goals, and what the page measured before it was made lighter (on the
// development machine, 2 cores, Chromium 156 headless, the page built with
// memory growth on).
const goals = { gzip: 160 * 1024, load: 200, slowLoad: 800 };
const before = { gzip: '222.0 KB', load: '385.20 ms', slowLoad: '1421.20 ms', key: '3.50 ms' };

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

// One page load, with the CPU slowed `rate` times; its keys' times go to
// `keys` when given.
async function load(browser, rate, keys) {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  await page.evaluateOnNewDocument(instrument);
  await page.goto(pageUrl('zarvenhold.html'));
  await settled(page);
  const at = await page.evaluate(() => window.bench.at);
  if (keys) {
    // Totals and back to the menu, twice; the menu comes after a clear, so
    // the wanted text is in the buffer only once the new screen is.
    for (const [key, wanted] of [['3', 'Magic Words  :'], ['x', 'Pease enter'], ['3', 'Magic Words  :'], ['x', 'Pease enter']]) {
      await page.evaluate((w) => Object.assign(window.bench, { wanted: w, at: null, keyAt: null }), wanted);
      await page.keyboard.press(key);
      await settled(page);
      keys.push(await page.evaluate(() => window.bench.at - window.bench.keyAt));
    }
  }
  await page.close();
  return at;
}

(async () => {
  const html = fs.readFileSync(path.join(buildDir, 'zarvenhold.html'));
  const gzipped = zlib.gzipSync(html, { level: 9 }).length;
  const browser = await launch();
  const loads = [];
  const slowLoads = [];
  const keys = [];
  try {
    for (let run = 0; run < runs; ++run) {
      loads.push(await load(browser, 1, keys));
      slowLoads.push(await load(browser, 4, null));
    }
  } finally {
    await browser.done();
  }
  const ms = (x) => `${x.toFixed(2)} ms`;
  const kb = (x) => `${(x / 1024).toFixed(1)} KB`;
  const spread = (xs) => `over ${xs.length} (min ${ms(Math.min(...xs))}, max ${ms(Math.max(...xs))})`;
  const goal = (value, limit, show) => `goal at most ${show(limit)}: ${value <= limit ? 'met' : 'missed'}`;
  console.log(`zarvenhold.html: ${kb(html.length)}, gzipped ${kb(gzipped)}; ${goal(gzipped, goals.gzip, kb)}; ` +
              `before ${before.gzip}`);
  console.log(`page load to complete first menu: median ${ms(median(loads))} ${spread(loads)}; ` +
              `${goal(median(loads), goals.load, ms)}; before ${before.load}`);
  console.log(`the same, CPU slowed 4x: median ${ms(median(slowLoads))} ${spread(slowLoads)}; ` +
              `${goal(median(slowLoads), goals.slowLoad, ms)}; before ${before.slowLoad}`);
  console.log(`key press to complete next screen: median ${ms(median(keys))} ${spread(keys)}; ` +
              `before ${before.key}`);
})();

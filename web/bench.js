// The web page's figures, in headless Chromium with the page from disk:
//   its transfer size, gzipped as a server would send it;
//   page load (navigation start) to the complete first menu in the
//   terminal's buffer, on this machine's CPU and with the CPU slowed 4x
//   (Chromium's throttling, the usual stand-in for a mid-range phone);
//   the total blocking time of a load with the CPU slowed 4x: the sum, over
//   the page's tasks longer than 50 ms, of each one's time beyond 50 ms,
//   from the navigation until a second passes with no such task after the
//   first menu (so that work put after the menu counts too): how long taps
//   and keys wait behind the page's work as it starts;
//   a key press (its keydown event) to the complete next screen in the
//   terminal's buffer; medians.
//   node bench.js [--cold] [--no-decompression-stream] [runs] [older.html]
// 25 page loads each way by default, 4 keys in each; with an older build of
// the page, its figures too, measured in turn with this one's (the machine's
// load then weighs on both alike), and this one's over the older one's.
// The loads share one browser, whose process and caches are warm after the
// first; with --cold each load has a browser of its own, as a first visit.
// With --no-decompression-stream each page loads without the browser's
// DecompressionStream, as an older browser does (the page's own gunzip then
// unpacks its parts).
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { buildDir, launch, pageUrl, settled } = require('./test/browser');

const cold = process.argv.includes('--cold');
const noStream = process.argv.includes('--no-decompression-stream');
const [runsArg, olderArg] = process.argv.slice(2).filter((arg) => !arg.startsWith('--'));
const runs = Number(runsArg || 25);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The goals, and what the page measured before it was made lighter (4d17613
// built with memory growth on; the development machine, 2 cores, Chromium 156
// headless, its host quiet). The machine's load moves these figures: give
// that page as the older one to measure it in turn.
const goals = { gzip: 160 * 1024, load: 200, slowLoad: 800 };
const before = { gzip: '222.0 KB', load: '240 ms', slowLoad: '805 ms', key: '1.8 ms' };

// In the page before its scripts: when the page's terminal is open, notes
// the time a write the terminal has parsed first leaves `wanted` in its
// buffer; and the page's long tasks (50 ms or more) as the browser reports
// them.
function instrument() {
  window.bench = { wanted: 'Pease enter a number between 1-4:', at: null, keyAt: null, longTasks: [] };
  new PerformanceObserver((list) => {
    for (const task of list.getEntries()) window.bench.longTasks.push({ start: task.startTime, duration: task.duration });
  }).observe({ type: 'longtask', buffered: true });
  let z;
  Object.defineProperty(window, 'zarvenhold', {
    get: () => z,
    set(value) {
      z = value;
      const term = value.term;
      const check = () => {
        if (window.bench.at !== null) return;
        const buffer = term.buffer.active;
        for (let y = 0; y < buffer.length; ++y) {
          if (buffer.getLine(y).translateToString(true).includes(window.bench.wanted)) {
            window.bench.at = performance.now();
            return;
          }
        }
      };
      term.onWriteParsed(check);
      check();
    },
  });
  document.addEventListener('keydown', (event) => {
    window.bench.keyAt = event.timeStamp;
  }, true);
}

// The total blocking time of the load in `page`, once a second has passed
// with no long task after the first menu (at most 20 s).
async function blockingTime(page) {
  const end = Date.now() + 20000;
  for (;;) {
    const { quiet, tasks } = await page.evaluate(() => {
      const tasks = window.bench.longTasks;
      const last = tasks.length ? tasks[tasks.length - 1].start + tasks[tasks.length - 1].duration : 0;
      return { quiet: performance.now() - Math.max(last, window.bench.at), tasks };
    });
    if (quiet >= 1000 || Date.now() > end) return tasks.reduce((sum, task) => sum + Math.max(0, task.duration - 50), 0);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// One page load, with the CPU slowed `rate` times: the time to its first
// menu, and its total blocking time when `blocking` is given (it is pushed
// there); its keys' times go to `keys` when given.
async function load(browser, url, rate, keys, blocking) {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  await page.evaluateOnNewDocument(instrument);
  if (noStream) await page.evaluateOnNewDocument(() => delete window.DecompressionStream);
  await page.goto(url);
  await settled(page);
  const at = await page.evaluate(() => window.bench.at);
  if (blocking) blocking.push(await blockingTime(page));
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

// The figures of the page at `file` (a path), from the loads in `times`.
function report(name, file, times, withGoals) {
  const html = fs.readFileSync(file);
  const gzipped = zlib.gzipSync(html, { level: 9 }).length;
  const ms = (x) => `${x.toFixed(2)} ms`;
  const kb = (x) => `${(x / 1024).toFixed(1)} KB`;
  const spread = (xs) => `over ${xs.length} (min ${ms(Math.min(...xs))}, max ${ms(Math.max(...xs))})`;
  const goal = (value, limit, show) => withGoals ? `; goal at most ${show(limit)}: ${value <= limit ? 'met' : 'missed'}` : '';
  const was = (figure) => withGoals ? `; before ${before[figure]}` : '';
  console.log(`${name}: ${kb(html.length)}, gzipped ${kb(gzipped)}${goal(gzipped, goals.gzip, kb)}${was('gzip')}`);
  console.log(`  page load to complete first menu: median ${ms(median(times.loads))} ${spread(times.loads)}` +
              `${goal(median(times.loads), goals.load, ms)}${was('load')}`);
  console.log(`  the same, CPU slowed 4x: median ${ms(median(times.slowLoads))} ${spread(times.slowLoads)}` +
              `${goal(median(times.slowLoads), goals.slowLoad, ms)}${was('slowLoad')}`);
  console.log(`  total blocking time of a load, CPU slowed 4x: median ${ms(median(times.blocking))} ${spread(times.blocking)}`);
  console.log(`  key press to complete next screen: median ${ms(median(times.keys))} ${spread(times.keys)}${was('key')}`);
}

(async () => {
  const pages = [{ name: 'zarvenhold.html', file: path.join(buildDir, 'zarvenhold.html'), url: pageUrl('zarvenhold.html') }];
  if (olderArg) {
    const file = path.resolve(olderArg);
    pages.push({ name: `older page (${file})`, file, url: 'file://' + file });
  }
  for (const page of pages) page.times = { loads: [], slowLoads: [], blocking: [], keys: [] };
  const shared = cold ? null : await launch();
  // One load in the shared browser, or in a browser of its own.
  const measure = async (...args) => {
    const browser = shared || (await launch());
    try {
      return await load(browser, ...args);
    } finally {
      if (!shared) await browser.done();
    }
  };
  try {
    for (let run = 0; run < runs; ++run) {
      for (const { url, times } of pages) {
        times.loads.push(await measure(url, 1, times.keys));
        times.slowLoads.push(await measure(url, 4, null, times.blocking));
      }
    }
  } finally {
    if (shared) await shared.done();
  }
  pages.forEach(({ name, file, times }, i) => report(name, file, times, i === 0));
  if (pages.length === 2) {
    // This page's medians over the older page's, measured in turn.
    const [now, older] = pages.map((page) => page.times);
    const ratio = (figure) => (median(now[figure]) / median(older[figure])).toFixed(2);
    console.log(`zarvenhold.html over the older page${cold ? ', each load in a browser of its own' : ''}: load ${ratio('loads')}, slowed ${ratio('slowLoads')}, ` +
                `total blocking time ${ratio('blocking')} (goal at most 0.5), key ${ratio('keys')}`);
  }
})();

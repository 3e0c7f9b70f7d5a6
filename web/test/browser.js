// The browser the tests play the pages in, chosen by ZARVENHOLD_BROWSER:
//   chromium (the default): Debian's Chromium, headless, through
//     puppeteer-core over the DevTools protocol (CHROMIUM: another program);
//   firefox: Debian's Firefox ESR, headless, through puppeteer-core over
//     WebDriver BiDi (FIREFOX: another program);
//   webkit: WebKitGTK (Safari's engine), through Debian's WebKitWebDriver in
//     an X server of its own (webdriver.js).
// Each answers as puppeteer's Browser and Page do, as far as the tests use
// them. What a test needs that an engine's driver lacks is named below, and
// the test, or that part of it, is skipped there with the reason.
// The pages are opened from disk. The build directory is ZARVENHOLD_WEB_BUILD
// (default: build-web beside this folder).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const buildDir = path.resolve(process.env.ZARVENHOLD_WEB_BUILD || path.join(__dirname, '..', '..', 'build-web'));
const engine = process.env.ZARVENHOLD_BROWSER || 'chromium';
if (!['chromium', 'firefox', 'webkit'].includes(engine)) {
  throw new Error(`ZARVENHOLD_BROWSER=${engine}: chromium, firefox or webkit`);
}

// What an engine's driver lacks, by what the tests need, with the reason.
const missing = {
  'DevTools protocol': {
    firefox: 'the DevTools protocol is Chromium\'s (Firefox is driven over WebDriver BiDi)',
    webkit: 'the DevTools protocol is Chromium\'s (WebKit is driven over WebDriver)',
  },
  'device emulation': {
    firefox: 'emulating a phone (its screen, touch) takes Chromium\'s DevTools protocol',
    webkit: 'emulating a phone (its screen, touch) takes Chromium\'s DevTools protocol',
  },
  'a paste made by a script': {
    firefox: 'Firefox hides the text of a paste event made by a script from the page',
  },
  'a window under 450 px wide': {
    webkit: 'WebKitGTK\'s MiniBrowser keeps its window 447 px wide at the least (its toolbar)',
  },
  'browser zoom': {
    webkit: 'WebDriver sets a window\'s size, not the scale of its pixels',
  },
  'accessibility tree': {
    firefox: 'the browser\'s accessibility tree is read through Chromium\'s DevTools protocol',
    webkit: 'the browser\'s accessibility tree is read through Chromium\'s DevTools protocol',
  },
};
// The reason this engine lacks `feature`, or false: a test's skip option.
function lacks(feature) {
  if (!(feature in missing)) throw new Error(`no such feature: ${feature}`);
  return missing[feature][engine] || false;
}

function pageUrl(name) {
  const file = path.join(buildDir, name);
  if (!fs.existsSync(file)) throw new Error(`${file} missing: build the web pages first`);
  return 'file://' + file;
}

async function launch() {
  if (engine === 'webkit') return require('./webdriver').launch();
  if (engine === 'firefox') {
    const executablePath = process.env.FIREFOX || '/usr/bin/firefox-esr';
    if (!fs.existsSync(executablePath)) throw new Error(`${executablePath} missing: install firefox-esr`);
    // Its profile made, and removed with it, by puppeteer.
    const browser = await puppeteer.launch({ browser: 'firefox', protocol: 'webDriverBiDi', executablePath,
                                             headless: true, protocolTimeout: 60000 });
    browser.done = () => browser.close();
    return browser;
  }
  const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zarvenhold-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--no-first-run',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox'); // Chromium refuses root otherwise
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, protocolTimeout: 60000 });
  // Closes the browser and removes its profile.
  browser.done = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  return browser;
}

// The terminal's screen: its visible lines, trailing blanks cut.
function screen(page) {
  return page.evaluate(() => {
    const buffer = window.zarvenhold.term.buffer.active;
    const lines = [];
    for (let y = 0; y < window.zarvenhold.term.rows; ++y) {
      lines.push(buffer.getLine(buffer.viewportY + y).translateToString(true));
    }
    return lines.join('\n').replace(/\n+$/, '');
  });
}

module.exports = { buildDir, engine, lacks, pageUrl, launch, screen };

// The same, each line that wrapped onto the rows below it (a terminal
// narrower than the line) joined again into one.
function joinedScreen(page) {
  return page.evaluate(() => {
    const { term } = window.zarvenhold;
    const buffer = term.buffer.active;
    const lines = [];
    for (let y = 0; y < term.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      const text = line.translateToString(true);
      if (line.isWrapped && lines.length) lines[lines.length - 1] += text;
      else lines.push(text);
    }
    return lines.join('\n').replace(/\n+$/, '');
  });
}
module.exports.joinedScreen = joinedScreen;

// Polls `check` (async, true when done) every 10 ms, for at most `ms`.
async function until(check, ms = 20000) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) return false;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  return true;
}

// Until the page's terminal is open (the page makes it in steps, after the
// page has loaded).
async function opened(page) {
  if (!(await until(() => page.evaluate(() => window.zarvenhold !== undefined)))) {
    throw new Error('the page did not open its terminal');
  }
}

// Until the terminal has drawn all it was given (into its buffer): asked
// for once, then polled, as a long write (a 10 MB paste's echo) can take
// a minute or more on a busy machine, longer than a driver waits for one
// script.
async function drawn(page) {
  await page.evaluate(() => {
    window.zarvenholdDrawn = false;
    window.zarvenhold.term.write('', () => {
      window.zarvenholdDrawn = true;
    });
  });
  if (!(await until(() => page.evaluate(() => window.zarvenholdDrawn), 300000))) {
    throw new Error('the terminal did not draw what it was given');
  }
}

// Until the program has taken every key and waits for another, and the
// terminal has drawn all it was given.
async function settled(page) {
  if (!(await until(() => page.evaluate(() => window.zarvenhold !== undefined && window.zarvenhold.waitsForKey())))) {
    throw new Error('the program did not come back to a key wait');
  }
  await drawn(page);
}

// Until the program has ended; its status.
async function ended(page) {
  if (!(await until(() => page.evaluate(() => window.zarvenhold.exitStatus !== null)))) {
    throw new Error('the program did not end');
  }
  await drawn(page);
  return page.evaluate(() => window.zarvenhold.exitStatus);
}

// Opens `name` (a page of the build, or an address) in a new page of
// `browser`, as `device` (one of puppeteer's KnownDevices) shows it if
// given, keeping the bytes its terminal sends in window.sent and its errors
// in page.errors.
async function open(browser, name, device) {
  const page = await browser.newPage();
  if (device) await page.emulate(puppeteer.KnownDevices[device]);
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  if (engine === 'chromium') {
    page.requests = [];
    page.on('request', (request) => {
      // A data: or blob: address is bytes the page holds (the program's
      // WebAssembly, xterm.js).
      if (!/^(data|blob):/.test(request.url())) page.requests.push(request.url());
    });
  }
  await page.goto(name.includes('://') ? name : pageUrl(name));
  await opened(page);
  await page.evaluate(() => {
    window.sent = [];
    window.zarvenhold.term.onData((data) => window.sent.push(data));
  });
  return page;
}

// The addresses a page opened by open() has asked for: Chromium's record of
// its requests; elsewhere, where the driver tells of none (or not of pages
// from disk), the page's address and the browser's own record of what the
// page fetched since (Resource Timing). Bytes the page holds (data: and
// blob: addresses) are left out.
async function requested(page) {
  if (engine === 'chromium') return page.requests;
  const fetched = await page.evaluate(() => performance.getEntriesByType('resource').map((entry) => entry.name));
  return [page.url(), ...fetched.filter((url) => !/^(data|blob):/.test(url))];
}

// The browser's network off, or on again, where its driver can say so. With
// WebDriver (WebKit) it cannot: there the tests' server, stopped before,
// is what answers nothing.
async function offline(page, off) {
  if (engine !== 'webkit') await page.setOfflineMode(off);
}

// The page's first frame (an iframe's page), once loaded.
async function childFrame(page) {
  return engine === 'webkit' ? page.frameOf('iframe') : page.mainFrame().childFrames()[0];
}

// The bytes sent since the last call.
function takeSent(page) {
  return page.evaluate(() => window.sent.splice(0).join(''));
}

// What axe-core (pinned in package-lock.json) finds against WCAG 2.2 A and
// AA and its best practices in the page as it is now: one line for each
// rule broken, with the elements that break it.
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
async function accessibilityViolations(page) {
  await page.evaluate(axeSource);
  const tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'];
  const { violations } = await page.evaluate((values) => window.axe.run(document, { runOnly: { type: 'tag', values } }), tags);
  return violations.map((v) => `${v.id} (${v.help}): ${v.nodes.map((node) => node.target.join(' ')).join(', ')}`);
}

module.exports.accessibilityViolations = accessibilityViolations;
module.exports.opened = opened;
module.exports.until = until;
module.exports.settled = settled;
module.exports.ended = ended;
module.exports.open = open;
module.exports.takeSent = takeSent;
module.exports.requested = requested;
module.exports.offline = offline;
module.exports.childFrame = childFrame;

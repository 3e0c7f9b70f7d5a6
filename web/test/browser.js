// Debian's Chromium, headless, driven by puppeteer-core; the pages opened
// from disk. The build directory is ZARVENHOLD_WEB_BUILD (default: build-web
// beside this folder).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const buildDir = path.resolve(process.env.ZARVENHOLD_WEB_BUILD || path.join(__dirname, '..', '..', 'build-web'));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

function pageUrl(name) {
  const file = path.join(buildDir, name);
  if (!fs.existsSync(file)) throw new Error(`${file} missing: build the web pages first`);
  return 'file://' + file;
}

async function launch() {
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

module.exports = { buildDir, pageUrl, launch, screen };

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

// Until the program has taken every key and waits for another, and the
// terminal has drawn all it was given.
async function settled(page) {
  if (!(await until(() => page.evaluate(() => window.zarvenhold !== undefined && window.zarvenhold.waitsForKey())))) {
    throw new Error('the program did not come back to a key wait');
  }
  await page.evaluate(() => new Promise((resolve) => window.zarvenhold.term.write('', resolve)));
}

// Until the program has ended; its status.
async function ended(page) {
  if (!(await until(() => page.evaluate(() => window.zarvenhold.exitStatus !== null)))) {
    throw new Error('the program did not end');
  }
  await page.evaluate(() => new Promise((resolve) => window.zarvenhold.term.write('', resolve)));
  return page.evaluate(() => window.zarvenhold.exitStatus);
}

// Opens `name` (a page of the build, or an address) in a new page of
// `browser`, as `device` (one of puppeteer's KnownDevices) shows it if
// given, keeping the bytes its terminal sends in window.sent, the addresses
// it asked for in page.requests and its errors in page.errors.
async function open(browser, name, device) {
  const page = await browser.newPage();
  if (device) await page.emulate(puppeteer.KnownDevices[device]);
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.requests = [];
  page.on('request', (request) => {
    // A data: or blob: address is bytes the page holds (the program's
    // WebAssembly, xterm.js).
    if (!/^(data|blob):/.test(request.url())) page.requests.push(request.url());
  });
  await page.goto(name.includes('://') ? name : pageUrl(name));
  await opened(page);
  await page.evaluate(() => {
    window.sent = [];
    window.zarvenhold.term.onData((data) => window.sent.push(data));
  });
  return page;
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

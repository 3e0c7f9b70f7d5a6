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

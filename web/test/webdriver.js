// WebKitGTK for the tests: Debian's WebKitWebDriver (webkit2gtk-driver), a
// W3C WebDriver server, driving its MiniBrowser in an X server of its own
// (Xvfb), through a small client of the protocol over HTTP. Its pages answer
// the part of puppeteer's Page that the tests use, so that the same tests
// run here: keys are real key presses (WebDriver's actions), clicks real
// clicks.
//
// What WebDriver (classic) does not have, the client makes this way:
// - scripts before the page's own (puppeteer's evaluateOnNewDocument): a
//   page from disk is opened as a copy of itself, in a folder of its own,
//   with those scripts first in its head;
// - the page's errors and console messages: that copy also keeps them, from
//   its first script on, and the client reads them with each script it
//   runs; a page served over HTTP is left as the server sent it, so its
//   errors are kept from the moment it has loaded;
// - the requests a page makes: not seen (browser.js reads the page's own
//   record of them).
// It has no offline mode, no device emulation, no DevTools protocol:
// browser.js names them as what this engine lacks.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

const driverProgram = process.env.WEBKIT_WEBDRIVER || '/usr/bin/WebKitWebDriver';

// WebDriver's codes for the keys that type no character, by puppeteer's names.
const keyCodes = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009', Alt: '\uE00A',
  Escape: '\uE00C', Space: ' ', PageUp: '\uE00E', PageDown: '\uE00F', End: '\uE010', Home: '\uE011',
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', Insert: '\uE016',
  Delete: '\uE017', Meta: '\uE03D', Minus: '-',
};
for (let i = 1; i <= 12; ++i) keyCodes[`F${i}`] = String.fromCharCode(0xe030 + i);
function keyCode(name) {
  if (name in keyCodes) return keyCodes[name];
  const code = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(name);
  if (code) return code[1] ? code[1].toLowerCase() : code[2];
  if (Array.from(name).length === 1) return name;
  throw new Error(`no WebDriver key for ${name}`);
}

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

// The script that keeps a page's errors and console messages, for the
// client to take with each script it runs. Run once a page.
function keepLog() {
  if (window.__zarvenholdLog) return;
  const log = (window.__zarvenholdLog = []);
  window.addEventListener('error', (event) => log.push({ kind: 'pageerror', text: event.message }));
  window.addEventListener('unhandledrejection', (event) => log.push({ kind: 'pageerror', text: String(event.reason) }));
  for (const type of ['error', 'warn']) {
    const write = console[type];
    console[type] = (...args) => {
      log.push({ kind: 'console', type, text: args.map(String).join(' ') });
      return write.apply(console, args);
    };
  }
}

// A free port on 127.0.0.1, as the system gives one.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An X server on a display of its own: its number once it is ready.
function startX(profile) {
  const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                  { stdio: ['ignore', 'ignore', 'pipe', 'pipe'], env: { ...process.env, HOME: profile } });
  let errors = '';
  x.stderr.on('data', (data) => (errors += data));
  return new Promise((resolve, reject) => {
    let display = '';
    x.stdio[3].on('data', (data) => {
      display += data;
      if (display.includes('\n')) resolve({ x, display: `:${display.trim()}` });
    });
    x.on('error', (e) => reject(new Error(`Xvfb: ${e.message}: install xvfb`)));
    x.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${errors}`)));
  });
}

class WebDriverError extends Error {
  constructor(error, message) {
    super(`${error}: ${message}`);
    this.error = error;
  }
}

class Browser {
  constructor() {
    this.queue = Promise.resolve(); // the commands, one at a time
    this.window = null; // the window and frame commands go to
    this.frame = null;
    this.copies = new Set(); // the folders of its pages' copies of pages from disk
  }

  async start() {
    if (!fs.existsSync(driverProgram)) throw new Error(`${driverProgram} missing: install webkit2gtk-driver`);
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zarvenhold-webkit-'));
    // Its own home and data folders: a fresh profile, as a browser of its own has.
    const env = { ...process.env, HOME: this.profile, XDG_DATA_HOME: path.join(this.profile, 'data'),
                  XDG_CACHE_HOME: path.join(this.profile, 'cache'), XDG_CONFIG_HOME: path.join(this.profile, 'config') };
    const { x, display } = await startX(this.profile);
    this.x = x;
    for (let attempt = 0; ; ++attempt) {
      const port = await freePort();
      this.base = `http://127.0.0.1:${port}`;
      // In a process group of its own, with the browser it starts: ended together.
      this.driver = spawn(driverProgram, [`--port=${port}`], { stdio: 'ignore', detached: true, env: { ...env, DISPLAY: display } });
      const ended = new Promise((resolve) => this.driver.on('exit', () => resolve(false)));
      this.driver.on('error', () => {});
      const up = (async () => {
        for (let i = 0; i < 500; ++i) {
          try {
            if ((await (await fetch(`${this.base}/status`)).json()).value.ready) return true;
          } catch {
            // not listening yet
          }
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
        return false;
      })();
      if (await Promise.race([up, ended])) break;
      this.stopDriver();
      if (attempt === 2) throw new Error(`${driverProgram} did not start: install webkit2gtk-driver`);
    }
    // Scripts given as long as puppeteer's protocol timeout in browser.js
    // gives a command.
    const session = await this.send('POST', '/session', { capabilities: { alwaysMatch: { timeouts: { script: 60000 } } } }, false);
    this.session = `/session/${session.sessionId}`;
    // The window the session opened stays, blank, so that closing a page
    // never closes the last window (which would end the session).
    this.home = await this.command('GET', '/window');
    this.window = this.home;
    return this;
  }

  // One command, in turn with the others, to the frame `frame` (an element
  // reference, or null for the page itself) of the window `window` when given.
  command(method, url, body, window = null, frame = null) {
    const run = this.queue.then(async () => {
      if (window) await this.switchTo(window, frame, url === '/actions');
      return this.send(method, url, body);
    });
    this.queue = run.catch(() => {});
    return run;
  }

  async send(method, url, body, inSession = true) {
    const response = await fetch(this.base + (inSession ? this.session : '') + url, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await response.json();
    if (value && value.error) throw new WebDriverError(value.error, value.message);
    return value;
  }

  // WebKitWebDriver gives a frame the focus as it switches to it, and leaves
  // it there as it switches back to the page, where it sends its keys to the
  // frame with the focus. For keys (`keys`), the page's own frame gets the
  // focus back, by selecting its window again, once the driver has been in
  // another frame.
  async switchTo(window, frame, keys) {
    if (this.window !== window || (keys && !frame && this.focusMoved)) {
      await this.send('POST', '/window', { handle: window });
      this.window = window;
      this.frame = null;
      this.focusMoved = false;
    }
    if (this.frame !== frame) {
      await this.send('POST', '/frame', { id: null });
      if (frame) await this.send('POST', '/frame', { id: frame });
      this.frame = frame;
      this.focusMoved ||= frame !== null;
    }
  }

  stopDriver() {
    try {
      if (this.driver) process.kill(-this.driver.pid);
    } catch {
      // ended already
    }
  }

  async newPage() {
    // A window, not a tab: each page shown, as a page in a tab behind
    // another is hidden (no frames drawn, no focus).
    const { handle } = await this.command('POST', '/window/new', { type: 'window' }, this.home);
    return new Page(this, handle);
  }

  async done() {
    try {
      if (this.session) await this.send('DELETE', '');
    } finally {
      this.stopDriver();
      this.x?.kill();
      for (const dir of [this.profile, ...this.copies]) {
        if (dir) fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      }
    }
  }
}

// A script for the page: the function whose text is `source`, called with
// `args`; what it returns or resolves to, with the log the page kept since.
function scriptOf(source, args) {
  return {
    script: `const run = ${source};
             return Promise.resolve().then(() => run.apply(null, arguments)).then((value) => {
               const log = window.__zarvenholdLog ? window.__zarvenholdLog.splice(0) : [];
               return { value: value === undefined ? null : value, undefined: value === undefined, log };
             });`,
    args,
  };
}

// A frame's side of a page: its scripts and elements.
class Frame {
  constructor(page, element) {
    this.page = page;
    this.element = element; // the frame's element in the page, or null for the page itself
  }

  command(method, url, body) {
    return this.page.browser.command(method, url, body, this.page.window, this.element);
  }

  // `fn`: a function, or the text of a script (run as the page's own are).
  evaluate(fn, ...args) {
    return this.run(typeof fn === 'function' ? fn.toString() : `function () { ${fn}\n}`, args);
  }

  $eval(selector, fn, ...args) {
    return this.run(`function (selector, ...args) {
      const element = document.querySelector(selector);
      if (!element) throw new Error('no element matches ' + selector);
      return (${fn.toString()})(element, ...args);
    }`, [selector, ...args]);
  }

  // The function whose text is `source`, called in the page with `args`.
  async run(source, args) {
    const result = await this.command('POST', '/execute/sync', scriptOf(source, args));
    this.page.heard(result.log);
    return result.undefined ? undefined : result.value;
  }

  async $(selector) {
    try {
      return new Element(this, await this.command('POST', '/element', { using: 'css selector', value: selector }));
    } catch (e) {
      if (e.error === 'no such element') return null;
      throw e;
    }
  }

  async click(selector) {
    const element = await this.$(selector);
    if (!element) throw new Error(`no element matches ${selector}`);
    await element.click();
  }

  async waitForFunction(fn, { timeout = 30000 } = {}, ...args) {
    const end = Date.now() + timeout;
    for (;;) {
      const value = await this.evaluate(fn, ...args);
      if (value) return value;
      if (Date.now() > end) throw new Error(`waiting for ${fn.toString().slice(0, 80)}: timed out`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }
}

class Element {
  constructor(frame, reference) {
    this.frame = frame;
    this.id = reference[elementKey];
  }

  async click() {
    await this.frame.command('POST', `/element/${this.id}/click`, {});
    this.frame.page.clicked = this.frame.element;
  }
}

// Keys held and pressed through WebDriver's actions, one key source for the
// session: a key held down stays held for the actions after it. WebKit sends
// them to the frame the driver is in: they are sent from the frame last
// clicked, or from the page itself until one is.
class Keyboard {
  constructor(page) {
    this.page = page;
  }

  perform(actions) {
    return this.page.browser.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] },
                                     this.page.window, this.page.clicked);
  }

  down(name) {
    return this.perform([{ type: 'keyDown', value: keyCode(name) }]);
  }

  up(name) {
    return this.perform([{ type: 'keyUp', value: keyCode(name) }]);
  }

  press(name) {
    const value = keyCode(name);
    return this.perform([{ type: 'keyDown', value }, { type: 'keyUp', value }]);
  }

  type(text) {
    return this.perform(Array.from(text).flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]));
  }
}

class Page extends Frame {
  constructor(browser, window) {
    super(null, null);
    this.page = this;
    this.browser = browser;
    this.window = window;
    this.keyboard = new Keyboard(this);
    this.clicked = null; // the frame last clicked (an element reference), or null for the page itself
    this.listeners = { pageerror: [], console: [] };
    this.beforeScripts = [];
    this.address = 'about:blank'; // the address asked for (not its copy's)
    this.copies = null; // the folder of the copies of pages from disk
  }

  on(event, listener) {
    if (!(event in this.listeners)) throw new Error(`WebKit's pages here tell no ${event} events`);
    this.listeners[event].push(listener);
  }

  heard(log) {
    for (const { kind, type, text } of log) {
      const event = kind === 'pageerror' ? { message: text } : { type: () => type, text: () => text };
      for (const listener of this.listeners[kind]) listener(event);
    }
  }

  async evaluateOnNewDocument(fn, ...args) {
    this.beforeScripts.push(`(${fn.toString()})(...${JSON.stringify(args)});`);
  }

  // A page from disk: a copy of it with the scripts that go before its own
  // first in its head; elsewhere, the address itself.
  copyOf(url) {
    if (!url.startsWith('file://')) {
      if (this.beforeScripts.length) throw new Error('scripts before the page\'s own: for pages from disk only');
      return url;
    }
    if (!this.copies) {
      this.copies = fs.mkdtempSync(path.join(os.tmpdir(), 'zarvenhold-webkit-page-'));
      this.browser.copies.add(this.copies);
    }
    const file = new URL(url);
    const html = fs.readFileSync(file, 'utf8');
    const first = `<script>(${keepLog.toString()})();${this.beforeScripts.join('')}</script>`;
    const at = html.search(/<head>/i);
    if (at < 0) throw new Error(`${url}: no <head>`);
    const copy = path.join(this.copies, path.basename(file.pathname));
    fs.writeFileSync(copy, html.slice(0, at + 6) + first + html.slice(at + 6));
    return 'file://' + copy + file.search + file.hash;
  }

  // After a load: the page's log kept from now on, where the copy does not keep it.
  async loaded() {
    this.clicked = null;
    await this.evaluate(keepLog);
    const at = await this.command('GET', '/url');
    this.address = this.copies && at.startsWith(`file://${this.copies}/`) ? this.address : at;
  }

  async goto(url) {
    this.address = url;
    await this.command('POST', '/url', { url: this.copyOf(url) });
    await this.loaded();
  }

  async reload() {
    await this.command('POST', '/refresh', {});
    await this.loaded();
  }

  // Until the page in this window is another (the old one marked first).
  async waitForNavigation({ timeout = 30000 } = {}) {
    await this.evaluate(() => {
      window.__zarvenholdLeft = true;
    });
    const end = Date.now() + timeout;
    for (;;) {
      await new Promise((resolve) => setTimeout(resolve, 20));
      try {
        if (await this.evaluate(() => !window.__zarvenholdLeft && document.readyState === 'complete')) break;
      } catch {
        // between two pages
      }
      if (Date.now() > end) throw new Error('no navigation');
    }
    await this.loaded();
  }

  // The page's viewport made `width` by `height` CSS pixels, by the size of
  // its window (WebDriver sets a window's outer size: the difference is
  // taken off as measured). No scale of its pixels.
  async setViewport({ width, height, deviceScaleFactor = 1 }) {
    if (deviceScaleFactor !== 1) throw new Error('WebKit\'s windows here take no scale of their pixels');
    let outer = { width, height };
    for (let i = 0; i < 3; ++i) {
      await this.command('POST', '/window/rect', outer);
      const [innerWidth, innerHeight] = await this.evaluate(() => [window.innerWidth, window.innerHeight]);
      if (innerWidth === width && innerHeight === height) return;
      outer = { width: outer.width + width - innerWidth, height: outer.height + height - innerHeight };
    }
    throw new Error(`the window's viewport is not ${width}×${height}`);
  }

  url() {
    return this.address;
  }

  title() {
    return this.command('GET', '/title');
  }

  // The frame whose element in this page is the first `selector` matches.
  async frameOf(selector) {
    const element = await this.command('POST', '/element', { using: 'css selector', value: selector });
    return new Frame(this, element);
  }

  async close() {
    await this.command('DELETE', '/window');
    this.browser.window = null; // none: the next command names its own
    if (this.copies) {
      fs.rmSync(this.copies, { recursive: true, force: true });
      this.browser.copies.delete(this.copies);
    }
  }
}

async function launch() {
  const browser = new Browser();
  try {
    return await browser.start();
  } catch (e) {
    await browser.done().catch(() => {});
    throw e;
  }
}

module.exports = { launch };

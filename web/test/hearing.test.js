// What a screen reader hears as the game is played: after each key or tap,
// the new screen alone, whole and once, at a brisk pace and a slow one, with
// a keyboard's keys and with the touch keys; a typed letter is said by the
// screen reader as it is typed, and not again by the page. Heard as a
// watcher on the page's live regions sees them change (any engine), and as
// the accessibility tree holds them (Chromium's, through the DevTools
// protocol). The touch keys' cases use Chromium's emulation of a phone.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { KnownDevices } = require('puppeteer-core');
const { lacks, launch, opened, pageUrl, settled } = require('./browser');

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(async () => {
  await browser.done();
});

// In the page from its start: what its live regions are given to say, as a
// screen reader is told of it, one utterance for each change the browser
// reports (the text added to a live region that assistive technology sees:
// not one with display: none, and not text added and gone again before the
// change is reported), spaces collapsed.
function listen() {
  window.heard = [];
  const live = '[aria-live]:not([aria-live="off"]), [role="status"], [role="alert"], [role="log"]';
  new MutationObserver((records) => {
    const parts = [];
    for (const record of records) {
      const at = record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement;
      const region = at?.closest(live);
      if (!region || region.getClientRects().length === 0) continue;
      if (record.type === 'characterData') {
        if (record.target.isConnected) parts.push(record.target.data);
      } else {
        for (const node of record.addedNodes) if (node.isConnected) parts.push(node.textContent);
      }
    }
    const text = parts.join(' ').replace(/\s+/g, ' ').trim();
    if (text) window.heard.push(text);
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

// The terminal's screen as text: its rows, a row that a line wrapped onto
// joined to the one before, spaces collapsed.
function screenText(page) {
  return page.evaluate(() => {
    const { term } = window.zarvenhold;
    const buffer = term.buffer.active;
    let text = '';
    for (let y = 0; y < term.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      text += (line.isWrapped ? '' : '\n') + line.translateToString(true);
    }
    return text.replace(/\s+/g, ' ').trim();
  });
}

// What the accessibility tree holds in its live regions, as one text.
async function liveText(cdp) {
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const texts = [];
  const walk = (node) => {
    if (node.role?.value === 'StaticText' && !node.ignored) texts.push(node.name.value);
    else for (const id of node.childIds || []) if (byId.has(id)) walk(byId.get(id));
  };
  for (const node of nodes) {
    const live = (node.properties || []).find((p) => p.name === 'live');
    if (live && live.value.value !== 'off') walk(node);
  }
  return texts.join(' ').replace(/\s+/g, ' ').trim();
}

// The game's page, opened with the watcher, as `device` if given.
async function openListened(device) {
  const page = await browser.newPage();
  if (device) await page.emulate(KnownDevices[device]);
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.evaluateOnNewDocument(listen);
  await page.goto(pageUrl('zarvenhold.html'));
  await opened(page);
  return page;
}

// The steps of a game, each a key (or a tap on a touch key) and what the
// page should say for it: 'screen', the new screen whole; 'added', what
// the key added to the screen (the verdict); 'nothing' (a typed letter,
// which the screen reader says as it is typed).
const press = (key) => (page) => page.keyboard.press(key);
const tap = (label) => async (page) => {
  const button = await page.evaluateHandle(
    (l) => [...document.querySelectorAll('#keys button')].find((b) => b.textContent === l && b.getClientRects().length), label);
  await button.tap();
};
const game = (key, word) => [
  ['1', key('1'), 'screen'],
  ['Enter', key('Enter'), 'screen'],
  ['2', key('2'), 'screen'],
  ...word,
  ['Enter', key('Enter'), 'added'],
  ['Enter', key('Enter'), 'screen'],
  ['3', key('3'), 'screen'],
  ['Enter', key('Enter'), 'screen'],
];
const ways = [
  ['keys', null, game(press, [...'Aba'].map((letter) => [letter, press(letter), 'nothing']))],
  ['touch keys', 'Pixel 5', game(tap, [
    ['Keyboard', tap('⌨ Keyboard'), 'nothing'],
    ...[...'Aba'].map((letter) => [letter, press(letter), 'nothing']),
  ])],
];

test('after each key or tap a screen reader hears the new screen alone, whole and once, at any pace', async (t) => {
  for (const [way, device, steps] of ways) {
    // Played a step at a time, each screen drawn before the next key: what
    // each step should say, from the terminal's screen, and what the
    // accessibility tree holds then.
    const expected = [];
    const skip = device !== null && lacks('device emulation');
    await t.test(`${way}, each screen drawn`, { skip }, async (step) => {
      const page = await openListened(device);
      try {
        // Without the accessibility tree, the watcher alone hears it.
        const noTree = lacks('accessibility tree');
        if (noTree) step.diagnostic(`the accessibility tree not read: ${noTree}`);
        const cdp = noTree ? null : await page.createCDPSession();
        const treeSays = async (text, what) => {
          if (cdp) assert.equal(await liveText(cdp), text, what);
        };
        await settled(page);
        let screen = await screenText(page);
        expected.push(screen);
        let shown = screen;
        await treeSays(shown, 'the live regions with the first menu');
        for (const [name, step, says] of steps) {
          await step(page);
          await settled(page);
          const before = screen;
          screen = await screenText(page);
          if (says === 'screen') {
            expected.push(screen);
            shown = screen;
          } else if (says === 'added') {
            assert.ok(screen.startsWith(before), `${name}: the screen before is not kept`);
            expected.push(screen.slice(before.length).trim());
            shown += ` ${expected[expected.length - 1]}`;
          }
          // The tree holds the screen as the page wrote it, the echo left out.
          await treeSays(shown, `the live regions after ${name}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 1500)); // anything still to say
        assert.deepEqual(await page.evaluate(() => window.heard), expected);
        assert.deepEqual(page.errors, []);
      } finally {
        await page.close();
      }
    });
    for (const pace of [400, 1500]) {
      await t.test(`${way}, a step every ${pace / 1000} s`, { skip }, async () => {
        const page = await openListened(device);
        try {
          await settled(page);
          for (const [, step] of steps) {
            await step(page);
            await new Promise((resolve) => setTimeout(resolve, pace));
          }
          await settled(page);
          await new Promise((resolve) => setTimeout(resolve, 1500)); // anything still to say
          assert.deepEqual(await page.evaluate(() => window.heard), expected);
          assert.deepEqual(page.errors, []);
        } finally {
          await page.close();
        }
      });
    }
  }
});

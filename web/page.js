// The page's side of the program's console: a terminal (xterm.js) whose keys
// wait in a queue for the program, and whose screen shows what the program
// writes. The program's side is src/console/web_platform.cpp.
//
// The page starts in steps, each a task of its own, so that the browser
// answers a tap or a key between them (a single long task would hold them
// all until it ends): the program unpacked and compiled, and xterm.js run
// in parts, as the page is read (unpack.js); the program run; the terminal
// made, opened, read out to screen readers, and given the program's
// output. See makeTerminal() at the end.
'use strict';

const host = document.getElementById('terminal');
let term = null; // the terminal, once made

// Bytes typed and not yet read, kept from the moment the terminal is open,
// while the program still loads too.
const encoder = new TextEncoder();
let typed = new Uint8Array(0);
let wakeUp = null; // ends the program's wait, when it waits
let waitIsTimed = false;

function keep(data) {
  const bytes = encoder.encode(data);
  const all = new Uint8Array(typed.length + bytes.length);
  all.set(typed);
  all.set(bytes, typed.length);
  typed = all;
  if (wakeUp) wakeUp(1);
}
// Keys typed elsewhere on the page go through the terminal, as if typed
// there (the terminal keeps the focus where it is); before it is made,
// straight to the program.
const send = (data) => (term ? term.input(data, false) : keep(data));

// xterm.js sends Shift+Tab (ESC [ Z) but lets the browser move the focus
// out of the terminal too, where the keys that follow would be lost: the
// terminal keeps it, as it keeps Tab.
host.addEventListener('keydown', (event) => {
  if (event.key === 'Tab') event.preventDefault();
});

// Text that comes to the terminal as an input event with no key event before
// it (an emoji panel, dictation, a character map, handwriting): xterm.js
// sends it only with its screen-reader mode off, and this page has it on
// (from the task after the terminal opens); the page sends it then. A key's
// text, and what an input method composes, xterm.js sends itself.
function takeTextWithoutKeys(textarea) {
  let keyHeld = false;
  textarea.addEventListener('keydown', () => {
    keyHeld = true;
  });
  for (const type of ['keyup', 'blur']) {
    textarea.addEventListener(type, () => {
      keyHeld = false;
    });
  }
  textarea.addEventListener('input', (event) => {
    if (event.inputType !== 'insertText' || !event.data || event.isComposing || keyHeld) return;
    if (term.options.screenReaderMode) send(event.data);
  });
}

// ---- The screen's size ----

// The terminal keeps its 80 columns and 24 rows; its font is made smaller
// where they would not fit the width (and, on a touch screen, the height):
// text that reflows to the window, with no sideways scrolling and no zoom.
let fullFontSize = 0; // xterm.js's own, once the terminal is made
const play = document.getElementById('play');
const keys = document.getElementById('keys');

function fit() {
  const screenBox = host.querySelector('.xterm-screen')?.getBoundingClientRect();
  if (!screenBox?.width) return;
  const body = getComputedStyle(document.body);
  let width = document.documentElement.clientWidth - parseFloat(body.paddingLeft) - parseFloat(body.paddingRight);
  let height = Infinity;
  if (getComputedStyle(keys).display !== 'none') {
    // A touch screen: the terminal and its keys in view at once, the keys
    // beside the terminal or below it.
    const gap = parseFloat(getComputedStyle(play).columnGap) || 0;
    // The layout's height, which a phone's keyboard leaves as it is.
    height = document.documentElement.clientHeight - parseFloat(body.paddingTop) - parseFloat(body.paddingBottom);
    if (getComputedStyle(play).flexDirection === 'row') width -= keys.offsetWidth + gap;
    else height -= keys.offsetHeight + gap;
  }
  const size = term.options.fontSize;
  let next = Math.min(fullFontSize, (size * width) / screenBox.width, (size * height) / screenBox.height);
  next = Math.max(4, Math.floor(next * 4) / 4);
  if (next !== size) term.options.fontSize = next;
  // Cells are whole device pixels, so the width is not quite in proportion.
  while (term.options.fontSize > 4) {
    const box = host.querySelector('.xterm-screen').getBoundingClientRect();
    if (box.width <= width && box.height <= height) break;
    term.options.fontSize -= 0.25;
  }
}
window.addEventListener('resize', fit);
document.fonts?.ready.then(fit);

// With a phone's keyboard up, the visible part of the page is small: the
// row with the cursor is kept in it.
function showCursorRow() {
  const view = window.visualViewport;
  if (!term || !view || view.height >= document.documentElement.clientHeight) return;
  const row = host.querySelector('.xterm-rows')?.children[term.buffer.active.cursorY];
  if (!row) return;
  const box = row.getBoundingClientRect();
  const top = view.offsetTop;
  const bottom = view.offsetTop + view.height;
  if (box.bottom > bottom) window.scrollBy(0, box.bottom - bottom + box.height);
  else if (box.top < top) window.scrollBy(0, box.top - top - box.height);
}
window.visualViewport?.addEventListener('resize', showCursorRow);

// ---- Touch keys and a phone's keyboard ----

// What the program waits for, as it says: one key ('key'), a typed line
// ('line'), or nothing just now (''). The touch keys follow it.
// Between two waits the keys stay as they are: the program goes on to its
// next wait, or ends, before the browser draws the page again.
function waitsFor(what) {
  if (!what || what === document.body.dataset.waitsFor) return;
  document.body.dataset.waitsFor = what;
  if (what === 'line' && !composing) clearTyping();
}

let running = true;

// A touch key leaves the focus where it is, so that a phone's keyboard,
// when up, stays up.
keys.addEventListener('pointerdown', (event) => {
  if (event.target.closest('button')) event.preventDefault();
});
keys.addEventListener('mousedown', (event) => {
  if (event.target.closest('button')) event.preventDefault();
});
for (const button of keys.querySelectorAll('button[data-send]')) {
  button.addEventListener('click', () => {
    syncTyping();
    if (button.dataset.send === '\r') clearTyping();
    send(button.dataset.send);
  });
}

// The page's own text field takes what a phone's keyboard types: the
// terminal's hidden text area misses text that comes as input events with
// no key (the edits of an input method, dictation, an emoji panel). The
// field's text is what was sent since the last line end; each change to it
// goes to the program as the erases and characters that make the same
// change, and the text an input method composes goes once it is committed.
const typing = document.getElementById('typing');
let sentText = '';
let composing = false;

function syncTyping() {
  if (composing) return;
  const had = Array.from(sentText);
  const now = Array.from(typing.value);
  let same = 0;
  while (same < had.length && same < now.length && had[same] === now[same]) ++same;
  const erase = '\x7f'.repeat(had.length - same);
  const add = now.slice(same).join('');
  sentText = typing.value;
  if (erase || add) send(erase + add);
  // A key at a time when the program takes keys: nothing to edit later.
  if (document.body.dataset.waitsFor === 'key') clearTyping();
}

function clearTyping() {
  typing.value = '';
  sentText = '';
}

// The cursor's cell, in CSS pixels from the terminal's corner.
function cursorCell() {
  const box = host.querySelector('.xterm-screen').getBoundingClientRect();
  const within = host.getBoundingClientRect();
  const buffer = term.buffer.active;
  const height = box.height / term.rows;
  return {
    left: box.left - within.left + (buffer.cursorX * box.width) / term.cols,
    top: box.top - within.top + buffer.cursorY * height,
    height,
  };
}

// The field sits at the cursor, so that the browser, which keeps a focused
// field in view (with the phone's keyboard up, too), keeps the cursor's row
// in view.
function placeTyping() {
  if (!term?.element) return; // not open yet
  const cell = cursorCell();
  typing.style.left = `${cell.left}px`;
  typing.style.top = `${cell.top}px`;
}
window.addEventListener('resize', placeTyping);

// What is composed shows over the terminal, at its cursor, in its font.
const composed = document.getElementById('composing');
function showComposed(text) {
  composed.hidden = !text || !term?.element;
  if (composed.hidden) return;
  const cell = cursorCell();
  composed.style.left = `${cell.left}px`;
  composed.style.top = `${cell.top}px`;
  composed.style.font = `${term.options.fontSize}px ${term.options.fontFamily}`;
  composed.style.lineHeight = `${cell.height}px`;
  composed.textContent = text;
}

typing.addEventListener('compositionstart', () => {
  composing = true;
});
typing.addEventListener('compositionupdate', (event) => showComposed(event.data));
typing.addEventListener('compositionend', () => {
  composing = false;
  showComposed('');
  syncTyping();
});
typing.addEventListener('input', (event) => {
  if (!event.isComposing) syncTyping();
});
// Keys that edit no text: sent as the terminal sends them. A key an input
// method handles (Android's keyboards send 229) makes its edit in the field.
typing.addEventListener('keydown', (event) => {
  if (event.isComposing || event.keyCode === 229 || event.metaKey) return;
  let data = null;
  if (event.key === 'Enter') data = '\r';
  else if (event.key === 'Escape') data = '\x1b';
  else if (event.key === 'Tab') data = '\t';
  else if (event.key === 'Backspace' && typing.value === '') data = '\x7f';
  else if (event.ctrlKey && !event.altKey && /^[a-z]$/i.test(event.key)) {
    data = String.fromCharCode(event.key.toUpperCase().charCodeAt(0) - 64);
  }
  if (data === null) return;
  event.preventDefault();
  syncTyping();
  if (data === '\r' || data === '\x15') clearTyping(); // line end, line kill
  send(data);
});

// The keys go to the field after a tap, which opens the phone's keyboard on
// it (iOS opens it only from the handler of the tap itself), and to the
// terminal after a click. Once the game has ended, to Play again, the only
// control left that takes keys.
let lastPointer = 'mouse';
document.addEventListener('pointerdown', (event) => {
  lastPointer = event.pointerType;
}, true);
function giveKeysBack() {
  if (!running) document.getElementById('again').focus();
  else if (lastPointer === 'touch' || lastPointer === 'pen') typing.focus();
  else term?.focus();
}
document.getElementById('keyboard').addEventListener('click', () => {
  typing.focus();
});
// A click or tap anywhere but on a control gives the game its keys back.
document.addEventListener('click', (event) => {
  if (event.target.closest('button, input, a')) return;
  if (host.contains(event.target) && lastPointer !== 'touch' && lastPointer !== 'pen') return;
  giveKeysBack();
});

// The page says when the keys go neither to the terminal nor to the field.
const noKeys = document.getElementById('no-keys');
function checkFocus() {
  const at = document.activeElement;
  noKeys.hidden = !running || host.contains(at) || at === typing || keys.contains(at);
}
document.addEventListener('focusin', checkFocus);
document.addEventListener('focusout', () => setTimeout(checkFocus));

// ---- The program ----

// What the program writes, shown by the terminal; kept until it is open.
let unshown = [];
function show(data) {
  if (unshown) unshown.push(data);
  else term.write(data);
}
let exitStatus = null; // the status the program ended with

var Module = {
  terminal: {
    pending: () => typed.length,
    take(size) {
      const bytes = typed.subarray(0, size);
      typed = typed.subarray(size); // no copy: a long paste is taken a piece at a time
      return bytes;
    },
    // Resolves with 1 once a key is typed, with 0 when `timeoutMs` (unless
    // negative) have passed first.
    wait(timeoutMs) {
      return new Promise((resolve) => {
        const timer = timeoutMs >= 0 ? setTimeout(() => end(0), timeoutMs) : null;
        function end(got) {
          wakeUp = null;
          if (timer !== null) clearTimeout(timer);
          resolve(got);
        }
        wakeUp = end;
        waitIsTimed = timer !== null;
      });
    },
    write: show,
    waitsFor,
  },
  // What the program writes to its standard error shows in the terminal, as
  // in a terminal (the key-code viewer's instruction).
  printErr(text) {
    console.error(text);
    show(text + '\n');
  },
  onExit(status) {
    exitStatus = status;
    const text = document.getElementById('ended').dataset.text;
    ended(status === 0 ? text : text.replace(/\.$/, ` (status ${status}).`));
  },
  // The program's WebAssembly, compiled by unpack.js; instantiated and run
  // as soon as both it and this script are there, most often as the browser
  // reads the page, in a task of its own, not in the one that runs this
  // script.
  instantiateWasm(imports, done) {
    let module;
    programModule
      .then(async (compiled) => {
        await nextTask();
        return WebAssembly.instantiate((module = compiled), imports);
      })
      .then((instance) => done(instance, module), (e) => Module.onAbort(String(e)));
    return {}; // instantiated later, by done()
  },
  // The program could not load or run on (an old browser, a fault).
  onAbort(what) {
    ended(`The game stopped: ${what}`);
  },
};

// Says that the game has ended and takes no more keys, and offers a new one.
function ended(text) {
  running = false;
  document.body.dataset.waitsFor = '';
  document.getElementById('ended-text').textContent = text;
  document.getElementById('ended').hidden = false;
  noKeys.hidden = true;
  if (term) term.options.disableStdin = true;
  typing.disabled = true;
  document.getElementById('again').focus();
}
document.getElementById('again').addEventListener('click', () => location.reload());

// ---- The start ----

// The terminal, made, opened and given the program's output in tasks of
// their own, once its script has run (unpack.js); the program runs as soon
// as it is compiled and this script read (instantiateWasm), most often
// before these steps begin, its output kept until then.
async function makeTerminal() {
  await terminalLoaded;
  await nextTask();
  term = new Terminal({
    cols: 80,
    rows: 24,
    convertEol: true, // the program writes "\n" for a new line, as to a terminal that adds the "\r"
    screenReaderMode: false, // on once the terminal is open, in a task of its own
    cursorBlink: false,
  });
  fullFontSize = term.options.fontSize;
  term.onData(keep);
  // The page laid out here, in this short task, where opening the terminal
  // would lay it out first (the browser may not have yet).
  host.getBoundingClientRect();
  await nextTask();
  term.open(host);
  takeTextWithoutKeys(term.textarea);
  term.onCursorMove(showCursorRow);
  term.onCursorMove(placeTyping);
  fit();
  await nextTask();
  term.options.screenReaderMode = true; // the screen is read out as it changes
  await nextTask();
  for (const data of unshown) term.write(data);
  unshown = null;
  // Standing alone, the page gives the terminal the keys at once. In
  // another site's frame (a game portal) it leaves them where the site has
  // them until the player clicks or taps the game.
  if (!running) term.options.disableStdin = true;
  else if (window.top === window.self) term.focus();
  // For the page's tests and anyone curious, once the terminal is open: the
  // terminal; the status the program ended with (null while it runs);
  // whether the program has taken every key typed and waits for the next
  // with no time limit.
  window.zarvenhold = {
    term,
    get exitStatus() {
      return exitStatus;
    },
    waitsForKey: () => wakeUp !== null && !waitIsTimed && typed.length === 0,
  };
}
makeTerminal().catch((e) => Module.onAbort(String(e)));

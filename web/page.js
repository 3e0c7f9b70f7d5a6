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

// Ctrl+V and Ctrl+Shift+V paste, in the terminal as in the page's own text
// field, as in any text box of the browser (which pastes on the key's own
// action): xterm.js would send Ctrl+V as the key it is in a terminal,
// literal-next, and the text pasted then comes as typed. A terminal of
// another kind pastes with its own keys, and the game's literal-next is
// there for it. keyCode is the key the browser takes for its own paste
// (the V key of a layout without Latin letters too).
const isPasteKey = (event) =>
  event.ctrlKey && !event.altKey && !event.metaKey && (event.key === 'v' || event.key === 'V' || event.keyCode === 86);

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

// The terminal has 80 columns and 24 rows where they fit, in xterm.js's own
// font size (15 px). On a touch screen the text is made smaller to keep
// them in view, down to 12 px, the smallest that reads; on a desktop it
// keeps its size, so that browser zoom makes it larger as it makes the rest
// of the page. Where they do not fit at that size, the terminal takes the
// columns that do: a line longer than the terminal wraps onto the next row,
// as in any terminal that narrow; and the rows the height has (on a touch
// screen the height above or beside the touch keys, on a desktop 24 or
// more, the page scrolling down). A size the player chose (the touch keys'
// A- and A+, kept for the next visit) is taken as it is, the columns and
// rows following it. No sideways scrolling, and no zoom.
const columnsMost = 80;
const rowsMost = 24;
const smallestOnTouch = 12;
let fullFontSize = 0; // xterm.js's own, once the terminal is made
const play = document.getElementById('play');
const keys = document.getElementById('keys');

// The room the terminal has, in CSS pixels, and whether the page shows its
// touch keys (a touch screen: the terminal and its keys in view at once,
// the keys beside the terminal or below it).
function room() {
  const body = getComputedStyle(document.body);
  const root = document.documentElement;
  let width = root.clientWidth - parseFloat(body.paddingLeft) - parseFloat(body.paddingRight);
  // The layout's height, which a phone's keyboard leaves as it is.
  let height = root.clientHeight - parseFloat(body.paddingTop) - parseFloat(body.paddingBottom);
  const touch = getComputedStyle(keys).display !== 'none';
  if (touch) {
    const gap = parseFloat(getComputedStyle(play).columnGap) || 0;
    if (getComputedStyle(play).flexDirection === 'row') width -= keys.offsetWidth + gap;
    else height -= keys.offsetHeight + gap;
  }
  return { width, height, touch };
}

// A cell of the terminal, in CSS pixels at its font size now.
function cellSize() {
  const box = host.querySelector('.xterm-screen').getBoundingClientRect();
  return { width: box.width / term.cols, height: box.height / term.rows };
}

// Sets the text to the largest size, in quarter pixels up to xterm.js's own,
// at which 80 columns (and, on a touch screen, 24 rows) fit; never under the
// least size (on a desktop, xterm.js's own).
function fitSize(space) {
  const least = space.touch ? smallestOnTouch : fullFontSize;
  const fits = (c) => columnsMost * c.width <= space.width && (!space.touch || rowsMost * c.height <= space.height);
  const size = term.options.fontSize;
  const now = cellSize();
  let next = Math.min(
    fullFontSize,
    (size * space.width) / (columnsMost * now.width),
    space.touch ? (size * space.height) / (rowsMost * now.height) : Infinity,
  );
  next = Math.max(least, Math.floor(next * 4) / 4);
  if (next !== size) term.options.fontSize = next;
  // Cells are whole device pixels, so their width is not quite in proportion.
  while (term.options.fontSize > least && !fits(cellSize())) term.options.fontSize -= 0.25;
}

function fit() {
  if (!term?.element) return; // not open yet
  const space = room();
  if (chosenSize) {
    if (term.options.fontSize !== chosenSize) term.options.fontSize = chosenSize;
  } else {
    fitSize(space);
  }
  const { width, height } = cellSize();
  // A hair of slack for the division's rounding.
  const cols = Math.max(1, Math.min(columnsMost, Math.floor(space.width / width + 1e-6)));
  let rows = Math.max(1, Math.floor(space.height / height + 1e-6));
  if (cols === columnsMost) rows = space.touch ? Math.min(rowsMost, rows) : rowsMost;
  else if (!space.touch) rows = Math.max(rowsMost, rows);
  if (cols === term.cols && rows === term.rows) return;
  const place = writing ? null : cursorPlace();
  term.resize(cols, rows);
  if (place) putCursor(place);
}

// A line longer than the terminal wraps onto the rows below, and they
// change as its width does; xterm.js moves the lines, not the cursor in its
// line (a shell would draw the line again): the page puts it back there,
// once the terminal has drawn all it was given (`writing`: writes not yet
// drawn, whose cursor the width changes no more).
let writing = 0;
function toTerminal(data) {
  ++writing;
  term.write(data, () => --writing);
}

// The cursor's line (its number, from the first line the terminal holds),
// and how far into it the cursor is.
function cursorPlace() {
  const buffer = term.buffer.active;
  const at = buffer.baseY + buffer.cursorY;
  let line = 0;
  let start = 0;
  for (let y = 0; y <= at; ++y) {
    if (!buffer.getLine(y)?.isWrapped) {
      ++line;
      start = y;
    }
  }
  return { line, column: (at - start) * term.cols + buffer.cursorX };
}

function putCursor(place) {
  const buffer = term.buffer.active;
  const now = cursorPlace();
  if (now.line !== place.line || now.column === place.column) return;
  let y = buffer.baseY + buffer.cursorY;
  while (y > 0 && buffer.getLine(y)?.isWrapped) --y;
  y += Math.floor(place.column / term.cols);
  let x = place.column % term.cols;
  let after = '';
  if (x === 0 && place.column > 0 && !buffer.getLine(y)?.isWrapped) {
    // Past the last column of a full row, where the next character wraps:
    // that row's last character written again puts it there.
    --y;
    x = term.cols - 1;
    after = buffer.getLine(y)?.getCell(x)?.getChars() || ' ';
  }
  const row = y - buffer.baseY;
  if (row < 0 || row >= term.rows) return;
  toTerminal(`\x1b[${row + 1};${x + 1}H${after}`);
}

// The text size the player chose, kept in the browser's storage for the
// next visit, a page from disk too, where the browser allows it (some
// refuse it to a private window, or to a frame of another site: the choice
// then lasts the visit).
const sizeKey = 'zarvenhold.textSize';
const sizes = [6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 28, 32];
let chosenSize = null;
try {
  const stored = Number(localStorage.getItem(sizeKey));
  if (sizes.includes(stored)) chosenSize = stored;
} catch {
  // no storage here
}

function chooseSize(step) {
  if (!term) return;
  const now = term.options.fontSize;
  const next = step > 0 ? sizes.find((s) => s > now) : sizes.filter((s) => s < now).pop();
  if (next === undefined) return;
  chosenSize = next;
  try {
    localStorage.setItem(sizeKey, String(next));
  } catch {
    // kept for this visit
  }
  fit();
  placeTyping();
}
document.getElementById('smaller').addEventListener('click', () => chooseSize(-1));
document.getElementById('larger').addEventListener('click', () => chooseSize(1));

// A resize (a window resized or zoomed, a phone turned), at any time, also
// while the page still loads.
window.addEventListener('resize', () => {
  fit();
  placeTyping();
});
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
  if (!term?.element) return;
  const cell = cursorCell();
  typing.style.left = `${cell.left}px`;
  typing.style.top = `${cell.top}px`;
}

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
// method handles (Android's keyboards send 229) makes its edit in the field,
// and the paste keys paste.
typing.addEventListener('keydown', (event) => {
  if (event.isComposing || event.keyCode === 229 || event.metaKey || isPasteKey(event)) return;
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

// Text pasted into the field goes as if typed, its line ends as Enter (the
// field itself would drop them).
typing.addEventListener('paste', (event) => {
  const text = event.clipboardData?.getData('text/plain');
  if (!text) return;
  event.preventDefault();
  text.split(/\r\n|\r|\n/).forEach((line, i) => {
    if (i > 0) {
      syncTyping();
      clearTyping();
      send('\r');
    }
    typing.setRangeText(line, typing.selectionStart, typing.selectionEnd, 'end');
  });
  syncTyping();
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

// ---- What a screen reader hears ----

// The page's live region (#said) holds the program's screen as text, from
// its last clear on: a new screen (a clear) takes the place of the one
// before, and what the program adds to a screen (a verdict) is added to it,
// so that after each key a screen reader says what it brought, whole and
// once, however fast the keys come. The echo of what is typed is left out:
// a screen reader says the keys typed itself. (xterm.js's own region, which
// its style sheet leaves unheard here, holds what the terminal prints, but
// is emptied only by the keys it takes itself, not the touch keys', and
// updated at most once a second, the screen before's text still waiting
// when the next key comes.)
const said = document.getElementById('said');
const saidText = new TextDecoder();

// `data`: what the program wrote, while it read a line (`inLine`) or not.
function tell(data, inLine) {
  let text = typeof data === 'string' ? data : saidText.decode(data, { stream: true });
  const clear = text.lastIndexOf('\x1b[2J');
  if (clear >= 0) {
    said.replaceChildren();
    text = text.slice(clear + 4);
  } else if (inLine) {
    return; // the echo of the word being typed
  }
  const lines = text
    .replace(/\x1b(\[[0-?]*[ -/]*[@-~]|[^[])/g, '') // the terminal's controls
    .split('\n')
    .map((line) => line.replace(/[\0-\x1f\x7f\s]+/g, ' ').trim())
    .filter((line) => line);
  if (!lines.length) return;
  const part = document.createElement('p');
  part.textContent = lines.join('\n');
  said.append(part);
  // A screen that is never cleared (the key-code viewer's) keeps its last parts.
  while (said.childElementCount > 24) said.firstElementChild.remove();
}

// ---- The program ----

// What the program writes, shown by the terminal and told to a screen
// reader; kept until the terminal is open.
let unshown = [];
function show(data) {
  const inLine = document.body.dataset.waitsFor === 'line';
  if (unshown) {
    unshown.push([data, inLine]);
  } else {
    toTerminal(data);
    tell(data, inLine);
  }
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
    // The line with the cursor wraps and unwraps with the others as the
    // terminal's width changes: the program, which has no word of it, never
    // draws it again.
    reflowCursorLine: true,
  });
  fullFontSize = term.options.fontSize;
  if (chosenSize) term.options.fontSize = chosenSize;
  term.onData(keep);
  term.attachCustomKeyEventHandler((event) => !(event.type === 'keydown' && isPasteKey(event)));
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
  term.options.screenReaderMode = true; // xterm.js's copy of the screen, for a screen reader to read
  await nextTask();
  // The echo of a word erased back across a row's start goes back onto the
  // row before, where the word wrapped (reverse wraparound, xterm's mode
  // 45); the game's backspace stops at a row's start otherwise.
  toTerminal('\x1b[?45h');
  for (const [data, inLine] of unshown) {
    toTerminal(data);
    tell(data, inLine);
  }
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

// The page's side of the program's console: a terminal (xterm.js) whose keys
// wait in a queue for the program, and whose screen shows what the program
// writes. The program's side is src/console/web_platform.cpp.
'use strict';

const term = new Terminal({
  cols: 80,
  rows: 24,
  convertEol: true, // the program writes "\n" for a new line, as to a terminal that adds the "\r"
  screenReaderMode: true, // the screen is read out as it changes
  cursorBlink: false,
});
term.open(document.getElementById('terminal'));
term.focus();
// xterm.js sends Shift+Tab (ESC [ Z) but lets the browser move the focus
// out of the terminal too, where the keys that follow would be lost: the
// terminal keeps it, as it keeps Tab.
document.getElementById('terminal').addEventListener('keydown', (event) => {
  if (event.key === 'Tab') event.preventDefault();
});

// Bytes typed and not yet read, kept from the moment the terminal is open,
// while the program still loads too.
const encoder = new TextEncoder();
let typed = new Uint8Array(0);
let wakeUp = null; // ends the program's wait, when it waits
let waitIsTimed = false;

term.onData((data) => {
  const bytes = encoder.encode(data);
  const all = new Uint8Array(typed.length + bytes.length);
  all.set(typed);
  all.set(bytes, typed.length);
  typed = all;
  if (wakeUp) wakeUp(1);
});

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
    write: (bytes) => term.write(bytes),
  },
  onExit(status) {
    window.zarvenhold.exitStatus = status;
    ended(status === 0 ? 'The game has ended.' : `The game has ended (status ${status}).`);
  },
  // The program could not load or run on (an old browser, a fault).
  onAbort(what) {
    ended(`The game stopped: ${what}`);
  },
};

// Says that the game has ended, and offers a new one.
function ended(text) {
  document.getElementById('ended-text').textContent = text;
  document.getElementById('ended').hidden = false;
  term.options.disableStdin = true;
  document.getElementById('again').focus();
}
document.getElementById('again').addEventListener('click', () => location.reload());

// For the page's tests and anyone curious: the terminal; the status the
// program ended with (null while it runs); whether the program has taken
// every key typed and waits for the next with no time limit.
window.zarvenhold = {
  term,
  exitStatus: null,
  waitsForKey: () => wakeUp !== null && !waitIsTimed && typed.length === 0,
};

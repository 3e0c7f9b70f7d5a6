// The terminal's script (xterm.js) and the program's WebAssembly are in the
// page's head, each gzipped, as base64 (inline.js). This script, after
// gunzip.js in the same element, follows them there: it unpacks both as the
// browser reads the rest of the page (with the browser's
// DecompressionStream, or gunzip.js where there is none), compiles the
// program, and runs xterm.js's parts, in a task each. page.js then
// instantiates the one and opens a terminal with the other.
'use strict';

// The next task: the browser answers what waits (a tap, a key, a frame to
// draw) before it. scheduler.yield() goes on before other tasks of the page
// that came meanwhile; where a browser has none, a timer.
const nextTask = () => (window.scheduler?.yield ? scheduler.yield() : new Promise((resolve) => setTimeout(resolve, 0)));

// The bytes in the script element `id`, unpacked in a task of its own, not
// in the one that reads the page.
async function unpacked(id) {
  await nextTask();
  const text = document.getElementById(id).textContent;
  // The browser decodes base64 where it can; elsewhere, a plain loop.
  let packed;
  if (Uint8Array.fromBase64) {
    packed = Uint8Array.fromBase64(text.trim());
  } else {
    const chars = atob(text);
    packed = new Uint8Array(chars.length);
    for (let i = 0; i < chars.length; ++i) packed[i] = chars.charCodeAt(i);
  }
  // Where the browser has no DecompressionStream, the page's own gunzip.
  if (!window.DecompressionStream) return gunzip(packed);
  // Written straight into the stream (a Blob's stream goes by way of the
  // browser's own process) and read with the stream's own reader: the bytes
  // come in the microtasks after this script, as the page is read, where a
  // Response's arrayBuffer() waits for tasks of its own, after the page is
  // read, or behind the terminal's steps.
  const inflate = new DecompressionStream('gzip');
  const writer = inflate.writable.getWriter();
  writer.write(packed).catch(() => {}); // a fault shows where the bytes are read
  writer.close().catch(() => {});
  const reader = inflate.readable.getReader();
  const parts = [];
  let size = 0;
  for (let part = await reader.read(); !part.done; part = await reader.read()) {
    parts.push(part.value);
    size += part.value.length;
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

// The terminal's scripts (inline.js), run in turn, each in a task of its
// own: each holds taps and keys for as long as the browser takes to compile
// and run it, a fraction of what all of xterm.js would. The last defines
// Terminal. (Loaded from a blob address, one script would be compiled on
// another thread, but on a machine of two cores it then ran 15 to 20 ms
// later.)
const terminalLoaded = (async () => {
  const parts = new TextDecoder().decode(await unpacked('terminal-js')).split('\0');
  for (const part of parts) {
    await nextTask();
    const script = document.createElement('script');
    script.textContent = part;
    document.head.append(script);
  }
  if (typeof Terminal !== 'function') throw new Error('the terminal\'s script did not run');
})();
terminalLoaded.catch(() => {}); // reported as the terminal is made

// The program's WebAssembly, unpacked after the terminal's script, which
// the page waits for first, and compiled in the next task, on the page's
// thread: Chromium compiles each function when it is first called, so this
// is the module's check alone, a millisecond or two. Compiled in the
// background, its end would wait for a task, behind the terminal's steps.
const programModule = unpacked('program-wasm').then(async (bytes) => {
  await nextTask();
  return new WebAssembly.Module(bytes);
});
// A fault is the program's to report, once it asks for its module.
programModule.catch(() => {});

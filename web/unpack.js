// The program's WebAssembly is in the page's head, gzipped, as base64
// (inline.js). This script follows it there: it unpacks it, and the browser
// compiles it in the background while it reads and starts the terminal's
// script; page.js then only instantiates it.
'use strict';

const programModule = (async () => {
  const text = document.getElementById('program-wasm').textContent;
  // The browser decodes base64 where it can; elsewhere, a plain loop.
  let packed;
  if (Uint8Array.fromBase64) {
    packed = Uint8Array.fromBase64(text.trim());
  } else {
    const chars = atob(text);
    packed = new Uint8Array(chars.length);
    for (let i = 0; i < chars.length; ++i) packed[i] = chars.charCodeAt(i);
  }
  // Written straight into the stream: a Blob's stream goes by way of the
  // browser's own process, and takes several times as long.
  const inflate = new DecompressionStream('gzip');
  const writer = inflate.writable.getWriter();
  writer.write(packed).catch(() => {}); // a fault shows where the bytes are read
  writer.close().catch(() => {});
  return WebAssembly.compile(await new Response(inflate.readable).arrayBuffer());
})();
// A fault is the program's to report, once it asks for its module.
programModule.catch(() => {});

// The terminal's script (xterm.js) and the program's WebAssembly are in the
// page's head, each gzipped, as base64 (inline.js). This script follows them
// there: it unpacks both, and the browser compiles both in the background
// while it reads the rest of the page. page.js then opens a terminal with
// the one and instantiates the other.
'use strict';

// The bytes in the script element `id`, unpacked, as a response's body.
function unpacked(id) {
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
  // Written straight into the stream: a Blob's stream goes by way of the
  // browser's own process, and takes several times as long.
  const inflate = new DecompressionStream('gzip');
  const writer = inflate.writable.getWriter();
  writer.write(packed).catch(() => {}); // a fault shows where the bytes are read
  writer.close().catch(() => {});
  return new Response(inflate.readable);
}

// The terminal's script, run; it defines Terminal. A script the browser
// loads, from a blob address here, it compiles in the background; a script
// written in the page, on the page's own thread, in a long task that holds
// every tap and key meanwhile. Where a blob address is refused (a site's
// content security policy), it runs as a script written in the page.
const terminalLoaded = (async () => {
  // Read here, then made a blob: a response's own blob() of a stream goes by
  // way of the browser's process, and takes two to four times as long.
  const source = new Blob([await unpacked('terminal-js').arrayBuffer()], { type: 'text/javascript' });
  await new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = URL.createObjectURL(source);
    script.onload = resolve;
    script.onerror = async () => {
      const inline = document.createElement('script');
      inline.textContent = await source.text();
      document.head.append(inline);
      if (window.Terminal) resolve();
      else reject(new Error('the terminal\'s script did not run'));
    };
    document.head.append(script);
  });
})();
terminalLoaded.catch(() => {}); // reported as the terminal is made

// The program's WebAssembly, compiled; the terminal's script, which the
// page waits for first, is on its way before it.
const programModule = (async () => WebAssembly.compile(await unpacked('program-wasm').arrayBuffer()))();
// A fault is the program's to report, once it asks for its module.
programModule.catch(() => {});

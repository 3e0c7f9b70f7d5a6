// The page's own gunzip (gunzip.js), for browsers without DecompressionStream:
// the same bytes as zlib's for each kind of deflate block and for the page's
// own packed parts; a damaged or cut stream throws. (The page's use of it,
// with DecompressionStream taken away in a browser, is in game.test.js.)
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const zlib = require('zlib');
const { gzipAsync } = require('@gfx/zopfli');
const { pageUrl } = require('./browser');

const context = vm.createContext({ DataView, Uint8Array, Uint16Array, Error });
vm.runInContext(fs.readFileSync(path.join(__dirname, '..', 'gunzip.js'), 'utf8'), context);
const gunzip = (bytes) => Buffer.from(context.gunzip(new Uint8Array(bytes)));

// Text that compresses, with matches near and far (up to the 32 KB window)
// and runs that overlap themselves; and bytes that do not compress.
const words = Array.from({ length: 40000 }, (_, i) => `word${(i * 7919) % 1000} `).join('') + 'a'.repeat(1000);
let seed = 1;
const noise = Buffer.from(Array.from({ length: 100000 }, () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) >> 23));

test('gunzip gives back the bytes zlib and zopfli packed, in each kind of block', async () => {
  const cases = [
    // [what, its bytes gzipped]
    ['stored blocks (level 0)', zlib.gzipSync(words, { level: 0 })],
    ['fixed Huffman codes', zlib.gzipSync(words, { strategy: zlib.constants.Z_FIXED })],
    ['dynamic Huffman codes', zlib.gzipSync(words, { level: 9 })],
    ['bytes that do not compress', zlib.gzipSync(noise, { level: 9 })],
    ['nothing', zlib.gzipSync(Buffer.alloc(0))],
    ['one byte', zlib.gzipSync(Buffer.from('x'))],
    ['zopfli, as the build packs', Buffer.from(await gzipAsync(words.slice(0, 30000), { numiterations: 15 }))],
  ];
  for (const [what, packed] of cases) assert.ok(gunzip(packed).equals(zlib.gunzipSync(packed)), what);
  // The page's own parts, as the build packed them.
  const page = fs.readFileSync(new URL(pageUrl('zarvenhold.html')), 'utf8');
  for (const id of ['terminal-js', 'program-wasm']) {
    const text = new RegExp(`<script id="${id}" type="application/gzip">([^<]*)</script>`).exec(page)[1];
    const packed = Buffer.from(text.trim(), 'base64');
    assert.ok(gunzip(packed).equals(zlib.gunzipSync(packed)), id);
  }
});

test('gunzip throws on a damaged or cut stream', () => {
  const packed = zlib.gzipSync(words, { level: 9 });
  const stored = zlib.gzipSync(words, { level: 0 });
  const changed = (bytes, at, byte) => Buffer.concat([bytes.subarray(0, at), Buffer.from([byte & 0xff]), bytes.subarray(at + 1)]);
  const size = packed.length - 4; // the trailer's length, low byte first
  const cases = [
    // [what, the bytes]
    ['cut in its blocks', packed.subarray(0, packed.length / 2)],
    ['its trailer cut off', packed.subarray(0, packed.length - 8)],
    ['zeroed after the header', Buffer.concat([packed.subarray(0, 10), Buffer.alloc(packed.length - 10)])],
    ['a block of no type', changed(packed, 10, 0x07)],
    ['a stored block longer than the stream', changed(stored, 11, 0xff)],
    ['its length one byte short', changed(packed, size, packed[size] - 1)],
    ['its length one byte long', changed(packed, size, packed[size] + 1)],
    ['not gzip', Buffer.from('not gzip at all, not at all')],
  ];
  for (const [what, bytes] of cases) assert.throws(() => gunzip(bytes), /^Error: gunzip: the packed bytes are damaged$/, what);
});

// Draws the web app's icons into this folder: the letter Z in the game's
// colours, as PNG. They are kept in the repository, so that every build
// ships the same bytes; run this again (node icons/make.js) only to change
// them.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

// Z on a 7 by 7 grid.
const glyph = [
  '#######',
  '     ##',
  '    ## ',
  '   ##  ',
  '  ##   ',
  ' ##    ',
  '#######',
];
const background = [0x00, 0x00, 0x00];
const ink = [0x4e, 0xd1, 0x6b];

// A size by size picture with the glyph filling `fill` of its width, centred.
function draw(size, fill) {
  const cell = Math.floor((size * fill) / glyph.length);
  const origin = Math.floor((size - cell * glyph.length) / 2);
  const rows = [];
  for (let y = 0; y < size; ++y) {
    const row = Buffer.alloc(1 + size * 3); // filter byte 0, then RGB
    for (let x = 0; x < size; ++x) {
      const gx = Math.floor((x - origin) / cell);
      const gy = Math.floor((y - origin) / cell);
      const on = x >= origin && y >= origin && gy < glyph.length && gx < glyph.length && glyph[gy][gx] === '#';
      (on ? Buffer.from(ink) : Buffer.from(background)).copy(row, 1 + x * 3);
    }
    rows.push(row);
  }
  return png(size, Buffer.concat(rows));
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}
function png(size, pixels) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bits per channel
  header[9] = 2; // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(pixels, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The maskable icon keeps the letter inside the middle 80% circle that any
// mask leaves.
for (const [name, size, fill] of [['icon-192.png', 192, 0.75], ['icon-512.png', 512, 0.75], ['icon-maskable-512.png', 512, 0.5]]) {
  fs.writeFileSync(path.join(__dirname, name), draw(size, fill));
}

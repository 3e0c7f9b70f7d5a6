// The page's own gunzip, for a browser without DecompressionStream (Safari
// before 16.4, and so every browser of iOS 15; Firefox before 113), where
// unpack.js uses it in its place. Only what the page's packed parts need,
// in as few bytes as it takes: one gzip member as the build writes it
// (zopfli: a header of 10 bytes, no name or comment), its deflate blocks
// (stored, fixed or dynamic Huffman codes), and its output as long as its
// trailer says. The header and the CRC are not checked: a damaged or cut
// stream throws where it runs out or goes back before its start, or where
// its output is not as long as the trailer says; other damage the program's
// compile, or xterm.js's parts, find. The Huffman codes are read a bit at a
// time, by code length (as zlib's puff.c does): small, and fast enough for
// a fallback.
'use strict';

function gunzip(gz) {
  const damaged = () => {
    throw new Error('gunzip: the packed bytes are damaged');
  };
  const end = (gz.length - 8) * 8; // the deflate blocks' end, in bits
  const out = new Uint8Array(new DataView(gz.buffer, gz.byteOffset + gz.length - 4).getUint32(0, true));
  let at = 0; // bytes written
  let bit = 80; // bits read, the header's included

  const bits = (count) => {
    let value = 0;
    for (let i = 0; i < count; ++i, ++bit) {
      if (bit >= end) damaged();
      value |= ((gz[bit >> 3] >> (bit & 7)) & 1) << i;
    }
    return value;
  };
  // A canonical Huffman code from each symbol's code length: how many codes
  // of each length, and the symbols in code order.
  const code = (lengths) => {
    const counts = new Uint16Array(16);
    const offsets = new Uint16Array(16);
    const symbols = new Uint16Array(lengths.length);
    for (const length of lengths) ++counts[length];
    for (let length = 1; length < 15; ++length) offsets[length + 1] = offsets[length] + counts[length];
    lengths.forEach((length, symbol) => length && (symbols[offsets[length]++] = symbol));
    return [counts, symbols];
  };
  const decode = ([counts, symbols]) => {
    for (let length = 1, value = 0, first = 0, index = 0; length < 16; ++length) {
      value |= bits(1);
      if (value - counts[length] < first) return symbols[index + value - first];
      index += counts[length];
      first = (first + counts[length]) << 1;
      value <<= 1;
    }
    return damaged();
  };

  // The lengths' and distances' bases and extra bits.
  const lengthBase = [];
  const lengthExtra = [];
  const distanceBase = [];
  const distanceExtra = [];
  for (let i = 0, base = 3; i < 29; ++i) {
    lengthExtra[i] = i < 8 || i === 28 ? 0 : (i - 4) >> 2;
    lengthBase[i] = i === 28 ? 258 : base;
    base += 1 << lengthExtra[i];
  }
  for (let i = 0, base = 1; i < 30; ++i) {
    distanceExtra[i] = i < 4 ? 0 : (i - 2) >> 1;
    distanceBase[i] = base;
    base += 1 << distanceExtra[i];
  }

  for (let last = 0; !last;) {
    last = bits(1);
    const type = bits(2);
    if (type === 0) {
      bit = (bit + 7) & ~7;
      const length = bits(32) & 0xffff; // and its complement, not checked
      if (bit + length * 8 > end) damaged();
      out.set(gz.subarray(bit >> 3, (bit >> 3) + length), at);
      at += length;
      bit += length * 8;
      continue;
    }
    let literals;
    let distances;
    if (type === 1) {
      literals = code(new Uint8Array(288).fill(8).fill(9, 144, 256).fill(7, 256, 280));
      distances = code(new Uint8Array(30).fill(5));
    } else if (type === 2) {
      const literalCount = bits(5) + 257;
      const lengths = new Uint8Array(literalCount + bits(5) + 1);
      const lengthCodeLengths = new Uint8Array(19);
      for (let i = 0, count = bits(4) + 4; i < count; ++i) lengthCodeLengths[[16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15][i]] = bits(3);
      const lengthCode = code(lengthCodeLengths);
      for (let i = 0; i < lengths.length;) {
        const symbol = decode(lengthCode);
        if (symbol < 16) lengths[i++] = symbol;
        else if (symbol === 16) lengths.fill(lengths[i - 1], i, (i += 3 + bits(2)));
        else i += symbol === 17 ? 3 + bits(3) : 11 + bits(7); // zeros
      }
      literals = code(lengths.subarray(0, literalCount));
      distances = code(lengths.subarray(literalCount));
    } else {
      damaged();
    }
    for (let symbol; (symbol = decode(literals)) !== 256;) {
      if (symbol < 256) {
        out[at++] = symbol;
        continue;
      }
      const length = lengthBase[symbol - 257] + bits(lengthExtra[symbol - 257]);
      const distance = distanceBase[(symbol = decode(distances))] + bits(distanceExtra[symbol]);
      if (!(distance <= at)) damaged();
      for (let i = 0; i < length; ++i, ++at) out[at] = out[at - distance];
    }
  }
  if (at !== out.length) damaged();
  return out;
}

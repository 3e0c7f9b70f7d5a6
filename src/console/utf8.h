// UTF-8 as a terminal sends it: how long a character is from its first byte,
// and which bytes may follow, so that overlong forms, surrogates and code
// points past U+10FFFF are no characters.
#pragma once

#include <cstddef>

namespace utf8 {

// The length of the character that `lead` starts: 1 to 4, or 0 for a byte
// that starts none (a continuation byte, an overlong lead, 0xf5 and up).
constexpr std::size_t length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xc2) return 0;
  if (lead < 0xe0) return 2;
  if (lead < 0xf0) return 3;
  return lead < 0xf5 ? 4 : 0;
}

// Whether `byte` may stand at position `i` (1 to length - 1) of the
// character that `lead` starts. The second byte's range is what rules out
// overlong forms and surrogates.
constexpr bool follows(unsigned char lead, std::size_t i, unsigned char byte) {
  if (i > 1) return (byte & 0xc0) == 0x80;
  const unsigned char lo = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
  const unsigned char hi = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
  return byte >= lo && byte <= hi;
}

// The code point bits that the lead byte of a `len`-byte character carries.
constexpr char32_t lead_bits(unsigned char lead, std::size_t len) {
  return len == 1 ? lead : lead & (0x7fU >> len);
}

// `code` with the payload of continuation byte `byte` appended.
constexpr char32_t append(char32_t code, unsigned char byte) { return code << 6 | (byte & 0x3fU); }

}  // namespace utf8

/*
 * Turns the console's UTF-16 input into UTF-8. append_utf8 pairs surrogates and encodes each code
 * point. LineChunks::take feeds it one chunk after another, carrying a split pair or CR into the
 * next call and tracking line starts for the Ctrl+Z end-of-input check.
 */
#include "windows_console.h"

namespace console::windows {
namespace {

bool is_high_surrogate(char16_t u) { return u >= 0xd800 && u <= 0xdbff; }
bool is_low_surrogate(char16_t u) { return u >= 0xdc00 && u <= 0xdfff; }

void append_code_point(char32_t c, std::string& text) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xc0 | c >> 6);
    text += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xe0 | c >> 12);
    text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    text += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    text += static_cast<char>(0xf0 | c >> 18);
    text += static_cast<char>(0x80 | (c >> 12 & 0x3f));
    text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    text += static_cast<char>(0x80 | (c & 0x3f));
  }
}

}  // namespace

void append_utf8(std::u16string_view units, std::string& text) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (is_high_surrogate(u) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      // For example, U+1F600 arrives as D83D DE00: (0x3D << 10) + 0x200 = 0xF600, and adding
      // 0x10000 gives 0x1F600.
      append_code_point(0x10000 + ((static_cast<char32_t>(u) - 0xd800) << 10) +
                            (static_cast<char32_t>(units[i + 1]) - 0xdc00),
                        text);
      ++i;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      append_code_point(0xfffd, text);
    } else {
      append_code_point(u, text);
    }
  }
}

bool LineChunks::take(std::u16string_view chunk, std::string& text) {
  // Only a chunk that starts a line can be the end of input: one that goes
  // on a line longer than the buffer holds a Ctrl+Z as a character.
  if (line_start_ && carry_.empty() && !chunk.empty() && chunk[0] == 0x1a) return false;
  std::u16string units = carry_;
  units += chunk;
  carry_.clear();
  // A trailing high surrogate or CR is held back for the next chunk, so a pair or a CRLF split
  // across two reads is still joined.
  if (!units.empty() && (is_high_surrogate(units.back()) || units.back() == u'\r')) {
    carry_ = units.back();
    units.pop_back();
  }
  std::string line;
  append_utf8(units, line);
  // Each CRLF loses its CR, so lines end in a lone "\n".
  for (std::size_t at; (at = line.find("\r\n")) != std::string::npos;) line.erase(at, 1);
  // An empty result leaves line_start_ as it was.
  if (!line.empty()) line_start_ = line.back() == '\n';
  text += line;
  return true;
}

}  // namespace console::windows

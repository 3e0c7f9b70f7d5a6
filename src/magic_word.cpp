#include "magic_word.h"

#include "console/utf8.h"

namespace magic {
namespace {

// Character classes by ASCII range, never by locale: characters from 128 up
// are neither upper nor lower case.
bool is_lower(char32_t c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
long to_lower(char32_t c) { return is_upper(c) ? c + 32 : c; }
long to_upper(char32_t c) { return is_lower(c) ? c - 32 : c; }

// `word` as code points; false when it is not valid UTF-8.
bool decode_utf8(std::string_view word, std::u32string& chars) {
  for (std::size_t i = 0; i < word.size();) {
    const auto lead = static_cast<unsigned char>(word[i]);
    const std::size_t len = utf8::length(lead);
    if (len == 0 || len > word.size() - i) return false;
    char32_t c = utf8::lead_bits(lead, len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(word[i + k]);
      if (!utf8::follows(lead, k, b)) return false;
      c = utf8::append(c, b);
    }
    chars.push_back(c);
    i += len;
  }
  return true;
}

// The characters of `word`: its code points when it is valid UTF-8, as the
// terminal sends it; else its bytes, each one character (a Latin-1
// terminal, or bytes that are no text).
std::u32string characters(std::string_view word) {
  std::u32string chars;
  if (decode_utf8(word, chars)) return chars;
  chars.clear();
  for (const char c : word) chars.push_back(static_cast<unsigned char>(c));
  return chars;
}

const char* const kMessages[kCriteria] = {
    "\n\t-It is not a Magic Word because word Contains evan Number of Letters!;",
    "\n\t-It is not a Magic Word because word Starts with Lowre Case Letter!;",
    // This criterion looks at the last character; the message is worded
    // about the start all the same.
    "\n\t-It is not a Magic Word because word Starts with Upper Case Letter!;",
    "\n\t-It is not a Magic Word because word Contains Letter 'D' or 'd'!;",
    "\n\t-It is not a Magic Word because word dose not\n\t Begin and End with the Same Letter!",
};

}  // namespace

std::bitset<kCriteria> failed_criteria(std::string_view word) {
  const std::u32string chars = characters(word);
  // The empty word (end of input) has no characters: both ends read as the
  // terminating zero, so it fails only the length and same-ends criteria.
  const char32_t n_word = chars.empty() ? 0 : chars.front();
  const char32_t m_word = chars.empty() ? 0 : chars.back();
  // set() and test() check their index on every library, where operator[]
  // would let a slip past the last criterion go unseen.
  std::bitset<kCriteria> failed;
  failed.set(kOddLength, chars.size() % 2 == 0);
  failed.set(kNotLowerFirst, is_lower(n_word));
  failed.set(kNotUpperLast, is_upper(m_word));
  failed.set(kNoD, word.find_first_of("dD") != std::string_view::npos);
  failed.set(kSameEnds, to_lower(n_word) - to_upper(m_word) != 32);
  return failed;
}

std::string verdict(std::string_view word) {
  const auto failed = failed_criteria(word);
  std::string text;
  if (failed.none()) {
    text.append("\n\t-").append(word).append(" is a magic word!");
    return text;
  }
  for (int c = 0; c < kCriteria; ++c) {
    if (failed.test(static_cast<std::size_t>(c))) text += kMessages[c];
  }
  return text;
}

}  // namespace magic

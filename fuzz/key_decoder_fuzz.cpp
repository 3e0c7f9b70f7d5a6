// Fuzzes the key decoder: no input may crash it or make it loop, every code
// is from 0 to 255, a printable byte where a key starts is that key, the
// decoder never holds more than a reply string's cap of bytes it is waiting
// on, and bytes arriving one at a time decode as they do all at once.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "key_decoder.h"

namespace {

using keys::Decoded;
using Status = keys::Decoder::Status;

void check(bool ok) {
  if (!ok) std::abort();
}

void check_codes(const keys::Key& key) {
  check(key.code >= 0 && key.code <= 255);
  check(key.second == -1 || (key.code == 0 && key.second >= 0 && key.second <= 255));
  check(key.code != 0 || key.second != -1);  // a 0 always announces a second code
}

void append(const keys::Key& key, std::vector<int>& codes) {
  check_codes(key);
  codes.push_back(key.code);
  if (key.second >= 0) codes.push_back(key.second);
}

// One key of the pure decoder at the front of `rest`.
void check_one(const Decoded& d, std::string_view rest) {
  check(d.kind != Decoded::kNeedMore && d.used >= 1 && d.used <= rest.size());
  const auto first = static_cast<unsigned char>(rest[0]);
  if (first >= 0x20 && first < 0x7f) {
    check(d.kind == Decoded::kKey && d.used == 1 && d.code == first && d.second == -1);
  }
  if (d.kind == Decoded::kKey) check_codes({d.code, d.second});
}

std::vector<int> drain(keys::Decoder& decoder, bool more) {
  std::vector<int> codes;
  for (auto r = decoder.next(more); r.status == Status::kKey; r = decoder.next(more)) {
    append(r.key, codes);
  }
  return codes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  for (std::size_t at = 0; at < input.size();) {
    const Decoded d = keys::decode_key(input.substr(at), false);
    check_one(d, input.substr(at));
    at += d.used;
  }

  keys::Decoder whole;
  whole.push(input);
  const std::vector<int> all_at_once = drain(whole, false);
  check(whole.empty());

  keys::Decoder arriving;
  std::vector<int> one_by_one;
  for (const char byte : input) {
    arriving.push(std::string_view(&byte, 1));
    for (const int code : drain(arriving, true)) one_by_one.push_back(code);
    check(arriving.pending().size() <= keys::kMaxString);
  }
  for (const int code : drain(arriving, false)) one_by_one.push_back(code);
  check(arriving.empty());
  check(all_at_once == one_by_one);
  return 0;
}

// Key decoding: the bytes a terminal sends for a key press, turned into the
// PC key codes that getch() returns. A pure function of the bytes, so that
// every case is tested without a terminal; reading them is getch()'s job.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pc_keys.h"

namespace keys {

// How long a lone Esc, or a sequence that stopped half way, waits for its
// next byte before it is decided as it stands.
// 40 ms lets a lone Esc count well within 50 ms of its press, and is still
// ample for the bytes of one sequence, which come together or within a
// few milliseconds even over a slow link.
constexpr int kEscWaitMs = 40;

// The longest key sequence, and the longest reply string, waited for whole.
constexpr std::size_t kMaxSequence = 64;
constexpr std::size_t kMaxString = 1024;

struct Decoded {
  enum Kind {
    kNeedMore,  // the bytes may be the start of a longer key: wait for more
    kKey,       // a key press: `code`, then `second` if it has one
    kNothing,   // a sequence that is no key (a mouse report, a focus event,
                // a reply from the terminal): `used` bytes are dropped
  };
  // For kNothing: a sequence or string that grew past its cap goes on beyond
  // the bytes used, and the rest of it, as it comes, is no key either.
  enum GoesOn { kComplete, kSequenceGoesOn, kStringGoesOn };
  Kind kind = kNeedMore;
  std::size_t used = 0;  // bytes taken from the front (kKey, kNothing)
  int code = 0;          // 0 announces a second code
  int second = -1;       // the second code, or -1 for a one-code key
  GoesOn goes_on = kComplete;
};

// Decodes the key at the front of `bytes`. While `more_may_come` (the wait
// for the next byte is still running) a prefix of a longer key answers
// kNeedMore; once the wait is over the bytes are decided as they stand.
// kKey and kNothing take at least one byte and never more than `bytes` has.
Decoded decode_key(std::string_view bytes, bool more_may_come);

// The bytes a terminal sent, waiting to be decoded: bytes are pushed in as
// they are read and keys come out, with what is no key dropped on the way.
// Each byte is looked at a bounded number of times, however the input comes.
class Decoder {
 public:
  void push(std::string_view bytes);

  enum class Status {
    kKey,       // `key` is the next key
    kNeedMore,  // the bytes so far may be part of a longer key or sequence
    kEmpty,     // no byte is left
  };
  struct Result {
    Status status;
    Key key;
  };
  // The next key. While `more_may_come` (the wait for the next byte is still
  // running) a prefix of a longer key answers kNeedMore; once the wait is
  // over the bytes are decided as they stand, and kNeedMore never comes.
  Result next(bool more_may_come);

  // No byte is waiting, and no sequence is half dropped.
  bool empty() const;

  // The bytes not decoded yet, for a reader that takes them as typed text.
  std::string_view pending() const;
  void drop(std::size_t n);
  void clear();

 private:
  bool drop_rest(bool more_may_come);

  std::string buffer_;
  std::size_t head_ = 0;  // where the bytes not yet taken start
  Decoded::GoesOn dropping_ = Decoded::kComplete;
};

}  // namespace keys

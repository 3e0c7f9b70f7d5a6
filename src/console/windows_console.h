// The decisions of the Windows console backend that need no console: the
// input modes it asks for, what a line read's result means, and the text of
// a typed line read in chunks. Plain values with the Windows headers'
// numbers, so that they build and are tested anywhere; windows_platform.cpp
// checks the numbers against the headers.
#pragma once

#include <string>
#include <string_view>

namespace console::windows {

// Console input mode bits (SetConsoleMode on an input handle).
enum InputMode : unsigned long {
  kProcessedInput = 0x0001,        // ENABLE_PROCESSED_INPUT
  kLineInput = 0x0002,             // ENABLE_LINE_INPUT
  kEchoInput = 0x0004,             // ENABLE_ECHO_INPUT
  kVirtualTerminalInput = 0x0200,  // ENABLE_VIRTUAL_TERMINAL_INPUT
};

constexpr unsigned long kLineModes = kLineInput | kEchoInput | kProcessedInput;

// A key wait: no line input, echo or processed input (Ctrl+C is a key), and
// key events rather than the escape sequences a console left with virtual
// terminal input on would give. The rest of `saved` stays.
constexpr unsigned long key_wait_mode(unsigned long saved) {
  return saved & ~(kLineModes | kVirtualTerminalInput);
}

// A typed line: the console's own line input, echo and processed input.
constexpr unsigned long line_mode(unsigned long saved) { return saved | kLineModes; }

// What one ReadConsoleW of a line brought.
enum class LineRead {
  kLine,    // characters
  kBroken,  // nothing: Ctrl+C broke the read, which goes on unless it ends the program
  kFailed,  // no line can be read
};

// Judged by what was read: a read that succeeds brings a line, or nothing
// when Ctrl+C broke it (an empty line brings its line end); the error code
// counts only when the read failed, since a successful one may leave a stale
// one behind.
constexpr LineRead judge_line_read(bool succeeded, unsigned long read, bool aborted) {
  if (succeeded) return read > 0 ? LineRead::kLine : LineRead::kBroken;
  return aborted ? LineRead::kBroken : LineRead::kFailed;
}

// A typed line as the console's line mode hands it over: UTF-16 units, read
// in chunks of at most the reader's buffer, turned into UTF-8 text with "\n"
// line ends. Ctrl+Z (0x1A) at the start of a line is the end of input.
class LineChunks {
 public:
  // Takes the next chunk read, appending its text to `text`; false when it
  // is the end of input.
  bool take(std::u16string_view chunk, std::string& text);

 private:
  // What a chunk ended with that the next one may complete: the first half
  // of a surrogate pair, or CR before LF.
  std::u16string carry_;
  bool line_start_ = true;  // the next chunk starts a line
};

// `units` as UTF-8; a surrogate without its other half becomes U+FFFD, as
// the console's own conversion gives it.
void append_utf8(std::u16string_view units, std::string& text);

}  // namespace console::windows

// How many columns a byte takes on a terminal's screen, as the terminal's
// output processing and its line mode's echo count them: the one rule that
// the screen's column (console::Screen) and the line editor's echo and tab
// erase (line::Editor) follow.
#pragma once

namespace columns {

constexpr int kTabStop = 8;

// The terminal's control characters: bytes from 0x80 up are not among them.
constexpr bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }
// A UTF-8 continuation byte.
constexpr bool is_continuation(unsigned char c) { return (c & 0xc0U) == 0x80; }

// The column after `c` is written at `column` with output processing on: a
// line end goes to column 0, a tab to the next tab stop, a backspace one
// back (never before 0); any other control character stays, and so does a
// continuation byte where the terminal knows UTF-8 (`utf8`: iutf8); any
// other byte takes one column.
constexpr int after(int column, unsigned char c, bool utf8) {
  if (c == '\n' || c == '\r') return 0;
  if (c == '\t') return column + kTabStop - column % kTabStop;
  if (c == '\b') return column > 0 ? column - 1 : 0;
  if (is_control(c) || (utf8 && is_continuation(c))) return column;
  return column + 1;
}

// What a typed byte is, for the width of its echo.
enum Kind { kPrintable, kControl, kContinuation, kKinds };

constexpr Kind kind_of(unsigned char c) {
  if (is_control(c)) return kControl;
  return is_continuation(c) ? kContinuation : kPrintable;
}

// The columns the echo of a byte of `kind` takes (a tab aside, whose columns
// depend on where it lands): a control character two as ^X with echoctl,
// else none, being echoed as itself; a continuation byte none where the
// terminal knows UTF-8; any other byte one.
constexpr int echo_width(Kind kind, bool echoctl, bool utf8) {
  switch (kind) {
    case kControl: return echoctl ? 2 : 0;
    case kContinuation: return utf8 ? 0 : 1;
    default: return 1;
  }
}

}  // namespace columns

// The PC key codes that getch() returns, shared by every key decoder: the
// BIOS extended (second) codes of the keys without a character, and the Alt
// codes of the character keys.
#pragma once

namespace keys {

// The keys without a character of their own.
// clang-format off
enum Named {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kBackTab,
  kBegin,  // keypad 5 without NumLock
  kNamedCount
};
// clang-format on

// Modifier bits, as xterm encodes them in its parameter m - 1.
enum Modifier : unsigned { kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8 };

// The second code of `key` held with `mods`. Where several are held, Alt (or
// Meta) wins over Ctrl, and Ctrl over Shift.
int second_code(Named key, unsigned mods);

// The second code of Alt with the character key that gives `c` (US layout;
// a shifted symbol takes its key's code, Ctrl+letter its letter's), or -1
// where the PC had none.
int alt_code(unsigned char c);

// A key's codes: `code`, then `second` when it is not -1 (code is then 0).
struct Key {
  int code = 0;
  int second = -1;
};

}  // namespace keys

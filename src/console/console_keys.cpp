// What a Windows console event gives, in getch()'s codes.
//
// Keys are told apart by their virtual key, never by scan code: Wine and
// Windows agree on virtual keys, and keypad keys with Num Lock off arrive as
// the grey keys' virtual keys. The enhanced-key flag is ignored (Wine never
// sets it).
//
//   key release; Shift, Ctrl, Alt, Windows keys, the lock keys alone: nothing,
//       but Alt's release with a character (typed on the keypad with Alt
//       held) gives that character
//   arrows, Home, End, Page Up/Down, Insert, Delete, F1..F12:
//       0 and the second code with the held modifiers (Alt wins over Ctrl,
//       Ctrl over Shift)
//   Esc 27, Backspace 8 (the PC's code), Enter 13, whatever the character
//       field holds; with Alt 0 1, 0 14, 0 28
//   Tab 9; with Shift, Ctrl or Alt 0 15, 0 148, 0 165
//   a character key: its character, or 255 above 255 (no PC code stands for
//       it). A high surrogate gives nothing and the low one 255, so a
//       character outside the BMP is one key without keeping any state.
//   Ctrl and Alt with a character of 32 or above: AltGr, the character
//   Alt with a character key: 0 and its Alt code, taken from the character
//       when it is printable ASCII, else from the key (so it works on any
//       layout, and Ctrl+Alt+letter gives the letter's); a key with no Alt
//       code gives what it gives without Alt
//   Ctrl with a key that gives no character: a letter its control code,
//       Space, a digit or a punctuation key 0 3 (the PC's Ctrl+@)
//   any other key without a character (Pause, Apps, F13.., media keys): nothing
#include "console_keys.h"

namespace keys {
namespace {

// Virtual-key codes, with the values winuser.h gives them.
constexpr unsigned short kVkBack = 0x08;     // VK_BACK
constexpr unsigned short kVkTab = 0x09;      // VK_TAB
constexpr unsigned short kVkReturn = 0x0D;   // VK_RETURN
constexpr unsigned short kVkShift = 0x10;    // VK_SHIFT
constexpr unsigned short kVkControl = 0x11;  // VK_CONTROL
constexpr unsigned short kVkMenu = 0x12;     // VK_MENU (Alt)
constexpr unsigned short kVkCapital = 0x14;  // VK_CAPITAL (Caps Lock)
constexpr unsigned short kVkEscape = 0x1B;   // VK_ESCAPE
constexpr unsigned short kVkSpace = 0x20;    // VK_SPACE
constexpr unsigned short kVkPrior = 0x21;    // VK_PRIOR (Page Up)
constexpr unsigned short kVkNext = 0x22;     // VK_NEXT (Page Down)
constexpr unsigned short kVkEnd = 0x23;      // VK_END
constexpr unsigned short kVkHome = 0x24;     // VK_HOME
constexpr unsigned short kVkLeft = 0x25;     // VK_LEFT
constexpr unsigned short kVkUp = 0x26;       // VK_UP
constexpr unsigned short kVkRight = 0x27;    // VK_RIGHT
constexpr unsigned short kVkDown = 0x28;     // VK_DOWN
constexpr unsigned short kVkInsert = 0x2D;   // VK_INSERT
constexpr unsigned short kVkDelete = 0x2E;   // VK_DELETE
constexpr unsigned short kVkLwin = 0x5B;     // VK_LWIN
constexpr unsigned short kVkRwin = 0x5C;     // VK_RWIN
constexpr unsigned short kVkF1 = 0x70;       // VK_F1
constexpr unsigned short kVkF12 = 0x7B;      // VK_F12
constexpr unsigned short kVkNumlock = 0x90;  // VK_NUMLOCK
constexpr unsigned short kVkScroll = 0x91;   // VK_SCROLL
// VK_LSHIFT..VK_RMENU: left and right Shift, Ctrl and Alt.
constexpr unsigned short kVkLshift = 0xA0;  // VK_LSHIFT
constexpr unsigned short kVkRmenu = 0xA5;   // VK_RMENU
// The punctuation keys, with what they type on a US keyboard.
constexpr unsigned short kVkOem1 = 0xBA;       // VK_OEM_1       ;
constexpr unsigned short kVkOemPlus = 0xBB;    // VK_OEM_PLUS    =
constexpr unsigned short kVkOemComma = 0xBC;   // VK_OEM_COMMA   ,
constexpr unsigned short kVkOemMinus = 0xBD;   // VK_OEM_MINUS   -
constexpr unsigned short kVkOemPeriod = 0xBE;  // VK_OEM_PERIOD  .
constexpr unsigned short kVkOem2 = 0xBF;       // VK_OEM_2       /
constexpr unsigned short kVkOem3 = 0xC0;       // VK_OEM_3       `
constexpr unsigned short kVkOem4 = 0xDB;       // VK_OEM_4       [
constexpr unsigned short kVkOem5 = 0xDC;       // VK_OEM_5       backslash
constexpr unsigned short kVkOem6 = 0xDD;       // VK_OEM_6       ]
constexpr unsigned short kVkOem7 = 0xDE;       // VK_OEM_7       '

bool is_modifier_or_lock(unsigned short vk) {
  switch (vk) {
    case kVkShift:
    case kVkControl:
    case kVkMenu:
    case kVkCapital:
    case kVkLwin:
    case kVkRwin:
    case kVkNumlock:
    case kVkScroll: return true;
    default: return vk >= kVkLshift && vk <= kVkRmenu;
  }
}

// The Named key of `vk`, or -1.
int named_key(unsigned short vk) {
  if (vk >= kVkF1 && vk <= kVkF12) return kF1 + (vk - kVkF1);
  switch (vk) {
    case kVkUp: return kUp;
    case kVkDown: return kDown;
    case kVkLeft: return kLeft;
    case kVkRight: return kRight;
    case kVkHome: return kHome;
    case kVkEnd: return kEnd;
    case kVkPrior: return kPageUp;
    case kVkNext: return kPageDown;
    case kVkInsert: return kInsert;
    case kVkDelete: return kDelete;
    default: return -1;
  }
}

// The keys whose code does not depend on the character field (Wine gives
// Esc character 0): their one code, or -1.
int fixed_code(unsigned short vk) {
  switch (vk) {
    case kVkEscape: return 27;
    case kVkBack: return 8;
    case kVkReturn: return 13;
    default: return -1;
  }
}

// The unshifted US character of a letter, digit or punctuation key, or 0:
// the key's identity whatever the layout makes it type.
char us_character(unsigned short vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<char>(vk);
  switch (vk) {
    case kVkOem1: return ';';
    case kVkOemPlus: return '=';
    case kVkOemComma: return ',';
    case kVkOemMinus: return '-';
    case kVkOemPeriod: return '.';
    case kVkOem2: return '/';
    case kVkOem3: return '`';
    case kVkOem4: return '[';
    case kVkOem5: return '\\';
    case kVkOem6: return ']';
    case kVkOem7: return '\'';
    default: return 0;
  }
}

unsigned modifiers_of(unsigned long state) {
  unsigned mods = 0;
  if ((state & kShiftPressed) != 0) mods |= kShift;
  if ((state & (kLeftCtrlPressed | kRightCtrlPressed)) != 0) mods |= kCtrl;
  if ((state & (kLeftAltPressed | kRightAltPressed)) != 0) mods |= kAlt;
  return mods;
}

Key one_code(int code) { return {code, -1}; }
Key second(int code) { return {0, code}; }

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The Alt code of the key pressed, or -1. A printable ASCII character names
// its key (as alt_code() knows it, shifted symbols included); otherwise, as
// with Ctrl held or on another layout, the key itself does. A control
// character on a key that is none of these still names its letter.
int alt_code_of(const ConsoleKeyEvent& e) {
  const char16_t ch = e.character;
  if (ch >= 32 && ch < 127) return alt_code(static_cast<unsigned char>(ch));
  if (const char us = us_character(e.virtual_key); us != 0) {
    return alt_code(static_cast<unsigned char>(us));
  }
  if (ch > 0 && ch < 32) return alt_code(static_cast<unsigned char>(ch));
  return -1;
}

// Ctrl with a key that gives no character.
std::optional<Key> ctrl_without_character(unsigned short vk) {
  if (vk >= 'A' && vk <= 'Z') return one_code(vk - 'A' + 1);
  // Ctrl+Space and Ctrl+2 are the PC's Ctrl+@; the other character keys go
  // the same way rather than vanish.
  if (vk == kVkSpace || us_character(vk) != 0) return second(3);
  return std::nullopt;
}

std::optional<Key> character_key(const ConsoleKeyEvent& e, unsigned mods) {
  const char16_t ch = e.character;
  // The low surrogate that follows is the key.
  if (is_high_surrogate(ch)) return std::nullopt;
  const bool alt = (mods & kAlt) != 0;
  const bool ctrl = (mods & kCtrl) != 0;
  // Windows reports AltGr as Right Alt + Left Ctrl, Wine may set both flags:
  // a real character typed that way is the character.
  const bool alt_gr = alt && ctrl && ch >= 32;
  if (alt && !alt_gr) {
    if (const int code = alt_code_of(e); code >= 0) return second(code);
  }
  // Above 255 (a low surrogate too): no PC code stands for it.
  if (ch != 0) return one_code(ch <= 255 ? ch : 255);
  if (ctrl) return ctrl_without_character(e.virtual_key);
  return std::nullopt;
}

}  // namespace

std::optional<Key> map_console_key(const ConsoleKeyEvent& event) {
  const unsigned short vk = event.virtual_key;
  // A character typed on the keypad with Alt held comes with Alt's release.
  if (!event.key_down && vk == kVkMenu && event.character != 0) {
    return one_code(event.character <= 255 ? event.character : 255);
  }
  if (!event.key_down || is_modifier_or_lock(vk)) return std::nullopt;
  const unsigned mods = modifiers_of(event.control_state);
  if (const int named = named_key(vk); named >= 0) {
    return second(second_code(static_cast<Named>(named), mods));
  }
  if (vk == kVkTab) return mods == 0 ? one_code(9) : second(second_code(kBackTab, mods));
  if (const int code = fixed_code(vk); code >= 0) {
    // alt_code() knows Esc, Backspace and Enter: 1, 14, 28.
    return (mods & kAlt) != 0 ? second(alt_code(static_cast<unsigned char>(code))) : one_code(code);
  }
  return character_key(event, mods);
}

}  // namespace keys

/*
 * Tests the mapping from console key events to the codes getch() returns, and the Windows
 * console's mode, line-read and chunk helpers. Each Case pairs a described event with its expected
 * codes. codes_of flattens map_console_key's optional result into a vector: the code, then the
 * second code unless it is -1. An empty vector means the event gives no key. named_key_cases
 * builds the grid of named keys under every modifier set. The whole-press test adds up the codes
 * of a run of events to show that each press yields its codes exactly once.
 */
#include "console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows_console.h"

namespace {

using keys::ConsoleKeyEvent;
using keys::map_console_key;
using Codes = std::vector<int>;

// Virtual keys, written out from winuser.h here rather than taken from the
// code under test.
// clang-format off
enum Vk : unsigned short {
  // Only the keys the cases use are listed. F2 to F12 appear below as kF1 plus an offset, which
  // relies on the function keys' virtual codes being consecutive.
  kBack = 0x08, kTab = 0x09, kClear = 0x0C, kReturn = 0x0D, kShift = 0x10, kControl = 0x11,
  kMenu = 0x12, kPause = 0x13, kCapital = 0x14, kEscape = 0x1B, kSpace = 0x20, kPrior = 0x21,
  kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28,
  // The keypad digits appear here only with Num Lock on. With it off, the cases send the keypad's
  // keys as kLeft, kHome, kDelete, kPrior or kClear, and expect their named-key codes or nothing.
  kInsert = 0x2D, kDelete = 0x2E, kLwin = 0x5B, kRwin = 0x5C, kApps = 0x5D, kNumpad0 = 0x60,
  // kF13 and kF24 occur only in cases expecting nothing, even under Ctrl or Alt, since those keys
  // have no PC code.
  kNumpad5 = 0x65, kAdd = 0x6B, kDecimal = 0x6E, kF1 = 0x70, kF13 = 0x7C, kF24 = 0x87,
  // The sided virtual keys for Shift, Ctrl and Alt must give nothing, just like the generic
  // kShift, kControl and kMenu.
  kNumlock = 0x90, kScroll = 0x91, kLshift = 0xA0, kRcontrol = 0xA3, kRmenu = 0xA5,
  kVolumeUp = 0xAF, kMediaPlayPause = 0xB3, kOem1 = 0xBA, kOemPlus = 0xBB, kOemComma = 0xBC,
  // The punctuation keys are checked under Alt. The German case sends kOem1 with scan 0x1A, the [
  // key's scan code, yet still expects 39, Alt+;'s code. So these keys are expected to go by
  // virtual key.
  kOemMinus = 0xBD, kOemPeriod = 0xBE, kOem2 = 0xBF, kOem3 = 0xC0, kOem4 = 0xDB, kOem5 = 0xDC,
  // kPacket carries injected characters. Its cases send a plain character and both surrogate
  // halves.
  kOem6 = 0xDD, kOem7 = 0xDE, kPacket = 0xE7,
};
// clang-format on

// Control states.
constexpr unsigned long kShiftOn = keys::kShiftPressed;
// Each side of Ctrl and Alt is a separate flag, so the cases can show that left and right map
// alike.
constexpr unsigned long kLCtrl = keys::kLeftCtrlPressed;
constexpr unsigned long kRCtrl = keys::kRightCtrlPressed;
constexpr unsigned long kLAlt = keys::kLeftAltPressed;
constexpr unsigned long kRAlt = keys::kRightAltPressed;
// A printable character typed with this state is expected as the character itself, e.g. '@' gives
// 64. Ctrl+Alt with a control character, such as Ctrl+Alt+A giving 1, expects the key's Alt code
// instead.
constexpr unsigned long kAltGr = keys::kRightAltPressed | keys::kLeftCtrlPressed;  // Windows
constexpr unsigned long kCaps = keys::kCapsLockOn;
constexpr unsigned long kNum = keys::kNumLockOn;
// The named-key cases run with and without this flag and expect the same codes either way.
constexpr unsigned long kEnh = keys::kEnhancedKey;

// A key pressed, and released: virtual key, PC scan code, character, state.
ConsoleKeyEvent down(unsigned short vk, unsigned short scan, char16_t ch, unsigned long state = 0) {
  // The brace order follows ConsoleKeyEvent's members: the pressed flag, virtual key, scan code,
  // character, control state.
  return {true, vk, scan, ch, state};
}
// A release is expected to give nothing, except an Alt release that carries a character composed
// on the keypad.
ConsoleKeyEvent up(unsigned short vk, unsigned short scan, char16_t ch, unsigned long state = 0) {
  return {false, vk, scan, ch, state};
}

// The codes getch() returns for `e`, in order.
Codes codes_of(const ConsoleKeyEvent& e) {
  const auto key = map_console_key(e);
  // An empty result becomes an empty vector. This is what the cases expect for releases, lone
  // modifiers and keys with no PC code.
  if (!key) return {};
  Codes codes{key->code};
  // A second code of -1 means a single code. Otherwise the pair is a leading 0 and the key's code,
  // e.g. Up gives {0, 72}.
  if (key->second != -1) codes.push_back(key->second);
  return codes;
}

// what names the case in a failure message, and codes lists the values getch() should return, in
// order.
struct Case {
  std::string what;
  ConsoleKeyEvent event;
  Codes codes;
};

// The cases run in groups. In "Caps Lock Shift+a" the console supplies 'a', and 97 is expected, so
// the character is taken as given rather than recomputed from the lock and Shift states. Alt with
// a letter expects its scan code, e.g. Alt+q at 0x10 gives 16. Alt with a digit runs from 120 for
// 1 to 129 for 0. Any character above 255 gives 255. A high surrogate alone gives nothing.
const Case kCases[] = {
    // Characters.
    {"a", down('A', 0x1E, 'a'), {97}},
    {"Shift+a", down('A', 0x1E, 'A', kShiftOn), {65}},
    {"Caps Lock a", down('A', 0x1E, 'A', kCaps), {65}},
    {"Caps Lock Shift+a", down('A', 0x1E, 'a', kCaps | kShiftOn), {97}},
    {"digit 7", down('7', 0x08, '7'), {55}},
    {"Shift+1", down('1', 0x02, '!', kShiftOn), {33}},
    {"Shift+/", down(kOem2, 0x35, '?', kShiftOn), {63}},
    {"Space", down(kSpace, 0x39, ' '), {32}},
    {"keypad 5, Num Lock on", down(kNumpad5, 0x4C, '5', kNum), {53}},
    {"keypad 0, Num Lock on", down(kNumpad0, 0x52, '0', kNum), {48}},
    {"keypad ., Num Lock on", down(kDecimal, 0x53, '.', kNum), {46}},
    {"keypad +", down(kAdd, 0x4E, '+', kNum), {43}},
    {"injected character (VK_PACKET)", down(kPacket, 0, 'x'), {120}},

    // Ctrl.
    {"Ctrl+A", down('A', 0x1E, 0x01, kLCtrl), {1}},
    {"Ctrl+C", down('C', 0x2E, 0x03, kLCtrl), {3}},
    {"right Ctrl+Z", down('Z', 0x2C, 0x1A, kRCtrl), {26}},
    {"Ctrl+Shift+A", down('A', 0x1E, 0x01, kLCtrl | kShiftOn), {1}},
    {"Ctrl+letter with no character: its control code", down('H', 0x23, 0, kLCtrl), {8}},
    {"Ctrl+Space with its character", down(kSpace, 0x39, ' ', kLCtrl), {32}},
    {"Ctrl+Space with no character: Ctrl+@", down(kSpace, 0x39, 0, kLCtrl), {0, 3}},
    {"Ctrl+2: Ctrl+@", down('2', 0x03, 0, kLCtrl), {0, 3}},
    {"Ctrl+Shift+2: Ctrl+@", down('2', 0x03, 0, kLCtrl | kShiftOn), {0, 3}},
    {"Ctrl+6 with its character", down('6', 0x07, 0x1E, kLCtrl | kShiftOn), {30}},

    // Enter, Esc, Backspace, Tab.
    {"Enter", down(kReturn, 0x1C, '\r'), {13}},
    {"keypad Enter", down(kReturn, 0x1C, '\r', kEnh), {13}},
    {"Ctrl+Enter, character 10", down(kReturn, 0x1C, '\n', kLCtrl), {13}},
    {"Alt+Enter", down(kReturn, 0x1C, '\r', kLAlt), {0, 28}},
    {"Esc, Wine: character 0", down(kEscape, 0x01, 0), {27}},
    {"Esc with its character", down(kEscape, 0x01, 0x1B), {27}},
    {"Alt+Esc", down(kEscape, 0x01, 0, kLAlt), {0, 1}},
    {"Backspace", down(kBack, 0x0E, 0x08), {8}},
    {"Backspace with character 127", down(kBack, 0x0E, 0x7F), {8}},
    {"Ctrl+Backspace", down(kBack, 0x0E, 0x7F, kLCtrl), {8}},
    {"Alt+Backspace", down(kBack, 0x0E, 0x08, kLAlt), {0, 14}},
    {"Ctrl+Alt+Backspace: Alt wins", down(kBack, 0x0E, 0, kLAlt | kLCtrl), {0, 14}},
    {"Tab", down(kTab, 0x0F, '\t'), {9}},
    {"Tab with the locks on", down(kTab, 0x0F, '\t', kCaps | kNum | keys::kScrollLockOn), {9}},
    {"Shift+Tab", down(kTab, 0x0F, '\t', kShiftOn), {0, 15}},
    {"Shift+Tab with character 0", down(kTab, 0x0F, 0, kShiftOn), {0, 15}},
    {"Ctrl+Tab", down(kTab, 0x0F, 0, kLCtrl), {0, 148}},
    {"Ctrl+Shift+Tab: Ctrl wins", down(kTab, 0x0F, 0, kRCtrl | kShiftOn), {0, 148}},
    {"Alt+Tab", down(kTab, 0x0F, '\t', kLAlt), {0, 165}},

    // Keys without a character go by virtual key.
    {"keypad 4, Num Lock off", down(kLeft, 0x4B, 0), {0, 75}},
    {"keypad 7, Num Lock off", down(kHome, 0x47, 0), {0, 71}},
    {"keypad ., Num Lock off", down(kDelete, 0x53, 0), {0, 83}},
    {"Ctrl+keypad 9, Num Lock off", down(kPrior, 0x49, 0, kLCtrl), {0, 132}},
    {"Up by its virtual key, whatever the scan code", down(kUp, 0x4B, 0), {0, 72}},
    {"Up's scan code without its virtual key", down(0, 0x48, 0), {}},
    {"F11's scan code without its virtual key", down(0, 0x57, 0), {}},
    {"Wine F11, scan code 87", down(kF1 + 10, 87, 0), {0, 133}},
    {"Wine F12, scan code 88", down(kF1 + 11, 88, 0), {0, 134}},
    {"Wine Shift+F12", down(kF1 + 11, 88, 0, kShiftOn), {0, 136}},

    // Alt with a character key: the key's Alt code.
    {"Alt+q", down('Q', 0x10, 'q', kLAlt), {0, 16}},
    {"Alt+p", down('P', 0x19, 'p', kLAlt), {0, 25}},
    {"Alt+a", down('A', 0x1E, 'a', kLAlt), {0, 30}},
    {"Alt+l", down('L', 0x26, 'l', kLAlt), {0, 38}},
    {"Alt+z", down('Z', 0x2C, 'z', kLAlt), {0, 44}},
    {"Alt+Shift+Q", down('Q', 0x10, 'Q', kLAlt | kShiftOn), {0, 16}},
    {"Caps Lock Alt+w", down('W', 0x11, 'W', kLAlt | kCaps), {0, 17}},
    {"right Alt+a, no AltGr", down('A', 0x1E, 'a', kRAlt), {0, 30}},
    {"Alt+n: the code of 1", down('N', 0x31, 'n', kLAlt), {0, 49}},
    {"Alt+m: the code of 2", down('M', 0x32, 'm', kLAlt), {0, 50}},
    {"Alt+comma: the code of 3", down(kOemComma, 0x33, ',', kLAlt), {0, 51}},
    {"Alt+period: the code of 4", down(kOemPeriod, 0x34, '.', kLAlt), {0, 52}},
    {"Alt+1", down('1', 0x02, '1', kLAlt), {0, 120}},
    {"Alt+9", down('9', 0x0A, '9', kLAlt), {0, 128}},
    {"Alt+0", down('0', 0x0B, '0', kLAlt), {0, 129}},
    {"Alt+Shift+1", down('1', 0x02, '!', kLAlt | kShiftOn), {0, 120}},
    {"Alt+-", down(kOemMinus, 0x0C, '-', kLAlt), {0, 130}},
    {"Alt+=", down(kOemPlus, 0x0D, '=', kLAlt), {0, 131}},
    {"Alt+[", down(kOem4, 0x1A, '[', kLAlt), {0, 26}},
    {"Alt+]", down(kOem6, 0x1B, ']', kLAlt), {0, 27}},
    {"Alt+;", down(kOem1, 0x27, ';', kLAlt), {0, 39}},
    {"Alt+'", down(kOem7, 0x28, '\'', kLAlt), {0, 40}},
    {"Alt+`", down(kOem3, 0x29, '`', kLAlt), {0, 41}},
    {"Alt+backslash", down(kOem5, 0x2B, '\\', kLAlt), {0, 43}},
    {"Alt+/", down(kOem2, 0x35, '/', kLAlt), {0, 53}},
    {"Alt+letter with no character", down('K', 0x25, 0, kLAlt), {0, 37}},
    {"Alt+é on a French keyboard: the 2 key", down('2', 0x03, u'é', kLAlt), {0, 121}},
    {"Alt+ü on a German keyboard: the ; key", down(kOem1, 0x1A, u'ü', kLAlt), {0, 39}},
    {"Ctrl+Alt+A, character 1: Alt wins", down('A', 0x1E, 0x01, kLCtrl | kLAlt), {0, 30}},
    {"Ctrl+Alt+A, character 0: Alt wins", down('A', 0x1E, 0, kLCtrl | kLAlt), {0, 30}},
    {"Ctrl+Alt+H is H, not Backspace", down('H', 0x23, 0x08, kLCtrl | kLAlt), {0, 35}},
    {"Ctrl+Alt+M is M, not Enter", down('M', 0x32, 0x0D, kRCtrl | kRAlt), {0, 50}},
    {"Ctrl+Alt+2, character 0", down('2', 0x03, 0, kLCtrl | kLAlt), {0, 121}},
    {"Ctrl+Alt+/, character 0x1F: the / key, not Alt+-",
     down(kOem2, 0x35, 0x1F, kLCtrl | kLAlt),
     {0, 53}},
    {"Ctrl+Alt+7, character 0x1F: the 7 key, not Alt+-",
     down('7', 0x08, 0x1F, kLCtrl | kLAlt),
     {0, 126}},
    {"Ctrl+Alt+S, virtual key 0 (Wine, other layout)",
     down(0, 0x1F, 0x13, kLCtrl | kLAlt),
     {0, 31}},
    {"Alt+Space has no Alt code", down(kSpace, 0x39, ' ', kLAlt), {32}},
    {"Alt+é with virtual key 0 has no Alt code", down(0, 0, u'é', kLAlt), {233}},
    {"Alt+keypad 5 without a character", down(kNumpad5, 0x4C, 0, kLAlt | kNum), {}},

    // AltGr characters are characters.
    {"AltGr+Q: @ (German)", down('Q', 0x10, '@', kAltGr), {64}},
    {"AltGr+7: { (German)", down('7', 0x08, '{', kAltGr | kEnh), {123}},
    {"AltGr+ß: backslash (German)", down(kOem4, 0x0C, '\\', kAltGr), {92}},
    {"AltGr+E: euro sign", down('E', 0x12, u'€', kAltGr), {255}},
    {"AltGr+e: é (Polish programmer's)", down('E', 0x12, u'ę', kAltGr), {255}},
    {"AltGr, Wine with both flags", down('7', 0x08, '{', kLAlt | kRAlt | kLCtrl), {123}},
    {"AltGr+Space with its character", down(kSpace, 0x39, ' ', kAltGr), {32}},

    // Characters beyond ASCII.
    {"é with virtual key 0 (Wine)", down(0, 0, u'é'), {233}},
    {"ÿ", down(0, 0, u'ÿ'), {255}},
    {"Ā (Latvian AltGr+A), the first above 255", down('A', 0x1E, u'Ā', kAltGr), {255}},
    {"ą (Polish), above 255", down('A', 0x1E, u'ą', kAltGr), {255}},
    {"euro sign, above 255", down(0, 0, u'€'), {255}},
    {"Greek alpha, above 255", down(0, 0, u'α'), {255}},
    {"high surrogate: nothing yet", down(kPacket, 0, 0xD83D), {}},
    {"low surrogate: the character", down(kPacket, 0, 0xDE00), {255}},
    {"the first high surrogate: nothing yet", down(kPacket, 0, 0xD800), {}},
    {"the first low surrogate: the character", down(kPacket, 0, 0xDC00), {255}},

    // Key releases give nothing.
    {"a released", up('A', 0x1E, 'a'), {}},
    {"Esc released", up(kEscape, 0x01, 0x1B), {}},
    {"Up released", up(kUp, 0x48, 0, kEnh), {}},
    {"F1 released", up(kF1, 0x3B, 0), {}},
    {"Alt+x released", up('X', 0x2D, 'x', kLAlt), {}},
    {"Alt released alone", up(kMenu, 0x38, 0), {}},
    {"Alt released after Alt+keypad 1 3 0: the character", up(kMenu, 0x38, 0x82), {130}},
    {"Alt released after Alt+keypad 9 7 3 6: the character", up(kMenu, 0x38, 0x3d0), {255}},
    {"Alt released after Alt+keypad 2 5 5: ÿ", up(kMenu, 0x38, 0xff), {255}},
    {"Alt released after Alt+keypad + 1 0 0 (hex): Ā, the first above 255",
     up(kMenu, 0x38, 0x100),
     {255}},

    // Modifiers and locks alone give nothing.
    {"Shift", down(kShift, 0x2A, 0, kShiftOn), {}},
    {"Ctrl", down(kControl, 0x1D, 0, kLCtrl), {}},
    {"Alt", down(kMenu, 0x38, 0, kLAlt), {}},
    {"AltGr's Alt", down(kMenu, 0x38, 0, kAltGr | kEnh), {}},
    {"left Shift by its own virtual key", down(kLshift, 0x2A, 0, kShiftOn), {}},
    {"right Ctrl by its own virtual key", down(kRcontrol, 0x1D, 0, kRCtrl | kEnh), {}},
    {"right Alt by its own virtual key", down(kRmenu, 0x38, 0, kRAlt | kEnh), {}},
    {"left Windows key", down(kLwin, 0x5B, 0, kEnh), {}},
    {"right Windows key", down(kRwin, 0x5C, 0, kEnh), {}},
    {"Caps Lock", down(kCapital, 0x3A, 0, kCaps), {}},
    {"Num Lock", down(kNumlock, 0x45, 0, kNum | kEnh), {}},
    {"Scroll Lock", down(kScroll, 0x46, 0, keys::kScrollLockOn), {}},
    {"Shift with a character (written with WriteConsoleInputW)",
     down(kShift, 0x2A, 'a', kShiftOn),
     {}},
    {"Alt with a character", down(kMenu, 0x38, 'x', kLAlt), {}},
    {"Ctrl with a character", down(kControl, 0x1D, 0x01, kLCtrl), {}},
    {"Windows key with a character", down(kLwin, 0x5B, 'w', kEnh), {}},
    {"Caps Lock with a character", down(kCapital, 0x3A, 'c', kCaps), {}},

    // Keys with no PC code give nothing.
    {"Pause", down(kPause, 0x45, 0), {}},
    {"Apps", down(kApps, 0x5D, 0, kEnh), {}},
    {"F13", down(kF13, 0x64, 0), {}},
    {"F24", down(kF24, 0x76, 0), {}},
    {"Ctrl+F13 is no Ctrl+@", down(kF13, 0x64, 0, kLCtrl), {}},
    {"Alt+F13", down(kF13, 0x64, 0, kLAlt), {}},
    {"volume up", down(kVolumeUp, 0x30, 0, kEnh), {}},
    {"play/pause", down(kMediaPlayPause, 0x22, 0, kEnh), {}},
    {"keypad 5, Num Lock off", down(kClear, 0x4C, 0), {}},
    {"no key, no character", down(0, 0, 0), {}},
};

// The keys without a character, by virtual key, with PC scan code and the
// codes of keys.md: plain, Shift, Ctrl, Alt.
struct NamedKey {
  const char* name;
  unsigned short vk, scan;
  // These are the second codes after the leading 0. Arrows and the editing keys share one code for
  // plain and Shift (Up 72 for both). The F keys differ (F1 59, Shift+F1 84).
  int plain, shift, ctrl, alt;
};
// F11 and F12 have scan codes 0x57 and 0x58, and their codes 133 to 140 lie outside the 59 to 113
// run of F1 to F10.
const NamedKey kNamedKeys[] = {
    {"Up", kUp, 0x48, 72, 72, 141, 152},         {"Down", kDown, 0x50, 80, 80, 145, 160},
    {"Left", kLeft, 0x4B, 75, 75, 115, 155},     {"Right", kRight, 0x4D, 77, 77, 116, 157},
    {"Home", kHome, 0x47, 71, 71, 119, 151},     {"End", kEnd, 0x4F, 79, 79, 117, 159},
    {"Page Up", kPrior, 0x49, 73, 73, 132, 153}, {"Page Down", kNext, 0x51, 81, 81, 118, 161},
    {"Insert", kInsert, 0x52, 82, 82, 146, 162}, {"Delete", kDelete, 0x53, 83, 83, 147, 163},
    {"F1", kF1, 0x3B, 59, 84, 94, 104},          {"F2", kF1 + 1, 0x3C, 60, 85, 95, 105},
    {"F3", kF1 + 2, 0x3D, 61, 86, 96, 106},      {"F4", kF1 + 3, 0x3E, 62, 87, 97, 107},
    {"F5", kF1 + 4, 0x3F, 63, 88, 98, 108},      {"F6", kF1 + 5, 0x40, 64, 89, 99, 109},
    {"F7", kF1 + 6, 0x41, 65, 90, 100, 110},     {"F8", kF1 + 7, 0x42, 66, 91, 101, 111},
    {"F9", kF1 + 8, 0x43, 67, 92, 102, 112},     {"F10", kF1 + 9, 0x44, 68, 93, 103, 113},
    {"F11", kF1 + 10, 0x57, 133, 135, 137, 139}, {"F12", kF1 + 11, 0x58, 134, 136, 138, 140},
};

// Every named key under every modifier, with and without the enhanced-key
// flag (Windows sets it on the grey keys, Wine never does). Alt wins over
// Ctrl, Ctrl over Shift; the lock states are no modifiers.
std::vector<Case> named_key_cases() {
  // Each Held is one modifier set: a label prefix, the control state to send, and the NamedKey
  // column it should select.
  struct Held {
    const char* name;
    unsigned long state;
    // This is a pointer to a data member, so k.*h.code reads that column from whichever NamedKey
    // is being expanded.
    int NamedKey::*code;
  };
  // The mixed rows encode the precedence. Any set with Alt selects alt, Ctrl without Alt selects
  // ctrl, and the three locks together still select plain.
  const Held helds[] = {
      {"", 0, &NamedKey::plain},
      {"Shift+", kShiftOn, &NamedKey::shift},
      {"Ctrl+", kLCtrl, &NamedKey::ctrl},
      {"right Ctrl+", kRCtrl, &NamedKey::ctrl},
      {"Alt+", kLAlt, &NamedKey::alt},
      {"right Alt+", kRAlt, &NamedKey::alt},
      {"Ctrl+Alt+", kLCtrl | kLAlt, &NamedKey::alt},
      {"Shift+Ctrl+", kShiftOn | kRCtrl, &NamedKey::ctrl},
      {"Shift+Alt+", kShiftOn | kLAlt, &NamedKey::alt},
      {"Shift+Ctrl+Alt+", kShiftOn | kLCtrl | kRAlt, &NamedKey::alt},
      {"(locks on) ", kCaps | kNum | keys::kScrollLockOn, &NamedKey::plain},
  };
  // This gives 22 keys times 11 modifier sets times 2 flag settings, or 484 cases.
  std::vector<Case> cases;
  for (const NamedKey& k : kNamedKeys) {
    for (const Held& h : helds) {
      for (const unsigned long enhanced : {0UL, static_cast<unsigned long>(kEnh)}) {
        // std::string(k.name) makes the concatenation a string operation, as adding two const
        // char* would not compile. A name reads like "Shift+F1, enhanced".
        const std::string what = h.name + std::string(k.name) + (enhanced != 0 ? ", enhanced" : "");
        // Named keys carry no character, so each event sends 0. For example, Ctrl+Left expects {0,
        // 115}.
        cases.push_back({what, down(k.vk, k.scan, 0, h.state | enhanced), {0, k.*h.code}});
      }
    }
  }
  return cases;
}

TEST(ConsoleKeys, EveryKey) {
  // EXPECT_EQ, unlike ASSERT_EQ, does not stop the loop on a mismatch, so one run reports every
  // failing case, each labeled with its what.
  for (const Case& c : kCases) EXPECT_EQ(codes_of(c.event), c.codes) << c.what;
}

TEST(ConsoleKeys, NamedKeysWithEveryModifier) {
  // The generated cases are checked the same way. A failure names the modifier prefix, the key and
  // the enhanced flag.
  for (const Case& c : named_key_cases()) EXPECT_EQ(codes_of(c.event), c.codes) << c.what;
}

// Whole key presses as Wine and Windows deliver them: each key also gives a
// release, modified keys come wrapped in the modifiers' own presses and
// releases. Each press must give exactly its key's codes, once.
TEST(ConsoleKeys, WholePressesGiveOneKey) {
  // events is replayed in order, and codes is the total expected across the whole sequence.
  const struct {
    const char* what;
    std::vector<ConsoleKeyEvent> events;
    Codes codes;
  } presses[] = {
      {"Wine Alt+x",
       {down(kMenu, 0x38, 0, kLAlt), down('X', 0x2D, 'x', kLAlt), up('X', 0x2D, 'x', kLAlt),
        up(kMenu, 0x38, 0)},
       {0, 45}},
      {"Wine Shift+Tab",
       {down(kShift, 0x2A, 0, kShiftOn), down(kTab, 0x0F, '\t', kShiftOn),
        up(kTab, 0x0F, '\t', kShiftOn), up(kShift, 0x2A, 0)},
       {0, 15}},
      {"Wine Esc", {down(kEscape, 0x01, 0), up(kEscape, 0x01, 0)}, {27}},
      {"Windows AltGr+Q",
       {down(kControl, 0x1D, 0, kLCtrl), down(kMenu, 0x38, 0, kAltGr | kEnh),
        down('Q', 0x10, '@', kAltGr), up('Q', 0x10, '@', kAltGr), up(kControl, 0x1D, 0, kRAlt),
        up(kMenu, 0x38, 0, kEnh)},
       {64}},
      {"Ctrl+Shift+Right",
       {down(kControl, 0x1D, 0, kLCtrl), down(kShift, 0x2A, 0, kLCtrl | kShiftOn),
        down(kRight, 0x4D, 0, kLCtrl | kShiftOn | kEnh),
        up(kRight, 0x4D, 0, kLCtrl | kShiftOn | kEnh), up(kShift, 0x2A, 0, kLCtrl),
        up(kControl, 0x1D, 0)},
       {0, 116}},
      {"a character outside the BMP",
       {down(kPacket, 0, 0xD83D), down(kPacket, 0, 0xDE00), up(kPacket, 0, 0xD83D),
        up(kPacket, 0, 0xDE00)},
       {255}},
  };
  for (const auto& p : presses) {
    Codes codes;
    for (const ConsoleKeyEvent& e : p.events) {
      // The codes of all events are appended. Wine Alt+x gives nothing for the Alt press, {0, 45}
      // for x, and nothing for x's release or for the Alt release with character 0, for {0, 45} in
      // all.
      const Codes one = codes_of(e);
      codes.insert(codes.end(), one.begin(), one.end());
    }
    // A modifier press or release that produced a code, or a release that repeated its key, would
    // make the total longer than the one expected key.
    EXPECT_EQ(codes, p.codes) << p.what;
  }
}

// ---- The Windows console's modes and line reads ----

TEST(WindowsConsole, KeyWaitTurnsOffLineEchoProcessedAndVirtualTerminalInput) {
  using console::windows::key_wait_mode;
  using console::windows::line_mode;
  // Mode bits, written out from wincon.h: processed 0x1, line 0x2, echo 0x4,
  // window 0x8, mouse 0x10, insert 0x20, quick edit 0x40, extended flags
  // 0x80, virtual terminal input 0x200.
  struct Case {
    // saved is the mode before, keys the expected key-wait mode, and line the expected line mode.
    unsigned long saved, keys, line;
  };
  // By these rows, key_wait_mode clears processed, line, echo and virtual terminal input (0x3f7
  // gives 0x1f0) and keeps the rest. line_mode sets processed, line and echo (0x000 gives 0x007)
  // and keeps virtual terminal input as saved (0x200 gives 0x207).
  for (const Case& c : {Case{0x1f7, 0x1f0, 0x1f7},  // the console's defaults
                        Case{0x3f7, 0x1f0, 0x3f7},  // left with virtual terminal input on
                        Case{0x200, 0x000, 0x207}, Case{0x000, 0x000, 0x007}}) {
    // The trace labels any failure with the saved mode, printed in decimal.
    SCOPED_TRACE(c.saved);
    EXPECT_EQ(key_wait_mode(c.saved), c.keys);
    EXPECT_EQ(line_mode(c.saved), c.line);
  }
}

TEST(WindowsConsole, LineReadIsJudgedByWhatWasRead) {
  using console::windows::judge_line_read;
  using console::windows::LineRead;
  // A successful read of 5 characters is a line.
  EXPECT_EQ(judge_line_read(true, 5, false), LineRead::kLine);
  // Succeeded with nothing, whatever error an earlier call left: Ctrl+C.
  EXPECT_EQ(judge_line_read(true, 0, false), LineRead::kBroken);
  EXPECT_EQ(judge_line_read(true, 0, true), LineRead::kBroken);
  // Zero characters read is kBroken whenever the third argument is true, whether or not the call
  // succeeded.
  EXPECT_EQ(judge_line_read(false, 0, true), LineRead::kBroken);
  // Only a failed call with nothing read and a false third argument is kFailed.
  EXPECT_EQ(judge_line_read(false, 0, false), LineRead::kFailed);
}

}  // namespace

// A typed line read in chunks (ReadConsoleW fills at most its buffer): what
// a chunk ends with may be the first half of a pair that the next completes.
TEST(WindowsConsole, LineReadInChunksGivesTheLineWhole) {
  using console::windows::LineChunks;
  // 1023 units put the split right after the run, so the next unit, whether a surrogate's high
  // half or one more x before Ctrl+Z, sits at a chunk edge.
  const std::u16string long_run(1023, u'x');
  const struct {
    const char* name;
    std::vector<std::u16string> chunks;
    std::string want;
    // ends marks the one case whose final chunk is taken as the end of input.
    bool ends = false;  // the last chunk is the end of input
  } cases[] = {
      {"one chunk",
       {u"Ab\u00e9\U0001F600a\r\n"},
       "Ab\xc3\xa9\xf0\x9f\x98\x80"
       "a\n"},
      {"a surrogate pair split",
       {long_run + u"\xd83d",
        u"\xde00"
        "a\r\n"},
       std::string(1023, 'x') + "\xf0\x9f\x98\x80"
                                "a\n"},
      {"CR and LF split", {u"Aba\r", u"\n"}, "Aba\n"},
      {"Ctrl+Z inside a line, at the start of the next chunk",
       {long_run + u"x",
        u"\x1a"
        "a\r\n"},
       std::string(1024, 'x') + "\x1a"
                                "a\n"},
      {"Ctrl+Z at the start of a line", {u"Aba\r\n", u"\x1a\r\n"}, "Aba\n", true},
      {"a lone half",
       {u"a\xdc00"
        "b\xd83d\r\n"},
       "a\xef\xbf\xbd"
       "b\xef\xbf\xbd\n"},
  };
  // Each case feeds its chunks in order to a fresh LineChunks. take appends UTF-8 to text and
  // returns whether more input follows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineChunks line;
    std::string text;
    bool more = true;
    for (const auto& chunk : c.chunks) {
      // If take reports the end before the last chunk, that case stops here, and later chunks are
      // not fed to a finished line.
      ASSERT_TRUE(more) << "input ended early";
      more = line.take(chunk, text);
    }
    // CR LF is expected to become LF. A Ctrl+Z inside a line stays as its byte, while one at a
    // line's start ends input and adds nothing. A lone surrogate half becomes a three-byte
    // replacement sequence.
    EXPECT_EQ(text, c.want);
    // more must be false only for the case that ends with Ctrl+Z at the start of a line.
    EXPECT_EQ(more, !c.ends);
  }
}

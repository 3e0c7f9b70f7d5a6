#include "pc_keys.h"

#include <string_view>

namespace keys {
namespace {

struct Codes {
  int plain, shift, ctrl, alt;
};

// PC BIOS extended codes, by key and modifier.
constexpr Codes kSecondCodes[kNamedCount] = {
    // plain, Shift, Ctrl, Alt
    {72, 72, 141, 152},    // Up
    {80, 80, 145, 160},    // Down
    {75, 75, 115, 155},    // Left
    {77, 77, 116, 157},    // Right
    {71, 71, 119, 151},    // Home
    {79, 79, 117, 159},    // End
    {73, 73, 132, 153},    // Page Up
    {81, 81, 118, 161},    // Page Down
    {82, 82, 146, 162},    // Insert
    {83, 83, 147, 163},    // Delete
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {15, 15, 148, 165},    // Shift+Tab (Tab with modifiers)
    {76, 76, 143, 76},     // keypad 5 without NumLock: the PC had no Alt form
};

}  // namespace

int second_code(Named key, unsigned mods) {
  const Codes& c = kSecondCodes[key];
  if ((mods & (kAlt | kMeta)) != 0) return c.alt;
  if ((mods & kCtrl) != 0) return c.ctrl;
  return (mods & kShift) != 0 ? c.shift : c.plain;
}

int alt_code(unsigned char c) {
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr int kRowCodes[] = {16, 30, 44};
  // Shifted symbols take their key's code, as on a US keyboard.
  static constexpr std::string_view kShifted = "!@#$%^&*()_+{}:\"~|<>?";
  static constexpr std::string_view kUnshifted = "1234567890-=[];'`\\,./";
  static constexpr std::string_view kPunct = "-=[];'`\\,./";
  static constexpr int kPunctCodes[] = {130, 131, 26, 27, 39, 40, 41, 43, 51, 52, 53};

  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
  for (int r = 0; r < 3; ++r) {
    const auto at = kRows[r].find(static_cast<char>(c));
    if (at != std::string_view::npos) return kRowCodes[r] + static_cast<int>(at);
  }
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  if (c == '0') return 129;
  if (const auto at = kPunct.find(static_cast<char>(c)); at != std::string_view::npos) {
    return kPunctCodes[at];
  }
  if (const auto at = kShifted.find(static_cast<char>(c)); at != std::string_view::npos) {
    return alt_code(static_cast<unsigned char>(kUnshifted[at]));
  }
  switch (c) {
    case 0x1b: return 1;  // Esc
    case 127:
    case 8: return 14;  // Backspace
    case 13:
    case 10: return 28;  // Enter
    default: break;
  }
  // Ctrl+Alt with a key: Alt wins, so the key's own Alt code.
  if (c < 32) return alt_code(static_cast<unsigned char>(c | 0x40));
  return -1;
}

}  // namespace keys

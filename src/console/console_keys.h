// Key events of a Windows console (the KEY_EVENT_RECORDs that
// ReadConsoleInputW delivers), turned into the PC key codes that getch()
// returns. A pure function of the event's fields, given as plain values, so
// that it builds and is tested anywhere; reading the events is getch()'s job,
// and so is the repeat count (it asks once per repeat).
#pragma once

#include <optional>

#include "pc_keys.h"

namespace keys {

// One key event of a Windows console, as plain values.
struct ConsoleKeyEvent {
  bool key_down = true;
  unsigned short virtual_key = 0;   // wVirtualKeyCode (VK_*)
  unsigned short scan_code = 0;     // wVirtualScanCode
  char16_t character = 0;           // uChar.UnicodeChar (0: none)
  unsigned long control_state = 0;  // dwControlKeyState
};

// dwControlKeyState bits, with the values the Windows headers give them.
enum ControlState : unsigned long {
  kRightAltPressed = 0x0001,
  kLeftAltPressed = 0x0002,
  kRightCtrlPressed = 0x0004,
  kLeftCtrlPressed = 0x0008,
  kShiftPressed = 0x0010,
  kNumLockOn = 0x0020,
  kScrollLockOn = 0x0040,
  kCapsLockOn = 0x0080,
  kEnhancedKey = 0x0100,
};

// The codes getch() returns for `event`; nothing for an event that gives no
// key (a key release, a modifier key alone, a key with no PC code, the first
// half of a surrogate pair).
std::optional<Key> map_console_key(const ConsoleKeyEvent& event);

}  // namespace keys

// The console of Windows (a console window: conhost, Windows Terminal),
// through the console API.
//
// Modes: a key wait turns off the console's line input, echo and processed
// input (ENABLE_LINE_INPUT, ENABLE_ECHO_INPUT, ENABLE_PROCESSED_INPUT), so
// Ctrl+C arrives as a key, and virtual terminal input
// (ENABLE_VIRTUAL_TERMINAL_INPUT, which an earlier program may have left on),
// so keys arrive as key events and not as escape sequences; it puts them all
// back after the wait. It reads key events one at a time with
// ReadConsoleInputW and hands the core the keys they give, in PC codes
// (keys::map_console_key).
// Events it does not read stay in the console's input, where the console's
// own line editing takes them when a word is read. A typed line is read in
// the console's line mode, with its echo and editing; Ctrl+C then ends the
// program, and Ctrl+Z at the start of a line is the end of input. If the
// program is ended while the modes are changed (Ctrl+Break, the window
// closed), a control handler puts them back first.
//
// Output: text goes out as UTF-16 through WriteConsoleW, one call per screen;
// to a file or pipe, as the bytes written. The screen is cleared by filling
// the whole screen buffer with blanks in the current colours and putting the
// cursor in the top-left cell; the window's size, colours and title stay as
// the user had them.
#include <windows.h>

#include <memory>
#include <string>

#include "console_keys.h"
#include "platform.h"
#include "windows_console.h"

namespace console {
namespace {

static_assert(windows::kProcessedInput == ENABLE_PROCESSED_INPUT);
static_assert(windows::kLineInput == ENABLE_LINE_INPUT);
static_assert(windows::kEchoInput == ENABLE_ECHO_INPUT);
#ifdef ENABLE_VIRTUAL_TERMINAL_INPUT
static_assert(windows::kVirtualTerminalInput == ENABLE_VIRTUAL_TERMINAL_INPUT);
#endif

// The input modes to put back, for the control handler, which runs on a
// thread of its own.
HANDLE g_input = INVALID_HANDLE_VALUE;
volatile LONG g_have_saved = 0;
DWORD g_saved_mode = 0;

BOOL WINAPI on_control(DWORD /*event*/) {
  if (InterlockedCompareExchange(&g_have_saved, 0, 0) != 0) SetConsoleMode(g_input, g_saved_mode);
  return FALSE;  // the default handler then ends the program
}

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

std::wstring to_utf16(std::string_view text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string last_error() {
  char message[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, GetLastError(), 0, message, sizeof message, nullptr);
  std::string text(message, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() ? "error " + std::to_string(GetLastError()) : text;
}

keys::ConsoleKeyEvent plain(const KEY_EVENT_RECORD& k) {
  keys::ConsoleKeyEvent e;
  e.key_down = k.bKeyDown != FALSE;
  e.virtual_key = k.wVirtualKeyCode;
  e.scan_code = k.wVirtualScanCode;
  e.character = static_cast<char16_t>(k.uChar.UnicodeChar);
  e.control_state = k.dwControlKeyState;
  return e;
}

class WindowsPlatform final : public Platform {
 public:
  WindowsPlatform()
      : in_(GetStdHandle(STD_INPUT_HANDLE)),
        out_(GetStdHandle(STD_OUTPUT_HANDLE)),
        input_console_(is_console(in_)),
        output_console_(is_console(out_)) {}

  bool input_is_console() const override { return input_console_; }
  bool output_is_console() const override { return output_console_; }
  bool edits_lines() const override { return true; }

  bool enter(Mode mode) override {
    if (!input_console_ || GetConsoleMode(in_, &saved_) == 0) return false;
    if (!handler_installed_) {
      g_input = in_;
      SetConsoleCtrlHandler(on_control, TRUE);
      handler_installed_ = true;
    }
    const DWORD wanted =
        mode == Mode::kKeys ? windows::key_wait_mode(saved_) : windows::line_mode(saved_);
    g_saved_mode = saved_;
    InterlockedExchange(&g_have_saved, 1);
    line_mode_ = mode == Mode::kLine;
    if (SetConsoleMode(in_, wanted) != 0) return true;
    leave();
    return false;
  }

  bool leave() override {
    const bool restored = SetConsoleMode(in_, saved_) != 0;
    InterlockedExchange(&g_have_saved, 0);
    line_mode_ = false;
    return restored;
  }

  line::Settings line_settings() const override { return {}; }

  Ready wait(int timeout_ms, std::string& error) override {
    // With no time limit the read itself waits: a console may hand over its
    // input only once it is read (Wine's takes the terminal's keys raw from
    // the first read on).
    if (!input_console_ || line_mode_ || timeout_ms < 0) return Ready::kInput;
    const DWORD r = WaitForSingleObject(in_, static_cast<DWORD>(timeout_ms));
    if (r == WAIT_OBJECT_0) return Ready::kInput;
    if (r == WAIT_TIMEOUT) return Ready::kTimeout;
    error = "WaitForSingleObject: " + last_error();
    return Ready::kGone;
  }

  bool read(Input& in, std::string& error) override {
    if (!input_console_) return read_file(in, error);
    if (line_mode_) return read_line(in, error);
    // One event at a time: what is not read stays for the console's line
    // editing, should a word be read next.
    INPUT_RECORD record{};
    DWORD n = 0;
    if (ReadConsoleInputW(in_, &record, 1, &n) == 0) {
      error = "ReadConsoleInputW: " + last_error();
      return false;
    }
    if (n == 0) return false;
    if (record.EventType != KEY_EVENT) return true;  // mouse, focus, menu, size: no key
    const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
    // A key release, a modifier alone, the first half of a surrogate pair:
    // no key.
    const auto key = keys::map_console_key(plain(event));
    if (!key) return true;
    const WORD repeats = event.wRepeatCount > 0 ? event.wRepeatCount : 1;
    in.keys.insert(in.keys.end(), repeats, *key);
    return true;
  }

  bool write(std::string_view text, std::string& error) override {
    if (!output_console_) return write_file(text, error);
    const std::wstring wide = to_utf16(text);
    const wchar_t* at = wide.data();
    auto left = static_cast<DWORD>(wide.size());
    while (left > 0) {
      DWORD n = 0;
      if (WriteConsoleW(out_, at, left, &n, nullptr) == 0 || n == 0) {
        error = last_error();
        return false;
      }
      at += n;
      left -= n;
    }
    return true;
  }

  void echo(std::string_view /*text*/) override {}  // the console echoes itself

  std::string clear_text() const override { return {}; }

  void clear_screen() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out_, &info) == 0) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD n = 0;
    FillConsoleOutputCharacterW(out_, L' ', cells, home, &n);
    FillConsoleOutputAttribute(out_, info.wAttributes, cells, home, &n);
    SetConsoleCursorPosition(out_, home);
  }

  void raise(SignalKey /*key*/) override {}  // the console's line mode handles them

 private:
  bool read_line(Input& in, std::string& error) {
    wchar_t buffer[1024];
    DWORD n = 0;
    for (;;) {
      n = 0;
      const bool read = ReadConsoleW(in_, buffer, 1024, &n, nullptr) != 0;
      const auto got =
          windows::judge_line_read(read, n, !read && GetLastError() == ERROR_OPERATION_ABORTED);
      if (got == windows::LineRead::kLine) break;
      if (got == windows::LineRead::kFailed) {
        error = "ReadConsoleW: " + last_error();
        return false;
      }
      // Ctrl+C breaks the read before its handler ends the program on
      // another thread: give it the time to. A Ctrl+C that is ignored lets
      // the read go on.
      Sleep(100);
    }
    // Ctrl+Z at the start of a line is the end of input, as for any console program.
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return chunks_.take(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), n),
                        in.bytes);
  }

  bool read_file(Input& in, std::string& error) {
    char buffer[4096];
    DWORD n = 0;
    if (ReadFile(in_, buffer, sizeof buffer, &n, nullptr) == 0) {
      // A pipe whose writer has gone ends the input.
      if (GetLastError() != ERROR_BROKEN_PIPE) error = "ReadFile: " + last_error();
      return false;
    }
    if (n == 0) return false;
    in.bytes.append(buffer, n);
    return true;
  }

  bool write_file(std::string_view text, std::string& error) {
    while (!text.empty()) {
      DWORD n = 0;
      if (WriteFile(out_, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) == 0 ||
          n == 0) {
        error = last_error();
        return false;
      }
      text.remove_prefix(n);
    }
    return true;
  }

  HANDLE in_;
  HANDLE out_;
  bool input_console_;
  bool output_console_;
  bool line_mode_ = false;
  bool handler_installed_ = false;
  DWORD saved_ = 0;
  windows::LineChunks chunks_;  // the typed line, as it is read
};

}  // namespace

std::unique_ptr<Platform> open_platform() { return std::make_unique<WindowsPlatform>(); }

std::string program_name() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name(path, n);
  name.erase(0, name.find_last_of("\\/") + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
    name.resize(name.size() - 4);
  return name.empty() ? "zarvenhold" : name;
}

}  // namespace console

// The Windows build under Wine, in a pseudo-terminal: the whole game, and the
// key codes the key-code viewer shows. Wine draws its console itself, with
// sequences of its own, so what is compared is the screen a user sees: the
// screens the game's Linux build writes, and Wine's output, each drawn on a
// model terminal.
//
// Runs where ZARVENHOLD_WINDOWS_BUILD names the directory of a Windows build
// (zarvenhold.exe, keycodes.exe); WINE names the wine64 program (by default
// /usr/lib/wine/wine64) and WINEPREFIX a prepared prefix whose wineserver is
// kept running (wineserver -p, then wineboot), so that each program starts
// at once. Wine decodes each read of the terminal on its own: each key's
// bytes are typed in one write.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "pty_session.h"
#include "screen_model.h"
#include "screens.h"

namespace {

using namespace screens;

constexpr int kRows = 24;
constexpr int kCols = 80;

std::string from_environment(const char* name, const char* otherwise = "") {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

// What `bytes` show on a blank 80 by 24 terminal.
std::string drawn(const std::string& bytes) {
  ScreenModel model(kRows, kCols);
  model.feed(bytes);
  return model.text();
}

class Wine : public testing::Test {
 protected:
  void SetUp() override {
    build_ = from_environment("ZARVENHOLD_WINDOWS_BUILD");
    wine_ = from_environment("WINE", "/usr/lib/wine/wine64");
    if (build_.empty()) GTEST_SKIP() << "ZARVENHOLD_WINDOWS_BUILD names no Windows build";
    if (access(wine_.c_str(), X_OK) != 0) GTEST_SKIP() << "no Wine at " << wine_;
  }

  // Starts `exe` and waits until Wine has put the terminal in its raw mode,
  // which it does at the program's first read: a key typed before would be
  // echoed by the terminal itself.
  void start(const std::string& exe) {
    PtySession::Options options;
    options.argument = build_ + "/" + exe;
    options.environment = {"WINEDEBUG=-all", "DISPLAY"};
    pty_ = std::make_unique<PtySession>(wine_, options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((pty_->modes().c_lflag & ICANON) != 0 && std::chrono::steady_clock::now() < deadline) {
      screen_.feed(pty_->read_for(20));
    }
    ASSERT_EQ(pty_->modes().c_lflag & ICANON, 0u) << "Wine never read the console";
  }

  // The screen comes to show what `bytes` show on a blank terminal.
  void expect_screen(const std::string& bytes, int timeout_ms = 15000) {
    const std::string want = drawn(bytes);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (screen_.text() != want && std::chrono::steady_clock::now() < deadline) {
      screen_.feed(pty_->read_for(50));
    }
    EXPECT_EQ(screen_.text(), want);
  }

  void press(const std::string& keys, const std::string& then) {
    SCOPED_TRACE("after typing " + testing::PrintToString(keys));
    pty_->type(keys);
    expect_screen(then);
  }

  int exit_status() {
    screen_.feed(pty_->read_to_end(15000));
    return pty_->wait(15000);
  }

  std::string build_;
  std::string wine_;
  std::unique_ptr<PtySession> pty_;
  ScreenModel screen_{kRows, kCols};
};

TEST_F(Wine, WholeGamePlays) {
  start("zarvenhold.exe");
  expect_screen(kFirstMenu);
  press("x", kMenuAgain);
  press("1", kClear + kReadMe);
  press("\x1b", kMenuAfterScreen);  // a lone Esc is a key too, at a screen
  press("\x1b", kMenuAgain);        // and at the menu
  press("2", kClear + kPrompt);
  press("Aba\r", kClear + kPrompt + echo("Aba") + magic_line("Aba"));
  press("x", kMenuAfterScreen);
  press("2", kClear + kPrompt);
  press("abd\r", kClear + kPrompt + "abd\r\n" + kLowerFirst + kHasD + kEndsDiffer);
  press("x", kMenuAfterScreen);
  // Two words on a line: the second is the next word, tested at once.
  press("2", kClear + kPrompt);
  press("Xyx Abba\r", kClear + kPrompt + echo("Xyx Abba") + magic_line("Xyx"));
  press("x", kMenuAfterScreen);
  press("2", kClear + kPrompt + kEvenLength);
  press("x", kMenuAfterScreen);
  press("3", kClear + totals(4, 2));
  press("x", kMenuAfterScreen);
  pty_->type("4");
  const int status = exit_status();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(screen_.text(), "");  // Quit leaves a cleared screen
  const termios modes = pty_->modes();
  EXPECT_NE(modes.c_lflag & ICANON, 0u) << "the terminal is left without line mode";
  EXPECT_NE(modes.c_lflag & ECHO, 0u) << "the terminal is left without echo";
}

// The codes that keys typed on a terminal give under Wine, as the key-code
// viewer shows them, one per line.
TEST_F(Wine, KeyCodesFollowThePcTable) {
  struct Case {
    const char* what;
    std::string keys;
    std::string codes;
  };
  const Case cases[] = {
      {"letter", "a", "97"},
      {"shifted letter", "A", "65"},
      {"digit", "1", "49"},
      {"Ctrl+A", "\x01", "1"},
      {"Enter", "\r", "13"},
      {"Esc", "\x1b", "27"},
      {"Backspace", "\x7f", "8"},
      {"Tab", "\t", "9"},
      {"Shift+Tab", "\x1b[Z", "0 15"},
      {"Up", "\x1b[A", "0 72"},
      {"Down", "\x1b[B", "0 80"},
      {"Left", "\x1b[D", "0 75"},
      {"Right", "\x1b[C", "0 77"},
      {"Home", "\x1b[H", "0 71"},
      {"End", "\x1b[F", "0 79"},
      {"Insert", "\x1b[2~", "0 82"},
      {"Delete", "\x1b[3~", "0 83"},
      {"Page Up", "\x1b[5~", "0 73"},
      {"Page Down", "\x1b[6~", "0 81"},
      {"F1", "\x1bOP", "0 59"},
      {"F2", "\x1bOQ", "0 60"},
      {"F3", "\x1bOR", "0 61"},
      {"F4", "\x1bOS", "0 62"},
      {"F5", "\x1b[15~", "0 63"},
      {"F6", "\x1b[17~", "0 64"},
      {"F7", "\x1b[18~", "0 65"},
      {"F8", "\x1b[19~", "0 66"},
      {"F9", "\x1b[20~", "0 67"},
      {"F10", "\x1b[21~", "0 68"},
      {"F11", "\x1b[23~", "0 133"},
      {"F12", "\x1b[24~", "0 134"},
      {"Shift+F1", "\x1b[1;2P", "0 84"},
      {"Ctrl+F2", "\x1b[1;5Q", "0 95"},
      {"Alt+F4", "\x1b[1;3S", "0 107"},
      {"Shift+F5", "\x1b[15;2~", "0 88"},
      {"Ctrl+F12", "\x1b[24;5~", "0 138"},
      {"Alt+F10", "\x1b[21;3~", "0 113"},
      {"Shift+F11", "\x1b[23;2~", "0 135"},
      {"Alt+F12", "\x1b[24;3~", "0 140"},
      {"Ctrl+Alt+Up: Alt wins", "\x1b[1;7A", "0 152"},
      {"Ctrl+Up", "\x1b[1;5A", "0 141"},
      {"Alt+Down", "\x1b[1;3B", "0 160"},
      {"Shift+Right", "\x1b[1;2C", "0 77"},
      {"Ctrl+Page Up", "\x1b[5;5~", "0 132"},
      {"Alt+Delete", "\x1b[3;3~", "0 163"},
      {"Alt+x", "\x1bx", "0 45"},
      {"Alt+n", "\x1bn", "0 49"},
      {"Alt+1",
       "\x1b"
       "1",
       "0 120"},
      {"Alt+=", "\x1b=", "0 131"},
      {"e acute", "\xc3\xa9", "233"},
  };
  start("keycodes.exe");
  std::string shown = "Press keys to see their codes; q quits.\r\n";
  expect_screen(shown);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string lines;
    for (std::size_t at = 0, end; at < c.codes.size(); at = end + 1) {
      end = std::min(c.codes.find(' ', at), c.codes.size());
      lines += c.codes.substr(at, end - at) + "\r\n";
    }
    shown += lines;
    // The viewer's lines scroll: compare the last screenful.
    press(c.keys, shown);
    if (HasFailure()) break;
  }
  pty_->type("q");
  const int status = exit_status();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

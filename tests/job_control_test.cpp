// The game under an interactive shell's job control, in a pseudo-terminal:
// stopped with Ctrl+Z or a stop signal, sent to the background with bg, the
// terminal's settings changed with stty while it is stopped, brought back
// with fg. Each case runs under bash and under dash, where installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "game_session.h"
#include "screens.h"

namespace {

using namespace screens;

const std::string kShellPrompt = "jc$ ";

struct ShellKind {
  const char* name;
  const char* path;
  const char* argument;  // for an interactive shell that reads no start-up file
};

const ShellKind kShells[] = {{"bash", "/bin/bash", "--norc"}, {"dash", "/bin/dash", "-i"}};

bool same_modes(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] &&
         a.c_cc[VERASE] == b.c_cc[VERASE];
}

// An interactive shell in a pseudo-terminal, with a prompt of its own.
class Shell {
 public:
  explicit Shell(const ShellKind& kind) : pty_(kind.path, options(kind)) { until(kShellPrompt); }

  // Reads on until what came since the last call contains `needle`; returns
  // that, up to and with `needle`. Fails the test when it does not come in time.
  std::string until(const std::string& needle, int timeout_ms = 20000) {
    // After a failure, what was to come may never come: the test ends sooner.
    if (testing::Test::HasFailure()) timeout_ms = std::min(timeout_ms, 2000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (seen_.find(needle) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      seen_ += pty_.read(1, static_cast<int>(left.count()));
    }
    const auto at = seen_.find(needle);
    EXPECT_NE(at, std::string::npos) << "never came: " << testing::PrintToString(needle)
                                     << "\nafter: " << testing::PrintToString(seen_);
    const std::size_t end = at == std::string::npos ? seen_.size() : at + needle.size();
    std::string got = seen_.substr(0, end);
    seen_.erase(0, end);
    return got;
  }

  // Runs `command` and reads up to the next prompt.
  std::string run(const std::string& command) {
    pty_.type(command + "\r");
    return until(kShellPrompt);
  }

  // Starts the game in the foreground and reads its first menu; its process
  // id comes first. `setup`: shell commands run before the game replaces the
  // shell, such as a trap it inherits.
  void start_game(const std::string& setup = "") { start(game_program(), setup, kFirstMenu); }

  // Starts `program` as start_game() does, and reads its process id and then
  // up to `shown`, if given.
  void start(const std::string& program, const std::string& setup, const std::string& shown) {
    pty_.type("sh -c '" + setup + "echo GAME${nothing}PID $$; exec " + program + "'\r");
    until("GAMEPID ");
    game_ = static_cast<pid_t>(std::atol(until("\n").c_str()));
    ASSERT_GT(game_, 0);
    if (!shown.empty()) until(shown);
  }

  void type(const std::string& keys) { pty_.type(keys); }

  // At the menu: shows the Read Me and goes back to the menu.
  void read_me() {
    type("1");
    until(kClear + kReadMe);
    type("x");
    until(kMenuAfterScreen);
  }

  // At the menu: quits, back to the shell, whose modes are `idle` again.
  void quit_game(const termios& idle) {
    type("4");
    until(kShellPrompt);
    EXPECT_TRUE(same_modes(settled_modes(), idle)) << "the shell's modes were not put back";
  }

  // Waits until the shell lists the game as stopped.
  void until_game_stopped() {
    for (int i = 0; i < 100; ++i) {
      if (run("jobs").find("Stopped") != std::string::npos) return;
      if (testing::Test::HasFailure()) return;  // the shell does not answer
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the game never stopped";
  }

  // Waits until the game has the terminal's line input off: it edits the
  // typed line itself.
  void until_game_edits_the_line() const {
    for (int i = 0; i < 1000 && (pty_.modes().c_lflag & ICANON) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(pty_.modes().c_lflag & ICANON, 0u);
  }

  // The terminal's modes once they have stayed the same for a while: the
  // shell's own line editor sets its modes in its own time.
  termios settled_modes() const {
    termios last = pty_.modes();
    for (int same = 0, i = 0; same < 10 && i < 500; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const termios now = pty_.modes();
      same = same_modes(now, last) ? same + 1 : 0;
      last = now;
    }
    return last;
  }

  pid_t game() const { return game_; }

 private:
  static PtySession::Options options(const ShellKind& kind) {
    PtySession::Options options;
    options.argument = kind.argument;
    options.environment = {"PS1=" + kShellPrompt, "PS2=",      "ENV", "HISTFILE=/dev/null",
                           "INPUTRC=/dev/null",   "TERM=xterm"};
    return options;
  }

  PtySession pty_;
  std::string seen_;
  pid_t game_ = -1;
};

class JobControl : public testing::TestWithParam<ShellKind> {
 protected:
  void SetUp() override {
    if (access(GetParam().path, X_OK) != 0) GTEST_SKIP() << GetParam().path << " not installed";
  }
};

// Stopped at the menu and at the word prompt (by a stop signal: at the menu
// Ctrl+Z is a key), then continued in the background: the game draws nothing
// and leaves the shell's modes alone; it stops again, on the terminal's
// signal. fg brings it back drawn whole, and it plays on.
TEST_P(JobControl, GameInTheBackgroundTouchesNeitherScreenNorModes) {
  for (const bool at_word : {false, true}) {
    SCOPED_TRACE(at_word ? "stopped at the word prompt" : "stopped at the menu");
    Shell shell(GetParam());
    const termios idle = shell.settled_modes();
    shell.start_game();
    std::string screen = kFirstMenu;
    if (at_word) {
      shell.type("2");
      shell.until(kClear + kPrompt);
      shell.type("Ab");
      shell.until("Ab");
      screen = kPrompt + "Ab";
    }
    kill(shell.game(), SIGTSTP);
    shell.until(kShellPrompt);
    std::string after_bg = shell.run("bg");
    shell.until_game_stopped();
    EXPECT_EQ(after_bg.find(kClear), std::string::npos) << "drawn in the background";
    EXPECT_TRUE(same_modes(shell.settled_modes(), idle)) << "the shell's modes were changed";
    after_bg = shell.run("echo still here");
    EXPECT_EQ(after_bg.find(kClear), std::string::npos) << "drawn in the background";

    shell.type("fg\r");
    shell.until(kClear + screen);
    if (at_word) {
      shell.type("a\r");
      shell.until("a\r\n" + magic_line("Aba"));
      shell.type("x");
      shell.until(kMenuAfterScreen);
    } else {
      shell.read_me();
    }
    shell.quit_game(idle);
  }
}

// stty changes made while the game is stopped hold when it is continued, in
// its line editing and after it ends.
TEST_P(JobControl, SttyChangesWhileStoppedAreKept) {
  Shell shell(GetParam());
  shell.run("stty erase ^H");
  shell.start_game();
  shell.type("2");
  shell.until(kClear + kPrompt);
  shell.until_game_edits_the_line();
  shell.type("\x1a");
  shell.until(kShellPrompt);
  shell.run("stty erase '^?'");
  shell.type("fg\r");
  shell.until(kClear + kPrompt);
  shell.type(
      "Abx\x7f"
      "a\rx");  // and a key back to the menu
  const std::string verdict = shell.until(kMenuAfterScreen);
  EXPECT_NE(verdict.find("Abx\b \ba\r\n" + magic_line("Aba")), std::string::npos) << verdict;
  shell.type("4");
  shell.until(kShellPrompt);
  EXPECT_EQ(shell.settled_modes().c_cc[VERASE], 0x7f) << "the settings before the stop came back";
}

// A parent that ignores SIGCONT passes that on across exec; the game still
// hears that it was continued: fg draws the screen again, with the modes the
// word read needs set again.
TEST_P(JobControl, ContinueIsHeardWhenTheParentIgnoredIt) {
  Shell shell(GetParam());
  shell.start_game("trap \"\" CONT; ");
  shell.type("2");
  shell.until(kClear + kPrompt);
  shell.until_game_edits_the_line();
  shell.type("\x1a");
  shell.until(kShellPrompt);
  shell.type("fg\r");
  shell.until(kClear + kPrompt);
  shell.until_game_edits_the_line();
  shell.type("Aba\rx");
  shell.until("Aba\r\n" + magic_line("Aba"));
  shell.until(kMenuAfterScreen);
  shell.type("4");
  shell.until(kShellPrompt);
}

// A stop that nothing holds (SIGSTOP: kill -STOP, a debugger) lands while
// the game sets its key-wait modes, between taking the user's and setting its
// own (the test build that stops itself there); bg then continues it in the
// background. It leaves the shell's modes as they were, stops on the
// terminal's signal, and fg brings it back to play on.
TEST_P(JobControl, StopNothingHoldsWhileTheModesAreSetThenBg) {
  Shell shell(GetParam());
  const termios idle = shell.settled_modes();
  shell.start(STOP_HOOK_EXE, "STOP_HOOK_SIGNAL=STOP; export STOP_HOOK_SIGNAL; ", "");
  shell.until(kShellPrompt);  // stopped before its first menu
  shell.run("bg");
  shell.until_game_stopped();
  EXPECT_TRUE(same_modes(shell.settled_modes(), idle))
      << "the game set its modes from the background";

  shell.type("fg\r");
  shell.until(kFirstMenu);
  shell.read_me();
  shell.quit_game(idle);
}

INSTANTIATE_TEST_SUITE_P(Shells, JobControl, testing::ValuesIn(kShells),
                         [](const testing::TestParamInfo<ShellKind>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

// The game against what is no key press and output that cannot be written:
// signals at a wait, a closed or full output, output that blocks, replies
// from the terminal, keys typed ahead of a word, words longer than the
// terminal's line, stops and continues, a terminal that cannot clear, words
// in UTF-8, standard input read-only, and many inherited descriptors.
// Whatever happens, the terminal is left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game_session.h"
#include "screens.h"

namespace {

using namespace screens;

const std::string kMagicAba = magic_line("Aba");

void expect_ended_by(PtySession& pty, int sig) {
  const int status = pty.wait(2000);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), sig);
}

// ---- Every signal that ends the game puts the terminal's modes back first ----

TEST(EndingSignals, SignalsTheGameDoesNotExpectRestoreTheModes) {
  for (const int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGXCPU}) {
    SCOPED_TRACE(strsignal(sig));
    GameSession game;
    kill(game.pty.pid(), sig);
    expect_ended_by(game.pty, sig);
    game.expect_modes_as_before();
  }
}

// A pipe whose reading end is closed after the first byte, as `| head -c1`.
struct ClosedPipe {
  int fds[2] = {-1, -1};
  ClosedPipe() {
    EXPECT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);  // the program has no reading end
  }
  ~ClosedPipe() {
    close(fds[0]);
    close(fds[1]);
  }
  // The program has the writing end; one byte is read, then no more.
  void read_one_and_close() {
    close(fds[1]);
    fds[1] = -1;
    char byte;
    EXPECT_EQ(read(fds[0], &byte, 1), 1);
    close(fds[0]);
    fds[0] = -1;
  }
};

TEST(EndingSignals, WritingToAClosedPipeEndsTheGameWithTheModesBack) {
  ClosedPipe head;
  PtySession::Options options;
  options.output = head.fds[1];
  PtySession pty(game_program(), options);
  head.read_one_and_close();
  pty.type("1");  // the Read Me screen goes to a pipe nobody reads
  expect_ended_by(pty, SIGPIPE);
  GameSession::expect_modes_of(pty);
}

TEST(EndingSignals, KeyCodesIntoAClosedPipeEndsWithTheModesBack) {
  ClosedPipe head;
  PtySession::Options options;
  options.output = head.fds[1];
  PtySession pty(keycodes_program(), options);
  pty.type("a");
  head.read_one_and_close();
  pty.type("b");
  expect_ended_by(pty, SIGPIPE);
  GameSession::expect_modes_of(pty);
}

// ---- Output that blocks ----

TEST(BlockedOutput, EndingSignalStillEndsTheGameAtOnce) {
  GameSession game;
  // Nobody reads the screen: after some screens the game's write blocks.
  game.pty.type(std::string(3000, 'x'));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(game.pty.pid(), SIGTERM);
  const int status = game.pty.wait(1000);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ": still blocked in its write";
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  game.expect_modes_as_before();
}

// ---- Output that cannot be written ----

TEST(BrokenOutput, FullOrClosedOutputIsReportedAndEndsTheGame) {
  std::vector<std::pair<int, std::string>> outputs = {{PtySession::kClosed, "Bad file descriptor"}};
  const int full = open("/dev/full", O_WRONLY);  // a full disk, where the system has one
  if (full != -1) outputs.emplace_back(full, "No space left on device");
  for (const auto& [output, reason] : outputs) {
    SCOPED_TRACE(reason);
    PtySession::Options options;
    options.output = output;
    PtySession pty(game_program(), options);
    // Standard error is still the terminal: the reason goes there.
    EXPECT_EQ(pty.read_to_end(), "zarvenhold: cannot write to standard output: " + reason + "\r\n");
    const int status = pty.wait(2000);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
  }
  if (full != -1) close(full);
}

// ---- Replies from the terminal ----

TEST(TerminalReplies, AreNoKeys) {
  GameSession game;
  game.pty.type("\x1b]11;rgb:0000/0000/0000\x1b\\");  // a late colour reply
  game.pty.type("\x1b[?2026;2$y");                    // a mode report
  game.pty.type("\x1bP1$r0m\x1b\\");                  // a settings report
  EXPECT_EQ(game.pty.read_for(200), "");              // no key among them
  game.press("1", kClear + kReadMe);
  game.back_to_menu();
  game.quit();
}

// ---- Keys typed ahead of a word get the terminal's line editing ----

TEST(TypedAheadWord, IsEditedAndEchoedAsTheTerminalWould) {
  GameSession game;
  // 2, then "ab", two Backspaces, "Aba" and Enter, all before the prompt.
  game.press(
      "2ab\x7f\x7f"
      "Aba\r",
      kClear + kPrompt + "ab\b \b\b \bAba\r\n" + kMagicAba);
  game.back_to_menu();
  // A paste with a Backspace in it.
  game.press(
      "2Abx\x7f"
      "a\r",
      kClear + kPrompt + "Abx\b \ba\r\n" + kMagicAba);
  game.back_to_menu();
  // Ctrl+U takes back the whole line; Ctrl+W a word.
  game.press(
      "2xyz\x15"
      "Aba q\x17\r",
      kClear + kPrompt + "xyz\b \b\b \b\b \bAba q\b \b\r\n" + kMagicAba);
  game.back_to_menu();
  game.press("3", kClear + totals(3, 3));
  game.back_to_menu();
  game.quit();
}

TEST(TypedAheadWord, RestTypedLaterIsEchoedInOrder) {
  GameSession game;
  game.press("2Ab", kClear + kPrompt + "Ab");
  game.press("a\r", "a\r\n" + kMagicAba);
  game.back_to_menu();
  game.quit();
}

TEST(TypedAheadWord, BlankLinesPastedAreEchoedOnceEach) {
  GameSession game;
  game.press("2", kClear + kPrompt);
  const int blank = 20000;
  // Typed while the echo is read, so that neither side waits on the other.
  std::thread paste([&game, blank] { game.pty.type(std::string(blank, '\r') + "Aba\r"); });
  std::string want;
  for (int i = 0; i < blank; ++i) want += "\r\n";
  want += echo("Aba") + kMagicAba;
  const std::string got = game.pty.read(want.size(), 120000);
  paste.join();
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want)
      << "echoed differently, from byte " +
             std::to_string(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
                            got.begin());
  EXPECT_EQ(game.pty.read_for(200), "");  // and nothing more
  game.back_to_menu();
  game.quit();
}

TEST(TypedAheadWord, InterruptKeyEndsTheGame) {
  GameSession game;
  game.pty.type("2Ab\x03");
  expect_ended_by(game.pty, SIGINT);
  game.expect_modes_as_before();
}

// ---- A word longer than the terminal keeps of a line ----

TEST(LongWord, IsReadWholeAndJudgedRight) {
  GameSession game;
  const std::string word = "A" + std::string(4095, 'b') + "a";  // 4,097 characters
  game.press("2", kClear + kPrompt);
  game.press(word + "\r", echo(word) + magic_line(word));
  game.back_to_menu();
  game.quit();
}

// ---- Stop and continue ----

PtySession::Options stoppable() {
  PtySession::Options options;
  options.own_session = false;  // a process group that a stop really stops
  return options;
}

void stop_and_continue(GameSession& game) {
  kill(game.pty.pid(), SIGTSTP);
  const int status = game.pty.wait(5000, true);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  game.expect_modes_as_before();
  kill(game.pty.pid(), SIGCONT);
}

TEST(StopAndContinue, WhileTypingAWordDrawsThePromptAndTheWordAgain) {
  GameSession game(stoppable());
  game.press("2", kClear + kPrompt);
  game.press("Ab", "Ab");
  stop_and_continue(game);
  game.expect(kClear + kPrompt + "Ab");
  game.press("a\r", "a\r\n" + kMagicAba);
  game.back_to_menu();
  game.quit();
}

TEST(StopAndContinue, AtTheVerdictDrawsTheTypedWordToo) {
  GameSession game(stoppable());
  game.press("2", kClear + kPrompt);
  game.press("Aba\r", "Aba\r\n" + kMagicAba);
  stop_and_continue(game);
  game.expect(kClear + kPrompt + "Aba\r\n" + kMagicAba);
  game.back_to_menu();
  game.quit();
}

// Waits `how_long` without sleeping: a sleep is rounded up to tens of
// microseconds, and the moments tried here are closer together.
void spin_for(std::chrono::microseconds how_long) {
  const auto until = std::chrono::steady_clock::now() + how_long;
  while (std::chrono::steady_clock::now() < until) {
  }
}

TEST(StopAndContinue, OneContinueAlwaysBringsTheGameBack) {
  GameSession game(stoppable());
  // A second stop comes at another moment of the first one's handling each
  // time; the game stops, and one continue must bring it back.
  for (int round = 0; round < 400; ++round) {
    const int delay_us = round % 80;
    kill(game.pty.pid(), SIGTSTP);
    spin_for(std::chrono::microseconds(delay_us));
    kill(game.pty.pid(), SIGTSTP);
    const int status = game.pty.wait(2000, true);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    kill(game.pty.pid(), SIGCONT);  // the screen comes again: the game runs
    const std::string screen = kClear + (round == 0 ? kFirstMenu : kMenu);
    ASSERT_EQ(game.pty.read(screen.size(), 1000), screen)
        << "stopped again after the continue; second stop " << delay_us << " us after the first";
    game.press("x", kMenuAgain);  // and it takes keys
  }
  game.quit();
}

// ---- Many inherited descriptors ----

TEST(ManyDescriptors, GamePlaysWithEveryLowDescriptorTaken) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_max != RLIM_INFINITY && files.rlim_max <= FD_SETSIZE + 5) {
    GTEST_SKIP() << "cannot open " << FD_SETSIZE + 5 << " descriptors here";
  }
  PtySession::Options options = stoppable();
  options.open_descriptors_to = FD_SETSIZE + 5;  // every descriptor select() can wait on
  GameSession game(options);
  game.press("1", kClear + kReadMe);
  game.back_to_menu();
  game.press("2", kClear + kPrompt);
  game.press("Ab", "Ab");
  stop_and_continue(game);  // the continue still wakes the wait
  game.expect(kClear + kPrompt + "Ab");
  game.press("a\r", "a\r\n" + kMagicAba);
  game.back_to_menu();
  kill(game.pty.pid(), SIGTSTP);  // and at the menu, where the keys are raw
  ASSERT_TRUE(WIFSTOPPED(game.pty.wait(5000, true)));
  game.expect_modes_as_before();
  kill(game.pty.pid(), SIGCONT);
  game.expect(kClear + kFirstMenu);
  game.press("x", kMenuAgain);
  game.quit();
}

// ---- Standard input read-only ----

TEST(ReadOnlyInput, EchoStillReachesTheTerminal) {
  // zarvenhold </dev/tty >file: the screens go to the file, the echo of the
  // typed word to the terminal.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  PtySession::Options options;
  options.read_only_input = true;
  options.output = out[1];
  PtySession pty(game_program(), options);
  close(out[1]);
  // Keys are typed once the game has the terminal's line input off: at the
  // menu with the signal keys off too, at the word prompt with them on.
  const auto until_modes = [&pty](tcflag_t wanted) {
    for (int i = 0; i < 1000 && (pty.modes().c_lflag & (ICANON | ISIG)) != wanted; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pty.modes().c_lflag & (ICANON | ISIG);
  };
  ASSERT_EQ(until_modes(0), 0u);
  pty.type("2");
  ASSERT_EQ(until_modes(ISIG), static_cast<tcflag_t>(ISIG));
  pty.type("Aba\r");
  EXPECT_EQ(pty.read(5), "Aba\r\n");
  pty.type("x4");
  std::string file;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
    file.append(buf, static_cast<size_t>(n));
  close(out[0]);
  EXPECT_NE(file.find("\n\t-Aba is a magic word!"), std::string::npos) << file;
  const int status = pty.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  GameSession::expect_modes_of(pty);
}

// ---- A terminal that cannot clear ----

TEST(DumbTerminal, GetsNoEscapeSequence) {
  for (const char* term : {"TERM=dumb", "TERM"}) {
    SCOPED_TRACE(term);
    PtySession::Options options;
    options.environment = {term};
    PtySession pty(game_program(), options);
    const std::string screens = kFirstMenu;
    const std::string cleared = "\r\n\r\n";  // two line feeds part the screens
    EXPECT_EQ(pty.read(screens.size()), screens);
    pty.type("x");
    EXPECT_EQ(pty.read(cleared.size() + kMenu.size()), cleared + kMenu);
    pty.type("3");
    const std::string totals_screen = cleared + totals(0, 0);
    EXPECT_EQ(pty.read(totals_screen.size()), totals_screen);
    pty.type("x4");
    std::string quit = cleared;
    quit.append(kFirstMenu).append(cleared);  // after a screen, the menu's own line feed
    EXPECT_EQ(pty.read_to_end(), quit);
    const int status = pty.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// ---- Words in UTF-8 ----

TEST(Utf8Word, IsCountedInCharacters) {
  GameSession game;
  game.press("2", kClear + kPrompt);
  const std::string word =
      "A\xc3\xa9"
      "a";  // "Aéa"
  game.press(word + "\r", echo(word) + magic_line(word));
  game.back_to_menu();
  // Backspace takes back the whole character.
  game.press("2", kClear + kPrompt);
  game.press(
      "A\xc3\xa9\x7f"
      "ba\r",
      "A\xc3\xa9\b \bba\r\n" + kMagicAba);
  game.back_to_menu();
  game.quit();
}

}  // namespace

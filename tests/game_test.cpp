// The whole game in a real pseudo-terminal: keys typed, exact bytes read back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "game_session.h"
#include "pty_session.h"

namespace {

using namespace screens;

struct Game : testing::Test, GameSession {};

TEST_F(Game, RefusedKeysRedrawTheMenuWithoutItsLeadingLine) {
  press("x", kMenuAgain);
  press("\x03", kMenuAgain);  // Ctrl+C is a key here, code 3
  press("\r", kMenuAgain);
  press("\x1b", kMenuAgain);  // a lone Esc, decided after its short wait
  press("0", kMenuAgain);
  press("5", kMenuAgain);
  quit();
}

TEST_F(Game, TwoCodeKeysAreTwoKeys) {
  // At the menu an arrow gives 0, then its second code: two refused keys.
  press("\x1b[A", kMenuAgain + kMenuAgain);
  // At a screen's wait the 0 ends the screen; the menu then gets the second
  // code at once and is drawn again.
  press("1", kClear + kReadMe);
  press("\x1b[6~", kMenuAfterScreen + kMenuAgain);
  EXPECT_EQ(pty.read_for(150), "");  // and then it waits
  quit();
}

TEST_F(Game, ReadMeAndTotalsScreens) {
  press("1", kClear + kReadMe);
  press(" ", kMenuAfterScreen);
  press("3", kClear + totals(0, 0));
  press("\r", kMenuAfterScreen);
  quit();
}

TEST_F(Game, WordsOfEachVerdictAreCounted) {
  press("2", kClear + kPrompt);
  press("Aba\r", echo("Aba") + magic_line("Aba"));
  back_to_menu();
  press("2", kClear + kPrompt);
  press("abc\r", echo("abc") + kLowerFirst + kEndsDiffer);
  back_to_menu();
  press("2", kClear + kPrompt);
  press("  ABA  \r", echo("  ABA  ") + kUpperLast);
  back_to_menu();
  press("3", kClear + totals(3, 1));
  back_to_menu();
  quit();
}

TEST_F(Game, RestOfATypedLineIsTheNextWord) {
  press("2", kClear + kPrompt);
  press("Aba Dad\r", echo("Aba Dad") + magic_line("Aba"));
  // The screen's wait takes a key of its own, not the rest of the line.
  back_to_menu();
  // The next word is tested at once, without typing.
  press("2", kClear + kPrompt + kHasD);
  back_to_menu();
  // The line is used up: now the word read waits for typing.
  press("2", kClear + kPrompt);
  EXPECT_EQ(pty.read_for(150), "");
  press("Xyx\r", echo("Xyx") + magic_line("Xyx"));
  back_to_menu();
  press("3", kClear + totals(3, 2));
  back_to_menu();
  quit();
}

TEST_F(Game, LongWordIsHeldWhole) {
  const std::string word = "A" + std::string(40, 'b') + "Cca";  // 44 characters
  const std::string magic = "Q" + std::string(39, 'z') + "q";   // 41 characters
  press("2", kClear + kPrompt);
  press(word + "\r", echo(word) + kEvenLength);
  back_to_menu();
  press("2", kClear + kPrompt);
  EXPECT_EQ(pty.read_for(150), "");  // nothing of the long word was left over
  press(magic + "\r", echo(magic) + magic_line(magic));
  back_to_menu();
  press("3", kClear + totals(2, 1));
  back_to_menu();
  quit();
}

TEST_F(Game, EndOfInputIsAnEmptyWordAndNotFinal) {
  press("2", kClear + kPrompt);
  press("\x04", kEvenLength + kEndsDiffer);  // Ctrl+D: the empty word
  back_to_menu();
  press("2", kClear + kPrompt);
  EXPECT_EQ(pty.read_for(150), "");  // waits for typing again
  press("Aba\r", echo("Aba") + magic_line("Aba"));
  back_to_menu();
  press("3", kClear + totals(2, 1));
  back_to_menu();
  quit();
}

TEST_F(Game, CtrlCWhileTypingAWordEndsTheGame) {
  press("2", kClear + kPrompt);
  pty.type("Ab\x03");
  const int status = pty.wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  expect_modes_as_before();
}

// The signal and flow-control keys are the word read's to act on: Ctrl+V
// quotes them.
TEST_F(Game, CtrlVQuotesSignalAndFlowControlKeysInTheWordRead) {
  press("2", kClear + kPrompt);
  press("A\026\003a\r", "A^\b^Ca\r\n" + magic_line("A\003a"));
  back_to_menu();
  press("2", kClear + kPrompt);
  pty.type("A\026\023");
  expect("A^\b^S");
  press("a\021\r", "a\r\n" + magic_line("A\023a"));
  back_to_menu();
  quit();
}

// A plain Ctrl+Z in the word read is echoed and drops the line typed so far,
// and stops the game, run as a shell runs a job.
TEST(GameAsAJob, CtrlZInTheWordReadIsEchoedAndDropsTheLine) {
  PtySession::Options job;
  job.job_control = true;
  GameSession game(job);
  game.press("2", kClear + kPrompt);
  game.press("Ab", "Ab");
  game.press("\x1a", "^Z");
  const int status = game.pty.wait(5000, true);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  kill(game.pty.pid(), SIGCONT);
  game.expect(kClear + kPrompt + "Ab^Z");
  game.press("Aba\r", "Aba\r\n" + magic_line("Aba"));
  game.back_to_menu();
  game.quit();
}

// Settings of the terminal the word read follows as its line mode does.
TEST(GameUnderSettings, EchoprtAndIuclc) {
  PtySession::Options echoprt;
  echoprt.modes = [](termios& t) { t.c_lflag |= ECHOPRT; };
  GameSession printing(echoprt);
  printing.press("2", kClear + kPrompt);
  printing.press(
      "Abx\x7f\x7f"
      "ba\r",
      "Abx\\xb/ba\r\n" + magic_line("Aba"));
  printing.back_to_menu();
  printing.quit();
#ifdef IUCLC
  PtySession::Options iuclc;
  iuclc.modes = [](termios& t) { t.c_iflag |= IUCLC; };
  GameSession lower(iuclc);
  lower.press("2", kClear + kPrompt);
  lower.press("ABA\r", "aba\r\n" + kLowerFirst);
  lower.back_to_menu();
  lower.quit();
#endif
}

TEST(GameWithoutTerminal, ShowsTheMenuThenSaysWhyAndEnds) {
  FILE* game = popen((game_program() + " </dev/null 2>&1").c_str(), "r");
  ASSERT_NE(game, nullptr);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, game)) > 0;) out.append(buf, n);
  const int status = pclose(game);
  // Not a terminal: no clear, no "\r" added; the menu, then the reason.
  std::string menu = "\n" + kMenu;
  for (std::size_t at; (at = menu.find('\r')) != std::string::npos;) menu.erase(at, 1);
  EXPECT_EQ(out, menu + "zarvenhold: no terminal to read keys from\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// --version, --help and any other argument: the program says what it says
// and ends at once, with no key typed, on standard output or standard error
// as each should, and leaves the terminal's modes as they were; the same
// whether standard output is the terminal or a pipe, as a packager's smoke
// test or a script reads it.
TEST(CommandLine, VersionHelpAndUnknownArgumentsEndAtOnce) {
  const std::string help =
      "Usage: zarvenhold [--version | --help]\n"
      "A word game for the text console: find the magic word that breaks the spell.\n"
      "With no argument it starts at its menu; choose with the keys 1 to 4.\n"
      "  --version  print the version and exit\n"
      "  --help     print this help and exit\n";
  const auto unknown = [](const std::string& argument) {
    return "zarvenhold: unknown argument '" + argument + "'; try zarvenhold --help\n";
  };
  struct Case {
    std::string argument, out, err;
    int status;
  };
  const Case cases[] = {
      {"--version", std::string("zarvenhold ") + ZARVENHOLD_VERSION + "\n", "", 0},
      {"--help", help, "", 0},
      {"--bogus", "", unknown("--bogus"), 2},
      {"-h", "", unknown("-h"), 2},
      {"4", "", unknown("4"), 2},  // not a key typed ahead
  };
  for (const Case& c : cases) {
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(c.argument + (piped ? ", output to a pipe" : ", output to the terminal"));
      int out[2];
      ASSERT_EQ(pipe(out), 0);
      PtySession::Options options;
      options.argument = c.argument;
      if (piped) options.output = out[1];
      PtySession pty(game_program(), options);
      close(out[1]);
      const int status = pty.wait();  // no key is typed
      const std::string terminal = pty.read_to_end();
      if (!WIFEXITED(status)) close(out[0]);  // the pipe is not read while the game runs on
      ASSERT_TRUE(WIFEXITED(status)) << status << "; the terminal shows: " << terminal;
      std::string output;
      char buf[4096];
      for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
        output.append(buf, static_cast<std::size_t>(n));
      }
      close(out[0]);
      EXPECT_EQ(WEXITSTATUS(status), c.status);
      if (piped) {
        EXPECT_EQ(output, c.out);
        EXPECT_EQ(terminal, onlcr(c.err));
      } else {
        EXPECT_EQ(terminal, onlcr(c.out + c.err));
      }
      GameSession::expect_modes_of(pty);
    }
  }
}

}  // namespace

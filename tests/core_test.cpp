// The console core against a scripted console: getch's contract, one write
// per screen, redraw after a continue, keys typed ahead, and the word read's
// editing and echo. No terminal is involved.
#include "core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

using console::Input;
using console::Mode;
using console::Ready;

// A console whose input is a script of waits and reads, and which records
// everything the core does to it.
class ScriptedConsole : public console::Platform {
 public:
  struct Step {
    Ready ready = Ready::kInput;
    std::string bytes;
    std::vector<keys::Key> keys;
    std::optional<line::Settings> settings;  // the user's, changed while stopped
    std::string error;                       // a read or wait that fails, with this error
  };

  // Input to come: bytes, keys the console decoded, or how a wait ends.
  void type(std::string bytes) { steps_.push_back({Ready::kInput, std::move(bytes), {}, {}, {}}); }
  void press(std::vector<keys::Key> keys) {
    steps_.push_back({Ready::kInput, "", std::move(keys), {}, {}});
  }
  void then(Ready ready) { steps_.push_back({ready, "", {}, {}, {}}); }
  // Input is ready, but reading it fails.
  void read_fails(std::string error = "read: Input/output error") {
    steps_.push_back({Ready::kInput, "", {}, {}, std::move(error)});
  }
  void wait_fails(std::string error) {
    steps_.push_back({Ready::kGone, "", {}, {}, std::move(error)});
  }
  // Continued after a stop, during which the user changed the line settings.
  void continued_with(const line::Settings& changed) {
    steps_.push_back({Ready::kContinued, "", {}, changed, {}});
  }
  bool script_done() const { return steps_.empty(); }

  bool input_is_console() const override { return input_console; }
  bool output_is_console() const override { return output_console; }
  bool edits_lines() const override { return console_edits_lines; }

  bool enter(Mode mode) override {
    log.emplace_back(mode == Mode::kKeys ? "keys" : "line");
    if (!input_console) return false;
    EXPECT_FALSE(entered_) << "a mode entered twice";
    entered_ = true;
    entered_settings_ = settings;  // as the modes are now
    return true;
  }
  bool leave() override {
    log.emplace_back("leave");
    EXPECT_TRUE(entered_) << "left a mode never entered";
    entered_ = false;
    return !fail_leave;
  }
  bool in_a_mode() const { return entered_; }
  line::Settings line_settings() const override { return entered_settings_; }

  Ready wait(int timeout_ms, std::string& error) override {
    if (steps_.empty()) return timeout_ms < 0 ? Ready::kGone : Ready::kTimeout;
    const Ready ready = steps_.front().ready;
    if (ready == Ready::kGone) error = steps_.front().error;
    if (steps_.front().settings) settings = *steps_.front().settings;
    if (ready != Ready::kInput) steps_.pop_front();
    return ready;
  }
  bool read(Input& in, std::string& error) override {
    if (steps_.empty() || steps_.front().ready != Ready::kInput) return false;
    if (!steps_.front().error.empty()) {
      error = steps_.front().error;
      steps_.pop_front();
      return false;
    }
    in.bytes += steps_.front().bytes;
    in.keys = steps_.front().keys;
    steps_.pop_front();
    return true;
  }

  bool write(std::string_view text, std::string& error) override {
    if (fail_writes) {
      error = "No space left on device";
      return false;
    }
    writes.emplace_back(text);
    log.push_back("write " + std::string(text));
    return true;
  }
  void echo(std::string_view text) override { echoed += text; }
  std::string clear_text() const override { return clear; }
  void clear_screen() override { log.emplace_back("clear"); }
  void raise(console::SignalKey key) override { raised.push_back(key); }

  bool input_console = true;
  bool output_console = true;
  bool console_edits_lines = false;
  bool fail_writes = false;
  bool fail_leave = false;
  std::string clear = "<clear>";
  line::Settings settings;
  std::vector<std::string> writes;
  std::vector<std::string> log;
  std::string echoed;
  std::vector<console::SignalKey> raised;

 private:
  std::deque<Step> steps_;
  bool entered_ = false;
  line::Settings entered_settings_;
};

struct Core : testing::Test {
  ScriptedConsole console;
  console::Core core{console};

  std::vector<int> keys(int n) {
    std::vector<int> codes;
    codes.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) codes.push_back(core.getch());
    return codes;
  }
  std::string line() {
    std::string l;
    EXPECT_TRUE(core.read_line(l));
    return l;
  }
};

using Codes = std::vector<int>;
using Writes = std::vector<std::string>;

TEST_F(Core, ScreenGoesOutInOneWriteOnceKeysAreRaw) {
  core.write("\nmenu");
  core.write(": ");
  console.type("1");
  EXPECT_EQ(core.getch(), '1');
  core.clrscr();
  core.write("read me");
  console.type("x");
  EXPECT_EQ(core.getch(), 'x');
  EXPECT_EQ(console.log,
            (Writes{"keys", "write \nmenu: ", "leave", "keys", "write <clear>read me", "leave"}));
}

TEST_F(Core, TwoCodeKeyGivesItsSecondCodeWithoutWaiting) {
  console.type("\x1b[Ax");
  EXPECT_EQ(keys(3), (Codes{0, 72, 'x'}));
  // The second code came from no wait of its own.
  EXPECT_EQ(console.log, (Writes{"keys", "leave", "keys", "leave"}));
}

TEST_F(Core, LoneEscIsDecidedWhenTheWaitForMoreRunsOut) {
  console.type("\x1b");
  console.then(Ready::kTimeout);
  console.type("\x1b");
  console.type("[B");  // the rest of a key that came in a second read
  EXPECT_EQ(keys(3), (Codes{27, 0, 80}));
  EXPECT_TRUE(console.script_done());
}

TEST_F(Core, ContinueTakesTheModesAfreshThenDrawsTheScreenAgain) {
  core.write("first");
  console.type("x");
  core.getch();
  core.clrscr();
  core.write("menu");
  console.then(Ready::kContinued);
  console.type("1");
  EXPECT_EQ(core.getch(), '1');
  EXPECT_EQ(console.log, (Writes{"keys", "write first", "leave",  // the first screen
                                 "keys", "write <clear>menu",     // the menu, then a stop
                                 "leave", "keys", "write <clear>menu", "leave"}));
  // Continues that come while the modes are set again give one redraw.
  console.log.clear();
  console.then(Ready::kContinued);
  console.then(Ready::kContinued);
  console.type("2");
  EXPECT_EQ(core.getch(), '2');
  EXPECT_EQ(console.log,
            (Writes{"keys", "leave", "keys", "leave", "keys", "write <clear>menu", "leave"}));
}

TEST_F(Core, WordTypedAcrossAStopTakesTheNewLineSettings) {
  console.type("Abx");
  line::Settings changed;
  changed.erase = '\b';  // stty erase ^H while stopped
  console.continued_with(changed);
  console.type(
      "\b"
      "a\r");
  EXPECT_EQ(line(), "Aba\n");
  EXPECT_EQ(console.log, (Writes{"line", "write Abx", "leave", "line", "write <clear>Abx",
                                 "write \b \ba\n", "leave"}));
}

TEST_F(Core, WordReadHoldsOneModeAcrossBlankLines) {
  core.write("prompt: ");
  console.type("\r\r");
  console.type("\rAba\r");
  core.begin_word();
  EXPECT_EQ(line(), "\n");
  EXPECT_EQ(line(), "\n");
  EXPECT_EQ(line(), "\n");
  EXPECT_EQ(line(), "Aba\n");
  core.end_word();
  // One mode, entered before the prompt went out, left at the end.
  EXPECT_EQ(std::count(console.log.begin(), console.log.end(), "line"), 1);
  EXPECT_EQ(std::count(console.log.begin(), console.log.end(), "leave"), 1);
  EXPECT_EQ(console.log.front(), "line");
  EXPECT_EQ(console.log.back(), "leave");
  EXPECT_FALSE(console.in_a_mode());
}

TEST_F(Core, KeysTypedAheadAreKeptForTheNextWaitOrWord) {
  console.type("2Aba\rx3");
  EXPECT_EQ(core.getch(), '2');
  core.write("prompt: ");
  EXPECT_EQ(line(), "Aba\n");
  EXPECT_EQ(keys(2), (Codes{'x', '3'}));
  EXPECT_TRUE(console.script_done());
  // The word typed ahead was echoed after the prompt, as typing shows it.
  EXPECT_EQ(console.writes, (Writes{"prompt: ", "Aba\n"}));
}

TEST_F(Core, TypedAheadWordIsEditedAsTheTerminalWould) {
  console.type(
      "2ab\x7f\x7f"
      "Aba\r");
  EXPECT_EQ(core.getch(), '2');
  EXPECT_EQ(line(), "Aba\n");
  EXPECT_EQ(console.writes, (Writes{"ab\b \b\b \bAba\n"}));
  EXPECT_EQ(console.log.front(), "keys");
  EXPECT_EQ(console.log[2], "line");  // edited in the line mode, left after
  EXPECT_EQ(console.log.back(), "leave");
}

TEST_F(Core, LineTypedInPiecesIsEchoedInOrder) {
  console.type("2Ab");
  EXPECT_EQ(core.getch(), '2');
  console.type("a\r");
  EXPECT_EQ(line(), "Aba\n");
  EXPECT_EQ(console.writes, (Writes{"Ab", "a\n"}));
}

TEST_F(Core, ContinueWhileTypingDrawsThePromptAndTheTypedWord) {
  console.type("x");
  core.getch();
  core.clrscr();
  core.write("prompt: ");
  console.type("Ab");
  console.then(Ready::kContinued);
  console.type("a\r");
  EXPECT_EQ(line(), "Aba\n");
  EXPECT_EQ(console.writes, (Writes{"<clear>prompt: ", "Ab", "<clear>prompt: Ab", "a\n"}));
}

// A screen longer than the core keeps is drawn again after a continue from
// its kept end only, in the top-left cell, where the column counts from 0.
// Here that end is a long run of blank lines ended by the end-of-file key
// (which echoes nothing): no line end at all. A line started after the
// continue rubs out a tab from the column the terminal has: a tab typed at a
// multiple of 8 takes 8 columns, though before the continue it would have
// taken 1.
TEST_F(Core, LineAfterALongScreenDrawnAgainCountsFromTheTopLeftCell) {
  core.write("\n\n\tEnter a Magic Word to break the spell: ");  // to column 47
  const std::string blanks(4000, ' ');
  for (int i = 0; i < 40; ++i) {
    console.type(blanks + "\x04");
    ASSERT_EQ(line(), blanks);
  }
  console.then(Ready::kContinued);
  console.type("        \x04");  // a line begun before the continue
  ASSERT_EQ(line(), "        ");
  ASSERT_EQ(console.writes.size(), 43u);
  const std::string& drawn = console.writes[41];
  EXPECT_EQ(drawn.find_first_not_of(' ', 7), std::string::npos) << "more than the blanks drawn";
  EXPECT_EQ((drawn.size() - 7) % 8, 0u);

  console.type(
      "\t\x7f"
      "Aba\r");
  EXPECT_EQ(line(), "Aba\n");
  EXPECT_EQ(console.writes.back(), "\t\b\b\b\b\b\b\b\bAba\n");
}

// As in the terminal: the key drops the line before it, with the echo that
// had not gone out, and keeps what follows it.
TEST_F(Core, SignalKeyTypedAheadTakesEffect) {
  console.type(
      "2Ab\x03"
      "kept\r");
  EXPECT_EQ(core.getch(), '2');
  EXPECT_EQ(line(), "kept\n");
  ASSERT_EQ(console.raised.size(), 1u);
  EXPECT_EQ(console.raised[0], console::SignalKey::kInterrupt);
  EXPECT_EQ(console.writes, (Writes{"^Ckept\n"}));  // echoed before the signal
}

// A control character echoed as it is takes no column on the terminal, so
// the next line's tab is rubbed out from the prompt's own column.
TEST_F(Core, ColumnAfterALineEndedByEndOfFile) {
  console.settings.echoctl = false;
  core.write("\n\tprompt: ");  // the line starts at column 16
  console.type("\x01\x04");
  EXPECT_EQ(line(), "\x01");
  console.type("\t\x7f\r");
  EXPECT_EQ(line(), "\n");
  EXPECT_EQ(console.writes, (Writes{"\n\tprompt: ", "\x01", "\t\b\b\b\b\b\b\b\b\n"}));
}

// The stop key holds the echo until the start key; a line ended meanwhile
// restarts output, since the game cannot hold its own screen.
TEST_F(Core, StopKeyHoldsTheEchoUntilTheStartKeyOrTheLineEnd) {
  console.type("a");
  console.type(
      "\x13"
      "b");
  console.type(
      "c\x11"
      "d\x13"
      "e\r");
  EXPECT_EQ(line(), "abcde\n");
  EXPECT_EQ(console.writes, (Writes{"a", "bcde\n"}));
}

TEST_F(Core, StatusAndDelayedSuspendKeysRaiseTheirSignals) {
  console.settings.status = 0x14;
  console.settings.dsusp = 0x19;
  console.type(
      "\x14"
      "ab\x19"
      "cd\r\x19"
      "e\r");
  EXPECT_EQ(line(), "ab");  // a read ends at the delayed suspend
  EXPECT_TRUE(console.script_done());
  EXPECT_EQ(line(), "cd\n");
  EXPECT_EQ(line(), "e\n");
  EXPECT_EQ(console.raised, (std::vector<console::SignalKey>{console::SignalKey::kStatus,
                                                             console::SignalKey::kSuspend,
                                                             console::SignalKey::kSuspend}));
}

TEST_F(Core, EndOfInputIsNoLine) {
  console.type("\x04");
  std::string l;
  EXPECT_FALSE(core.read_line(l));
  EXPECT_FALSE(console.in_a_mode());
  console.type("Aba\r");
  EXPECT_EQ(line(), "Aba\n");  // and the next read reads again
}

// A word read that fails half way, by a read or by the modes set again
// after a stop, gives no line: neither the half typed nor the line before.
TEST_F(Core, WordReadThatFailsHalfWayIsNoLine) {
  const struct {
    const char* name;
    void (*fail)(ScriptedConsole&);
  } cases[] = {
      {"read", [](ScriptedConsole& c) { c.read_fails(); }},
      {"modes set again",
       [](ScriptedConsole& c) {
         c.fail_leave = true;
         c.then(Ready::kContinued);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole failing;
    console::Core word(failing);
    failing.type("Aba\r");
    std::string l;
    ASSERT_TRUE(word.read_line(l));
    EXPECT_EQ(l, "Aba\n");
    failing.type("Xy");
    c.fail(failing);
    failing.type("z\r");  // not read: the word read has failed
    EXPECT_FALSE(word.read_line(l));
  }
}

TEST_F(Core, EchoGoesToTheTerminalWhenOutputGoesElsewhere) {
  console.output_console = false;
  console::Core elsewhere(console);
  elsewhere.write("prompt: ");
  console.type("Aba\r");
  std::string l;
  ASSERT_TRUE(elsewhere.read_line(l));
  EXPECT_EQ(l, "Aba\n");
  EXPECT_EQ(console.writes, (Writes{"prompt: "}));
  EXPECT_EQ(console.echoed, "Aba\n");
}

TEST_F(Core, NoConsoleToReadKeysFrom) {
  console.input_console = false;
  core.write("menu");
  EXPECT_EQ(core.getch(), -1);
  EXPECT_EQ(core.failure(), "no terminal to read keys from");
  EXPECT_EQ(console.writes, (Writes{"menu"}));  // the screen still goes out
  EXPECT_EQ(core.getch(), -1);
  // A word still comes from standard input, unedited.
  console.type("Aba Xyx\n");
  EXPECT_EQ(line(), "Aba Xyx\n");
}

TEST_F(Core, FailedWriteEndsTheWaitWithTheModesBack) {
  console.fail_writes = true;
  core.write("menu");
  console.type("1");
  EXPECT_EQ(core.getch(), -1);
  EXPECT_FALSE(console.in_a_mode());
  EXPECT_EQ(core.failure(), "cannot write to standard output: No space left on device");
  // From then on every wait ends at once, and no word is waited for.
  EXPECT_EQ(core.getch(), -1);
  std::string l;
  EXPECT_FALSE(core.read_line(l));
  EXPECT_FALSE(core.flush());
}

// A wait or read that fails says what failed and why, the call and its
// error as the backend gives them; an end of input is no failure of its own.
TEST_F(Core, FailedReadOrWaitSaysWhatFailed) {
  const struct {
    const char* name;
    void (*fail)(ScriptedConsole&);
    const char* want;
  } cases[] = {
      {"read", [](ScriptedConsole& c) { c.read_fails("read: Input/output error"); },
       "cannot read the terminal: read: Input/output error"},
      {"wait", [](ScriptedConsole& c) { c.wait_fails("select: Bad file descriptor"); },
       "cannot wait for the terminal: select: Bad file descriptor"},
      {"end of input", [](ScriptedConsole& /*c*/) {}, "no terminal to read keys from"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole failing;
    console::Core core_of(failing);
    failing.type("1");
    c.fail(failing);
    EXPECT_EQ(core_of.getch(), '1');
    EXPECT_EQ(core_of.getch(), -1);
    EXPECT_EQ(core_of.failure(), c.want);
    EXPECT_FALSE(failing.in_a_mode());
  }
}

TEST_F(Core, FailureThatCameFirstIsKept) {
  console.input_console = false;
  EXPECT_EQ(core.getch(), -1);
  console.fail_writes = true;
  core.write("the last screen");
  EXPECT_FALSE(core.flush());
  EXPECT_EQ(core.failure(), "no terminal to read keys from");
}

TEST_F(Core, KeysDecodedByTheConsoleComeInOrderWithTheTypedBytes) {
  console.press({{'a', -1}, {0, 72}});
  console.type("b");
  console.press({{0, 59}});
  EXPECT_EQ(keys(6), (Codes{'a', 0, 72, 'b', 0, 59}));
}

TEST_F(Core, ConsoleThatEditsLinesAndClearsByCall) {
  console.console_edits_lines = true;
  console.clear = "";
  core.write("menu");
  console.type("2");
  core.getch();
  core.clrscr();
  core.write("prompt: ");
  console.type("Aba\n");
  EXPECT_EQ(line(), "Aba\n");
  EXPECT_EQ(console.log,
            (Writes{"keys", "write menu", "leave", "clear", "write prompt: ", "line", "leave"}));
}

TEST(Screen, ColumnCountsFromTheLastLineEndWithTabStops) {
  console::Screen screen;
  screen.add("\n\n\tEnter a Magic Word to break the spell: ");
  EXPECT_EQ(screen.column(), 47);
  screen.delivered();
  screen.add("ab\b \b");
  EXPECT_EQ(screen.column(), 48);
  screen.add("\xc3\xa9");  // one character, two bytes
  EXPECT_EQ(screen.column(), 49);
  screen.clear("<clear>");
  screen.add("x");
  EXPECT_EQ(screen.column(), 1);
}

// As the terminal's output processing counts: control characters written as
// they are take no column, a carriage return goes to column 0, and UTF-8
// continuation bytes count where the terminal does not know UTF-8.
TEST(Screen, ColumnCountsAsTheTerminalDoes) {
  console::Screen screen;
  screen.add("\x1b[H\x1b[2J\n\tab\x01\x1b\x7f");
  EXPECT_EQ(screen.column(), 10);
  screen.delivered();
  screen.add("xy\rz\xc3\xa9");
  EXPECT_EQ(screen.column(), 2);
  EXPECT_EQ(screen.column(false), 3);
  screen.add("\x1b[1m");  // no escape sequence is known: only the ESC takes no column
  EXPECT_EQ(screen.column(), 5);
}

// The echo of a long paste is not all kept: the screen drawn again is its
// last part, from a whole character on, and the column after it is still
// counted from the start of its line.
TEST(Screen, KeepsTheEndOfALongScreenAndItsColumn) {
  console::Screen screen;
  screen.add("\n\n\tEnter a Magic Word to break the spell: ");  // to column 47
  screen.delivered();
  const std::string piece = "x\xc3\xa9";  // two characters, three bytes
  const int pieces = 100000;
  for (int i = 0; i < pieces; ++i) {
    screen.add(piece);
    screen.delivered();
  }
  screen.add("\t");
  EXPECT_EQ(screen.column(true), (47 + 2 * pieces) / 8 * 8 + 8);
  EXPECT_EQ(screen.column(false), (47 + 3 * pieces) / 8 * 8 + 8);
  screen.delivered();

  screen.redraw("<clear>");
  const std::string& drawn = screen.pending();
  EXPECT_LE(drawn.size(), 2 * console::Screen::kKept + 7);
  EXPECT_GE(drawn.size(), console::Screen::kKept);
  EXPECT_EQ(drawn.substr(0, 7), "<clear>");
  EXPECT_NE(static_cast<unsigned char>(drawn[7]) & 0xc0U, 0x80U) << "half a character";
  EXPECT_EQ(drawn.substr(drawn.size() - 4), "x\xc3\xa9\t");
}

}  // namespace

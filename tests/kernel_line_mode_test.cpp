// The terminal's own line mode as the oracle for the game's word read: the
// same keys are typed into the game, at its word prompt, and into a small
// reader (line_reader) that reads a word in the terminal's real canonical
// mode, each in a pseudo-terminal of its own with the same settings. After
// each burst of keys the two rendered screens must be the same, and in the
// end the game's verdict must be the one for the word the reader read. A
// signal key must end, or stop, both alike; a stopped pair is continued and
// compared again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game_session.h"
#include "magic_word.h"
#include "pty_session.h"
#include "screen_model.h"

namespace {

constexpr int kRows = 24;
constexpr int kCols = 80;
constexpr char kErase = '\x7f';  // in a sequence: the erase key of the settings in use

// ---- The settings ----

// stty sane, with iutf8.
void sane(termios& t) {
  t.c_iflag |= ICRNL | IXON | BRKINT | IMAXBEL;
  t.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | IXANY | ISTRIP | IXOFF);
#ifdef IUTF8
  t.c_iflag |= IUTF8;
#endif
#ifdef IUCLC
  t.c_iflag &= ~static_cast<tcflag_t>(IUCLC);
#endif
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHONL | NOFLSH | ECHOPRT | TOSTOP);
  t.c_cc[VERASE] = 0x7f;
  t.c_cc[VKILL] = 0x15;
  t.c_cc[VWERASE] = 0x17;
  t.c_cc[VLNEXT] = 0x16;
  t.c_cc[VREPRINT] = 0x12;
  t.c_cc[VEOF] = 0x04;
  t.c_cc[VINTR] = 0x03;
  t.c_cc[VQUIT] = 0x1c;
  t.c_cc[VSUSP] = 0x1a;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
}

struct Setting {
  const char* name;
  void (*modes)(termios&);
};

const Setting kSettings[] = {
    {"sane iutf8", sane},
    {"-echoctl", [](termios& t) { sane(t), t.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL); }},
    {"-echoe", [](termios& t) { sane(t), t.c_lflag &= ~static_cast<tcflag_t>(ECHOE); }},
    {"-echok", [](termios& t) { sane(t), t.c_lflag &= ~static_cast<tcflag_t>(ECHOK); }},
    {"-echoke", [](termios& t) { sane(t), t.c_lflag &= ~static_cast<tcflag_t>(ECHOKE); }},
    {"erase ^H", [](termios& t) { sane(t), t.c_cc[VERASE] = '\b'; }},
    {"-iexten", [](termios& t) { sane(t), t.c_lflag &= ~static_cast<tcflag_t>(IEXTEN); }},
    {"echoprt", [](termios& t) { sane(t), t.c_lflag |= ECHOPRT; }},
    // And a few more the word read follows.
    {"noflsh", [](termios& t) { sane(t), t.c_lflag |= NOFLSH; }},
    {"ixany", [](termios& t) { sane(t), t.c_iflag |= IXANY; }},
#ifdef IUCLC
    {"iuclc", [](termios& t) { sane(t), t.c_iflag |= IUCLC; }},
#endif
};

// ---- The sequences: bursts of keys, each typed in one write ----

struct Sequence {
  const char* name;
  std::vector<std::string> bursts;
};

std::string every_control_key_quoted() {
  std::string keys = "A";
  for (int c = 1; c < 0x20; ++c) keys += std::string("\x16") + static_cast<char>(c);
  return keys + "\x16\x7f\r";
}

std::vector<std::string> in_pieces(const std::string& keys, std::size_t n) {
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < keys.size(); i += n) pieces.push_back(keys.substr(i, n));
  return pieces;
}

std::vector<Sequence> sequences() {
  std::vector<Sequence> all = {
      {"tabs after the prompt", {"\t", "\t\t", "\x7f", "x\t\x7f\x7f", "\x7f\x7f", "Aba\r"}},
      {"tabs after characters", {"ab\tc\t", "\x7f", "\x7f\x7f", "\x7f", "a\r"}},
      {"erase over UTF-8 and wide characters",
       {"\xc3\xa9\xe2\x82\xac", "\x7f", "\xe4\xb8\xad\xe6\x96\x87x", "\x7f\x7f", "\x7f\x7f",
        "Aba\r"}},
      {"word erase", {"foo bar.baz  ", "\x17", "\x17", "qux\x17\x17", "Aba\r"}},
      {"kill across the wrap", {"A" + std::string(45, 'b'), "\x15", "Ab", "\x15", "Aba\r"}},
      {"erase across the wrap", {"A" + std::string(31, 'b') + "\t", "\x7f\x7f\x7f", "a\r"}},
      {"Ctrl+V before every control key", in_pieces(every_control_key_quoted(), 8)},
      {"Ctrl+V before the stop and start keys", {"A\x16\x13", "a\x11", "\r"}},
      {"Ctrl+S holds the echo, Ctrl+Q lets it out", {"A\x13", "ba", "\x11", "\r"}},
      {"Ctrl+D mid-line", {"Ab", "\x04", "\t", "\x7f", "a\r"}},
      {"Ctrl+D after a control key", {"\x01\x04", "\t\x7f", "Aba\r"}},
      {"Ctrl+D at the start", {"\x04"}},
      {"reprint",
       {"Ab\x01"
        "c",
        "\x12", "\x7f\x7f", "a\r"}},
      {"blank lines", {"\r", "  \r\r", "Aba\r"}},
      {"Ctrl+Z", {"Ab", "\x1a", "Ab", "a\r"}},
      {"Ctrl+C", {"Ab", "\x03"}},
      {"Ctrl+\\", {"Ab", "\x1c"}},
      // The line mode holds 4,095 characters and the line end: what comes
      // beyond is echoed, and dropped.
      {"a line past the limit",
       {"A" + std::string(4093, 'b') + "a" + std::string(1000, 'c'), "\r"}},
      {"erase past the limit", {"A" + std::string(4093, 'b') + "XYZ", "\x7f", "a\r"}},
      {"a UTF-8 character cut at the limit",
       {"A" + std::string(4092, 'b') + "\xc3\xa9\xe2\x82\xac", "\x7f", "a\r"}},
      {"Ctrl+D past the limit", {"A" + std::string(4100, 'b'), "\x04", "\r"}},
  };
  return all;
}

// ---- Driving the two programs ----

using Clock = std::chrono::steady_clock;

// One program in its terminal, and the screen drawn from what it wrote.
struct Side {
  Side(const std::string& program, const Setting& setting, const std::string& argument)
      : pty(program, options(setting, argument)) {}

  static PtySession::Options options(const Setting& setting, const std::string& argument) {
    PtySession::Options o;
    o.modes = setting.modes;
    o.job_control = true;
    o.argument = argument;
    return o;
  }

  // Draws what arrives until the screen shows `text`, or time is up.
  void settle_until_shows(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (screen.text().find(text) == std::string::npos && Clock::now() < deadline) {
      screen.feed(pty.read_for(10));
    }
  }

  // Draws what arrives until the screen is `want` (or time is up), then
  // anything else that comes soon after.
  void settle_to(const ScreenModel& want) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!same(screen, want) && Clock::now() < deadline) screen.feed(pty.read_for(10));
    screen.feed(pty.read_for(20));
  }

  static bool same(const ScreenModel& a, const ScreenModel& b) {
    return a.text() == b.text() && a.cursor_row() == b.cursor_row() &&
           a.cursor_col() == b.cursor_col();
  }

  // Looks for the program's end or stop, for up to `ms`, while none is known.
  void poll(int ms) {
    if (status == -1) status = pty.wait(ms, true);
  }

  PtySession pty;
  ScreenModel screen{kRows, kCols};
  int status = -1;  // waitpid's status once the program ended or stopped
};

std::string shown(const ScreenModel& s) {
  return s.text() + "\n[cursor " + std::to_string(s.cursor_row()) + "," +
         std::to_string(s.cursor_col()) + "]";
}

std::string status_name(int status) {
  if (status == -1) return "running";
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  if (WIFSTOPPED(status)) return "stopped";
  return "?";
}

class TempFile {
 public:
  TempFile() {
    char name[] = "/tmp/zarvenhold-word-XXXXXX";
    const int fd = mkstemp(name);
    if (fd != -1) close(fd);
    path_ = name;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::string path_;
};

// What the game's screen must be: the reader's, and once the reader has
// read its word, the verdict for that word after it.
ScreenModel wanted(const Side& reader, const TempFile& word_file) {
  ScreenModel want = reader.screen;
  if (reader.status != -1 && WIFEXITED(reader.status)) {
    want.feed(onlcr(magic::verdict(word_file.contents())));
  }
  return want;
}

// Draws both screens until the game's is what the reader's calls for (or
// time is up), then what else comes soon after. The reader's state is
// followed meanwhile: the terminal's signals reach it at once.
void converge(Side& reader, Side& game, const TempFile& word_file) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  bool settled = false;
  while (Clock::now() < deadline) {
    reader.screen.feed(reader.pty.read_for(10));
    game.screen.feed(game.pty.read_for(10));
    reader.poll(0);
    const bool same = Side::same(game.screen, wanted(reader, word_file));
    if (same && settled) break;
    settled = same;  // the same twice in a row
  }
  reader.screen.feed(reader.pty.read_for(20));
  game.screen.feed(game.pty.read_for(20));
  reader.poll(0);
}

// Runs one sequence under one setting; every difference is a failure.
void run(const Sequence& sequence, const Setting& setting) {
  TempFile word_file;
  Side reader(LINE_READER_EXE, setting, word_file.path());
  Side game(game_program(), setting, "");
  reader.settle_until_shows("spell:");
  game.settle_until_shows("Pease enter a number");
  game.pty.type("2");
  game.settle_to(reader.screen);
  ASSERT_EQ(shown(game.screen), shown(reader.screen)) << "the prompt";

  const char erase = static_cast<char>(reader.pty.initial_modes().c_cc[VERASE]);
  for (std::size_t b = 0; b < sequence.bursts.size(); ++b) {
    std::string keys = sequence.bursts[b];
    for (char& c : keys) {
      if (c == kErase) c = erase;
    }
    SCOPED_TRACE("after burst " + std::to_string(b + 1));
    reader.pty.type(keys);
    game.pty.type(keys);
    converge(reader, game, word_file);
    // The word is read at the latest with the last burst; a game that ended
    // or stopped where the reader seems not to have: look again, longer.
    const bool last = b + 1 == sequence.bursts.size();
    game.poll(0);
    if (last || game.status != -1) {
      reader.poll(5000);
      converge(reader, game, word_file);
    }
    EXPECT_EQ(shown(game.screen), shown(wanted(reader, word_file)));

    if (reader.status == -1) {
      EXPECT_EQ(status_name(game.status), "running");
      continue;
    }
    if (WIFEXITED(reader.status)) {
      EXPECT_EQ(WEXITSTATUS(reader.status), 0);
      EXPECT_TRUE(last) << "the word was read before the last burst";
      return;
    }
    game.poll(5000);
    EXPECT_EQ(status_name(game.status), status_name(reader.status));
    if (!WIFSTOPPED(reader.status) || !WIFSTOPPED(game.status)) return;
    // Both stopped: continued, the game draws its screen again.
    reader.status = game.status = -1;
    kill(reader.pty.pid(), SIGCONT);
    kill(game.pty.pid(), SIGCONT);
    converge(reader, game, word_file);
    EXPECT_EQ(shown(game.screen), shown(reader.screen)) << "continued";
  }
  ADD_FAILURE() << "no word was read: reader " << status_name(reader.status);
}

TEST(KernelLineMode, GameReadsAWordAsTheTerminalDoes) {
  const auto all = sequences();
  const testing::TestResult& result =
      *testing::UnitTest::GetInstance()->current_test_info()->result();
  int runs = 0;
  int differ = 0;
  for (const Setting& setting : kSettings) {
    for (const Sequence& sequence : all) {
      SCOPED_TRACE(std::string(sequence.name) + " under " + setting.name);
      const int failures = result.total_part_count();
      run(sequence, setting);
      ++runs;
      if (result.total_part_count() != failures) {
        ++differ;
        std::printf("differs: %s under %s\n", sequence.name, setting.name);
      }
    }
  }
  std::printf("%d sequences in %zu settings: %d runs, %d differ\n", static_cast<int>(all.size()),
              std::size(kSettings), runs, differ);
}

}  // namespace

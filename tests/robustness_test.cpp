// The game against what is no key press and output that cannot be written:
// signals at a wait, a closed or full output, output that blocks, replies
// from the terminal, keys typed ahead of a word, words longer than the
// terminal's line, stops and continues, a terminal that cannot clear, words
// in UTF-8, standard input read-only, many inherited descriptors, and a
// signal at each instruction around the publishing of the saved modes to
// the signal handlers. Whatever happens, the terminal is left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#if defined(__linux__) && defined(__x86_64__)
#include <pty.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <utmp.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#endif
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

// ---- A signal in the moment the saved modes are published ----

#if defined(__linux__) && defined(__x86_64__)

// The address and size in `program` of the symbol whose name ends with
// `name`, from its symbol table; {0, 0} where it has none.
std::pair<unsigned long, unsigned long> symbol(const std::string& program,
                                               const std::string& name) {
  FILE* nm = popen(("nm -C -S '" + program + "' 2>/dev/null").c_str(), "r");
  if (nm == nullptr) return {0, 0};
  std::pair<unsigned long, unsigned long> found{0, 0};
  char line[1024];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    std::string entry = line;
    while (!entry.empty() && entry.back() == '\n') entry.pop_back();
    if (entry.size() < name.size() ||
        entry.compare(entry.size() - name.size(), name.size(), name) != 0) {
      continue;
    }
    std::size_t end = 0;
    found.first = std::stoul(entry, &end, 16);
    found.second = std::stoul(entry.substr(end), nullptr, 16);
  }
  pclose(nm);
  return found;
}

// Where the traced `pid` has `program` loaded: 0 for a program linked at
// fixed addresses (an ELF executable, not a position-independent one).
unsigned long load_base(pid_t pid, const std::string& program) {
  FILE* elf = std::fopen(program.c_str(), "rb");
  if (elf == nullptr) return 0;
  unsigned char header[18] = {};
  const std::size_t n = std::fread(header, 1, sizeof header, elf);
  std::fclose(elf);
  if (n < sizeof header || header[16] != 3) return 0;  // e_type (little-endian): not ET_DYN
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/maps").c_str(), "r");
  if (f == nullptr) return 0;
  char real[PATH_MAX];
  const std::string path = realpath(program.c_str(), real) != nullptr ? real : program;
  unsigned long base = 0;
  char line[1024];
  while (base == 0 && std::fgets(line, sizeof line, f) != nullptr) {
    const std::string entry = line;
    if (entry.find(path) != std::string::npos) base = std::stoul(entry, nullptr, 16);
  }
  std::fclose(f);
  return base;
}

// ptrace() takes addresses and data as pointers.
void* word(unsigned long value) {
  return reinterpret_cast<void*>(value);  // NOLINT(performance-no-int-to-ptr)
}

// The game, traced, on a pseudo-terminal of its own, stopped where it first
// comes to `stop_at` (an address in `program`).
class TracedGame {
 public:
  TracedGame(const std::string& program, unsigned long stop_at, unsigned long flag) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave_) == -1) _exit(126);
      default_signals();
      if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == -1) _exit(125);  // not allowed here
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(slave_);
    int status = 0;
    if (pid_ == -1 || waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) return;
    base_ = load_base(pid_, program);
    stop_at += base_;
    flag_ = flag + base_;
    // A breakpoint, taken out again once reached.
    errno = 0;
    const auto text =
        static_cast<unsigned long>(ptrace(PTRACE_PEEKTEXT, pid_, word(stop_at), nullptr));
    if (errno != 0) return;
    const unsigned long trap = (text & ~0xffUL) | 0xccUL;
    ptrace(PTRACE_POKETEXT, pid_, word(stop_at), word(trap));
    ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
    if (waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) return;
    user_regs_struct regs{};
    ptrace(PTRACE_GETREGS, pid_, nullptr, &regs);
    if (regs.rip != stop_at + 1) return;
    ptrace(PTRACE_POKETEXT, pid_, word(stop_at), word(text));
    regs.rip = stop_at;
    ptrace(PTRACE_SETREGS, pid_, nullptr, &regs);
    ready_ = true;
  }
  ~TracedGame() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ != -1) close(master_);
  }
  TracedGame(const TracedGame&) = delete;
  TracedGame& operator=(const TracedGame&) = delete;

  bool ready() const { return ready_; }
  long flag() const { return ptrace(PTRACE_PEEKDATA, pid_, word(flag_), nullptr) & 0xffffffffL; }
  // The next instruction's address in the program.
  unsigned long at() const {
    user_regs_struct regs{};
    ptrace(PTRACE_GETREGS, pid_, nullptr, &regs);
    return regs.rip - base_;
  }
  bool step() {
    int status = 0;
    return ptrace(PTRACE_SINGLESTEP, pid_, nullptr, nullptr) == 0 &&
           waitpid(pid_, &status, 0) == pid_ && WIFSTOPPED(status);
  }
  // Goes on with `sig` delivered at once; the status it ends with.
  int end_by(int sig) {
    int status = -1;
    ptrace(PTRACE_CONT, pid_, nullptr, word(static_cast<unsigned long>(sig)));
    while (waitpid(pid_, &status, 0) == pid_ && WIFSTOPPED(status)) {
      const unsigned long pass = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
      ptrace(PTRACE_CONT, pid_, nullptr, word(pass));
    }
    ended_ = true;
    return status;
  }
  termios modes() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
  }
  const termios& before() const { return before_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  unsigned long base_ = 0;
  unsigned long flag_ = 0;
  bool ready_ = false;
  bool ended_ = false;
  termios before_{};
};

// SIGTERM comes at each instruction around the one that publishes the saved
// modes to the handlers, in the game's first mode change: the handler sees
// exactly what the compiled code has stored so far, and must put back the
// terminal's modes whole, or leave them as they are.
TEST(PublishedModes, SignalAtEachInstructionAroundThePublishingPutsBackWholeModes) {
  const std::string program = game_program();
  const auto enter_symbol = symbol(program, "PosixPlatform::enter(console::Mode)");
  const unsigned long enter = enter_symbol.first;
  const unsigned long enter_size = enter_symbol.second;
  const unsigned long flag = symbol(program, "::g_have_saved").first;
  if (enter == 0 || flag == 0) GTEST_SKIP() << "no symbol table to find enter() in";
  // The instructions of the first mode change, up to where the flag is set.
  std::vector<unsigned long> path;
  {
    TracedGame game(program, enter, flag);
    if (!game.ready()) GTEST_SKIP() << "cannot trace the game here";
    for (path.push_back(game.at()); path.size() < 2000000 && game.flag() == 0 && game.step();) {
      path.push_back(game.at());
    }
    ASSERT_NE(game.flag(), 0) << "the saved modes were never published";
  }
  const long published = static_cast<long>(path.size()) - 1;  // steps to the flag set
  // Each run starts a little before that, at an instruction of enter()'s own
  // that comes there first.
  constexpr long kAround = 24;
  long start = std::max(0L, published - kAround);
  const auto own_first = [&](long i) {
    const unsigned long a = path[static_cast<std::size_t>(i)];
    return a >= enter && a < enter + enter_size &&
           std::find(path.begin(), path.begin() + i, a) == path.begin() + i;
  };
  while (start > 0 && !own_first(start)) --start;
  for (long at = std::max(0L, published - kAround); at <= published + kAround; ++at) {
    SCOPED_TRACE("SIGTERM " + std::to_string(at - published) + " instructions after the flag");
    TracedGame game(program, path[static_cast<std::size_t>(start)], flag);
    ASSERT_TRUE(game.ready());
    for (long i = start; i < at; ++i) ASSERT_TRUE(game.step());
    const int status = game.end_by(SIGTERM);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    const termios now = game.modes();
    EXPECT_EQ(now.c_lflag, game.before().c_lflag);
    EXPECT_EQ(now.c_iflag, game.before().c_iflag);
    EXPECT_EQ(now.c_oflag, game.before().c_oflag);
    EXPECT_EQ(now.c_cflag, game.before().c_cflag);
    if (HasFailure()) break;
  }
}

#endif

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

// The line mode keeps a line's first 4,095 characters; the rest is echoed
// and dropped. What is kept here is a magic word; the whole line is not.
TEST(LongWord, IsCutWhereTheTerminalCutsItAndJudgedAsKept) {
  GameSession game;
  const std::string kept = "A" + std::string(4093, 'b') + "a";  // 4,095 characters
  const std::string typed = kept + "ccc";
  game.press("2", kClear + kPrompt);
  game.press(typed + "\r", echo(typed) + magic_line(kept));
  game.back_to_menu();
  game.press("2", kClear + kPrompt);
  EXPECT_EQ(game.pty.read_for(150), "");  // nothing of the line was left over
  game.press("Aba\r", echo("Aba") + magic_line("Aba"));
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

// A stop that lands while the game sets its modes, after it has published the
// modes to put back and before it has set its own: the game built to stop
// itself there, at its first key wait. Once continued it takes the user's
// modes afresh, not its own: the word read echoes and ends at Enter, and the
// modes on exit are the user's.
TEST(StopAndContinue, StopWhileTheModesAreSetLeavesTheUsersModes) {
  PtySession pty(STOP_HOOK_EXE, stoppable());
  const int status = pty.wait(5000, true);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  GameSession::expect_modes_of(pty);
  kill(pty.pid(), SIGCONT);
  // The menu, then drawn again for the continue.
  const std::string menus = kFirstMenu + kClear + kFirstMenu;
  ASSERT_EQ(pty.read(menus.size()), menus);
  pty.type("2");
  ASSERT_EQ(pty.read(kClear.size() + kPrompt.size()), kClear + kPrompt);
  pty.type("Aba\r");
  const std::string verdict = echo("Aba") + kMagicAba;
  const std::string got = pty.read(verdict.size(), 1000);
  EXPECT_EQ(got, verdict) << "the word read does not echo, or Enter does not end the word";
  if (got != verdict) {
    pty.type("\n");  // Ctrl+J ends it all the same: on to the end, and the modes left there
    pty.read_for(300);
  }
  pty.type("x");
  EXPECT_EQ(pty.read(kMenuAfterScreen.size()), kMenuAfterScreen);
  pty.type("4");
  EXPECT_EQ(pty.read_to_end(), kClear);
  const int end = pty.wait();
  ASSERT_TRUE(WIFEXITED(end)) << end;
  EXPECT_EQ(WEXITSTATUS(end), 0);
  GameSession::expect_modes_of(pty);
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
  const rlim_t needed = FD_SETSIZE + 6 + PtySession::kSpareDescriptors;
  if (files.rlim_max != RLIM_INFINITY && files.rlim_max < needed) {
    GTEST_SKIP() << "cannot open " << needed << " descriptors here";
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
  // The screens come through the pipe; each key is typed once the screen
  // before it is there, so the game has the terminal's line input off.
  std::string file;
  const auto read_until = [&file, &out](const std::string& text) {
    char buf[4096];
    ssize_t n = 0;
    while (file.find(text) == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0) {
      file.append(buf, static_cast<size_t>(n));
    }
    return file.find(text) != std::string::npos;
  };
  ASSERT_TRUE(read_until("Pease enter a number between 1-4: ")) << file;
  pty.type("2");
  // The prompt is written once the word read has its mode.
  ASSERT_TRUE(read_until("Enter a Magic Word to break the spell: ")) << file;
  pty.type("Aba\r");
  EXPECT_EQ(pty.read(5), "Aba\r\n");
  pty.type("x4");
  read_until("\n\t-Aba is a magic word!");
  for (char buf[4096]; read(out[0], buf, sizeof buf) > 0;) {
  }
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

// The console of a POSIX terminal (Linux, macOS, the BSDs), with calls that
// all of them have: termios for the modes, select() to wait (macOS cannot
// poll() a terminal), and a self-pipe through which a continue wakes a wait.
//
// Modes: a key wait turns off line input, echo, signal keys, the extended
// keys and the input mappings (ICANON, ECHO, ISIG, IEXTEN, ICRNL, INLCR,
// IGNCR, IXON, ISTRIP), so Ctrl+C, Ctrl+Z, Ctrl+S and Enter arrive as bytes.
// A typed line turns off the same (the program edits and echoes it from the
// terminal's own settings, and acts on its signal and flow-control keys as
// line mode would, see line::Editor), so that lnext can quote every key.
// Output processing stays on throughout.
//
// The modes have one owner, the main flow: enter() reads the terminal's
// modes, keeps them, publishes them for the signal handlers to put back, and
// sets the program's own from them; leave() puts them back. Each does it
// inside posix::change_modes(), with every signal held: what the handlers
// do, and the rule they and the main flow keep, are in posix_signals.h.
// When the handlers wake the wait after a continue, the wait says so, and
// the core sets the modes again and draws the screen.
//
// Echo: when standard output goes elsewhere, the echo of typed text goes to
// the terminal of standard input: through that descriptor when it can be
// written, or through the terminal opened again for writing when standard
// input was opened read-only (zarvenhold </dev/tty >file).
//
// Escape sequences written: ESC [ H (cursor to the top-left cell) and ESC [ 2 J
// (blank the whole screen in the current colours), to clear the screen. A
// terminal that cannot clear (TERM unset, empty or dumb) gets no escape
// sequence: two line feeds separate the screens there, as pagers do on a
// hard-copy terminal.
#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform.h"
#include "posix_signals.h"
#include "posix_write.h"

namespace console {
namespace {

using posix::set_modes;
using posix::wait_for;
using posix::write_all;

// The terminal of standard input, for writing the echo: standard input
// itself when it can be written, or the same terminal opened for writing;
// -1 when there is none.
int terminal_for_echo() {
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  if (flags == -1) return -1;
  if ((flags & O_ACCMODE) != O_RDONLY) return STDIN_FILENO;
  struct stat in {};
  if (fstat(STDIN_FILENO, &in) != 0) return -1;
  const char* name = ttyname(STDIN_FILENO);
  for (const char* path : {name, "/dev/tty"}) {
    if (path == nullptr) continue;
    const int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd == -1) continue;
    struct stat out {};
    if (fstat(fd, &out) == 0 && out.st_rdev == in.st_rdev) return fd;
    close(fd);
  }
  return -1;
}

int special(const struct termios& t, int index) {
  const cc_t c = t.c_cc[index];
#ifdef _POSIX_VDISABLE
  if (c == static_cast<cc_t>(_POSIX_VDISABLE)) return line::kDisabled;
#endif
  return c;
}

bool flag(tcflag_t flags, tcflag_t bit) { return (flags & bit) != 0; }

// The program's own modes, for a key wait and a typed line alike: every key
// as it is typed, with no echo, no line editing and no signal or
// flow-control keys; output processing as the user had it.
struct termios every_key_as_typed(const struct termios& saved) {
  struct termios wanted = saved;
  wanted.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON);
  wanted.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
  wanted.c_cc[VMIN] = 1;
  wanted.c_cc[VTIME] = 0;
  return wanted;
}

// TERM names a terminal that knows no escape sequences.
bool cannot_clear(const char* term) {
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

#ifdef ZARVENHOLD_STOP_BEFORE_SETTING_MODES
// A build for the tests only: its first key wait stops the program between
// the publishing of the saved modes and the setting of its own, as a stop
// that lands at that instant would: the stop key's signal, which waits for
// the change to be whole, or, where STOP_HOOK_SIGNAL is STOP, one that
// nothing holds (kill -STOP, a debugger).
void stop_before_setting(Mode mode) {
  static bool stopped = false;
  if (mode != Mode::kKeys || stopped) return;
  stopped = true;
  const char* which = std::getenv("STOP_HOOK_SIGNAL");
  std::raise(which != nullptr && std::strcmp(which, "STOP") == 0 ? SIGSTOP : SIGTSTP);
}
#else
void stop_before_setting(Mode /*mode*/) {}
#endif

class PosixPlatform final : public Platform {
 public:
  PosixPlatform()
      : input_tty_(isatty(STDIN_FILENO) == 1),
        output_tty_(isatty(STDOUT_FILENO) == 1),
        dumb_(cannot_clear(std::getenv("TERM"))) {}

  bool input_is_console() const override { return input_tty_; }
  bool output_is_console() const override { return output_tty_; }
  bool edits_lines() const override { return false; }

  bool enter(Mode mode) override {  // both modes take every key as it is typed
    if (!input_tty_) return false;
    posix::install_signal_handlers();
    return posix::change_modes([this, mode](posix::ModesChange& change) {
      struct termios saved {};
      if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
      saved_ = saved;
      change.publish(saved);
      stop_before_setting(mode);
      if (set_modes(every_key_as_typed(saved)) == 0) return true;
      set_modes(saved);  // in case part of them was set
      change.withdraw();
      return false;
    });
  }

  bool leave() override {
    return posix::change_modes([](posix::ModesChange& change) {
      // After a stop a handler has put the saved modes back already, and the
      // user may have changed them since: they are left as they are.
      const bool back = change.put_back() || set_modes(change.published()) == 0;
      change.withdraw();
      return back;
    });
  }

  line::Settings line_settings() const override {
    const struct termios& t = saved_;
    line::Settings s;
    s.erase = special(t, VERASE);
    s.kill = special(t, VKILL);
    s.werase = special(t, VWERASE);
    s.lnext = special(t, VLNEXT);
    s.reprint = special(t, VREPRINT);
    s.eof = special(t, VEOF);
    s.eol = special(t, VEOL);
#ifdef VEOL2
    s.eol2 = special(t, VEOL2);
#endif
    s.intr = special(t, VINTR);
    s.quit = special(t, VQUIT);
    s.susp = special(t, VSUSP);
    s.start = special(t, VSTART);
    s.stop = special(t, VSTOP);
#ifdef VERASE2
    s.erase2 = special(t, VERASE2);
#endif
#ifdef VSTATUS
    s.status = special(t, VSTATUS);  // NOKERNINFO only governs the kernel's own status line
#endif
#ifdef VDSUSP
    s.dsusp = special(t, VDSUSP);
#endif
#ifdef ALTWERASE
    s.words = flag(t.c_lflag, ALTWERASE) ? line::Words::kAltWords : line::Words::kBlanks;
#elif !defined(__linux__)
    s.words = line::Words::kBlanks;
#endif
    s.icrnl = flag(t.c_iflag, ICRNL);
    s.igncr = flag(t.c_iflag, IGNCR);
    s.inlcr = flag(t.c_iflag, INLCR);
    s.istrip = flag(t.c_iflag, ISTRIP);
    s.ixon = flag(t.c_iflag, IXON);
    s.ixany = flag(t.c_iflag, IXANY);
#ifdef IUCLC
    s.iuclc = flag(t.c_iflag, IUCLC);
#endif
#ifdef IUTF8
    s.iutf8 = flag(t.c_iflag, IUTF8);
#endif
    s.isig = flag(t.c_lflag, ISIG);
    s.iexten = flag(t.c_lflag, IEXTEN);
    s.noflsh = flag(t.c_lflag, NOFLSH);
    s.echo = flag(t.c_lflag, ECHO);
    s.echoe = flag(t.c_lflag, ECHOE);
    s.echok = flag(t.c_lflag, ECHOK);
    s.echonl = flag(t.c_lflag, ECHONL);
#ifdef ECHOPRT
    s.echoprt = flag(t.c_lflag, ECHOPRT);
#endif
#ifdef ECHOKE
    s.echoke = flag(t.c_lflag, ECHOKE);
#endif
#ifdef ECHOCTL
    s.echoctl = flag(t.c_lflag, ECHOCTL);
#endif
    return s;
  }

  Ready wait(int timeout_ms, std::string& error) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (posix::take_continue()) return Ready::kContinued;  // came within pselect(), below
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(STDIN_FILENO, &readable);
      const int wake = posix::wake_descriptor();
      if (wake != -1) FD_SET(wake, &readable);
      long long left_us = 0;
      if (timeout_ms >= 0) {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        left_us = us.count() > 0 ? us.count() : 0;
      }
      const int nfds = (wake > STDIN_FILENO ? wake : STDIN_FILENO) + 1;
      int ready;
      if (wake != -1 || !posix::signal_handlers_installed()) {
        timeval left{static_cast<decltype(timeval::tv_sec)>(left_us / 1000000),
                     static_cast<decltype(timeval::tv_usec)>(left_us % 1000000)};
        ready = select(nfds, &readable, nullptr, nullptr, timeout_ms >= 0 ? &left : nullptr);
      } else {
        timespec left{static_cast<decltype(timespec::tv_sec)>(left_us / 1000000),
                      static_cast<decltype(timespec::tv_nsec)>(left_us % 1000000 * 1000)};
        ready = pselect(nfds, &readable, nullptr, nullptr, timeout_ms >= 0 ? &left : nullptr,
                        posix::wait_mask());
      }
      if (ready == 0) return Ready::kTimeout;
      if (ready == -1) {
        if (errno == EINTR) continue;
        error =
            std::string(wake != -1 || !posix::signal_handlers_installed() ? "select" : "pselect") +
            ": " + std::strerror(errno);
        return Ready::kGone;
      }
      if (wake != -1 && FD_ISSET(wake, &readable)) {
        posix::drain_wake();
        return Ready::kContinued;
      }
      return Ready::kInput;  // data, or the end the read reports
    }
  }

  bool read(Input& in, std::string& error) override {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        in.bytes.append(buffer, static_cast<std::size_t>(n));
        return true;
      }
      if (n == 0) return false;  // end of input
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        if (wait_for(STDIN_FILENO, false)) continue;
        error = std::string("select: ") + std::strerror(errno);
        return false;
      }
      error = std::string("read: ") + std::strerror(errno);
      return false;
    }
  }

  bool write(std::string_view text, std::string& error) override {
    return write_all(STDOUT_FILENO, text, error);
  }

  void echo(std::string_view text) override {
    // Standard output goes elsewhere; the terminal is standard input's.
    if (!echo_opened_) echo_fd_ = terminal_for_echo();
    echo_opened_ = true;
    std::string ignored;
    if (echo_fd_ != -1) write_all(echo_fd_, text, ignored);
  }

  std::string clear_text() const override { return dumb_ ? "\n\n" : "\x1b[H\x1b[2J"; }
  void clear_screen() override {}

  void raise(SignalKey key) override {
    // As the terminal does: to the whole process group.
    int sig = SIGTSTP;
    switch (key) {
      case SignalKey::kInterrupt: sig = SIGINT; break;
      case SignalKey::kQuit: sig = SIGQUIT; break;
      case SignalKey::kSuspend: sig = SIGTSTP; break;
      case SignalKey::kStatus:
#ifdef SIGINFO
        sig = SIGINFO;
        break;
#else
        return;  // no status signal on this system
#endif
    }
    kill(0, sig);
  }

 private:
  bool input_tty_;
  bool output_tty_;
  bool dumb_;
  bool echo_opened_ = false;
  int echo_fd_ = -1;
  struct termios saved_ {};
};

}  // namespace

std::unique_ptr<Platform> open_platform() { return std::make_unique<PosixPlatform>(); }

std::string program_name() {
#if defined(__GLIBC__)
  return program_invocation_short_name;
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
  return getprogname();
#else
  return "zarvenhold";
#endif
}

void write_fatal(std::string_view message) {
  std::string ignored;  // there is nowhere left to say that this failed
  write_all(STDERR_FILENO, message, ignored);
}

}  // namespace console

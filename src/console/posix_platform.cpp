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
// modes, keeps them, and sets the program's own from them; leave() puts them
// back. The signal handlers share one thing with it, the saved modes, which a
// flag publishes: it is cleared before they are written and set after, with
// signal fences between, so a handler never sees them half written.
//
// Signals: while the modes are changed, every signal whose default effect
// ends or stops the program first puts the saved modes back, then has that
// effect: the program still ends by that signal, or stops. A handler puts
// them back only while the program's process group is the terminal's
// foreground group, so a program sent to the background never changes the
// modes of the shell in front of it. The continue handler only wakes the
// wait. The main flow, woken, takes the terminal's modes afresh (the user may
// have changed them with stty while the program was stopped), sets its own
// from them, and draws the screen again; in the background that setting
// stops the program (SIGTTOU, at its default effect) before it draws
// anything, as for any program that changes the modes. A stop that the
// system drops (an orphaned process group) sends the program a continue, so
// that the wait sets its modes again all the same. Ignored signals stay
// ignored, and outside the changed modes each signal has its default effect,
// as before. The handlers call only async-signal-safe functions (tcsetattr,
// tcgetpgrp, getpgrp, sigaction, sigprocmask, sigpending, raise, write).
//
// Descriptors: select() can wait only on descriptors below FD_SETSIZE. When
// the program inherits so many that the self-pipe would lie above, it waits
// without one: a continue is then held outside the wait, and pselect() lets
// it in, atomically, only while waiting; the handler sets a flag.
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

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform.h"

namespace console {
namespace {

// ---- Shared with the signal handlers ----
// One saved termios and flags. The main flow alone writes g_saved, and only
// while g_have_saved is 0; the fences keep the compiler from moving the
// termios's words past the flag's stores.
struct termios g_saved {};                    // the modes to put back
volatile std::sig_atomic_t g_have_saved = 0;  // g_saved is published
volatile std::sig_atomic_t g_put_back = 0;    // a handler has put g_saved back
int g_wake_write = -1;  // the self-pipe's write end; -1 when the wait runs without one
int g_wake_read = -1;
volatile std::sig_atomic_t g_woken = 0;  // a continue came, when there is no self-pipe
sigset_t g_wait_mask;                    // the signals let in during a wait without one

void fence() { std::atomic_signal_fence(std::memory_order_seq_cst); }

// Main flow: makes `modes` the ones a handler puts back.
void publish_saved(const struct termios& modes) {
  g_have_saved = 0;
  fence();
  g_saved = modes;
  g_put_back = 0;
  fence();
  g_have_saved = 1;
}

// Main flow: from now on no handler puts modes back.
void withdraw_saved() {
  fence();
  g_have_saved = 0;
  fence();
}

int set_modes(const struct termios& modes) {
  int r;
  do {
    r = tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  } while (r == -1 && errno == EINTR);
  return r;
}

// Handler: puts the saved modes back, if there are any and the terminal's
// foreground is this program's process group (or the terminal is none that
// puts programs in the background: not the controlling one).
void put_back() {
  if (g_have_saved == 0) return;
  fence();
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  if (foreground != getpgrp() && !(foreground == -1 && errno == ENOTTY)) return;
  if (set_modes(g_saved) == 0) g_put_back = 1;
}

bool continue_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
}

void sigaction_default(int sig, struct sigaction* old) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, old);
}

// Has `sig`'s default effect here and now. Comes back only where that effect
// lets the program go on: after a stop, when it is continued; or at once,
// for a stop the system drops. The signal is raised while it is still held
// and then let through, so that one of its kind that came meanwhile merges
// with it: a second stop that arrived during the first one's handling must
// not stop the program again once it is continued.
void default_effect(int sig) {
  struct sigaction mine {};
  sigaction_default(sig, &mine);
  raise(sig);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  sigprocmask(SIG_BLOCK, &one, nullptr);
  sigaction(sig, &mine, nullptr);
}

extern "C" void on_ending_signal(int sig) {
  const int saved_errno = errno;
  put_back();
  default_effect(sig);  // the program ends here
  // Still here: this signal's default is to go on, on this system. The
  // wait is to set its modes again.
  if (g_put_back != 0) raise(SIGCONT);
  errno = saved_errno;
}

extern "C" void on_stop_signal(int sig) {
  const int saved_errno = errno;
  put_back();
  // SIGCONT is held while this runs: one that is pending came after this
  // stop, and has cancelled it. Stopping now would need a second continue.
  if (!continue_pending()) default_effect(sig);
  // The continue wakes the wait once this handler returns. When none came,
  // the system dropped the stop: one is sent, so that the wait sets its
  // modes again all the same.
  if (!continue_pending()) raise(SIGCONT);
  errno = saved_errno;
}

extern "C" void on_continue(int /*sig*/) {
  const int saved_errno = errno;
  if (g_wake_write == -1) {
    g_woken = 1;  // held outside the wait: this runs within pselect()
  } else {
    const char wake = 'c';
    if (write(g_wake_write, &wake, 1) == -1) {
      // Full already: a wake is waiting anyway.
    }
  }
  errno = saved_errno;
}

// The signals whose default effect ends the program.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef __linux__
    SIGIO,  // ends the program on Linux; the BSDs ignore it
#endif
};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Installs `handler` for `sig` where the signal has its default effect; an
// ignored or handled signal is left as it was.
void handle_if_default(int sig, void (*handler)(int), const sigset_t& mask, int flags) {
  struct sigaction act {};
  act.sa_handler = handler;
  act.sa_mask = mask;
  act.sa_flags = flags;
  struct sigaction old {};
  if (sigaction(sig, &act, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL) return;
  sigaction(sig, &old, nullptr);
}

// A descriptor of 3 or more, so that it is never taken for standard input,
// output or error when one of them was closed; close-on-exec, non-blocking.
int out_of_the_way(int fd) {
  if (fd < 3) {
    const int moved = fcntl(fd, F_DUPFD, 3);
    close(fd);
    fd = moved;
  }
  if (fd != -1) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return fd;
}

void install_handlers() {
  int fds[2];
  if (pipe(fds) == 0) {
    g_wake_read = out_of_the_way(fds[0]);
    g_wake_write = out_of_the_way(fds[1]);
  }
  if (g_wake_read == -1 || g_wake_write == -1 || g_wake_read >= FD_SETSIZE) {
    // No self-pipe that select() can wait on (every descriptor below
    // FD_SETSIZE is taken): a continue is held outside the wait.
    if (g_wake_read != -1) close(g_wake_read);
    if (g_wake_write != -1) close(g_wake_write);
    g_wake_read = g_wake_write = -1;
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    sigprocmask(SIG_BLOCK, &cont, &g_wait_mask);
    sigdelset(&g_wait_mask, SIGCONT);
  }
  sigset_t all;
  sigfillset(&all);
  for (const int sig : kEndingSignals) handle_if_default(sig, on_ending_signal, all, SA_RESTART);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    handle_if_default(sig, on_ending_signal, all, SA_RESTART);
  }
#endif
  sigset_t stops;
  sigemptyset(&stops);
  for (const int sig : kStopSignals) sigaddset(&stops, sig);
  sigaddset(&stops, SIGCONT);
  // Not restarted: a setting of the modes that a stop interrupted (SIGTTOU,
  // in the background) fails with EINTR, and enter() reads the modes afresh,
  // as they are once the program is continued in front.
  for (const int sig : kStopSignals) handle_if_default(sig, on_stop_signal, stops, 0);
  handle_if_default(SIGCONT, on_continue, stops, 0);
}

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

// TERM names a terminal that knows no escape sequences.
bool cannot_clear(const char* term) {
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

class PosixPlatform final : public Platform {
 public:
  PosixPlatform()
      : input_tty_(isatty(STDIN_FILENO) == 1),
        output_tty_(isatty(STDOUT_FILENO) == 1),
        dumb_(cannot_clear(std::getenv("TERM"))) {}

  bool input_is_console() const override { return input_tty_; }
  bool output_is_console() const override { return output_tty_; }
  bool edits_lines() const override { return false; }

  bool enter(Mode /*mode*/) override {  // both modes take every key as it is typed
    if (!input_tty_) return false;
    if (!handlers_installed_) install_handlers();
    handlers_installed_ = true;
    for (;;) {
      struct termios saved {};
      if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
      struct termios wanted = saved;
      wanted.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON);
      wanted.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
      wanted.c_cc[VMIN] = 1;
      wanted.c_cc[VTIME] = 0;
      saved_ = saved;
      publish_saved(saved);
      if (tcsetattr(STDIN_FILENO, TCSANOW, &wanted) == 0) return true;
      // Stopped before the modes were set (in the background): once
      // continued, the modes read may be out of date. Read them again.
      const bool stopped = errno == EINTR;
      if (!stopped) set_modes(saved);  // in case part of them was set
      withdraw_saved();
      if (!stopped) return false;
    }
  }

  bool leave() override {
    // After a stop a handler has put the saved modes back already, and the
    // user may have changed them since: they are left as they are.
    int r = 0;
    do {
      if (g_put_back != 0) break;
      r = tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    } while (r == -1 && errno == EINTR);
    withdraw_saved();
    return r == 0;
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

  Ready wait(int timeout_ms) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (g_woken != 0) {  // set only within pselect(), below
        g_woken = 0;
        return Ready::kContinued;
      }
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(STDIN_FILENO, &readable);
      if (g_wake_read != -1) FD_SET(g_wake_read, &readable);
      long long left_us = 0;
      if (timeout_ms >= 0) {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        left_us = us.count() > 0 ? us.count() : 0;
      }
      const int nfds = (g_wake_read > STDIN_FILENO ? g_wake_read : STDIN_FILENO) + 1;
      int ready;
      if (g_wake_read != -1 || !handlers_installed_) {
        timeval left{static_cast<decltype(timeval::tv_sec)>(left_us / 1000000),
                     static_cast<decltype(timeval::tv_usec)>(left_us % 1000000)};
        ready = select(nfds, &readable, nullptr, nullptr, timeout_ms >= 0 ? &left : nullptr);
      } else {
        timespec left{static_cast<decltype(timespec::tv_sec)>(left_us / 1000000),
                      static_cast<decltype(timespec::tv_nsec)>(left_us % 1000000 * 1000)};
        ready = pselect(nfds, &readable, nullptr, nullptr, timeout_ms >= 0 ? &left : nullptr,
                        &g_wait_mask);
      }
      if (ready == 0) return Ready::kTimeout;
      if (ready == -1) {
        if (errno == EINTR) continue;
        return Ready::kGone;
      }
      if (g_wake_read != -1 && FD_ISSET(g_wake_read, &readable)) {
        char drained[64];
        while (::read(g_wake_read, drained, sizeof drained) > 0) {
        }
        return Ready::kContinued;
      }
      return Ready::kInput;  // data, or the end the read reports
    }
  }

  bool read(Input& in) override {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        in.bytes.append(buffer, static_cast<std::size_t>(n));
        return true;
      }
      if (n == -1 && errno == EINTR) continue;
      if (n == -1 && errno == EAGAIN && wait_for(STDIN_FILENO, false)) continue;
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
  // Writes all of `text` to `fd`; false on failure, with the reason in `error`.
  static bool write_all(int fd, std::string_view text, std::string& error) {
    while (!text.empty()) {
      const ssize_t n = ::write(fd, text.data(), text.size());
      if (n > 0) {
        text.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n == -1 && errno == EINTR) continue;
      if (n == -1 && errno == EAGAIN && wait_for(fd, true)) continue;
      error = n == 0 ? "nothing was written" : std::strerror(errno);
      return false;
    }
    return true;
  }

  // For a descriptor left non-blocking by someone else: waits until it is
  // ready; false if it cannot be waited for.
  static bool wait_for(int fd, bool to_write) {
    if (fd >= FD_SETSIZE) return false;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    int r;
    do {
      r = select(fd + 1, to_write ? nullptr : &set, to_write ? &set : nullptr, nullptr, nullptr);
    } while (r == -1 && errno == EINTR);
    return r > 0;
  }

  bool input_tty_;
  bool output_tty_;
  bool dumb_;
  bool handlers_installed_ = false;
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

}  // namespace console

// The signal side of the POSIX terminal backend (see posix_signals.h).
//
// The saved modes are published by a flag, only inside change_modes(), with
// every signal held: a handler sees them whole or not at all. A handler puts
// them back, then has its signal's default effect: the program still ends by
// that signal, or stops. The main flow, woken by the continue, takes the
// terminal's modes afresh (the user may have changed them with stty while
// the program was stopped), sets its own from them, and draws the screen
// again. Ignored signals stay ignored, but for SIGCONT, which is always
// heard; outside the changed modes each signal has its default effect, as
// before.
// The handlers call only async-signal-safe functions (tcsetattr, tcgetpgrp,
// getpgrp, sigaction, sigprocmask, sigpending, raise, write).
//
// Held signals and the background: with SIGTTOU held the terminal lets a
// program in the background set its modes. So change_modes() holds the
// signals only in the foreground; in the background it first sets the modes
// as they are, the signals let in, and the terminal stops the program there
// (SIGTTOU, at its default effect, as for any program that changes the
// modes) until it is continued. Only SIGSTOP can move it to the background
// while the signals are held (then bg): so it looks again once the change is
// made, and if it is in the background now, it puts the user's modes back
// and goes round again, where the terminal stops it.
//
// Descriptors: select() can wait only on descriptors below FD_SETSIZE. When
// the program inherits so many that the self-pipe would lie above, it waits
// without one: a continue is held outside the wait, and pselect() lets it
// in, atomically, only while waiting; the handler sets a flag.
#include "posix_signals.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace console::posix {
namespace {

// Shared by the main flow and the handlers: one saved termios and flags.
// The main flow writes them only with every signal held (ModesChange); the
// fences keep the compiler from moving its stores past the letting in.
struct termios g_saved {};                    // the modes to put back
volatile std::sig_atomic_t g_have_saved = 0;  // g_saved is published
volatile std::sig_atomic_t g_put_back = 0;    // a handler has put g_saved back
int g_wake_write = -1;  // the self-pipe's write end; -1 when the wait runs without one
int g_wake_read = -1;
volatile std::sig_atomic_t g_woken = 0;  // a continue came, when there is no self-pipe
sigset_t g_wait_mask;                    // the signals let in during a wait without one
bool g_installed = false;                // by the main flow

void fence() { std::atomic_signal_fence(std::memory_order_seq_cst); }

// The terminal's foreground is this program's process group, or the
// terminal is none that puts programs in the background (not the
// controlling one). Async-signal-safe.
bool in_front() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground == getpgrp() || (foreground == -1 && errno == ENOTTY);
}

// Handler: puts the saved modes back, if there are any and the program is in
// front.
void put_back() {
  if (g_have_saved == 0) return;
  fence();
  if (in_front() && set_modes(g_saved) == 0) g_put_back = 1;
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

}  // namespace

ModesChange::ModesChange() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before_);
}

ModesChange::~ModesChange() {
  fence();
  sigprocmask(SIG_SETMASK, &before_, nullptr);
}

void ModesChange::publish(const struct termios& modes) {
  g_saved = modes;
  g_put_back = 0;
  fence();
  g_have_saved = 1;
}

void ModesChange::withdraw() { g_have_saved = 0; }

const struct termios& ModesChange::published() const { return g_saved; }

bool ModesChange::put_back() const { return g_put_back != 0; }

// A stop that nothing holds (SIGSTOP) came during the change, and the
// program was continued in the background (bg): with SIGTTOU held, the
// terminal took the modes from there, under the shell in front. The user's
// go back at once; the change is to be made again, once in front.
bool ModesChange::undo_in_background() {
  if (g_have_saved == 0) return false;  // the user's modes are set already
  set_modes(g_saved);
  withdraw();
  return true;
}

bool change_modes(const std::function<bool(ModesChange&)>& change) {
  bool let_through = false;  // the terminal takes modes from the background (SIGTTOU ignored)
  for (;;) {
    {
      ModesChange held;
      if (let_through) return change(held);
      if (in_front()) {
        const bool done = change(held);
        // Still in front: the change was made there (nothing held could
        // have moved the program meanwhile, but a stop nothing holds).
        if (in_front() || !held.undo_in_background()) return done;
      }
    }
    // In the background: the modes set as they are stop the program until
    // it is continued (the call then fails with EINTR: the stop handler does
    // not restart it), and it looks again.
    struct termios now {};
    if (tcgetattr(STDIN_FILENO, &now) != 0) return false;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &now) == 0) {
      let_through = true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

int set_modes(const struct termios& modes) {
  int r;
  do {
    r = tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  } while (r == -1 && errno == EINTR);
  return r;
}

void install_signal_handlers() {
  if (g_installed) return;
  g_installed = true;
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
  // in the background) fails with EINTR, and change_modes() looks again
  // whether the program is in front.
  for (const int sig : kStopSignals) handle_if_default(sig, on_stop_signal, stops, 0);
  // A continue is always heard, whatever the program inherited: a parent
  // that ignores SIGCONT passes that on across exec, and the program, never
  // told it was continued, would neither set its modes again nor draw.
  struct sigaction cont {};
  cont.sa_handler = on_continue;
  cont.sa_mask = stops;
  sigaction(SIGCONT, &cont, nullptr);
}

bool signal_handlers_installed() { return g_installed; }

int wake_descriptor() { return g_wake_read; }

const sigset_t* wait_mask() { return &g_wait_mask; }

bool take_continue() {
  if (g_woken == 0) return false;
  g_woken = 0;
  return true;
}

void drain_wake() {
  char drained[64];
  while (read(g_wake_read, drained, sizeof drained) > 0) {
  }
}

}  // namespace console::posix

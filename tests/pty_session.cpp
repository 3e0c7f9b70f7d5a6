/*
 * Runs a program under test on a pseudo-terminal pair and drives it from the master side. The
 * constructor sets the terminal's size and modes, records `initial_modes_`, then forks; the child
 * arranges its session, descriptors, environment, limits and signals before `execl`. The parent
 * keeps only the master. `type` writes to the master, the read calls wait on it with `select`
 * until a deadline, and `wait` polls `waitpid`. The destructor kills and reaps the child unless
 * `wait` has already seen it end. After `hang_up`, `master_` is -1 and every read returns empty at
 * once.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

// openpty() and login_tty(): where each system declares them.
#if defined(ZARVENHOLD_HAVE_PTY_H)
#include <pty.h>
#include <utmp.h>
#elif defined(ZARVENHOLD_HAVE_UTIL_H)
#include <util.h>
#elif defined(ZARVENHOLD_HAVE_LIBUTIL_H)
#include <libutil.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

void default_signals() {
  // Ignored dispositions and blocked signals survive `exec`, so both the dispositions and the mask
  // are reset.
  for (int sig = 1; sig < NSIG; ++sig) {
    signal(sig, SIG_DFL);  // SIGKILL and SIGSTOP refuse, and need not
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

namespace {

// In a session leader whose controlling terminal is standard input: forks;
// the child comes back from here as the job, in the foreground; the leader
// stays to follow it, and ends as it ends.
void run_as_job() {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // it may end by SIGQUIT as the job did
  const pid_t job = fork();
  // 126 marks a failure in setting up, apart from 127 for a failed `execl`.
  if (job == -1) _exit(126);
  if (job == 0) {
    setpgid(0, 0);
    // `tcsetpgrp` from a group that is not yet in the foreground raises SIGTTOU, which would stop
    // the job; it is blocked around the call.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, nullptr);
    tcsetpgrp(STDIN_FILENO, getpid());
    sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
    return;
  }
  // Both sides call `setpgid`, so the group exists before `kill(-job, ...)` whichever process runs
  // first.
  setpgid(job, job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) == -1) {
      if (errno == EINTR) continue;
      _exit(126);
    }
    if (WIFSTOPPED(status)) {
      raise(SIGSTOP);  // seen by the test; its SIGCONT comes here
      kill(-job, SIGCONT);
      continue;
    }
    // The leader still has the test's dispositions, so the signal is reset first; the test then
    // sees the same WTERMSIG the job ended by.
    if (WIFSIGNALED(status)) {
      signal(WTERMSIG(status), SIG_DFL);
      raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
  }
}

}  // namespace

PtySession::PtySession(const std::string& program, const Options& options) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) == -1)
    throw std::runtime_error("openpty failed");
#ifdef IUTF8
  // As a terminal window in a UTF-8 locale sets it.
  termios modes{};
  tcgetattr(slave, &modes);
  if (options.utf8) modes.c_iflag |= IUTF8;
  tcsetattr(slave, TCSANOW, &modes);
#endif
  // Applied after IUTF8, so a custom change can override it.
  if (options.modes != nullptr) {
    termios changed{};
    tcgetattr(slave, &changed);
    options.modes(changed);
    tcsetattr(slave, TCSANOW, &changed);
  }
  // Read after every change, so it is the baseline the tests compare the modes on exit against.
  tcgetattr(slave, &initial_modes_);
  pid_ = fork();
  if (pid_ == -1) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(master_);
    if (options.own_session) {
      if (login_tty(slave) == -1) _exit(126);
      if (options.job_control) run_as_job();
    } else {
      setpgid(0, 0);
      // Still in the test's session, so the slave is not its controlling terminal.
      for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
      close(slave);
    }
    // kTerminal (-1) leaves standard output on the terminal, kClosed (-2) closes it, and any
    // descriptor from 0 up replaces it.
    if (options.output == kClosed) close(STDOUT_FILENO);
    if (options.output >= 0) dup2(options.output, STDOUT_FILENO);
    for (const std::string& change : options.environment) {
      const auto eq = change.find('=');
      if (eq == std::string::npos) {
        unsetenv(change.c_str());
      } else {
        setenv(change.substr(0, eq).c_str(), change.substr(eq + 1).c_str(), 1);
      }
    }
    // Opening the terminal again by name gives a read-only descriptor on the same terminal.
    if (options.read_only_input) {
      const char* name = ttyname(STDIN_FILENO);
      const int input = name == nullptr ? -1 : open(name, O_RDONLY);
      if (input == -1 || dup2(input, STDIN_FILENO) == -1) _exit(126);
      close(input);
    }
    if (options.open_descriptors_to >= 3) {
      rlimit files{};
      getrlimit(RLIMIT_NOFILE, &files);
      // For example, with `open_descriptors_to` at 1029 the soft limit becomes at least 1029 + 1 +
      // 32 = 1062; a hard limit below that makes `setrlimit` fail.
      const auto needed = static_cast<rlim_t>(options.open_descriptors_to) + 1 + kSpareDescriptors;
      if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < needed) files.rlim_cur = needed;
      if (setrlimit(RLIMIT_NOFILE, &files) == -1) _exit(126);
      const int null = open("/dev/null", O_RDONLY);
      for (int fd = 3; fd <= options.open_descriptors_to; ++fd) {
        // The descriptor for /dev/null takes one of the slots itself, so it is skipped.
        if (fd != null && dup2(null, fd) == -1) _exit(126);
      }
    }
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would leave a core file
    // Done after the other setup and before `ignore_hangup`, so that SIGHUP stays ignored.
    default_signals();
    if (options.ignore_hangup) signal(SIGHUP, SIG_IGN);
#ifdef __linux__
    if (options.cpu >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(options.cpu, &one);
      sched_setaffinity(0, sizeof one, &one);
    }
#endif
    // A null pointer here ends the argument list after the program's name.
    const char* argument = options.argument.empty() ? nullptr : options.argument.c_str();
    execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  // Once the child's copies close too, reads on the master fail with EIO, which ends `read`.
  close(slave);
}

PtySession::~PtySession() {
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ != -1) close(master_);
}

void PtySession::type(std::string_view bytes) {
  while (!bytes.empty()) {
    // `write` may take only part of the bytes; the loop writes the rest.
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n <= 0) {
      if (n == -1 && errno == EINTR) continue;
      throw std::runtime_error("typing into the terminal failed");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string PtySession::read(std::size_t n, int timeout_ms) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (got.size() < n && master_ != -1) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // select(), not poll(): macOS cannot poll a terminal.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(master_, &readable);
    // For example, 2500 ms left gives 2 s and 500000 µs.
    timeval wait{static_cast<decltype(timeval::tv_sec)>(left.count() / 1000),
                 static_cast<decltype(timeval::tv_usec)>(left.count() % 1000 * 1000)};
    // A timeout or an interruption loops back, and the deadline check ends it.
    if (select(master_ + 1, &readable, nullptr, nullptr, &wait) <= 0) continue;
    char buf[4096];
    // Never asks for more than is still wanted, so at most `n` bytes are returned.
    const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;  // EIO: the program has closed the terminal
    got.append(buf, static_cast<std::size_t>(r));
  }
  return got;
}

std::string PtySession::read_to_end(int timeout_ms) {
  // Half the largest `size_t` means no byte limit, so only the deadline or the terminal's close
  // ends the read.
  return read(static_cast<std::size_t>(-1) / 2, timeout_ms);
}

std::string PtySession::read_for(int ms) { return read(static_cast<std::size_t>(-1) / 2, ms); }

int PtySession::wait(int timeout_ms, bool stopped_too) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG | (stopped_too ? WUNTRACED : 0));
    if (r == pid_) {
      // A stopped child is still unreaped, so the destructor will still kill it.
      if (!WIFSTOPPED(status)) reaped_ = true;
      return status;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

termios PtySession::modes() const {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

void PtySession::hang_up() {
  close(master_);
  master_ = -1;
}

std::string onlcr(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

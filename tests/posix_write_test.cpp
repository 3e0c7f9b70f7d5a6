// Writing whole to a descriptor while signals interrupt the write: what the
// last message of a program going down must survive. A pipe that is full
// blocks the write; a timer's signal, handled without SA_RESTART, then
// interrupts it, again and again, while a slow reader empties the pipe.
#include "posix_write.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t g_interruptions = 0;

extern "C" void count_interruption(int /*sig*/) { g_interruptions = g_interruptions + 1; }

// Reads everything from `fd` until its end, a little at a time.
std::string read_slowly(int fd) {
  std::string got;
  char buffer[4096];
  for (;;) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return got;
    }
  }
}

TEST(PosixWrite, TextComesWholeThroughWritesThatSignalsInterrupt) {
  struct sigaction act {};
  act.sa_handler = count_interruption;
  sigemptyset(&act.sa_mask);
  act.sa_flags = 0;  // not restarted: a write blocked on the pipe fails with EINTR
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGALRM, &act, &old), 0);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The reader takes no signal: they all interrupt the writer.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
  std::string got;
  std::thread reader([&got, fd = fds[0]] { got = read_slowly(fd); });
  pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);

  std::string text;
  for (int i = 0; text.size() < 1000000; ++i) text += "line " + std::to_string(i) + "\n";
  g_interruptions = 0;
  itimerval every_ms{{0, 1000}, {0, 1000}};
  setitimer(ITIMER_REAL, &every_ms, nullptr);
  std::string error;
  const bool written = console::posix::write_all(fds[1], text, error);
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  sigaction(SIGALRM, &old, nullptr);

  EXPECT_TRUE(written) << error;
  EXPECT_GT(g_interruptions, 0) << "no signal came during the write: the test proves nothing";
  EXPECT_EQ(got.size(), text.size());
  EXPECT_TRUE(got == text) << "the text came out of order or with holes";
}

}  // namespace

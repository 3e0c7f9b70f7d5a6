/*
 * Writes text whole to a descriptor. write_all loops on write(), resuming after partial writes and
 * EINTR, and on EAGAIN calls wait_for, which blocks in select() until the descriptor is ready,
 * then writes again.
 */
#include "posix_write.h"

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace console::posix {

bool write_all(int fd, std::string_view text, std::string& error) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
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

bool wait_for(int fd, bool to_write) {
  // select() cannot watch a descriptor at or past FD_SETSIZE, so such a descriptor fails here and
  // write_all reports failure.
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

}  // namespace console::posix

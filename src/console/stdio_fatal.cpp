// The last message as the program goes down, for the consoles where no
// signal interrupts a write (Windows, a web page): to the C library's
// standard error, flushed at once. The POSIX backend has its own, which a
// signal cannot cut short.
#include <cstdio>

#include "platform.h"

namespace console {

void write_fatal(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fflush(stderr);
}

}  // namespace console

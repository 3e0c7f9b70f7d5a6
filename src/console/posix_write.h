// Writing to a POSIX descriptor, whole: a write that a signal interrupts, or
// that takes only part of the text, is taken up where it stopped; on a
// descriptor someone left non-blocking it waits until it can go on. The
// terminal's output and echo go this way, and so does the last message of a
// program going down, which a signal may well interrupt then.
#pragma once

#include <string>
#include <string_view>

namespace console::posix {

// Writes all of `text` to `fd`; false on failure, with the reason in `error`.
bool write_all(int fd, std::string_view text, std::string& error);

// For a descriptor left non-blocking by someone else: waits until it can be
// read (or written, `to_write`); false if it cannot be waited for.
bool wait_for(int fd, bool to_write);

}  // namespace console::posix

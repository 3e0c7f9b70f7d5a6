// The console facade: std::cout and std::cin on top of the console core, and
// the game's getch(), clrscr() and word read. The platform's console is
// opened before main runs and released when the process ends.
#include "console.h"

#include <cstdlib>
#include <iostream>
#include <memory>

#include "core.h"
#include "platform.h"

namespace {

// std::cout's buffer: the core holds the text until the next wait.
class OutputBuffer : public std::streambuf {
 public:
  explicit OutputBuffer(console::Core& core) : core_(core) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char ch = traits_type::to_char_type(c);
      core_.write(std::string_view(&ch, 1));
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    core_.write(std::string_view(s, static_cast<std::size_t>(n)));
    return n;
  }
  int sync() override { return core_.flush() ? 0 : -1; }

 private:
  console::Core& core_;
};

// std::cin's buffer: one typed line at a time, edited and echoed.
class InputBuffer : public std::streambuf {
 public:
  explicit InputBuffer(console::Core& core) : core_(core) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!core_.read_line(line_) || line_.empty()) return traits_type::eof();
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(line_.front());
  }

 private:
  console::Core& core_;
  std::string line_;
};

// Installed in std::cout and std::cin before main runs, removed at exit
// after the last text is delivered.
struct Console {
  std::unique_ptr<console::Platform> platform = console::open_platform();
  console::Core core{*platform};
  OutputBuffer out{core};
  InputBuffer in{core};
  std::streambuf* old_out = std::cout.rdbuf(&out);
  std::streambuf* old_in = std::cin.rdbuf(&in);

  ~Console() {
    const bool reported = !core.failure().empty();  // by the program, as it ended
    const bool delivered = core.flush();
    std::cout.rdbuf(old_out);
    std::cin.rdbuf(old_in);
    if (!delivered && !reported) {
      // The last screen was not written: the program did not do its work,
      // whatever status it was about to end with.
      console::write_fatal(console::program_name() + ": " + core.failure() + "\n");
      std::_Exit(1);
    }
  }
} g_console;

}  // namespace

int getch() { return g_console.core.getch(); }

void clrscr() { g_console.core.clrscr(); }

std::string read_word() {
  // One line mode from before the prompt goes out to the word, blank lines
  // and all.
  struct Held {
    console::Core& core;
    explicit Held(console::Core& c) : core(c) { core.begin_word(); }
    ~Held() { core.end_word(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
  } held(g_console.core);
  std::cout.flush();
  std::cin.clear();  // end of input ends one word read, not all that follow
  std::string word;
  std::cin >> word;
  return word;
}

std::string console_failure() { return g_console.core.failure(); }

void write_error(const std::string& text) {
  std::cout.flush();  // the screen so far comes first
  console::write_fatal(text);
}

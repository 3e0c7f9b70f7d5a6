#include "core.h"

#include <utility>

namespace console {
namespace {

constexpr const char* kNoTerminal = "no terminal to read keys from";

}  // namespace

// A console mode for the length of a scope: the previous modes come back
// exactly once, by leave() or at the end of the scope; or, for a scope that
// holds the mode, when the core leaves it. A mode already entered and held
// is taken as it is.
class Core::ModeScope {
 public:
  ModeScope(Core& core, Mode mode, bool hold) : core_(core), hold_(hold) {
    if (core_.mode_ == mode) return;
    core_.leave_mode();
    if (core_.platform_.enter(mode)) core_.mode_ = mode;
  }
  ~ModeScope() {
    if (!hold_) leave();
  }
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;

  bool entered() const { return core_.mode_.has_value(); }
  bool leave() { return core_.leave_mode(); }

 private:
  Core& core_;
  bool hold_;
};

// ---- Screen ----

void Screen::clear(std::string_view clear_text) {
  pending_ += clear_text;
  screen_start_ = pending_.size();
}

void Screen::delivered() {
  if (!keep_) {
    pending_.clear();
    return;
  }
  if (screen_start_ != std::string::npos) {
    shown_.assign(pending_, screen_start_);
    screen_start_ = std::string::npos;
  } else {
    shown_ += pending_;
  }
  pending_.clear();
}

void Screen::redraw(std::string_view clear_text) {
  if (!keep_) return;
  const std::string screen = current();
  pending_.assign(clear_text).append(screen);
  screen_start_ = clear_text.size();
}

std::string Screen::current() const {
  // What was shown since the last clear and what follows it; or, when a
  // clear is still on its way, what follows that clear.
  return screen_start_ == std::string::npos ? shown_ + pending_ : pending_.substr(screen_start_);
}

int Screen::column() const {
  const std::string screen = current();
  int column = 0;
  for (std::size_t i = screen.find_last_of('\n') + 1; i < screen.size(); ++i) {
    const char c = screen[i];
    if (c == '\t') {
      column = (column / 8 + 1) * 8;
    } else if (c == '\b') {
      column = column > 0 ? column - 1 : 0;
    } else if (c == '\r') {
      column = 0;
    } else if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
      ++column;  // a character, counted at its first byte
    }
  }
  return column;
}

// ---- Core ----

Core::Core(Platform& platform) : platform_(platform) {
  if (!platform_.output_is_console()) screen_.keep_nothing();
}

void Core::write(std::string_view text) {
  if (!output_failed_) screen_.add(text);
}

bool Core::flush() {
  if (output_failed_) return false;
  if (screen_.pending().empty()) return true;
  std::string error;
  if (!platform_.write(screen_.pending(), error)) {
    output_failed_ = true;
    fail("cannot write to standard output: " + error);
    return false;
  }
  screen_.delivered();
  return true;
}

int Core::fail(const std::string& why) {
  if (failure_.empty()) failure_ = why;
  return -1;
}

int Core::getch() {
  if (second_code_ >= 0) return std::exchange(second_code_, -1);
  if (!failure_.empty()) return -1;
  ModeScope keys(*this, Mode::kKeys, false);
  // The screen goes out once keys are taken raw, so a key pressed as soon as
  // it shows is neither echoed nor held for a line.
  if (!flush()) return -1;
  if (!keys.entered()) return fail(kNoTerminal);
  keys::Key key;
  const bool got = next_key(key);
  if (!keys.leave()) return fail("cannot put the terminal's modes back");
  if (!got) return fail(kNoTerminal);  // unless output failed first: that is kept
  if (key.second >= 0) second_code_ = key.second;
  return key.code;
}

bool Core::next_key(keys::Key& key) {
  for (;;) {
    while (!events_.empty()) {
      const auto mapped = keys::map_console_key(events_.front());
      events_.pop_front();
      if (mapped) {
        key = *mapped;
        return true;
      }
    }
    const auto r = typed_.next(true);
    if (r.status == keys::Decoder::Status::kKey) {
      key = r.key;
      return true;
    }
    if (r.status == keys::Decoder::Status::kEmpty) {
      if (read_more(-1) != Got::kInput) return false;
      continue;
    }
    // The bytes so far may be the start of a longer key: wait a little for
    // the rest, then decide them as they stand.
    const Got got = read_more(keys::kEscWaitMs);
    if (got != Got::kInput && decide_pending(key)) return true;
    if (got == Got::kGone) return false;
  }
}

bool Core::decide_pending(keys::Key& key) {
  const auto r = typed_.next(false);
  if (r.status != keys::Decoder::Status::kKey) return false;
  key = r.key;
  return true;
}

Core::Got Core::read_more(int timeout_ms) {
  for (;;) {
    const Ready ready = platform_.wait(timeout_ms);
    if (ready == Ready::kTimeout) return Got::kTimeout;
    if (ready == Ready::kGone) return Got::kGone;
    if (ready == Ready::kContinued) {
      // Back from a stop: the user may have changed the modes meanwhile, and
      // the shell has written over the screen. The mode is set afresh first
      // (in the background that stops the program again, before it draws
      // anything), then the screen drawn again, once for continues that
      // came while the mode was being set.
      ++continues_;
      do {
        if (!renew_mode()) return Got::kGone;
      } while (platform_.wait(0) == Ready::kContinued);
      screen_.redraw(platform_.clear_text());
      if (!flush()) return Got::kGone;
      continue;
    }
    Input in;
    if (!platform_.read(in)) return Got::kGone;
    typed_.push(in.bytes);
    events_.insert(events_.end(), in.events.begin(), in.events.end());
    return Got::kInput;
  }
}

void Core::clrscr() {
  if (!platform_.output_is_console()) return;
  const std::string text = platform_.clear_text();
  if (!text.empty()) {
    screen_.clear(text);
    return;
  }
  flush();
  platform_.clear_screen();
  screen_.clear("");
}

bool Core::leave_mode() {
  if (!mode_) return true;
  mode_.reset();
  return platform_.leave();
}

bool Core::renew_mode() {
  if (!mode_) return true;
  const Mode mode = *mode_;
  if (!leave_mode() || !platform_.enter(mode)) return false;
  mode_ = mode;
  return true;
}

void Core::begin_word() {
  word_held_ = true;
  if (!mode_ && platform_.input_is_console() && platform_.enter(Mode::kLine)) mode_ = Mode::kLine;
}

void Core::end_word() {
  word_held_ = false;
  leave_mode();
}

bool Core::read_line(std::string& line) {
  if (platform_.input_is_console() && !platform_.edits_lines()) return edit_line(line);
  // Nobody can see a prompt that could not be written: no word is typed.
  if (!flush()) return false;
  if (!platform_.input_is_console()) return read_plain(line);
  ModeScope mode(*this, Mode::kLine, word_held_);
  return read_as_is(line);
}

bool Core::read_plain(std::string& line) {
  if (!typed_.empty()) {
    line = typed_.pending();
    typed_.clear();
    return true;
  }
  return read_as_is(line);
}

bool Core::read_as_is(std::string& line) {
  Input in;
  if (!platform_.read(in)) return false;
  line = std::move(in.bytes);
  return true;
}

bool Core::edit_line(std::string& line) {
  ModeScope mode(*this, Mode::kLine, word_held_);
  // The prompt goes out once the typing is the program's to echo, so that a
  // key pressed as soon as it shows is echoed once.
  if (!flush()) return false;
  if (!mode.entered()) return read_plain(line);
  line::Settings settings = platform_.line_settings();
  line::Editor editor(settings, screen_.column());
  int continues = continues_;
  for (;;) {
    std::string echo;
    const auto result = editor.feed(typed_.pending(), echo);
    typed_.drop(result.used);
    if (!show_echo(echo)) return false;  // no one sees the typing
    switch (result.event) {
      case line::Event::kLine: line = editor.take_line(); return true;
      case line::Event::kEndOfInput: return false;
      case line::Event::kInterrupt:
      case line::Event::kQuit:
      case line::Event::kSuspend: {
        // The terminal drops what was typed after a signal key, unless told not to.
        if (!settings.noflsh) typed_.clear();
        const auto key = result.event == line::Event::kInterrupt ? SignalKey::kInterrupt
                         : result.event == line::Event::kQuit    ? SignalKey::kQuit
                                                                 : SignalKey::kSuspend;
        platform_.raise(key);
        continue;
      }
      case line::Event::kNone: break;
    }
    if (read_more(-1) != Got::kInput) return false;
    if (continues != continues_) {
      // The user may have changed the line settings while stopped.
      continues = continues_;
      settings = platform_.line_settings();
      editor.set_settings(settings);
    }
  }
}

bool Core::show_echo(const std::string& echo) {
  if (echo.empty()) return true;
  if (!platform_.output_is_console()) {
    platform_.echo(echo);
    return true;
  }
  // In line with the screen, so that the echo comes after the prompt and is
  // drawn again with it after a stop.
  screen_.add(echo);
  return flush();
}

}  // namespace console

#include "core.h"

#include <utility>
#include <vector>

#include "columns.h"

namespace console {
namespace {

constexpr const char* kNoTerminal = "no terminal to read keys from";

// The column (0-based) where text written from `column` leaves the cursor.
int advance(int column, std::string_view text, bool utf8) {
  for (const char ch : text) column = columns::after(column, static_cast<unsigned char>(ch), utf8);
  return column;
}

// What the line editor makes of the bytes typed so far: how many it took, the
// echo, the signal keys found, and what ended the run (a line, the end of
// input, or kNone: the bytes ran out).
struct Edited {
  std::size_t used = 0;
  std::string echo;
  std::vector<SignalKey> signals;
  line::Event event = line::Event::kNone;
};

// What has arrived is taken whole before a signal key in it takes effect:
// the terminal, too, takes all it received, and echoes it, whatever becomes
// of the program. Output stopped by the stop key cannot hold the game's own
// screen: the end of the read restarts it.
Edited edit(line::Editor& editor, std::string_view typed) {
  Edited edited;
  for (;;) {
    const line::Editor::Result r = editor.feed(typed.substr(edited.used), edited.echo);
    edited.used += r.used;
    if (r.event != line::Event::kSignal) {
      edited.event = r.event;
      break;
    }
    edited.signals.push_back(r.signal);
  }
  if (edited.event == line::Event::kLine || edited.event == line::Event::kEndOfInput) {
    editor.restart_output(edited.echo);
  }
  return edited;
}

}  // namespace

// A console mode for the length of a scope: the previous modes come back
// exactly once, by leave() or at the end of the scope; or, for a scope that
// holds the mode, when the core leaves it. A mode already entered and held
// is taken as it is.
class Core::ModeScope {
 public:
  ModeScope(Core& core, Mode mode, bool hold) : core_(core), hold_(hold) { core_.enter_mode(mode); }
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
    shown_column_[0] = shown_column_[1] = 0;
  } else {
    shown_ += pending_;
  }
  pending_.clear();
  if (shown_.size() > 2 * kKept) trim();
}

// Keeps the last kKept bytes of the screen (from a whole UTF-8 character
// on), and where they start on their line for column().
void Screen::trim() {
  std::size_t cut = shown_.size() - kKept;
  while (cut < shown_.size() && (static_cast<unsigned char>(shown_[cut]) & 0xc0U) == 0x80) ++cut;
  const std::string_view gone = std::string_view(shown_).substr(0, cut);
  shown_column_[0] = advance(shown_column_[0], gone, false);
  shown_column_[1] = advance(shown_column_[1], gone, true);
  shown_.erase(0, cut);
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

int Screen::column(bool utf8) const {
  // The text after the last line end: found from the end, without copying
  // the screen, so that the cost is the last line's length only.
  const bool clear_pending = screen_start_ != std::string::npos;
  const std::string_view pending =
      std::string_view(pending_).substr(clear_pending ? screen_start_ : 0);
  const std::string_view shown = clear_pending ? std::string_view() : std::string_view(shown_);
  auto after_line_end = [](std::string_view text) {
    const std::size_t end = text.find_last_of("\r\n");
    return end == std::string_view::npos ? text : text.substr(end + 1);
  };
  const std::string_view last = after_line_end(pending);
  // Counted as the terminal's output processing counts them.
  int column = 0;
  if (last.size() == pending.size() && !clear_pending) {
    const std::string_view line = after_line_end(shown);
    if (line.size() == shown.size()) column = shown_column_[utf8 ? 1 : 0];
    column = advance(column, line, utf8);
  }
  return advance(column, last, utf8);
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
    if (!keys_.empty()) {
      key = keys_.front();
      keys_.pop_front();
      return true;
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
    std::string error;
    const Ready ready = platform_.wait(timeout_ms, error);
    if (ready == Ready::kTimeout) return Got::kTimeout;
    if (ready == Ready::kGone) {
      if (!error.empty()) fail("cannot wait for the terminal: " + error);
      return Got::kGone;
    }
    if (ready == Ready::kContinued) {
      if (!continued()) return Got::kGone;
      continue;
    }
    Input in;
    if (!read_input(in)) return Got::kGone;
    typed_.push(in.bytes);
    keys_.insert(keys_.end(), in.keys.begin(), in.keys.end());
    return Got::kInput;
  }
}

// Back from a stop: the user may have changed the modes meanwhile, and the
// shell has written over the screen. The mode is set afresh first (in the
// background that stops the program again, before it draws anything), once
// more for each continue that came meanwhile; a line being edited takes the
// line settings afresh; then the screen is drawn again.
bool Core::continued() {
  std::string error;
  do {
    if (!renew_mode()) return false;
  } while (platform_.wait(0, error) == Ready::kContinued);
  if (editor_) editor_->set_settings(platform_.line_settings());
  screen_.redraw(platform_.clear_text());
  return flush();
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

// Enters `mode`, unless it is the one entered already; the entered mode, if
// any other, is left first.
void Core::enter_mode(Mode mode) {
  if (mode_ == mode) return;
  leave_mode();
  if (platform_.enter(mode)) mode_ = mode;
}

bool Core::leave_mode() {
  if (!mode_) return true;
  mode_.reset();
  return platform_.leave();
}

bool Core::renew_mode() {
  if (!mode_) return true;
  const Mode mode = *mode_;
  if (!leave_mode()) return false;
  enter_mode(mode);
  return mode_.has_value();
}

void Core::begin_word() {
  word_held_ = true;
  if (!mode_ && platform_.input_is_console()) enter_mode(Mode::kLine);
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

// Hands over the line read as far as a read in line mode would: a
// delayed-suspend key suspends the program as the read reaches it, and ends
// the read there, unless it came first; the rest is for the next read.
bool Core::read_unread(std::string& line) {
  while (!unread_.empty()) {
    const std::size_t at = dsusp_ < 0 ? std::string::npos : unread_.find(static_cast<char>(dsusp_));
    if (at == std::string::npos) {
      line = std::exchange(unread_, std::string());
      return true;
    }
    line = unread_.substr(0, at);
    unread_.erase(0, at + 1);
    platform_.raise(SignalKey::kSuspend);
    if (!line.empty()) return true;
  }
  return false;
}

bool Core::read_plain(std::string& line) {
  if (!typed_.empty()) {
    line = typed_.pending();
    typed_.clear();
    return true;
  }
  return read_as_is(line);
}

bool Core::read_input(Input& in) {
  std::string error;
  if (platform_.read(in, error)) return true;
  if (!error.empty()) fail("cannot read the terminal: " + error);
  return false;
}

bool Core::read_as_is(std::string& line) {
  Input in;
  if (!read_input(in)) return false;
  line = std::move(in.bytes);
  return true;
}

// A line typed where the program edits and echoes it (a terminal): in the
// line mode for its length, or across the word when it holds one.
bool Core::edit_line(std::string& line) {
  ModeScope mode(*this, Mode::kLine, word_held_);
  // The prompt goes out once the typing is the program's to echo, so that a
  // key pressed as soon as it shows is echoed once.
  if (!flush()) return false;
  if (read_unread(line)) return true;
  if (!mode.entered()) return read_plain(line);
  const line::Settings settings = platform_.line_settings();
  editor_.emplace(settings, screen_.column(settings.iutf8));
  const bool got = edit_until_line(line);
  editor_.reset();
  return got;
}

// The editor's driver: edits what was typed, and waits for more, until a
// line is there to hand over.
bool Core::edit_until_line(std::string& line) {
  for (;;) {
    switch (edit_typed()) {
      case Edit::kLine:
        if (read_unread(line)) return true;
        break;  // nothing before a delayed-suspend key: the read goes on
      case Edit::kNeedMore:
        if (read_more(-1) != Got::kInput) return false;
        break;
      case Edit::kEnd: return false;
    }
  }
}

// Edits what was typed so far, and carries out what that asks for: the echo
// shown, the signal keys given their effect, a finished line kept for
// read_unread().
Core::Edit Core::edit_typed() {
  const Edited edited = edit(*editor_, typed_.pending());
  typed_.drop(edited.used);
  if (!show_echo(edited.echo)) return Edit::kEnd;  // no one sees the typing
  for (const SignalKey key : edited.signals) platform_.raise(key);
  if (edited.event == line::Event::kEndOfInput) return Edit::kEnd;
  if (edited.event == line::Event::kNone) return Edit::kNeedMore;
  unread_ = editor_->take_line();
  const line::Settings& s = editor_->settings();
  dsusp_ = s.isig && s.dsusp > 0 ? s.dsusp : -1;
  return Edit::kLine;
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

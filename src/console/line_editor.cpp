// The rules follow the Linux terminal driver's canonical mode, including where
// they differ from the plain POSIX reading:
// - flow control and signal keys are matched before CR and NL are mapped;
// - istrip applies to a byte after lnext as well, which is otherwise literal;
// - reprint is a special character only while echo is on;
// - word erase takes the blanks and punctuation at the end of the line, then
//   the letters, digits and '_' before them, and stops at the next character
//   that is none of these (so "a.b" loses only "b");
// - word erase rubs out visually even without echoe;
// - kill erases visually only with echoe, echok and echoke all on;
// - erase, word erase and kill of an empty line echo nothing at all.
#include "line_editor.h"

#include <utility>

namespace line {
namespace {

constexpr unsigned char kNul = 0;
constexpr unsigned char kCr = '\r';
constexpr unsigned char kNl = '\n';
constexpr unsigned char kTab = '\t';
constexpr unsigned char kBackspace = '\b';
constexpr unsigned char kDel = 0x7f;
constexpr int kTabStop = 8;

// The terminal's control characters: bytes from 0x80 up are not among them.
bool is_control(unsigned char c) { return c < 0x20 || c == kDel; }

// A letter, digit or '_' as word erase sees them. The terminal's character
// classes are Latin-1: from 0xc0 up every byte but 0xd7 and 0xf7 (the
// multiplication and division signs) is a letter, so a UTF-8 character
// counts by its lead byte.
bool is_word(unsigned char c) {
  const bool ascii = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return ascii || c == '_' || (c >= 0xc0 && c != 0xd7 && c != 0xf7);
}

}  // namespace

Editor::Editor(const Settings& settings, int start_column)
    : settings_(settings), column_(start_column), canon_column_(start_column) {}

Editor::Result Editor::feed(std::string_view typed, std::string& echo) {
  echo_ = &echo;
  Result result{0, Event::kNone};
  while (result.event == Event::kNone && result.used < typed.size()) {
    result.event = take(static_cast<unsigned char>(typed[result.used]));
    ++result.used;
  }
  echo_ = nullptr;
  return result;
}

std::string Editor::take_line() {
  if (finished_.empty()) return {};
  std::string done = std::move(finished_.front());
  finished_.pop_front();
  return done;
}

// One typed byte: what it means before CR and NL are mapped.
Event Editor::take(unsigned char c) {
  const Settings& s = settings_;
  if (s.istrip) c &= 0x7fU;
  if (literal_next_) {
    literal_next_ = false;
    put(c);
    return Event::kNone;
  }
  // NUL is how the terminal marks a character as unset, so it never matches one.
  if (c == kNul) {
    put(c);
    return Event::kNone;
  }
  if (s.ixon && (is(s.start, c) || is(s.stop, c))) return Event::kNone;
  if (s.isig) {
    if (is(s.intr, c)) return signal(c, Event::kInterrupt);
    if (is(s.quit, c)) return signal(c, Event::kQuit);
    if (is(s.susp, c)) return signal(c, Event::kSuspend);
  }
  if (c == kCr) {
    if (s.igncr) return Event::kNone;
    if (s.icrnl) c = kNl;
  } else if (c == kNl && s.inlcr) {
    c = kCr;
  }
  return take_mapped(c);
}

// A byte after CR and NL mapping: the editing keys and the line ends.
Event Editor::take_mapped(unsigned char c) {
  const Settings& s = settings_;
  if (is(s.erase, c) || is(s.kill, c) || (s.iexten && is(s.werase, c))) {
    erase(c);
  } else if (s.iexten && is(s.lnext, c)) {
    start_literal();
  } else if (s.iexten && s.echo && is(s.reprint, c)) {
    reprint(c);
  } else if (c == kNl) {
    if (s.echo || s.echonl) emit(kNl);
    return end_line(c);
  } else if (is(s.eof, c)) {
    return end_of_file();
  } else if (is(s.eol, c) || (s.iexten && is(s.eol2, c))) {
    if (s.echo) echo_typed(c);
    return end_line(c);
  } else {
    put(c);
  }
  return Event::kNone;
}

Event Editor::signal(unsigned char c, Event event) {
  // The terminal flushes its input: the line typed so far and any line not yet read.
  if (!settings_.noflsh) {
    line_.clear();
    finished_.clear();
  }
  if (settings_.echo) echo_char(c);
  return event;
}

Event Editor::end_line(unsigned char terminator) {
  line_.push_back(static_cast<char>(terminator));
  finished_.push_back(std::move(line_));
  line_.clear();
  return Event::kLine;
}

// End of file is neither echoed nor kept: it hands over the line as it stands,
// and a read of an empty line is the end of input.
Event Editor::end_of_file() {
  if (line_.empty()) return Event::kEndOfInput;
  finished_.push_back(std::move(line_));
  line_.clear();
  return Event::kLine;
}

// An ordinary character: into the line, and echoed.
void Editor::put(unsigned char c) {
  if (settings_.echo) echo_typed(c);
  line_.push_back(static_cast<char>(c));
}

// The next byte is taken as it is. "^" then a backspace shows that one is
// awaited; the byte's own echo then covers the "^".
void Editor::start_literal() {
  literal_next_ = true;
  if (settings_.echo && settings_.echoctl) {
    emit('^');
    emit(kBackspace);
  }
}

// The key itself, then the line again on a new screen line.
void Editor::reprint(unsigned char c) {
  echo_char(c);
  emit(kNl);
  for (const char ch : line_) echo_char(static_cast<unsigned char>(ch));
}

// Erase, word erase and kill: characters are taken off the end one at a time,
// each rubbed out on the screen as it goes.
void Editor::erase(unsigned char c) {
  if (line_.empty()) return;
  const Settings& s = settings_;
  Rubout kind = Rubout::kKill;
  if (is(s.erase, c)) {
    kind = Rubout::kErase;
  } else if (is(s.werase, c)) {
    kind = Rubout::kWerase;
  }
  if (kind == Rubout::kKill && !(s.echo && s.echoe && s.echok && s.echoke)) {
    kill_plainly(c);
    return;
  }
  int word_chars = 0;
  while (!line_.empty()) {
    const std::size_t start = last_char_start();
    if (start == std::string::npos) break;
    const auto last = static_cast<unsigned char>(line_[start]);
    if (kind == Rubout::kWerase) {
      if (is_word(last)) {
        ++word_chars;
      } else if (word_chars > 0) {
        break;
      }
    }
    line_.resize(start);
    if (s.echo) rub_out(last, kind);
    if (kind == Rubout::kErase) break;
  }
}

// Kill without the visual erase: the kill key is echoed, and a new line when
// echok asks for one.
void Editor::kill_plainly(unsigned char c) {
  line_.clear();
  if (!settings_.echo) return;
  echo_char(c);
  if (settings_.echok) emit(kNl);
}

// Where the last character of the line starts: with iutf8 a UTF-8 character's
// continuation bytes go with their lead byte. npos when the line holds only
// continuation bytes: no character is cut in half.
std::size_t Editor::last_char_start() const {
  std::size_t start = line_.size();
  do {
    --start;
  } while (start > 0 && continuation(static_cast<unsigned char>(line_[start])));
  if (continuation(static_cast<unsigned char>(line_[start]))) return std::string::npos;
  return start;
}

// Rubs out the echo of `c`, just taken off the line.
void Editor::rub_out(unsigned char c, Rubout kind) {
  const Settings& s = settings_;
  if (kind == Rubout::kErase && !s.echoe) {
    echo_char(static_cast<unsigned char>(s.erase));
    return;
  }
  if (c == kTab) {
    for (int n = tab_columns(); n > 0; --n) emit(kBackspace);
    return;
  }
  // A control character echoed as itself took no column; as ^X it took two.
  if (is_control(c) && !s.echoctl) return;
  const int columns = is_control(c) ? 2 : 1;
  for (int n = 0; n < columns; ++n) {
    emit(kBackspace);
    emit(' ');
    emit(kBackspace);
  }
}

// The columns the tab just taken off the end of the line had filled: the
// echo is replayed from the previous tab, or from the column the line
// started at.
int Editor::tab_columns() const {
  int columns = 0;
  bool after_tab = false;
  for (auto it = line_.rbegin(); it != line_.rend(); ++it) {
    const auto c = static_cast<unsigned char>(*it);
    if (c == kTab) {
      after_tab = true;
      break;
    }
    if (is_control(c)) {
      if (settings_.echoctl) columns += 2;
    } else if (!continuation(c)) {
      ++columns;
    }
  }
  if (!after_tab) columns += canon_column_;
  return kTabStop - columns % kTabStop;
}

// The echo of a character typed into the line; the first one of a line
// records where the line starts on the screen.
void Editor::echo_typed(unsigned char c) {
  if (line_.empty()) canon_column_ = column_;
  echo_char(c);
}

void Editor::echo_char(unsigned char c) {
  if (settings_.echoctl && is_control(c) && c != kTab) {
    emit('^');
    emit(c ^ 0x40U);
  } else {
    emit(c);
  }
}

// One byte of echo, and where it leaves the cursor.
void Editor::emit(unsigned char c) {
  echo_->push_back(static_cast<char>(c));
  switch (c) {
    case kNl:
    case kCr: column_ = canon_column_ = 0; break;
    case kTab: column_ += kTabStop - column_ % kTabStop; break;
    case kBackspace:
      if (column_ > 0) --column_;
      break;
    default:
      if (!is_control(c) && !continuation(c)) ++column_;
  }
}

bool Editor::continuation(unsigned char c) const { return settings_.iutf8 && (c & 0xc0U) == 0x80; }

}  // namespace line

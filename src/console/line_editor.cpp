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
// - erase, word erase and kill of an empty line echo nothing at all;
// - iuclc needs iexten, and lowers the upper-case letters of Latin-1 byte by
//   byte (a UTF-8 lead byte from 0xc0 to 0xde too, as the terminal does);
// - with echoprt, erase echoes "\\", then each character erased, and "/"
//   once the line is empty or before the next character echoed (not before a
//   line end); each continuation byte echoed takes a column back;
// - the echo of the bytes that arrive together goes out once all are taken
//   (or at the start key): a stop key among them holds it all, and a signal
//   key that flushes drops it all, with the line (but not the bytes after
//   the key, which are taken and echoed as ever);
// - a signal key restarts stopped output;
// - a line holds at most 4,096 bytes: once it is full, each byte that comes
//   first drops the line's last byte, unechoed, and is then taken as ever,
//   whatever it is (so the first 4,095 bytes are kept and the byte typed
//   last fills the place after them; an erase key there takes both).
// Settings only the BSDs and macOS have: a second erase key (erase2), the
// status key and the BSDs' word erase (blank-delimited, or altwerase). The
// delayed-suspend key is an ordinary character of the line here: it takes
// effect as the line is read (see console::Core).
#include "line_editor.h"

#include <algorithm>
#include <utility>

namespace line {
namespace {

constexpr unsigned char kNul = 0;
constexpr unsigned char kCr = '\r';
constexpr unsigned char kNl = '\n';
constexpr unsigned char kTab = '\t';
constexpr unsigned char kBackspace = '\b';
constexpr std::size_t kLineMax = 4096;  // the terminal's input buffer

using columns::is_control;

// A letter, digit or '_' as word erase sees them. The terminal's character
// classes are Latin-1: from 0xc0 up every byte but 0xd7 and 0xf7 (the
// multiplication and division signs) is a letter, so a UTF-8 character
// counts by its lead byte.
bool is_word(unsigned char c) {
  const bool ascii = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return ascii || c == '_' || (c >= 0xc0 && c != 0xd7 && c != 0xf7);
}

bool is_blank(unsigned char c) { return c == ' ' || c == kTab; }

// Lower case as the terminal's iuclc gives it: Latin-1, byte by byte.
unsigned char lower(unsigned char c) {
  const bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7);
  return upper ? static_cast<unsigned char>(c + 0x20) : c;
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
  // The bytes given arrived together: their echo goes out now, unless output
  // is stopped, or a signal key came: the rest of what arrived with it comes
  // in the next call, and the echo goes out after it.
  if (result.event == Event::kSignal) result.signal = raised_;
  if (!stopped_ && result.event != Event::kSignal) release_echo();
  echo_ = nullptr;
  return result;
}

std::string Editor::take_line() {
  if (finished_.empty()) return {};
  std::string done = std::move(finished_.front());
  finished_.pop_front();
  return done;
}

void Editor::restart_output(std::string& echo) {
  echo_ = &echo;
  start_output();
  echo_ = nullptr;
}

void Editor::start_output() {
  stopped_ = false;
  release_echo();
}

void Editor::release_echo() {
  echo_->append(unsent_);
  unsent_.clear();
}

// One typed byte: what it means before CR and NL are mapped.
Event Editor::take(unsigned char c) {
  const Settings& s = settings_;
  if (line_.size() >= kLineMax) pop_to(line_.size() - 1);
  if (s.istrip) c &= 0x7fU;
  if (s.iuclc && s.iexten) c = lower(c);
  if (literal_next_) {
    literal_next_ = false;
    if (stopped_ && s.ixon && s.ixany) start_output();
    put(c);
    return Event::kNone;
  }
  // NUL is how the terminal marks a character as unset, so it never matches one.
  if (c == kNul) {
    if (stopped_ && s.ixon && s.ixany) start_output();
    put(c);
    return Event::kNone;
  }
  const bool flow = (s.ixon || s.ignore_flow) && (is(s.start, c) || is(s.stop, c));
  const bool sig = s.isig && (is(s.intr, c) || is(s.quit, c) || is(s.susp, c));
  if (stopped_ && s.ixon && s.ixany && !flow && !sig) start_output();
  if (flow) {
    if (s.ignore_flow) return Event::kNone;
    if (is(s.start, c)) {
      start_output();
    } else {
      stopped_ = true;
    }
    return Event::kNone;
  }
  if (s.isig) {
    if (is(s.intr, c)) return signal(c, SignalKey::kInterrupt);
    if (is(s.quit, c)) return signal(c, SignalKey::kQuit);
    if (is(s.susp, c)) return s.ignore_susp ? Event::kNone : signal(c, SignalKey::kSuspend);
    if (s.iexten && is(s.status, c)) return raised(SignalKey::kStatus);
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
  if (is(s.erase, c) || is(s.erase2, c) || is(s.kill, c) || (s.iexten && is(s.werase, c))) {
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

Event Editor::signal(unsigned char c, SignalKey key) {
  // The terminal flushes its input (the line typed so far and any line not
  // yet read) and every echo not yet sent, then restarts output. What is
  // typed after the key is kept.
  if (!settings_.noflsh) {
    pop_to(0);
    finished_.clear();
    unsent_.clear();
    erasing_ = false;
  }
  if (settings_.ixon) stopped_ = false;
  if (settings_.echo) echo_char(c);
  return raised(key);
}

Event Editor::raised(SignalKey key) {
  raised_ = key;
  return Event::kSignal;
}

Event Editor::end_line(unsigned char terminator) {
  line_.push_back(static_cast<char>(terminator));
  finished_.push_back(std::move(line_));
  pop_to(0);
  return Event::kLine;
}

// End of file is neither echoed nor kept: it hands over the line as it stands,
// and a read of an empty line is the end of input.
Event Editor::end_of_file() {
  if (line_.empty()) return Event::kEndOfInput;
  finished_.push_back(std::move(line_));
  pop_to(0);
  return Event::kLine;
}

// An ordinary character: into the line, and echoed.
void Editor::put(unsigned char c) {
  if (settings_.echo) {
    finish_erasing();
    echo_typed(c);
  }
  push(c);
}

// The next byte is taken as it is. "^" then a backspace shows that one is
// awaited; the byte's own echo then covers the "^".
void Editor::start_literal() {
  literal_next_ = true;
  if (settings_.echo) {
    finish_erasing();
    if (settings_.echoctl) {
      emit('^');
      emit(kBackspace);
    }
  }
}

// The key itself, then the line again on a new screen line.
void Editor::reprint(unsigned char c) {
  finish_erasing();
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
  if (is(s.erase, c) || is(s.erase2, c)) {
    kind = Rubout::kErase;
  } else if (is(s.werase, c)) {
    kind = Rubout::kWerase;
  }
  if (kind == Rubout::kKill && !(s.echo && s.echoe && s.echok && s.echoke)) {
    kill_plainly(c);
    return;
  }
  if (kind == Rubout::kWerase && s.words != Words::kLinux) {
    erase_bsd_word();
  } else {
    int word_chars = 0;
    while (!line_.empty()) {
      const std::size_t start = last_char_start();
      if (start == std::string::npos) break;
      if (kind == Rubout::kWerase) {
        if (is_word(static_cast<unsigned char>(line_[start]))) {
          ++word_chars;
        } else if (word_chars > 0) {
          break;
        }
      }
      take_off(start, kind, c);
      if (kind == Rubout::kErase) break;
    }
  }
  if (line_.empty() && s.echo) finish_erasing();
}

// Word erase as the BSDs have it: the blanks at the end, then the word
// before them up to a blank; with altwerase also up to where the word's
// characters change from word characters to others or back (their kind
// taken from its second last character).
void Editor::erase_bsd_word() {
  auto last = [this] { return static_cast<unsigned char>(line_.back()); };
  auto take_last = [this] { take_off(line_.size() - 1, Rubout::kWerase, 0); };
  while (!line_.empty() && is_blank(last())) take_last();
  if (line_.empty()) return;
  take_last();
  if (line_.empty() || is_blank(last())) return;
  const bool kind = is_word(last());
  do {
    take_last();
  } while (!line_.empty() && !is_blank(last()) &&
           (settings_.words != Words::kAltWords || is_word(last()) == kind));
}

// Kill without the visual erase: the kill key is echoed, and a new line when
// echok asks for one.
void Editor::kill_plainly(unsigned char c) {
  pop_to(0);
  if (!settings_.echo) return;
  finish_erasing();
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

// Takes the character at `start` off the end of the line, rubbing it out;
// `key` is the key that erases.
void Editor::take_off(std::size_t start, Rubout kind, unsigned char key) {
  if (settings_.echo) rub_out(start, kind, key);
  pop_to(start);
}

// Rubs out the echo of the line's last character, which starts at `start`.
void Editor::rub_out(std::size_t start, Rubout kind, unsigned char key) {
  const Settings& s = settings_;
  const auto c = static_cast<unsigned char>(line_[start]);
  if (s.echoprt) {
    if (!erasing_) {
      emit('\\');
      erasing_ = true;
    }
    echo_char(c);
    for (std::size_t i = start + 1; i < line_.size(); ++i) {
      emit(static_cast<unsigned char>(line_[i]));
      if (column_ > 0) --column_;
    }
    return;
  }
  if (kind == Rubout::kErase && !s.echoe) {
    echo_char(key);
    return;
  }
  if (c == kTab) {
    // Never back past the start of the screen line.
    for (int n = std::min(tab_columns(), column_); n > 0; --n) emit(kBackspace);
    return;
  }
  for (int n = columns::echo_width(columns::kind_of(c), s.echoctl, s.iutf8); n > 0; --n) {
    emit(kBackspace);
    emit(' ');
    emit(kBackspace);
  }
}

// echoprt: the "/" that closes the characters erased.
void Editor::finish_erasing() {
  if (!erasing_) return;
  emit('/');
  erasing_ = false;
}

// The columns the tab at the end of the line had filled: what its echo
// followed since the previous tab, or since the column the line started at.
int Editor::tab_columns() const {
  const Run& run = runs_.back();
  int filled = run.after_tab ? 0 : canon_column_;
  for (int kind = 0; kind < columns::kKinds; ++kind) {
    filled += run.bytes[kind] * columns::echo_width(static_cast<columns::Kind>(kind),
                                                    settings_.echoctl, settings_.iutf8);
  }
  return columns::kTabStop - filled % columns::kTabStop;
}

// A byte onto the line, with the run its echo follows.
void Editor::push(unsigned char c) {
  Run run;
  if (!line_.empty()) {
    const auto before = static_cast<unsigned char>(line_.back());
    if (before == kTab) {
      run.after_tab = true;
    } else {
      run = runs_.back();
      ++run.bytes[columns::kind_of(before)];
    }
  }
  line_.push_back(static_cast<char>(c));
  runs_.push_back(run);
}

// The line cut to its first `size` bytes, with their runs.
void Editor::pop_to(std::size_t size) {
  line_.resize(size);
  runs_.resize(size);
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
  unsent_.push_back(static_cast<char>(c));
  column_ = columns::after(column_, c, settings_.iutf8);
  if (c == kNl || c == kCr) canon_column_ = 0;
}

bool Editor::continuation(unsigned char c) const {
  return settings_.iutf8 && columns::is_continuation(c);
}

}  // namespace line

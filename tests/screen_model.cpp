#include "screen_model.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1a;
constexpr char32_t kBlank = U' ';
constexpr char32_t kReplacement = 0xfffd;
constexpr int kTabWidth = 8;
// Parameters beyond these are dropped: no screen needs them, and a runaway sequence stays small.
constexpr int kMaxParamValue = 99999;
constexpr std::size_t kMaxParams = 32;

void append_utf8(std::string& out, char32_t ch) {
  const auto byte = [&out](char32_t b) { out.push_back(static_cast<char>(b)); };
  if (ch < 0x80) {
    byte(ch);
  } else if (ch < 0x800) {
    byte(0xc0 | (ch >> 6));
    byte(0x80 | (ch & 0x3f));
  } else if (ch < 0x10000) {
    byte(0xe0 | (ch >> 12));
    byte(0x80 | ((ch >> 6) & 0x3f));
    byte(0x80 | (ch & 0x3f));
  } else {
    byte(0xf0 | (ch >> 18));
    byte(0x80 | ((ch >> 12) & 0x3f));
    byte(0x80 | ((ch >> 6) & 0x3f));
    byte(0x80 | (ch & 0x3f));
  }
}

}  // namespace

ScreenModel::ScreenModel(int rows, int cols) : rows_(rows), cols_(cols) {
  if (rows < 1 || cols < 1) throw std::invalid_argument("a screen needs at least one cell");
  reset();
}

// The state of a terminal just switched on, as RIS leaves it too.
void ScreenModel::reset() {
  cells_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), kBlank);
  row_ = col_ = 0;
  wrap_pending_ = false;
  autowrap_ = true;
  top_ = 0;
  bottom_ = rows_ - 1;
  saved_ = Cursor{};
  last_printed_ = 0;
  state_ = State::kGround;
  utf8_left_ = 0;
}

void ScreenModel::feed(std::string_view bytes) {
  for (const char b : bytes) byte(static_cast<unsigned char>(b));
}

std::string ScreenModel::row(int r) const {
  if (r < 0 || r >= rows_) throw std::out_of_range("no such row");
  int end = cols_;
  while (end > 0 && cell(r, end - 1) == kBlank) --end;
  std::string out;
  for (int c = 0; c < end; ++c) append_utf8(out, cell(r, c));
  return out;
}

std::string ScreenModel::text() const {
  std::string out;
  std::size_t kept = 0;  // the length of `out` up to the end of its last non-empty row
  for (int r = 0; r < rows_; ++r) {
    if (r > 0) out += '\n';
    const std::string line = row(r);
    out += line;
    if (!line.empty()) kept = out.size();
  }
  out.resize(kept);
  return out;
}

// ---- Parsing ---------------------------------------------------------------------------------

void ScreenModel::byte(unsigned char b) {
  switch (state_) {
    case State::kGround: ground(b); break;
    case State::kEscape:
    case State::kEscapeIntermediate: escape(b); break;
    case State::kCsi: csi(b); break;
    case State::kOsc:
    case State::kOscEscape: osc(b); break;
    case State::kString:
    case State::kStringEscape: control_string(b); break;
  }
}

void ScreenModel::ground(unsigned char b) {
  if (utf8_left_ > 0) {
    utf8_continuation(b);
    return;
  }
  if (b < 0x20 || b == 0x7f) {
    control(b);
  } else if (b < 0x80) {
    print(b);
  } else if (b >= 0xc2 && b <= 0xdf) {
    utf8_code_ = b & 0x1fU;
    utf8_left_ = 1;
    utf8_min_ = 0x80;
  } else if (b >= 0xe0 && b <= 0xef) {
    utf8_code_ = b & 0x0fU;
    utf8_left_ = 2;
    utf8_min_ = 0x800;
  } else if (b >= 0xf0 && b <= 0xf4) {
    utf8_code_ = b & 0x07U;
    utf8_left_ = 3;
    utf8_min_ = 0x10000;
  } else {
    print(kReplacement);  // a stray continuation byte or one that never starts a character
  }
}

void ScreenModel::utf8_continuation(unsigned char b) {
  if ((b & 0xc0U) != 0x80) {
    // The character broke off: it shows as one replacement, and this byte counts on its own.
    utf8_left_ = 0;
    print(kReplacement);
    ground(b);
    return;
  }
  utf8_code_ = (utf8_code_ << 6) | (b & 0x3fU);
  if (--utf8_left_ > 0) return;
  const bool valid = utf8_code_ >= utf8_min_ && utf8_code_ <= 0x10ffff &&
                     (utf8_code_ < 0xd800 || utf8_code_ > 0xdfff);
  print(valid ? utf8_code_ : kReplacement);
}

void ScreenModel::control(unsigned char c) {
  switch (c) {
    case '\r':
      col_ = 0;
      wrap_pending_ = false;
      break;
    case '\n':
    case '\v':
    case '\f': line_feed(); break;
    case '\b':
      col_ = std::max(0, col_ - 1);
      wrap_pending_ = false;
      break;
    case '\t': tab_forward(1); break;
    case kEsc: state_ = State::kEscape; break;
    default: break;  // BEL, SO, SI and the rest change no cell
  }
}

// CAN and SUB abandon a sequence; ESC abandons it and starts the next one.
bool ScreenModel::cancels(unsigned char b) {
  if (b == kCan || b == kSub) {
    state_ = State::kGround;
    return true;
  }
  if (b == kEsc) {
    state_ = State::kEscape;
    return true;
  }
  return false;
}

void ScreenModel::escape(unsigned char b) {
  if (cancels(b)) return;
  if (b < 0x20) {
    control(b);  // a control inside a sequence acts at once, as on a VT100
    return;
  }
  if (b == 0x7f) return;
  if (b > 0x7f) {
    // No sequence begins so: the ESC is dropped and the byte is text.
    state_ = State::kGround;
    ground(b);
    return;
  }
  if (b <= 0x2f) {
    state_ = State::kEscapeIntermediate;
    return;
  }
  const bool intermediate = state_ == State::kEscapeIntermediate;
  state_ = State::kGround;
  if (intermediate) return;  // charset designations and the like: no effect on the text
  switch (b) {
    case '[':
      state_ = State::kCsi;
      params_.clear();
      param_started_ = false;
      private_marker_ = 0;
      intermediates_ = false;
      break;
    case ']': state_ = State::kOsc; break;
    case 'P':
    case 'X':
    case '^':
    case '_': state_ = State::kString; break;
    case '7': saved_ = Cursor{row_, col_, wrap_pending_}; break;
    case '8':
      move_to(saved_.row, saved_.col);
      wrap_pending_ = saved_.wrap_pending && col_ == cols_ - 1;
      break;
    case 'D': line_feed(); break;
    case 'E':
      col_ = 0;
      line_feed();
      break;
    case 'M': reverse_index(); break;
    case 'c': reset(); break;
    default: break;  // keypad modes and other single-byte escapes
  }
}

void ScreenModel::csi(unsigned char b) {
  if (cancels(b)) return;
  if (b < 0x20) {
    control(b);
  } else if (b >= '0' && b <= '9') {
    if (!param_started_ && params_.size() < kMaxParams) {
      params_.push_back(0);
      param_started_ = true;
    }
    if (param_started_) params_.back() = std::min(params_.back() * 10 + (b - '0'), kMaxParamValue);
  } else if (b == ';' || b == ':') {
    if (!param_started_ && params_.size() < kMaxParams) params_.push_back(0);
    param_started_ = false;
  } else if (b >= '<' && b <= '?') {
    // A marker is only one right after the bracket; anywhere else the sequence is none we know.
    if (params_.empty() && !param_started_ && private_marker_ == 0) {
      private_marker_ = static_cast<char>(b);
    } else {
      intermediates_ = true;
    }
  } else if (b >= 0x20 && b <= 0x2f) {
    intermediates_ = true;
  } else if (b >= 0x40 && b <= 0x7e) {
    state_ = State::kGround;
    if (intermediates_) return;
    if (private_marker_ == 0) {
      dispatch_csi(static_cast<char>(b));
    } else if (private_marker_ == '?') {
      dispatch_private_csi(static_cast<char>(b));
    }
  }
  // DEL and bytes above 0x7f inside a sequence are dropped
}

void ScreenModel::osc(unsigned char b) {
  if (state_ == State::kOscEscape) {
    state_ = State::kGround;
    if (b != '\\') escape(b);  // not ST: the OSC is over and a new sequence has begun
    return;
  }
  if (b == kBel || b == kCan || b == kSub) {
    state_ = State::kGround;
  } else if (b == kEsc) {
    state_ = State::kOscEscape;
  }
}

void ScreenModel::control_string(unsigned char b) {
  if (state_ == State::kStringEscape) {
    state_ = State::kGround;
    if (b != '\\') escape(b);
    return;
  }
  if (b == kCan || b == kSub) {
    state_ = State::kGround;
  } else if (b == kEsc) {
    state_ = State::kStringEscape;
  }
}

int ScreenModel::param(std::size_t i, int fallback) const {
  return i < params_.size() && params_[i] > 0 ? params_[i] : fallback;
}

void ScreenModel::dispatch_csi(char final_byte) {
  if (dispatch_cursor_move(final_byte) || dispatch_edit(final_byte)) return;
  switch (final_byte) {
    case 'r': set_scroll_region(param(0, 1) - 1, param(1, rows_) - 1); break;
    case 's':
      if (params_.empty()) saved_ = Cursor{row_, col_, wrap_pending_};
      break;
    case 'u':
      if (params_.empty()) {
        move_to(saved_.row, saved_.col);
        wrap_pending_ = saved_.wrap_pending && col_ == cols_ - 1;
      }
      break;
    case 'b':  // REP: the last character again
      if (last_printed_ != 0) {
        for (int n = std::min(param(0, 1), rows_ * cols_); n > 0; --n) print(last_printed_);
      }
      break;
    default: break;  // SGR, DSR, window operations and the rest draw nothing
  }
}

// Only DECAWM changes what text shows; DECSED and DECSEL erase as ED and EL do, since nothing
// here is protected. Every other private mode is dropped.
void ScreenModel::dispatch_private_csi(char final_byte) {
  switch (final_byte) {
    case 'h':
    case 'l':
      for (const int mode : params_) {
        if (mode == 7) autowrap_ = final_byte == 'h';
      }
      if (!autowrap_) wrap_pending_ = false;
      break;
    case 'J': erase_in_display(param(0, 0)); break;
    case 'K': erase_in_line(param(0, 0)); break;
    default: break;
  }
}

bool ScreenModel::dispatch_cursor_move(char final_byte) {
  const int n = param(0, 1);
  switch (final_byte) {
    case 'A': move_vertically(-n); break;
    case 'B':
    case 'e': move_vertically(n); break;
    case 'C':
    case 'a': move_to(row_, col_ + n); break;
    case 'D': move_to(row_, col_ - n); break;
    case 'E':
      move_vertically(n);
      col_ = 0;
      break;
    case 'F':
      move_vertically(-n);
      col_ = 0;
      break;
    case 'G':
    case '`': move_to(row_, n - 1); break;
    case 'd': move_to(n - 1, col_); break;
    case 'H':
    case 'f': move_to(param(0, 1) - 1, param(1, 1) - 1); break;
    case 'I': tab_forward(n); break;
    case 'Z': tab_backward(n); break;
    default: return false;
  }
  return true;
}

bool ScreenModel::dispatch_edit(char final_byte) {
  const int n = param(0, 1);
  switch (final_byte) {
    case 'J': erase_in_display(param(0, 0)); break;
    case 'K': erase_in_line(param(0, 0)); break;
    case 'X':
      erase(row_, col_, std::min(cols_, col_ + n));
      wrap_pending_ = false;
      break;
    case '@': insert_cells(n); break;
    case 'P': delete_cells(n); break;
    case 'L':
    case 'M':
      // Lines go in or out at the cursor, only inside the scrolling region.
      if (row_ >= top_ && row_ <= bottom_) {
        if (final_byte == 'L') {
          scroll_down(row_, bottom_, n);
        } else {
          scroll_up(row_, bottom_, n);
        }
        col_ = 0;
        wrap_pending_ = false;
      }
      break;
    case 'S': scroll_up(top_, bottom_, n); break;
    case 'T':
      if (params_.size() <= 1) scroll_down(top_, bottom_, n);  // with more, a mouse report
      break;
    default: return false;
  }
  return true;
}

// ---- Drawing ---------------------------------------------------------------------------------

void ScreenModel::print(char32_t ch) {
  if (wrap_pending_) {
    col_ = 0;
    line_feed();
  }
  cell(row_, col_) = ch;
  last_printed_ = ch;
  if (col_ < cols_ - 1) {
    ++col_;
  } else {
    // The cursor stays on the last column: a CR LF that follows makes one line break, not two.
    wrap_pending_ = autowrap_;
  }
}

void ScreenModel::line_feed() {
  wrap_pending_ = false;
  if (row_ == bottom_) {
    scroll_up(top_, bottom_, 1);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

void ScreenModel::reverse_index() {
  wrap_pending_ = false;
  if (row_ == top_) {
    scroll_down(top_, bottom_, 1);
  } else if (row_ > 0) {
    --row_;
  }
}

void ScreenModel::tab_forward(int n) {
  wrap_pending_ = false;
  for (; n > 0 && col_ < cols_ - 1; --n)
    col_ = std::min(cols_ - 1, (col_ / kTabWidth + 1) * kTabWidth);
}

void ScreenModel::tab_backward(int n) {
  wrap_pending_ = false;
  for (; n > 0 && col_ > 0; --n) col_ = (col_ - 1) / kTabWidth * kTabWidth;
}

void ScreenModel::move_to(int row, int col) {
  row_ = std::clamp(row, 0, rows_ - 1);
  col_ = std::clamp(col, 0, cols_ - 1);
  wrap_pending_ = false;
}

// Up and down stop at the scrolling region's edge when they start inside it.
void ScreenModel::move_vertically(int n) {
  const int lowest = row_ >= top_ ? top_ : 0;
  const int highest = row_ <= bottom_ ? bottom_ : rows_ - 1;
  row_ = std::clamp(row_ + n, lowest, highest);
  wrap_pending_ = false;
}

void ScreenModel::set_scroll_region(int top, int bottom) {
  if (top < 0 || bottom >= rows_ || top >= bottom) return;
  top_ = top;
  bottom_ = bottom;
  move_to(0, 0);
}

// 0: cursor to end, 1: start to cursor, 2: all. 3 erases only the scrollback, which this screen
// does not keep, as in xterm.
void ScreenModel::erase_in_display(int mode) {
  switch (mode) {
    case 0:
      erase(row_, col_, cols_);
      for (int r = row_ + 1; r < rows_; ++r) erase(r, 0, cols_);
      break;
    case 1:
      for (int r = 0; r < row_; ++r) erase(r, 0, cols_);
      erase(row_, 0, col_ + 1);
      break;
    case 2:
      for (int r = 0; r < rows_; ++r) erase(r, 0, cols_);
      break;
    default: return;
  }
  wrap_pending_ = false;
}

void ScreenModel::erase_in_line(int mode) {
  switch (mode) {
    case 0: erase(row_, col_, cols_); break;
    case 1: erase(row_, 0, col_ + 1); break;
    case 2: erase(row_, 0, cols_); break;
    default: return;
  }
  wrap_pending_ = false;
}

void ScreenModel::erase(int row, int from_col, int to_col) {
  for (int c = from_col; c < to_col; ++c) cell(row, c) = kBlank;
}

void ScreenModel::insert_cells(int n) {
  n = std::min(n, cols_ - col_);
  for (int c = cols_ - 1; c >= col_ + n; --c) cell(row_, c) = cell(row_, c - n);
  erase(row_, col_, col_ + n);
  wrap_pending_ = false;
}

void ScreenModel::delete_cells(int n) {
  n = std::min(n, cols_ - col_);
  for (int c = col_; c + n < cols_; ++c) cell(row_, c) = cell(row_, c + n);
  erase(row_, cols_ - n, cols_);
  wrap_pending_ = false;
}

void ScreenModel::scroll_up(int top, int bottom, int n) {
  n = std::min(n, bottom - top + 1);
  for (int r = top; r + n <= bottom; ++r) {
    for (int c = 0; c < cols_; ++c) cell(r, c) = cell(r + n, c);
  }
  for (int r = bottom - n + 1; r <= bottom; ++r) erase(r, 0, cols_);
}

void ScreenModel::scroll_down(int top, int bottom, int n) {
  n = std::min(n, bottom - top + 1);
  for (int r = bottom; r - n >= top; --r) {
    for (int c = 0; c < cols_; ++c) cell(r, c) = cell(r - n, c);
  }
  for (int r = top; r < top + n; ++r) erase(r, 0, cols_);
}

char32_t& ScreenModel::cell(int r, int c) {
  return cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) +
                static_cast<std::size_t>(c)];
}

char32_t ScreenModel::cell(int r, int c) const {
  return cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) +
                static_cast<std::size_t>(c)];
}

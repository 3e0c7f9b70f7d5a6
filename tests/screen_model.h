// A terminal screen, drawn from the bytes a program writes: enough of a VT100/xterm to read back
// what a user would see, for comparing rendered screens where bytes differ.
//
// Text only: colours, attributes, cursor visibility, titles and terminal modes are read and
// dropped, and there is no scrollback. Each character takes one cell, whatever its width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ScreenModel {
 public:
  // A blank screen of `rows` by `cols` cells (both at least 1), the cursor at the top left.
  ScreenModel(int rows, int cols);

  // Draws `bytes` as a terminal would. A sequence or a UTF-8 character may be split across calls.
  void feed(std::string_view bytes);

  // Row r (0-based) in UTF-8, trailing blanks removed.
  std::string row(int r) const;
  // Every row joined by "\n", trailing empty rows removed: "" for a blank screen.
  std::string text() const;

  // 0-based. After a character in the last column the cursor stays there until the next one
  // wraps, as in xterm.
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }

 private:
  enum class State {
    kGround,
    kEscape,
    kEscapeIntermediate,  // ESC ( B and the like: consumed up to the final byte
    kCsi,
    kOsc,
    kOscEscape,  // an ESC inside an OSC: ST if a backslash follows
    kString,     // DCS, SOS, PM, APC: consumed up to ST
    kStringEscape,
  };
  struct Cursor {
    int row = 0;
    int col = 0;
    bool wrap_pending = false;
  };

  void reset();
  void byte(unsigned char b);
  void ground(unsigned char b);
  void utf8_continuation(unsigned char b);
  void control(unsigned char c);
  void escape(unsigned char b);
  void csi(unsigned char b);
  void osc(unsigned char b);
  void control_string(unsigned char b);
  bool cancels(unsigned char b);

  void dispatch_csi(char final_byte);
  void dispatch_private_csi(char final_byte);
  bool dispatch_cursor_move(char final_byte);
  bool dispatch_edit(char final_byte);
  int param(std::size_t i, int fallback) const;

  void print(char32_t ch);
  void line_feed();
  void reverse_index();
  void tab_forward(int n);
  void tab_backward(int n);
  void move_to(int row, int col);
  void move_vertically(int n);
  void set_scroll_region(int top, int bottom);
  void erase_in_display(int mode);
  void erase_in_line(int mode);
  void erase(int row, int from_col, int to_col);  // cells [from_col, to_col) of one row
  void insert_cells(int n);
  void delete_cells(int n);
  void scroll_up(int top, int bottom, int n);    // rows [top, bottom] move up n, blanks below
  void scroll_down(int top, int bottom, int n);  // rows [top, bottom] move down n, blanks above
  char32_t& cell(int r, int c);
  char32_t cell(int r, int c) const;

  int rows_;
  int cols_;
  std::vector<char32_t> cells_;
  int row_ = 0;
  int col_ = 0;
  bool wrap_pending_ = false;  // the last column is written: the next character wraps first
  bool autowrap_ = true;       // DECAWM
  int top_ = 0;                // scrolling region, inclusive
  int bottom_ = 0;
  Cursor saved_;
  char32_t last_printed_ = 0;  // for REP

  State state_ = State::kGround;
  char32_t utf8_code_ = 0;
  int utf8_left_ = 0;  // continuation bytes still expected
  char32_t utf8_min_ = 0;
  std::vector<int> params_;
  bool param_started_ = false;
  char private_marker_ = 0;  // '?', '>', '<' or '=' right after ESC [
  bool intermediates_ = false;
};

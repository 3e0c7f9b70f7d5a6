// The console core: what getch(), clrscr() and the word read do on every
// platform, over the small Platform seam. Plain ISO C++, tested with a fake
// platform and no terminal.
//
// Output: the game's text is held and delivered whole before every wait, so
// a screen and the clear before it reach the console in one write. What was
// delivered since the last clear is kept, to draw the screen again when the
// program is continued after a stop.
//
// Input: the bytes read from a terminal wait in one queue (a key decoder)
// until they are taken: by getch() as keys, or by the word read as typed
// text, which it edits and echoes as the terminal's line mode would have
// done. So keys typed ahead, during a wait, are never lost, reordered or
// left unedited. Keys a console's backend decoded itself wait in a queue of
// their own; a console whose line mode edits the typed line itself hands
// over the finished line.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "key_decoder.h"
#include "platform.h"

namespace console {

// What the game wrote: on its way out, and on the screen since the last clear.
// What is kept of the screen is bounded: once it holds twice kKept bytes (the
// echo of a long paste), only its last kKept are kept, more than a terminal
// shows, and drawn again from the start of a screen line.
class Screen {
 public:
  static constexpr std::size_t kKept = std::size_t{64} * 1024;

  void add(std::string_view text) { pending_ += text; }
  // Clears the screen with `clear_text`: the screen kept starts after it.
  void clear(std::string_view clear_text);
  // The text to deliver now, and its delivery.
  const std::string& pending() const { return pending_; }
  void delivered();
  // Puts the clear and the screen's text so far in front of what is pending.
  void redraw(std::string_view clear_text);
  // The column (0-based) where the next character lands as the terminal's
  // line mode counts it: from the last line end, with tab stops every 8
  // columns; `utf8`: the terminal knows UTF-8 (iutf8).
  int column(bool utf8 = true) const;
  // Keeps no screen text (output is no console).
  void keep_nothing() { keep_ = false; }

 private:
  std::string current() const;  // the text of the screen the user sees, or is about to
  void trim();

  std::string pending_;
  std::string shown_;  // delivered since the last clear, or its last kKept bytes and more
  // Where shown_ starts on its line, when the start of the line was trimmed
  // off: [0] counted without UTF-8, [1] with.
  int shown_column_[2] = {0, 0};
  std::size_t screen_start_ = std::string::npos;
  bool keep_ = true;
};

class Core {
 public:
  explicit Core(Platform& platform);

  // Waits for one key press and returns its code; see console.h.
  int getch();
  void clrscr();
  // The next typed line for the word read (edited, echoed); false at end of
  // input or when there is no one to type it.
  bool read_line(std::string& line);
  // A word read: the line mode is entered at its start and held until its
  // end, so that nothing typed meanwhile (before the prompt is out, between
  // two of its lines) meets the terminal's own modes.
  void begin_word();
  void end_word();

  // Text from the game, held until the next wait or flush().
  void write(std::string_view text);
  // Delivers what is held; false once output has failed.
  bool flush();

  // Why getch() returned -1; empty while it has not.
  const std::string& failure() const { return failure_; }

 private:
  enum class Got { kInput, kTimeout, kGone };
  // What the typing so far gave the word read: a line to hand over, nothing
  // yet, or the end of the read (end of input, or an echo no one sees).
  enum class Edit { kLine, kNeedMore, kEnd };
  class ModeScope;

  void enter_mode(Mode mode);
  bool leave_mode();
  bool renew_mode();

  bool next_key(keys::Key& key);
  bool decide_pending(keys::Key& key);
  Got read_more(int timeout_ms);
  bool continued();
  bool edit_line(std::string& line);
  bool edit_until_line(std::string& line);
  Edit edit_typed();
  bool read_plain(std::string& line);
  bool read_input(Input& in);          // one read; a failure is kept as the reason
  bool read_as_is(std::string& line);  // what one read brings, unedited
  bool read_unread(std::string& line);
  bool show_echo(const std::string& echo);
  int fail(const std::string& why);

  Platform& platform_;
  Screen screen_;
  keys::Decoder typed_;         // bytes typed, not yet taken
  std::deque<keys::Key> keys_;  // keys decoded by the backend, not yet taken
  int second_code_ = -1;
  std::string unread_;  // the rest of a line cut by a delayed-suspend key
  int dsusp_ = -1;      // that key
  std::string failure_;
  bool output_failed_ = false;
  std::optional<Mode> mode_;  // the mode entered, while one is
  bool word_held_ = false;
  std::optional<line::Editor> editor_;  // while a line is edited
};

}  // namespace console

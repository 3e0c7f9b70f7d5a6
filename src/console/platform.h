// The seam between the console core and one platform's console: the few
// operations the core needs, each small. Each platform's console implements
// it in a file of its own; the tests fake it. What the base class gives fits
// a byte-stream terminal with no modes and no signals: keys arrive as typed,
// the program edits and echoes the line with the default settings, and the
// screen is cleared with ESC [ H ESC [ 2 J. A backend overrides only what it
// has more of.
//
// Input crosses the seam in one form: bytes, in the sequences the key decoder
// knows (keys::Decoder), or keys a backend has decoded itself from what its
// console delivers. Whatever else a console gives is the backend's to
// translate.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "line_editor.h"
#include "pc_keys.h"

namespace console {

// The console modes the core asks for.
enum class Mode {
  kKeys,  // a key wait: every key at once, no echo, no line editing, no
          // interrupt processing
  kLine,  // a typed line: on a terminal the program edits and echoes it
          // (see line::Editor); a console that edits lines itself does so
};

// What ended a wait.
enum class Ready {
  kInput,      // input can be read (or its end reported)
  kTimeout,    // the time was up
  kContinued,  // the program was stopped and continued: the screen needs drawing again
  kGone,       // input cannot be waited for
};

// What one read brings: keys typed, in one of two forms.
struct Input {
  std::string bytes;            // bytes typed, as a terminal sends them; a finished
                                // line from a console that edits lines itself
  std::vector<keys::Key> keys;  // keys decoded by the backend, in getch()'s codes
};

// A signal key typed ahead, to be given the effect the terminal would have
// given it.
using line::SignalKey;

class Platform {
 public:
  virtual ~Platform() = default;

  virtual bool input_is_console() const = 0;
  virtual bool output_is_console() const = 0;
  // True where the console edits and echoes typed lines itself in kLine
  // mode; false where the program does (a terminal).
  virtual bool edits_lines() const { return false; }

  // Sets `mode`, keeping the modes it replaces for leave(); false when the
  // console refused it (or there is none). A console with no modes is in
  // both at once.
  virtual bool enter(Mode /*mode*/) { return true; }
  // Puts back the modes enter() replaced; false when the console refused.
  virtual bool leave() { return true; }
  // The line settings of the modes enter(Mode::kLine) replaced.
  virtual line::Settings line_settings() const { return {}; }

  // Waits until input can be read, at most `timeout_ms` (-1: as long as it
  // takes), using no processor time meanwhile. kGone when the wait failed,
  // with the call and its error in `error`.
  virtual Ready wait(int timeout_ms, std::string& error) = 0;
  // Reads what input there is into `in`; false at end of input (`error`
  // left empty) or on failure (the call and its error in `error`).
  virtual bool read(Input& in, std::string& error) = 0;

  // Writes all of `text` to standard output; false on failure, with the
  // reason in `error`.
  virtual bool write(std::string_view text, std::string& error) = 0;
  // Writes the echo of typed text to the console when standard output goes
  // elsewhere.
  virtual void echo(std::string_view /*text*/) {}

  // The text that clears the screen and homes the cursor, written in line
  // with the screen's text; empty where clear_screen() does it instead.
  virtual std::string clear_text() const { return "\x1b[H\x1b[2J"; }
  // Clears the screen and homes the cursor at once.
  virtual void clear_screen() {}

  // Gives a signal key typed ahead the effect the terminal gives it; none
  // where there are no signals.
  virtual void raise(SignalKey /*key*/) {}
};

// Each platform's file defines these: the console of this process, opened;
// the program's name, for a message written as it ends; and the writing of
// that message to standard error, whole, even when a signal interrupts it
// (as one may while the program goes down). Where no signal interrupts a
// write (Windows, a web page) the last is stdio_fatal.cpp's.
std::unique_ptr<Platform> open_platform();
std::string program_name();
void write_fatal(std::string_view message);

}  // namespace console

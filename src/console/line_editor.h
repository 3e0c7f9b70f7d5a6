// Line editing as the terminal's canonical (line) mode does it, for bytes the
// terminal's own line discipline never edited: keys read raw during a key
// wait, and every line read while the terminal is in non-canonical mode with
// echo off. Driven by the terminal's own settings, it gives the same line and
// the same echo the Linux terminal driver would have given (and, for the
// settings only the BSDs and macOS have, theirs), so the user cannot tell the
// two apart. The signal keys and flow control are its to act on as well: the
// terminal has them off while a line is edited here, so that lnext can quote
// them. Like the terminal's, a line is bounded (4,096 bytes): what is typed
// beyond is echoed, not kept. Pure: no I/O; the caller reads and writes.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "columns.h"

namespace line {

constexpr int kDisabled = -1;  // a special character the terminal has not set

// What word erase takes as a word.
enum class Words {
  kLinux,     // Linux: letters, digits and '_' after any blanks and punctuation
  kBlanks,    // the BSDs: everything up to a blank or tab
  kAltWords,  // the BSDs with altwerase: up to a change between word and other characters
};

// The terminal's line-mode settings, as its termios holds them. A setting of
// 0 (NUL) acts as disabled too, as it does in the terminal: a NUL byte is
// never a special character.
struct Settings {
  int erase = 0x7f;                           // VERASE
  int erase2 = kDisabled;                     // VERASE2 (FreeBSD's second erase key)
  int kill = 0x15;                            // VKILL
  int werase = 0x17;                          // VWERASE (needs iexten)
  int lnext = 0x16;                           // VLNEXT (needs iexten)
  int reprint = 0x12;                         // VREPRINT (needs iexten and echo)
  int eof = 0x04;                             // VEOF
  int eol = kDisabled;                        // VEOL
  int eol2 = kDisabled;                       // VEOL2 (needs iexten)
  int intr = 0x03, quit = 0x1c, susp = 0x1a;  // signal keys (need isig)
  int start = 0x11, stop = 0x13;              // flow control (need ixon): never part of a line
  int status = kDisabled;  // VSTATUS (isig and iexten): the status signal, not echoed
  int dsusp = kDisabled;   // VDSUSP (isig): an ordinary character here; the reader
                           // of the line suspends where a read reaches it
  bool icrnl = true, igncr = false, inlcr = false, istrip = false, iutf8 = true;
  bool iuclc = false;  // upper case typed is read as lower case (needs iexten)
  bool ixon = true, ixany = false;
  bool isig = true, iexten = true, noflsh = false;
  // No job control (a web page): the susp key does nothing at all, neither
  // echoed nor kept, and the line stays as it is.
  bool ignore_susp = false;
  // No flow control (a web page): the start and stop keys do nothing at all,
  // with or without ixon; output is never stopped.
  bool ignore_flow = false;
  bool echo = true, echoe = true, echok = true, echoke = true, echoctl = true, echonl = false;
  bool echoprt = false;  // erased characters echoed between '\\' and '/', as on paper
  Words words = Words::kLinux;
};

// The keys that raise a signal: the one name of each, from the line editor
// that finds them to the console backend that gives them their effect.
enum class SignalKey {
  kInterrupt,  // the intr key (isig)
  kQuit,       // the quit key (isig)
  kSuspend,    // the susp key (isig)
  kStatus,     // the status key (isig and iexten)
};

enum class Event {
  kNone,        // every byte given was taken; the line goes on
  kLine,        // a line is complete: take_line() hands it over
  kEndOfInput,  // end of file typed at the start of a line
  kSignal,      // a signal key: Result::signal
};

class Editor {
 public:
  // `start_column`: the screen column (0-based) where the line starts, after
  // the prompt; needed to erase a tab. From there the editor follows the
  // column through its own echo, as the terminal does (a new line on the
  // screen starts at column 0), so an editor kept for the next line assumes
  // nothing else was written in between.
  Editor(const Settings& settings, int start_column);

  struct Result {
    std::size_t
        used;  // bytes taken from the front of `typed`, up to and with the one that ended the run
    Event event;
    SignalKey signal = SignalKey::kInterrupt;  // for Event::kSignal
  };
  // Takes bytes from the front of `typed` until a line ends, a signal key
  // comes, or the bytes run out, and appends to `echo` exactly what the
  // terminal would have echoed (as text written with output processing on:
  // "\n" for a new line; "\b \b" to rub out a column). The bytes of one call
  // are taken as bytes that arrived together: the terminal sends their echo
  // once it has taken them all, so a flushing signal key drops the echo of
  // those before it, and a stop key holds it. After a signal key the caller
  // gives the rest of what arrived with it in the next call (with no bytes
  // when none are left), and the echo goes out at the end of that call.
  // Otherwise a byte may come in any later call with the same result.
  Result feed(std::string_view typed, std::string& echo);

  // The finished line as a read() in canonical mode returns it: with its
  // terminating "\n" or EOL/EOL2 byte, or without one when ended by end of
  // file; "" after end of input. The line in progress is already a new, empty
  // one. Lines finished and not yet taken wait in order, as in the terminal,
  // and a signal key that flushes input drops them.
  std::string take_line();
  // Output stopped by the stop key (ixon) holds the echo until the start key,
  // or any key with ixany. The caller cannot hold its own output: when it
  // takes a finished line while output is stopped, it restarts output here,
  // and the echo held comes out.
  void restart_output(std::string& echo);

  // The line typed so far (not yet finished).
  const std::string& line() const { return line_; }

  // Takes new settings (the terminal's, changed while the program was
  // stopped); the line typed so far is kept.
  void set_settings(const Settings& settings) { settings_ = settings; }
  const Settings& settings() const { return settings_; }

 private:
  enum class Rubout { kErase, kWerase, kKill };

  Event take(unsigned char c);
  Event take_mapped(unsigned char c);
  Event signal(unsigned char c, SignalKey key);
  Event raised(SignalKey key);
  Event end_line(unsigned char terminator);
  Event end_of_file();
  void start_output();
  void release_echo();
  void put(unsigned char c);
  void start_literal();
  void reprint(unsigned char c);
  void erase(unsigned char c);
  void erase_bsd_word();
  void kill_plainly(unsigned char c);
  std::size_t last_char_start() const;
  void take_off(std::size_t start, Rubout kind, unsigned char key);
  void rub_out(std::size_t start, Rubout kind, unsigned char key);
  void finish_erasing();
  int tab_columns() const;
  void push(unsigned char c);
  void pop_to(std::size_t size);
  void echo_typed(unsigned char c);
  void echo_char(unsigned char c);
  void emit(unsigned char c);
  bool continuation(unsigned char c) const;
  static bool is(int special, unsigned char c) { return special != kDisabled && special == c; }

  // What the echo of the line so far is made of since its last tab (or its
  // start), counted when each byte was typed, so that a tab is rubbed out
  // without going over the line again: one entry for each byte of the line,
  // for the bytes before it.
  struct Run {
    int bytes[columns::kKinds] = {};  // the bytes of each kind (columns::Kind)
    bool after_tab = false;
  };

  Settings settings_;
  int column_;        // the screen column after the echo so far
  int canon_column_;  // the column the line's echo started at, for erasing a tab
  bool literal_next_ = false;
  bool erasing_ = false;                      // echoprt: inside "\\...", awaiting the closing '/'
  bool stopped_ = false;                      // output stopped: echo is held
  SignalKey raised_ = SignalKey::kInterrupt;  // the last signal key found
  std::string line_;
  std::vector<Run> runs_;  // runs_[i]: the run before line_[i]
  std::deque<std::string> finished_;
  std::string unsent_;           // echo not yet sent: of this call's bytes, or held
  std::string* echo_ = nullptr;  // the caller's echo, during feed() only
};

}  // namespace line

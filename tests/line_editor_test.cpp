/*
 * Checks line::Editor, which takes typed bytes and gives finished lines, echo and events (end of
 * input or a signal key) under a Settings value whose fields carry the terminal-mode names (icrnl,
 * ixon, echoe and the like). Each table case tweaks default Settings, gives the column the prompt
 * left the cursor in, the bytes typed and the Outcome wanted. run() feeds those bytes in pieces
 * and handles each event as a caller would, recording lines, event names and all echo. One test
 * feeds every case at once, and another replays the same cases a byte and three bytes at a time.
 * Only cases where the arrival of a flushing or stop key matters are skipped. Further tests pin
 * down where feed() stops, how untaken lines queue, and the 4,096-byte line limit.
 */
#include "line_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using line::Editor;
using line::Event;
using line::Settings;
using line::SignalKey;
using namespace std::string_literals;

// What a run of typed bytes gave: each finished line as take_line() hands it
// over, and the other events as "<EOF>", "<INTR>", "<QUIT>", "<SUSP>",
// "<STATUS>".
struct Outcome {
  // Finished lines and event names, in the order the editor produced them.
  std::vector<std::string> taken;
  std::string rest;  // the line still in progress
  // Every echo byte the editor wrote across all calls, including what restart_output() and the
  // closing empty feed added.
  std::string echo;
};

// Comparing all three fields lets EXPECT_EQ check a whole run in one go; on a mismatch gtest
// prints both sides with PrintTo below.
bool operator==(const Outcome& a, const Outcome& b) {
  return a.taken == b.taken && a.rest == b.rest && a.echo == b.echo;
}

// Makes bytes readable in failure messages: printable ASCII stays as it is, and anything else
// becomes \xNN. For example "a\tb" shows as a\x09b. The backslash itself is escaped, as \x5c, so a
// real backslash can't be mistaken for the start of an escape.
std::string shown(const std::string& bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// gtest finds this overload by argument-dependent lookup, because it sits in the same namespace as
// Outcome. It then prints failed Outcome values field by field through shown().
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{taken:";
  for (const auto& t : o.taken) *os << " \"" << shown(t) << '"';
  *os << "; rest: \"" << shown(o.rest) << "\"; echo: \"" << shown(o.echo) << "\"}";
}

// Maps an event result to the marker kept in Outcome::taken. A kLine or kNone result, or a signal
// key not listed, gives "<?>", which no case expects, so such a result fails the comparison.
std::string event_name(const Editor::Result& r) {
  if (r.event == Event::kEndOfInput) return "<EOF>";
  if (r.event != Event::kSignal) return "<?>";
  switch (r.signal) {
    case SignalKey::kInterrupt: return "<INTR>";
    case SignalKey::kQuit: return "<QUIT>";
    case SignalKey::kSuspend: return "<SUSP>";
    case SignalKey::kStatus: return "<STATUS>";
  }
  return "<?>";
}

// Feeds `typed` to a new editor in pieces of `piece` bytes, as the caller
// does: after an event the bytes not taken come again in the next call; a
// finished line restarts stopped output.
Outcome run(const Settings& settings, int column, const std::string& typed, std::size_t piece) {
  // The column seeds the editor's idea of where the line starts on screen, which decides how wide
  // a first tab is.
  Editor editor(settings, column);
  Outcome o;
  // A view over typed, so each step only moves its front past the bytes the editor used.
  std::string_view rest = typed;
  while (!rest.empty()) {
    // At most piece bytes; the last piece may be shorter. When piece equals typed.size(),
    // everything goes in one call.
    const std::string_view given = rest.substr(0, piece);
    // feed appends its echo to o.echo and reports how many bytes it used and which event, if any,
    // stopped it.
    const Editor::Result r = editor.feed(given, o.echo);
    // A call that used no byte would leave rest unchanged and spin this loop forever.
    EXPECT_GE(r.used, 1u);
    EXPECT_LE(r.used, given.size());
    rest.remove_prefix(r.used);
    // Without an event the whole piece must be used: only an event may leave bytes over, and those
    // come again in the next call.
    if (r.event == Event::kNone) {
      EXPECT_EQ(r.used, given.size());
    } else if (r.event == Event::kLine) {
      // The line's echo restart comes before take_line(), as the helper's contract says a finished
      // line restarts stopped output; echo held by a stop key is then written into o.echo.
      editor.restart_output(o.echo);
      o.taken.push_back(editor.take_line());
    } else {
      // Any other event finishes no line, so take_line() must hand over nothing. With noflsh the
      // kept text stays in line() instead: "ab\x03c\n" gives <INTR> and then "abc\n".
      o.taken.push_back(event_name(r));
      EXPECT_EQ(editor.take_line(), "");
    }
  }
  // An empty feed uses no input, but the editor writes into o.echo what it still held from a
  // signal key in the last call. The noflsh susp case counts on this for its "ab^Z" echo.
  editor.feed({}, o.echo);  // what the last call's signal key held
  // Text typed after the last line end or event, not yet finished.
  o.rest = editor.line();
  return o;
}

// One table row: name labels the SCOPED_TRACE, and tweak changes default Settings for this case
// only.
struct Case {
  const char* name;
  void (*tweak)(Settings&);
  int column;
  std::string typed;
  Outcome want;
};

// Leaves Settings as default-constructed; used by rows that test the standard behaviour.
void defaults(Settings& /*unused*/) {}

// `n` backspaces: a tab rubbed out.
std::string bs(std::size_t n) {
  // Tab widths follow from 8-column stops counted from the line's start. At column 3 a tab spans 5
  // columns, so erasing it gives bs(5).
  std::string out(n, '\b');
  return out;
}
// `n` columns rubbed out.
std::string rub(int n) {
  // Each column takes "\b \b": back one, overwrite with a blank, back again. rub(2) clears a
  // control character echoed as ^A.
  std::string out;
  for (int i = 0; i < n; ++i) out += "\b \b";
  return out;
}

// Each want is what one call with all of typed gives. istrip masks each byte with 0x7f before
// anything else, so "\xe1\xbf" keeps "a?" (0xe1 to 0x61, 0xbf to 0x3f), and 0x83 becomes 0x03, the
// interrupt key. Tab cases show the width rule: at column 3, "ab\t" puts the tab at column 5, so
// it spans 3 columns and is erased with bs(3).
const Case kCases[] = {
    // Ordinary characters and line ends.
    {"a line", defaults, 0, "abc\n", {{"abc\n"}, "", "abc\n"}},
    {"two lines", defaults, 0, "ab\ncd\n", {{"ab\n", "cd\n"}, "", "ab\ncd\n"}},
    {"unfinished line", defaults, 0, "ab", {{}, "ab", "ab"}},
    {"control characters as ^X, tab and high bytes as themselves",
     defaults,
     0,
     "\x01\t\x1b\xc3\xa9\x80\n",
     {{"\x01\t\x1b\xc3\xa9\x80\n"}, "", "^A\t^[\xc3\xa9\x80\n"}},
    {"control characters raw without echoctl",
     [](Settings& s) { s.echoctl = false; },
     0,
     "\x01\x1b\n",
     {{"\x01\x1b\n"}, "", "\x01\x1b\n"}},
    {"NUL is never special",
     [](Settings& s) { s.eol = 0; },
     0,
     "a\0\n"s,
     {{"a\0\n"s}, "", "a^@\n"}},

    // Input mapping.
    {"icrnl: CR ends the line as NL", defaults, 0, "ab\r", {{"ab\n"}, "", "ab\n"}},
    {"no icrnl: CR is ordinary",
     [](Settings& s) { s.icrnl = false; },
     0,
     "a\rb\n",
     {{"a\rb\n"}, "", "a^Mb\n"}},
    {"igncr drops CR", [](Settings& s) { s.igncr = true; }, 0, "a\rb\n", {{"ab\n"}, "", "ab\n"}},
    {"inlcr: NL becomes CR, CR still ends the line",
     [](Settings& s) { s.inlcr = true; },
     0,
     "a\nb\r",
     {{"a\rb\n"}, "", "a^Mb\n"}},
    {"inlcr without icrnl: no line end",
     [](Settings& s) { s.inlcr = true, s.icrnl = false; },
     0,
     "a\nb\r",
     {{}, "a\rb\r", "a^Mb^M"}},
    {"istrip", [](Settings& s) { s.istrip = true; }, 0, "\xe1\xbf\n", {{"a?\n"}, "", "a?\n"}},
    {"istrip before matching special keys: 0xff erases, 0x83 interrupts",
     [](Settings& s) { s.istrip = true; },
     0,
     "ab\xff\x83",
     {{"<INTR>"}, "", "^C"}},
    {"ixon drops start and stop",
     defaults,
     0,
     "a\x11\x13"
     "b\n",
     {{"ab\n"}, "", "ab\n"}},
    {"stop holds the echo until start",
     defaults,
     0,
     "a\x13"
     "bc\x7f\x11"
     "d",
     {{}, "abd", "abc" + rub(1) + "d"}},
    {"a stop key holds the echo of what arrived with it",
     defaults,
     0,
     "a\x13\x13"
     "b\t",
     {{}, "ab\t", ""}},
    {"ixany: any key restarts output, the start key is still dropped",
     [](Settings& s) { s.ixany = true; },
     0,
     "a\x13"
     "b\x13\x11"
     "c",
     {{}, "abc", "abc"}},
    {"a signal key drops the echo held with the line, and restarts output",
     defaults,
     0,
     "a\x13"
     "b\x03"
     "c",
     {{"<INTR>"}, "c", "^Cc"}},
    {"ixany: the suspend key typed while output is stopped drops the echo held",
     [](Settings& s) { s.ixany = true; },
     0,
     "a\x13\x1a",
     {{"<SUSP>"}, "", "^Z"}},
    {"ixany: nor does the quit key",
     [](Settings& s) { s.ixany = true; },
     0,
     "a\x13\x1c",
     {{"<QUIT>"}, "", "^\\"}},
    {"with noflsh a signal key restarts output with the echo held",
     [](Settings& s) { s.noflsh = true; },
     0,
     "a\x13"
     "b\x1a",
     {{"<SUSP>"}, "ab", "ab^Z"}},
    {"lnext quotes the stop key: output goes on",
     defaults,
     0,
     "A\x16\x13"
     "a\x11\r",
     {{"A\x13"
       "a\n"},
      "",
      "A^\b^Sa\n"}},
    {"lnext quotes the signal keys",
     defaults,
     0,
     "A\x16\x03\x16\x1c\x16\x1a"
     "a\r",
     {{"A\x03\x1c\x1a"
       "a\n"},
      "",
      "A^\b^C^\b^\\^\b^Za\n"}},
    {"lnext while output is stopped, without ixany: output stays stopped",
     defaults,
     0,
     "\x13\x16x",
     {{}, "x", ""}},
    {"ixany: lnext restarts only stopped output; intr drops the echo held with it",
     [](Settings& s) { s.ixany = true; },
     0,
     "a\x16"
     "b\x03",
     {{"<INTR>"}, "", "^C"}},
    {"no ixon: start and stop are ordinary",
     [](Settings& s) { s.ixon = false; },
     0,
     "a\x11\x13\n",
     {{"a\x11\x13\n"}, "", "a^Q^S\n"}},
    {"ignore_flow: the stop key stops nothing, start and stop are dropped",
     [](Settings& s) { s.ignore_flow = true; },
     0,
     "A\x13"
     "b\x11"
     "a\n",
     {{"Aba\n"}, "", "Aba\n"}},
    {"ignore_flow without ixon: start and stop are still dropped",
     [](Settings& s) { s.ignore_flow = true, s.ixon = false; },
     0,
     "A\x13"
     "ba\x11\n",
     {{"Aba\n"}, "", "Aba\n"}},

    // Erase.
    {"erase", defaults, 0, "abc\x7f\n", {{"ab\n"}, "", "abc" + rub(1) + "\n"}},
    {"erase at an empty line does nothing",
     defaults,
     0,
     "\x7f\x7fx\x7f\x7f",
     {{}, "", "x" + rub(1)}},
    {"erase takes a UTF-8 character whole",
     defaults,
     0,
     "a\xc3\xa9\xe2\x82\xac\x7f\x7f\n",
     {{"a\n"}, "", "a\xc3\xa9\xe2\x82\xac" + rub(2) + "\n"}},
    {"erase without iutf8 takes one byte",
     [](Settings& s) { s.iutf8 = false; },
     0,
     "a\xc3\xa9\x7f\n",
     {{"a\xc3\n"}, "", "a\xc3\xa9" + rub(1) + "\n"}},
    {"a lone continuation byte at the start is not cut",
     defaults,
     0,
     "\x80\x7f",
     {{}, "\x80", "\x80"}},
    {"erase ^X rubs out two columns",
     defaults,
     0,
     "a\x01\x7f\n",
     {{"a\n"}, "", "a^A" + rub(2) + "\n"}},
    {"erase of a raw control character echoes nothing",
     [](Settings& s) { s.echoctl = false; },
     0,
     "a\x01\x7f\n",
     {{"a\n"}, "", "a\x01\n"}},
    {"erase a tab at a prompt column not a multiple of 8",
     defaults,
     3,
     "\t\x7f",
     {{}, "", "\t" + bs(5)}},
    {"erase a tab after characters", defaults, 3, "ab\t\x7f", {{}, "ab", "ab\t" + bs(3)}},
    {"erase a tab after ^X and a UTF-8 character",
     defaults,
     1,
     "\x01\xc3\xa9\t\x7f",
     {{}, "\x01\xc3\xa9", "^A\xc3\xa9\t" + bs(4)}},
    {"erase a tab after a tab: the prompt column no longer counts",
     defaults,
     3,
     "\tx\t\x7f",
     {{}, "\tx", "\tx\t" + bs(7)}},
    {"erase a tab on the next line: it starts at column 0",
     defaults,
     3,
     "a\nb\t\x7f",
     {{"a\n"}, "b", "a\nb\t" + bs(7)}},
    {"erase a tab after reprint: the line starts again at column 0",
     defaults,
     3,
     "a\t\x12\x7f",
     {{}, "a", "a\t^R\na\t" + bs(7)}},
    {"erase a tab after a raw control character, which took no column",
     [](Settings& s) { s.echoctl = false; },
     0,
     "a\x01\t\x7f",
     {{}, "a\x01", "a\x01\t" + bs(7)}},
    {"erase a tab typed after kill emptied the line: it starts where the kill's echo ended",
     [](Settings& s) { s.echok = false; },
     0,
     "ab\x15\t\x7f",
     {{}, "", "ab^U\t" + bs(4)}},
    {"word erase of a tab typed after erase emptied the line without echoe",
     [](Settings& s) { s.echoe = false; },
     1,
     "a\x7f\t\x17",
     {{}, "", "a^?\t" + bs(4)}},
    {"erase without echoe echoes the erase key",
     [](Settings& s) { s.echoe = false; },
     0,
     "ab\x7f\n",
     {{"a\n"}, "", "ab^?\n"}},
    {"erase without echoe or echoctl",
     [](Settings& s) { s.echoe = false, s.echoctl = false; },
     0,
     "ab\x7f\n",
     {{"a\n"}, "", "ab\x7f\n"}},
    {"another erase key",
     [](Settings& s) { s.erase = '\b'; },
     0,
     "ab\b\x7f\n",
     {{"a\x7f\n"}, "", "ab" + rub(1) + "^?\n"}},
    {"erase disabled",
     [](Settings& s) { s.erase = line::kDisabled; },
     0,
     "a\x7f\n",
     {{"a\x7f\n"}, "", "a^?\n"}},

    {"a second erase key (erase2)",
     [](Settings& s) { s.erase2 = '\b'; },
     0,
     "abc\b\x7f\n",
     {{"a\n"}, "", "abc" + rub(2) + "\n"}},

    // Erase on paper (echoprt).
    {"echoprt: erased characters between \\ and /",
     [](Settings& s) { s.echoprt = true; },
     0,
     "ab\x7f\x7f",
     {{}, "", "ab\\ba/"}},
    {"echoprt: the / comes before the next character, not before a line end",
     [](Settings& s) { s.echoprt = true; },
     0,
     "abc\x7f\x7f"
     "d\x7f\n",
     {{"a\n"}, "", "abc\\cb/d\\d\n"}},
    {"echoprt: a line end does not close, the next character does",
     [](Settings& s) { s.echoprt = true; },
     0,
     "ab\x7f\nc",
     {{"a\n"}, "c", "ab\\b\n/c"}},
    {"echoprt: UTF-8, tab and control characters echoed whole",
     [](Settings& s) { s.echoprt = true; },
     0,
     "x\xc3\xa9\t\x01\x7f\x7f\x7f",
     {{}, "x", "x\xc3\xa9\t^A\\^A\t\xc3\xa9"}},
    {"echoprt: word erase and kill",
     [](Settings& s) { s.echoprt = true; },
     0,
     "a bc\x17"
     "d\x15",
     {{}, "", "a bc\\cb/d\\d a/"}},
    {"echoprt without echoe",
     [](Settings& s) { s.echoprt = true, s.echoe = false; },
     0,
     "ab\x7f",
     {{}, "a", "ab\\b"}},

    // Word erase.
    {"werase with trailing blanks",
     defaults,
     0,
     "foo bar \t\x17\n",
     {{"foo \n"}, "", "foo bar \t" + bs(8) + rub(4) + "\n"}},
    {"werase stops at punctuation", defaults, 0, "foo.bar\x17", {{}, "foo.", "foo.bar" + rub(3)}},
    {"werase takes punctuation at the end, then the word",
     defaults,
     0,
     "a b..\x17",
     {{}, "a ", "a b.." + rub(3)}},
    {"werase takes a UTF-8 word",
     defaults,
     0,
     "x \xc3\xa9t\xc3\xa9\x17",
     {{}, "x ", "x \xc3\xa9t\xc3\xa9" + rub(3)}},
    {"werase rubs out visually even without echoe",
     [](Settings& s) { s.echoe = false; },
     0,
     "a bc\x17",
     {{}, "a ", "a bc" + rub(2)}},
    {"werase: the characters next to the letter, digit and '_' ranges are no word's",
     defaults,
     0,
     "a/b:c@d[e`f{g\x17\x17\x17\x17\x17\x17",
     {{}, "a/", "a/b:c@d[e`f{g" + rub(11)}},
    {"werase: the first and last letters and digits, '_' and Latin-1 letters are a word's",
     [](Settings& s) { s.iutf8 = false; },
     0,
     "\xbf\xd7"
     "09AZ_az\xc0\xff\x17",
     {{},
      "\xbf\xd7",
      "\xbf\xd7"
      "09AZ_az\xc0\xff" +
          rub(9)}},
    {"BSD word erase: up to a blank",
     [](Settings& s) { s.words = line::Words::kBlanks; },
     0,
     "a foo.bar \x17",
     {{}, "a ", "a foo.bar " + rub(8)}},
    {"BSD word erase of a one-character word after a blank",
     [](Settings& s) { s.words = line::Words::kBlanks; },
     0,
     "ab c\x17\n",
     {{"ab \n"}, "", "ab c" + rub(1) + "\n"}},
    {"BSD word erase of a one-character line",
     [](Settings& s) { s.words = line::Words::kBlanks; },
     0,
     "c\x17",
     {{}, "", "c" + rub(1)}},
    {"BSD altwerase: up to where word characters change",
     [](Settings& s) { s.words = line::Words::kAltWords; },
     0,
     "a foo.bar\x17",
     {{}, "a foo.", "a foo.bar" + rub(3)}},
    {"werase needs iexten",
     [](Settings& s) { s.iexten = false; },
     0,
     "ab\x17\n",
     {{"ab\x17\n"}, "", "ab^W\n"}},

    // Kill.
    {"kill rubs out every character",
     defaults,
     0,
     "ab\t\x01\x15",
     {{}, "", "ab\t^A" + rub(2) + bs(6) + rub(2)}},
    {"kill without echoke: ^U and a new line",
     [](Settings& s) { s.echoke = false; },
     0,
     "ab\x15"
     "cd\n",
     {{"cd\n"}, "", "ab^U\ncd\n"}},
    {"kill without echok: ^U alone",
     [](Settings& s) { s.echok = false; },
     0,
     "ab\x15",
     {{}, "", "ab^U"}},
    {"after ^U alone the line starts where the cursor is",
     [](Settings& s) { s.echok = false, s.echoke = false; },
     0,
     "ab\x15\t\x7f",
     {{}, "", "ab^U\t" + bs(4)}},
    {"kill without echoe", [](Settings& s) { s.echoe = false; }, 0, "ab\x15", {{}, "", "ab^U\n"}},
    {"kill at an empty line echoes nothing",
     [](Settings& s) { s.echoke = false; },
     0,
     "\x15x\n",
     {{"x\n"}, "", "x\n"}},
    {"a tab after ^U and a new line starts at column 0",
     [](Settings& s) { s.echoke = false; },
     5,
     "x\x15\t\x7f",
     {{}, "", "x^U\n\t" + bs(8)}},

    // Reprint.
    {"reprint",
     defaults,
     0,
     "a\x01\x12"
     "b\n",
     {{"a\x01"
       "b\n"},
      "",
      "a^A^R\na^Ab\n"}},
    {"reprint of an empty line", defaults, 0, "\x12", {{}, "", "^R\n"}},
    {"reprint without echo is ordinary",
     [](Settings& s) { s.echo = false; },
     0,
     "a\x12\n",
     {{"a\x12\n"}, "", ""}},

    // Literal next.
    {"lnext: a literal ^D", defaults, 0, "a\x16\x04\n", {{"a\x04\n"}, "", "a^\b^D\n"}},
    {"lnext: a literal ^M", defaults, 0, "\x16\r\n", {{"\r\n"}, "", "^\b^M\n"}},
    {"lnext: a literal NL does not end the line",
     defaults,
     0,
     "\x16\nx\n",
     {{"\nx\n"}, "", "^\b^Jx\n"}},
    {"lnext: literal signal, erase and lnext keys",
     defaults,
     0,
     "\x16\x03\x16\x7f\x16\x16\n",
     {{"\x03\x7f\x16\n"}, "", "^\b^C^\b^?^\b^V\n"}},
    {"lnext: a literal erase key is rubbed out as ^?",
     defaults,
     0,
     "\x16\x7f\x7f",
     {{}, "", "^\b^?" + rub(2)}},
    {"lnext without echoctl echoes nothing of its own",
     [](Settings& s) { s.echoctl = false; },
     0,
     "\x16\x04\n",
     {{"\x04\n"}, "", "\x04\n"}},
    {"lnext needs iexten",
     [](Settings& s) { s.iexten = false; },
     0,
     "\x16\x04",
     {{"\x16"}, "", "^V"}},
    {"istrip applies after lnext",
     [](Settings& s) { s.istrip = true; },
     0,
     "\x16\x84\n",
     {{"\x04\n"}, "", "^\b^D\n"}},

    // End of file.
    {"eof at an empty line", defaults, 0, "\x04", {{"<EOF>"}, "", ""}},
    {"eof after erasing to an empty line", defaults, 0, "a\x7f\x04", {{"<EOF>"}, "", "a" + rub(1)}},
    {"eof ends a non-empty line without a terminator", defaults, 0, "ab\x04", {{"ab"}, "", "ab"}},
    {"eof leaves nothing of its line: a tab after it is erased by its own columns",
     defaults,
     0,
     "\tab\x04x\ty\x7f\x7f",
     {{"\tab"}, "x", "\tabx\ty" + rub(1) + bs(5)}},
    {"input goes on after end of input",
     defaults,
     0,
     "\x04"
     "ab\n\x04",
     {{"<EOF>", "ab\n", "<EOF>"}, "", "ab\n"}},

    // Upper case read as lower case (iuclc).
    {"iuclc", [](Settings& s) { s.iuclc = true; }, 0, "ABa\n", {{"aba\n"}, "", "aba\n"}},
    {"iuclc lowers Latin-1 byte by byte, a UTF-8 lead byte too",
     [](Settings& s) { s.iuclc = true; },
     0,
     "\xc3\x89\xd7\xdf\n",
     {{"\xe3\x89\xd7\xdf\n"}, "", "\xe3\x89\xd7\xdf\n"}},
    {"iuclc lowers the last Latin-1 capital, 0xde",
     [](Settings& s) { s.iuclc = true; },
     0,
     "\xde\n",
     {{"\xfe\n"}, "", "\xfe\n"}},
    {"iuclc after lnext", [](Settings& s) { s.iuclc = true; }, 0, "\x16Q", {{}, "q", "^\bq"}},
    {"iuclc needs iexten",
     [](Settings& s) { s.iuclc = true, s.iexten = false; },
     0,
     "AB\n",
     {{"AB\n"}, "", "AB\n"}},

    // EOL and EOL2.
    {"eol ends the line and is kept",
     [](Settings& s) { s.eol = 0x0f; },
     0,
     "a\x0f"
     "b",
     {{"a\x0f"}, "b", "a^Ob"}},
    {"eol2 ends the line",
     [](Settings& s) { s.eol2 = ','; },
     0,
     "a,b,",
     {{"a,", "b,"}, "", "a,b,"}},
    {"eol2 needs iexten",
     [](Settings& s) { s.eol2 = ',', s.iexten = false; },
     0,
     "a,\n",
     {{"a,\n"}, "", "a,\n"}},

    // Signal keys.
    {"intr drops the line and its echo, and keeps what follows",
     defaults,
     0,
     "ab\x03"
     "cd\n",
     {{"<INTR>", "cd\n"}, "", "^Ccd\n"}},
    {"quit", defaults, 0, "a\x1c", {{"<QUIT>"}, "", "^\\"}},
    {"susp", defaults, 0, "a\x1a", {{"<SUSP>"}, "", "^Z"}},
    {"noflsh keeps the line",
     [](Settings& s) { s.noflsh = true; },
     0,
     "ab\x03"
     "c\n",
     {{"<INTR>", "abc\n"}, "", "ab^Cc\n"}},
    {"status: the signal, no echo, the line kept",
     [](Settings& s) { s.status = 0x14; },
     0,
     "a\x14"
     "b\n",
     {{"<STATUS>", "ab\n"}, "", "ab\n"}},
    {"status needs iexten",
     [](Settings& s) { s.status = 0x14, s.iexten = false; },
     0,
     "a\x14\n",
     {{"a\x14\n"}, "", "a^T\n"}},
    {"no isig: signal keys are ordinary",
     [](Settings& s) { s.isig = false; },
     0,
     "\x03\x1c\n",
     {{"\x03\x1c\n"}, "", "^C^\\\n"}},
    {"ignore_susp: the susp key does nothing",
     [](Settings& s) { s.ignore_susp = true; },
     0,
     "Ab\x1a"
     "a\n",
     {{"Aba\n"}, "", "Aba\n"}},
    {"signal keys are matched before CR is mapped",
     [](Settings& s) { s.intr = '\r'; },
     0,
     "a\r",
     {{"<INTR>"}, "", "^M"}},

    // Echo off.
    {"echo off: editing works, nothing echoed",
     [](Settings& s) { s.echo = false; },
     0,
     "ab\x7f\x15"
     "c\x16\x04\x03",
     {{"<INTR>"}, "", ""}},
    {"echo off keeps the line",
     [](Settings& s) { s.echo = false; },
     0,
     "ab\x7f"
     "c\n",
     {{"ac\n"}, "", ""}},
    {"echo off with echonl echoes only NL",
     [](Settings& s) { s.echo = false, s.echonl = true; },
     0,
     "ab\n\x03",
     {{"ab\n", "<INTR>"}, "", "\n"}},
};

// Every row fed in one piece, so the case's whole string arrives at once.
TEST(LineEditor, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    // The tweak runs on a fresh Settings each time, so no row's change leaks into the next.
    c.tweak(settings);
    // A piece of typed.size() bytes is a single call, the setting every want was written for.
    EXPECT_EQ(run(settings, c.column, c.typed, c.typed.size()), c.want);
  }
}

// A flushing signal key or a stop key acts on the echo of the bytes that
// arrived with it.
bool arrival_matters(const Settings& s, const std::string& typed) {
  // True if some byte is a signal key that flushes (isig without noflsh) or a stop key that acts
  // (ixon without ignore_flow).
  for (const char ch : typed) {
    // Bytes are stripped first when istrip is on, as the editor does, so 0x83 counts as intr 0x03.
    const auto c = static_cast<unsigned char>(s.istrip ? ch & 0x7f : ch);
    // A quoted key still counts here, so lnext rows holding one are skipped as well.
    if (s.isig && !s.noflsh && (c == s.intr || c == s.quit || c == s.susp)) return true;
    if (s.ixon && !s.ignore_flow && c == s.stop) return true;
  }
  return false;
}

// Otherwise bytes may arrive in any pieces: a byte at a time, or a few.
TEST(LineEditor, PiecesGiveTheSameAsAllAtOnce) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    c.tweak(settings);
    // These rows drop or hold the echo of bytes that arrived in the same call, so splitting them
    // changes the echo; the test after the next one covers them with its own wants.
    if (arrival_matters(settings, c.typed)) continue;
    // A byte at a time splits every UTF-8 character and escape across calls; the editor must still
    // give the same lines, rest and echo.
    EXPECT_EQ(run(settings, c.column, c.typed, 1), c.want);
    // Three-byte pieces cut sequences at other places, e.g. "\xe2\x82\xac" can arrive whole or
    // split.
    EXPECT_EQ(run(settings, c.column, c.typed, 3), c.want);
  }
}

// Typed in separate pieces, the echo before a signal or stop key is out
// already.
TEST(LineEditor, EchoSentBeforeTheKeyArrivedStays) {
  // Each key here comes in its own call, after the echo before it was written. "ab\x03" thus keeps
  // "ab^C", while the table's all-at-once intr row shows only "^C".
  const Case pieces[] = {
      {"intr", defaults, 0, "ab\x03", {{"<INTR>"}, "", "ab^C"}},
      {"stop",
       defaults,
       0,
       "a\x13"
       "b",
       {{}, "ab", "a"}},
      {"stop, then a signal key",
       defaults,
       0,
       "a\x13"
       "b\x1a",
       {{"<SUSP>"}, "", "a^Z"}},
  };
  for (const Case& c : pieces) {
    SCOPED_TRACE(c.name);
    // Every row uses default settings, so Settings{} stands in for the tweak; one-byte pieces put
    // each key in a call of its own.
    EXPECT_EQ(run(Settings{}, c.column, c.typed, 1), c.want);
  }
}

TEST(LineEditor, FeedStopsRightAfterTheLineEnd) {
  // Driven by hand to check used counts that run() only bounds.
  Editor editor(Settings{}, 0);
  std::string echo;
  Editor::Result r = editor.feed(
      "ab\ncd\x03"
      "e",
      echo);
  // 3 is "ab\n": the call returns at the line end and leaves "cd\x03e" for the caller.
  EXPECT_EQ(r.used, 3u);
  EXPECT_EQ(r.event, Event::kLine);
  EXPECT_EQ(echo, "ab\n");
  // After a line end, line() is empty although the finished line is still waiting to be taken.
  EXPECT_EQ(editor.line(), "");
  EXPECT_EQ(editor.take_line(), "ab\n");

  r = editor.feed(
      "cd\x03"
      "e",
      echo);
  // 3 is "cd\x03": the interrupt stops the call and drops "cd" from the line.
  EXPECT_EQ(r.used, 3u);
  EXPECT_EQ(event_name(r), "<INTR>");
  EXPECT_EQ(editor.line(), "");

  r = editor.feed("e", echo);
  EXPECT_EQ(r.used, 1u);
  EXPECT_EQ(r.event, Event::kNone);
  EXPECT_EQ(editor.line(), "e");
  // "cd" left no echo because it came in the same call as the interrupt; "ab\n" from the first
  // call stays.
  EXPECT_EQ(echo, "ab\n^Ce");  // "cd" arrived with the key that dropped it
}

TEST(LineEditor, LinesNotTakenWaitInOrderUntilASignalFlushesThem) {
  Editor editor(Settings{}, 0);
  std::string echo;
  // Each feed finishes a line that is not taken yet, so two lines wait.
  editor.feed("a\n", echo);
  editor.feed("b\n", echo);
  // take_line() hands lines over in the order they were finished, then "" once none is left.
  EXPECT_EQ(editor.take_line(), "a\n");
  EXPECT_EQ(editor.take_line(), "b\n");
  EXPECT_EQ(editor.take_line(), "");

  editor.feed("c\n", echo);
  // The interrupt drops "c\n", which was finished but never taken, so nothing is left to take.
  EXPECT_EQ(event_name(editor.feed("\x03", echo)), "<INTR>");
  EXPECT_EQ(editor.take_line(), "");
}

// A line holds 4,096 bytes, as the Linux terminal's does: once it is full,
// each byte that comes drops the line's last one (whose echo stays) and is
// then taken. Each case was typed into a real terminal as well, with the
// same result.
TEST(LineEditor, AFullLineDropsItsLastByteForEachByteThatComes) {
  // One more byte makes 4,095, the most a line keeps before its end.
  const std::string a4094(4094, 'a');
  const std::string a4093(4093, 'a');
  // 4,090 plus " bcd" is 4,094 bytes, so X fills the line to 4,095 and Y, then Z, take the line's
  // last place.
  const std::string a4090(4090, 'a');
  // With 4,096 tabs the line fills up, and each later tab takes the last place; the erase then
  // leaves 4,094. The echo shows all tabs, and only bs(8) rubs one out.
  const std::string tabs(4096, '\t');
  // Tracing "past the limit": X and Y bring the line to 4,096 bytes. Then Z drops Y, W drops Z,
  // and the line end drops W, leaving a4094 + "X\n". All five bytes were echoed all the same. The
  // "long paste" row works the same way: the final line end takes the place of the 4,096th byte.
  const Case cases[] = {
      {"4,095 bytes and the line end: all kept",
       defaults,
       0,
       a4094 + "X\n",
       {{a4094 + "X\n"}, "", a4094 + "X\n"}},
      {"past the limit: echoed, not kept",
       defaults,
       0,
       a4094 + "XYZW\n",
       {{a4094 + "X\n"}, "", a4094 + "XYZW\n"}},
      {"a long paste keeps its first 4,095 bytes",
       defaults,
       0,
       std::string(100000, 'b') + "\n",
       {{std::string(4095, 'b') + "\n"}, "", std::string(100000, 'b') + "\n"}},
      {"erase past the limit takes the byte typed last and the one before",
       defaults,
       0,
       a4094 + "XYZW\x7fq\n",
       {{a4094 + "q\n"}, "", a4094 + "XYZW" + rub(1) + "q\n"}},
      {"erase at 4,095 bytes takes one; the next byte fills the place after 4,095",
       defaults,
       0,
       a4094 + "X\x7fqr\n",
       {{a4094 + "q\n"}, "", a4094 + "X" + rub(1) + "qr\n"}},
      {"end of file past the limit",
       defaults,
       0,
       a4094 + "XYZ\x04",
       {{a4094 + "X"}, "", a4094 + "XYZ"}},
      {"end of file at 4,096 bytes",
       defaults,
       0,
       a4094 + "XY\x04",
       {{a4094 + "X"}, "", a4094 + "XY"}},
      {"a UTF-8 character cut at the limit, then erased",
       defaults,
       0,
       a4093 + "\xc3\xa9\xe2\x82\xac\x7f\n",
       {{a4093 + "\n"}, "", a4093 + "\xc3\xa9\xe2\x82\xac" + rub(1) + "\n"}},
      {"the same without iutf8: erase takes one byte",
       [](Settings& s) { s.iutf8 = false; },
       0,
       a4093 + "\xc3\xa9\xe2\x82\xac\x7f\n",
       {{a4093 + "\xc3\n"}, "", a4093 + "\xc3\xa9\xe2\x82\xac" + rub(1) + "\n"}},
      {"a tab dropped: erase rubs out the character before it",
       defaults,
       0,
       a4094 + "X\t\t\x7f\n",
       {{a4094 + "\n"}, "", a4094 + "X\t\t" + rub(1) + "\n"}},
      {"a line of tabs",
       defaults,
       0,
       tabs + "\x7f\n",
       {{tabs.substr(0, 4094) + "\n"}, "", tabs + bs(8) + "\n"}},
      {"word erase past the limit",
       defaults,
       0,
       a4090 + " bcdXYZ\x17\n",
       {{a4090 + " \n"}, "", a4090 + " bcdXYZ" + rub(4) + "\n"}},
      {"lnext at 4,095 bytes",
       defaults,
       0,
       a4094 + "X\x16\x01\n",
       {{a4094 + "X\n"}, "", a4094 + "X^\b^A\n"}},
      {"the stop key drops a byte too",
       defaults,
       0,
       a4094 + "XY\x13\x11\n",
       {{a4094 + "X\n"}, "", a4094 + "XY\n"}},
  };
  // Each row runs at once and in 1,000-byte pieces, so the limit is crossed partway through a
  // later call. 1,000 does not divide 4,094, so the edge falls inside the fifth piece.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    c.tweak(settings);
    // All at once, the same setup as the table.
    EXPECT_EQ(run(settings, c.column, c.typed, c.typed.size()), c.want);
    // In pieces, the count of bytes kept must carry over between calls and give the same Outcome.
    EXPECT_EQ(run(settings, c.column, c.typed, 1000), c.want);
  }
}

}  // namespace

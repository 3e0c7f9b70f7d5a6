/*
 * Tests the ScreenModel terminal model against a table of byte streams, each with the screen text
 * and cursor it must leave, plus a few direct checks on rows, the blank start and rejected sizes.
 * Each table case is drawn fed whole, fed one byte at a time, and cut once at every offset, so a
 * sequence or UTF-8 character split across feed calls must draw the same screen. Drawn bundles the
 * text with the cursor, so one EXPECT_EQ compares both and prints both on failure. The last two
 * tests feed Wine console output step by step, and show that Wine's redraws and a Linux clear end
 * on equal screens.
 */
#include "screen_model.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Concatenates n copies of s; n of 0 or less gives "". kWineBlankRows is 23 copies of EL CR CR LF
// and then one more EL, so from the home position each of 24 rows is erased and the cursor stops
// on row 23 without scrolling.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Three full rows on a 3 by 5 screen, for the erasing and editing cases. The cursor ends on the
// last column of the last row, its wrap pending.
const std::string kFull = "abcde\r\nfghij\r\nklmno";

// Wine redraws a whole 24-row console after FillConsoleOutputCharacter: every row erased and
// ended, with the cursor hidden meanwhile. (The pty doubles each CR before LF: ONLCR stays on.)
const std::string kWineBlankRows = repeat("\x1b[K\r\r\n", 23) + "\x1b[K";

// One table row: bytes fed to a rows-by-cols screen, the text() it must give (rows joined by "\n",
// trailing blanks and empty rows dropped), and the 0-based cursor it must leave.
struct Case {
  const char* what;
  int rows;
  int cols;
  std::string bytes;
  std::string text;
  int cursor_row;
  int cursor_col;
};

// Cases are grouped by feature. For example, "TAB stops at the last column" on 12 columns leaves
// the cursor at column 9 after "abcdefghi"; the next stop, 16, lies past the edge, so both tabs
// clamp to column 11, and X is written there with the cursor waiting on it.
const Case kCases[] = {
    // Text and the C0 controls.
    {"text moves the cursor", 3, 10, "ab", "ab", 0, 2},
    {"CR returns to column 0 and overwrites", 3, 10, "abc\rX", "Xbc", 0, 1},
    {"LF keeps the column", 3, 10, "ab\ncd", "ab\n  cd", 1, 4},
    {"VT and FF act as LF", 3, 10, "a\vb\fc", "a\n b\n  c", 2, 3},
    {"CR LF on the last row scrolls", 3, 10, "1\r\n2\r\n3\r\n4", "2\n3\n4", 2, 1},
    {"CR LF after the last row leaves it blank", 2, 5, "ab\r\ncd\r\n", "cd", 1, 0},
    {"empty rows between text are kept", 4, 10, "\r\n\r\nx", "\n\nx", 2, 1},
    {"BS moves left without erasing", 3, 10, "abc\b\bX", "aXc", 0, 2},
    {"BS stops at column 0", 3, 10, "a\b\b\bX", "X", 0, 1},
    {"BEL and other controls draw nothing", 3, 10,
     "a\x07\x0e\x0f\x01\x7f"
     "b",
     "ab", 0, 2},
    {"TAB stops every 8 columns", 2, 20, "a\tb\tc", "a       b       c", 0, 17},
    {"TAB does not erase what it passes", 1, 20, "abcdefghij\rX\tY", "XbcdefghYj", 0, 9},
    {"TAB stops at the last column", 1, 12, "abcdefghi\t\tX", "abcdefghi  X", 0, 11},

    // Wrapping at the right margin.
    {"text wraps at the right margin", 3, 5, "abcdefg", "abcde\nfg", 1, 2},
    {"the cursor waits on the last column", 3, 5, "abcde", "abcde", 0, 4},
    {"a full row then CR LF is one line break", 3, 5, "abcde\r\nf", "abcde\nf", 1, 1},
    {"a full last row scrolls only for the next character", 2, 3, "abcdef", "abc\ndef", 1, 2},
    {"the next character scrolls it", 2, 3, "abcdefg", "def\ng", 1, 1},
    {"a cursor move cancels the wrap", 3, 5, "abcde\x1b[1;5HX", "abcdX", 0, 4},
    {"BS from the last column steps back from it", 3, 5, "abcde\bX", "abcXe", 0, 4},
    {"DECAWM off overwrites the last column", 2, 5,
     "\x1b[?7l"
     "abcdefg",
     "abcdg", 0, 4},
    {"DECAWM on again wraps", 2, 5,
     "\x1b[?7l"
     "abcdefg\x1b[?7h\rhijklm",
     "hijkl\nm", 1, 1},

    // Cursor addressing.
    {"CUP", 5, 10, "\x1b[2;3Hx", "\n  x", 1, 3},
    {"CUP without parameters homes", 5, 10, "abc\x1b[HX", "Xbc", 0, 1},
    {"HVP", 5, 10, "\x1b[3;4fx", "\n\n   x", 2, 4},
    {"CUP clamps to the screen", 3, 5, "\x1b[99;99Hx", "\n\n    x", 2, 4},
    {"CUP parts that are 0 or missing mean 1", 3, 10, "\x1b[0;0Ha\x1b[;5Hb\x1b[2;Hc", "a   b\nc", 1,
     1},
    {"CUU CUD CUF CUB", 5, 10, "\x1b[3;3H\x1b[2Aa\x1b[3Bb\x1b[2Cc\x1b[2Dd", "  a\n\n\n   b dc", 3,
     6},
    {"moves stop at the edges", 3, 5, "\x1b[9A\x1b[9Da\x1b[9B\x1b[9Cb", "a\n\n    b", 2, 4},
    {"a count of 0 moves one", 3, 10, "\x1b[2;5H\x1b[0A\x1b[0Dx", "   x", 0, 4},
    {"CHA and HPA", 2, 10, "abc\x1b[6Gx\x1b[2`y", "ayc  x", 0, 2},
    {"VPA keeps the column", 4, 10, "ab\x1b[3dc", "ab\n\n  c", 2, 3},
    {"CNL and CPL go to column 0", 4, 10, "ab\x1b[2Ec\x1b[Fd", "ab\nd\nc", 1, 1},
    {"CHT and CBT", 1, 20, "\x1b[2Ia\x1b[2Zb", "        b       a", 0, 9},
    {"ESC 7 and ESC 8 save and restore the cursor", 3, 10,
     "ab\x1b"
     "7\x1b[3;5Hcd\x1b"
     "8X",
     "abX\n\n    cd", 0, 3},
    {"CSI s and CSI u save and restore the cursor", 3, 10, "ab\x1b[s\x1b[3;5Hcd\x1b[uX",
     "abX\n\n    cd", 0, 3},
    {"IND and NEL", 3, 5,
     "ab\x1b"
     "Dc\x1b"
     "Ed",
     "ab\n  c\nd", 2, 1},
    {"RI on the top row scrolls down", 3, 5, "a\r\nb\x1b[H\x1bMX", "X\na\nb", 0, 1},

    // Erasing and editing, from the cursor at row 1, column 2 (or as given).
    {"ED 0 erases to the end of the screen", 3, 5, kFull + "\x1b[2;3H\x1b[J", "abcde\nfg", 1, 2},
    {"ED 1 erases from the start of the screen", 3, 5, kFull + "\x1b[2;3H\x1b[1J", "\n   ij\nklmno",
     1, 2},
    {"ED 2 erases everything, the cursor stays", 3, 5, kFull + "\x1b[2;3H\x1b[2J", "", 1, 2},
    {"ED 3 erases only the scrollback", 3, 5, kFull + "\x1b[2;3H\x1b[3J", "abcde\nfghij\nklmno", 1,
     2},
    {"EL 0 erases to the end of the row", 3, 5, kFull + "\x1b[2;3H\x1b[K", "abcde\nfg\nklmno", 1,
     2},
    {"EL 1 erases from the start of the row", 3, 5, kFull + "\x1b[2;3H\x1b[1K",
     "abcde\n   ij\nklmno", 1, 2},
    {"EL 2 erases the row", 3, 5, kFull + "\x1b[2;3H\x1b[2K", "abcde\n\nklmno", 1, 2},
    {"EL on the last column with its wrap pending", 3, 5, "abcde\x1b[K", "abcd", 0, 4},
    {"ECH erases without moving", 3, 5, kFull + "\x1b[2;2H\x1b[2X", "abcde\nf  ij\nklmno", 1, 1},
    {"ECH stops at the end of the row", 3, 5, kFull + "\x1b[2;4H\x1b[9X", "abcde\nfgh\nklmno", 1,
     3},
    {"ICH pushes the rest right and off", 3, 5, kFull + "\x1b[2;2H\x1b[2@", "abcde\nf  gh\nklmno",
     1, 1},
    {"DCH pulls the rest left", 3, 5, kFull + "\x1b[2;2H\x1b[2P", "abcde\nfij\nklmno", 1, 1},
    {"IL inserts a blank row at the cursor", 3, 5, kFull + "\x1b[2;3H\x1b[L", "abcde\n\nfghij", 1,
     0},
    {"DL deletes the cursor's row", 3, 5, kFull + "\x1b[1;3H\x1b[M", "fghij\nklmno", 0, 0},
    {"SU scrolls up", 3, 5, kFull + "\x1b[S", "fghij\nklmno", 2, 4},
    {"SD scrolls down", 3, 5, kFull + "\x1b[T", "\nabcde\nfghij", 2, 4},
    {"LF on the scrolling region's bottom scrolls only the region", 4, 5,
     "a\r\nb\r\nc\r\nd\x1b[2;3r\x1b[3;1H\nX", "a\nc\nX\nd", 2, 1},
    {"REP repeats the last character", 1, 10, "ab\x1b[3b", "abbbb", 0, 5},

    // Sequences that draw nothing, consumed whole.
    {"SGR", 1, 10, "\x1b[1;31mred\x1b[0m \x1b[38;5;196mx\x1b[m", "red x", 0, 5},
    {"DECSET and DECRST", 1, 10, "\x1b[?25l\x1b[?1049h\x1b[?2004hab\x1b[?25h\x1b[?1l", "ab", 0, 2},
    {"OSC ended by BEL", 1, 10,
     "a\x1b]0;title\x07"
     "b",
     "ab", 0, 2},
    {"OSC ended by ST", 1, 10, "a\x1b]2;t\xc3\xaftle\x1b\\b", "ab", 0, 2},
    {"an OSC cut short by the next sequence", 1, 10, "a\x1b]0;t\x1b[3Gb", "a b", 0, 3},
    {"DCS and APC strings", 1, 10, "a\x1bP1$r0m\x1b\\b\x1b_x\x07y\x1b\\c", "abc", 0, 3},
    {"unknown CSI sequences", 1, 10, "a\x1b[>0c\x1b[?1;2$pb\x1b[12;34;56z\x1b[=5u\x1b[6n\x1b[ qc",
     "abc", 0, 3},
    {"charset designations, DECALN and keypad modes", 1, 10, "a\x1b(0b\x1b)Bc\x1b#8\x1b=\x1b>d",
     "abcd", 0, 4},
    {"CAN abandons a sequence", 1, 10,
     "a\x1b[12\x18"
     "b",
     "ab", 0, 2},
    {"ESC inside a sequence starts the next one", 1, 10, "a\x1b[12\x1b[3Gb", "a b", 0, 3},
    {"a control inside a sequence acts at once", 1, 10, "ab\x1b[\r2Cx", "abx", 0, 3},
    {"RIS clears and homes", 3, 10,
     "abc\r\ndef\x1b"
     "cX",
     "X", 0, 1},

    // UTF-8: one cell per character.
    {"two-byte characters", 1, 10, "caf\xc3\xa9!", "caf\xc3\xa9!", 0, 5},
    {"three- and four-byte characters", 1, 10, "\xe2\x82\xac\xf0\x9f\x98\x80x",
     "\xe2\x82\xac\xf0\x9f\x98\x80x", 0, 3},
    {"bytes that are no character show U+FFFD", 1, 10,
     "a\xff"
     "b\xc3(c",
     "a\xef\xbf\xbd"
     "b\xef\xbf\xbd(c",
     0, 6},
    {"overlong forms and surrogates show U+FFFD", 1, 10, "\xc0\xaf\xed\xa0\x80",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", 0, 3},
    {"a character broken by a sequence", 1, 10, "\xc3\x1b[3Gx", "\xef\xbf\xbd x", 0, 3},
    {"text right after a lone ESC", 1, 10, "\x1b\xc3\xa9", "\xc3\xa9", 0, 1},

    // What Wine's console sends to a pty (wine-8.0, seen on this machine).
    {"Wine: a clear, the cursor put back, then a new screen", 24, 80,
     "\x1b[?25lHello, world\r\r\nSecond line\r\r\n\x1b[?25h"
     "\x1b[?25l\x1b[H" +
         kWineBlankRows +
         "\x1b[3;1H\x1b[?25h"
         "\x1b[?25l\x1b[H" +
         kWineBlankRows +
         "\x1b[3;1H\x1b[?25h"
         "\x1b[H\x1b[?25lAfter clear\r\r\nline 2\x1b[?25h",
     "After clear\nline 2", 1, 6},
    {"Wine: trailing blanks as EL and CUF", 24, 80, "\x1b[?25lYour choice:\x1b[K\x1b[1C\x1b[?25h",
     "Your choice:", 0, 13},
    {"Wine: relative moves up and back", 24, 80,
     "\x1b[?25la   b\x1b[?25h\x1b[?25labc\x1b[K\x1b[3C\x1b[?25h\r\r\n\x1b[?25l\x1b[K\r\r\n\x1b[?25h"
     "\x1b[2A\x1b[?25lhello\x1b[?25h\r\x1b[?25lHE\x1b[?25h",
     "HElloabc", 0, 2},
    {"Wine: line echo with Backspace and Left", 24, 80,
     "word:\x1b[K\x1b[1C"
     "ab\x1b[?25l\x1b[2Da\x1b[K\x1b[?25h\x1b[?25lc\x1b[?25h\x08",
     "word: ac", 0, 7},
    {"Wine: a full row ends with its own CR LF", 24, 80,
     repeat("\x1b[?25lx\x1b[?25h", 79) + "\x1b[?25lx\r\r\n\x1b[?25h\x1b[?25ly\x1b[?25h",
     repeat("x", 80) + "\ny", 1, 1},
    {"Wine: a full last row scrolls", 3, 5, "a\r\r\nb\x1b[3;1Hzzzzz\r\r\nw", "b\nzzzzz\nw", 2, 1},
    {"Wine: a long line echo redrawn from its start", 24, 80,
     "\x1b[?25lword:\x1b[K\x1b[1C\x1b[?25h\x1b[?25l\rword: " + repeat("x", 74) + "\r\r\n" +
         repeat("x", 26) + "\x1b[K\r\r\n\x1b[?25h",
     "word: " + repeat("x", 74) + "\n" + repeat("x", 26), 2, 0},
    {"Wine: title and colours", 24, 80,
     "\x1b]0;Zarv title\x07\x1b[?25l\x1b[97m\x1b[44mcolored\x1b[?25h\x1b[?25l\x1b[m plain\x1b[?25h",
     "colored plain", 0, 13},

    // What a Linux program sends.
    {"Linux: clear and a screen", 24, 80,
     "old text\r\n\x1b[H\x1b[2JMain menu\r\n\r\n  1. Help\r\n  2. Word\r\n\r\nYour choice: ",
     "Main menu\n\n  1. Help\n  2. Word\n\nYour choice:", 5, 13},
};

// What a user could observe of a screen: its text and cursor, compared as one value.
struct Drawn {
  std::string text;
  int cursor_row;
  int cursor_col;
};

// EXPECT_EQ needs this. All three fields count, so right text with a wrong cursor still fails.
bool operator==(const Drawn& a, const Drawn& b) {
  return a.text == b.text && a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col;
}

// gtest prints failing Drawn values with this. The text goes on its own lines after the cursor, so
// a mismatched screen reads as rows.
std::ostream& operator<<(std::ostream& out, const Drawn& d) {
  return out << "cursor " << d.cursor_row << "," << d.cursor_col << ", text:\n" << d.text;
}

// Snapshots a screen through its public readers only.
Drawn drawn(const ScreenModel& screen) {
  return {screen.text(), screen.cursor_row(), screen.cursor_col()};
}

// `bytes` fed in the pieces that `cuts` (ascending offsets) make.
Drawn draw(const Case& c, const std::vector<std::size_t>& cuts) {
  // A fresh screen for each call, so drawing one case several times starts from the same state.
  ScreenModel screen(c.rows, c.cols);
  const std::string_view bytes = c.bytes;
  std::size_t from = 0;
  // Each cut ends one piece and starts the next. For example, cuts {2, 5} on 7 bytes feed [0,2),
  // [2,5), then [5,7). The cuts must rise and stay within the bytes for cut - from to be a length.
  for (const std::size_t cut : cuts) {
    screen.feed(bytes.substr(from, cut - from));
    from = cut;
  }
  // The bytes after the last cut; with no cuts, that is all of them in one feed.
  screen.feed(bytes.substr(from));
  return drawn(screen);
}

TEST(ScreenModel, DrawsEachCaseHoweverTheBytesAreSplit) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Drawn want{c.text, c.cursor_row, c.cursor_col};
    // With no cuts, any failure here lies in the drawing itself rather than in how the bytes are
    // split.
    EXPECT_EQ(draw(c, {}), want) << "fed whole";
    std::vector<std::size_t> every_byte;
    // Offsets 1 to size-1, so no piece is empty and every byte arrives in a feed of its own.
    for (std::size_t i = 1; i < c.bytes.size(); ++i) every_byte.push_back(i);
    EXPECT_EQ(draw(c, every_byte), want) << "fed one byte at a time";
    // Every single cut catches a state lost at exactly one split point, such as between ESC and
    // '[' or inside a UTF-8 character.
    for (std::size_t i = 1; i < c.bytes.size(); ++i) {
      // Only the first failing cut is reported, instead of one failure per offset; the case is
      // drawn again to print what that cut gave.
      if (!(draw(c, {i}) == want)) {
        ADD_FAILURE() << "fed in two, cut at " << i << ": " << draw(c, {i});
        break;
      }
    }
  }
}

TEST(ScreenModel, RowsDropTrailingBlanksOnly) {
  ScreenModel screen(3, 10);
  // Spaces written at the end of row 0, a row 2 holding only a written space, and a cursor moved 5
  // cells past it: written blanks count as empty too, and the cursor ends at 1 + 5 = 6.
  screen.feed("  a b   \r\n\r\n \x1b[5C");
  EXPECT_EQ(screen.row(0), "  a b");
  EXPECT_EQ(screen.row(1), "");
  EXPECT_EQ(screen.row(2), "");
  EXPECT_EQ(screen.text(), "  a b");
  EXPECT_EQ(screen.cursor_col(), 6);
}

TEST(ScreenModel, StartsBlankAtTheTopLeft) {
  // A constructed screen is blank before any feed, down to its last row.
  const ScreenModel screen(24, 80);
  EXPECT_EQ(screen.text(), "");
  EXPECT_EQ(screen.row(23), "");
  EXPECT_EQ(screen.cursor_row(), 0);
  EXPECT_EQ(screen.cursor_col(), 0);
}

TEST(ScreenModel, RejectsScreensWithoutCellsAndRowsOutside) {
  // A dimension of 0 throws invalid_argument from the constructor; row() throws out_of_range for
  // any index outside [0, rows).
  EXPECT_THROW(ScreenModel(0, 80), std::invalid_argument);
  EXPECT_THROW(ScreenModel(24, 0), std::invalid_argument);
  const ScreenModel screen(2, 5);
  EXPECT_THROW((void)screen.row(-1), std::out_of_range);
  EXPECT_THROW((void)screen.row(2), std::out_of_range);
}

// A game-like session under Wine, as its console wrote it to the pty chunk by chunk (probe
// program /tmp/wine-probe/menu.cpp): a menu, a word read as a line with one Backspace, a
// result, the menu again, and goodbye. Each step is checked as a user would see the screen.
TEST(ScreenModel, FollowsARecordedWineSession) {
  // Wine hides the cursor around each write and shows it after. The model drops both sequences,
  // but they are kept so the bytes match Wine's.
  const std::string hide = "\x1b[?25l";
  const std::string show = "\x1b[?25h";
  const std::string menu =
      hide + "Main menu\r\r\n\r\r\n  1. Help\r\r\n  2. Word\r\r\n  3. Quit\r\r\n\r\r\n" +
      "Your choice:\x1b[K\x1b[1C" + show;
  // The menu has six line breaks, so the cursor ends on row 6. "Your choice:" is 12 cells, EL
  // erases nothing, and CUF 1 moves to column 13 without writing, so the row ends at the colon.
  const std::string menu_text = "Main menu\n\n  1. Help\n  2. Word\n  3. Quit\n\nYour choice:";
  // A clear: characters, then attributes, each a full redraw; then the cursor goes home.
  const auto clear = [&](const std::string& cursor_back) {
    // Each redraw blanks every row from home, then puts the cursor back where it stood. For the
    // "2" step, ESC [7;14H is row 6, column 13 0-based, where the menu left it. Wine's clear does
    // the redraw twice and then homes the cursor.
    const std::string redraw = hide + "\x1b[H" + kWineBlankRows + cursor_back + show;
    return redraw + redraw + "\x1b[H";
  };
  // One key typed: the label of the key, the chunks Wine wrote for it in order, and the screen and
  // cursor after all of them.
  struct Step {
    const char* after;
    std::vector<std::string> chunks;
    Drawn screen;
  };
  // Backspace is drawn as CUB 2 back over "ab", "a" written again, and EL erasing the 'b', leaving
  // column 14. After "cd Enter", "You typed: acd" sits on row 2 and "Press any key..." on row 4 at
  // column 16, which is where ESC [5;17H returns the cursor in the next clear.
  const Step steps[] = {
      {"start",
       {hide + kWineBlankRows + "\x1b[H" + show, hide + kWineBlankRows + "\x1b[H" + show, menu},
       {menu_text, 6, 13}},
      {"2",
       {clear("\x1b[7;14H"), hide + "Type a word:\x1b[K\x1b[1C" + show},
       {"Type a word:", 0, 13}},
      {"ab", {hide + "ab" + show}, {"Type a word: ab", 0, 15}},
      {"Backspace", {hide + "\x1b[2Da\x1b[K" + show}, {"Type a word: a", 0, 14}},
      {"cd Enter",
       {hide + "cd\r\r\n" + show, "\r\r\n" + hide + "You typed:\x1b[K\x1b[1C" + show,
        hide + "acd" + show, "\r\r\n\r\r\n" + hide + "Press any key..." + show},
       {"Type a word: acd\n\nYou typed: acd\n\nPress any key...", 4, 16}},
      {"x", {clear("\x1b[5;17H"), menu}, {menu_text, 6, 13}},
      {"3", {clear("\x1b[7;14H"), hide + "Bye.\r\r\n" + show}, {"Bye.", 1, 0}},
  };
  // One screen for the whole session: each step's expected state builds on what the previous steps
  // drew.
  ScreenModel screen(24, 80);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.after);
    // A step is checked only after all its chunks, so its expectation holds for the whole step
    // rather than for each chunk.
    for (const std::string& chunk : step.chunks) screen.feed(chunk);
    EXPECT_EQ(drawn(screen), step.screen);
  }
}

// The point of the model: two programs that draw the same screen by different bytes compare
// equal, and a real difference still shows.
TEST(ScreenModel, WineAndLinuxBytesForTheSameScreenCompareEqual) {
  ScreenModel wine(24, 80);
  // Wine erases "junk" by blanking every row and then homes the cursor, moving it through row 1 on
  // the way; the model keeps no trace of that path.
  wine.feed("junk\r\r\n\x1b[?25l\x1b[H" + kWineBlankRows + "\x1b[2;1H\x1b[?25h\x1b[H");
  wine.feed("\x1b[?25lTotals\r\r\n\r\r\nWords: 3\x1b[?25h");
  ScreenModel linux_screen(24, 80);
  // Linux clears with ED 2. ED 3 touches only scrollback, which the model lacks, so both screens
  // hold "Totals" and "Words: 3" with the cursor at 2,8.
  linux_screen.feed("junk\r\n\x1b[H\x1b[2J\x1b[3JTotals\r\n\r\nWords: 3");
  EXPECT_EQ(drawn(wine), drawn(linux_screen));
  // CR returns to column 0 of row 2 and rewrites the row at the same length, so only one digit
  // differs, and the text comparison must still see it.
  linux_screen.feed("\rWords: 4");
  EXPECT_NE(wine.text(), linux_screen.text());
}

}  // namespace

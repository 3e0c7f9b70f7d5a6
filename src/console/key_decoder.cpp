// What terminals send, and the codes the keys give.
//
// A key with a character gives that character's code, except:
//   byte 0 (Ctrl+Space, Ctrl+@)      0, 3   as the PC gave for Ctrl+@
//   byte 127 (Backspace)             8      the PC's Backspace
//   UTF-8 character                  its code point when 255 or less,
//                                    else 255 (no PC code stands for it)
//   C1 control U+0080 to U+009F      Alt with the C0 control 128 lower, as
//                                    ESC and that control give (Alt+Tab
//                                    U+0089 0 165, Alt+Esc U+009B 0 1): what
//                                    a terminal sends when Alt sets the
//                                    eighth bit
//   a byte 0x80 to 0x9F that starts  the same C1 control, sent as one byte
//   no UTF-8 character               (terminology's Alt, a Latin-1 terminal)
//   any other byte that starts no    its own code (a Latin-1 terminal)
//   UTF-8 character
//
// A key without a character gives 0 and then its PC code. The sequences
// understood (ESC = 0x1b, CSI = ESC [, SS3 = ESC O; m is xterm's modifier
// parameter, 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8):
//   CSI A B C D / SS3 A B C D        Up Down Right Left (both cursor modes)
//   CSI H F / SS3 H F                Home End
//   CSI 1;m A … H F                  the same with modifiers
//   SS3 P Q R S                      F1 to F4
//   CSI 1;m P … S, SS3 m P …,        F1 to F4 with modifiers (xterm, konsole,
//   SS3 1;m P …                      old GNOME Terminal)
//   CSI n ~ and CSI n;m ~            1 Home, 2 Insert, 3 Delete, 4 End,
//                                    5 Page Up, 6 Page Down, 7 Home, 8 End,
//                                    11–15 F1–F5, 17–21 F6–F10, 23 24 F11 F12,
//                                    25 26 28 29 31–34 Shift+F3 … Shift+F10
//   CSI n $, CSI n ^, CSI n @        rxvt: as ~ with Shift, Ctrl, Ctrl+Shift
//   CSI a b c d / SS3 a b c d        rxvt: Shift / Ctrl with Up Down Right Left
//   CSI [ A … E                      Linux console: F1 to F5
//   CSI O m P … S                    terminology: F1 to F4 with modifiers
//   CSI 27;m;c ~, CSI c;m u          the character key c (a code point) with
//                                    modifiers (xterm's modify-other-keys,
//                                    zutty; the CSI u form): see other_key
//   CSI 4h, 4l, P, 2J, K, J, L,      st outside keypad-transmit mode: Insert,
//   2K, M                            Shift+Insert, Delete, Shift+Home,
//                                    Shift+End, Ctrl+End, Ctrl+Insert,
//                                    Shift+Delete, Ctrl+Delete
//   CSI Z, ESC Tab                   Shift+Tab (the Linux console sends ESC Tab;
//                                    Alt+Tab never reaches a terminal window)
//   CSI E, SS3 E, CSI G              keypad 5 without NumLock (Begin): 0 76,
//                                    the PC's code, and 0 143 with Ctrl
//   SS3 j … y, SS3 M, SS3 X          keypad in application mode: its character
//   ESC key                          Alt with that key; ESC ESC [ … and
//                                    ESC ESC O … are Alt with a sequence's key
//
// SS3 A … D are the arrows, although PuTTY sends them for Ctrl with the arrows
// in normal cursor mode: a terminal left in application cursor mode sends
// them for the plain arrows, and a plain arrow read as Ctrl's would be worse.
// CSI P is st's Delete: no terminal in use today sends it for F1.
// Where several modifiers are held Alt wins over Ctrl, and Ctrl over Shift.
// Alt with a key that has no PC Alt code gives the key alone.
//
// CSI 23~ and 24~ are F11 and F12 as xterm names them, although rxvt and the
// Linux console also send them for Shift+F1 and Shift+F2.
//
// Any other complete sequence (mouse reports, focus events, paste marks,
// reports with a private marker such as CSI ? 2026 ; 2 $ y) is taken whole
// and gives no key. A sequence broken by a byte that cannot belong to it is
// dropped up to that byte, which then starts the next key; when that byte
// comes right after ESC [, ESC [ was Alt+[ (a held Alt+[, Alt+[ then Enter).
// ESC [ M is an X10 mouse report when three bytes of 32 and up follow, else
// st's Ctrl+Delete.
//
// Replies from the terminal come as strings: OSC (ESC ]), DCS (ESC P), APC
// (ESC _), PM (ESC ^) and SOS (ESC X), each ended by BEL or ST (ESC \). A
// string is taken whole once its end has come. Until then its start waits for
// more bytes; when the input pauses first, ESC and the byte after it were
// Alt with that key (Alt+], Alt+P, ...), and what follows are keys. The same
// holds when BEL or ESC comes right after the start, since no reply is
// empty: a held Alt+P repeats faster than the pause is waited for. An ESC
// later in the string, not ST, ends it where it stands: a reply cut short,
// and a key.
//
// No key is longer than kMaxSequence bytes, and no reply string the decoder
// waits for longer than kMaxString. A sequence that grows past its cap is no
// key: it is dropped, and so is the rest of it as it comes (see Decoder), so
// that the bytes of one key are never looked at more than a bounded number of
// times, whatever arrives.
#include "key_decoder.h"

#include <algorithm>

#include "pc_keys.h"
#include "utf8.h"

namespace keys {
namespace {

constexpr unsigned char kEsc = 0x1b;

// The key of CSI n ~ by n, or -1; with the Shift it implies.
struct TildeKey {
  int key;
  unsigned mods;
};

TildeKey tilde_key(int n) {
  if (n >= 11 && n <= 15) return {kF1 + n - 11, 0};
  if (n >= 17 && n <= 21) return {kF6 + n - 17, 0};
  switch (n) {
    case 1: return {kHome, 0};
    case 2: return {kInsert, 0};
    case 3: return {kDelete, 0};
    case 4: return {kEnd, 0};
    case 5: return {kPageUp, 0};
    case 6: return {kPageDown, 0};
    case 7: return {kHome, 0};
    case 8: return {kEnd, 0};
    case 23: return {kF11, 0};
    case 24: return {kF12, 0};
    // F13 to F20 of rxvt and the Linux console: Shift with F3 to F10.
    case 25: return {kF3, kShift};
    case 26: return {kF4, kShift};
    case 28: return {kF5, kShift};
    case 29: return {kF6, kShift};
    case 31: return {kF7, kShift};
    case 32: return {kF8, kShift};
    case 33: return {kF9, kShift};
    case 34: return {kF10, kShift};
    default: return {-1, 0};
  }
}

// A key before its codes are chosen: a named key or a character, with
// modifiers.
struct Press {
  Decoded::Kind kind = Decoded::kNeedMore;
  std::size_t used = 0;
  int named = -1;  // a Named key, or -1 for the character `ch`
  int ch = 0;
  unsigned mods = 0;
};

Press need_more() { return {}; }
Press nothing(std::size_t used) { return {Decoded::kNothing, used}; }
Press named_key(std::size_t used, int key, unsigned mods = 0) {
  return {Decoded::kKey, used, key, 0, mods};
}
Press char_key(std::size_t used, int ch, unsigned mods = 0) {
  return {Decoded::kKey, used, -1, ch, mods};
}

Decoded codes_of(const Press& p) {
  Decoded d{p.kind, p.used};
  if (p.kind != Decoded::kKey) return d;
  if (p.named >= 0) {
    d.second = second_code(static_cast<Named>(p.named), p.mods);
    return d;
  }
  const bool alt = (p.mods & (kAlt | kMeta)) != 0;
  const int alt_second = alt && p.ch < 128 ? alt_code(static_cast<unsigned char>(p.ch)) : -1;
  if (alt_second >= 0) {
    d.second = alt_second;
  } else if (p.ch == 0) {
    d.second = 3;
  } else {
    d.code = p.ch == 127 ? 8 : p.ch;
  }
  return d;
}

bool is_param(unsigned char c) { return c >= 0x30 && c <= 0x3f; }
bool is_intermediate(unsigned char c) { return c >= 0x20 && c <= 0x2f; }
bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7e; }
bool one_of(unsigned char c, std::string_view set) {
  return set.find(static_cast<char>(c)) != std::string_view::npos;
}

unsigned modifiers(int m) { return m > 1 ? static_cast<unsigned>(m - 1) & 0xfu : 0u; }

// The numeric parameters of a sequence, "n;m;k".
struct Params {
  int at[3] = {-1, -1, -1};  // -1 for an empty parameter
  int count = 0;
  bool subs = false;  // some parameter has sub-parameters (after ':')
  int event = 1;      // the sub-parameter after the modifier: 3 is a release
};

// Up to three numeric parameters, each of which may carry sub-parameters
// after ':' (only the first number counts): false for anything else, such
// as private markers ('<', '?') or more numbers.
bool parse_params(std::string_view s, Params& out) {
  if (s.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(s.find(';', start), s.size());
    if (out.count == 3) return false;
    int sub = 0;
    int value = -1;
    for (std::size_t i = start;; ++i) {
      if (i == end || s[i] == ':') {
        if (sub == 0) out.at[out.count] = value;
        if (sub == 1 && out.count == 1 && value >= 0) out.event = value;
        if (i == end) break;
        ++sub;
        out.subs = true;
        value = -1;
      } else if (s[i] >= '0' && s[i] <= '9') {
        value = std::min(std::max(value, 0) * 10 + (s[i] - '0'), 0x200000);
      } else {
        return false;
      }
    }
    ++out.count;
    if (end == s.size()) return true;
    start = end + 1;
  }
}

Press cursor_key(unsigned char final, std::size_t used, unsigned mods) {
  switch (final) {
    case 'A': return named_key(used, kUp, mods);
    case 'B': return named_key(used, kDown, mods);
    case 'C': return named_key(used, kRight, mods);
    case 'D': return named_key(used, kLeft, mods);
    case 'H': return named_key(used, kHome, mods);
    case 'F': return named_key(used, kEnd, mods);
    case 'E': return named_key(used, kBegin, mods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return named_key(used, kF1 + final - 'P', mods);
    default: return nothing(used);
  }
}

// rxvt's lower-case finals: a Up, b Down, c Right, d Left.
Press rxvt_arrow(unsigned char final, std::size_t used, unsigned mods) {
  return cursor_key(static_cast<unsigned char>(final - 'a' + 'A'), used, mods);
}

// A character key `code` (a Unicode code point) held with `mods`, as xterm's
// modify-other-keys form and the CSI u form give it: the codes of the bytes
// that the same keys send without that form. Alt wins, with the key's Alt
// code; Ctrl with a letter, @ [ \ ] ^ _ or Space gives that control
// character; Shift with a lower-case letter its capital; Tab with any
// modifier is Shift+Tab's row; any other combination gives the key alone.
Press other_key(std::size_t used, int code, unsigned mods) {
  if (code < 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return nothing(used);
  // kitty numbers its keys without a character (keypad, F13 and up,
  // modifier keys alone) in the private use area: no PC key is among them.
  if (code >= 0xe000 && code <= 0xf8ff) return nothing(used);
  if (code == '\t' && mods != 0) return named_key(used, kBackTab, mods);
  if ((mods & (kAlt | kMeta)) != 0) return char_key(used, std::min(code, 255), kAlt);
  if ((mods & kCtrl) != 0) {
    if (code == ' ') return char_key(used, 0);
    if ((code >= '@' && code <= '_') || (code >= 'a' && code <= 'z')) {
      return char_key(used, code & 0x1f);
    }
  }
  if ((mods & kShift) != 0 && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  return char_key(used, std::min(code, 255));
}

// st, outside keypad-transmit mode, sends editing commands for some keys:
// CSI 4 h / 4 l, P, J / 2 J, K / 2 K, L (and M, see
// csi_mouse_or_ctrl_delete). `n` is the one parameter, or -1 for none.
Press st_key(unsigned char final, int n, std::size_t used) {
  switch (final) {
    case 'h': return n == 4 ? named_key(used, kInsert) : nothing(used);
    case 'l': return n == 4 ? named_key(used, kInsert, kShift) : nothing(used);
    case 'P': return n == -1 ? named_key(used, kDelete) : nothing(used);
    case 'J':
      if (n == -1) return named_key(used, kEnd, kCtrl);
      return n == 2 ? named_key(used, kHome, kShift) : nothing(used);
    case 'K':
      if (n == -1) return named_key(used, kEnd, kShift);
      return n == 2 ? named_key(used, kDelete, kShift) : nothing(used);
    case 'L': return n == -1 ? named_key(used, kInsert, kCtrl) : nothing(used);
    default: return nothing(used);
  }
}

// ---- CSI sequences: a table from final byte to handler ----

// A complete CSI sequence with no intermediates, as a handler sees it: its
// numeric parameters, its final byte, and its length.
struct Csi {
  Params p;
  unsigned char final;
  std::size_t used;

  // xterm's modifier parameter, second of two.
  unsigned mods() const { return p.count == 2 ? modifiers(p.at[1]) : 0; }
  // The first parameter is 1 or left out, as for the keys whose number is
  // no key's (CSI 1;m A).
  bool first_is_one() const { return p.at[0] == -1 || p.at[0] == 1; }
};

// The cursor keys, Home, End, Begin and F1 to F4: CSI A … S, CSI 1;m A … S.
Press csi_cursor(const Csi& c) {
  return c.first_is_one() ? cursor_key(c.final, c.used, c.mods()) : nothing(c.used);
}

// CSI Z: Shift+Tab.
Press csi_back_tab(const Csi& c) {
  return c.first_is_one() ? named_key(c.used, kBackTab, c.mods()) : nothing(c.used);
}

// CSI n ~ and rxvt's CSI n $, ^, @ (Shift, Ctrl, Ctrl+Shift).
Press csi_tilde(const Csi& c) {
  const TildeKey k = tilde_key(c.p.at[0]);
  if (k.key < 0) return nothing(c.used);
  unsigned suffix = 0;  // rxvt's suffixes
  if (c.final == '$') suffix = kShift;
  if (c.final == '^') suffix = kCtrl;
  if (c.final == '@') suffix = kCtrl | kShift;
  return named_key(c.used, k.key, c.mods() | suffix | k.mods);
}

// rxvt's CSI a b c d: Shift with Up Down Right Left.
Press csi_rxvt_arrow(const Csi& c) {
  return c.p.count == 0 ? rxvt_arrow(c.final, c.used, kShift) : nothing(c.used);
}

// st's editing commands, with one parameter at most.
Press csi_st(const Csi& c) {
  return c.p.count <= 1 ? st_key(c.final, c.p.at[0], c.used) : nothing(c.used);
}

// CSI P: st's Delete, else F1 with modifiers (CSI 1;m P).
Press csi_st_or_cursor(const Csi& c) {
  const Press st = csi_st(c);
  return st.kind == Decoded::kKey ? st : csi_cursor(c);
}

// CSI G: the Linux console's keypad 5 without NumLock.
Press csi_begin(const Csi& c) {
  return c.p.count == 0 ? named_key(c.used, kBegin) : nothing(c.used);
}

struct CsiRow {
  unsigned char final;
  Press (*handler)(const Csi&);
};

// The CSI keys named by a number (xterm's, rxvt's, st's, the Linux
// console's), by final byte. One rule holds for every row: its handler sees
// only the shape these keys have, two numeric parameters at most and no
// sub-parameters (csi_by_number decides any other shape first, as no key).
// The keys given by their character's code have their own shape, and come
// before the table (csi_by_code). A terminal's new sequence is a new row.
// clang-format off
constexpr CsiRow kCsiRows[] = {
    {'A', csi_cursor},
    {'B', csi_cursor},
    {'C', csi_cursor},
    {'D', csi_cursor},
    {'E', csi_cursor},
    {'F', csi_cursor},
    {'H', csi_cursor},
    {'Q', csi_cursor},
    {'R', csi_cursor},
    {'S', csi_cursor},
    {'P', csi_st_or_cursor},
    {'Z', csi_back_tab},
    {'~', csi_tilde},
    {'$', csi_tilde},
    {'^', csi_tilde},
    {'@', csi_tilde},
    {'a', csi_rxvt_arrow},
    {'b', csi_rxvt_arrow},
    {'c', csi_rxvt_arrow},
    {'d', csi_rxvt_arrow},
    {'h', csi_st},
    {'l', csi_st},
    {'J', csi_st},
    {'K', csi_st},
    {'L', csi_st},
    {'G', csi_begin},
};
// clang-format on

// A key named by a number: its row, for the shape such keys have.
Press csi_by_number(const Csi& c) {
  if (c.p.subs || c.p.count == 3) return nothing(c.used);
  for (const CsiRow& row : kCsiRows) {
    if (row.final == c.final) return row.handler(c);
  }
  return nothing(c.used);
}

// A character key given by its code (a code point) with modifiers: CSI
// code;m u, whose sub-parameters may say it is a release, no key; and
// xterm's modify-other-keys, CSI 27;m;code ~.
bool given_by_code(const Csi& c) { return c.final == 'u' || (c.final == '~' && c.p.count == 3); }

Press csi_by_code(const Csi& c) {
  if (c.final == 'u') {
    if (c.p.count == 0 || c.p.event == 3) return nothing(c.used);
    return other_key(c.used, c.p.at[0], c.p.count > 1 ? modifiers(c.p.at[1]) : 0);
  }
  if (c.p.subs || c.p.at[0] != 27) return nothing(c.used);
  return other_key(c.used, c.p.at[2], modifiers(c.p.at[1]));
}

// ESC [ [ A … E: the Linux console's F1 to F5.
Press csi_linux_function_key(std::string_view b, bool more) {
  const std::size_t n = b.size();
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (n == 3) return more ? need_more() : nothing(3);
  if (!is_final(at(3))) return nothing(3);
  return at(3) >= 'A' && at(3) <= 'E' ? named_key(4, kF1 + at(3) - 'A') : nothing(4);
}

// ESC [ M: an X10 mouse report when three bytes of 32 and up follow; st
// sends ESC [ M alone for Ctrl+Delete, so a pause or a byte below 32 (such
// as the ESC of the next key) makes it that key.
Press csi_mouse_or_ctrl_delete(std::string_view b, bool more) {
  const std::size_t n = b.size();
  for (std::size_t i = 3; i < n && i < 6; ++i) {
    if (static_cast<unsigned char>(b[i]) < 0x20) return named_key(3, kDelete, kCtrl);
  }
  if (n == 3) return more ? need_more() : named_key(3, kDelete, kCtrl);
  if (n < 6) return more ? need_more() : nothing(n);
  return nothing(6);
}

// ESC [ O m P … S: terminology's modified F1 to F4. ESC [ O alone is a
// focus-out report.
Press csi_terminology_function_key(std::string_view b, bool more) {
  const std::size_t n = b.size();
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (n == 3) return more ? need_more() : nothing(3);
  if (at(3) < '0' || at(3) > '9') return nothing(3);
  std::size_t i = 3;
  int m = 0;
  for (; i < n && at(i) >= '0' && at(i) <= '9'; ++i) m = std::min(m * 10 + (at(i) - '0'), 100);
  if (i == n) return more ? need_more() : nothing(n);
  if (!is_final(at(i))) return nothing(i);
  if (!one_of(at(i), "PQRS")) return nothing(i + 1);
  return named_key(i + 1, kF1 + at(i) - 'P', modifiers(m));
}

// The sequences whose third byte gives them a shape of their own, not that
// of parameters, intermediates and a final byte.
struct CsiShape {
  unsigned char third;
  Press (*decode)(std::string_view b, bool more);
};

constexpr CsiShape kCsiShapes[] = {
    {'[', csi_linux_function_key},
    {'M', csi_mouse_or_ctrl_delete},
    {'O', csi_terminology_function_key},
};

// ESC [ ...: `b` starts with ESC [.
Press decode_csi(std::string_view b, bool more) {
  const std::size_t n = b.size();
  if (n == 2) return more ? need_more() : char_key(2, '[', kAlt);
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };

  // A byte that no sequence has after ESC [ (a control, ESC, DEL, a byte of
  // 128 or more): ESC [ was Alt+[, and that byte starts the next key, such as
  // Enter or the ESC of a held Alt+[.
  if (!is_param(at(2)) && !is_intermediate(at(2)) && !is_final(at(2))) {
    return char_key(2, '[', kAlt);
  }
  for (const CsiShape& shape : kCsiShapes) {
    if (at(2) == shape.third) return shape.decode(b, more);
  }

  std::size_t i = 2;
  while (i < n && is_param(at(i))) ++i;
  const std::size_t params_end = i;
  // rxvt ends Shift-modified keys with '$' where xterm has '~', after one
  // plain number: never after a private marker ('?', '>', '<', '=') or two
  // numbers, which are the shapes of the terminal's mode reports (... $ y).
  const std::string_view params = b.substr(2, i - 2);
  const bool rxvt_dollar = i < n && at(i) == '$' && !params.empty() &&
                           params.find_first_not_of("0123456789") == std::string_view::npos;
  if (!rxvt_dollar) {
    while (i < n && is_intermediate(at(i))) ++i;
  }
  if (i == n) return more ? need_more() : nothing(n);
  if (!rxvt_dollar && !is_final(at(i))) return nothing(i);
  const std::size_t used = i + 1;
  if (!rxvt_dollar && params_end != i) return nothing(used);  // intermediates: not a key

  Csi csi{{}, at(i), used};
  if (!parse_params(params, csi.p)) return nothing(used);
  return given_by_code(csi) ? csi_by_code(csi) : csi_by_number(csi);
}

// ESC O ...: `b` starts with ESC O.
Press decode_ss3(std::string_view b, bool more) {
  const std::size_t n = b.size();
  if (n == 2) return more ? need_more() : char_key(2, 'O', kAlt);
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  std::size_t i = 2;
  while (i < n && is_param(at(i))) ++i;
  if (i == n) return more ? need_more() : nothing(n);
  if (!is_final(at(i))) return i == 2 ? char_key(2, 'O', kAlt) : nothing(i);
  const unsigned char final = at(i);
  const std::size_t used = i + 1;

  Params p;
  if (!parse_params(b.substr(2, i - 2), p) || p.subs || p.count > 2) return nothing(used);
  // konsole puts the modifier alone (SS3 2 P), old GNOME Terminal after a 1.
  const unsigned mods = p.count > 0 ? modifiers(p.at[p.count - 1]) : 0;

  static constexpr std::string_view kKeypad = "*+,-./0123456789";  // SS3 j … y
  if (final >= 'j' && final <= 'y') return char_key(used, kKeypad[final - 'j']);
  if (final == 'M') return char_key(used, 13);
  if (final == 'X') return char_key(used, '=');
  if (one_of(final, "abcd")) return rxvt_arrow(final, used, kCtrl);
  return cursor_key(final, used, mods);
}

// A C1 control, U+0080 to U+009F: Alt with the C0 control 128 lower, as
// terminals that set the eighth bit for Alt send it (Alt+Tab U+0089).
Press c1_control(std::size_t used, char32_t c1) {
  const int control = static_cast<int>(c1) - 0x80;
  if (control == '\t') return named_key(used, kBackTab, kAlt);
  return char_key(used, control, kAlt);
}

// A character that does not start a sequence: ASCII, or UTF-8.
Press decode_char(std::string_view b, bool more) {
  const auto lead = static_cast<unsigned char>(b[0]);
  const std::size_t len = utf8::length(lead);
  // A byte 0x80 to 0x9F starts no UTF-8 character: it is a C1 control sent
  // as one byte (terminology's Alt, or a terminal not in UTF-8).
  if (len == 0 && lead <= 0x9f) return c1_control(1, lead);
  if (len <= 1) return char_key(1, lead);
  char32_t cp = utf8::lead_bits(lead, len);
  for (std::size_t i = 1; i < len; ++i) {
    if (i == b.size()) {
      if (more) return need_more();
      return char_key(i, lead);  // cut short: the bytes so far are one key
    }
    const auto c = static_cast<unsigned char>(b[i]);
    if (!utf8::follows(lead, i, c)) return char_key(i, lead);
    cp = utf8::append(cp, c);
  }
  if (cp <= 0x9f) return c1_control(len, cp);
  return char_key(len, cp <= 255 ? static_cast<int>(cp) : 255);
}

Press with_alt(Press p) {
  if (p.kind == Decoded::kKey) p.mods |= kAlt;
  if (p.kind != Decoded::kNeedMore) ++p.used;
  return p;
}

Press decode(std::string_view b, bool more) {
  if (static_cast<unsigned char>(b[0]) != kEsc) return decode_char(b, more);
  if (b.size() == 1) return more ? need_more() : char_key(1, kEsc);
  switch (b[1]) {
    case '[': return decode_csi(b, more);
    case 'O': return decode_ss3(b, more);
    case '\t': return named_key(2, kBackTab);
    case kEsc: {
      if (b.size() == 2) return more ? need_more() : char_key(2, kEsc, kAlt);
      const char next = b[2];
      if (next != '[' && next != 'O') return char_key(2, kEsc, kAlt);
      const Press p = next == '[' ? decode_csi(b.substr(1), more) : decode_ss3(b.substr(1), more);
      // ESC [ or ESC O that was Alt with [ or O, no sequence: the first two
      // bytes were Alt+Esc, and the next key starts at the [ or O.
      if (p.kind == Decoded::kKey && p.named < 0 && p.used == 2) return char_key(2, kEsc, kAlt);
      return with_alt(p);
    }
    default: return with_alt(decode_char(b.substr(1), more));
  }
}

// The first `used` bytes of a sequence past its cap, which goes on.
Decoded too_long(std::size_t used, Decoded::GoesOn goes_on) {
  Decoded d{Decoded::kNothing, used};
  d.goes_on = goes_on;
  return d;
}

// ESC and the byte that opens a string: OSC, DCS, APC, PM, SOS.
bool starts_string(std::string_view b) {
  return b.size() >= 2 && static_cast<unsigned char>(b[0]) == kEsc && one_of(b[1], "]P_^X");
}

// The start of a string that was Alt with its opening byte.
Decoded alt_with_opener(std::string_view b) {
  return codes_of(char_key(2, static_cast<unsigned char>(b[1]), kAlt));
}

// A string from the terminal, `b` starting with its ESC and opening byte.
Decoded decode_string(std::string_view b, bool more) {
  // No reply is empty: BEL or ESC right after the start is the next key,
  // pressed before any pause (a held Alt+P repeats faster than the wait),
  // and the start was Alt with its key.
  if (b.size() > 2 && (b[2] == '\a' || static_cast<unsigned char>(b[2]) == kEsc)) {
    return alt_with_opener(b);
  }
  const std::size_t n = std::min(b.size(), kMaxString);
  for (std::size_t i = 2; i < n; ++i) {
    if (b[i] == '\a') return {Decoded::kNothing, i + 1};
    if (static_cast<unsigned char>(b[i]) != kEsc) continue;
    if (i + 1 == b.size()) return more ? Decoded{} : Decoded{Decoded::kNothing, i};
    // ST ends it; any other byte after ESC ends it too (a reply cut short),
    // and starts a key.
    return {Decoded::kNothing, b[i + 1] == '\\' ? i + 2 : i};
  }
  if (n == kMaxString) return too_long(n, Decoded::kStringGoesOn);
  if (more) return {};
  // The input paused before the string ended: it was Alt with a key.
  return alt_with_opener(b);
}

// The rest of a sequence past its cap, at the front of `b`: how many bytes
// of it there are, and whether its end is among them. A sequence ends at its
// final byte, or before a byte that cannot belong to it; a string at BEL or
// ST, or before another ESC. When the bytes run out first, a pause ends it.
struct RestOfSequence {
  std::size_t dropped;
  bool ended;
};

RestOfSequence rest_of_sequence(std::string_view b, Decoded::GoesOn kind, bool more) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (kind == Decoded::kSequenceGoesOn) {
      if (is_param(c) || is_intermediate(c)) continue;
      return {is_final(c) ? i + 1 : i, true};
    }
    if (c == '\a') return {i + 1, true};
    if (c != kEsc) continue;
    if (i + 1 < b.size()) return {b[i + 1] == '\\' ? i + 2 : i, true};
    return {i, !more};  // ESC last: ST may be on its way
  }
  return {b.size(), !more};
}

}  // namespace

Decoded decode_key(std::string_view bytes, bool more_may_come) {
  if (bytes.empty()) return {};
  if (starts_string(bytes)) return decode_string(bytes, more_may_come);
  // A key is never longer than the cap: whatever is past it is not looked at.
  const std::string_view head = bytes.substr(0, kMaxSequence);
  const bool cut = head.size() < bytes.size();
  Decoded d = codes_of(decode(head, more_may_come || cut));
  if (d.kind == Decoded::kNeedMore && head.size() == kMaxSequence) {
    d = too_long(kMaxSequence, Decoded::kSequenceGoesOn);
  }
  return d;
}

void Decoder::push(std::string_view bytes) {
  if (head_ > 0 && head_ >= buffer_.size() / 2) {  // drop what was taken, now and then
    buffer_.erase(0, head_);
    head_ = 0;
  }
  buffer_.append(bytes);
}

Decoder::Result Decoder::next(bool more_may_come) {
  for (;;) {
    if (dropping_ != Decoded::kComplete) {
      if (!drop_rest(more_may_come)) return {Status::kNeedMore, {}};
      continue;
    }
    if (head_ == buffer_.size()) return {Status::kEmpty, {}};
    const Decoded d = decode_key(pending(), more_may_come);
    if (d.kind == Decoded::kNeedMore) return {Status::kNeedMore, {}};
    head_ += d.used;
    dropping_ = d.goes_on;
    if (d.kind == Decoded::kKey) return {Status::kKey, {d.code, d.second}};
  }
}

bool Decoder::drop_rest(bool more_may_come) {
  const RestOfSequence rest = rest_of_sequence(pending(), dropping_, more_may_come);
  head_ += rest.dropped;
  if (rest.ended) dropping_ = Decoded::kComplete;
  return rest.ended;
}

bool Decoder::empty() const { return head_ == buffer_.size() && dropping_ == Decoded::kComplete; }

std::string_view Decoder::pending() const { return std::string_view(buffer_).substr(head_); }

void Decoder::drop(std::size_t n) { head_ += std::min(n, buffer_.size() - head_); }

void Decoder::clear() {
  buffer_.clear();
  head_ = 0;
  dropping_ = Decoded::kComplete;
}

}  // namespace keys

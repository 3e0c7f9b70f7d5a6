// Times the word read on long input, at 1x, 10x and 100x a base size, so
// that its growth shows: linear when the time per unit stays the same.
//
//   zarvenhold_word_read_bench
//
// Three cases, each typed at the word prompt in one go (a paste):
// - tabs erased at the end of a long line: a word of 3,001 characters, then
//   1,500 pairs of Tab and Backspace (at 1x), then Enter;
// - blank lines within one word read: 10,000 Enter presses, then a word;
// - one long line: a word of 100,000 characters (10 MB at 100x), then Enter.
// Reported: the game's CPU time and the wall time from the first key to its
// complete verdict, and for the long line also how far its peak memory
// (VmHWM) rose above the game's at the prompt, idle. ZARVENHOLD_UNDER_TEST
// names another build of the game.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "pty_session.h"
#include "screens.h"

namespace {

using Clock = std::chrono::steady_clock;

// The CPU time the process has used, in nanoseconds (Linux); -1 elsewhere.
long long cpu_ns(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  in >> ns;
  return ns;
}

void fail(const char* what) {
  std::fprintf(stderr, "zarvenhold_word_read_bench: %s\n", what);
  std::exit(1);
}

// The peak resident memory of the process so far, in KiB (Linux); -1 elsewhere.
long long peak_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string field;
  while (in >> field) {
    if (field == "VmHWM:") {
      long long kib = -1;
      in >> kib;
      return kib;
    }
  }
  return -1;
}

// Reads until `text` has been written, keeping only a short tail in hand.
void read_until(PtySession& s, const std::string& text) {
  std::string tail;
  auto heard = Clock::now();
  for (;;) {
    const std::string got = s.read_for(5);
    if (got.empty()) {
      if (Clock::now() - heard > std::chrono::seconds(60)) fail("the game fell silent");
      continue;
    }
    heard = Clock::now();
    tail += got;
    if (tail.find(text) != std::string::npos) return;
    if (tail.size() > text.size()) tail.erase(0, tail.size() - text.size());
  }
}

struct Timing {
  double cpu_ms;
  double wall_ms;
  long long peak_rise_kib;  // peak memory at the verdict less the idle game's
};

// Types `keys` at the word prompt (from a thread of their own, so that the
// echo is read meanwhile) and times them until the verdict for `word`.
Timing time_word_read(const std::string& game, const std::string& keys, const std::string& until) {
  PtySession s(game);
  if (s.read(screens::kFirstMenu.size()) != screens::kFirstMenu) fail("no menu");
  s.type("2");
  const std::string prompt = screens::kClear + screens::kPrompt;
  if (s.read(prompt.size()) != prompt) fail("no word prompt");
  const long long idle_kib = peak_kib(s.pid());
  const long long cpu_before = cpu_ns(s.pid());
  const auto start = Clock::now();
  std::thread typist([&s, &keys] { s.type(keys); });
  read_until(s, until);
  const auto wall = Clock::now() - start;
  const long long cpu_after = cpu_ns(s.pid());
  const long long peak_after = peak_kib(s.pid());
  typist.join();
  return {static_cast<double>(cpu_after - cpu_before) / 1e6,
          std::chrono::duration<double, std::milli>(wall).count(), peak_after - idle_kib};
}

void report(const char* name, const std::string& game, int scale, long long units,
            const std::string& keys, const std::string& until, double& base_per_unit) {
  const Timing t = time_word_read(game, keys, until);
  const double per_unit = t.cpu_ms * 1000 / static_cast<double>(units);  // microseconds
  if (scale == 1) base_per_unit = per_unit;
  std::printf("%-30s %4dx %9lld %10.1f ms %10.1f ms %9.3f us %7.2fx %9lld KiB\n", name, scale,
              units, t.cpu_ms, t.wall_ms, per_unit, per_unit / base_per_unit, t.peak_rise_kib);
}

}  // namespace

int main() {
  const char* under_test = std::getenv("ZARVENHOLD_UNDER_TEST");
  const std::string game =
      under_test != nullptr && *under_test != '\0' ? under_test : ZARVENHOLD_EXE;
  std::printf("%-30s %5s %9s %13s %13s %12s %8s %13s\n", "case", "size", "units", "game CPU",
              "wall", "CPU/unit", "vs 1x", "peak rise");
  double base = 0;
  for (const int scale : {1, 10, 100}) {
    // A magic word of 3,001 characters (a line holds 4,095), then the pairs.
    const long long pairs = 1500LL * scale;
    const std::string word = "A" + std::string(2999, 'b') + "a";
    std::string keys = word.substr(0, word.size() - 1);
    for (long long i = 0; i < pairs; ++i) keys += "\t\x7f";
    keys += "a\r";
    report("tabs erased at a long line end", game, scale, pairs, keys, screens::magic_line(word),
           base);
  }
  for (const int scale : {1, 10, 100}) {
    const long long lines = 10000LL * scale;
    const std::string keys = std::string(static_cast<std::size_t>(lines), '\r') + "Aba\r";
    report("blank lines in one word read", game, scale, lines, keys, screens::magic_line("Aba"),
           base);
  }
  for (const int scale : {1, 10, 100}) {
    // "Abb...b": even, and ending in another letter than it starts with.
    // Whether the game keeps all of it or only the first 4,095 characters
    // of the line (odd then), its verdict ends with the same criterion.
    const long long kib = 100LL * scale;
    const std::string keys = "A" + std::string(static_cast<std::size_t>(kib * 1000 - 1), 'b');
    report("one long line", game, scale, kib, keys + "\r", screens::kEndsDiffer, base);
  }
  std::printf(
      "(units: Tab+Backspace pairs, blank lines, or kB of the line; linear: CPU/unit stays "
      "level)\n");
  return 0;
}

// The word read done by the terminal itself: clears the screen, writes the
// game's word prompt, reads a word from standard input in the terminal's own
// line mode (canonical, with echo, as the terminal is set), and writes the
// word to the file named by its argument. What it shows is what the
// terminal's line mode shows, to compare the game's word read with.
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: line_reader RESULT-FILE\n");
    return 2;
  }
  std::cout << "\x1b[H\x1b[2J\n\n\tEnter a Magic Word to break the spell: " << std::flush;
  std::string word;
  std::cin >> word;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  const bool written = std::fwrite(word.data(), 1, word.size(), out) == word.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}

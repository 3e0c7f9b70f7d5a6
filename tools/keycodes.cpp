// keycodes: shows the code that each key press gives the game, one per line,
// for checking a key that misbehaves on some terminal. Ends after a plain q:
// a second code that happens to be 113 (Alt+F10 gives 0, 113) does not end it.
#include <iostream>

#include "console/console.h"

int main() {
  std::cerr << "Press keys to see their codes; q quits.\n";
  for (bool second = false;;) {
    const int code = getch();
    if (code == -1) {
      std::cerr << "keycodes: " << console_failure() << '\n';
      return 1;
    }
    std::cout << code << '\n';
    if (code == 'q' && !second) return 0;
    second = code == 0;
  }
}

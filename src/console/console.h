// The console facade: the services the game uses to talk to its user.
//
// Text goes out through std::cout, which the facade holds and delivers whole
// before every wait, so each screen reaches the console in one write. The
// word comes in through std::cin.
#pragma once

#include <string>

// Waits for one key press, without echo and without Enter, and returns its
// code: 1 to 255 for a key with a code of its own, 0 for a key without one
// (the next call returns its second code at once), -1 when no key can be
// read, at once, from then on.
int getch();

// Clears the screen and puts the cursor in the top-left cell. Writes nothing
// when standard output is no console.
void clrscr();

// Reads the next white-space-delimited word from standard input, typed as a
// line with the console's echo and line editing. The rest of the typed line
// stays for the next call. Returns the empty word at end of input; the call
// after that reads again.
std::string read_word();

// Why getch() returned -1: no terminal to read keys from, or standard output
// that cannot be written.
std::string console_failure();

// Writes `text` to standard error, after the screen written so far: whole,
// even when a signal interrupts the write, as one may while the program goes
// down.
void write_error(const std::string& text);

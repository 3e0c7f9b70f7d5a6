// The signal side of the POSIX terminal backend: what runs inside a signal
// handler, and the little the main flow shares with it.
//
// Contract. The handlers do two things only: put back the terminal modes the
// main flow published, and wake the main flow's wait when the program is
// continued. They call only async-signal-safe functions. The main flow alone
// sets the modes: it publishes the modes to put back before it changes them
// and withdraws them once it has put them back itself; a handler never sees
// them half written.
//
// Signals: while modes are published, every signal whose default effect ends
// or stops the program first puts them back (only while the program's process
// group is the terminal's foreground group), then has that effect. A
// continue wakes the wait, whatever disposition the program inherited for it;
// the main flow, woken, takes the modes afresh and draws the screen again. A
// stop that the system drops (an orphaned process group) sends the program a
// continue all the same. Other signals that were ignored stay ignored.
#pragma once

#include <termios.h>

#include <csignal>

namespace console::posix {

// Installs the handlers and the wake-up, once; later calls do nothing.
void install_signal_handlers();
bool signal_handlers_installed();

// Main flow: makes `modes` the ones a handler puts back.
void publish_saved(const struct termios& modes);
// Main flow: from now on no handler puts modes back.
void withdraw_saved();
// The modes published last.
const struct termios& saved_modes();
// A handler has put the published modes back (the program was stopped).
bool saved_put_back();

// Sets the modes of standard input's terminal at once, again when a signal
// interrupts it; tcsetattr's result. Async-signal-safe.
int set_modes(const struct termios& modes);

// What the wait watches for a continue: the self-pipe's read end, or -1 when
// there is none (every descriptor select() can watch is taken). Without one a
// continue is held outside the wait: pselect() with wait_mask() lets it in,
// and take_continue() tells whether one came.
int wake_descriptor();
const sigset_t* wait_mask();
bool take_continue();
// Empties the self-pipe once the wait has seen it readable.
void drain_wake();

}  // namespace console::posix

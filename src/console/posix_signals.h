// The signal side of the POSIX terminal backend: what runs inside a signal
// handler, and the little the main flow shares with it.
//
// Contract. The handlers do two things only: put back the terminal modes the
// main flow published, and wake the main flow's wait when the program is
// continued. They call only async-signal-safe functions.
//
// The rule between them and the main flow: the main flow changes the modes
// only inside change_modes(), which holds every signal while the modes are
// read, published and set (or put back and withdrawn), and lets them in once
// that is done. So a handler never runs in the midst of a change: it finds
// either modes published and the program's own set, and puts the published
// ones back, or none published and the user's on the terminal. A stop that
// comes during a change waits for its end.
//
// The modes change only while the program is in the terminal's foreground.
// Held signals hold SIGTTOU too, and with it held the terminal takes modes
// from the background: so a stop that nothing holds (SIGSTOP), landing
// during a change and followed by bg, would let the program set its modes
// under the shell in front. change_modes() looks again once the change is
// made; found in the background, it puts the user's modes back at once and
// makes the change again, where the terminal stops the program first.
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
#include <functional>

namespace console::posix {

// Installs the handlers and the wake-up, once; later calls do nothing.
void install_signal_handlers();
bool signal_handlers_installed();

// A change of the terminal's modes under way, with every signal held: what
// only the main flow does, and only inside change_modes().
class ModesChange {
 public:
  ModesChange(const ModesChange&) = delete;
  ModesChange& operator=(const ModesChange&) = delete;

  // Makes `modes` the ones a handler puts back.
  void publish(const struct termios& modes);
  // From now on no handler puts modes back.
  void withdraw();
  // The modes published last.
  const struct termios& published() const;
  // A handler has put them back since they were published (the program was
  // stopped): the user may have changed them since.
  bool put_back() const;
  // The change was made from the background: the published modes, if any,
  // are put back and withdrawn. False when none were published (the
  // terminal has the user's modes): nothing is left to undo.
  bool undo_in_background();

 private:
  friend bool change_modes(const std::function<bool(ModesChange&)>& change);
  ModesChange();
  ~ModesChange();  // lets the signals in: a handler finds the change whole

  sigset_t before_;
};

// Main flow: the one way to change the terminal's modes. Runs `change` with
// every signal held, in the terminal's foreground: in the background the
// program is stopped first, as the terminal stops any program that sets its
// modes there (SIGTTOU), and goes on once continued; a change found made
// from the background after all is undone and made again. `change`'s result;
// false when the terminal refuses the modes from here (an orphaned process
// group in the background).
bool change_modes(const std::function<bool(ModesChange&)>& change);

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

// The entry of each program built for a web page. There main() returns to
// the runtime as soon as its first key wait suspends it (Asyncify), and what
// it returns once resumed is dropped: the program would never end. So the
// program's own main() is built under another name (web/CMakeLists.txt) and
// this one ends the program with exit() and the status it returned, as a
// return from main() does elsewhere: the static destructors run (the console
// delivers its last text) and the page's Module.onExit hears the status.
//
// exit() unwinds the stack by throwing; called on the stack of a resumed
// wait, nothing catches it and the page reports an error. A call the browser
// makes on a fresh stack, which the runtime itself guards, has no such
// trouble: exit() is called from one, and the runtime stays up until then.
#include <emscripten/eventloop.h>

#include <cstdlib>

int zarvenhold_program_main();

namespace {

int status = 0;

void exit_with_status(void* /*unused*/) { std::exit(status); }

}  // namespace

int main() {
  status = zarvenhold_program_main();
  emscripten_set_timeout(exit_with_status, 0, nullptr);
  return status;
}

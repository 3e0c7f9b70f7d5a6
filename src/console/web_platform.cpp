// The console of a web page: a terminal emulator in the page (xterm.js),
// with the program compiled to WebAssembly by emscripten.
//
// The terminal is a byte stream with no modes and no signals: the keys typed
// arrive as the xterm byte sequences the key decoder knows, in the queue the
// page keeps from the moment the terminal is open (so keys typed while the
// program loads are kept), and the text written goes to the terminal as it
// is, line ends converted there. Modes, line settings and echo are the
// seam's defaults: the core edits and echoes the typed word itself.
//
// A wait blocks the program until the page has a key for it or the time is
// up: the call suspends the WebAssembly stack (Asyncify) and gives the page
// back to the browser meanwhile. The interrupt key typed while a word is read
// ends the program with the status a shell reports for a terminal's
// interrupt, 130; the quit key with 131. A page has no job control, and a
// browser's user presses Ctrl+Z to undo: the suspend key does nothing, and
// the word typed so far stays as it is. Nor has it flow control, and there
// Ctrl+S is pressed to save: the stop and start keys do nothing either, and
// the echo goes on. A read takes at most 4 KiB, so that a long paste is
// edited piece by piece in a small heap.
//
// The page's side is `Module.terminal` (web/page.js): pending(), take(n),
// wait(ms) and write(bytes); and waitsFor(what), which tells the page what
// the program waits for as it enters and leaves a mode: 'key' for a key
// wait, 'line' for the word read, '' between the two. The page shows its
// touch keys by it.
#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform.h"

namespace {

// The shell's status for a program ended by a signal: 128 + its number.
constexpr int kInterruptStatus = 128 + 2;  // SIGINT
constexpr int kQuitStatus = 128 + 3;       // SIGQUIT
constexpr int kReadMax = 4096;

// The page's side, in JavaScript.
EM_JS(int, page_pending, (), { return Module.terminal.pending(); });
EM_JS(void, page_take, (char* buffer, int size),
      { HEAPU8.set(Module.terminal.take(size), buffer); });
EM_ASYNC_JS(int, page_wait, (int timeout_ms), { return await Module.terminal.wait(timeout_ms); });
EM_JS(void, page_write, (const char* text, int size),
      { Module.terminal.write(HEAPU8.slice(text, text + size)); });
EM_ASYNC_JS(void, page_wait_for_ever, (),
            { await new Promise(function(resolve) { return resolve; }); });
EM_JS(void, page_waits_for, (int what), { Module.terminal.waitsFor([ "", "key", "line" ][what]); });

// What the page is told the program waits for.
enum WaitsFor { kNothing = 0, kKey = 1, kLine = 2 };

class WebPlatform : public console::Platform {
 public:
  bool input_is_console() const override { return true; }
  bool output_is_console() const override { return true; }

  // The terminal has no modes; the page hears of each.
  bool enter(console::Mode mode) override {
    page_waits_for(mode == console::Mode::kKeys ? kKey : kLine);
    return true;
  }
  bool leave() override {
    page_waits_for(kNothing);
    return true;
  }

  console::Ready wait(int timeout_ms, std::string& /*error*/) override {
    if (page_pending() > 0 || page_wait(timeout_ms) != 0) return console::Ready::kInput;
    return console::Ready::kTimeout;
  }

  line::Settings line_settings() const override {
    line::Settings settings;
    settings.ignore_susp = true;
    settings.ignore_flow = true;
    return settings;
  }

  bool read(console::Input& in, std::string& /*error*/) override {
    const int size = std::min(page_pending(), kReadMax);
    in.bytes.resize(static_cast<std::size_t>(size));
    page_take(in.bytes.data(), size);
    return true;
  }

  bool write(std::string_view text, std::string& /*error*/) override {
    page_write(text.data(), static_cast<int>(text.size()));
    return true;
  }

  void raise(console::SignalKey key) override {
    // As the terminal's signal would, the program ends at once. Its end is
    // made from a call the browser makes on a fresh stack, as a program's
    // end must be made here (thrown on the stack of a resumed key wait, it
    // would reach the page as an error), and forced, as the runtime keeps
    // itself alive while a stack waits; this stack waits for ever.
    if (key == console::SignalKey::kInterrupt) end_with(kInterruptStatus);
    if (key == console::SignalKey::kQuit) end_with(kQuitStatus);
  }

 private:
  static void end_with(int status) {
    ending_status = status;
    emscripten_set_timeout([](void* /*unused*/) { emscripten_force_exit(ending_status); }, 0,
                           nullptr);
    page_wait_for_ever();
  }
  static inline int ending_status = 0;
};

}  // namespace

namespace console {

std::unique_ptr<Platform> open_platform() { return std::make_unique<WebPlatform>(); }

std::string program_name() { return "zarvenhold"; }

}  // namespace console

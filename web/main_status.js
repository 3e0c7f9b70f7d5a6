// Appended to the program's JavaScript by emscripten. main() returns after
// its first key wait has suspended it, and this version of the runtime then
// drops the status it returns and never ends the program. The status is
// taken here, when the resumed main() returns, and the program is ended with
// it as exit() would: the static destructors run (the console delivers its
// last text) and Module.onExit hears the status. A program that ends itself
// with exit() or _Exit() meanwhile has been heard already.
addOnPostRun(function () {
  if (!Asyncify.currData) return; // main() returned without a wait: ended already
  Asyncify.whenDone().then(
    function (status) {
      try {
        exit(status);
      } catch (e) {
        if (!(e instanceof ExitStatus)) throw e;
      }
    },
    function (e) {
      if (!(e instanceof ExitStatus)) throw e;
    });
});

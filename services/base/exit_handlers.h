// The ordered exit of a process.
//
// Every path out of a process (return from main, the program stop, a run-time input/output
// error, a fatal text of the services library) runs the same handlers, once, in one fixed
// order:
//   1. numeric units   - the numeric input/output layer closes its units (end bytes written)
//   2. zone records    - the work-zone record handler releases what it holds
//   3. tool records    - the per-tool record handler likewise
//   4. record files    - the close-all of record files
// A stage has at most one handler; registering again replaces it. A fatal raised while the
// handlers run ends the process at once with _Exit(255).
#pragma once

namespace kvx {

enum class ExitStage { numeric_units = 0, zone_records, tool_records, record_files, count_ };

using ExitHandler = void (*)();

// Installs (or replaces, or with nullptr removes) the handler of one stage. The first call also
// arranges for the handlers to run when main returns.
void register_exit_handler(ExitStage stage, ExitHandler handler);

// Runs every registered handler in stage order, once per process; later calls do nothing.
void run_exit_handlers();

// True while run_exit_handlers is running.
bool exit_handlers_running();

// Ends the process with `code` (exit(-1) is seen as 255): runs the handlers, flushes standard
// output then standard error, then every other output stream still open, and leaves without running
// static destructors. Called from inside a handler, it ends at once with _Exit(255).
[[noreturn]] void exit_process(int code);

// What exit_process runs first, once the streams are flushed and before the handlers: none by
// default. An embedder that must get control back from a stop (a fuzz target running a reader
// in-process) installs one that throws; a hook that returns is followed by the exit all the
// same. Not called for the end inside a handler. Returns the previous hook; nullptr removes it.
// The tests' reset leaves it in place.
using ExitProcessHook = void (*)(int code);
ExitProcessHook set_exit_process_hook(ExitProcessHook hook);

// Forgets every handler and the ran-once mark. For tests that exercise the registry in-process.
void reset_exit_handlers_for_tests();

}  // namespace kvx

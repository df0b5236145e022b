/*
 * Holds one handler per exit stage and runs them in stage order, from exit_process or from atexit
 * on a normal exit. Registering a stage again replaces its handler.
 */
#include "services/exit_handlers.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace kvx {
namespace {

struct ExitRegistry {
  std::array<ExitHandler, static_cast<int>(ExitStage::count_)> handlers{};
  bool atexit_installed = false;
  bool running = false;
  bool done = false;
};

ExitRegistry& registry() {
  static ExitRegistry r;
  return r;
}

void run_at_exit() { run_exit_handlers(); }

}  // namespace

void register_exit_handler(ExitStage stage, ExitHandler handler) {
  ExitRegistry& r = registry();
  r.handlers[static_cast<int>(stage)] = handler;
  if (!r.atexit_installed) {
    r.atexit_installed = true;
    std::atexit(run_at_exit);
  }
}

void run_exit_handlers() {
  ExitRegistry& r = registry();
  // Blocks both re-entry from a handler and a second complete run.
  if (r.running || r.done) return;
  r.running = true;
  for (ExitHandler h : r.handlers) {
    if (h != nullptr) h();
  }
  r.running = false;
  r.done = true;
}

bool exit_handlers_running() { return registry().running; }

void exit_process(int code) {
  // A handler itself asked to exit: the remaining handlers are skipped and the status is 255,
  // whatever the code.
  if (registry().running) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(255);
  }
  run_exit_handlers();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

// Leaves atexit_installed set, since an atexit registration cannot be withdrawn.
void reset_exit_handlers_for_tests() {
  ExitRegistry& r = registry();
  r.handlers = {};
  r.running = false;
  r.done = false;
}

}  // namespace kvx

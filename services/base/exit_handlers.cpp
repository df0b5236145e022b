#include "services/base/exit_handlers.h"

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
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static ExitRegistry& r = *new ExitRegistry();
  return r;
}

void run_at_exit() { run_exit_handlers(); }

ExitProcessHook g_exit_process_hook = nullptr;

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
  if (r.running || r.done) return;
  r.running = true;
  for (ExitHandler h : r.handlers) {
    if (h != nullptr) h();
  }
  r.running = false;
  r.done = true;
}

bool exit_handlers_running() { return registry().running; }

namespace {

// Console first (standard output before standard error), then every other stream still open
// for output, such as text channels, so that _Exit loses no written line.
void flush_all_streams() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::fflush(nullptr);
}

}  // namespace

void exit_process(int code) {
  if (registry().running) {
    flush_all_streams();
    std::_Exit(255);
  }
  if (g_exit_process_hook != nullptr) {
    flush_all_streams();
    g_exit_process_hook(code);
  }
  run_exit_handlers();
  flush_all_streams();
  std::_Exit(code);
}

ExitProcessHook set_exit_process_hook(ExitProcessHook hook) {
  const ExitProcessHook previous = g_exit_process_hook;
  g_exit_process_hook = hook;
  return previous;
}

void reset_exit_handlers_for_tests() {
  ExitRegistry& r = registry();
  r.handlers = {};
  r.running = false;
  r.done = false;
}

}  // namespace kvx

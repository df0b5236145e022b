/*
 * Routes messages, fatal texts and traces through a replaceable table of hooks, whose defaults
 * choose a stream from two process-wide switches. The switches and the table share one object,
 * created on first use. A fatal text is written before exit_process is called, so the exit
 * handlers run with the text already out.
 */
#include "services/base/status.h"

#include <cstdio>

#include "services/base/exit_handlers.h"

namespace kvx {
namespace {

struct ConsoleSwitches {
  bool quiet = false;
  bool verbose = false;
  OutputHooks hooks{write_message_default, write_fatal_default, write_trace_default};
};

ConsoleSwitches& switches() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static ConsoleSwitches& s = *new ConsoleSwitches();
  return s;
}

void write_line(std::FILE* stream, const char* text) {
  // Pending standard output goes first, so that lines keep their order when both streams share a
  // destination.
  if (stream == stderr) std::fflush(stdout);
  std::fprintf(stream, "%s\n", text);
  std::fflush(stream);
}

}  // namespace

int set_quiet(int flag) {
  int previous = switches().quiet ? 1 : 0;
  switches().quiet = flag != 0;
  return previous;
}

int set_verbose(int flag) {
  int previous = switches().verbose ? 1 : 0;
  switches().verbose = flag != 0;
  return previous;
}

void write_message_default(const char* text) {
  if (switches().verbose) {
    write_line(stdout, text);
  } else if (!switches().quiet) {
    write_line(stderr, text);
  }
}

void write_fatal_default(const char* text) {
  write_line(switches().verbose ? stdout : stderr, text);
  exit_process(-1);
}

void write_trace_default(const char* text) {
  if (switches().verbose) write_line(stdout, text);
}

OutputHooks set_output_hooks(const OutputHooks& hooks) {
  OutputHooks previous = switches().hooks;
  switches().hooks = hooks;
  return previous;
}

void kvx_message(const char* text) { switches().hooks.message(text); }

void kvx_fatal(const char* text) {
  switches().hooks.fatal(text);
  // Reached only when a replaced hook returns; it keeps the [[noreturn]] promise.
  exit_process(-1);
}

void kvx_trace(const char* text) { switches().hooks.trace(text); }

}  // namespace kvx

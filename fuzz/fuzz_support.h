// Support shared by the fuzz targets: one scratch directory per process, the input written to a
// file there, and the stops of the code under test turned into an exception the target catches.
//
// A target calls start() first in every run (only the first call does anything), writes the
// input with write_input(), calls the reader and resets the modules it used before returning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::fuzz {

// A stop of the code under test: a fatal text of the services library (code -1), the way out
// of the scan programs (their exit code) or the ordered exit (the numeric layer's run-time error
// and program stop, the error protocol's fatal error: their exit code). Thrown by the hooks that
// start() installs.
struct Stopped {
  int code;
};

// Once per process: makes the scratch directory (removed at exit) and the current directory,
// sends standard output to /dev/null, silences the services' message and trace hooks and makes
// their fatal hook, the scan programs' exit and the ordered exit throw Stopped.
void start();

// The scratch directory (absolute, short) and a name in it.
const std::string& dir();
std::string path(std::string_view name);

// Writes the bytes to `name` in the scratch directory (replacing it) and returns its path.
std::string write_input(std::string_view name, std::string_view bytes);

// The input as text.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Puts the process-wide state of every module of the services and the program services back to
// its start (as the tests' resets do), the registry of tracked memory included, and forgets the
// exit handlers, so that one run leaves nothing behind for the next. Two resets cost more than a
// short run and are done only for the runs that say they used those modules: the numeric layer's
// (it looks at every unit number; a target that closes the units it opened does not need it)
// and the text catalogues' and line cache's (they rebuild their tables).
inline constexpr unsigned kUsedNumio = 1;
inline constexpr unsigned kUsedTexts = 2;
void reset_process_state(unsigned used = 0);

// Reads the items of the current record of a record file run by run, as its type descriptor
// ("%03d%c " runs) names them, each run in one item read; stops at the first run it cannot parse.
void read_items(std::string_view descriptor);

// Splits `bytes` into at most `parts` pieces at the bytes 0; missing pieces are empty.
std::vector<std::string_view> split_at_nul(std::string_view bytes, std::size_t parts);

}  // namespace kvx::fuzz

/*
 * Splits the process's own command line into strings and serves them by number to callers with
 * fixed-length text fields. The first call to either public function reads and splits the text;
 * the list is then kept for the life of the process, and both functions work from it.
 */
#include "curves/files/command_line.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kvx {

namespace {

// /proc/self/cmdline holds every argument followed by a NUL byte.
std::vector<std::string> read_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string::size_type start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    if (end == std::string::npos) {
      args.push_back(all.substr(start));
      break;
    }
    // Two NULs in a row yield an empty string, so an empty argument keeps its number and later
    // ones do not shift.
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

const std::vector<std::string>& command_line() {
  static const std::vector<std::string> args = read_command_line();
  return args;
}

}  // namespace

int arg_count() {
  const auto& args = command_line();
  return args.empty() ? 0 : static_cast<int>(args.size()) - 1;
}

void get_arg(int n, std::span<char> text) {
  const int k = static_cast<std::int16_t>(n);
  if (k < 0 || k > arg_count()) return;
  const std::string& arg = command_line()[static_cast<std::size_t>(k)];
  const std::size_t copied = std::min(arg.size(), text.size());
  std::copy_n(arg.begin(), copied, text.begin());
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(copied), text.end(), ' ');
}

}  // namespace kvx

#include "services/base/progress_bar.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kvx {
namespace {

struct ProgressState {
  int drawn = 0;  // stars last drawn, 0 to 30
};

ProgressState& state() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static ProgressState& s = *new ProgressState();
  return s;
}

}  // namespace

void progress_bar(int total, int current) {
  const std::int64_t t = total < 1 ? 1 : total;
  std::int64_t c = std::llabs(static_cast<std::int64_t>(current) * kProgressStars / t);
  if (c > kProgressStars) c = kProgressStars;
  const int count = static_cast<int>(c);
  if (current == 0) {
    std::fputs("\r 10-20-30-40-50-60-70-80-90-100%\n\n", stdout);
    std::fflush(stdout);
    state().drawn = 0;
  }
  if (state().drawn < count) {
    std::fprintf(stdout, "\r %s\r", std::string(static_cast<std::size_t>(count), '*').c_str());
    if (count == kProgressStars) std::fputs("\n\n", stdout);
    std::fflush(stdout);
  }
  state().drawn = count;
}

void progress_return() {
  std::fputc('\r', stdout);
  std::fflush(stdout);
}

void clear_screen() {
  std::fputs("\x1b[H\x1b[2J", stdout);
  std::fflush(stdout);
}

void reset_progress_for_tests() { state() = ProgressState{}; }

}  // namespace kvx

/*
 * Answers clock, platform and processor queries, and rounds a float by printing it and reading the
 * text back. Each clock call takes its own reading, so an hour, minute and second belong together,
 * while a separate date call may fall on the other side of midnight. The cached processor count is
 * the only state.
 */
#include "services/base/os_clock.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "services/base/decimal_text.h"

namespace kvx {
namespace {

struct OsState {
  int cpu_count = 0;  // 0 = not asked yet
};

OsState& state() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static OsState& s = *new OsState();
  return s;
}

}  // namespace

posix::LocalTime os_local_time() { return posix::local_time(); }

void os_time(int& hour, int& minute, int& second) {
  const posix::LocalTime t = posix::local_time();
  hour = t.hour;
  minute = t.minute;
  second = t.second;
}

void os_date(int& day, int& month, int& year) {
  const posix::LocalTime t = posix::local_time();
  day = t.day;
  month = t.month;
  year = t.year;
}

void os_machine_type(int& code) { code = kMachineType; }

int os_one() { return 1; }

int os_platform_class(int code) {
  if (code == 1 || code == 10) return 1;
  if (code == 2) return 2;
  if (code >= 3 && code <= 8) return 3;
  return 0;
}

bool os_is_known_platform(int code) {
  switch (code) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 8:
    case 10:
      return true;
    default:
      return false;
  }
}

int os_cpu_count() {
  if (state().cpu_count == 0) state().cpu_count = posix::cpu_count();
  return state().cpu_count;
}

void os_cpu_count_f(int& count) { count = os_cpu_count(); }

int os_cpu_unavailable() { return -1; }

void os_cpu_unavailable_f(int& result) { result = os_cpu_unavailable(); }

// With 2.5, 0 decimals and a field of 6, the text is "3.", padded by 5 - 2 = 3 blanks and followed
// by the final blank; `out` becomes 3.
void os_round_real(float x, int decimals, std::span<char> field, float& out) {
  const std::string text = fixed_text(x, decimals);
  float value = 0.0f;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc()) out = value;
  // Has to come before the subtraction, which would wrap around for a size of 0.
  if (field.empty()) return;
  const std::size_t width = field.size() - 1;
  // "12345.68" needs 8 columns, so a field of 8, with 7 usable, gets seven stars and a blank.
  if (text.size() > width) {
    std::fill(field.begin(), field.end() - 1, '*');
  } else {
    const std::size_t pad = width - text.size();
    std::fill(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(pad), ' ');
    std::copy(text.begin(), text.end(), field.begin() + static_cast<std::ptrdiff_t>(pad));
  }
  field.back() = ' ';
}

void reset_osfuncs_for_tests() { state() = OsState{}; }

}  // namespace kvx

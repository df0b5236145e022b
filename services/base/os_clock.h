// Local date and time, platform code, processor count and the rounding of a real number
// through its printed form.
#pragma once

#include <span>

#include "services/base/posix_layer.h"

namespace kvx {

// Platform code of this system (the error protocol compares it with 1).
inline constexpr int kMachineType = 4;

// One reading of the local clock; a report takes one and uses it for its date and its time.
posix::LocalTime os_local_time();

// Hour, minute and second of the local time (one reading).
void os_time(int& hour, int& minute, int& second);
// Day of the month, month 1 to 12 and four-digit year of the local date (one reading).
void os_date(int& day, int& month, int& year);
void os_machine_type(int& code);

// Without callers in the programs: the constant 1; the platform class of a code (1 and 10 give
// 1, 2 gives 2, 3 to 8 give 3, others 0); whether a code is one of 1, 2, 4, 5, 8, 10.
int os_one();
int os_platform_class(int code);
bool os_is_known_platform(int code);

// Number of processors, asked once and cached.
int os_cpu_count();
void os_cpu_count_f(int& count);
// The processor-availability query is not available here: -1.
int os_cpu_unavailable();
void os_cpu_unavailable_f(int& result);

// Prints x into the field with d decimals and always a decimal point, right-aligned in its
// first (length - 1) columns, and blanks its last position; `out` gets the printed value read
// back. Ties round half away from zero. A number wider than those columns fills them with '*'
// (`out` still gets the rounded value).
void os_round_real(float x, int decimals, std::span<char> field, float& out);

// Forgets the cached processor count, for tests.
void reset_osfuncs_for_tests();

}  // namespace kvx

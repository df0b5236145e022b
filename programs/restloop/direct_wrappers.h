// Direct record file wrappers (module fordir): one open, one record read and one record write per
// layout, so that the computation code deals with whole records of named values and never with
// items (services/files/record_direct.h holds the file kind).
//
// Every wrapper takes its status by reference. The two calls inside a read or a write are not
// separated by a status test: a record read that fails is still followed by the item read, and the
// status ends with the last failure reported (fb_combine). After a failed read the values come
// from the record buffer as it was or, for the wrappers that copy out of the module's work record
// (3R as integers, 2I,7R and 2I..5I), from the work record of the previous call when the item read
// fails too. A write positions on record n with fbseek (skipped records become template records)
// and stores the items; the record reaches the file at the next positioning call or the close.
//
//   layout   open              read / write            values
//   "1R"     open_direct_1r    read/write_direct_1r    one real
//   "3R"     open_direct_3r    read/write_direct_3r    a point triple
//   "3R"     (same kind)       read/write_direct_3r_int three 4-byte integers carried bit for bit
//   " nR "   open_direct_nr    read/write_direct_nr    count reals (count 1..99)
//   "2I,7R"  open_direct_2i7r  read/write_direct_2i7r  two integers, seven reals
//   "1I".."5I" open_direct_Ni  read/write_direct_Ni    N integers
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "curves/geometry/point.h"
#include "services/base/status.h"

namespace kvx::restloop {

// Opens through kfbopend with a new free handle: the caller's handle is always replaced (0 and
// KF_NOMEM when none can be had).
void open_direct(int& handle, std::string_view name, int mode, Status& status,
                 std::string_view layout);
void close_direct(int handle, Status& status);

void open_direct_1r(int& handle, std::string_view name, int mode, Status& status);
void open_direct_3r(int& handle, std::string_view name, int mode, Status& status);
void open_direct_2i7r(int& handle, std::string_view name, int mode, Status& status);
void open_direct_1i(int& handle, std::string_view name, int mode, Status& status);
void open_direct_2i(int& handle, std::string_view name, int mode, Status& status);
void open_direct_3i(int& handle, std::string_view name, int mode, Status& status);
void open_direct_4i(int& handle, std::string_view name, int mode, Status& status);
void open_direct_5i(int& handle, std::string_view name, int mode, Status& status);
// The layout is the count in two columns and "R " ("(i2,a1)" then R): count 5 gives " 5R ",
// 12 gives "12R "; a count that does not fit two columns gives "**R " and KF_SYNTAX.
void open_direct_nr(int count, int& handle, std::string_view name, int mode, Status& status);
// The layout text of open_direct_nr.
std::string direct_nr_layout(int count);

void read_direct_1r(int handle, std::int32_t n, float& value, Status& status);
void write_direct_1r(int handle, std::int32_t n, float value, Status& status);
void read_direct_3r(int handle, std::int32_t n, Point3& point, Status& status);
void write_direct_3r(int handle, std::int32_t n, const Point3& point, Status& status);
void read_direct_3r_int(int handle, std::int32_t n, std::int32_t& a, std::int32_t& b,
                        std::int32_t& c, Status& status);
void write_direct_3r_int(int handle, std::int32_t n, std::int32_t a, std::int32_t b, std::int32_t c,
                         Status& status);
void read_direct_nr(int count, int handle, std::int32_t n, std::span<float> values, Status& status);
void write_direct_nr(int count, int handle, std::int32_t n, std::span<const float> values,
                     Status& status);
void read_direct_2i7r(int handle, std::int32_t n, std::array<std::int32_t, 2>& ints,
                      std::array<float, 7>& reals, Status& status);
void write_direct_2i7r(int handle, std::int32_t n, const std::array<std::int32_t, 2>& ints,
                       const std::array<float, 7>& reals, Status& status);
void read_direct_1i(int handle, std::int32_t n, std::int32_t& value, Status& status);
void write_direct_1i(int handle, std::int32_t n, std::int32_t value, Status& status);
void read_direct_2i(int handle, std::int32_t n, std::array<std::int32_t, 2>& values,
                    Status& status);
void write_direct_2i(int handle, std::int32_t n, const std::array<std::int32_t, 2>& values,
                     Status& status);
void read_direct_3i(int handle, std::int32_t n, std::array<std::int32_t, 3>& values,
                    Status& status);
void write_direct_3i(int handle, std::int32_t n, const std::array<std::int32_t, 3>& values,
                     Status& status);
void read_direct_4i(int handle, std::int32_t n, std::array<std::int32_t, 4>& values,
                    Status& status);
void write_direct_4i(int handle, std::int32_t n, const std::array<std::int32_t, 4>& values,
                     Status& status);
void read_direct_5i(int handle, std::int32_t n, std::array<std::int32_t, 5>& values,
                    Status& status);
void write_direct_5i(int handle, std::int32_t n, const std::array<std::int32_t, 5>& values,
                     Status& status);

// Clears the module's work record, for tests.
void reset_direct_wrappers_for_tests();

}  // namespace kvx::restloop

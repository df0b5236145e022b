// Direct record file wrappers.
#include "programs/restloop/direct_wrappers.h"

#include <algorithm>
#include <bit>

#include "services/files/record_direct.h"
#include "services/files/record_file.h"
#include "services/files/record_items.h"
#include "services/files/record_positioning.h"

namespace kvx::restloop {
namespace {

// The module's work record: the readers of several values read into it and copy it out, so that
// a failed read hands on what the previous call left.
struct WorkRecord {
  // Five slots match the widest integer layout, "5I"; narrower layouts use the front of the array
  // and leave the rest as it was.
  std::array<std::int32_t, 5> ints{};
  std::array<float, 7> reals{};
};

// One record serves all handles, so what a failed read hands on may have come from a different
// file. Access is not synchronized.
WorkRecord& work() {
  static WorkRecord w;
  return w;
}

// N comes from the caller's array and must not exceed 5, because the span over the work record is
// built from a bare pointer and length with no check.
template <std::size_t N>
void read_ints(int handle, std::int32_t n, std::array<std::int32_t, N>& values, Status& status) {
  // Plain assignment discards the status of any earlier call, so callers have to test it between
  // calls; from here on failures are merged.
  status = fbreadrec(handle, n);
  fb_combine(status, fbgetin(std::span<std::int32_t>(work().ints.data(), N)));
  // The copy runs even after a failure. If a "2I" read stored 8, 9 and the next "3I" read fails in
  // both calls, the caller gets 8, 9 and whatever the third slot held before.
  std::copy_n(work().ints.begin(), N, values.begin());
}

// Items go straight from the caller's array, bypassing the work record, so a write never changes
// what a later failed read hands on.
template <std::size_t N>
void write_ints(int handle, std::int32_t n, const std::array<std::int32_t, N>& values,
                Status& status) {
  status = fbseek(handle, n);
  fb_combine(status, fbputin(values));
}

}  // namespace

void open_direct(int& handle, std::string_view name, int mode, Status& status,
                 std::string_view layout) {
  // The old handle number is overwritten without being closed; a caller that still needs that file
  // must keep its own copy.
  fbfree_f(handle, status);
  // Without a handle there is nothing to open, and going on would let kfbopend replace the
  // KF_NOMEM status.
  if (status == KF_NOMEM) return;
  kfbopend(handle, name, mode, layout, status);
}

void close_direct(int handle, Status& status) { fbclose_f(handle, status); }

void open_direct_1r(int& handle, std::string_view name, int mode, Status& status) {
  open_direct(handle, name, mode, status, "1R");
}
void open_direct_3r(int& handle, std::string_view name, int mode, Status& status) {
  open_direct(handle, name, mode, status, "3R");
}
void open_direct_2i7r(int& handle, std::string_view name, int mode, Status& status) {
  open_direct(handle, name, mode, status, "2I,7R");
}
void open_direct_1i(int& handle, std::string_view name, int mode, Status& status) {
  open_direct(handle, name, mode, status, "1I");
}
void open_direct_2i(int& handle, std::string_view name, int mode, Status& status) {
  open_direct(handle, name, mode, status, "2I");
}
void open_direct_3i(int& handle, std::string_view name, int mode, Status& status) {
  open_direct(handle, name, mode, status, "3I");
}
void open_direct_4i(int& handle, std::string_view name, int mode, Status& status) {
  open_direct(handle, name, mode, status, "4I");
}
void open_direct_5i(int& handle, std::string_view name, int mode, Status& status) {
  open_direct(handle, name, mode, status, "5I");
}

// Mimics a two-column integer field, so the text is four characters for every count: 0 gives " 0R
// ", -3 gives "-3R ", and -10 or 100 gives "**R ".
std::string direct_nr_layout(int count) {
  std::string text;
  if (count >= 0 && count <= 99) {
    text = (count < 10 ? " " : "") + std::to_string(count);
  } else if (count <= -1 && count >= -9) {
    text = std::to_string(count);
  } else {
    text = "**";
  }
  return text + "R ";
}

// The count is not checked here: a bad one travels as "**R " and is refused by the open, after the
// handle has been replaced. The temporary string outlives the call that views it.
void open_direct_nr(int count, int& handle, std::string_view name, int mode, Status& status) {
  open_direct(handle, name, mode, status, direct_nr_layout(count));
}

// Reads directly into the caller's variable, so values left by other wrappers cannot appear here.
void read_direct_1r(int handle, std::int32_t n, float& value, Status& status) {
  status = fbreadrec(handle, n);
  fb_combine(status, fbgetr(value));
}
void write_direct_1r(int handle, std::int32_t n, float value, Status& status) {
  status = fbseek(handle, n);
  fb_combine(status, fbputr(value));
}

void read_direct_3r(int handle, std::int32_t n, Point3& point, Status& status) {
  status = fbreadrec(handle, n);
  // Seeded with the current coordinates, so that an item read that stores nothing leaves the point
  // unchanged instead of giving it indeterminate values.
  std::array<float, 3> xyz{point.x, point.y, point.z};
  fb_combine(status, fbgetrn(xyz));
  point = Point3{xyz[0], xyz[1], xyz[2]};
}
void write_direct_3r(int handle, std::int32_t n, const Point3& point, Status& status) {
  status = fbseek(handle, n);
  const std::array<float, 3> xyz{point.x, point.y, point.z};
  fb_combine(status, fbputrn(xyz));
}

// Shares the first three real slots with the "2I,7R" reader. If both calls fail after that reader
// left 1.0 in the first slot, a becomes 1065353216, the bit pattern of 1.0.
void read_direct_3r_int(int handle, std::int32_t n, std::int32_t& a, std::int32_t& b,
                        std::int32_t& c, Status& status) {
  status = fbreadrec(handle, n);
  fb_combine(status, fbgetrn(std::span<float>(work().reals.data(), 3)));
  a = std::bit_cast<std::int32_t>(work().reals[0]);
  b = std::bit_cast<std::int32_t>(work().reals[1]);
  c = std::bit_cast<std::int32_t>(work().reals[2]);
}
void write_direct_3r_int(int handle, std::int32_t n, std::int32_t a, std::int32_t b, std::int32_t c,
                         Status& status) {
  status = fbseek(handle, n);
  // Bits are reinterpreted, not converted: 5 is stored as the pattern 0x00000005, not as 5.0. A
  // numeric conversion would round large integers and break the match with the reader.
  const std::array<float, 3> bits{std::bit_cast<float>(a), std::bit_cast<float>(b),
                                  std::bit_cast<float>(c)};
  fb_combine(status, fbputrn(bits));
}

void read_direct_nr(int count, int handle, std::int32_t n, std::span<float> values,
                    Status& status) {
  status = fbreadrec(handle, n);
  const auto k = static_cast<std::size_t>(count < 0 ? 0 : count);
  // A negative count reads nothing, and the smaller of count and span size keeps first() within
  // its precondition: count 5 with a span of 3 reads three reals. Elements beyond the count are
  // not touched.
  fb_combine(status, fbgetrn(values.first(std::min(k, values.size()))));
}
void write_direct_nr(int count, int handle, std::int32_t n, std::span<const float> values,
                     Status& status) {
  status = fbseek(handle, n);
  const auto k = static_cast<std::size_t>(count < 0 ? 0 : count);
  // Same clamping as in the read: a span shorter than count supplies only the items it has.
  fb_combine(status, fbputrn(values.first(std::min(k, values.size()))));
}

void read_direct_2i7r(int handle, std::int32_t n, std::array<std::int32_t, 2>& ints,
                      std::array<float, 7>& reals, Status& status) {
  status = fbreadrec(handle, n);
  // Items are taken in sequence, so the two integers must be read before the seven reals, as the
  // layout orders them. Each group can fail separately, leaving new integers beside old reals.
  fb_combine(status, fbgetin(std::span<std::int32_t>(work().ints.data(), 2)));
  fb_combine(status, fbgetrn(work().reals));
  std::copy_n(work().ints.begin(), 2, ints.begin());
  reals = work().reals;
}
void write_direct_2i7r(int handle, std::int32_t n, const std::array<std::int32_t, 2>& ints,
                       const std::array<float, 7>& reals, Status& status) {
  status = fbseek(handle, n);
  // The order must follow the "2I,7R" layout; a success with the reals does not clear a failure
  // reported for the integers.
  fb_combine(status, fbputin(ints));
  fb_combine(status, fbputrn(reals));
}

// Unlike the wider integer readers, this one does not pass through the work record.
void read_direct_1i(int handle, std::int32_t n, std::int32_t& value, Status& status) {
  status = fbreadrec(handle, n);
  fb_combine(status, fbgeti(value));
}
void write_direct_1i(int handle, std::int32_t n, std::int32_t value, Status& status) {
  status = fbseek(handle, n);
  fb_combine(status, fbputi(value));
}

void read_direct_2i(int handle, std::int32_t n, std::array<std::int32_t, 2>& values,
                    Status& status) {
  // The array type fixes N at 2, so the item count cannot drift from the layout; the wider readers
  // below work the same way.
  read_ints(handle, n, values, status);
}
void write_direct_2i(int handle, std::int32_t n, const std::array<std::int32_t, 2>& values,
                     Status& status) {
  write_ints(handle, n, values, status);
}
void read_direct_3i(int handle, std::int32_t n, std::array<std::int32_t, 3>& values,
                    Status& status) {
  read_ints(handle, n, values, status);
}
void write_direct_3i(int handle, std::int32_t n, const std::array<std::int32_t, 3>& values,
                     Status& status) {
  write_ints(handle, n, values, status);
}
void read_direct_4i(int handle, std::int32_t n, std::array<std::int32_t, 4>& values,
                    Status& status) {
  read_ints(handle, n, values, status);
}
void write_direct_4i(int handle, std::int32_t n, const std::array<std::int32_t, 4>& values,
                     Status& status) {
  write_ints(handle, n, values, status);
}
// The only reader that refills all five integer slots; after it, no older integers remain for a
// failed read to hand on.
void read_direct_5i(int handle, std::int32_t n, std::array<std::int32_t, 5>& values,
                    Status& status) {
  read_ints(handle, n, values, status);
}
void write_direct_5i(int handle, std::int32_t n, const std::array<std::int32_t, 5>& values,
                     Status& status) {
  write_ints(handle, n, values, status);
}

// Zeroes both arrays for all handles, so a failed read in one test cannot return values from
// another; open files are not affected.
void reset_direct_wrappers_for_tests() { work() = WorkRecord{}; }

}  // namespace kvx::restloop

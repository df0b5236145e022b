/*
 * Reads and writes curves as runs of three-number point records. The curve readers share one
 * scanning loop, which takes its record source and its repeat filter as parameters; they turn its
 * result into a count, a running index or a code. The whole-file readers open a file, call the
 * appending reader until the data or the room runs out, then close the unit. The writers put out
 * the same records, in sequential or direct form.
 */
#include "curves/files/curve_files.h"

#include <cmath>
#include <limits>
#include <string>

#include "curves/geometry/point_ranges.h"
#include "curves/geometry/version_stamps.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "progsvc/texts/text_fields.h"
#include "services/names/delete_by_pattern.h"

namespace kvx {

// The marker's code: z truncated toward zero, saturated to the INTEGER range (NaN gives 0).
int truncate_code(float z) {
  if (std::isnan(z)) return 0;
  // As a float, 2147483647 rounds to 2147483648, so this test catches every large value whose cast
  // would overflow; the largest float below it, 2147483520, still converts exactly.
  if (z >= 2147483647.0f) return std::numeric_limits<int>::max();
  if (z <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(z);
}

namespace {

// The decimal digits of a unit or curve number, without the padding of int_to_text.
std::string text_of(int value) {
  std::string t = int_to_text(value);
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

using numio::Check;

constexpr Point3 kMarker{kEndMarkerValue, kEndMarkerValue, kEndMarkerValue};

enum class Dedup { no, yes };

bool is_marker(const Point3& p) { return p.x > kEndMarkerX; }

bool is_repeat(const Point3& p, const Point3& last) {
  const float dx = p.x - last.x, dy = p.y - last.y, dz = p.z - last.z;
  // The negated comparison makes a NaN distance count as a repeat, so such a point is dropped.
  // Points 0.005 apart give 0.000025, a repeat; points 0.02 apart give 0.0004 and are kept.
  return !(dx * dx + dy * dy + dz * dz > kRepeatSqDistance);
}

// One record of three REALs; false at the end of the file or on a read error.
using RecordReader = bool (*)(int unit, Point3& p);

bool read_binary_point(int unit, Point3& p) {
  return numio::read_record(unit, {p.x, p.y, p.z}, Check::status) == numio::kIoOk;
}

bool read_text_point(int unit, Point3& p) {
  return numio::read_list(unit, {p.x, p.y, p.z}, Check::status) == numio::kIoOk;
}

// The reading loop shared by every curve reader. Stores points from position `index` on.
struct CurveScan {
  int stored = 0;     // points of this curve
  bool full = false;  // a point found no room
  bool any_read = false;
  float last_z = 0.0f;  // z of the last record read
  bool marker_end = false;
};

CurveScan scan_curve(RecordReader next, int unit, PointArray points, int index, Dedup dedup,
                     int& end_flag) {
  CurveScan s;
  // A point that is not a marker has x at least 1 below this start value, so the repeat test
  // cannot drop a curve's first point unless a coordinate is NaN.
  Point3 last = kMarker;
  Point3 p;
  for (;;) {
    if (!next(unit, p)) {
      // Points stored before the end still count: a last curve without a marker comes back with
      // the flag set and a nonzero count, so callers must use the count before they stop on the
      // flag.
      end_flag = 1;
      return s;
    }
    s.any_read = true;
    s.last_z = p.z;
    if (is_marker(p)) {
      if (s.stored == 0) continue;
      s.marker_end = true;
      return s;
    }
    if (dedup == Dedup::yes && is_repeat(p, last)) continue;
    const int at = index + s.stored;
    // Room is checked only once a point has to be stored, so a curve that exactly fills the array
    // still ends normally at its marker. The point that finds no room has already been read from
    // the file.
    if (!has_element(points.size(), at)) {
      s.full = true;
      return s;
    }
    element(points, at) = p;
    last = p;
    ++s.stored;
  }
}

}  // namespace

Status open_curve_file(int unit, std::string_view name, int mode) {
  const std::string_view given = name.substr(0, name.find_last_not_of(' ') + 1);
  if (mode == 2) {
    kfbdel(name);
    numio::open(
        unit,
        {.file = given, .status = numio::FileStatus::new_file, .form = numio::Form::unformatted});
    return KF_OK;
  }
  if (!numio::file_exists(given)) return KF_NOFILE;
  numio::open(unit,
              {.file = given, .status = numio::FileStatus::old, .form = numio::Form::unformatted});
  numio::rewind(unit);
  return KF_OK;
}

Status read_curve(int unit, PointArray points, int& count, int& end_flag) {
  curves_internal::store_stamp(curves_internal::kStampSection);
  const CurveScan s = scan_curve(read_binary_point, unit, points, 1, Dedup::no, end_flag);
  count = s.stored;
  return s.full ? KF_SMALL : KF_OK;
}

Status read_curve_dedup(int unit, PointArray points, int& count, int& end_flag) {
  const CurveScan s = scan_curve(read_binary_point, unit, points, 1, Dedup::yes, end_flag);
  count = s.stored;
  return s.full ? KF_SMALL : KF_OK;
}

Status read_curve_code(int unit, PointArray points, int& count, int& end_flag, int& code) {
  const CurveScan s = scan_curve(read_binary_point, unit, points, 1, Dedup::yes, end_flag);
  count = s.stored;
  // When the array is full the last record was a point, not a marker, so code stays as it was. A
  // marker with z 7.9 gives 7.
  if (s.any_read && !s.full) code = truncate_code(s.last_z);
  return s.full ? KF_SMALL : KF_OK;
}

Status read_curve_append(int unit, PointArray points, int& count, int& index, int& end_flag) {
  const CurveScan s = scan_curve(read_binary_point, unit, points, index, Dedup::yes, end_flag);
  count = s.stored;
  index += s.stored;
  return s.full ? KF_SMALL : KF_OK;
}

Status read_curve_text(int unit, PointArray points, int& count, int& end_flag) {
  const CurveScan s = scan_curve(read_text_point, unit, points, 1, Dedup::yes, end_flag);
  count = s.stored;
  return s.full ? KF_SMALL : KF_OK;
}

namespace {

constexpr int kCurveFileUnit = 10;

enum class Header { yes, no };

Status read_whole_file(std::string_view name, Header header, PointArray points,
                       std::span<int> starts, int& curve_count) {
  curve_count = 0;
  int status = 0;
  open_unformatted(kCurveFileUnit, name, 1, status);
  if (header == Header::yes) {
    float word1 = 0.0f;
    std::int32_t word2 = 0;
    numio::read_record(kCurveFileUnit, {word1, word2});
  } else if (!numio::is_open(kCurveFileUnit)) {
    return status;
  }
  Status result = KF_OK;
  if (starts.empty()) {
    result = KF_SMALL;
  } else {
    starts[0] = 1;
    int index = 1;
    int end_flag = 0;
    while (end_flag == 0) {
      int count = 0;
      // A curve cut short is not counted; its points stay in the array from the last recorded
      // start on.
      if (read_curve_append(kCurveFileUnit, points, count, index, end_flag) != KF_OK) {
        result = KF_SMALL;
        break;
      }
      if (count == 0) break;
      // The entry after the last curve marks its end, so n curves need n + 1 entries: with three
      // entries, a third curve gives KF_SMALL and is not counted.
      if (static_cast<std::size_t>(curve_count) + 1 >= starts.size()) {
        result = KF_SMALL;
        break;
      }
      // Curves of 5 and 3 points give starts 1, 6, 9.
      starts[static_cast<std::size_t>(++curve_count)] = index;
    }
  }
  numio::close(kCurveFileUnit);
  return result;
}

}  // namespace

Status read_curve_file(std::string_view name, PointArray points, std::span<int> starts,
                       int& curve_count) {
  return read_whole_file(name, Header::yes, points, starts, curve_count);
}

Status read_curve_file_nohdr(std::string_view name, PointArray points, std::span<int> starts,
                             int& curve_count) {
  return read_whole_file(name, Header::no, points, starts, curve_count);
}

void write_points(int unit, ConstPointArray points, int a, int b) {
  const int step = step_sign(a, b);
  for (int i = a;; i += step) {
    const Point3& p = element(points, i);
    numio::write_record(unit, {p.x, p.y, p.z});
    // Testing after the write includes both ends and writes one record when a equals b; no pair of
    // bounds means an empty range.
    if (i == b) break;
  }
}

void write_curve(int unit, ConstPointArray points, int a, int b) {
  write_points(unit, points, a, b);
  numio::write_record(unit, {kEndMarkerValue, kEndMarkerValue, kEndMarkerValue});
}

void write_curve_direct(int unit, ConstPointArray points, int a, int b, int& record) {
  const int step = step_sign(a, b);
  for (int i = a;; i += step) {
    const Point3& p = element(points, i);
    numio::write_direct(unit, record, {p.x, p.y, p.z});
    // Starting at record 4, points 1 to 3 go to records 4, 5 and 6, and record is left at 7.
    ++record;
    if (i == b) break;
  }
}

std::string build_numbered_name(std::string_view directory, std::string_view base, int n,
                                std::string_view suffix) {
  const auto trim = [](std::string_view t) {
    const auto end = t.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : t.substr(0, end + 1);
  };
  std::string name(trim(directory));
  name += '/';
  name += trim(base);
  name += text_of(n);
  if (!trim(suffix).empty()) name += suffix;
  return name;
}

}  // namespace kvx

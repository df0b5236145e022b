/*
 * Splits a stream of point records into sections at the marker records, then keeps either the two
 * ends of each section or all its points in one flat array. Both readers open the file, consume
 * its header and call read_section until the file ends or a section comes back empty. They share
 * one input unit, so each closes it before another input is opened.
 */
#include "programs/edgematch/border_input.h"

#include <cstdint>
#include <string>

#include "curves/files/curve_files.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/protocol/open_by_pattern.h"

namespace kvx::edgematch {

void open_curve_input(int unit, std::string_view pattern) {
  int status = 0;
  open_unformatted(unit, pattern, 1, status);
  if (status != 0) open_old_or_stop(unit, pattern, numio::Form::unformatted);
}

void read_curve_header(int unit) {
  float header_real = 0.0f;
  std::int32_t header_int = 0;
  numio::read_record(unit, {header_real, header_int});
}

void read_section(std::vector<Point3>& points, bool& end_of_file) {
  points.clear();
  for (;;) {
    Point3 p;
    if (numio::read_record(kInputUnit, {p.x, p.y, p.z}, numio::Check::eof) == numio::kIoEof) {
      // Points already gathered stay in the buffer, so a last section without a marker still
      // reaches the caller together with the flag.
      end_of_file = true;
      return;
    }
    if (p.x > kEndMarkerX) {
      // Doubled markers must not yield an empty section, because the callers stop reading at one.
      if (points.empty()) continue;
      return;
    }
    if (points.size() >= kSectionCapacity) {
      fatal_error(kCapacityError, "procedure section variable sec");
    }
    points.push_back(p);
  }
}

void read_pass_ends(std::string_view pattern, std::vector<Point3>& starts,
                    std::vector<Point3>& ends, std::vector<Point3>& section) {
  starts.clear();
  ends.clear();
  open_curve_input(kInputUnit, pattern);
  read_curve_header(kInputUnit);
  bool end_of_file = false;
  while (!end_of_file) {
    read_section(section, end_of_file);
    if (section.empty()) break;
    if (starts.size() >= kPassEndCapacity) {
      fatal_error(kCapacityError, "procedure lecture variable usi1");
    }
    // A one-point section gives the same point as start and end, so both lists stay index-aligned.
    starts.push_back(section.front());
    if (ends.size() >= kPassEndCapacity) {
      fatal_error(kCapacityError, "procedure lecture variable usi2");
    }
    ends.push_back(section.back());
  }
  numio::close(kInputUnit);
}

void read_contour_file(std::string_view pattern, CurveSet& curves, std::vector<Point3>& section) {
  curves.points.clear();
  curves.starts.assign(1, 0);
  open_curve_input(kInputUnit, pattern);
  read_curve_header(kInputUnit);
  bool end_of_file = false;
  while (!end_of_file) {
    read_section(section, end_of_file);
    if (section.empty()) break;
    for (const Point3& p : section) {
      if (curves.points.size() >= kContourCapacity) {
        fatal_error(kCapacityError, "procedure lecture variable cont");
      }
      curves.points.push_back(p);
    }
    // The leading 0 counts as an entry, so the 10000th curve is fatal.
    if (curves.starts.size() >= kCurveStartCapacity) {
      fatal_error(kCapacityError, "procedure lecture variable dep");
    }
    // Curves of 3 and 2 points give starts 0, 3, 5.
    curves.starts.push_back(static_cast<int>(curves.points.size()));
  }
  numio::close(kInputUnit);
}

float read_real_parameter(std::string_view pattern) {
  int code = 0;
  opensq(kInputUnit, pattern, 1, code);
  if (code != 0) open_old_or_stop(kInputUnit, pattern, numio::Form::formatted);
  float value = 0.0f;
  numio::read_list(kInputUnit, {value});
  numio::close(kInputUnit);
  return value;
}

}  // namespace kvx::edgematch

// Reading the inputs of edgematch: sections of pass, difference and curve files, the end points
// of the passes, whole curve files, and the one-value parameter files.
//
// Input curve files are unformatted sequential files (numeric layer framing):
//   record   bytes  content
//   header   >= 8   a REAL and a 4-byte INTEGER, read and ignored (a file without it is a
//                   run-time error)
//   point    12     x, y, z REAL
// A section is a run of point records ended by a record whose x is above kEndMarkerX (an end
// marker) or by the end of the file; markers before the first point of a section are skipped.
//
// Every input is read on kInputUnit. A missing input file ends the program with the numeric
// layer's run-time error line for an open with status OLD (exit code 1), naming the file; a
// damaged record (bad framing, a point record shorter than 12 bytes) ends it with the run-time
// error of the read: no section is silently cut short. Only the end of the file ends a section
// without a marker. A capacity overflow is fatal error kCapacityError with its text.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "curves/geometry/point.h"

namespace kvx::edgematch {

inline constexpr int kInputUnit = 10;
inline constexpr int kStartBorderUnit = 12;
inline constexpr int kEndBorderUnit = 13;

// Error number of the capacity overflows.
inline constexpr int kCapacityError = 100;

// Capacities of the working storage, in points or entries.
inline constexpr std::size_t kSectionCapacity = 10000;
inline constexpr std::size_t kPassEndCapacity = 200000;
inline constexpr std::size_t kContourCapacity = 200000;
// Start indices of the curves of one contour file, the first (0) included: at most 9999 curves.
inline constexpr std::size_t kCurveStartCapacity = 10000;

// The curves of one contour file: curve i occupies points[starts[i]] .. points[starts[i+1] - 1]
// (indices from 0); starts[0] = 0 and starts.size() is the curve count + 1.
struct CurveSet {
  std::vector<Point3> points;
  std::vector<int> starts{0};

  int count() const { return static_cast<int>(starts.size()) - 1; }
  // Index of the first and of the last point of curve i.
  int first(int i) const { return starts[static_cast<std::size_t>(i)]; }
  int last(int i) const { return starts[static_cast<std::size_t>(i) + 1] - 1; }
};

// Opens an input curve file by its pattern on `unit`, at its start.
void open_curve_input(int unit, std::string_view pattern);
// Reads the header record of the curve file open on `unit` (its values are not used).
void read_curve_header(int unit);

// The next section of the file open on kInputUnit into `points` (emptied first). end_of_file
// becomes true when a read met the end of the file, and is otherwise left as it was. Fatal
// error "procedure section variable sec" beyond kSectionCapacity points.
void read_section(std::vector<Point3>& points, bool& end_of_file);

// Reads a pass file and keeps the first and the last point of each section (fatal errors
// "procedure lecture variable usi1" / "usi2" beyond kPassEndCapacity). `section` is the
// section buffer.
void read_pass_ends(std::string_view pattern, std::vector<Point3>& starts,
                    std::vector<Point3>& ends, std::vector<Point3>& section);

// Reads every curve of a curve file (fatal errors "procedure lecture variable cont" beyond
// kContourCapacity points, "procedure lecture variable dep" beyond kCurveStartCapacity starts).
void read_contour_file(std::string_view pattern, CurveSet& curves, std::vector<Point3>& section);

// Opens a text file by its pattern, reads one REAL list-directed from its first line and closes
// it. A missing file is the run-time error of an OLD open; an empty file or a value that is not
// a number is the run-time error of the read.
float read_real_parameter(std::string_view pattern);

}  // namespace kvx::edgematch

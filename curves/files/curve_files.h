// Curve files: unformatted sequential files of point records closed by end markers, their
// readers and writers, and numbered curve file names.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "curves/geometry/point.h"
#include "services/base/status.h"

namespace kvx {

// A curve file is an unformatted sequential file (numeric layer framing) of point records:
//   record        bytes  content
//   header        8      optional by file kind: two 4-byte items (restloop: REAL 2.0 and
//                        INTEGER 0; zlevsort debug files: INTEGERs 2 and 0); a producer may add
//                        a third; the readers read the first two and ignore their values
//   point         12     x, y, z REAL
//   end marker    12     x = 99999.0: (99999, 99999, 99999), or a code in place of z
// Each curve is closed by an end marker. The readers take a record as an end marker when its x
// is above kEndMarkerX; markers before the first point of a curve are skipped (no empty curves);
// a file may end without a final marker, its last curve then ending at the end of the file. A
// read error inside the file ends the curve like the end of the file.
//
// The readers store into the caller's point array and never past its end: a point that finds no
// room ends the reading with KF_SMALL (the points stored so far stay), and the caller raises its
// own capacity error.

// The code an end marker carries in z: truncated toward zero, saturated to the INTEGER range,
// NaN gives 0.
int truncate_code(float z);

// x above which a point record is an end marker (model units).
inline constexpr float kEndMarkerX = 99998.0f;
// The coordinates of the end marker that the writers write.
inline constexpr float kEndMarkerValue = 99999.0f;
// Sum of the squared coordinate differences (units squared) at or below which the dedup readers
// drop a point as a repeat of the last kept one.
inline constexpr float kRepeatSqDistance = 0.0001f;

// Mode 2: deletes the file (name expanded) and creates it empty under the name as given; any
// other mode: opens the file for reading when the name as given exists (KF_OK), else
// KF_NOFILE and the unit stays closed. An open failure is a run-time error.
Status open_curve_file(int unit, std::string_view name, int mode);

// The next curve into points 1..count. end_flag becomes 1 at the end of the file (or a read
// error) and is otherwise left as the caller set it. KF_OK or KF_SMALL.
Status read_curve(int unit, PointArray points, int& count, int& end_flag);
// As read_curve, storing a point only when it lies more than kRepeatSqDistance from the last kept
// one (which starts at the marker point (99999, 99999, 99999) for every curve).
Status read_curve_dedup(int unit, PointArray points, int& count, int& end_flag);
// As read_curve_dedup; code receives the closing marker's z truncated to an integer, or at the
// end of the file the last z read (unchanged when nothing was read).
Status read_curve_code(int unit, PointArray points, int& count, int& end_flag, int& code);
// As read_curve_dedup, storing from the running index on and advancing it, so that successive
// calls fill one array; count is the number of points of this curve.
Status read_curve_append(int unit, PointArray points, int& count, int& index, int& end_flag);
// Every curve of a file into points, on unit 10: curve k occupies starts[k]..starts[k+1]-1
// (1-based: starts(1) = 1). The header record is read first (a missing one is a run-time
// error). KF_OK; KF_SMALL when the points or the starts do not fit (the curves that fit are
// kept); the open status when the file cannot be opened (curve_count 0).
Status read_curve_file(std::string_view name, PointArray points, std::span<int> starts,
                       int& curve_count);
// The same for a file without header record.
Status read_curve_file_nohdr(std::string_view name, PointArray points, std::span<int> starts,
                             int& curve_count);
// The next curve from a text file of list-directed lines of x, y, z, with the marker and
// repeat rules of read_curve_dedup; the end of the file and a line that does not read as three
// REALs both end the reading with the end flag set. KF_OK or KF_SMALL.
Status read_curve_text(int unit, PointArray points, int& count, int& end_flag);

// One point record per element a..b (either direction).
void write_points(int unit, ConstPointArray points, int a, int b);
// write_points, then the marker (99999, 99999, 99999).
void write_curve(int unit, ConstPointArray points, int a, int b);
// Points a..b as records of a direct file from record `record` on; record is counted up.
void write_curve_direct(int unit, ConstPointArray points, int a, int b, int& record);

// directory (trimmed) + "/" + base (trimmed) + n in decimal + suffix (full length) when it is
// not all blank. build_numbered_name("d", "c", 12, " ") is "d/c12".
std::string build_numbered_name(std::string_view directory, std::string_view base, int n,
                                std::string_view suffix);

}  // namespace kvx

// Point chains of a toolpath or a scanned cloud, read once from a curve file and kept in memory.
//
// File (curve file, unformatted sequential): a header record (REAL, INTEGER, both ignored), then
// records x, y, z; a point with x above 90000 lifts the pen. The end of the file or a damaged
// record (a record that is not three REALs, broken framing) ends it; a read or an open that the
// system refuses is the run-time error naming the file, never a shorter toolpath. Each point may
// be moved through the MACHINE frame as it is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "curves/geometry/point.h"

namespace kvx::envelope {

// A point with x above this lifts the pen.
inline constexpr float kPenLiftX = 90000.0f;

// The pen-down runs of one file, in file order: chain c is points[starts[c]] up to
// points[starts[c + 1]] (exclusive). A chain of one point makes no move.
struct ToolpathChains {
  std::vector<Point3> points;
  std::vector<std::size_t> starts{0};
  std::size_t chain_count() const { return starts.size() - 1; }
  void add_point(const Point3& p) { points.push_back(p); }
  void end_chain() {
    if (points.size() != starts.back()) starts.push_back(points.size());
  }
};

// How points reach the computation frame.
enum class PointFrame { none, to_calcul, from_calcul };

// The expanded name of a file pattern, trailing blanks removed.
std::string expanded_name(std::string_view pattern);

// The chains of the file open on `unit`, from its current position; the unit stays open.
ToolpathChains read_toolpath_unit(int unit, PointFrame frame);

// Opens the file UNKNOWN on `unit` (a missing one is created and holds no record), rewinds it,
// reads its chains and closes it.
ToolpathChains read_toolpath_file(int unit, std::string_view pattern, PointFrame frame);

}  // namespace kvx::envelope

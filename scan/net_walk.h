// The walk of the facet builders over a section net, in bands and patches, cell by cell.
//
// The X sections are read in cache order. A band is a run of X sections X[0..m] that closes at
// the section whose coordinate d equals Xmax or lies at least the patch size in x beyond x0, the
// coordinate of X[0]; a section beyond Xmax, or the end of the X cache, ends the walk, and the
// sections read since the last band are not used. The last section of a band is the first of
// the next. Across each band the Y sections run the same way from the first one at or above
// Ymin, closing patches Y[0..n] by Ymax and the patch size in y. Every patch is handed to a
// `CellSink`: `beginPatch`, then `cell` for every grid cell, strip by strip (between Y[s-1] and
// Y[s]) and column by column (between X[k-1] and X[k]), then `endPatch`.
//
// For each cell the crossings of its four sections are found by searching each section forward
// from its previous crossing; both sections take the higher z at a crossing (the raised value
// stays for the cells that follow within the band); each side is the run of section points
// between two crossings, no-data points left out, reduced in 2-D by the chord tolerance.
//
// Every band sees the Y sections as the cache holds them, from their first point at or beyond
// x0: the cache is read once, and the heights that one band raised are put back before the
// next band starts. The cost of a walk is linear in the size of the net.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/scan_geometry.h"

namespace scan {

// A crossing of a section with the plane of another is the first point at or beyond the
// other's coordinate less this (mm).
inline constexpr float kCrossingTolerance = 0.0001f;

// The first point index i >= from whose abscissa is at least c - kCrossingTolerance, or the
// point count when there is none.
int findCrossing(const Section& section, int from, float c);

// Gives point i of a and point j of b the larger of their two z values. An index past the end
// of its section (a crossing that was not found) leaves both points as they are.
void equaliseCrossing(Section& a, int i, Section& b, int j);

// out receives the points a to b of section, both included, except those with z not above
// kNoDataZ, and the section's coordinate; it is then reduced with reducePolyline2D. b past the
// end of the section stops at its last point. Returns the point count of out.
int extractBoundary(Section& out, const Section& section, int a, int b);

// Reads the first `lines` lines of a parameter file, one number each (scanned as "%f" does).
// A file that cannot be opened, a missing line or a line that holds no number ends the program
// with a "*** ERROR" message naming the file and the line, and exit code -1.
std::vector<float> readParameters(const std::string& name, int lines);

// Largest magnitude accepted for a window coordinate of a parameter file (mm).
inline constexpr float kMaxWindowCoordinate = 1.0e9f;

// The window of a parameter file: lines 1 to 4 hold xmin, ymin, xmax and ymax. A value that is
// not finite or whose magnitude exceeds kMaxWindowCoordinate ends the program with a "*** ERROR"
// message naming the file and its line, and exit code -1: such an origin would otherwise be
// reported against the section files.
void checkWindowLines(const std::string& name, const std::vector<float>& values);

// The window and the patch sizes of a walk.
struct NetWindow {
  float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  float patchX = 0, patchY = 0;
};

// What a facet builder does with a patch and its cells. The four sides of a cell are the
// reduced section pieces from corner to corner: left and right along y (at constant x), bottom
// and top along x (at constant y), each running towards increasing abscissa.
class CellSink {
 public:
  virtual ~CellSink() = default;
  virtual void beginPatch() = 0;
  virtual void cell(const Section& left, const Section& right, const Section& bottom,
                    const Section& top) = 0;
  virtual void endPatch() = 0;
};

// Walks the net of the two caches (open at their first record) through the window, printing
// "*** Patch %d : X1=%.3f X2=%.3f Y1=%.3f Y2=%.3f" on standard output before each patch.
// Returns the number of patches.
int walkNet(std::FILE* xCache, std::FILE* yCache, const NetWindow& window, CellSink& sink);

// The run of a facet builder once its parameters are read: opens `outputName` for writing, then
// the X and Y section caches (built from x.opt/y.opt with `step` when missing), walks the net
// through `window` with the sink made on the open output, closes everything and prints
// "\a\n*** OK\n". A failed write of the output ends with failWrite(outputName).
using SinkMaker = std::function<std::unique_ptr<CellSink>(std::FILE* out)>;
void buildFacetModel(const char* outputName, float step, const NetWindow& window,
                     const SinkMaker& makeSink);

}  // namespace scan

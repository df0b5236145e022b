// scancell: the cell-polygon facet builder.
//
// Reads the window, the grid step and the patch sizes in x and y from skinenv.par (lines 1 to
// 10: Xmin, Ymin, Xmax, Ymax, step, three unused lines, patch size in x, patch size in y), walks
// the section net x.bin/y.bin (built from x.opt/y.opt when missing) as scantri does and writes
// every grid cell to facet.kvx as one polygon made of the four reduced section pieces around
// it. Works in the current directory, takes no arguments, asks nothing. Exit code 0 after
// "*** OK", -1 after an error message.
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "scan/console_io.h"
#include "scan/facet_file.h"
#include "scan/net_walk.h"
#include "scan/scan_geometry.h"
#include "scan/section_net.h"

namespace scan {
namespace {

constexpr const char* kVersion = "1.4 KARVEX";
constexpr const char* kOutputName = "facet.kvx";
constexpr int kParameterLines = 10;
// Tolerances of the run (mm).
constexpr float kChordTolerance = 0.02f;
constexpr float kPointTolerance = 0.001f;
// A polygon needs three points; the host reads a count of 0 as the end of the patch.
constexpr int kMinOutlinePoints = 3;
constexpr int kInitialOutlinePoints = 500;

// Writes one cell polygon: the bottom piece forwards, the right piece from its second point,
// the top piece backwards from its last but one point, the left piece backwards without its
// end points; every corner once, the first point not repeated. An outline of fewer than three
// points (the pieces lost their points to missing data) is not written.
void writeCellOutline(const Section& left, const Section& right, const Section& bottom,
                      const Section& top, std::vector<Point3>& outline, FacetFile& file) {
  outline.clear();
  auto alongX = [&](const Section& s, int i) {
    outline.push_back({s.point(i).u, s.coordinate(), s.point(i).z});
  };
  auto alongY = [&](const Section& s, int i) {
    outline.push_back({s.coordinate(), s.point(i).u, s.point(i).z});
  };
  for (int i = 0; i < bottom.count(); ++i) alongX(bottom, i);
  for (int i = 1; i < right.count(); ++i) alongY(right, i);
  for (int i = top.count() - 2; i >= 0; --i) alongX(top, i);
  for (int i = left.count() - 2; i >= 1; --i) alongY(left, i);
  if (static_cast<int>(outline.size()) < kMinOutlinePoints) return;
  file.cellPolygonHead(static_cast<int>(outline.size()));
  for (const Point3& p : outline) file.pointLine(p);
}

class CellPolygonSink : public CellSink {
 public:
  explicit CellPolygonSink(std::FILE* out) : file_(out) { outline_.reserve(kInitialOutlinePoints); }

  void beginPatch() override { file_.cellPatchHead(); }
  void cell(const Section& left, const Section& right, const Section& bottom,
            const Section& top) override {
    writeCellOutline(left, right, bottom, top, outline_, file_);
  }
  void endPatch() override {
    file_.cellPatchEnd();
    if (!file_.flush()) failWrite(kOutputName);
  }

 private:
  FacetFile file_;
  std::vector<Point3> outline_;
};

int run() {
  startConsole();
  const char* stars = "**************************************************\n";
  std::printf("%s", stars);
  std::printf("***    BUILDING THE KARVEX MODEL FROM SCAN DATA\n");
  std::printf("***          Version %s\n", kVersion);
  std::printf("%s", stars);

  const std::vector<float> p = readParameters("skinenv.par", kParameterLines);
  checkWindowLines("skinenv.par", p);
  const float xmin = p[0], ymin = p[1], xmax = p[2], ymax = p[3], step = p[4];
  setReductionTolerance(kChordTolerance);
  setPointTolerance(kPointTolerance);

  const NetWindow window{xmin, ymin, xmax, ymax, p[8], p[9]};
  buildFacetModel(kOutputName, step, window,
                  [](std::FILE* out) { return std::make_unique<CellPolygonSink>(out); });
  return 0;
}

}  // namespace
}  // namespace scan

int main() {
  try {
    scan::exitProgram(scan::run());
  } catch (const std::bad_alloc&) {
    scan::failWith(stdout, "\a*** ERROR : out of memory\n");
  }
}

// scantri: the triangulating facet builder.
//
// Reads the window, the grid step, the plane tolerance and the patch size from skinenv.par
// (lines 1 to 9: Xmin, Ymin, Xmax, Ymax, step, plane tolerance, two unused lines, patch size),
// walks the section net x.bin/y.bin (built from x.opt/y.opt when missing) patch by patch,
// triangulates every grid cell, gathers the triangles of a patch into one triangulation and
// writes the patch to facet.kvx as merged planar faces. Works in the current directory, takes
// no arguments, asks nothing. Exit code 0 after "*** OK", -1 after an error message.
#include <cstdio>
#include <memory>
#include <new>

#include "scan/cell_triangulation.h"
#include "scan/console_io.h"
#include "scan/facet_file.h"
#include "scan/net_walk.h"
#include "scan/patch_triangulation.h"
#include "scan/scan_geometry.h"
#include "scan/section_net.h"

namespace scan {
namespace {

constexpr const char* kVersion = "1.5 KARVEX";
constexpr const char* kOutputName = "facet.kvx";
constexpr int kParameterLines = 9;
// Tolerances of the run (mm).
constexpr float kChordTolerance = 0.02f;
constexpr float kPointTolerance = 0.001f;
constexpr float kCellTolerance = 0.01f;
// Initial room of the triangulation: vertices, triangles, hash size.
constexpr int kInitialVertices = 10000;
constexpr int kInitialTriangles = 10000;
constexpr int kHashSize = 997;

// Per patch: clear the triangulation, add the triangles of every cell, write the faces.
class TriangulatingSink : public CellSink {
 public:
  explicit TriangulatingSink(std::FILE* out)
      : file_(out), triangulation_(kInitialVertices, kInitialTriangles, kHashSize) {}

  void beginPatch() override { triangulation_.clear(); }
  void cell(const Section& left, const Section& right, const Section& bottom,
            const Section& top) override {
    cell_.build(left, right, bottom, top);
    triangulation_.addCell(cell_);
  }
  void endPatch() override {
    triangulation_.writeFaces(file_);
    if (!file_.flush()) failWrite(kOutputName);
  }

 private:
  FacetFile file_;
  Cell cell_;
  Triangulation triangulation_;
};

int run() {
  startConsole();
  const char* stars = "*************************************************************\n";
  std::printf("\a");
  std::printf("%s", stars);
  std::printf("***      BUILDING THE KARVEX MODEL FROM SCAN DATA\n");
  std::printf("***        Version %s\n", kVersion);
  std::printf("%s", stars);

  const std::vector<float> p = readParameters("skinenv.par", kParameterLines);
  checkWindowLines("skinenv.par", p);
  const float xmin = p[0], ymin = p[1], xmax = p[2], ymax = p[3], step = p[4];
  setPlaneTolerance(p[5]);
  setReductionTolerance(kChordTolerance);
  setPointTolerance(kPointTolerance);
  setCellTolerance(kCellTolerance);

  const NetWindow window{xmin, ymin, xmax, ymax, p[8], p[8]};
  buildFacetModel(kOutputName, step, window,
                  [](std::FILE* out) { return std::make_unique<TriangulatingSink>(out); });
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

// End-to-end tests of scantri and scancell: the real executables run in a temporary directory
// on small section nets whose models are worked out by hand; facet.kvx is compared with bytes
// written out here from the format (CR LF lines, "%10.3f" coordinates, the record heads).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/file_bytes.h"
#include "testkit/program_run.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using kvx::testkit::ProgramRun;
using kvx::testkit::read_file;
using kvx::testkit::write_file;

// z of the surface at (x, y); NaN stands for a point without data.
using Surface = std::function<float(float, float)>;

constexpr float kNoData = -99999.0f;

// A point record. The no-data height fills its whole 10-column field, so it is written with a
// blank before it to stay a field of its own.
std::string record(float x, float y, float z, int code) {
  char buf[64];
  std::snprintf(buf, sizeof buf,
                z <= -10000 ? "%10.3f%10.3f %10.3f%6d\r\n" : "%10.3f%10.3f%10.3f%6d\r\n", x, y, z,
                code);
  return buf;
}

// The text section net of one family: a section per coordinate of `across`, a point per
// abscissa of `along`.
std::string netText(int family, const std::vector<float>& across, const std::vector<float>& along,
                    const Surface& z) {
  std::string s = "         0         0         0     0\r\n";
  for (float c : across) {
    s += record(99999, 99999, 99999, 9999);
    for (float u : along) {
      float x = family == 0 ? c : u, y = family == 0 ? u : c;
      float h = z(x, y);
      s += record(x, y, std::isnan(h) ? kNoData : h, -1003);
    }
  }
  return s;
}

// A point line of facet.kvx for values that need no rounding.
std::string pt(float x, float y, float z) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%10.3f%10.3f%10.3f\r\n", x, y, z);
  return buf;
}

const std::string kFacePatch = "2 2 40 0.0\r\n";
const std::string kCellPatch = "2 2 41 0.0\r\n";
const std::string kFace = "2 2 10 0.0\r\n";
const std::string kCellPatchEnd = "0\r\n";
std::string polygon(int n) { return std::to_string(n) + " 1 22 0.0\r\n"; }

// skinenv.par: Xmin, Ymin, Xmax, Ymax, step, plane tolerance, 2 unused, patch x, patch y.
std::string params(float xmin, float ymin, float xmax, float ymax, float step, float patchX,
                   float patchY, float planeTolerance = 0.02f) {
  std::ostringstream s;
  s << xmin << "\n"
    << ymin << "\n"
    << xmax << "\n"
    << ymax << "\n"
    << step << "\n"
    << planeTolerance << "\n0\n0.5\n"
    << patchX << "\n"
    << patchY << "\n";
  return s.str();
}

const std::vector<float> k012 = {0, 1, 2};

class FacetBuilderTest : public kvx::testkit::ScratchDirTest {
 protected:
  void net(const std::vector<float>& xs, const std::vector<float>& ys, const Surface& z) {
    write_file(dir_ / "x.opt", netText(0, xs, ys, z));
    write_file(dir_ / "y.opt", netText(1, ys, xs, z));
  }
  void par(const std::string& text) { write_file(dir_ / "skinenv.par", text); }

  // Runs a program in the test directory, its standard error merged into its output; a
  // program that hangs is killed after 60 s.
  ProgramRun run(const char* program) const {
    return kvx::testkit::run_program({.program = std::string(KVX_BIN_DIR) + "/" + program,
                                      .directory = dir_.string(),
                                      .error_to_output = true});
  }
  std::string facets() const { return read_file(dir_ / "facet.kvx"); }
};

float flat(float, float) { return 0; }

// ---- scantri -----------------------------------------------------------------------------

TEST_F(FacetBuilderTest, ScantriFlatNetGivesOneFaceWithTheNormalUp) {
  net(k012, k012, flat);
  par(params(0, 0, 2, 2, 1, 10, 10));
  const ProgramRun r = run("scantri");
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string stars(61, '*');
  EXPECT_EQ(r.out, "\a" + stars + "\n***      BUILDING THE KARVEX MODEL FROM SCAN DATA\n" +
                       "***        Version 1.5 KARVEX\n" + stars + "\n" +
                       "*** Patch 1 : X1=0.000 X2=2.000 Y1=0.000 Y2=2.000\n\a\n*** OK\n");
  // The eight cell triangles make one face; its border starts at (0, 1), the start of the
  // first border edge, and the points inside the straight sides are reduced away.
  EXPECT_EQ(facets(), kFacePatch + kFace + "     0.000     0.000     1.000\r\n" + polygon(6) +
                          pt(0, 1, 0) + pt(0, 0, 0) + pt(2, 0, 0) + pt(2, 2, 0) + pt(0, 2, 0) +
                          pt(0, 1, 0));
}

TEST_F(FacetBuilderTest, ScantriTiltedPlaneGivesOneFaceWithThePlanesNormal) {
  // z = x / 2 + y / 4: normal (-0.5, -0.25, 1) / 1.1456.
  net(k012, k012, [](float x, float y) { return x / 2 + y / 4; });
  par(params(0, 0, 2, 2, 1, 10, 10));
  const ProgramRun r = run("scantri");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(facets(), kFacePatch + kFace + "    -0.436    -0.218     0.873\r\n" + polygon(6) +
                          pt(0, 1, 0.25f) + pt(0, 0, 0) + pt(2, 0, 1) + pt(2, 2, 1.5f) +
                          pt(0, 2, 0.5f) + pt(0, 1, 0.25f));
}

TEST_F(FacetBuilderTest, ScantriRoofGivesTwoFaces) {
  // Ridge along x = 1 at height 1; slopes z = x and z = 2 - x. The second seed's normal is
  // (1, -0, 1) / sqrt 2: its y is the negative zero of 0 x (-1) - 0 x 1.
  net(k012, k012, [](float x, float) { return 1 - std::fabs(x - 1); });
  par(params(0, 0, 2, 2, 1, 10, 10));
  const ProgramRun r = run("scantri");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(facets(), kFacePatch +                                                     //
                          kFace + "    -0.707     0.000     0.707\r\n" + polygon(6) +  //
                          pt(0, 1, 0) + pt(0, 0, 0) + pt(1, 0, 1) + pt(1, 2, 1) + pt(0, 2, 0) +
                          pt(0, 1, 0) +                                                //
                          kFace + "     0.707    -0.000     0.707\r\n" + polygon(6) +  //
                          pt(1, 1, 1) + pt(1, 0, 1) + pt(2, 0, 0) + pt(2, 2, 0) + pt(1, 2, 1) +
                          pt(1, 1, 1));
}

// One 12-byte cache record: x, y, z as little-endian floats.
std::string cacheRecord(float x, float y, float z) {
  std::string s;
  for (float v : {x, y, z}) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    s.append(reinterpret_cast<const char*>(b), 4);
  }
  return s;
}

TEST_F(FacetBuilderTest, ScantriUsesAnExistingCacheUnchanged) {
  // The caches hold the single flat cell [0, 1] x [0, 1] at height 3; the text files, which
  // would give a tilted 2 x 2 net, are not read.
  const std::string end = cacheRecord(99999, 99999, 99999);
  const std::string xbin = cacheRecord(0, 0, 3) + cacheRecord(0, 1, 3) + end +
                           cacheRecord(1, 0, 3) + cacheRecord(1, 1, 3) + end;
  const std::string ybin = cacheRecord(0, 0, 3) + cacheRecord(1, 0, 3) + end +
                           cacheRecord(0, 1, 3) + cacheRecord(1, 1, 3) + end;
  write_file(dir_ / "x.bin", xbin);
  write_file(dir_ / "y.bin", ybin);
  net(k012, k012, [](float x, float) { return x; });
  par(params(0, 0, 1, 1, 0.25f, 10, 10));
  const ProgramRun r = run("scantri");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(facets(), kFacePatch + kFace + "     0.000     0.000     1.000\r\n" + polygon(5) +
                          pt(0, 1, 3) + pt(0, 0, 3) + pt(1, 0, 3) + pt(1, 1, 3) + pt(0, 1, 3));
  EXPECT_EQ(read_file(dir_ / "x.bin"), xbin);
  EXPECT_EQ(read_file(dir_ / "y.bin"), ybin);
}

TEST_F(FacetBuilderTest, ScantriWritesEveryCellOnceInPatchesSharingTheirSections) {
  net(k012, k012, flat);
  par(params(0, 0, 2, 2, 1, 1, 1));
  const ProgramRun r = run("scantri");
  ASSERT_EQ(r.code, 0) << r.out;
  // Band by band (x), patch by patch (y); each one-cell face runs from its top-left corner.
  std::string expected;
  const char* lines[] = {
      "X1=0.000 X2=1.000 Y1=0.000 Y2=1.000", "X1=0.000 X2=1.000 Y1=1.000 Y2=2.000",
      "X1=1.000 X2=2.000 Y1=0.000 Y2=1.000", "X1=1.000 X2=2.000 Y1=1.000 Y2=2.000"};
  int patch = 0;
  for (float x = 0; x < 2; ++x)
    for (float y = 0; y < 2; ++y) {
      expected += kFacePatch + kFace + "     0.000     0.000     1.000\r\n" + polygon(5) +
                  pt(x, y + 1, 0) + pt(x, y, 0) + pt(x + 1, y, 0) + pt(x + 1, y + 1, 0) +
                  pt(x, y + 1, 0);
      ++patch;
      EXPECT_NE(r.out.find("*** Patch " + std::to_string(patch) + " : " + lines[patch - 1] + "\n"),
                std::string::npos)
          << r.out;
    }
  EXPECT_EQ(facets(), expected);
}

// Data only for x < 1: the cells beyond keep no triangle, so the patch is its head alone.
float leftHalf(float x, float) { return x < 1 ? 0.0f : NAN; }

TEST_F(FacetBuilderTest, ScantriPatchWithoutValidTriangleWritesOnlyItsHead) {
  net({0, 1, 2}, {0, 1}, leftHalf);
  par(params(1, 0, 2, 1, 1, 10, 10));
  const ProgramRun r = run("scantri");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(facets(), kFacePatch);
}

// ---- scancell ----------------------------------------------------------------------------

std::string cell(float x0, float y0, float x1, float y1) {
  return "4\r\n" + pt(x0, y0, 0) + pt(x1, y0, 0) + pt(x1, y1, 0) + pt(x0, y1, 0);
}

TEST_F(FacetBuilderTest, ScancellWritesOnePolygonPerCell) {
  net(k012, k012, flat);
  par(params(0, 0, 2, 2, 1, 10, 10));
  const ProgramRun r = run("scancell");
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string stars(50, '*');
  EXPECT_EQ(r.out, stars + "\n***    BUILDING THE KARVEX MODEL FROM SCAN DATA\n" +
                       "***          Version 1.4 KARVEX\n" + stars + "\n" +
                       "*** Patch 1 : X1=0.000 X2=2.000 Y1=0.000 Y2=2.000\n\a\n*** OK\n");
  // Strip by strip, column by column; each outline counter-clockwise from its bottom-left
  // corner, not closed.
  EXPECT_EQ(facets(), kCellPatch + cell(0, 0, 1, 1) + cell(1, 0, 2, 1) + cell(0, 1, 1, 2) +
                          cell(1, 1, 2, 2) + kCellPatchEnd);
}

TEST_F(FacetBuilderTest, ScancellPatchSizesDifferInXAndY) {
  net(k012, k012, flat);
  struct Case {
    float patchX, patchY;
    std::string expected;
  };
  const Case cases[] = {
      {1, 10,
       kCellPatch + cell(0, 0, 1, 1) + cell(0, 1, 1, 2) + kCellPatchEnd +  // band x 0..1
           kCellPatch + cell(1, 0, 2, 1) + cell(1, 1, 2, 2) + kCellPatchEnd},
      {10, 1,
       kCellPatch + cell(0, 0, 1, 1) + cell(1, 0, 2, 1) + kCellPatchEnd +  // patch y 0..1
           kCellPatch + cell(0, 1, 1, 2) + cell(1, 1, 2, 2) + kCellPatchEnd},
  };
  for (const auto& c : cases) {
    fs::remove(dir_ / "x.bin");
    fs::remove(dir_ / "y.bin");
    par(params(0, 0, 2, 2, 1, c.patchX, c.patchY, 7));  // line 6 plays no part in scancell
    const ProgramRun r = run("scancell");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(facets(), c.expected) << "patch " << c.patchX << " x " << c.patchY;
  }
}

TEST_F(FacetBuilderTest, ScancellOutlineRunsAroundTheCellWithItsInnerPoints) {
  // A bump of 0.1 halfway along every side (above the chord tolerance), on a grid of 0.5.
  net({0, 0.5f, 1}, {0, 0.5f, 1},
      [](float x, float y) { return (x == 0.5f) != (y == 0.5f) ? 0.1f : 0.0f; });
  par(params(0, 0, 1, 1, 0.5f, 10, 10));
  fs::remove(dir_ / "x.opt");
  fs::remove(dir_ / "y.opt");
  // Only the outer sections: x = 0, 1 and y = 0, 1, each through three points.
  auto z = [](float x, float y) { return (x == 0.5f) != (y == 0.5f) ? 0.1f : 0.0f; };
  write_file(dir_ / "x.opt", netText(0, {0, 1}, {0, 0.5f, 1}, z));
  write_file(dir_ / "y.opt", netText(1, {0, 1}, {0, 0.5f, 1}, z));
  const ProgramRun r = run("scancell");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(facets(), kCellPatch + "8\r\n" + pt(0, 0, 0) + pt(0.5f, 0, 0.1f) + pt(1, 0, 0) +
                          pt(1, 0.5f, 0.1f) + pt(1, 1, 0) + pt(0.5f, 1, 0.1f) + pt(0, 1, 0) +
                          pt(0, 0.5f, 0.1f) + kCellPatchEnd);
}

TEST_F(FacetBuilderTest, ScancellNeverWritesAPolygonOfFewerThanThreePoints) {
  // Cell [1, 2] keeps no point at all, cell [0, 1] two corners only: a polygon of 0 points
  // would read as the end of the patch.
  net({0, 1, 2}, {0, 1}, leftHalf);
  par(params(0, 0, 2, 1, 1, 10, 10));
  const ProgramRun r = run("scancell");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(facets(), kCellPatch + kCellPatchEnd);
}

TEST_F(FacetBuilderTest, CellsBeyondTheLastCompletedPatchAreNotWritten) {
  net(k012, k012, flat);
  // Ymax between the sections 1 and 2: the strip from 1 to 2 never completes.
  par(params(0, 0, 2, 1.5f, 1, 10, 1));
  const ProgramRun r = run("scancell");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(facets(), kCellPatch + cell(0, 0, 1, 1) + cell(1, 0, 2, 1) + kCellPatchEnd);
}

TEST_F(FacetBuilderTest, ASectionEndingBeforeACrossingIsReadNoFurther) {
  // The section x = 1 stops at y = 1: the upper cell keeps the points that exist.
  write_file(dir_ / "x.opt",
             netText(0, {0}, {0, 1, 2}, flat) + netText(0, {1}, {0, 1}, flat).substr(38));
  write_file(dir_ / "y.opt", netText(1, k012, {0, 1}, flat));
  par(params(0, 0, 1, 2, 1, 10, 10));
  const ProgramRun r = run("scancell");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(facets(), kCellPatch + cell(0, 0, 1, 1) + "3\r\n" + pt(0, 1, 0) + pt(1, 1, 0) +
                          pt(0, 2, 0) + kCellPatchEnd);
}

// ---- both --------------------------------------------------------------------------------

TEST_F(FacetBuilderTest, BadParameterLinesEndWithAnErrorNamingTheLine) {
  net(k012, k012, flat);
  struct Case {
    const char* program;
    std::string par;
    std::string message;
  };
  const Case cases[] = {
      {"scantri", "0\n0\n2\n2\n1\n", "\a*** ERROR : skinenv.par : line 6 is missing\n"},
      {"scantri", "0\n0\n2\n2\n1\nabc\n0\n0\n10\n",
       "\a*** ERROR : skinenv.par : line 6 holds no number\n"},
      {"scancell", "0\n0\n2\n2\n1\n0.02\n0\n0\n10\n",
       "\a*** ERROR : skinenv.par : line 10 is missing\n"},
      {"scancell", "0\n0\n2\n\n1\n0.02\n0\n0\n10\n10\n",
       "\a*** ERROR : skinenv.par : line 4 holds no number\n"},
  };
  for (const auto& c : cases) {
    par(c.par);
    const ProgramRun r = run(c.program);
    EXPECT_EQ(r.code, 255) << c.program << " " << c.message;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("*** OK"), std::string::npos) << r.out;
  }
}

TEST_F(FacetBuilderTest, FilesThatCannotBeOpenedEndWithTheirNameAndMinusOne) {
  // The files are opened in this order: skinenv.par, facet.kvx, then each family's cache or,
  // when it is missing, its text file. The message is the last console line; nothing that was
  // made before the failure is removed.
  struct Case {
    const char* what;
    std::function<void()> prepare;
    const char* missing;
    bool kvxMade;  // facet.kvx was created (empty) before the failure
  };
  const Case cases[] = {
      {"no parameter file", [this] { fs::remove(dir_ / "skinenv.par"); }, "skinenv.par", false},
      {"facet.kvx is a directory", [this] { fs::create_directory(dir_ / "facet.kvx"); },
       "facet.kvx", false},
      {"no x.opt and no x.bin", [this] { fs::remove(dir_ / "x.opt"); }, "x.opt", true},
      {"no y.opt and no y.bin", [this] { fs::remove(dir_ / "y.opt"); }, "y.opt", true},
  };
  for (const char* program : {"scantri", "scancell"}) {
    for (const Case& c : cases) {
      for (const char* f : {"x.bin", "y.bin", "facet.kvx"}) fs::remove_all(dir_ / f);
      net(k012, k012, flat);
      par(params(0, 0, 2, 2, 1, 10, 10));
      c.prepare();
      const ProgramRun r = run(program);
      EXPECT_EQ(r.code, 255) << program << ": " << c.what;
      const std::string message = std::string("\a*** ERROR : cannot open file ") + c.missing + "\n";
      ASSERT_GE(r.out.size(), message.size()) << program << ": " << c.what;
      EXPECT_EQ(r.out.substr(r.out.size() - message.size()), message)
          << program << ": " << c.what << "\n"
          << r.out;
      EXPECT_EQ(r.out.find("*** Patch"), std::string::npos) << program << ": " << c.what;
      if (c.kvxMade) {
        EXPECT_EQ(facets(), "") << program << ": " << c.what;
      }
      // A family whose text file is missing leaves no cache; the X cache built before a
      // missing y.opt is complete and stays.
      EXPECT_FALSE(fs::exists(dir_ / "y.bin")) << program << ": " << c.what;
      if (std::string(c.missing) == "y.opt") {
        EXPECT_EQ(fs::file_size(dir_ / "x.bin"), 3u * 4 * 12) << program;
      }
    }
  }
}

TEST_F(FacetBuilderTest, AFailedWriteIsReportedAndNotOk) {
  net(k012, k012, flat);
  par(params(0, 0, 2, 2, 1, 10, 10));
  fs::create_symlink("/dev/full", dir_ / "facet.kvx");
  for (const char* program : {"scantri", "scancell"}) {
    const ProgramRun r = run(program);
    EXPECT_EQ(r.code, 255) << program;
    EXPECT_NE(r.out.find("\a*** ERROR : cannot write file facet.kvx\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("*** OK"), std::string::npos) << r.out;
  }
}

TEST_F(FacetBuilderTest, AWindowBeyondTheEndMarkerStillEnds) {
  // Xmax and Ymax above the cache's end value: the end of each cache ends the walk.
  net(k012, k012, flat);
  par(params(0, 0, 200000, 200000, 1, 1, 1));
  for (const char* program : {"scantri", "scancell"}) {
    const ProgramRun r = run(program);
    EXPECT_EQ(r.code, 0) << program << r.out;
  }
  // scancell ran last: the four cells, each closed by the patch sizes.
  EXPECT_EQ(facets(), kCellPatch + cell(0, 0, 1, 1) + kCellPatchEnd + kCellPatch +
                          cell(0, 1, 1, 2) + kCellPatchEnd + kCellPatch + cell(1, 0, 2, 1) +
                          kCellPatchEnd + kCellPatch + cell(1, 1, 2, 2) + kCellPatchEnd);
}

TEST_F(FacetBuilderTest, LongBandsAndLongOutlinesGrowAsNeeded) {
  // 2601 X sections in one band; scantri's one face has a border of 5202 points. Then one cell
  // whose sides zigzag through 200 points each.
  std::vector<float> xs;
  for (int i = 0; i <= 2600; ++i) xs.push_back(static_cast<float>(i));
  net(xs, {0, 1}, flat);
  par(params(0, 0, 2600, 1, 1, 5000, 5000));
  ProgramRun r = run("scantri");
  ASSERT_EQ(r.code, 0) << r.out;
  std::string s = facets();
  EXPECT_EQ(s.find(kFace), kFacePatch.size());
  EXPECT_EQ(s.find(kFace, kFacePatch.size() + 1), std::string::npos) << "one face";
  EXPECT_EQ(s.find(" 1 22 0.0\r\n", s.find(" 1 22 0.0\r\n") + 1), std::string::npos)
      << "one polygon";
  r = run("scancell");
  ASSERT_EQ(r.code, 0) << r.out;
  s = facets();
  int polygons = 0;
  for (std::size_t p = s.find("\r\n4\r\n"); p != std::string::npos; p = s.find("\r\n4\r\n", p + 1))
    ++polygons;
  EXPECT_EQ(polygons, 2600);

  fs::remove_all(dir_);
  fs::create_directory(dir_);
  std::vector<float> along;
  for (int i = 0; i <= 200; ++i) along.push_back(i / 200.0f);
  auto zigzag = [](float x, float y) {
    return static_cast<int>(std::lround((x + y) * 200)) % 2 ? 0.1f : 0.0f;
  };
  write_file(dir_ / "x.opt", netText(0, {0, 1}, along, zigzag));
  write_file(dir_ / "y.opt", netText(1, {0, 1}, along, zigzag));
  par(params(0, 0, 1, 1, 1, 10, 10));
  for (const char* program : {"scantri", "scancell"}) {
    r = run(program);
    ASSERT_EQ(r.code, 0) << program << r.out;
  }
  EXPECT_EQ(facets().substr(kCellPatch.size(), 5), "800\r\n");
}

}  // namespace

namespace {

// A cache that opens but cannot be read (a directory in its place) is no end of the net: the
// run ends with an error naming it and exit -1, never "*** OK" on an empty model.
TEST_F(FacetBuilderTest, AnUnreadableCacheIsAnErrorNotTheEndOfTheNet) {
  for (const char* program : {"scantri", "scancell"}) {
    for (const char* cache : {"x.bin", "y.bin"}) {
      for (const char* f : {"x.bin", "y.bin", "facet.kvx"}) fs::remove_all(dir_ / f);
      net(k012, k012, flat);
      par(params(0, 0, 2, 2, 1, 10, 10));
      fs::create_directory(dir_ / cache);
      const ProgramRun r = run(program);
      EXPECT_EQ(r.code, 255) << program << " " << cache;
      EXPECT_TRUE(
          r.out.ends_with(std::string("\a*** ERROR : ") + cache + " is not a regular file\n"))
          << r.out;
      EXPECT_EQ(r.out.find("*** OK"), std::string::npos) << r.out;
    }
  }
}

// A window coordinate that is nan, infinite or huge is reported against skinenv.par and its
// line, not as a point too far from the grid origin in x.opt or y.opt.
TEST_F(FacetBuilderTest, AWindowCoordinateNotFiniteOrHugeNamesSkinenvParAndItsLine) {
  net(k012, k012, flat);
  const char* bad[] = {"nan", "inf", "-inf", "1e30", "-2e9"};
  for (const char* program : {"scantri", "scancell"}) {
    for (int line = 1; line <= 4; ++line) {
      for (const char* value : bad) {
        std::string lines[4] = {"0", "0", "2", "2"};
        lines[line - 1] = value;
        par(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] +
            "\n1\n0.02\n0\n0.5\n10\n10\n");
        const ProgramRun r = run(program);
        EXPECT_EQ(r.code, 255) << program << " line " << line << " " << value;
        EXPECT_TRUE(r.out.ends_with("\a*** ERROR : skinenv.par : line " + std::to_string(line) +
                                    " holds a window coordinate out of range\n"))
            << r.out;
      }
    }
  }
}

// An input that is a FIFO would wait for ever, a device read without end: each is refused at
// once, naming it.
TEST_F(FacetBuilderTest, AnInputThatIsAFifoOrADeviceIsRefusedNamingIt) {
  struct Case {
    const char* name;
    bool fifo;  // else a link to /dev/zero
  };
  const Case cases[] = {{"skinenv.par", true}, {"x.opt", true},  {"y.opt", false},
                        {"x.bin", true},       {"y.bin", false}, {"skinenv.par", false}};
  for (const char* program : {"scantri", "scancell"}) {
    for (const Case& c : cases) {
      for (const char* f : {"x.bin", "y.bin", "facet.kvx"}) fs::remove_all(dir_ / f);
      net(k012, k012, flat);
      par(params(0, 0, 2, 2, 1, 10, 10));
      fs::remove(dir_ / c.name);
      if (c.fifo) {
        ASSERT_EQ(mkfifo((dir_ / c.name).c_str(), 0600), 0);
      } else {
        fs::create_symlink("/dev/zero", dir_ / c.name);
      }
      const ProgramRun r =
          kvx::testkit::run_program({.program = std::string(KVX_BIN_DIR) + "/" + program,
                                     .directory = dir_.string(),
                                     .error_to_output = true,
                                     .deadline_seconds = 10});
      EXPECT_TRUE(r.ended) << program << " " << c.name;
      EXPECT_EQ(r.code, 255) << program << " " << c.name;
      EXPECT_TRUE(
          r.out.ends_with(std::string("\a*** ERROR : ") + c.name + " is not a regular file\n"))
          << program << " " << c.name << "\n"
          << r.out;
      fs::remove(dir_ / c.name);
    }
  }
}

}  // namespace

// End-to-end tests of stockenv: the real executable runs in a scratch work zone (KVXTMPDIR and
// KVXZONE name it, KVXUNITS gives the unit without a configuration file) with its standard input
// held open. Inputs are written here from their formats, and brut.usi is read back by a parser
// written here from the format of the profile file:
//   unformatted sequential file: 0x4B, records, 0x82; a record of n < 128 bytes is the byte n,
//   the n data bytes, the byte n again; little-endian 32-bit REALs and INTEGERs;
//   brut.usi: header (REAL radius, INTEGER sens); per line a record (REAL t), point records
//   (REAL position, REAL height), and the end record (99999.0, 99999.0, INTEGER 99999);
//   toolpath file: header (REAL, INTEGER), then records (x, y, z); x above 90000 lifts the pen.
// The profiles expected follow from the geometry of the tool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kernels/envelope/profile_file_test_support.h"
#include "testkit/file_bytes.h"
#include "testkit/program_run.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

const std::string kStamp = "@(#)stockenv\t1.17  11/25/99 KARVEX VERSION \"";
constexpr float kLift = 99999.0f;

using kvx::testkit::int_at;
using kvx::testkit::integer;
using kvx::testkit::P3;
using kvx::testkit::parse_profile_file;
using kvx::testkit::Profile;
using kvx::testkit::ProfileFile;
using kvx::testkit::real;
using kvx::testkit::real_at;
using kvx::testkit::record;
using kvx::testkit::toolpath;

struct Job {
  float R1 = 1.0f, R2 = 0.0f, a = 0.0f;
  std::string p = "0.5";
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  float H = -100.0f;
  int mode = 0;
  int sens = -1;  // -1: no sixth line
};

std::string f2s(float v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
  return b;
}

Bytes volume_text(const Job& j) {
  Bytes r = " " + f2s(j.R1) + " " + f2s(j.R2) + " " + f2s(j.a) + "\r\n";
  r += " " + j.p + "\r\n";
  r += " " + f2s(j.xmin) + " " + f2s(j.xmax) + " " + f2s(j.ymin) + " " + f2s(j.ymax) + "\r\n";
  r += " " + f2s(j.H) + "\r\n";
  r += " " + std::to_string(j.mode) + "\r\n";
  if (j.sens >= 0) r += " " + std::to_string(j.sens) + "\r\n";
  return r;
}

using Outcome = kvx::testkit::ProgramRun;

class StockenvRun : public kvx::testkit::WorkZoneTest {
 protected:
  Outcome run(const std::string& threads = "") const {
    std::vector<std::string> env{"KVXTMPDIR=" + zone_.string(), "KVXZONE=" + zone_.string(),
                                 "KVXUNITS=mm"};
    if (!threads.empty()) env.push_back("KVX_THREADS=" + threads);
    return kvx::testkit::run_program(
        {.program = KVX_BIN_DIR "/stockenv", .environment = env, .deadline_seconds = 240});
  }
  void job(const Job& j, const std::vector<P3>& path1, const std::vector<P3>& path2 = {}) const {
    put("volume.tmp", volume_text(j));
    put("1.bin", toolpath(path1));
    put("2.bin", toolpath(path2));
  }
  void expect_clean_end(const Outcome& r) const {
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("\r 10-20-30-40-50-60-70-80-90-100%\n\n")) << r.out;
    EXPECT_EQ(r.out.find("Stop"), std::string::npos) << "a normal run prints no stop line";
    EXPECT_FALSE(exists("erreur.tmp"));
    EXPECT_FALSE(exists("kvxerror.prg"));
  }
  ProfileFile profile() const {
    const ProfileFile f = parse_profile_file(get("brut.usi"));
    EXPECT_TRUE(f.ok) << "brut.usi does not follow its format";
    return f;
  }
  void expect_fatal(const Outcome& r, const std::string& text) const {
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(get("kvxerror.prg").find(" Error number  100 : " + text + "\r\n"), std::string::npos)
        << get("kvxerror.prg");
    EXPECT_TRUE(r.out.ends_with("Stop - Program terminated.\n")) << r.out;
    EXPECT_EQ(get("erreur.tmp"), " " + kStamp + "\r\n");
  }
};

// The angle table of the grid mode as the tool constants give it (REAL arithmetic).
std::vector<float> upper_angles(float R1, float R2) {
  const float pi = 2.0f * std::asin(1.0f);
  const float D = 2.0f * std::acos((R2 + R1) / (R2 + R1 + 0.04f)) * 180.0f / pi;
  const int n = static_cast<int>((180.0f + 2.0f * D) / D);
  std::vector<float> a;
  for (int k = 1; k <= n; ++k) a.push_back(static_cast<float>(k - 1) * D * pi / 180.0f);
  return a;
}

TEST_F(StockenvRun, BallAlongOneLevelMoveGivesTheUpperSectionOfTheToolOnEveryLine) {
  // A ball R1 = 1 (spheres and sections of radius 1.04) moves level along y = 5 from x = 0 to
  // x = 10: one long move, one swept patch whose section is the polygon of the upper half circle
  // of radius 1.04 through the angles of the table. Lines at constant y (sens 1) across it.
  Job j;
  j.p = "0.25";
  j.xmin = 4;
  j.xmax = 6;
  j.ymin = 3.5f;
  j.ymax = 6.5f;
  j.sens = 1;
  job(j, {{0, 5, 0}, {10, 5, 0}});
  expect_clean_end(run());
  const ProfileFile f = profile();
  EXPECT_EQ(f.radius, 1.0f);
  EXPECT_EQ(f.sens, 1);
  const float rs = 1.04f;
  std::vector<float> vy, vz;
  for (float a : upper_angles(1.0f, 0.0f)) {
    vy.push_back(5.0f + rs * std::cos(a));
    vz.push_back(rs * std::sin(a));
  }
  ASSERT_EQ(f.lines.size(), 13u);
  for (std::size_t k = 0; k < f.lines.size(); ++k) {
    const Profile& line = f.lines[k];
    EXPECT_NEAR(line.t, 3.5f + 0.25f * static_cast<float>(k), 1e-5);
    float expected = -100.0f;  // no tool body over the line: the no-material height
    for (std::size_t e = 0; e + 1 < vy.size(); ++e) {
      if ((vy[e] < line.t) != (vy[e + 1] < line.t)) {
        const float f2 = (line.t - vy[e]) / (vy[e + 1] - vy[e]);
        expected = std::max(expected, vz[e] + f2 * (vz[e + 1] - vz[e]));
      }
    }
    // Grid positions 4, 4.25, ... up to the end 6 widened by 0.02.
    ASSERT_EQ(line.s.size(), 9u) << "line " << line.t;
    for (std::size_t i = 0; i < line.s.size(); ++i) {
      EXPECT_NEAR(line.s[i], 4.0f + 0.25f * static_cast<float>(i), 1e-5);
      EXPECT_NEAR(line.h[i], expected, 2e-4) << "line " << line.t << " at " << line.s[i];
      if (std::fabs(line.t - 5.0f) < 1.0f) {
        // Between the tool's ball and the sphere of the sweep.
        const float d2 = (line.t - 5.0f) * (line.t - 5.0f);
        EXPECT_GE(line.h[i], std::sqrt(1.0f - d2) - 1e-4f);
        EXPECT_LE(line.h[i], std::sqrt(rs * rs - d2) + 1e-4f);
      }
    }
  }
}

TEST_F(StockenvRun, FlatTorusAlongShortMovesGivesExactlyTheTorusHeightWhereverItCovers) {
  // R1 = 1, R2 = 5: the corner centre lies 4 from the axis; moves of 1.5 along y = 0 are short
  // (spheres at most 0.5 apart). Under the flat part of the torus (within 4 of a centre) the
  // upper envelope is the tube top 0 + 1.04, the lower one its bottom -1.04, exactly.
  struct Case {
    int mode;
    float height;
  };
  for (const Case c : {Case{0, 1.04f}, Case{-1, -1.04f}}) {
    SCOPED_TRACE(c.mode);
    Job j;
    j.R2 = 5;
    j.xmin = 2;
    j.xmax = 13;
    j.ymin = -8;
    j.ymax = 8;
    j.mode = c.mode;
    std::vector<P3> path;
    for (int i = 0; i <= 10; ++i) path.push_back({1.5f * static_cast<float>(i), 0, 0});
    job(j, path);
    expect_clean_end(run());
    const ProfileFile f = profile();
    ASSERT_EQ(f.lines.size(), 23u);
    for (const Profile& line : f.lines) {
      ASSERT_GE(line.s.size(), 2u);
      bool covered = false;
      float lowest = 0.0f;
      for (std::size_t i = 0; i < line.s.size(); ++i) {
        const float s = std::fabs(line.s[i]);
        if (line.h[i] == c.height) covered = true;
        if (line.h[i] != -100.0f) lowest = std::min(lowest, line.h[i]);
        if (s < 3.9f) {
          EXPECT_EQ(line.h[i], c.height) << "line " << line.t << " at " << line.s[i];
        } else if (s > 5.2f) {
          EXPECT_EQ(line.h[i], -100.0f) << "line " << line.t << " at " << line.s[i];
        } else if (c.mode == 0) {
          EXPECT_LE(line.h[i], c.height);
        } else if (line.h[i] != -100.0f) {  // beyond the tube: no material, H below the tool
          EXPECT_GE(line.h[i], c.height);
        }
      }
      if (c.mode == 0) {
        EXPECT_TRUE(covered) << "line " << line.t;
      } else {
        // The adaptive writer thins the flat stretch down to the two points where the profile
        // bends, within the output tolerance of the flat height.
        EXPECT_NEAR(lowest, c.height, 0.005f) << "line " << line.t;
      }
    }
  }
}

TEST_F(StockenvRun, MovesAllOutsideTheWindowGiveOnlyTheNoMaterialHeight) {
  Job j;
  j.xmin = 0;
  j.xmax = 2;
  j.ymin = 0;
  j.ymax = 3;
  const std::vector<P3> far = {{0, 50, 0}, {1, 50, 0}, {2, 52, 0}, {40, 60, 0}};
  // Grid mode: every line, every sample at H.
  job(j, far, far);
  expect_clean_end(run());
  const ProfileFile f = profile();
  ASSERT_EQ(f.lines.size(), 5u);
  for (const Profile& line : f.lines) {
    ASSERT_EQ(line.s.size(), 7u);
    for (float h : line.h) EXPECT_EQ(h, -100.0f);
  }
  // Adaptive mode with H beyond 90000: every line is left out; the file is its header alone.
  j.mode = -1;
  j.H = 99999.0f;
  job(j, far, far);
  expect_clean_end(run());
  EXPECT_EQ(get("brut.usi"), "\x4B" + record(real(1.0f) + integer(0)) + "\x82");
}

TEST_F(StockenvRun, RefusesToRunAfterALeftOverErreurTmp) {
  Job j;
  j.xmax = 1;
  j.ymax = 1;
  job(j, {{0, 0, 0}, {1, 0, 0}});
  put("brut.usi", "old");
  const Bytes left_over = " @(#)zlevsort\t1.9  3/12/99 KARVEX VERSION \"\r\n";
  put("erreur.tmp", left_over);
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("A previous error has been detected. Previous program was:\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with("Stop - Program terminated.\n")) << r.out;
  EXPECT_EQ(get("erreur.tmp"), left_over);
  EXPECT_EQ(get("brut.usi"), "old");
}

TEST_F(StockenvRun, MissingVolumeTmpIsARunTimeErrorWithExitCode1) {
  put("1.bin", toolpath({{0, 0, 0}, {1, 0, 0}}));
  const Outcome r = run();
  EXPECT_EQ(r.code, 1);
  const std::string head = "\nrun-time error F6416: OPEN(" + file("volume.tmp").string() + ")\n- ";
  EXPECT_TRUE(r.err.starts_with(head)) << r.err;
  EXPECT_EQ(get("erreur.tmp"), " " + kStamp + "\r\n");
  EXPECT_FALSE(exists("brut.usi"));
}

TEST_F(StockenvRun, FiveLineVolumeTmpRunsWithLinesAtConstantXAndMissingToolpathsAreCreated) {
  Job j;  // no sixth line
  j.xmax = 1;
  j.ymax = 1;
  put("volume.tmp", volume_text(j));
  expect_clean_end(run());
  const ProfileFile f = profile();
  EXPECT_EQ(f.sens, 0);
  EXPECT_EQ(f.lines.size(), 3u);
  EXPECT_EQ(get("1.bin"), "\x4B\x82");
  EXPECT_EQ(get("2.bin"), "\x4B\x82");
  for (const char* scratch : {"tec.tmp", "bil.tmp", "cer.tmp"}) EXPECT_TRUE(exists(scratch));
}

// A section step that cannot advance the line coordinate used to loop for ever; it is refused
// after the old profile file is deleted.
TEST_F(StockenvRun, SectionStepThatNeverEndsTheLineLoopIsRefused) {
  struct Case {
    std::string p;
    float xmax;
    std::string text;
  };
  // (Values that are not finite cannot be read from the file; the check covers them too.)
  for (const Case& c : {Case{"0", 1, "p <= 0"}, Case{"-0.5", 1, "p <= 0"},
                        Case{"1e-5", 1000, "p too small"}, Case{"1", 1e8f, "p too small"}}) {
    SCOPED_TRACE(c.p);
    Job j;
    j.p = c.p;
    j.xmax = c.xmax;
    j.ymax = 1;
    job(j, {{0, 0, 0}, {1, 0, 0}});
    put("brut.usi", "stale");
    fs::remove(file("erreur.tmp"));
    fs::remove(file("kvxerror.prg"));
    const Outcome r = run();
    expect_fatal(r, c.text);
    EXPECT_FALSE(exists("brut.usi")) << "a stale profile file stays behind";
  }
}

// Long moves of a large ball across the line x = 0 (sens 0) or y = 0 (sens 1): each patch gives
// one segment per quad (25 for R1 = 20), so 16,100 such moves reach 400,000 segments.
std::vector<P3> crossing_moves(int count, int sens, float from) {
  std::vector<P3> path;
  for (int i = 0; i < count; ++i) {
    const float along = 0.005f * static_cast<float>(i);
    if (sens == 0) {
      path.push_back({from, along, 0});
      path.push_back({20, along, 0});
    } else {
      path.push_back({along, from, 0});
      path.push_back({along, 20, 0});
    }
    path.push_back({kLift, kLift, kLift});
  }
  return path;
}

TEST_F(StockenvRun, FourHundredThousandSegmentsOnALineStopTheRunInBothDirections) {
  for (int sens : {0, 1}) {
    SCOPED_TRACE(sens);
    Job j;
    j.R1 = 20;
    j.p = "1";
    j.xmin = sens == 0 ? -1 : 0;  // line -1 meets no quad, line 0 all of them
    j.xmax = sens == 0 ? 0 : 100;
    j.ymin = sens == 0 ? 0 : -1;
    j.ymax = sens == 0 ? 100 : 0;
    j.sens = sens;
    job(j, crossing_moves(16100, sens, -0.5f));
    fs::remove(file("erreur.tmp"));
    fs::remove(file("kvxerror.prg"));
    Bytes outputs[2];
    Bytes files[2];
    const char* threads[2] = {"1", "4"};
    for (int k = 0; k < 2; ++k) {
      fs::remove(file("erreur.tmp"));
      const Outcome r = run(threads[k]);
      expect_fatal(r, "lr");
      // The list-directed record of the stop: the items, then t, once on the console.
      EXPECT_NE(r.out.find("\nlrdim     400000      400000to many points call your support   "
                           "0.000000E+00\n"),
                std::string::npos)
          << r.out;
      outputs[k] = r.out.substr(0, r.out.find("Stop"));
      files[k] = get("brut.usi");
      // The line before the stop is written, the stopping line is not.
      const ProfileFile f = profile();
      ASSERT_EQ(f.lines.size(), 1u);
      EXPECT_EQ(f.lines[0].t, -1.0f);
    }
    EXPECT_EQ(files[0], files[1]);
    // The console up to the report's date line is the same at any thread count.
    EXPECT_EQ(outputs[0].substr(0, outputs[0].find('/')),
              outputs[1].substr(0, outputs[1].find('/')));
  }
}

TEST_F(StockenvRun, SameProfileFileAtOneAndAtFourThreads) {
  std::mt19937 rng(20261227);
  std::uniform_real_distribution<float> u(0.0f, 60.0f), z(-3.0f, 3.0f), step(-4.0f, 4.0f);
  for (int mode : {0, -1}) {
    SCOPED_TRACE(mode);
    std::vector<P3> path;
    P3 at{u(rng), u(rng), z(rng)};
    for (int i = 0; i < 3000; ++i) {
      if (i % 300 == 299) {
        path.push_back({kLift, 0, 0});
        at = {u(rng), u(rng), z(rng)};
      }
      at = {at.x + step(rng), at.y + step(rng), at.z + 0.1f * step(rng)};
      if (i % 50 == 0) at.x += 15.0f;  // a long move now and then
      path.push_back(at);
    }
    Job j;
    j.R1 = 1.5f;
    j.R2 = mode == 0 ? 0.0f : 3.0f;
    j.p = "0.5";
    j.xmin = -5;
    j.xmax = 70;
    j.ymin = -5;
    j.ymax = 65;
    j.mode = mode;
    j.sens = 1;
    job(j, path, {{0, 0, 0}, {60, 60, 2}});
    Bytes out[2];
    Bytes console[2];
    const char* threads[2] = {"1", "4"};
    for (int k = 0; k < 2; ++k) {
      const Outcome r = run(threads[k]);
      expect_clean_end(r);
      out[k] = get("brut.usi");
      console[k] = r.out;
    }
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(console[0], console[1]);
    EXPECT_GT(profile().lines.size(), 100u);
  }
}

TEST_F(StockenvRun, DebugTraceFollowsTheBandsAndLines) {
  Job j;
  j.xmax = 1;  // one line at y = 0 (sens 1), profile along x over [0, 1]
  j.mode = -1;
  j.sens = 1;
  job(j, {{-5, 0, 0}, {5, 0, 0}});  // one long move: a patch and its two end spheres
  put("dbug.tmp", "");
  const Outcome r = run("4");
  expect_clean_end(r);
  // Every record in order: per band the passes and the counts, per line the cut steps, then the
  // writer's set-up and its point count.
  const std::vector<std::string> trace = {
      "\n  lecture               0\n",
      "\n  lecture               1\n",
      "\n  lecture               2\n",
      "\nnb de ce              2     1000000\n",
      "\nnb de dam             1      100000\n",
      "\nnb de sur   ",
      "\nnb de cy              0\n",
      "\n       \n",
      "\ndebut inter surface          1      100000\n",
      "\ndebut des ce          2      800000\n",
      // The blank record's line end comes with the next record; the progress bar, on the same
      // output, goes back to the start of the line first.
      "\n       \r ******************************\r\n\n",
      "\n ki nkk",
      "\n sortie :  ",
  };
  std::size_t at = 0;
  for (const std::string& record : trace) {
    const std::size_t found = r.out.find(record, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: [" << record << "]\n" << r.out;
    at = found + 1;
  }
  EXPECT_EQ(r.out.find("debut inter c "), std::string::npos) << "no deferred move";
  EXPECT_EQ(profile().lines.size(), 1u);
}

// Parameter lines are read list-directed: a short line goes on in the next one, and mode is an
// INTEGER, so "-1." cannot be read.
TEST_F(StockenvRun, ParameterLinesAreReadListDirected) {
  put("1.bin", toolpath({{0, 0, 0}, {1, 0, 0}}));
  put("volume.tmp", " 1.0\r\n 0 0\r\n 0.5\r\n 0, 1, 0, 1\r\n -100\r\n 0\r\n");
  expect_clean_end(run());
  EXPECT_EQ(profile().lines.size(), 3u);
  put("volume.tmp", " 1 0 0\r\n 0.5\r\n 0 1 0 1\r\n -100\r\n -1.\r\n");
  const Outcome r = run();
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.starts_with("\nrun-time error F6706: READ(")) << r.err;
}

// An inverted window: xmin > xmax with lines at constant x gives no line at all; ymin > ymax
// gives lines with no points in grid mode and no line from the adaptive writer.
TEST_F(StockenvRun, InvertedWindows) {
  Job j;
  j.xmin = 2;
  j.xmax = 1;
  j.ymax = 1;
  job(j, {{0, 0, 0}, {3, 0, 0}});
  expect_clean_end(run());
  EXPECT_EQ(get("brut.usi"), "\x4B" + record(real(1.0f) + integer(0)) + "\x82");
  j.xmin = 0;
  j.ymin = 5;
  job(j, {{0, 0, 0}, {3, 0, 0}});
  expect_clean_end(run());
  const ProfileFile grid = profile();
  ASSERT_EQ(grid.lines.size(), 3u);
  for (const Profile& line : grid.lines) EXPECT_TRUE(line.s.empty());
  j.mode = -1;
  job(j, {{0, 0, 0}, {3, 0, 0}});
  expect_clean_end(run());
  EXPECT_TRUE(profile().lines.empty());
}

// A read failure ends the toolpath file where it happens: damaged framing, a short record, a
// file that is no unformatted file at all; the moves before it still count.
TEST_F(StockenvRun, DamagedToolpathEndsAtTheDamage) {
  Job j;
  j.xmin = 0;
  j.xmax = 4;
  j.ymin = -2;
  j.ymax = 2;
  const std::vector<P3> good = {{-1, 0, 0}, {5, 0, 0}};
  job(j, good);
  expect_clean_end(run());
  const Bytes expected = get("brut.usi");
  Bytes whole = toolpath(good);
  whole.pop_back();  // no end byte
  const Bytes damages[] = {
      whole + "\x0C" + real(1) + real(2) + real(3) + "\x0B",  // closing count byte wrong
      whole + record(real(1) + real(2)),                      // a record of two REALs
      whole + "\x7F\x01",                                     // a block cut short
  };
  for (const Bytes& bytes : damages) {
    put("1.bin", bytes);
    expect_clean_end(run());
    EXPECT_EQ(get("brut.usi"), expected);
  }
  put("1.bin", "not a toolpath at all\n");
  expect_clean_end(run());
  const ProfileFile f = profile();
  ASSERT_EQ(f.lines.size(), 9u);
  for (float h : f.lines[0].h) EXPECT_EQ(h, -100.0f);
}

}  // namespace

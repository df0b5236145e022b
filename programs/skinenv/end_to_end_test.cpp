// End-to-end tests of skinenv: the real executable runs in a scratch directory that is both the
// current directory and the work zone (KVXTMPDIR and KVXZONE name it, KVXUNITS gives the unit),
// with its standard input held open. Inputs are written here from their formats, and brut.usi is
// read back by a parser written here from the format of the profile file:
//   unformatted sequential file: 0x4B, records, 0x82; a record of n < 128 bytes is the byte n,
//   the n data bytes, the byte n again; little-endian 32-bit REALs and INTEGERs;
//   brut.usi: header (REAL radius, INTEGER sens); per line a record (REAL t), point records
//   (REAL position, REAL height), and the end record (99999.0, 99999.0, INTEGER 99999);
//   cloud file total.bin: header (REAL, INTEGER), then records (x, y, z), x above 90000 lifts
//   the pen; limit file: a first record (skipped), then records (x, y).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "kernels/envelope/profile_file_test_support.h"
#include "testkit/file_bytes.h"
#include "testkit/program_run.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

const std::string kStamp = "@(#)skinenv\t1.5  3/1/99 KARVEX VERSION \"";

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

struct P2 {
  float x, y;
};

Bytes limit_file(const std::vector<P2>& vertices) {
  Bytes r = "\x4B" + record(real(0.0f) + integer(0));
  for (const P2& v : vertices) r += record(real(v.x) + real(v.y));
  return r + "\x82";
}

using Outcome = kvx::testkit::ProgramRun;

class SkinenvRun : public kvx::testkit::WorkZoneTest {
 protected:
  // `threads`: the value of KVX_THREADS, which limits the workers to that many cores.
  Outcome run(const std::string& threads = "") const {
    std::vector<std::string> env{"KVXTMPDIR=" + zone_.string(), "KVXZONE=" + zone_.string(),
                                 "KVXUNITS=mm"};
    if (!threads.empty()) env.push_back("KVX_THREADS=" + threads);
    return kvx::testkit::run_program({.program = KVX_BIN_DIR "/skinenv",
                                      .environment = env,
                                      .directory = zone_.string(),
                                      .deadline_seconds = 240});
  }
  ProfileFile profile() const {
    const ProfileFile f = parse_profile_file(get("brut.usi"));
    EXPECT_TRUE(f.ok) << "brut.usi does not follow its format";
    return f;
  }
};

// skinenv.par: xmin, ymin, xmax, ymax, p, (unused), z, r; one per line.
Bytes parameters(float xmin, float ymin, float xmax, float ymax, const std::string& p, float z,
                 float r) {
  Bytes s;
  for (const std::string& v :
       {std::to_string(xmin), std::to_string(ymin), std::to_string(xmax), std::to_string(ymax), p,
        std::string("0.01"), std::to_string(z), std::to_string(r)}) {
    s += " " + v + "\r\n";
  }
  return s;
}

// A ball r = 1 (spheres of radius 1.02) along a chain of points 0.5 apart on the centre line of
// a strip, under a limit contour that covers the middle of the strip only. The centre line of
// the lines' direction lies at 5; the contour spans 2..8 along the lines and 4.6..5.4 across.
// Lines at 4.5, 5 and 5.5: the outer two lie outside the contour and take the limit height z
// everywhere (the ball would reach them); the middle one carries the lowest point of the ball's
// section, -0.01 - 1.02, inside the contour (ridges between spheres at most 0.02 higher) and z
// outside it. `along_x`: lines at constant y (no sens.x); otherwise at constant x (sens.x).

TEST_F(SkinenvRun, BallAlongAChainUnderASquareLimitContourInBothLineDirections) {
  for (const bool lines_at_constant_y : {true, false}) {
    SCOPED_TRACE(lines_at_constant_y ? "lines at constant y" : "lines at constant x");
    const auto at = [&](float along, float across) {
      return lines_at_constant_y ? P3{along, across, 0.0f} : P3{across, along, 0.0f};
    };
    const auto at2 = [&](float along, float across) {
      return lines_at_constant_y ? P2{along, across} : P2{across, along};
    };
    std::vector<P3> chain;
    for (int i = 0; i <= 20; ++i) chain.push_back(at(0.5f * static_cast<float>(i), 5.0f));
    put("total.bin", toolpath(chain));
    put("limit.bin",
        limit_file({at2(2, 4.6f), at2(8, 4.6f), at2(8, 5.4f), at2(2, 5.4f), at2(2, 4.6f)}));
    const float z = -5.0f;
    if (lines_at_constant_y) {
      fs::remove(file("sens.x"));
      put("skinenv.par", parameters(0, 4.5f, 10, 5.5f, "0.5", z, 1));
    } else {
      put("sens.x", "");
      put("skinenv.par", parameters(4.5f, 0, 5.5f, 10, "0.5", z, 1));
    }
    const Outcome r = run();
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Stop"), std::string::npos) << "a normal run prints no stop line";
    EXPECT_NE(r.out.find("sens"), std::string::npos) << r.out;
    EXPECT_FALSE(exists("erreur.tmp"));
    const ProfileFile f = profile();
    EXPECT_EQ(f.radius, 1.0f);
    EXPECT_EQ(f.sens, lines_at_constant_y ? 1 : 0);
    ASSERT_EQ(f.lines.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      const Profile& line = f.lines[k];
      EXPECT_NEAR(line.t, 4.5f + 0.5f * static_cast<float>(k), 1e-5);
      ASSERT_GE(line.s.size(), 2u);
      EXPECT_NEAR(line.s.front(), 0.0f, 1e-4);
      EXPECT_GE(line.s.back(), 10.0f);
      EXPECT_LE(line.s.back(), 10.27f) << "samples beyond the widened range end are trimmed";
      for (std::size_t i = 0; i < line.s.size(); ++i) {
        const float s = line.s[i];
        if (k != 1 || s < 1.95f || s > 8.05f) {
          EXPECT_FLOAT_EQ(line.h[i], z) << "line " << line.t << " at " << s;
        } else if (s > 2.05f && s < 7.95f) {
          EXPECT_GE(line.h[i], -1.0301f) << s;
          EXPECT_LE(line.h[i], -1.0099f) << s;
        }
      }
    }
    fs::remove(file("brut.usi"));
  }
}

TEST_F(SkinenvRun, WithoutLimitFileTheBallReachesEveryLine) {
  std::vector<P3> chain;
  for (int i = 0; i <= 20; ++i) chain.push_back({0.5f * static_cast<float>(i), 5.0f, 0.0f});
  put("total.bin", toolpath(chain));
  put("skinenv.par", parameters(0, 4.5f, 10, 5.5f, "0.5", -5, 1));
  const Outcome r = run();
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(exists("limit.bin")) << "a missing limit file is created";
  const ProfileFile f = profile();
  ASSERT_EQ(f.lines.size(), 3u);
  // Line 4.5 sees the spheres at distance 0.5: section radius sqrt(1.02^2 - 0.25).
  const float low = -0.01f - std::sqrt(1.02f * 1.02f - 0.25f);
  for (std::size_t i = 0; i < f.lines[0].s.size(); ++i) {
    const float s = f.lines[0].s[i];
    if (s > 1.0f && s < 9.0f) {
      EXPECT_GE(f.lines[0].h[i], low - 1e-4f) << s;
      EXPECT_LE(f.lines[0].h[i], low + 0.03f) << s;
    }
  }
}

TEST_F(SkinenvRun, MissingParameterFileEndsWithRunTimeErrorAndExitCodeOne) {
  put("total.bin", toolpath({{0, 0, 0}, {1, 1, 0}}));
  const Outcome r = run();
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(exists("brut.usi"));
  EXPECT_TRUE(exists("erreur.tmp"));
}

TEST_F(SkinenvRun, ParameterFileWithoutItsEighthLineEndsWithExitCodeOne) {
  put("skinenv.par", " 0\r\n 0\r\n 10\r\n 10\r\n 0.5\r\n 0.01\r\n -5\r\n");
  const Outcome r = run();
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(exists("brut.usi"));
  EXPECT_TRUE(exists("erreur.tmp"));
}

TEST_F(SkinenvRun, SectionStepOfZeroIsRefusedInsteadOfLoopingForever) {
  put("skinenv.par", parameters(0, 0, 10, 10, "0", -5, 1));
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(get("kvxerror.prg").find(" Error number  100 : p <= 0\r\n"), std::string::npos)
      << get("kvxerror.prg");
  EXPECT_TRUE(r.out.ends_with("Stop - Program terminated.\n")) << r.out;
}

// A scan of a wavy surface, rows 0.5 apart over 230 units across three bands of lines (p = 0.5,
// bands 100 wide), under a limit of two contours (a wavy ring of 600 vertices and, after a pen
// lift, a square crossing the first): one thread and four give the same bytes.
TEST_F(SkinenvRun, SameProfileFileAtOneAndFourThreadsUnderALimitContour) {
  std::vector<P3> cloud;
  for (int row = 0; row <= 460; ++row) {
    const float y = 0.5f * static_cast<float>(row);
    for (int i = 0; i <= 160; ++i) {
      const float x = 0.25f * static_cast<float>(row % 2 == 0 ? i : 160 - i);
      cloud.push_back({x, y, std::sin(0.4f * x) * std::cos(0.05f * y)});
    }
    if (row % 7 == 6) cloud.push_back({99999.0f, 0.0f, 0.0f});
  }
  put("total.bin", toolpath(cloud));
  std::vector<P2> limit;
  for (int k = 0; k <= 600; ++k) {
    const float a = 6.2831853f * static_cast<float>(k % 600) / 600.0f;
    const float r = 1.0f + 0.1f * std::sin(17.0f * a);
    limit.push_back({20.0f + 18.0f * r * std::cos(a), 115.0f + 100.0f * r * std::sin(a)});
  }
  limit.push_back({99999.0f, 0.0f});
  for (const P2& v : std::vector<P2>{{5, 60}, {35, 60}, {35, 170}, {5, 170}, {5, 60}}) {
    limit.push_back(v);
  }
  put("limit.bin", limit_file(limit));
  const float z = -5.0f;
  put("skinenv.par", parameters(0, 0, 40, 230, "0.5", z, 1));
  const Outcome one = run("1");
  EXPECT_EQ(one.code, 0) << one.out << one.err;
  const Bytes bytes = get("brut.usi");
  const ProfileFile f = profile();
  ASSERT_EQ(f.lines.size(), 461u);
  std::size_t inside = 0, outside = 0;
  for (const Profile& line : f.lines) {
    for (float h : line.h) (h == z ? outside : inside) += 1;
  }
  EXPECT_GT(inside, 1000u) << "the ball reaches the lines inside the contour";
  EXPECT_GT(outside, 1000u) << "the limit height holds outside it";
  fs::remove(file("brut.usi"));
  const Outcome four = run("4");
  EXPECT_EQ(four.code, 0) << four.out << four.err;
  EXPECT_EQ(four.out, one.out);
  EXPECT_TRUE(get("brut.usi") == bytes) << "brut.usi differs between one and four threads";
}

// The console with the fatal report's date and time line ("27/12/2026 -  3: 0:40") taken out:
// two runs may fall on either side of a second.
std::string without_time(const std::string& out) {
  static const std::regex stamp(R"(\d\d/\d\d/\d{4} - [ \d]\d:[ \d]\d:[ \d]\d\n)");
  return std::regex_replace(out, stamp, "");
}

// 310,000 cloud points at (5, 5): every line within the ball's reach of x = 5 holds more than
// 300,000 circle sections (lines at constant x). The first such line, x = 4, stops the run with
// "lr" after the lines before it are written, whatever the number of threads.
TEST_F(SkinenvRun, TooManyCircleSectionsStopAtTheFirstFailingLineAfterTheEarlierLines) {
  put("total.bin", toolpath(std::vector<P3>(310000, P3{5, 5, 0})));
  put("sens.x", "");
  put("skinenv.par", parameters(0, 0, 10, 10, "0.5", -5, 1));
  Bytes first_bytes, first_out;
  for (const std::string threads : {"1", "4"}) {
    SCOPED_TRACE("threads " + threads);
    fs::remove(file("erreur.tmp"));
    fs::remove(file("kvxerror.prg"));
    const Outcome r = run(threads);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(get("kvxerror.prg").find(" Error number  100 : lr\r\n"), std::string::npos)
        << get("kvxerror.prg");
    EXPECT_NE(r.out.find("lrdim"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("310000"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("Stop - Program terminated.\n")) << r.out;
    const ProfileFile f = profile();
    ASSERT_EQ(f.lines.size(), 8u) << "lines 0 to 3.5 are written";
    for (std::size_t k = 0; k < f.lines.size(); ++k) {
      EXPECT_EQ(f.lines[k].t, 0.5f * static_cast<float>(k));
    }
    if (first_bytes.empty()) {
      first_bytes = get("brut.usi");
      first_out = without_time(r.out);
    } else {
      EXPECT_TRUE(get("brut.usi") == first_bytes);
      EXPECT_EQ(without_time(r.out), first_out);
    }
  }
}

}  // namespace

// End-to-end tests of edgematch: the real executable runs in a temporary work zone with only
// KVXTMPDIR set (so $TMP is that directory) and its standard input held open; the files it
// writes are compared with bytes written out here from the formats:
//   unformatted sequential file: 0x4B, records, 0x82; a record of n < 128 bytes is the byte n,
//   the n data bytes, the byte n again;
//   curve file: a header record (REAL 2.0, INTEGER 0), then a 12-byte record x, y, z (REALs,
//   little-endian) per point, a section closed by the end marker (99999, 99999, 99999);
//   border file: the same framing, no header record, no end marker, one point record per kept
//   point.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/file_bytes.h"
#include "testkit/program_run.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

const std::string kStamp = "@(#)edgematch\t1.9  2/27/96 KARVEX VERSION \"";

struct P {
  float x, y, z;
};
using Section = std::vector<P>;

Bytes le32(const void* v) { return Bytes(static_cast<const char*>(v), 4); }
Bytes real(float v) {
  static_assert(sizeof v == 4);
  return le32(&v);
}
Bytes integer(std::int32_t v) { return le32(&v); }

// One record framed as a single last block (every record here is shorter than 128 bytes).
Bytes record(const Bytes& data) {
  EXPECT_LT(data.size(), 128u);
  const char n = static_cast<char>(data.size());
  return n + data + n;
}
Bytes point_record(const P& p) { return record(real(p.x) + real(p.y) + real(p.z)); }
const Bytes kHeader = record(real(2.0f) + integer(0));
const Bytes kMarker = point_record({99999.0f, 99999.0f, 99999.0f});

Bytes sequential(const Bytes& records) { return "\x4B" + records + "\x82"; }

// A curve file: header, then each section's points and its end marker.
Bytes curve_file(const std::vector<Section>& sections, bool last_marker = true) {
  Bytes r = kHeader;
  for (std::size_t s = 0; s < sections.size(); ++s) {
    for (const P& p : sections[s]) r += point_record(p);
    if (last_marker || s + 1 < sections.size()) r += kMarker;
  }
  return sequential(r);
}

// A border file holding the points.
Bytes border_file(const std::vector<P>& points) {
  Bytes r;
  for (const P& p : points) r += point_record(p);
  return sequential(r);
}

// A list-directed line holding one REAL.
Bytes value_file(const std::string& text) { return " " + text + "\r\n"; }

using Outcome = kvx::testkit::ProgramRun;

class EdgematchRun : public kvx::testkit::WorkZoneTest {
 protected:
  // Runs edgematch with the environment {KVXTMPDIR=zone}; its standard input is a pipe held
  // open, so a program that waited for console input would be stopped by the deadline and fail.
  Outcome run() const {
    return kvx::testkit::run_program(
        {.program = KVX_BIN_DIR "/edgematch",
         .environment = std::vector<std::string>{"KVXTMPDIR=" + zone_.string()}});
  }

  // The inputs of a pass-mode run that matches nothing in particular.
  void plain_pass_zone() const {
    put("opt01", value_file("1.0"));
    put("usi.x3", curve_file({{{0, 0, 0}, {0, 3, 0}}}));
    put("diff1.res", curve_file({{{0, 0, 0}, {0, 1, 0}}}));
    put("usi.y3", curve_file({{{0, 1, 0}, {4, 1, 0}}}));
    put("diff2.res", curve_file({{{0, 1, 0}, {1, 1, 0}}}));
  }
  void plain_contour_zone() const {
    put("opt01", value_file("1.0"));
    put("cmp_bor.tmp", "");
    put("dmax.dat", value_file("0.01"));
    put("c0", curve_file({{{1, 0.05f, 0}}}));
    put("c1", curve_file({{{0, 0, 0}, {4, 0, 0}}}));
    put("usi.x3", curve_file({{{1, 0, 0}, {1, 3, 0}}}));
    put("usi.y3", curve_file({{{0, 1, 0}, {4, 1, 0}}}));
  }

  void expect_clean_end(const Outcome& r) const {
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "") << "a normal run prints no stop line";
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(exists("erreur.tmp"));
    EXPECT_FALSE(exists("kvxerror.prg"));
  }
  // The run-time error line of the numeric layer on standard error: an empty line, the error
  // and the statement naming the file, then a line "- " and the error's message.
  void expect_run_time_error(const Outcome& r, const std::string& error,
                             const std::string& name) const {
    EXPECT_EQ(r.code, 1);
    const std::string head = "\nrun-time error " + error + "(" + file(name).string() + ")\n- ";
    EXPECT_TRUE(r.err.starts_with(head) && r.err.ends_with("\n") &&
                r.err.find('\n', head.size()) == r.err.size() - 1)
        << r.err;
  }
  void expect_erreur_left() const { EXPECT_EQ(get("erreur.tmp"), " " + kStamp + "\r\n"); }
};

TEST_F(EdgematchRun, PassModeBorderFilesByteForByte) {
  put("opt01", value_file("1.0"));
  put("usi.x3", curve_file({{{0, 0, 0}, {0, 1.5f, 0}, {0, 3, 0}}, {{1, 0, 0}, {1, 3, 0}}}));
  put("diff1.res", curve_file(
                       {
                           {{0, 2, 0}, {0, 3, 0}},  // end meets the pass end (0, 3, 0)
                           {{1.01f, 0.01f, 0.01f}, {1, 1.5f, 0}},  // start 0.01 off in x, y, z
                           {{1, 2, 0}, {1, 2.97f, 0}},  // end 0.03 off in the cross coordinate
                       },
                       /*last_marker=*/false));  // the last section ends at the end of the file
  put("usi.y3", curve_file({{{0, 1, 0}, {4, 1, 0}}}));
  put("diff2.res", curve_file({{{0, 1, 0.03f}, {4, 1, 0}}}));  // start 0.03 off in z
  // Border files of an earlier run are replaced.
  for (const char* name : {"bordx1", "bordx2", "bordy1", "bordy2"}) put(name, "old");

  const Outcome r = run();
  expect_clean_end(r);
  EXPECT_EQ(get("bordx1"), border_file({{1.01f, 0.01f, 0.01f}}));
  EXPECT_EQ(get("bordx2"), border_file({{0, 3, 0}}));
  EXPECT_EQ(get("bordy1"), Bytes("\x4B\x82"));
  EXPECT_EQ(get("bordy2"), border_file({{4, 1, 0}}));

  // A second run writes the same bytes.
  const Bytes first = get("bordx1") + get("bordx2") + get("bordy1") + get("bordy2");
  expect_clean_end(run());
  EXPECT_EQ(get("bordx1") + get("bordx2") + get("bordy1") + get("bordy2"), first);
}

TEST_F(EdgematchRun, PassModeSkipsLeadingMarkers) {
  plain_pass_zone();
  // Two markers before the first point, and two in a row between sections.
  put("diff1.res",
      sequential(kHeader + kMarker + kMarker + point_record({0, 0, 0}) + point_record({0, 1, 0}) +
                 kMarker + kMarker + point_record({0, 2, 0}) + point_record({0, 3, 0}) + kMarker));
  expect_clean_end(run());
  EXPECT_EQ(get("bordx1"), border_file({{0, 0, 0}}));
  EXPECT_EQ(get("bordx2"), border_file({{0, 3, 0}}));
}

TEST_F(EdgematchRun, ContourModeBorderFilesByteForByteAndOffsetHasNoEffect) {
  put("cmp_bor.tmp", "");
  put("dmax.dat", value_file("0.01"));  // a squared distance: 0.1 units
  put("c0", curve_file({{{1, 0.05f, 0}, {3, 0.05f, 0}}}));
  put("c1", curve_file({{{10, 10, 0}, {12, 10, 0}},  // far from c0: not selected
                        {{0, 0, 0}, {4, 0, 0}}}));   // selected
  put("usi.x3", curve_file({
                    {{1, 0.09f, 0}, {1, 3, 0}},      // start 0.09 above the curve: near
                    {{2, 0.11f, 0}, {2, 3, 0}},      // start 0.11 above it: not near
                    {{3, 3, 0}, {3, 0.05f, 0}},      // end near
                    {{11, 10.05f, 0}, {11, 12, 0}},  // near the curve that was not selected
                }));
  put("usi.y3", curve_file({
                    {{4.11f, 0, 0}, {5, 0, 0}},  // more than 0.1 beyond the curve's x extent
                    {{-0.05f, 0.02f, 0}, {4.05f, 0.02f, 0}},  // both ends near
                }));
  Bytes results[2];
  const char* offsets[2] = {"1.0", "50.0"};
  for (int i = 0; i < 2; ++i) {
    put("opt01", value_file(offsets[i]));
    expect_clean_end(run());
    EXPECT_EQ(get("bordx1"), border_file({{1, 0.09f, 0}}));
    EXPECT_EQ(get("bordx2"), border_file({{3, 0.05f, 0}}));
    EXPECT_EQ(get("bordy1"), border_file({{-0.05f, 0.02f, 0}}));
    EXPECT_EQ(get("bordy2"), border_file({{4.05f, 0.02f, 0}}));
    results[i] = get("bordx1") + get("bordx2") + get("bordy1") + get("bordy2");
  }
  EXPECT_EQ(results[0], results[1]) << "opt01 changed the result of contour mode";
}

TEST_F(EdgematchRun, PassModeKeepsPointsInTheOrderOfTheDifferenceSections) {
  plain_pass_zone();
  put("usi.x3",
      curve_file({{{0, 0, 0}, {0, 3, 0}}, {{1, 0, 0}, {1, 3, 0}}, {{2, 0, 0}, {2, 3, 0}}}));
  put("diff1.res",
      curve_file({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 3, 0}}, {{2, 0.01f, 0}, {2, 2.99f, 0}}}));
  expect_clean_end(run());
  EXPECT_EQ(get("bordx1"), border_file({{0, 0, 0}, {1, 0, 0}, {2, 0.01f, 0}}));
  EXPECT_EQ(get("bordx2"), border_file({{1, 3, 0}, {2, 2.99f, 0}}));
}

TEST_F(EdgematchRun, PassModeSearchOffsetComesFromOpt01) {
  // Pass starts on the lines x = 0 and x = 1. The first difference section starts on line 1 but
  // matches no pass start: the search position moves to the first start whose x is above
  // 1 - offset - 0.02. With offset 0.5 that is the start on line 1, so the second section, which
  // starts on line 0, is no longer found; with offset 2 the position stays at line 0.
  struct Case {
    const char* opt01;
    Bytes bordx1;
  };
  const Case cases[] = {{"0.5", border_file({})}, {"2.0", border_file({{0, 0, 0}})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opt01);
    plain_pass_zone();
    put("opt01", value_file(c.opt01));
    put("usi.x3", curve_file({{{0, 0, 0}, {0, 3, 0}}, {{1, 0, 0}, {1, 3, 0}}}));
    put("diff1.res", curve_file({{{1, 5, 0}, {1, 6, 0}}, {{0, 0, 0}, {0, 1, 0}}}));
    expect_clean_end(run());
    EXPECT_EQ(get("bordx1"), c.bordx1);
  }
}

TEST_F(EdgematchRun, ContourModeReadsOnlyTheFirstValueOfDmaxDat) {
  // dmax.dat as restloop reads it, a real and then an integer: only the real counts, as a
  // squared distance. A pass end 1 above the selected curve (squared distance 1) is not near
  // with 0.01; it would be with 20.
  const char* layouts[] = {" 0.0100000 20\r\n", "0.01,20\r\n", "  1.000000E-02\r\n 20\r\n"};
  for (const char* layout : layouts) {
    SCOPED_TRACE(layout);
    plain_contour_zone();
    put("dmax.dat", layout);
    put("usi.x3",
        curve_file(
            {{{1, 0, 0}, {1, 3, 0}}, {{2, 0.05f, 0}, {2, 3, 0}}, {{3, 4, 0}, {3, 0, 0.05f}}}));
    put("usi.y3", curve_file({{{2, 0, 1}, {3, 0, 0.05f}}}));
    expect_clean_end(run());
    // Kept points in the order of the passes.
    EXPECT_EQ(get("bordx1"), border_file({{1, 0, 0}, {2, 0.05f, 0}}));
    EXPECT_EQ(get("bordx2"), border_file({{3, 0, 0.05f}}));
    EXPECT_EQ(get("bordy1"), border_file({}));
    EXPECT_EQ(get("bordy2"), border_file({{3, 0, 0.05f}}));
  }
}

TEST_F(EdgematchRun, ContourModeNothingSelectedGivesEmptyBorderFiles) {
  plain_contour_zone();
  put("c1", curve_file({{{0, 5, 0}, {4, 5, 0}}}));
  expect_clean_end(run());
  for (const char* name : {"bordx1", "bordx2", "bordy1", "bordy2"})
    EXPECT_EQ(get(name), Bytes("\x4B\x82")) << name;
}

TEST_F(EdgematchRun, RefusesToRunAfterALeftOverErreurTmp) {
  plain_pass_zone();
  const Bytes left_over = " @(#)zlevsort\t1.9  3/12/99 KARVEX VERSION \"\r\n";
  put("erreur.tmp", left_over);
  const Outcome r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("A previous error has been detected. Previous program was:\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" -  @(#)zlevsort\t1.9  3/12/99 KARVEX VERSION \"\n"), std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with("Stop - Program terminated.\n")) << r.out;
  EXPECT_EQ(get("erreur.tmp"), left_over);
  EXPECT_FALSE(exists("bordx1"));
  EXPECT_FALSE(exists("kvxerror.prg"));
}

// ---- Capacity overflows -------------------------------------------------------------------------

// A section of n points on the line x = x0.
Section line_of(int n, float x0) {
  Section s;
  for (int i = 0; i < n; ++i) s.push_back({x0, static_cast<float>(i) * 0.001f, 0});
  return s;
}
std::vector<Section> one_point_sections(int n) {
  std::vector<Section> all;
  for (int i = 0; i < n; ++i) all.push_back({{static_cast<float>(i) * 0.001f, 0, 0}});
  return all;
}

// Twenty full sections of 10000 points, then one point more.
std::vector<Section> points_200001() {
  std::vector<Section> s(20, line_of(10000, 1));
  s.push_back(line_of(1, 2));
  return s;
}

TEST_F(EdgematchRun, CapacityOverflowsAreFatalError100) {
  struct Case {
    const char* text;
    bool contour;
    const char* file;
    std::vector<Section> sections;
  };
  const Case cases[] = {
      {"procedure section variable sec", false, "usi.x3", {line_of(10001, 0)}},
      {"procedure lecture variable usi1", false, "usi.x3", one_point_sections(200001)},
      {"procedure lecture variable cont", true, "c0", points_200001()},
      {"procedure lecture variable dep", true, "c1", one_point_sections(10000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fs::remove_all(zone_);
    fs::create_directories(zone_);
    if (c.contour) {
      plain_contour_zone();
    } else {
      plain_pass_zone();
    }
    put(c.file, curve_file(c.sections));
    const Outcome r = run();
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("*** The following error(s) occurred ***"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Error number  100 : " + std::string(c.text) + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("in program : " + kStamp + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("Stop - Program terminated.\n")) << r.out;
    // The log: the date line, then the number line and the program line.
    const Bytes log = get("kvxerror.prg");
    const std::size_t first_end = log.find("\r\n");
    ASSERT_NE(first_end, std::string::npos) << log;
    EXPECT_EQ(log.substr(first_end + 2), " Error number  100 : " + std::string(c.text) +
                                             "\r\n in program : " + kStamp + "\r\n");
    expect_erreur_left();
  }
  // At most 9999 curves: a file of 9999 one-point curves is read whole.
  fs::remove_all(zone_);
  fs::create_directories(zone_);
  plain_contour_zone();
  put("c1", curve_file(one_point_sections(9999)));
  expect_clean_end(run());
}

TEST_F(EdgematchRun, FullCapacitiesAreNoOverflow) {
  // 200000 pass ends, 200000 contour points in sections of 10000: read whole.
  plain_pass_zone();
  put("usi.x3", curve_file(one_point_sections(200000)));
  expect_clean_end(run());
  fs::remove_all(zone_);
  fs::create_directories(zone_);
  plain_contour_zone();
  put("c0", curve_file(std::vector<Section>(20, line_of(10000, 1))));
  put("c1", curve_file(std::vector<Section>(20, line_of(10000, 1))));
  expect_clean_end(run());
}

TEST_F(EdgematchRun, OverflowLeavesReadableBorderFiles) {
  // The first difference section matches and is written; the second is too long.
  plain_pass_zone();
  put("diff1.res", curve_file({{{0, 0, 0}, {0, 1, 0}}, line_of(10001, 0.5f)}));
  const Outcome r = run();
  EXPECT_NE(r.out.find("Error number  100 : procedure section variable sec"), std::string::npos);
  expect_erreur_left();
  EXPECT_EQ(get("bordx1"), border_file({{0, 0, 0}}));
  EXPECT_EQ(get("bordx2"), border_file({}));
}

// ---- Missing, headless and damaged inputs
// ---------------------------------------------------------

TEST_F(EdgematchRun, MissingInputIsTheRunTimeErrorOfAnOldOpen) {
  struct Case {
    bool contour;
    const char* file;
  };
  const Case cases[] = {{false, "opt01"},  {false, "usi.x3"},    {false, "diff1.res"},
                        {false, "usi.y3"}, {false, "diff2.res"}, {true, "c0"},
                        {true, "c1"},      {true, "dmax.dat"},   {true, "usi.y3"},
                        {true, "opt01"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(zone_);
    fs::create_directories(zone_);
    if (c.contour) {
      plain_contour_zone();
    } else {
      plain_pass_zone();
    }
    fs::remove(file(c.file));
    const Outcome r = run();
    expect_run_time_error(r, "F6416: OPEN", c.file);
    EXPECT_EQ(r.out, "");
    expect_erreur_left();
  }
}

TEST_F(EdgematchRun, BorderFileThatCannotBeCreatedIsTheRunTimeErrorOfANewOpen) {
  plain_pass_zone();
  fs::create_directories(file("bordx2"));  // neither deleted nor replaced by a file
  const Outcome r = run();
  expect_run_time_error(r, "F6415: OPEN", "bordx2");
  expect_erreur_left();
}

TEST_F(EdgematchRun, InputWithoutHeaderRecordIsARunTimeError) {
  struct Case {
    bool contour;
    const char* file;
    std::vector<const char*> created_empty;  // border files already created when it is met
  };
  const Case cases[] = {{false, "usi.x3", {}},
                        {false, "diff1.res", {"bordx1", "bordx2"}},
                        {true, "c1", {}},
                        {true, "usi.x3", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(zone_);
    fs::create_directories(zone_);
    if (c.contour) {
      plain_contour_zone();
    } else {
      plain_pass_zone();
    }
    put(c.file, sequential(""));  // created and closed without records
    const Outcome r = run();
    expect_run_time_error(r, "F6501: READ", c.file);
    expect_erreur_left();
    for (const char* name : c.created_empty) EXPECT_EQ(get(name), Bytes("\x4B\x82")) << name;
  }
}

TEST_F(EdgematchRun, DamagedRecordIsARunTimeErrorNotTheEndOfASection) {
  struct Case {
    const char* what;
    Bytes file;
    const char* error;
  };
  const Bytes good = kHeader + point_record({0, 0, 0});
  const Case cases[] = {
      {"a point record of 8 bytes", sequential(good + record(real(0) + real(1))), "F6508: READ"},
      {"trailing count byte differs", sequential(good + "\x0C" + Bytes(12, '\0') + "\x0B"),
       "F6419: READ"},
      {"a list-directed value that is not a number", "", "F6706: READ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(zone_);
    fs::create_directories(zone_);
    plain_pass_zone();
    const std::string name = c.file.empty() ? "opt01" : "usi.x3";
    put(name, c.file.empty() ? value_file("one") : c.file);
    const Outcome r = run();
    expect_run_time_error(r, c.error, name);
    expect_erreur_left();
    EXPECT_FALSE(exists("bordx1"));
  }
}

}  // namespace

// A failed allocation under a memory limit (a curve file of one 52 MB record, 60 MB of address
// space) is fatal error 100 "No more memory" with erreur.tmp left for the host, not an uncaught
// exception. The address-space limit leaves no room for the sanitizers' shadow memory, so the
// sanitizer build skips it.
TEST_F(EdgematchRun, AFailedAllocationUnderAMemoryLimitIsFatalError100) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot hold the sanitizers' shadow memory";
#endif
  plain_pass_zone();
  Bytes huge = "\x4B" + kHeader;
  const Bytes block = "\x81" + Bytes(128, '\0') + "\x81";
  huge.reserve(huge.size() + 400000 * block.size() + 16);
  for (int i = 0; i < 400000; ++i) huge += block;
  put("usi.x3", huge + point_record({0, 0, 0}) + "\x82");
  huge.clear();
  huge.shrink_to_fit();
  const Outcome r = kvx::testkit::run_program(
      {.program = "/bin/sh",
       .args = {"-c", "ulimit -v 60000 && exec \"$0\"", KVX_BIN_DIR "/edgematch"},
       .environment = std::vector<std::string>{"KVXTMPDIR=" + zone_.string()}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Error number  100 : No more memory"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
  expect_erreur_left();
  EXPECT_NE(get("kvxerror.prg").find(" Error number  100 : No more memory\r\n"), std::string::npos);
}

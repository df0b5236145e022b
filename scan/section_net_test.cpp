/*
 * Compares, byte for byte, the caches that openSectionNet builds from small text nets, and checks
 * what readSection then takes out of them. The fixture moves the process into a scratch directory
 * because the net's file names are relative, so a cache left by one call is found by the next open
 * in the same test. Expected bytes come from an encoder local to the tests, not from the code
 * under test. Error endings run in child processes that work in the same directory, which lets the
 * parent look for left-over files afterwards.
 */
#include "scan/section_net.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scan/point_record_test_support.h"
#include "testkit/file_bytes.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// One cache record as the format describes it: three little-endian IEEE 754 floats.
std::string record(float x, float y, float z) {
  std::string bytes;
  for (float v : {x, y, z}) {
    // Shifting the bit pattern out from its low end gives little-endian bytes on any host: 1.0f is
    // 0x3F800000 and becomes 00 00 80 3F.
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(bits >> shift));
  }
  return bytes;
}
const std::string kTerminator = record(99999.0f, 99999.0f, 99999.0f);

// A point record line of a text point-record file.
std::string line(double x, double y, double z, int code) {
  char buf[64];
  // Three decimals are written, so a test value must be exact at that precision to come back
  // unchanged; 0.25 becomes 0.250 behind five blanks.
  std::snprintf(buf, sizeof buf, "%10.3f%10.3f%10.3f%6d\r\n", x, y, z, code);
  return buf;
}

using kvx::testkit::kHeader;
using kvx::testkit::kSeparator;
using kvx::testkit::read_file;
using kvx::testkit::write_file;

// Runs every test in a fresh temporary directory: the section net lives in the current one.
class SectionNetTest : public kvx::testkit::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    // The base SetUp has to come first because dir_ is used here; the former directory is kept so
    // that TearDown can return to it.
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leave the scratch directory before the base class tears it down, so that the process does
    // not stay in a directory that may be gone.
    fs::current_path(old_);
    ScratchDirTest::TearDown();
  }
  // Builds the cache of `family` from `text` and returns its bytes.
  std::string build(int family, const std::string& text, float origin = 0.0f, float step = 1.0f) {
    // An existing cache wins over the text written here, so a second build of the same family
    // within one test needs the old cache removed first.
    write_file(scan::sectionTextName(family), text);
    scan::FilePtr f = scan::openSectionNet(family, origin, step);
    EXPECT_TRUE(f != nullptr);
    return read_file(scan::sectionCacheName(family));
  }
  // Names in the directory other than the text files (left-over caches or temporaries).
  std::vector<std::string> others() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string n = e.path().filename();
      if (n != "x.opt" && n != "y.opt") names.push_back(n);
    }
    return names;
  }
  fs::path old_;
};

TEST_F(SectionNetTest, CacheBytesTable) {
  struct Case {
    const char* what;
    int family;
    std::string text;
    std::string cache;
  };
  // All cases use origin 0 and step 1. In the first, grid abscissas 1 and 2 lie between 0.5 and
  // 2.5 while z rises from 0 to 2, so z is (1 - 0.5) / 2 * 2 = 0.5 at 1 and 1.5 at 2. Where one
  // end has no data (z not above -90000), the inserted points take that end's z, -99999 or -95000,
  // instead of a value in between.
  const std::vector<Case> cases = {
      {"grid points inserted between increasing abscissas", 0,
       kHeader + kSeparator + line(5, 0.5, 0, -1003) + line(5, 2.5, 2, -1003),
       record(5, 0.5f, 0) + record(5, 1, 0.5f) + record(5, 2, 1.5f) + record(5, 2.5f, 2) +
           kTerminator},
      {"decreasing abscissas keep their raw points alone", 0,
       kHeader + kSeparator + line(5, 2.5, 2, -1003) + line(5, 0.5, 0, -1003),
       record(5, 2.5f, 2) + record(5, 0.5f, 0) + kTerminator},
      {"Y family: the abscissa is x, the coordinate sits in slot 1", 1,
       kHeader + kSeparator + line(0.5, 7, 0, -1003) + line(2.5, 7, 2, -1003),
       record(0.5f, 7, 0) + record(1, 7, 0.5f) + record(2, 7, 1.5f) + record(2.5f, 7, 2) +
           kTerminator},
      {"a raw point on a grid abscissa gives one record", 0,
       kHeader + line(3, 1, 5, -1003) + line(3, 2, 7, -1003),
       record(3, 1, 5) + record(3, 2, 7) + kTerminator},
      {"equal abscissas give one record with the first z", 0,
       kHeader + line(3, 1.5, 3, -1003) + line(3, 1.5, 4, -1003), record(3, 1.5f, 3) + kTerminator},
      {"a section of one point", 0, kHeader + kSeparator + line(3, 1.25, 4, 0),
       record(3, 1.25f, 4) + kTerminator},
      {"only separators give an empty cache", 0, kHeader + kSeparator + kSeparator, ""},
      {"only a header gives an empty cache", 0, kHeader, ""},
      {"the coordinate comes from the first record; codes other than 9999 are ignored", 0,
       kHeader + kSeparator + line(4, 0.5, 1, 7) + line(4.5, 0.75, 1, 12) + kSeparator +
           kSeparator + line(6, 0.25, 2, -1003),
       record(4, 0.5f, 1) + record(4, 0.75f, 1) + kTerminator + record(6, 0.25f, 2) + kTerminator},
      {"separator known by its code alone; last section ends at the end of the file", 0,
       kHeader + line(1, 0.5, 1, 9999) + line(2, 0.5, 1, -1003) + line(0, 0, 0, 9999) +
           line(3, 0.5, 2, -1003),
       record(2, 0.5f, 1) + kTerminator + record(3, 0.5f, 2) + kTerminator},
      {"no height is invented next to a point without data (before)", 0,
       kHeader + "     5.000     0.500 -99999.000 -1003\r\n" + line(5, 2.5, 2, -1003),
       record(5, 0.5f, -99999) + record(5, 1, -99999) + record(5, 2, -99999) + record(5, 2.5f, 2) +
           kTerminator},
      {"no height is invented next to a point without data (after); a field filling its column", 0,
       kHeader + line(5, 0.5, 0, -1003) + "     5.000     2.500-95000.000 -1003\r\n",
       record(5, 0.5f, 0) + record(5, 1, -95000) + record(5, 2, -95000) + record(5, 2.5f, -95000) +
           kTerminator},
      {"free-format text: LF lines, no digit before the point, several records a line", 0,
       "0. 0 0 0\n3 .5 0 -1003 3 2.5 2 -1003\n",
       record(3, 0.5f, 0) + record(3, 1, 0.5f) + record(3, 2, 1.5f) + record(3, 2.5f, 2) +
           kTerminator},
      {"numbers are read as scanf reads them: '3-1003' is two numbers, 'x' ends the net", 0,
       kHeader + "1 2 3-1003 1 2.5 4 -1003 1 3.5 1 x",
       record(1, 2, 3) + record(1, 2.5f, 4) + kTerminator},
      {"an unreadable record ends the section and the whole net", 0,
       kHeader + line(3, 1.25, 4, 0) + "     3.000     x.500     1.000     0\r\n" + kSeparator +
           line(8, 1, 1, 0),
       record(3, 1.25f, 4) + kTerminator},
      {"byte 26 ends the input", 0, kHeader + line(3, 1.25, 4, 0) + "\x1a" + line(8, 1, 1, 0),
       record(3, 1.25f, 4) + kTerminator},
  };
  for (const Case& c : cases) {
    // The cases share one directory, so without this the cache of the previous case would be
    // served again. Removing a file that does not exist is no error, which covers the first round.
    fs::remove(scan::sectionCacheName(c.family));
    EXPECT_EQ(build(c.family, c.text), c.cache) << c.what;
  }
}

TEST_F(SectionNetTest, ResamplesOnTheGridOfOriginAndStep) {
  // Origin 0.25, step 0.5: grid abscissas 0.75, 1.25 lie between 0.5 and 1.5.
  const std::string cache =
      build(0, kHeader + line(2, 0.5, 0, 0) + line(2, 1.5, 1, 0), 0.25f, 0.5f);
  // The height rises by 1 over an abscissa length of 1, so z equals the distance from 0.5: 0.25 at
  // 0.75 and 0.75 at 1.25. The grid's next abscissa, 1.75, is already past the last point.
  EXPECT_EQ(cache, record(2, 0.5f, 0) + record(2, 0.75f, 0.25f) + record(2, 1.25f, 0.75f) +
                       record(2, 1.5f, 1) + kTerminator);
}

TEST_F(SectionNetTest, ReadSectionKeepsPointsFromStart) {
  build(0, kHeader + line(5, 0.5, 0, 0) + line(5, 2.5, 2, 0) + kSeparator + line(6, 3, 1, 0) +
               line(6, 1, 4, 0));
  // This open finds the cache made by build and only reads it. The calls below share its file
  // position, so their order matters: each one continues where the one before stopped.
  scan::FilePtr cache = scan::openSectionNet(0, 0.0f, 1.0f);
  scan::Section s(2);
  // First section: abscissas 0.5, 1, 2, 2.5; from 1.5 on: 2 and 2.5.
  EXPECT_EQ(scan::readSection(cache.get(), s, 0, 1.5f), 5.0f);
  EXPECT_EQ(s.coordinate(), 5.0f);
  ASSERT_EQ(s.count(), 2);
  EXPECT_EQ(s.point(0).u, 2.0f);
  EXPECT_EQ(s.point(0).z, 1.5f);
  EXPECT_EQ(s.point(1).u, 2.5f);
  // Second section runs backwards (3, then 1): from 2 on, point 1 stays although it lies below.
  EXPECT_EQ(scan::readSection(cache.get(), s, 0, 2.0f), 6.0f);
  ASSERT_EQ(s.count(), 2);
  EXPECT_EQ(s.point(0).u, 3.0f);
  EXPECT_EQ(s.point(1).u, 1.0f);
  // End of the cache: 99999 and the section is left as it was.
  EXPECT_EQ(scan::readSection(cache.get(), s, 0, 0.0f), 99999.0f);
  EXPECT_EQ(s.count(), 2);
  EXPECT_EQ(s.coordinate(), 6.0f);
  // After a rewind the first section comes again; a start above every abscissa keeps nothing.
  std::rewind(cache.get());
  EXPECT_EQ(scan::readSection(cache.get(), s, 0, 100.0f), 5.0f);
  // A count of 0 does not mean the end of the net: the returned coordinate 5 shows that a section
  // was read, and only kEndOfNet reports the end.
  EXPECT_EQ(s.count(), 0);
}

TEST_F(SectionNetTest, EmptyCacheReadsAsTheEnd) {
  // A net of separators alone leaves a cache of zero bytes, without even a terminator, so the
  // first read already meets the end.
  build(1, kHeader + kSeparator);
  scan::FilePtr cache = scan::openSectionNet(1, 0.0f, 1.0f);
  scan::Section s(5);
  EXPECT_EQ(scan::readSection(cache.get(), s, 1, 0.0f), 99999.0f);
}

TEST_F(SectionNetTest, ReadSectionSkipsLeadingTerminatorsAndEndsAtTheEndOfTheFile) {
  // The cache is written by hand to get a layout with terminators in front and none behind the
  // last section. The leading ones are skipped because their z of 99999 is above kSkipAboveZ, and
  // the end of the file then closes the section. In this family 9 is the coordinate and 1 and 2
  // are the abscissas.
  write_file("y.bin", kTerminator + kTerminator + record(1, 9, 2) + record(2, 9, 3));
  scan::FilePtr cache = scan::openSectionNet(1, 0.0f, 1.0f);
  scan::Section s(5);
  EXPECT_EQ(scan::readSection(cache.get(), s, 1, 0.0f), 9.0f);
  ASSERT_EQ(s.count(), 2);
  EXPECT_EQ(s.point(1).u, 2.0f);
  EXPECT_EQ(s.point(1).z, 3.0f);
}

TEST_F(SectionNetTest, ExistingCacheIsUsedUnchangedEvenWithoutTextFile) {
  const std::string bytes = record(7, 1, 2) + kTerminator;
  // There is no x.opt, and a step of 0 would end the program during a build, so getting past the
  // open shows that no build was tried.
  write_file("x.bin", bytes);
  scan::FilePtr cache = scan::openSectionNet(0, 123.0f, 0.0f);  // grid ignored
  scan::Section s(5);
  EXPECT_EQ(scan::readSection(cache.get(), s, 0, 0.0f), 7.0f);
  // Let go of the stream before the file is compared with the bytes first written.
  cache.reset();
  EXPECT_EQ(read_file("x.bin"), bytes);
}

TEST_F(SectionNetTest, SectionLongerThanTheWorkingCapacity) {
  // 6000 raw points, more than the 5000 of the working sections: nothing is cut.
  std::string text = kHeader;
  std::string expected;
  // The abscissas 0 to 5999 are themselves grid points one step apart, so no record is inserted
  // and the cache holds the raw points and one terminator.
  for (int i = 0; i < 6000; ++i) {
    text += line(1, i, 0.5, 0);
    expected += record(1, static_cast<float>(i), 0.5f);
  }
  EXPECT_EQ(build(0, text), expected + kTerminator);
}

// The failures: each ends with a "*** ERROR" message and exit code -1 and leaves neither a cache
// nor a temporary file behind, so that a later run builds the cache again.
TEST_F(SectionNetTest, MissingTextFileLeavesNoCache) {
  // The statement runs in a child process. An exit status keeps only its low eight bits, so exit
  // code -1 is seen as 255. The empty pattern accepts any message.
  EXPECT_EXIT(scan::openSectionNet(0, 0.0f, 1.0f), ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(others().empty());
}

TEST_F(SectionNetTest, BadGridStepEndsWithAnError) {
  write_file("x.opt", kHeader + line(3, 1, 1, 0) + line(3, 2, 2, 0));
  // NaN fails every ordered comparison and infinity is greater than 0, so a test for step <= 0
  // alone would let both through.
  for (float step : {0.0f, -1.0f, NAN, INFINITY}) {
    // The pattern is matched against the child's stderr, so console output is sent there; the
    // parent's streams keep their setting.
    EXPECT_EXIT(
        {
          scan::setConsoleStreams(nullptr, stderr);
          scan::openSectionNet(0, 0.0f, step);
        },
        ::testing::ExitedWithCode(255), "\\*\\*\\* ERROR : the grid step must be a positive number")
        << step;
    EXPECT_TRUE(others().empty()) << step;
  }
}

TEST_F(SectionNetTest, AbscissaTooFarFromTheGridOriginEndsWithAnError) {
  // (1e30 - 0) / 1 does not fit a 32-bit grid index.
  write_file("y.opt", kHeader + line(0, 3, 1, 0) + "1e30 3 2 0\r\n");
  EXPECT_EXIT(
      {
        scan::setConsoleStreams(nullptr, stderr);
        scan::openSectionNet(1, 0.0f, 1.0f);
      },
      ::testing::ExitedWithCode(255),
      "\\*\\*\\* ERROR : y.opt : a point lies too far from the grid origin");
  EXPECT_TRUE(others().empty());
}

TEST_F(SectionNetTest, FailedWriteLeavesNoCache) {
  // 2000 records (24000 bytes) against a file size limit of 1000 bytes.
  std::string text = kHeader;
  for (int i = 0; i < 2000; ++i) text += line(1, i, 0, 0);
  // Written by the parent, before the limit is set, since the text file is itself far larger than
  // 1000 bytes.
  write_file("x.opt", text);
  // SIGXFSZ kills a process by default; once it is ignored, a write past the limit fails with an
  // error that the writer can report. Signal setting and limit stay in the child, so later tests
  // can write files of normal size.
  EXPECT_EXIT(
      {
        scan::setConsoleStreams(nullptr, stderr);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 1000;
        setrlimit(RLIMIT_FSIZE, &limit);
        scan::openSectionNet(0, 0.0f, 1.0f);
      },
      ::testing::ExitedWithCode(255), "\\*\\*\\* ERROR : cannot write file x.bin");
  EXPECT_TRUE(others().empty());
}

TEST_F(SectionNetTest, CacheGetsThePermissionsOfAPlainNewFile) {
  // The mask is fixed at 022 so that the result does not depend on the user's setting. It applies
  // to the whole process and is put back right after the build.
  const mode_t mask = umask(022);
  build(0, kHeader + line(1, 1, 1, 0));
  umask(mask);
  // A plain new file gets 0666 without the mask bits, here 0644. A rename keeps a file's mode, so
  // a temporary file readable by its owner alone would show up here as 0600.
  EXPECT_EQ(fs::status("x.bin").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

}  // namespace

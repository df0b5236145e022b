/*
 * Checks the spilling tables and the direct result files below them through both the calls and the
 * bytes on disk. The larger table tests open in mode 2, store entries on both sides of the bound,
 * read them back, then close the unit and compare the file. The last tests use open_direct_file
 * and the numeric layer alone, for the result file and its index file.
 */
#include "curves/files/spill_tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "curves/files/direct_files.h"
#include "curves/files/files_test_support.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "services/names/environment.h"
#include "testkit/file_bytes.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using testkit::Bytes;

void put_f32(Bytes& b, float v) {
  std::uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}
void put_i32(Bytes& b, std::int32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>((v >> (8 * k)) & 0xff));
}

// A scratch temporary directory named by KVXTMPDIR, so that $TMP names resolve into it.
using TableFiles = testkit::FilesTest;

using testkit::read_bytes;
using testkit::write_file;

TEST_F(TableFiles, OpenCreatesTheScratchFileWithItsHeader) {
  ASSERT_EQ(open_record_table(37, "3R", 2), KF_OK);
  numio::close(37);
  Bytes want;
  put_f32(want, 2.0f);
  put_i32(want, 0);
  put_i32(want, 0);
  EXPECT_EQ(read_bytes(path("MRtab37.rec")), want) << "one 12-byte record: 2.0 and zeros";
}

TEST_F(TableFiles, BoundThreeSpillsFromEntryFour) {
  ASSERT_EQ(open_record_table(37, "3R", 2), KF_OK);
  // Room for three entries of three words, which matches the bound of 3 below.
  std::vector<float> array(9, -1);
  for (int i = 1; i <= 5; ++i) {
    const float f = static_cast<float>(i);
    // Entries 1 to 3 stay in the array; 4 and 5 become records 1 and 2 of the file.
    table_put3(37, array, i, 3, {f, f * 10, -f});
  }
  EXPECT_EQ(array, (std::vector<float>{1, 10, -1, 2, 20, -2, 3, 30, -3}));
  float w[3];
  table_get3(37, array, 4, 3, w);
  EXPECT_EQ(w[0], 4.0f) << "entry 4 is what was put, not the header";
  EXPECT_EQ(w[2], -4.0f);
  table_get3(37, array, 2, 3, w);
  EXPECT_EQ(w[1], 20.0f);
  numio::close(37);
  Bytes want;
  // Two records of 12 bytes are the whole file: entry 4 took the place of the header.
  for (float f : {4.0f, 5.0f}) {
    put_f32(want, f);
    put_f32(want, f * 10);
    put_f32(want, -f);
  }
  EXPECT_EQ(read_bytes(path("MRtab37.rec")), want);
  // Mode 1 opens the existing scratch file again.
  ASSERT_EQ(open_record_table(37, "3R", 1), KF_OK);
  // Entry 5 is record 2 of the reopened file, so the bound has to be 3 again.
  table_get3(37, array, 5, 3, w);
  EXPECT_EQ(w[1], 50.0f);
  delete_record_table(37);
  EXPECT_FALSE(fs::exists(path("MRtab37.rec")));
  EXPECT_FALSE(numio::is_open(37));
}

TEST_F(TableFiles, LargeSpillReadsBackEqualInOrder) {
  // 199000 of the 200000 entries spill, at 16 bytes each 3184000 bytes of file.
  constexpr int kBound = 1000, kCount = 200000;
  ASSERT_EQ(open_record_table(38, "4I", 2), KF_OK);
  std::vector<std::int32_t> array(kBound * 4);
  std::mt19937 rng(12345);
  std::vector<std::int32_t> values(kCount * 4);
  for (auto& v : values) v = static_cast<std::int32_t>(rng());
  for (int i = 1; i <= kCount; ++i) {
    const std::int32_t* v = &values[(i - 1) * 4];
    table_put4i(38, array, i, kBound, {v[0], v[1], v[2], v[3]});
  }
  for (int i = 1; i <= kCount; ++i) {
    std::int32_t w[4];
    table_get4i(38, array, i, kBound, w);
    ASSERT_EQ(std::memcmp(w, &values[(i - 1) * 4], 16), 0) << "entry " << i;
  }
  numio::close(38);
  const Bytes file = read_bytes(path("MRtab38.rec"));
  // The exact size rules out a header record left beside the entries.
  ASSERT_EQ(file.size(), static_cast<std::size_t>(kCount - kBound) * 16);
  // Entry i > bound is record i - bound: bytes (i - bound - 1) * 16 on.
  for (int i : {kBound + 1, kBound + 2, 54321, kCount}) {
    // Entry 1001 is checked at byte 0, entry 1002 at byte 16, entry 54321 at 53320 * 16 = 853120.
    Bytes want;
    for (int k = 0; k < 4; ++k) put_i32(want, values[(i - 1) * 4 + k]);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), file.begin() + (i - kBound - 1) * 16))
        << "entry " << i;
  }
}

TEST_F(TableFiles, EveryLayoutHasItsRecordLength) {
  const struct {
    const char* code;
    int unit;
    std::uintmax_t length;
  } layouts[] = {{"1R", 41, 4},  {"1I", 42, 4},  {"2R", 43, 8}, {"2I  ", 44, 8},
                 {"3I", 45, 12}, {"4R", 46, 16}, {"4I", 47, 16}};
  for (const auto& l : layouts) {
    ASSERT_EQ(open_record_table(l.unit, l.code, 2), KF_OK) << l.code;
    numio::close(l.unit);
    // A new file holds just its header record, so the file size is the record length.
    EXPECT_EQ(fs::file_size(path("MRtab" + std::to_string(l.unit) + ".rec")), l.length) << l.code;
  }
  std::vector<float> a(2);
  ASSERT_EQ(open_record_table(48, "1R", 2), KF_OK);
  // Bound 2 sends entry 3 to record 1, here with one word and below with two.
  table_put1(48, a, 3, 2, {7.5f});
  float w[1];
  table_get1(48, a, 3, 2, w);
  EXPECT_EQ(w[0], 7.5f);
  std::vector<float> b(4);
  ASSERT_EQ(open_record_table(49, "2R", 2), KF_OK);
  table_put2(49, b, 3, 2, {1.5f, 2.5f});
  float v[2];
  table_get2(49, b, 3, 2, v);
  EXPECT_EQ(v[1], 2.5f);
}

// Regression: an unknown layout code kept the record length of the previous call (undefined on
// the first call).
TEST_F(TableFiles, UnknownLayoutIsRefused) {
  // 5 and 0 lie outside 1 to 4, X and r are no layout letters, the blank codes and 33R have the
  // wrong length, and R3 is in the wrong order.
  for (const char* code : {"5R", "0I", "3X", "3r", "", "   ", "33R", "R3"}) {
    EXPECT_EQ(open_record_table(37, code, 2), KF_SYNTAX) << "'" << code << "'";
    EXPECT_FALSE(numio::is_open(37));
    EXPECT_FALSE(fs::exists(path("MRtab37.rec")));
  }
}

TEST_F(TableFiles, MissingScratchFileInModeOne) {
  EXPECT_EQ(open_record_table(37, "3R", 1), KF_NOFILE);
  EXPECT_FALSE(numio::is_open(37));
}

TEST_F(TableFiles, ResultFileIsReplacedAndPointsArePadded) {
  // Longer than the 32 bytes expected below, so leftovers of the old file would show.
  write_file(path("kvxt1.res"), std::string(100, 'x'));
  ASSERT_EQ(open_direct_file(11, "$TMP/kvxt1.res", 2, 16), KF_OK);
  // Three REALs fill 12 of the 16 bytes and the record is padded with zeros.
  numio::write_direct(11, 2, {1.5f, -2.0f, 0.25f});
  numio::close(11);
  Bytes want;
  put_f32(want, 2.0f);
  want.insert(want.end(), 12, 0);
  put_f32(want, 1.5f);
  put_f32(want, -2.0f);
  put_f32(want, 0.25f);
  want.insert(want.end(), 4, 0);
  EXPECT_EQ(read_bytes(path("kvxt1.res")), want);
  // Reading it back through an existing-file open.
  ASSERT_EQ(open_direct_file(11, "$TMP/kvxt1.res", 1, 16), KF_OK);
  float x = 0, y = 0, z = 0;
  numio::read_direct(11, 2, {x, y, z});
  EXPECT_EQ(y, -2.0f);
}

TEST_F(TableFiles, IndexLineOfAResultFilePair) {
  ASSERT_EQ(numio::open(12, {.file = path("kvxt1.tab"), .status = numio::FileStatus::new_file}),
            numio::kIoOk);
  numio::write_list(12, {std::int32_t{2}, std::int32_t{57}, std::int32_t{3}, std::int32_t{0}});
  // -1234567890 has 11 characters and fills its column completely.
  numio::write_list(12, {std::int32_t{58}, std::int32_t{-1234567890}, std::int32_t{12}});
  numio::close(12);
  // A blank, then each integer right-justified in 11 columns, one blank between; CR LF.
  const std::string want =
      "           2          57           3           0\r\n"
      "          58 -1234567890          12\r\n";
  const Bytes got = read_bytes(path("kvxt1.tab"));
  EXPECT_EQ(std::string(got.begin(), got.end()), want);
  ASSERT_EQ(numio::open(12, {.file = path("kvxt1.tab"), .status = numio::FileStatus::old}),
            numio::kIoOk);
  // flag starts at -1 so that the 0 from the file can be told from a value left alone.
  std::int32_t first = 0, last = 0, number = 0, flag = -1;
  numio::read_list(12, {first, last, number, flag});
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 57);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(flag, 0);
}

TEST_F(TableFiles, MissingResultFileInModeOne) {
  EXPECT_EQ(open_direct_file(11, "$TMP/kvxcon.res", 1, 16), KF_NOFILE);
  EXPECT_FALSE(numio::is_open(11));
  // A failed open in mode 1 must not create the file either.
  EXPECT_FALSE(fs::exists(path("kvxcon.res")));
}

}  // namespace
}  // namespace kvx

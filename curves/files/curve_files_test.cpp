/*
 * Builds curve file images byte by byte, without the writers under test, and holds the curve
 * readers and writers to them. Image strings framed records together and end() adds the closing
 * byte; open_image puts the result into the scratch directory and opens it on unit 20. Successive
 * reader calls then walk through the curves, each going on where the one before stopped, so the
 * order of calls within a test matters. A curve ends at a marker record, and the end flag tells
 * that the records ran out instead. Writer tests run the other way and compare the written file
 * with expected bytes.
 */
#include "curves/files/curve_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "curves/files/files_test_support.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "testkit/file_bytes.h"

namespace kvx {
namespace {

using testkit::Bytes;

// ---- Curve file images built from the format description ----------------------------------
// An unformatted sequential file: 0x4B, records of at most 128 bytes framed as
// length, data, length, then 0x82.

void put_f32(Bytes& b, float v) {
  std::uint8_t raw[4];
  std::memcpy(raw, &v, 4);  // little-endian host (asserted in point.h)
  b.insert(b.end(), raw, raw + 4);
}
// Shifting takes the low byte first whatever the host's byte order: 2 becomes 02 00 00 00.
void put_i32(Bytes& b, std::int32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>((v >> (8 * k)) & 0xff));
}

// bytes holds the opening 0x4B and the records so far, without the closing byte, so a test can
// stop early and append a damaged record itself.
struct Image {
  Bytes bytes{0x4B};
  Image& record(const Bytes& data) {
    // The count is cast to one byte unchecked, so data has to stay within the 128 bytes of a
    // record. A point is 12 data bytes, 14 with its two counts.
    bytes.push_back(static_cast<std::uint8_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(static_cast<std::uint8_t>(data.size()));
    return *this;
  }
  Image& header(float r, std::int32_t i) {
    Bytes d;
    put_f32(d, r);
    put_i32(d, i);
    return record(d);
  }
  Image& point(float x, float y, float z) {
    Bytes d;
    put_f32(d, x);
    put_f32(d, y);
    put_f32(d, z);
    return record(d);
  }
  // The code lands in z, where read_curve_code looks for it; x alone makes the record a marker.
  Image& marker(float code = 99999.0f) { return point(99999.0f, 99999.0f, code); }
  Bytes end() const {
    Bytes b = bytes;
    b.push_back(0x82);
    return b;
  }
};

using testkit::read_bytes;
using testkit::write_bytes;

class CurveFiles : public testkit::FilesTest {
 protected:
  CurveFiles() : FilesTest(/*name_as_tmp=*/false) {}
  // Opens unit 20 for reading on a file holding the image.
  void open_image(const Bytes& b) {
    write_bytes(path("c"), b);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(open_curve_file(20, path("c"), 1), KF_OK);
  }
};

std::vector<Point3> pts(std::initializer_list<Point3> p) { return p; }

TEST_F(CurveFiles, LeadingMarkerIsSkipped) {
  open_image(
      Image().header(2.0f, 0).marker().point(1, 2, 3).point(4, 5, 6).point(7, 8, 9).marker().end());
  float r;
  std::int32_t i;
  // read_curve starts at the current record, so the header has to be read off first.
  numio::read_record(20, {r, i});
  std::vector<Point3> p(10);
  int n = -1, end = 0;
  EXPECT_EQ(read_curve(20, p, n, end), KF_OK);
  // The marker before the first point gives no empty curve, and the one after the third point
  // closes the curve with end still 0.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(p[0].x, 1.0f);
  EXPECT_EQ(p[2].z, 9.0f);
  EXPECT_EQ(read_curve(20, p, n, end), KF_OK);
  // Only the closing byte is left: no points, the end flag set, and still KF_OK.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(end, 1);
}

// Only x decides: a record is an end marker when its x is above 99998, whatever y and z hold.
TEST_F(CurveFiles, MarkerIsTakenFromXAboveTheLimit) {
  struct Case {
    const char* what;
    Point3 record;
    bool marker;
  };
  // Near 99998 a float moves in steps of 1/128, so 99998.01f is stored as 99998.0078125, the first
  // value above the limit.
  const Case cases[] = {
      {"x at the limit is a point", {99998.0f, 0, 0}, false},
      {"x just above the limit", {99998.01f, 0, 0}, true},
      {"x 99999 with a code in z", {99999.0f, 0, 7}, true},
      {"y and z at 99999 with an ordinary x", {5, 99999.0f, 99999.0f}, false},
      {"very negative x is a point", {-99999.0f, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    numio::close(20);
    open_image(Image()
                   .point(1, 1, 1)
                   .point(c.record.x, c.record.y, c.record.z)
                   .point(2, 2, 2)
                   .marker()
                   .end());
    std::vector<Point3> p(10);
    int n = 0, end = 0;
    read_curve(20, p, n, end);
    // A marker in second place ends the curve after (1, 1, 1); taken as a point, the record lets
    // the curve run on to (2, 2, 2), which makes three.
    EXPECT_EQ(n, c.marker ? 1 : 3);
    if (!c.marker) {
      EXPECT_EQ(p[1].x, c.record.x);
    }
    std::vector<Point3> q(10);
    numio::rewind(20);
    int code = -5;
    read_curve_code(20, q, n, end, code);
    EXPECT_EQ(n, c.marker ? 1 : 3) << "read_curve_code";
  }
}

// The header of a curve file is read as its first two 4-byte items and its values are ignored:
// restloop's REAL 2.0 and INTEGER 0, zlevsort's INTEGERs 2 and 0, or a producer's three items.
TEST_F(CurveFiles, WholeFileHeaderVariants) {
  Bytes ints;
  put_i32(ints, 2);
  put_i32(ints, 0);
  Bytes three;
  put_f32(three, 0.0f);
  put_i32(three, 0);
  put_i32(three, 0);
  const struct {
    const char* what;
    Bytes header;
  } cases[] = {{"REAL 2.0 and INTEGER 0", Image().header(2.0f, 0).bytes},
               {"INTEGERs 2 and 0", Image().record(ints).bytes},
               {"three items", Image().record(three).bytes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image image;
    // Replaces the 0x4B an Image starts with, since the stored header bytes already begin with
    // one.
    image.bytes = c.header;
    write_bytes(path("h"), image.point(1, 0, 0).point(2, 0, 0).marker().point(3, 0, 0).end());
    std::vector<Point3> p(10);
    std::vector<int> starts(5, -1);
    int curves = -1;
    EXPECT_EQ(read_curve_file(path("h"), p, starts, curves), KF_OK);
    EXPECT_EQ(curves, 2);
    // Starts count from 1 and have one entry more than there are curves: two points and then one
    // give 1, 3, 4, the last being one past the final point.
    EXPECT_EQ(starts[1], 3);
    EXPECT_EQ(starts[2], 4);
    EXPECT_EQ(p[0].x, 1.0f) << "the header is no point";
  }
}

// Running out of records also closes a curve. Its points count, and the end flag comes with them
// in the same call; after a closing marker it takes one more call to learn of the end.
TEST_F(CurveFiles, LastCurveWithoutMarkerSetsTheEndFlag) {
  open_image(Image().point(1, 0, 0).marker().point(2, 0, 0).point(3, 0, 0).end());
  std::vector<Point3> p(10);
  int n = 0, end = 0;
  read_curve(20, p, n, end);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(end, 0);
  read_curve(20, p, n, end);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(p[1].x, 3.0f);
}

TEST_F(CurveFiles, DoubleMarkerGivesNoEmptyCurve) {
  open_image(Image().point(1, 0, 0).marker().marker().point(2, 0, 0).marker().end());
  std::vector<Point3> p(10);
  int n = 0, end = 0;
  read_curve_dedup(20, p, n, end);
  EXPECT_EQ(n, 1);
  read_curve_dedup(20, p, n, end);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(p[0].x, 2.0f);
  EXPECT_EQ(end, 0);
}

TEST_F(CurveFiles, DedupDropsNearRepeats) {
  // 0.005 squared is 2.5e-5, not above 1e-4.
  open_image(Image().point(0, 0, 0).point(0.005f, 0, 0).point(1, 0, 0).marker().end());
  std::vector<Point3> p(10);
  int n = 0, end = 0;
  read_curve_dedup(20, p, n, end);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(p[1].x, 1.0f);
}

TEST_F(CurveFiles, CodesOfMarkers) {
  open_image(Image()
                 .point(0, 0, 0)
                 .point(1, 0, 0)
                 .marker(2.0f)
                 .point(5, 0, 0)
                 .marker(-1.0f)
                 .point(6, 0, 0)
                 .point(7, 0, 7.9f)
                 .end());
  std::vector<Point3> p(10);
  int n = 0, end = 0, code = 0;
  // The code is the z of the marker that closed the curve, 2.0 here and -1.0 on the next call.
  read_curve_code(20, p, n, end, code);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(code, 2);
  read_curve_code(20, p, n, end, code);
  EXPECT_EQ(code, -1);
  read_curve_code(20, p, n, end, code);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(code, 7) << "at the end of the file: the last z read, truncated";
}

// Regression: the readers wrote past the caller's array when a curve held more points than it.
TEST_F(CurveFiles, ReadersStopAtTheCallersCapacity) {
  open_image(Image().point(1, 0, 0).point(2, 0, 0).point(3, 0, 0).marker().end());
  // Only the first two elements are handed to the readers; the third keeps -5 unless one writes
  // past its span.
  std::vector<Point3> p(3, Point3{-5, -5, -5});
  int n = 0, end = 0;
  EXPECT_EQ(read_curve(20, std::span(p).first(2), n, end), KF_SMALL);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(p[2].x, -5.0f) << "the element after the caller's array is untouched";
  numio::close(20);
  open_image(Image().point(1, 0, 0).point(2, 0, 0).marker().point(3, 0, 0).marker().end());
  // index counts from 1 and is carried from call to call: two points take it to 3, which is past
  // the two-element span, so the second curve has no room.
  int index = 1;
  EXPECT_EQ(read_curve_append(20, std::span(p).first(2), n, index, end), KF_OK);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(read_curve_append(20, std::span(p).first(2), n, index, end), KF_SMALL);
  EXPECT_EQ(p[2].x, -5.0f);
}

TEST_F(CurveFiles, WriteCurveBackwardsBytes) {
  ASSERT_EQ(open_curve_file(21, path("w"), 2), KF_OK);
  numio::write_record(21, {2.0f, std::int32_t{0}});
  const auto p = pts({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0.5f, -1}});
  // From point 5 down to point 3, both counted from 1 and included, followed by a marker.
  write_curve(21, p, 5, 3);
  numio::close(21);
  EXPECT_EQ(
      read_bytes(path("w")),
      Image().header(2.0f, 0).point(5, 0.5f, -1).point(4, 0, 0).point(3, 0, 0).marker().end());
}

TEST_F(CurveFiles, ModeTwoReplacesAndModeOneNeedsTheFile) {
  write_bytes(path("w"), Image().point(9, 9, 9).end());
  ASSERT_EQ(open_curve_file(21, path("w"), 2), KF_OK);
  write_points(21, pts({{1, 2, 3}}), 1, 1);
  numio::close(21);
  EXPECT_EQ(read_bytes(path("w")), Image().point(1, 2, 3).end());
  EXPECT_EQ(open_curve_file(22, path("missing"), 1), KF_NOFILE);
  EXPECT_FALSE(numio::is_open(22));
}

TEST_F(CurveFiles, WholeFileWithStarts) {
  write_bytes(path("f"), Image()
                             .header(0.0f, 0)
                             .marker()
                             .point(1, 0, 0)
                             .point(2, 0, 0)
                             .marker()
                             .marker()
                             .point(3, 0, 0)
                             .end());
  std::vector<Point3> p(10);
  std::vector<int> starts(5, -1);
  int curves = -1;
  EXPECT_EQ(read_curve_file(path("f"), p, starts, curves), KF_OK);
  EXPECT_EQ(curves, 2);
  EXPECT_EQ(starts[0], 1);
  EXPECT_EQ(starts[1], 3);
  EXPECT_EQ(starts[2], 4);
  EXPECT_EQ(p[2].x, 3.0f);
  EXPECT_FALSE(numio::is_open(10));
  // Starts that hold only one curve: KF_SMALL, the first curve kept.
  std::vector<int> two(2, -1);
  EXPECT_EQ(read_curve_file(path("f"), p, two, curves), KF_SMALL);
  EXPECT_EQ(curves, 1);
  EXPECT_EQ(two[1], 3);
  write_bytes(path("b"), Image().point(1, 1, 1).point(2, 2, 2).end());
  EXPECT_EQ(read_curve_file_nohdr(path("b"), p, starts, curves), KF_OK);
  EXPECT_EQ(curves, 1);
  EXPECT_EQ(starts[1], 3);
  EXPECT_EQ(read_curve_file_nohdr(path("missing"), p, starts, curves), KF_NOFILE);
  EXPECT_EQ(curves, 0);
}

TEST_F(CurveFiles, DamagedRecordEndsTheCurveLikeTheEnd) {
  // Taken from bytes and not end(), so the damaged record comes right after the second point.
  Bytes b = Image().point(1, 0, 0).point(2, 0, 0).bytes;
  b.push_back(12);
  b.insert(b.end(), 12, 0);
  b.push_back(11);  // trailing count differs from the leading one
  open_image(b);
  std::vector<Point3> p(10);
  int n = 0, end = 0;
  read_curve(20, p, n, end);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(end, 1);
}

TEST_F(CurveFiles, DirectCurveRecords) {
  ASSERT_EQ(numio::open(23, {.file = path("d"),
                             .status = numio::FileStatus::new_file,
                             .access = numio::Access::direct,
                             .recl = 16}),
            numio::kIoOk);
  // Points 2 down to 1 go to records 2 and 3, and rec comes back as the next free record, 4.
  int rec = 2;
  write_curve_direct(23, pts({{1, 2, 3}, {4, 5, 6}}), 2, 1, rec);
  EXPECT_EQ(rec, 4);
  numio::close(23);
  Bytes want(16, 0);  // record 1 never written: zeros from extending the file
  Bytes r;
  put_f32(r, 4);
  put_f32(r, 5);
  put_f32(r, 6);
  put_i32(r, 0);
  put_f32(r, 1);
  put_f32(r, 2);
  put_f32(r, 3);
  put_i32(r, 0);
  want.insert(want.end(), r.begin(), r.end());
  EXPECT_EQ(read_bytes(path("d")), want);
}

TEST_F(CurveFiles, TextCurves) {
  const std::string text =
      " 1. 2. 3.\r\n99999 99999 99999\r\n99999,99999,99999\n1 2 3\n1.005 2 3\n4,5,6\n"
      "99999 99999 2\n7 8 9\nnot a number\n10 11 12\n";
  testkit::write_file(path("t"), text);
  ASSERT_EQ(numio::open(24, {.file = path("t"), .status = numio::FileStatus::old}), numio::kIoOk);
  std::vector<Point3> p(10);
  int n = 0, end = 0;
  EXPECT_EQ(read_curve_text(24, p, n, end), KF_OK);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(p[0].z, 3.0f);
  EXPECT_EQ(end, 0);
  // Leading markers skipped; (1.005, 2, 3) is 2.5e-5 from (1, 2, 3), not above 1e-4.
  EXPECT_EQ(read_curve_text(24, p, n, end), KF_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(p[1].x, 4.0f);
  EXPECT_EQ(p[1].z, 6.0f);
  // A line that does not read ends the reading with the end flag; the point before it is kept.
  EXPECT_EQ(read_curve_text(24, p, n, end), KF_OK);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(p[0].x, 7.0f);
  EXPECT_EQ(end, 1);
}

TEST(CurveNames, NumberedName) {
  // Blanks at the end of the directory and the stem are cut, and a suffix of blanks only adds
  // nothing, while the blank after .t stays.
  EXPECT_EQ(build_numbered_name("d", "c", 12, " "), "d/c12");
  EXPECT_EQ(build_numbered_name("/tmp/x   ", "c  ", 3, ""), "/tmp/x/c3");
  EXPECT_EQ(build_numbered_name("d", "niv", -5, ".tmp"), "d/niv-5.tmp");
  EXPECT_EQ(build_numbered_name("d", "c", 7, ".t "), "d/c7.t ") << "suffix kept at full length";
}

}  // namespace
}  // namespace kvx

#include "progsvc/zone/zone_rotation.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>

#include "progsvc/numio/numeric_io.h"
#include "services/frames/frames.h"
#include "services/names/environment.h"
#include "testkit/file_bytes.h"
#include "testkit/scratch_dir.h"

namespace kvx {
namespace {

using Point = std::array<float, 3>;

Point rotated(const Point& p) {
  Point r{};
  rotate_point(p[0], p[1], p[2], r[0], r[1], r[2]);
  return r;
}

Point rotated_inv(const Point& p) {
  Point r{};
  rotate_point_inv(p[0], p[1], p[2], r[0], r[1], r[2]);
  return r;
}

// A zone directory as $KVXZONE for each test.
class ZoneRotation : public testkit::ScratchDirTest {
 protected:
  ZoneRotation() : ScratchDirTest(/*name_as_tmp=*/false, "kvxr") {}
  void SetUp() override {
    setenv("KVXZONE", dir_.c_str(), 1);
    reset_environment_for_tests();
    ScratchDirTest::SetUp();
  }
  void reset_state() override {
    numio::reset_numio_for_tests();
    rotation_off();
  }
  void write_transfrm(const std::string& text) { testkit::write_file(dir_ / "transfrm.dat", text); }
};

TEST_F(ZoneRotation, WithoutTheFileNothingTurns) {
  read_transfrm();
  EXPECT_EQ(rotated({1, 2, 3}), (Point{1, 2, 3}));
  EXPECT_EQ(rotated_inv({1, 2, 3}), (Point{1, 2, 3}));
  EXPECT_FALSE(numio::is_open(kTransfrmUnit));
}

TEST_F(ZoneRotation, QuarterTurnAboutZ) {
  // Lines 2-4: the images of the x, y and z axes; lines 5-7 the inverse.
  write_transfrm(
      "1\r\n"
      "0 1 0\r\n-1 0 0\r\n0 0 1\r\n"
      "0 -1 0\r\n1 0 0\r\n0 0 1\r\n");
  read_transfrm();
  EXPECT_EQ(rotated({1, 0, 0}), (Point{0, 1, 0}));
  EXPECT_EQ(rotated({0, 1, 0}), (Point{-1, 0, 0}));
  // 1 (0, 1, 0) + 2 (-1, 0, 0) + 3 (0, 0, 1)
  EXPECT_EQ(rotated({1, 2, 3}), (Point{-2, 1, 3}));
  // -2 (0, -1, 0) + 1 (1, 0, 0) + 3 (0, 0, 1)
  EXPECT_EQ(rotated_inv({-2, 1, 3}), (Point{1, 2, 3}));
  EXPECT_FALSE(numio::is_open(kTransfrmUnit));
  rotation_off();
  EXPECT_EQ(rotated({1, 2, 3}), (Point{1, 2, 3}));
}

TEST_F(ZoneRotation, EveryCoefficientCounts) {
  // A matrix with no zero row, values in free list-directed form (commas, a repeat count).
  write_transfrm(
      " 1\n"
      "2, 0.5, 0.25\n3*1\n-1 4 2\n"
      "1 0 0\n0 1 0\n0 0 1\n");
  read_transfrm();
  // x: 1*2 + 2*1 + 3*-1 = 1; y: 1*0.5 + 2*1 + 3*4 = 14.5; z: 1*0.25 + 2*1 + 3*2 = 8.25
  EXPECT_EQ(rotated({1, 2, 3}), (Point{1, 14.5f, 8.25f}));
  EXPECT_EQ(rotated_inv({1, 2, 3}), (Point{1, 2, 3}));
}

TEST_F(ZoneRotation, OnlyFlagOneTurnsItOn) {
  const std::string matrices = "0 1 0\n-1 0 0\n0 0 1\n0 -1 0\n1 0 0\n0 0 1\n";
  for (const char* flag : {"0", "2", "-1"}) {
    write_transfrm(std::string(flag) + "\n" + matrices);
    read_transfrm();
    EXPECT_EQ(rotated({1, 0, 0}), (Point{1, 0, 0})) << "flag " << flag;
  }
  // A later file without rotation switches a rotation off again.
  write_transfrm("1\n" + matrices);
  read_transfrm();
  EXPECT_EQ(rotated({1, 0, 0}), (Point{0, 1, 0}));
  std::filesystem::remove(dir_ / "transfrm.dat");
  read_transfrm();
  EXPECT_EQ(rotated({1, 0, 0}), (Point{1, 0, 0}));
}

TEST_F(ZoneRotation, ReadErrorEndsTheProgram) {
  struct Case {
    const char* what;
    const char* text;
  };
  for (const Case& c : {Case{"a matrix value that is not a number", "1\n0 1 0\n-1 x 0\n"},
                        Case{"matrix lines missing", "1\n0 1 0\n"}, Case{"an empty file", ""}}) {
    write_transfrm(c.text);
    EXPECT_EXIT(read_transfrm(), ::testing::ExitedWithCode(1), "run-time error F") << c.what;
  }
}

// Frames for the box and point transforms: CALCUL the identity, frame 4 as given; the zone
// (where the machine frame would be looked for) holds no file.
class FrameTransforms : public ZoneRotation {
 protected:
  void SetUp() override {
    ZoneRotation::SetUp();
    reset_frames_for_tests();
    Matrix4 identity{};
    set_identity(identity);
    ASSERT_EQ(set_frame_matrices(kFrameCalcul, identity, identity), 0);
  }
  void TearDown() override {
    reset_frames_for_tests();
    ZoneRotation::TearDown();
  }
  static void set_frame4(const Matrix4& m, const Matrix4& minv) {
    ASSERT_EQ(set_frame_matrices(4, m, minv), 0);
  }
  static Matrix4 translation(float x, float y, float z) {
    Matrix4 m{};
    set_identity(m);
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
  }
};

std::array<float, 6> box_of(const std::array<float, 6>& box, int frame) {
  std::array<float, 6> result{};
  frame_box(box, result, frame);
  return result;
}

TEST_F(FrameTransforms, PointsToAndFromTheComputationFrame) {
  set_frame4(translation(10, 0, 0), translation(-10, 0, 0));
  Point p{};
  frame_point(1, 2, 3, p[0], p[1], p[2], 4);
  EXPECT_EQ(p, (Point{11, 2, 3}));
  frame_point_inv(1, 2, 3, p[0], p[1], p[2], 4);
  EXPECT_EQ(p, (Point{-9, 2, 3}));
  // An undefined point and a frame that cannot transform leave the point as it is.
  frame_point(99999, 2, 3, p[0], p[1], p[2], 4);
  EXPECT_EQ(p, (Point{99999, 2, 3}));
  frame_point(1, 2, 3, p[0], p[1], p[2], 5);
  EXPECT_EQ(p, (Point{1, 2, 3}));
  frame_point(1, 2, 3, p[0], p[1], p[2], 9);
  EXPECT_EQ(p, (Point{1, 2, 3}));
}

TEST_F(FrameTransforms, BoxThroughATranslation) {
  set_frame4(translation(10, 0, 0), translation(-10, 0, 0));
  EXPECT_EQ(box_of({0, 1, 0, 2, 0, 3}, 4), (std::array<float, 6>{10, 11, 0, 2, 0, 3}));
  // Bounds given in either order.
  EXPECT_EQ(box_of({1, 0, 2, 0, 3, 0}, 4), (std::array<float, 6>{10, 11, 0, 2, 0, 3}));
}

TEST_F(FrameTransforms, BoxUsesFiveCornersUnlessTheVerticalTilts) {
  // z' = x + z keeps the vertical: the top corners other than (x1, y1, z2) are not looked at,
  // so the image of (1, *, 3), z' = 4, is not in the box.
  Matrix4 m{};
  set_identity(m);
  m[2] = 1;
  Matrix4 minv{};
  set_identity(minv);
  minv[2] = -1;
  set_frame4(m, minv);
  EXPECT_EQ(box_of({0, 1, 0, 2, 0, 3}, 4), (std::array<float, 6>{0, 1, 0, 2, 0, 3}));
  // x' = x + z tilts the vertical (the image of (0, 0, 10) is 10 away in x): eight corners,
  // and (1, *, 3) gives x' = 4.
  set_identity(m);
  m[8] = 1;
  set_identity(minv);
  minv[8] = -1;
  set_frame4(m, minv);
  EXPECT_EQ(box_of({0, 1, 0, 2, 0, 3}, 4), (std::array<float, 6>{0, 4, 0, 2, 0, 3}));
}

TEST_F(FrameTransforms, TiltWithinTheToleranceCountsAsVertical) {
  // x' = x + 0.0001 z: over the 10 units of the probe the drift is 0.001, not more.
  Matrix4 m{};
  set_identity(m);
  m[8] = 0.0001f;
  Matrix4 minv{};
  set_identity(minv);
  minv[8] = -0.0001f;
  set_frame4(m, minv);
  const std::array<float, 6> b = box_of({0, 1, 0, 2, 0, 3}, 4);
  EXPECT_EQ(b[1], 1.0f);  // the corner (1, *, 3) would give 1.0003
}

TEST_F(FrameTransforms, BoxAdd) {
  std::array<float, 6> box{kBoxStart, -kBoxStart, kBoxStart, -kBoxStart, kBoxStart, -kBoxStart};
  box_add(1, 2, 3, box);
  EXPECT_EQ(box, (std::array<float, 6>{1, 1, 2, 2, 3, 3}));
  box_add(-1, 5, 3, box);
  EXPECT_EQ(box, (std::array<float, 6>{-1, 1, 2, 5, 3, 3}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  box_add(0, nan, 3, box);  // not comparable: it becomes the maximum, the minimum stays
  EXPECT_EQ(box[2], 2.0f);
  EXPECT_TRUE(std::isnan(box[3]));
}

}  // namespace
}  // namespace kvx

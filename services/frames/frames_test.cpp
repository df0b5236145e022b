#include "services/frames/frames.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "services/frames/frames_by_reference.h"
#include "services/names/environment.h"
#include "testkit/child_process.h"
#include "testkit/hook_capture.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::Matrix4;
using kvx::Vec3;
using kvx::testkit::HookCapture;
using kvx::testkit::ScratchDir;

constexpr double kPi = 3.14159265358979323846;
constexpr float kTol = 2e-4f;  // float round-off on coordinates up to a few hundred

// The text of a frame file in the 4x4 form: line i + 2 holds M[i], M[i+4], M[i+8], M[i+12].
std::string frame_text(const Matrix4& m, const Matrix4& minv) {
  std::string text = "frame\n";
  for (const Matrix4* mat : {&m, &minv}) {
    for (int i = 0; i < 4; ++i) {
      char line[200];
      std::snprintf(line, sizeof line, " %.9g %.9g %.9g %.9g\n", (*mat)[i], (*mat)[i + 4],
                    (*mat)[i + 8], (*mat)[i + 12]);
      text += line;
    }
  }
  return text;
}

Matrix4 translation(float tx, float ty, float tz) {
  Matrix4 m = kvx::identity_matrix();
  m[12] = tx;
  m[13] = ty;
  m[14] = tz;
  return m;
}

// Right-handed rotation about one axis (0 = x, 1 = y, 2 = z), as a matrix acting on row vectors,
// built here from its definition: the image of each unit axis is one row.
Matrix4 rotation(int axis, double angle) {
  const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  Matrix4 m = kvx::identity_matrix();
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;  // the plane turned: u -> v
  m[4 * u + u] = c;
  m[4 * u + v] = s;
  m[4 * v + u] = -s;
  m[4 * v + v] = c;
  return m;
}

Vec3 rotate(int axis, double angle, const Vec3& p) {
  const double c = std::cos(angle), s = std::sin(angle);
  Vec3 out = p;
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  out[u] = static_cast<float>(p[u] * c - p[v] * s);
  out[v] = static_cast<float>(p[u] * s + p[v] * c);
  return out;
}

void expect_near3(const Vec3& got, const Vec3& want, const std::string& what, float tol = kTol) {
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(got[k], want[k], tol)
        << what << ": got (" << got[0] << ", " << got[1] << ", " << got[2] << ") want (" << want[0]
        << ", " << want[1] << ", " << want[2] << ")";
}

std::uint32_t flags(int n) { return kvx::frame_record(n)->flags; }

class ReperesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KVXZONE", zone().c_str(), 1);
    kvx::reset_environment_for_tests();
    kvx::reset_frames_for_tests();
  }
  void TearDown() override {
    ::unsetenv("KVXZONE");
    kvx::reset_environment_for_tests();
    kvx::reset_frames_for_tests();
  }
  std::string zone() const { return dir_.root() + "/zone"; }
  std::string write_frame(const std::string& rel, const Matrix4& m, const Matrix4& minv) {
    return dir_.write(rel, frame_text(m, minv));
  }
  std::string translation_file(float tx, float ty, float tz) {
    return write_frame("t.mul", translation(tx, ty, tz), translation(-tx, -ty, -tz));
  }

  ScratchDir dir_;
};

TEST_F(ReperesTest, StartTable) {
  EXPECT_EQ(kvx::frame_record(1)->name, "CAD");
  EXPECT_EQ(flags(1),
            kvx::kFrameDefined | kvx::kFrameValid | kvx::kFrameMIdentity | kvx::kFrameTIdentity);
  EXPECT_EQ(kvx::frame_record(2)->name, "MACHINE");
  EXPECT_EQ(flags(2), kvx::kFrameDefined | kvx::kFrameMIdentity | kvx::kFrameTIdentity);
  EXPECT_EQ(kvx::frame_record(3)->name, "CALCUL");
  EXPECT_EQ(flags(3), kvx::kFrameDefined);
  for (int n = 4; n <= 8; ++n) {
    EXPECT_EQ(kvx::frame_record(n)->name, "");
    EXPECT_EQ(flags(n), 0u);
    EXPECT_EQ(kvx::frame_record(n)->m, Matrix4{});
  }
  EXPECT_EQ(kvx::frame_record(0), nullptr);
  EXPECT_EQ(kvx::frame_record(9), nullptr);
}

// skinenv never defines CALCUL: every transform refuses and leaves its points as they were.
TEST_F(ReperesTest, ProgramThatNeverDefinesCalcul) {
  Vec3 p{1, 2, 3};
  EXPECT_EQ(kvx::frame_to_calcul(1, p), kvx::KF_FAIL);
  EXPECT_EQ(kvx::frame_from_calcul(1, p), kvx::KF_FAIL);
  EXPECT_EQ(kvx::frame_dir_to_calcul(1, p), kvx::KF_FAIL);
  EXPECT_EQ(p, (Vec3{1, 2, 3}));

  int status = 99;
  Vec3 out{};
  kvx::frame_to_calcul_f(2, Vec3{4, 5, 6}, out, status);
  EXPECT_EQ(status, kvx::KF_FAIL);
  EXPECT_EQ(out, (Vec3{4, 5, 6}));  // the copy is made all the same
  kvx::frame_from_calcul_f(2, Vec3{7, 8, 9}, out, status);
  EXPECT_EQ(out, (Vec3{7, 8, 9}));

  std::vector<float> in = {1, 2, 3, 4, 5, 6};
  std::vector<float> arr(6, 0.0f);
  kvx::frame_points_to_calcul_f(2, 2, in, arr, status);
  EXPECT_EQ(status, kvx::KF_FAIL);
  EXPECT_EQ(arr, in);

  Matrix4 t;
  t.fill(5.0f);
  EXPECT_EQ(kvx::get_frame_transform(1, t), kvx::KF_FAIL);
  EXPECT_EQ(t, kvx::identity_matrix());
  t.fill(5.0f);
  kvx::get_frame_transform_inv_f(2, t, status);
  EXPECT_EQ(status, kvx::KF_FAIL);
  EXPECT_EQ(t, kvx::identity_matrix());
  // Out of range: untouched.
  t.fill(5.0f);
  EXPECT_EQ(kvx::get_frame_transform(9, t), kvx::KF_FAIL);
  EXPECT_EQ(kvx::get_frame_transform(0, t), kvx::KF_FAIL);
  EXPECT_EQ(t[0], 5.0f);
  EXPECT_EQ(kvx::frame_to_calcul(0, p), kvx::KF_FAIL);
  EXPECT_EQ(kvx::define_frame(9, "CAD"), kvx::KF_FAIL);
}

TEST_F(ReperesTest, CalculTranslationAndMachineAsIdentityNamedAfterItsFile) {
  ASSERT_EQ(kvx::define_frame(3, translation_file(10, 0, 0)), kvx::KF_OK);
  Vec3 p{0, 0, 0};
  EXPECT_EQ(kvx::frame_to_calcul(1, p), kvx::KF_OK);
  EXPECT_EQ(p, (Vec3{-10, 0, 0}));
  p = {0, 0, 0};
  EXPECT_EQ(kvx::frame_from_calcul(1, p), kvx::KF_OK);
  EXPECT_EQ(p, (Vec3{10, 0, 0}));
  // Directions ignore the translation.
  p = {1, 2, 3};
  EXPECT_EQ(kvx::frame_dir_to_calcul(1, p), kvx::KF_OK);
  EXPECT_EQ(p, (Vec3{1, 2, 3}));

  // No transfo.dat in the zone: MACHINE is the identity, named after that path.
  EXPECT_EQ(kvx::frame_record(2)->name, zone() + "/transfo.dat");
  EXPECT_TRUE(flags(2) & kvx::kFrameValid);
  EXPECT_TRUE(flags(2) & kvx::kFrameMIdentity);
  EXPECT_FALSE(flags(2) & kvx::kFrameTIdentity);
  p = {1, 1, 1};
  EXPECT_EQ(kvx::frame_to_calcul(2, p), kvx::KF_OK);
  EXPECT_EQ(p, (Vec3{-9, 1, 1}));
  // A frame read from a file keeps its name; CALCUL's own T is the identity.
  EXPECT_EQ(kvx::frame_record(3)->name, "CALCUL");
  EXPECT_FALSE(flags(3) & kvx::kFrameMIdentity);
  EXPECT_TRUE(flags(3) & kvx::kFrameTIdentity);
}

TEST_F(ReperesTest, MachineFromTransfoDatComposedWithCalcul) {
  // MACHINE: a quarter turn about z, then a shift by (100, 0, 5). CALCUL: a shift by (1, 2, 3).
  Matrix4 m2 = rotation(2, kPi / 2);
  m2[12] = 100, m2[14] = 5;
  Matrix4 m2inv;
  ASSERT_EQ(kvx::invert_matrix(m2, m2inv), kvx::KF_OK);
  write_frame("zone/transfo.dat", m2, m2inv);
  ASSERT_EQ(kvx::define_frame(3, translation_file(1, 2, 3)), kvx::KF_OK);

  EXPECT_EQ(kvx::frame_record(2)->name, "MACHINE");
  // Started with both identity bits: a file that is not the identity clears them.
  EXPECT_EQ(flags(2) & (kvx::kFrameMIdentity | kvx::kFrameTIdentity), 0u);
  const Vec3 p{3, 4, 5};
  Vec3 q = p;
  ASSERT_EQ(kvx::frame_to_calcul(2, q), kvx::KF_OK);
  // (3, 4, 5) turned is (-4, 3, 5); shifted (96, 3, 10); in CALCUL (95, 1, 7).
  expect_near3(q, {95, 1, 7}, "machine point in CALCUL");
  ASSERT_EQ(kvx::frame_from_calcul(2, q), kvx::KF_OK);
  expect_near3(q, p, "back in MACHINE");

  Matrix4 t;
  ASSERT_EQ(kvx::get_frame_transform(2, t), kvx::KF_OK);
  Vec3 via_t;
  kvx::transform_point(p, t, via_t);
  expect_near3(via_t, {95, 1, 7}, "T applied");
}

TEST_F(ReperesTest, RotationsAboutEachAxisThroughFrames) {
  const Vec3 shift{5, -3, 2};
  ASSERT_EQ(kvx::define_frame(3, translation_file(shift[0], shift[1], shift[2])), kvx::KF_OK);
  const double angles[] = {kPi / 2, -kPi / 6, 2.0};
  const Vec3 points[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {12.5f, -7, 30}};
  for (int axis = 0; axis < 3; ++axis) {
    for (double a : angles) {
      const std::string what = "axis " + std::to_string(axis) + " angle " + std::to_string(a);
      write_frame("r.mul", rotation(axis, a), rotation(axis, -a));
      int frame = 4;
      int status = 99;
      kvx::define_frame_f(frame, dir_.path("r.mul") + "      ", status);
      ASSERT_EQ(status, kvx::KF_OK) << what;
      for (const Vec3& p : points) {
        Vec3 want = rotate(axis, a, p);
        for (int k = 0; k < 3; ++k) want[k] -= shift[k];
        Vec3 out;
        kvx::frame_to_calcul_f(4, p, out, status);
        EXPECT_EQ(status, kvx::KF_OK);
        expect_near3(out, want, what + " point");
        Vec3 back;
        kvx::frame_from_calcul_f(4, out, back, status);
        expect_near3(back, p, what + " round trip");
        kvx::frame_dir_to_calcul_f(4, p, out, status);
        expect_near3(out, rotate(axis, a, p), what + " direction");
        kvx::frame_dir_from_calcul_f(4, out, back, status);
        expect_near3(back, p, what + " direction round trip");
      }
    }
  }
}

TEST_F(ReperesTest, ScaledCalculMultipliesItsCoordinates) {
  const std::string file = translation_file(10, 0, 0);
  ASSERT_EQ(kvx::define_frame_scaled(3, 2.0, file), kvx::KF_OK);
  // CAD (4, 0, 0) is (-6, 0, 0) in the unscaled CALCUL, twice that in the scaled one.
  Vec3 p{4, 0, 0};
  ASSERT_EQ(kvx::frame_to_calcul(1, p), kvx::KF_OK);
  EXPECT_EQ(p, (Vec3{-12, 0, 0}));
  ASSERT_EQ(kvx::frame_from_calcul(1, p), kvx::KF_OK);
  EXPECT_EQ(p, (Vec3{4, 0, 0}));
}

TEST_F(ReperesTest, ScalingAnIdentityFrameClearsItsIdentityBits) {
  write_frame("id.mul", kvx::identity_matrix(), kvx::identity_matrix());
  int frame = 3;
  int status = 99;
  kvx::define_frame_scaled_f(frame, 2.0f, dir_.path("id.mul"), status);
  ASSERT_EQ(status, kvx::KF_OK);
  EXPECT_FALSE(flags(3) & kvx::kFrameMIdentity);
  EXPECT_FALSE(flags(1) & kvx::kFrameTIdentity);
  Vec3 p{1, 2, 3};
  ASSERT_EQ(kvx::frame_to_calcul(1, p), kvx::KF_OK);
  EXPECT_EQ(p, (Vec3{2, 4, 6}));
  // Defined unscaled again from the same file: both bits come back.
  ASSERT_EQ(kvx::define_frame(3, dir_.path("id.mul")), kvx::KF_OK);
  EXPECT_TRUE(flags(3) & kvx::kFrameMIdentity);
  EXPECT_TRUE(flags(1) & kvx::kFrameTIdentity);
}

// The order stockenv follows: the tool view as CALCUL, then MACHINE, both scaled.
TEST_F(ReperesTest, StockenvFramesScaledByTheModelScale) {
  Matrix4 view = rotation(0, kPi / 2);  // tool axis tilted about x
  view[12] = 20, view[13] = 30;
  Matrix4 view_inv;
  ASSERT_EQ(kvx::invert_matrix(view, view_inv), kvx::KF_OK);
  write_frame("zone/outil7.mul", view, view_inv);
  Matrix4 machine = translation(-50, 0, 10);
  write_frame("zone/transfo.dat", machine, translation(50, 0, -10));

  const float s = 0.5f;
  int status = 99;
  int frame = 3;
  kvx::define_frame_scaled_f(frame, s, zone() + "/outil7.mul", status);
  ASSERT_EQ(status, kvx::KF_OK);
  frame = 2;
  kvx::define_frame_scaled_f(frame, s, "MACHINE", status);
  ASSERT_EQ(status, kvx::KF_OK);

  // A point p of the scaled MACHINE is p / s in transfo.dat's frame; its common coordinates go
  // into the view by view_inv; the scaled view multiplies them by s.
  const Vec3 p{40, 8, -6};
  Vec3 common;
  kvx::transform_point(Vec3{p[0] / s, p[1] / s, p[2] / s}, machine, common);
  // Common to view: subtract the view's translation, then undo the quarter turn about x.
  Vec3 rel{common[0] - 20, common[1] - 30, common[2]};
  Vec3 in_view = rotate(0, -kPi / 2, rel);
  const Vec3 want{in_view[0] * s, in_view[1] * s, in_view[2] * s};
  Vec3 out;
  kvx::frame_to_calcul_f(2, p, out, status);
  ASSERT_EQ(status, kvx::KF_OK);
  expect_near3(out, want, "toolpath point in the tool view");
  Vec3 back;
  kvx::frame_from_calcul_f(2, out, back, status);
  expect_near3(back, p, "and back");
}

TEST_F(ReperesTest, UndefinedPointsAreLeftAlone) {
  ASSERT_EQ(kvx::define_frame(3, translation_file(10, 0, 0)), kvx::KF_OK);
  struct Case {
    float x;
    bool single_moves;
    bool array_moves;
  };
  const Case cases[] = {
      {89999.0f, true, true},     // an ordinary point
      {90000.0f, true, false},    // single form: x > 90000 only; array form: x >= 90000
      {90000.01f, false, false},  //
      {99999.0f, false, false},   // the end marker
  };
  for (const Case& c : cases) {
    Vec3 p{c.x, 1, 2};
    ASSERT_EQ(kvx::frame_to_calcul(1, p), kvx::KF_OK);
    EXPECT_EQ(p[0], c.single_moves ? c.x - 10 : c.x) << c.x;
    std::vector<float> a = {c.x, 1, 2};
    ASSERT_EQ(kvx::frame_points_to_calcul(1, 1, a), kvx::KF_OK);
    EXPECT_EQ(a[0], c.array_moves ? c.x - 10 : c.x) << c.x;
    std::vector<float> d = {c.x, 1, 2};
    ASSERT_EQ(kvx::frame_dirs_from_calcul(1, 1, d), kvx::KF_OK);
    EXPECT_EQ(d[0], c.x) << c.x;  // directions have no translation to apply
  }
}

TEST_F(ReperesTest, PointArraysTakeFullWidthCounts) {
  ASSERT_EQ(kvx::define_frame(3, translation_file(1, 2, 3)), kvx::KF_OK);
  // 65536 + 4470 triples: a 16-bit count would see only 4470 of them.
  const std::size_t count = 70006;
  std::vector<float> in(3 * count);
  for (std::size_t i = 0; i < count; ++i) {
    in[3 * i] = static_cast<float>(i % 1000);
    in[3 * i + 1] = 1.0f;
    in[3 * i + 2] = 2.0f;
  }
  in[3 * 500] = 99999.0f;  // an end marker in the middle
  std::vector<float> out(in.size(), -1.0f);
  int status = 99;
  kvx::frame_points_to_calcul_f(1, count, in, out, status);
  ASSERT_EQ(status, kvx::KF_OK);
  for (std::size_t i = 0; i < count; ++i) {
    const bool marker = i == 500;
    ASSERT_EQ(out[3 * i], marker ? 99999.0f : in[3 * i] - 1) << i;
    ASSERT_EQ(out[3 * i + 1], marker ? 1.0f : -1.0f) << i;
    ASSERT_EQ(out[3 * i + 2], marker ? 2.0f : -1.0f) << i;
  }
  // In place, back again.
  kvx::frame_points_from_calcul_f(1, count, out, out, status);
  ASSERT_EQ(status, kvx::KF_OK);
  EXPECT_EQ(out, in);
  kvx::frame_dirs_to_calcul_f(1, count, in, out, status);
  EXPECT_EQ(out, in);
}

TEST_F(ReperesTest, ArrayTooShortForTheCountChangesNothing) {
  ASSERT_EQ(kvx::define_frame(3, translation_file(1, 2, 3)), kvx::KF_OK);
  std::vector<float> a = {0, 0, 0, 5, 5};
  EXPECT_EQ(kvx::frame_points_to_calcul(1, 2, a), kvx::KF_FAIL);
  EXPECT_EQ(a, (std::vector<float>{0, 0, 0, 5, 5}));
  std::vector<float> out(3, 7.0f);
  int status = 99;
  kvx::frame_points_to_calcul_f(1, 2, std::vector<float>(6, 0.0f), out, status);
  EXPECT_EQ(status, kvx::KF_FAIL);
  EXPECT_EQ(out, std::vector<float>(3, 7.0f));
  kvx::frame_points_to_calcul_f(1, 0, std::vector<float>{}, out, status);
  EXPECT_EQ(status, kvx::KF_OK);
}

TEST_F(ReperesTest, FrameFileForms) {
  struct Case {
    const char* what;
    std::string text;
    Matrix4 m;
    Matrix4 minv;
  };
  const Matrix4 id = kvx::identity_matrix();
  Matrix4 m3 = id, minv3 = id;
  m3[0] = 2, m3[4] = 1, m3[8] = 0.5f, m3[9] = -1;
  minv3[10] = 4, minv3[2] = 0.25f;
  const std::string long_blank(300, ' ');
  const Case cases[] = {
      {"4x4 form, CR LF, line 1 ignored",
       "x y z\r\n1 0 0 7\r\n0 1 0 8\r\n0 0 1 9\r\n0 0 0 1\r\n1 0 0 -7\r\n0 1 0 -8\r\n0 0 1 "
       "-9\r\n0 0 0 1",
       translation(7, 8, 9), translation(-7, -8, -9)},
      // Line 3 holds only three numbers: the first seven lines are read in the 3x3 form and the
      // rest is ignored.
      {"3x3 form", "head\n2 1 0.5\n0 1 -1\n0 0 1\n1 0 0\n0 1 0\n0.25 0 4\nnot\nread\n", m3, minv3},
      {"3x3 form with four numbers on line 2",
       "h\n2 1 0.5 99\n0 1 -1\n0 0 1\n1 0 0\n0 1 0\n0.25 0 4\n", m3, minv3},
      // Far longer than 127 characters: a line is a line, whatever its length.
      {"long lines",
       "h\n" + long_blank + "1" + long_blank +
           "0 0 7\n0 1 0 8\n0 0 1 9\n0 0 0 1\n1 0 0 -7\n0 1 0 "
           "-8\n0 0 1 -9\n" +
           long_blank + "0 0 0" + long_blank + "1" + long_blank + "\n",
       translation(7, 8, 9), translation(-7, -8, -9)},
  };
  for (const Case& c : cases) {
    const std::string file = dir_.write("f.mul", c.text);
    kvx::FrameRecord rec;
    HookCapture hooks;
    ASSERT_EQ(kvx::read_frame_file4(file, rec), kvx::KF_OK) << c.what;
    EXPECT_EQ(rec.m, c.m) << c.what;
    EXPECT_EQ(rec.minv, c.minv) << c.what;
    EXPECT_EQ(rec.flags, kvx::kFrameValid) << c.what;  // M is not the identity: bit 2 clear
    EXPECT_TRUE(HookCapture::lines().empty()) << c.what;
  }
}

TEST_F(ReperesTest, BadFrameFilesKeepTheMatricesAndClearValid) {
  kvx::FrameRecord rec;
  rec.m = translation(1, 1, 1);
  rec.flags = kvx::kFrameDefined | kvx::kFrameValid | kvx::kFrameTIdentity;
  {
    HookCapture hooks;
    EXPECT_EQ(kvx::read_frame_file4(dir_.path("missing.mul"), rec), kvx::KF_FAIL);
    EXPECT_TRUE(HookCapture::lines().empty());  // a missing file is reported by no message
  }
  EXPECT_EQ(rec.flags, kvx::kFrameDefined | kvx::kFrameTIdentity);

  rec.flags |= kvx::kFrameValid;
  const std::string bad = dir_.write("bad.mul", "h\n1 0 0\n0 1 0\n0 0 x\n");
  {
    HookCapture hooks;
    EXPECT_EQ(kvx::read_frame_file4(bad, rec), kvx::KF_FAIL);
    EXPECT_EQ(HookCapture::lines(), std::vector<std::string>{"M:read error " + bad});
  }
  EXPECT_EQ(rec.flags, kvx::kFrameDefined | kvx::kFrameTIdentity);
  EXPECT_EQ(rec.m, translation(1, 1, 1));

  // A file that cannot be opened, by a process that is not root.
  const std::string locked = dir_.write("locked.mul", "h\n");
  ::chmod(locked.c_str(), 0);
  kvx::testkit::run_unprivileged(
      [&] {
        HookCapture hooks;
        EXPECT_EQ(kvx::read_frame_file4(locked, rec), kvx::KF_FAIL);
        EXPECT_EQ(HookCapture::lines(), std::vector<std::string>{"M:cannot open " + locked});
      },
      {dir_.root()});
}

TEST_F(ReperesTest, UnreadableTransfoDatLeavesMachineInvalidUntilTheNextUpdate) {
  const std::string transfo = dir_.write("zone/transfo.dat", "garbage\n");
  {
    HookCapture hooks;
    ASSERT_EQ(kvx::define_frame(3, translation_file(10, 0, 0)), kvx::KF_OK);
    EXPECT_TRUE(hooks.has("M:read error " + transfo));
  }
  EXPECT_FALSE(flags(2) & kvx::kFrameValid);
  Vec3 p{0, 0, 0};
  EXPECT_EQ(kvx::frame_to_calcul(2, p), kvx::KF_FAIL);

  // The file goes away; the next update of another frame makes MACHINE the identity, and its
  // composite with the CALCUL already defined is brought up to date with it.
  std::remove(transfo.c_str());
  ASSERT_EQ(kvx::define_frame(4, "CAO"), kvx::KF_OK);
  EXPECT_TRUE(flags(2) & kvx::kFrameValid);
  EXPECT_EQ(kvx::frame_to_calcul(2, p), kvx::KF_OK);
  EXPECT_EQ(p, (Vec3{-10, 0, 0}));
}

TEST_F(ReperesTest, LoadByName) {
  ASSERT_EQ(kvx::define_frame(3, translation_file(10, 0, 0)), kvx::KF_OK);
  ASSERT_EQ(kvx::define_frame(4, "CAO"), kvx::KF_OK);
  EXPECT_EQ(kvx::frame_record(4)->name, "CAO");
  EXPECT_EQ(flags(4), kvx::kFrameDefined | kvx::kFrameValid | kvx::kFrameMIdentity);
  ASSERT_EQ(kvx::define_frame(5, "MACHINE"), kvx::KF_OK);  // no transfo.dat: the identity
  EXPECT_EQ(kvx::frame_record(5)->name, "MACHINE");
  Vec3 p{0, 0, 0};
  ASSERT_EQ(kvx::frame_to_calcul(5, p), kvx::KF_OK);
  EXPECT_EQ(p, (Vec3{-10, 0, 0}));
  EXPECT_EQ(kvx::define_frame(6, dir_.path("none.mul")), kvx::KF_FAIL);
  EXPECT_FALSE(flags(6) & kvx::kFrameDefined);
}

TEST_F(ReperesTest, SetFrameMatrices) {
  ASSERT_EQ(kvx::define_frame(3, translation_file(10, 0, 0)), kvx::KF_OK);
  ASSERT_EQ(kvx::set_frame_matrices(6, translation(0, 5, 0), translation(0, -5, 0)), kvx::KF_OK);
  EXPECT_EQ(flags(6), kvx::kFrameDefined | kvx::kFrameValid);
  Vec3 p{0, 0, 0};
  ASSERT_EQ(kvx::frame_to_calcul(6, p), kvx::KF_OK);
  EXPECT_EQ(p, (Vec3{-10, 5, 0}));
  // Back to the identity: bit 2 is set again; T is CALCUL's inverse, not the identity.
  ASSERT_EQ(kvx::set_frame_matrices(6, kvx::identity_matrix(), kvx::identity_matrix()), kvx::KF_OK);
  EXPECT_EQ(flags(6), kvx::kFrameDefined | kvx::kFrameValid | kvx::kFrameMIdentity);
}

TEST_F(ReperesTest, IdentityBitsFollowEveryRedefinitionOfCalcul) {
  write_frame("id.mul", kvx::identity_matrix(), kvx::identity_matrix());
  ASSERT_EQ(kvx::define_frame(3, dir_.path("id.mul")), kvx::KF_OK);
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(flags(n) & kvx::kFrameTIdentity) << n;
  ASSERT_EQ(kvx::define_frame(3, translation_file(0, 0, 4)), kvx::KF_OK);
  for (int n = 1; n <= 2; ++n) EXPECT_FALSE(flags(n) & kvx::kFrameTIdentity) << n;
  EXPECT_TRUE(flags(3) & kvx::kFrameTIdentity);
  Vec3 p{0, 0, 0};
  ASSERT_EQ(kvx::frame_to_calcul(1, p), kvx::KF_OK);
  EXPECT_EQ(p, (Vec3{0, 0, -4}));
}

TEST_F(ReperesTest, ByReferenceDefinitionFrameNumbers) {
  write_frame("id.mul", kvx::identity_matrix(), kvx::identity_matrix());
  const std::string field = dir_.path("id.mul") + std::string(20, ' ');
  // Frame 1: nothing at all, the status untouched.
  int frame = 1;
  int status = 77;
  kvx::define_frame_f(frame, field, status);
  EXPECT_EQ(status, 77);
  EXPECT_EQ(frame, 1);
  EXPECT_EQ(kvx::frame_record(1)->name, "CAD");
  EXPECT_FALSE(flags(3) & kvx::kFrameValid);  // not even MACHINE or CALCUL touched
  EXPECT_FALSE(flags(2) & kvx::kFrameValid);

  // Frame 0: the first free frame of 4 to 8, each in turn.
  for (int want = 4; want <= 8; ++want) {
    frame = 0;
    status = 77;
    kvx::define_frame_f(frame, field, status);
    EXPECT_EQ(status, kvx::KF_OK);
    EXPECT_EQ(frame, want);
    EXPECT_TRUE(flags(want) & kvx::kFrameDefined);
  }
  frame = 0;
  kvx::define_frame_f(frame, "CAD", status);
  EXPECT_EQ(status, kvx::KF_FAIL);
  EXPECT_EQ(frame, 0);
  frame = 9;
  kvx::define_frame_f(frame, "CAD", status);
  EXPECT_EQ(status, kvx::KF_FAIL);
}

}  // namespace

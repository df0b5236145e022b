/*
 * Checks the matrix module against hand-worked numbers and a separate rotation formula computed in
 * double. Small builders make translation and scaling matrices, which the tests combine through
 * the module's product, rotation and inverse before sending points or boxes through the result.
 * Comparison is exact where the arithmetic has no rounding, and within a tolerance where sines,
 * cosines or accumulated float round-off come in. The tests share only constants and helpers, so
 * they can run in any order.
 */
#include "services/frames/matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using kvx::Matrix4;
using kvx::Vec3;

constexpr double kPi = 3.14159265358979323846;
// Float round-off allowed on coordinates of order 1 to 100 after a few operations.
constexpr float kFloatTol = 2e-5f;

// Elements 12 to 14 are added to points but not to directions, so this matrix moves a point and
// leaves a direction as it is.
Matrix4 translation(float tx, float ty, float tz) {
  Matrix4 m = kvx::identity_matrix();
  m[12] = tx;
  m[13] = ty;
  m[14] = tz;
  return m;
}

// M[15] stays 1, so the matrix remains affine and its determinant is s cubed.
Matrix4 scaling(float s) {
  Matrix4 m = kvx::identity_matrix();
  m[0] = m[5] = m[10] = s;
  return m;
}

// Right-handed rotation of p about one axis (0 = x, 1 = y, 2 = z), computed here in double.
Vec3 rotate_about(int axis, double angle, const Vec3& p) {
  // This uses none of the module's code, so a wrong sign in the matrix layout cannot cancel out in
  // the comparison.
  const double c = std::cos(angle), s = std::sin(angle);
  const double x = p[0], y = p[1], z = p[2];
  switch (axis) {
    case 0:
      return {p[0], static_cast<float>(y * c - z * s), static_cast<float>(y * s + z * c)};
    case 1:
      return {static_cast<float>(x * c + z * s), p[1], static_cast<float>(-x * s + z * c)};
    default:
      return {static_cast<float>(x * c - y * s), static_cast<float>(x * s + y * c), p[2]};
  }
}

// A tolerance of 0 demands equality, since EXPECT_NEAR accepts a difference no larger than the
// tolerance. `what` identifies the case when the call sits in a loop.
void expect_near3(const Vec3& got, const Vec3& want, float tol, const std::string& what) {
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(got[k], want[k], tol)
        << what << " coordinate " << k << ": got (" << got[0] << ", " << got[1] << ", " << got[2]
        << ") want (" << want[0] << ", " << want[1] << ", " << want[2] << ")";
}

TEST(Geometry, PointRuleUsesRowVectors) {
  // x' = x M0 + y M4 + z M8 + M12 and so on: fill every element with a distinct value.
  Matrix4 m;
  // The last column becomes 4, 8, 12, 16 instead of 0, 0, 0, 1. The expected values ignore it,
  // which pins down that no division by a fourth coordinate takes place.
  for (int k = 0; k < 16; ++k) m[k] = static_cast<float>(k + 1);
  const Vec3 p{2.0f, -1.0f, 0.5f};
  Vec3 out;
  kvx::transform_point(p, m, out);
  // The sums are (14.5, 17, 19.5) for the point and, without the 13, 14, 15 terms, (1.5, 3, 4.5)
  // for the direction.
  expect_near3(out,
               {2 * 1 - 1 * 5 + 0.5f * 9 + 13, 2 * 2 - 1 * 6 + 0.5f * 10 + 14,
                2 * 3 - 1 * 7 + 0.5f * 11 + 15},
               0.0f, "point");
  kvx::transform_vector(p, m, out);
  expect_near3(out,
               {2 * 1 - 1 * 5 + 0.5f * 9, 2 * 2 - 1 * 6 + 0.5f * 10, 2 * 3 - 1 * 7 + 0.5f * 11},
               0.0f, "direction");
  // In place.
  Vec3 q = p;
  // Input and output are the same array here, so the old x must still be in use when y' and z' are
  // computed.
  kvx::transform_point(q, m, q);
  kvx::transform_point(p, m, out);
  EXPECT_EQ(q, out);
}

TEST(Geometry, RotationAboutEachAxisMatchesTheRightHandedRule) {
  struct Case {
    int axis;
    double degrees;
  };
  const Case cases[] = {
      {0, 90}, {0, -30}, {0, 180}, {1, 90}, {1, 45}, {1, -120}, {2, 90}, {2, 10}, {2, 270},
  };
  const Vec3 points[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3.5f, -2.0f, 7.25f}};
  for (const Case& c : cases) {
    const double rad = c.degrees * kPi / 180.0;
    Matrix4 m = kvx::identity_matrix();
    // The two zero angles contribute identity factors, so each case tests a single axis and the
    // sign of its sine terms.
    kvx::rotation_from_angles(m, c.axis == 0 ? rad : 0.0, c.axis == 1 ? rad : 0.0,
                              c.axis == 2 ? rad : 0.0);
    for (const Vec3& p : points) {
      Vec3 out;
      kvx::transform_point(p, m, out);
      expect_near3(out, rotate_about(c.axis, rad, p), kFloatTol,
                   "axis " + std::to_string(c.axis) + " degrees " + std::to_string(c.degrees));
    }
  }
}

TEST(Geometry, RotationFromAnglesAppliesXThenYThenZAndKeepsWhatWasThere) {
  const double a = 0.3, b = -0.7, c = 1.1;
  const Vec3 p{1.5f, -2.0f, 4.0f};
  Matrix4 m = kvx::identity_matrix();
  kvx::rotation_from_angles(m, a, b, c);
  Vec3 out;
  kvx::transform_point(p, m, out);
  // The innermost call turns about x, matching the leftmost factor of the product, which acts
  // first on a row vector.
  expect_near3(out, rotate_about(2, c, rotate_about(1, b, rotate_about(0, a, p))), kFloatTol,
               "x, y, z");
  // Not reset first: a translation already in P is applied before the rotation.
  Matrix4 t = translation(10, 0, 0);
  // The origin goes to (10, 0, 0) and the quarter turn about z takes it to (0, 10, 0). A reset of
  // P would leave it at the origin, and the opposite order would give (10, 0, 0).
  kvx::rotation_from_angles(t, 0, 0, kPi / 2);
  kvx::transform_point(Vec3{0, 0, 0}, t, out);
  expect_near3(out, {0, 10, 0}, kFloatTol, "translated then turned");
}

TEST(Geometry, MultiplyAppliesTheLeftMatrixFirstAndMayOverwriteAnInput) {
  const Matrix4 t = translation(1, 2, 3);
  const Matrix4 s = scaling(2);
  Matrix4 ts;
  kvx::multiply_matrix(t, s, ts);
  Vec3 out;
  // (1, 1, 1) moves to (2, 3, 4) and doubles to (4, 6, 8). Scaling first would give (3, 4, 5), so
  // the result tells the two orders apart.
  kvx::transform_point(Vec3{1, 1, 1}, ts, out);
  expect_near3(out, {4, 6, 8}, 0.0f, "translate then scale");

  // Each operand is overwritten in turn, because writing results early would spoil a row of the
  // left matrix or a column of the right one.
  Matrix4 a = t;
  kvx::multiply_matrix(a, s, a);
  EXPECT_EQ(a, ts);
  Matrix4 b = s;
  kvx::multiply_matrix(t, b, b);
  EXPECT_EQ(b, ts);
}

TEST(Geometry, InverseOfTranslationAndScaling) {
  Matrix4 inv;
  ASSERT_EQ(kvx::invert_matrix(translation(1, 2, 3), inv), kvx::KF_OK);
  EXPECT_TRUE(kvx::matrix_equal(inv, translation(-1, -2, -3)));
  // For a scale of 2 the adjugate's diagonal is 4, 4, 4, 8, and dividing by the last element gives
  // 0.5, 0.5, 0.5, 1.
  ASSERT_EQ(kvx::invert_matrix(scaling(2), inv), kvx::KF_OK);
  EXPECT_TRUE(kvx::matrix_equal(inv, scaling(0.5f)));
}

TEST(Geometry, InverseRoundTripsRandomAffineMatrices) {
  // The fixed seed makes a failing trial repeatable with the same build.
  std::mt19937 rng(20240511);
  std::uniform_real_distribution<double> angle(-kPi, kPi);
  std::uniform_real_distribution<float> coord(-100.0f, 100.0f);
  // Scales from 0.25 to 4 keep the determinant between about 0.016 and 64, well away from a
  // singular matrix.
  std::uniform_real_distribution<float> scale(0.25f, 4.0f);
  for (int trial = 0; trial < 50; ++trial) {
    Matrix4 m = scaling(scale(rng));
    kvx::rotation_from_angles(m, angle(rng), angle(rng), angle(rng));
    Matrix4 t = translation(coord(rng), coord(rng), coord(rng));
    // The translation is the right factor, so the matrix scales, turns and then moves, and the
    // inverse has to undo all three.
    kvx::multiply_matrix(m, t, m);
    Matrix4 inv;
    ASSERT_EQ(kvx::invert_matrix(m, inv), kvx::KF_OK);
    Matrix4 inv_in_place = m;
    ASSERT_EQ(kvx::invert_matrix(inv_in_place, inv_in_place), kvx::KF_OK);
    EXPECT_EQ(inv_in_place, inv);
    const Vec3 p{coord(rng), coord(rng), coord(rng)};
    Vec3 there, back;
    kvx::transform_point(p, m, there);
    kvx::transform_point(there, inv, back);
    // The tolerance is wider than kFloatTol because coordinates reach 100 and the inverse of a
    // 0.25 scale enlarges earlier round-off four times.
    expect_near3(back, p, 1e-3f, "trial " + std::to_string(trial));
  }
}

TEST(Geometry, SingularMatrixHasNoInverseAndLeavesTheOutputAlone) {
  Matrix4 flat = kvx::identity_matrix();
  flat[10] = 0.0f;  // squashes z
  // Its first two rows are equal and its third is zero, so the determinant is zero although
  // several elements are not.
  Matrix4 rank_one{};
  rank_one[0] = rank_one[1] = rank_one[4] = rank_one[5] = 1.0f;
  rank_one[15] = 1.0f;
  for (const Matrix4& m : {flat, rank_one, Matrix4{}}) {
    Matrix4 out;
    // The filler value makes even a partial write to the output visible after a failure.
    out.fill(42.0f);
    EXPECT_EQ(kvx::invert_matrix(m, out), kvx::KF_FAIL);
    for (float v : out) EXPECT_EQ(v, 42.0f);
  }
}

TEST(Geometry, BoxTransform) {
  Matrix4 rot = kvx::identity_matrix();
  // The quarter turn about z is written by hand with exact 0 and 1. A cosine of a rounded pi / 2
  // is not exactly 0 and would break the exact comparison below.
  rot[0] = rot[5] = 0.0f;
  rot[1] = 1.0f;
  rot[4] = -1.0f;
  kvx::Box6 out;
  kvx::transform_box(kvx::Box6{0, 1, 0, 1, 0, 1}, rot, out);
  EXPECT_EQ(out, (kvx::Box6{-1, 0, 0, 1, 0, 1}));

  // Scale by -2 (a mirror) then translate: the bounds swap sides.
  Matrix4 m = scaling(-2);
  m[12] = 10;
  m[13] = 20;
  m[14] = 30;
  // The corner (1, -1, 0) goes to (8, 22, 30) and the edges to -2, -8 and -10. All are negative,
  // so they lower the minimums to 6, 14, 20 while the maximums stay at the corner.
  kvx::transform_box(kvx::Box6{1, 2, -1, 3, 0, 5}, m, out);
  EXPECT_EQ(out, (kvx::Box6{6, 8, 14, 22, 20, 30}));
}

TEST(Geometry, AnglesFromMatrixUndoBothOrders) {
  // The middle angle stays inside plus or minus pi / 2, since (a + pi, pi - b, c + pi) describes
  // the same rotation and would make the answer ambiguous. Outer angles such as 2.8 and -3.0 check
  // that the quadrant is recovered too.
  const double angles[][3] = {{0.3, 0.2, 0.1}, {-1.2, 0.9, 2.5}, {2.8, -0.4, -3.0}, {0, 0, 0}};
  for (const auto& g : angles) {
    Matrix4 xyz = kvx::identity_matrix();
    kvx::rotation_from_angles(xyz, g[0], g[1], g[2]);
    double a, b, c;
    kvx::angles_from_matrix(xyz, a, b, c, true);
    EXPECT_NEAR(a, g[0], 1e-5);
    EXPECT_NEAR(b, g[1], 1e-5);
    EXPECT_NEAR(c, g[2], 1e-5);

    // Rz(c) x Ry(b) x Rx(a): z first, then y, then x.
    Matrix4 rz = kvx::identity_matrix(), ry = kvx::identity_matrix(), rx = kvx::identity_matrix();
    // One call can only build the x, y, z order, so the reverse order is multiplied together from
    // three single-axis matrices, each starting from its own identity.
    kvx::rotation_from_angles(rz, 0, 0, g[2]);
    kvx::rotation_from_angles(ry, 0, g[1], 0);
    kvx::rotation_from_angles(rx, g[0], 0, 0);
    Matrix4 zyx;
    kvx::multiply_matrix(rz, ry, zyx);
    kvx::multiply_matrix(zyx, rx, zyx);
    kvx::angles_from_matrix(zyx, a, b, c, false);
    EXPECT_NEAR(a, g[0], 1e-5);
    EXPECT_NEAR(b, g[1], 1e-5);
    EXPECT_NEAR(c, g[2], 1e-5);
  }
}

TEST(Geometry, NearlyEqual) {
  struct Case {
    double a, b;
    bool equal;
  };
  // The limit grows with |a|. For 1000 it is 0.001, so a difference of 0.01 fails and 0.0005
  // passes; for -5 it is 5e-6, so 4e-6 passes.
  const Case cases[] = {
      {0, 1e-7, true},            // both below the tolerance
      {0, 2e-6, false},           // a is tiny, b is not
      {1e-7, 0, true},            //
      {1000, 1000.01, false},     // relative 1e-5
      {1000, 1000.0005, true},    // relative 5e-7
      {-5, -5.000004, true},      //
      {-5, 5, false},             //
      {1e-6, 1.0000005e-6, true}  // |a| at the tolerance: relative test
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvx::nearly_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(Geometry, MatrixAndGroupComparisons) {
  const Matrix4 id = kvx::identity_matrix();
  Matrix4 near = id;
  // The identity holds 0 here, so the absolute branch of nearly_equal decides: 5e-7 is below 1e-6,
  // while 1e-3 is not.
  near[12] = 5e-7f;
  EXPECT_TRUE(kvx::matrix_equal(id, near));
  near[12] = 1e-3f;
  EXPECT_FALSE(kvx::matrix_equal(id, near));
  EXPECT_FALSE(kvx::matrix_equal(nullptr, id.data()));
  EXPECT_FALSE(kvx::matrix_equal(id.data(), nullptr));

  const std::array<float, 4> a4{1, 2, 3, 4};
  // Floats just above 4 are about 4.8e-7 apart, so this is the next value after 4 and still lies
  // within 1e-6.
  std::array<float, 4> b4{1, 2, 3, 4.0000005f};
  EXPECT_TRUE(kvx::equal4(a4, b4));
  b4[0] = 1.00001f;
  EXPECT_FALSE(kvx::equal4(a4, b4));
  const std::array<float, 6> a6{0, 0, 0, 0, 0, 0};
  std::array<float, 6> b6{0, 0, 0, 0, 0, 9e-7f};
  EXPECT_TRUE(kvx::equal6(a6, b6));
  b6[5] = 2e-6f;
  EXPECT_FALSE(kvx::equal6(a6, b6));
}

// All values are exact in binary, so the sums can be compared without a tolerance.
TEST(Geometry, VectorAddAndSub) {
  Vec3 a{1, 2, 3};
  kvx::vector_add(a, Vec3{0.5f, -2, 10});
  EXPECT_EQ(a, (Vec3{1.5f, 0, 13}));
  kvx::vector_sub(a, Vec3{1.5f, 1, 1});
  EXPECT_EQ(a, (Vec3{0, -1, 12}));
}

}  // namespace

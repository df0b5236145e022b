/*
 * Solves a table of equations through the cubic entry point, whose rows with leading zeros reach
 * the quadratic and linear branches by the same call. A grid of cubics with double roots then
 * probes rounding, and the last tests check the quadratic solver, the cube root and the stored
 * stamp directly. Root order matters in the table but not in the grid.
 */
#include "programs/restloop/polynomial_roots.h"

#include <gtest/gtest.h>

#include <cmath>

#include "progsvc/protocol/error_protocol.h"

namespace {

namespace rl = kvx::restloop;

TEST(PolynomialRoots, TableOfEquations) {
  struct Case {
    const char* what;
    float a, b, c, d;
    int count;
    std::vector<float> roots;  // in the order given
  };
  // Rows with count 0 or -1 list no roots, so only their count is checked. The scaled row doubles
  // the first row's coefficients and must give the same roots in the same order.
  const std::vector<Case> cases = {
      {"three roots, order 3 1 2", 1, -6, 11, -6, 3, {3, 1, 2}},
      {"one real root", 1, 0, 1, 1, 1, {-0.6823278f}},
      {"no equation", 0, 0, 0, 5, -1, {}},
      {"linear", 0, 0, 2, 4, 1, {-2}},
      {"quadratic", 0, 1, -3, 2, 2, {2, 1}},
      {"quadratic, zero discriminant", 0, 1, -2, 1, 1, {1}},
      {"quadratic, no root", 0, 1, 0, 1, 0, {}},
      // p = q = 0: a triple root (the three-root path would divide by m = 0).
      {"triple root", 1, -6, 12, -8, 3, {2, 2, 2}},
      {"triple root at 0", 2, 0, 0, 0, 3, {0, 0, 0}},
      {"scaled cubic", 2, -12, 22, -12, 3, {3, 1, 2}},
  };
  for (const Case& c : cases) {
    const rl::Roots r = rl::solve_cubic(c.a, c.b, c.c, c.d);
    ASSERT_EQ(r.count, c.count) << c.what;
    for (std::size_t i = 0; i < c.roots.size(); ++i)
      EXPECT_NEAR(r.values[i], c.roots[i], 2e-5f) << c.what << " root " << i + 1;
  }
}

// Double roots: rounding can push the arccos argument outside [-1, 1]; every root stays finite
// and near a true root.
TEST(PolynomialRoots, DoubleRootsStayFinite) {
  for (int i = -20; i <= 20; ++i) {
    for (int j = -20; j <= 20; ++j) {
      const float r = 0.37f * static_cast<float>(i), s = 0.53f * static_cast<float>(j);
      // (x - r)^2 (x - s)
      const float b = -(2 * r + s), c = r * r + 2 * r * s, d = -r * r * s;
      const rl::Roots roots = rl::solve_cubic(1, b, c, d);
      // In exact arithmetic D is 0 here. Rounding decides its sign, so either one or three roots
      // may come back.
      ASSERT_GE(roots.count, 1);
      for (int k = 0; k < roots.count; ++k) {
        const float x = roots.values[static_cast<std::size_t>(k)];
        ASSERT_TRUE(std::isfinite(x)) << r << " " << s;
        // The bound is wide because a double root moves by about the square root of an error in
        // the coefficients.
        EXPECT_LT(std::min(std::fabs(x - r), std::fabs(x - s)), 0.05f) << r << " " << s;
      }
    }
  }
}

TEST(PolynomialRoots, QuadraticAndCubeRoot) {
  EXPECT_EQ(rl::solve_quadratic(0, 0, 0).count, -1);
  EXPECT_EQ(rl::solve_quadratic(0, 0, 3).count, -1);
  // disc = 64 and its root 8 are exact, so 8/4 and -8/4 can be compared for equality.
  const rl::Roots q = rl::solve_quadratic(2, 0, -8);
  ASSERT_EQ(q.count, 2);
  EXPECT_EQ(q.values[0], 2.0f);
  EXPECT_EQ(q.values[1], -2.0f);
  EXPECT_NEAR(rl::cube_root(27.0f), 3.0f, 1e-6f);
  EXPECT_NEAR(rl::cube_root(-8.0f), -2.0f, 1e-6f);
  EXPECT_EQ(rl::cube_root(0.0f), 0.0f);
}

TEST(PolynomialRoots, CubicStoresItsStamp) {
  kvx::reset_error_protocol_for_tests();
  rl::solve_cubic(1, 0, 0, -1);
  EXPECT_EQ(kvx::program_identification_trimmed(), "@(#)poly23\t1.2  7/15/98 KARVEX");
  kvx::reset_error_protocol_for_tests();
}

}  // namespace

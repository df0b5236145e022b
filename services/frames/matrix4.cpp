/*
 * Does 4x4 float matrix arithmetic for row vectors: element (i, j) is at index 4 * i + j, and the
 * translation is in elements 12 to 14. Products, inverses and angles are worked out in double,
 * while points and vectors are transformed in float. Products and inverses are built in a local
 * matrix before being copied out, so the output may be one of the inputs; rotation_from_angles
 * depends on this. No mutable state is shared, so calls need no particular order.
 */
#include "services/frames/matrix4.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvx {
namespace {

// Bounds of |a| within which angles_from_matrix divides by cos a rather than sin a, so that the
// divisor stays at least sin(pi/4) away from zero (radians).
constexpr double kQuarterPi = 0.785398163397448;
constexpr double kThreeQuarterPi = 2.356194490192345;

// Determinant of the 3x3 minor of m without row `row` and column `col`, in double precision.
double minor3(ConstMatrixRef m, int row, int col) {
  // r and c list the three kept indices in ascending order: leaving out row 1 gives r = {0, 2, 3}.
  int r[3];
  int c[3];
  for (int i = 0, k = 0; i < 4; ++i)
    if (i != row) r[k++] = i;
  for (int j = 0, k = 0; j < 4; ++j)
    if (j != col) c[k++] = j;
  auto at = [&](int i, int j) { return static_cast<double>(m[4 * r[i] + c[j]]); };
  return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
         at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
         at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

// A positive angle turns y towards z: the row vector (0, 1, 0) becomes (0, cos a, sin a).
Matrix4 rotation_x(double a) {
  Matrix4 r = identity_matrix();
  r[5] = static_cast<float>(std::cos(a));
  r[6] = static_cast<float>(std::sin(a));
  r[9] = -static_cast<float>(std::sin(a));
  r[10] = static_cast<float>(std::cos(a));
  return r;
}

// A positive angle turns z towards x, so the minus sign is in row 0 here: (0, 0, 1) becomes (sin
// b, 0, cos b).
Matrix4 rotation_y(double b) {
  Matrix4 r = identity_matrix();
  r[0] = static_cast<float>(std::cos(b));
  r[2] = -static_cast<float>(std::sin(b));
  r[8] = static_cast<float>(std::sin(b));
  r[10] = static_cast<float>(std::cos(b));
  return r;
}

Matrix4 rotation_z(double c) {
  Matrix4 r = identity_matrix();
  r[0] = static_cast<float>(std::cos(c));
  r[1] = static_cast<float>(std::sin(c));
  r[4] = -static_cast<float>(std::sin(c));
  r[5] = static_cast<float>(std::cos(c));
  return r;
}

bool divide_by_cosine(double a) {
  const double abs_a = std::fabs(a);
  return abs_a <= kQuarterPi || abs_a >= kThreeQuarterPi;
}

}  // namespace

Matrix4 identity_matrix() {
  Matrix4 m{};
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  return m;
}

void set_identity(MatrixRef m) {
  const Matrix4 id = identity_matrix();
  std::copy(id.begin(), id.end(), m.begin());
}

void copy_matrix(ConstMatrixRef source, MatrixRef destination) {
  std::copy(source.begin(), source.end(), destination.begin());
}

// With row vectors, the product applies a first and then b.
void multiply_matrix(ConstMatrixRef a, ConstMatrixRef b, MatrixRef out) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k)
        sum += static_cast<double>(a[4 * i + k]) * static_cast<double>(b[4 * k + j]);
      r[4 * i + j] = static_cast<float>(sum);
    }
  }
  std::copy(r.begin(), r.end(), out.begin());
}

Status invert_matrix(ConstMatrixRef m, MatrixRef out) {
  // adj[i][j] = (-1)^(i+j) x minor(j, i); adj[3][3] = minor(3, 3) is the determinant of the
  // upper-left 3x3 block, which equals det(m) when m is affine.
  double adj[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) adj[4 * i + j] = ((i + j) % 2 == 0 ? 1.0 : -1.0) * minor3(m, j, i);
  // Dividing by this element makes element 15 of the result exactly 1.
  const double last = adj[15];
  if (last == 0.0 || !std::isfinite(last)) return KF_FAIL;
  Matrix4 r;
  for (int k = 0; k < 16; ++k) {
    const double q = adj[k] / last;
    // The range is checked before the cast, because converting a double beyond float's range is
    // undefined. Both failure returns leave out untouched.
    if (!std::isfinite(q) || std::fabs(q) > std::numeric_limits<float>::max()) return KF_FAIL;
    r[k] = static_cast<float>(q);
  }
  std::copy(r.begin(), r.end(), out.begin());
  return KF_OK;
}

void transform_point(ConstVecRef in, ConstMatrixRef m, VecRef out) {
  // The coordinates are saved first so that out may be the same vector as in. The fourth column of
  // m is not used, so there is no perspective division.
  const float x = in[0], y = in[1], z = in[2];
  out[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
  out[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
  out[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

void transform_vector(ConstVecRef in, ConstMatrixRef m, VecRef out) {
  const float x = in[0], y = in[1], z = in[2];
  out[0] = x * m[0] + y * m[4] + z * m[8];
  out[1] = x * m[1] + y * m[5] + z * m[9];
  out[2] = x * m[2] + y * m[6] + z * m[10];
}

void vector_add(VecRef a, ConstVecRef b) {
  for (int k = 0; k < 3; ++k) a[k] += b[k];
}

void vector_sub(VecRef a, ConstVecRef b) {
  for (int k = 0; k < 3; ++k) a[k] -= b[k];
}

// Boxes are stored as min and max pairs per axis. One corner is transformed as a point and the
// three edges as vectors, which gives the bounds of all eight corners without transforming each.
void transform_box(std::span<const float, 6> in, ConstMatrixRef m, std::span<float, 6> out) {
  const Vec3 corner_in{in[0], in[2], in[4]};
  const Vec3 edges_in[3] = {
      {in[1] - in[0], 0.0f, 0.0f}, {0.0f, in[3] - in[2], 0.0f}, {0.0f, 0.0f, in[5] - in[4]}};
  Vec3 corner;
  transform_point(corner_in, m, corner);
  Vec3 low = corner;
  Vec3 high = corner;
  for (const Vec3& e : edges_in) {
    Vec3 d;
    transform_vector(e, m, d);
    // A negative component lowers the minimum and any other raises the maximum. For x from 0 to 2
    // with m[0] = -1 and no translation, the corner is 0 and d[0] = -2, giving -2 to 0.
    for (int k = 0; k < 3; ++k) (d[k] < 0.0f ? low[k] : high[k]) += d[k];
  }
  for (int k = 0; k < 3; ++k) {
    out[2 * k] = low[k];
    out[2 * k + 1] = high[k];
  }
}

// Each factor is multiplied on the right, so the effect of p comes first, then the turns about x,
// y and z.
void rotation_from_angles(MatrixRef p, double a, double b, double c) {
  multiply_matrix(p, rotation_x(a), p);
  multiply_matrix(p, rotation_y(b), p);
  multiply_matrix(p, rotation_z(c), p);
}

// The variant reads a product built in the order x, y, z, as rotation_from_angles does from the
// identity; the other branch reads the order z, y, x.
void angles_from_matrix(ConstMatrixRef m, double& a, double& b, double& c, bool variant) {
  if (variant) {
    a = std::atan2(m[6], m[10]);
    // m[10] is cos a * cos b and m[6] is sin a * cos b, so either quotient recovers cos b; the
    // larger divisor is chosen. At a = pi/2, that is sin a = 1.
    const double t = divide_by_cosine(a) ? m[10] / std::cos(a) : m[6] / std::sin(a);
    b = std::atan2(-m[2], t);
    c = std::atan2(m[1], m[0]);
  } else {
    a = std::atan2(-m[9], m[10]);
    const double t = divide_by_cosine(a) ? m[10] / std::cos(a) : -m[9] / std::sin(a);
    b = std::atan2(m[8], t);
    c = std::atan2(-m[4], m[0]);
  }
}

bool nearly_equal(double a, double b) {
  // The tolerance is relative to a, so swapping the arguments can change the answer near the
  // limit.
  if (std::fabs(a) >= kGeometryTolerance)
    return std::fabs(a - b) < std::fabs(a) * kGeometryTolerance;
  return std::fabs(b) < kGeometryTolerance;
}

bool matrix_equal(const float* a, const float* b) {
  // A null pointer compares unequal, even to another null pointer.
  if (a == nullptr || b == nullptr) return false;
  for (int k = 0; k < 16; ++k)
    if (!nearly_equal(a[k], b[k])) return false;
  return true;
}

bool equal4(std::span<const float, 4> a, std::span<const float, 4> b) {
  // The tolerance is absolute here, unlike in nearly_equal. The negated test makes a NaN count as
  // different.
  for (int k = 0; k < 4; ++k)
    if (!(std::fabs(static_cast<double>(a[k]) - b[k]) < kGeometryTolerance)) return false;
  return true;
}

bool equal6(std::span<const float, 6> a, std::span<const float, 6> b) {
  for (int k = 0; k < 6; ++k)
    if (!(std::fabs(static_cast<double>(a[k]) - b[k]) < kGeometryTolerance)) return false;
  return true;
}

}  // namespace kvx

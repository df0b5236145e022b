// 4x4 matrix geometry on 32-bit floats: identity, product, inverse of an affine matrix,
// transforms of points, directions and boxes, rotations from angles and back, and tolerant
// comparisons.
//
// A matrix is 16 floats stored row by row, M[4i + j] in row i, column j. Points and directions
// are row vectors multiplied on the left:
//   x' = x M[0] + y M[4] + z M[8]  + M[12]
//   y' = x M[1] + y M[5] + z M[9]  + M[13]
//   z' = x M[2] + y M[6] + z M[10] + M[14]
// and a direction uses the same rule without the M[12], M[13], M[14] terms. An affine matrix has
// M[3] = M[7] = M[11] = 0 and M[15] = 1. The product A x B therefore applies A first, then B.
//
// A box is six floats: xmin, xmax, ymin, ymax, zmin, zmax.
//
// Every output may be the same array as an input.
#pragma once

#include <array>
#include <span>

#include "services/base/status.h"

namespace kvx {

using Matrix4 = std::array<float, 16>;
using Vec3 = std::array<float, 3>;
using Box6 = std::array<float, 6>;

using MatrixRef = std::span<float, 16>;
using ConstMatrixRef = std::span<const float, 16>;
using VecRef = std::span<float, 3>;
using ConstVecRef = std::span<const float, 3>;

// Tolerance of every comparison of this module (relative in nearly_equal, absolute in equal4 and
// equal6), in the units of the compared values.
inline constexpr double kGeometryTolerance = 1e-6;

// The identity matrix as a value.
Matrix4 identity_matrix();

void set_identity(MatrixRef m);
void copy_matrix(ConstMatrixRef source, MatrixRef destination);

// out = A x B, each element summed in double precision.
void multiply_matrix(ConstMatrixRef a, ConstMatrixRef b, MatrixRef out);

// out = the adjugate of m (signed 3x3 cofactors, transposed) divided element by element by the
// adjugate's last element, which for an affine matrix is its determinant: out is the inverse.
// KF_OK, or KF_FAIL with out untouched when that element is zero or the quotient is not finite
// (a singular matrix has no inverse).
Status invert_matrix(ConstMatrixRef m, MatrixRef out);

void transform_point(ConstVecRef in, ConstMatrixRef m, VecRef out);
void transform_vector(ConstVecRef in, ConstMatrixRef m, VecRef out);

// a = a + b and a = a - b.
void vector_add(VecRef a, ConstVecRef b);
void vector_sub(VecRef a, ConstVecRef b);

// The axis-aligned box around the image of the box: the corner (xmin, ymin, zmin) is transformed
// as a point, the three edges as directions; each output minimum is the corner's coordinate plus
// the negative edge components, each maximum the corner's coordinate plus the positive ones.
void transform_box(std::span<const float, 6> in, ConstMatrixRef m, std::span<float, 6> out);

// P = P x Rx(a) x Ry(b) x Rz(c) (angles in radians), P not reset first, where
//   Rx(a): M[5] = cos a, M[6] = sin a, M[9] = -sin a, M[10] = cos a;
//   Ry(b): M[0] = cos b, M[2] = -sin b, M[8] = sin b, M[10] = cos b;
//   Rz(c): M[0] = cos c, M[1] = sin c, M[4] = -sin c, M[5] = cos c;
// every other element as in the identity.
void rotation_from_angles(MatrixRef p, double a, double b, double c);

// The angles of a rotation matrix. With `variant` set it undoes rotation_from_angles on the
// identity (Rx(a) x Ry(b) x Rz(c)); with it clear, the product in the other order,
// Rz(c) x Ry(b) x Rx(a).
void angles_from_matrix(ConstMatrixRef m, double& a, double& b, double& c, bool variant);

// True when |a - b| < |a| x 1e-6 for |a| >= 1e-6, else when |b| < 1e-6.
bool nearly_equal(double a, double b);
// True when all 16 pairs are nearly_equal; false when either matrix is missing (null).
bool matrix_equal(const float* a, const float* b);
inline bool matrix_equal(ConstMatrixRef a, ConstMatrixRef b) {
  return matrix_equal(a.data(), b.data());
}
// True when every pair differs by less than 1e-6.
bool equal4(std::span<const float, 4> a, std::span<const float, 4> b);
bool equal6(std::span<const float, 6> a, std::span<const float, 6> b);

}  // namespace kvx

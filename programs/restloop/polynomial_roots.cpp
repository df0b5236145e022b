// Real roots of cubics, quadratics and linear equations.
#include "programs/restloop/polynomial_roots.h"

#include <algorithm>
#include <cmath>

#include "programs/restloop/version_stamps.h"
#include "progsvc/protocol/error_protocol.h"

namespace kvx::restloop {
namespace {

inline constexpr float kPi = 3.14159265f;

}  // namespace

// The sign is split off because std::pow gives NaN for a negative base with a fractional exponent.
float cube_root(float x) {
  const float third = 1.0f / 3.0f;
  if (x > 0.0f) return std::pow(x, third);
  if (x < 0.0f) return -std::pow(-x, third);
  return 0.0f;
}

Roots solve_quadratic(float a, float b, float c) {
  Roots r;
  if (a != 0.0f) {
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) {
      r.count = 0;
    } else if (disc == 0.0f) {
      r.count = 1;
      r.values[0] = -b / (2.0f * a);
    } else {
      const float s = std::sqrt(disc);
      r.count = 2;
      // For a > 0 the larger root comes first: 1, -3, 2 gives disc = 1 and roots 2, 1. A negative
      // a reverses the order.
      r.values[0] = (s - b) / (2.0f * a);
      r.values[1] = (-b - s) / (2.0f * a);
    }
  } else if (b != 0.0f) {
    r.count = 1;
    r.values[0] = -c / b;
  } else {
    r.count = -1;
  }
  return r;
}

Roots solve_cubic(float a, float b, float c, float d) {
  // Stored before the a = 0 return, so a quadratic solved through here leaves the stamp too.
  store_program_identification(kStampPoly23);
  if (a == 0.0f) return solve_quadratic(b, c, d);
  const float A = b / a;
  const float B = c / a;
  const float C = d / a;
  // Substituting x = t - A/3 removes the squared term and leaves t^3 + p t + q = 0; shift undoes
  // this at the end. For 1, -6, 11, -6: p = -1, q = 0, phi = pi/2, and the roots come out as 3, 1,
  // 2.
  const float p = B - A * A / 3.0f;
  const float q = 2.0f * A * A * A / 27.0f - A * B / 3.0f + C;
  const float D = q * q / 4.0f + p * p * p / 27.0f;
  const float shift = A / 3.0f;
  Roots r;
  if (D > 0.0f) {
    const float m = std::sqrt(D);
    const float u = cube_root(m - q / 2.0f);
    const float v = cube_root(-q / 2.0f - m);
    r.count = 1;
    r.values[0] = u + v - shift;
    return r;
  }
  // D <= 0 needs p <= 0, since q^2/4 is not negative, so the root is taken of a value that is not
  // negative.
  const float m = std::sqrt(-(p * p * p) / 27.0f);
  r.count = 3;
  if (m == 0.0f) {
    r.values = {-shift, -shift, -shift};
    return r;
  }
  const float cosine = std::clamp(-(q / 2.0f) / m, -1.0f, 1.0f);
  const float phi = std::acos(cosine);
  const float radius = 2.0f * cube_root(m);
  r.values[0] = radius * std::cos(phi / 3.0f) - shift;
  r.values[1] = radius * std::cos(phi / 3.0f + 2.0f * kPi / 3.0f) - shift;
  r.values[2] = radius * std::cos(phi / 3.0f + 4.0f * kPi / 3.0f) - shift;
  return r;
}

}  // namespace kvx::restloop

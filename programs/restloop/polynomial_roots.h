// Polynomial roots (module poly23): real roots of polynomials of degree 3, 2 and 1 with 32-bit
// float coefficients. Intermediate values are 32-bit floats between the steps.
//
// Cubic a x^3 + b x^2 + c x + d, a != 0: A = b/a, B = c/a, C = d/a; p = B - A^2/3;
// q = 2 A^3/27 - A B/3 + C; D = q^2/4 + p^3/27. D > 0: one root u + v - A/3 with m = sqrt(D),
// u = cbrt(m - q/2), v = cbrt(-q/2 - m). Otherwise three (Viete): m = sqrt(-p^3/27),
// phi = arccos(-(q/2)/m), r = 2 cbrt(m), roots r cos(phi/3 + 2 pi k/3) - A/3 for k = 0, 1, 2, not
// sorted. The arccos argument is clamped to [-1, 1] (rounding can push it out); m = 0 (p = q = 0,
// a triple root) gives -A/3 three times. a = 0 solves the quadratic b x^2 + c x + d.
#pragma once

#include <array>

namespace kvx::restloop {

struct Roots {
  std::array<float, 3> values{};  // roots 1..count
  int count = 0;                  // -1: no equation (all coefficients of the quadratic 0)
};

// Stores the poly23 stamp as the program identification first.
Roots solve_cubic(float a, float b, float c, float d);
// a != 0: disc = b^2 - 4 a c; disc < 0 none; disc (as a float) 0 one root -b/(2a); otherwise
// (sqrt(disc) - b)/(2a) and (-b - sqrt(disc))/(2a). a = 0, b != 0: -c/b. a = b = 0: count -1.
Roots solve_quadratic(float a, float b, float c);
// x^(1/3) for x > 0 (the exponent the float nearest 1/3), -((-x)^(1/3)) for x < 0, 0 for 0.
float cube_root(float x);

}  // namespace kvx::restloop

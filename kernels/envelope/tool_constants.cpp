// Derivation of the tool constants of an envelope run.
#include "kernels/envelope/tool_constants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kvx::envelope {

// Derives the radii, chord lengths and angle tables that the envelope computation works with, for
// a stock tool and for a skin tool. Both derivations raise small radii to 0.2, then fill one
// shared angle table routine's output and the kernel constants from the adjusted values. The
// integer conversion truncates toward zero, saturates at the int limits and maps NaN to 0, because
// a plain cast of such values is undefined in C++.
int fortran_int(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

namespace {

// The angle step, the count and the table of a circle of radius `inner` + `gap` whose chords stay
// outside radius `inner`.
void fill_angles(ToolConstants& tc, float inner, float outer, bool upper_half_circle) {
  const float pi = 2.0f * std::asin(1.0f);
  // A chord spanning this step on the outer circle touches the inner one at its middle. With 0.96
  // and 1.0 the step is about 32.52 degrees, the count 7.53 truncates to 7, and the angles run
  // from 0 to 195.12.
  tc.angle_step = 2.0f * std::acos(inner / outer) * 180.0f / pi;
  const float count = (180.0f + 2.0f * tc.angle_step) / tc.angle_step;
  // When inner / outer rounds to 1 the step is 0 and the count infinite; the tables then stay
  // empty.
  tc.angle_count = std::isfinite(count) ? std::max(fortran_int(count), 0) : 0;
  tc.angle_sin.resize(static_cast<std::size_t>(tc.angle_count));
  tc.angle_cos.resize(static_cast<std::size_t>(tc.angle_count));
  for (int k = 0; k < tc.angle_count; ++k) {
    const float a = upper_half_circle ? static_cast<float>(k) * tc.angle_step * pi / 180.0f
                                      : pi + static_cast<float>(k) * tc.angle_step * pi / 180.0f;
    tc.angle_sin[static_cast<std::size_t>(k)] = std::sin(a);
    tc.angle_cos[static_cast<std::size_t>(k)] = std::cos(a);
  }
}

}  // namespace

ToolConstants derive_stock_tool(float R1, float R2, float allowance, bool upper_half_circle) {
  ToolConstants tc;
  // Uses R1 before allowance and minimum are applied: R1 = 0.2, R2 = 5 gives 4.8, while zero stays
  // zero.
  if (R2 != 0.0f) R2 = R2 - R1;
  R1 = R1 + allowance;
  tc.header_radius = R1;
  if (R1 < 0.2f) R1 = 0.2f;
  tc.R1 = R1;
  tc.R2 = R2;
  tc.rs = R1 + 0.04f;
  const float outer = R1 + 0.04f;
  const float depth = R1 + 0.01f;
  tc.chord_step = 2.0f * std::sqrt(outer * outer - depth * depth);
  tc.long_move = 4.0f * tc.chord_step;
  fill_angles(tc, R2 + R1, R2 + R1 + 0.04f, upper_half_circle);
  tc.kernel.R2 = R2;
  tc.kernel.K = R2 + R1 + 0.038f;
  tc.kernel.K2 = tc.kernel.K * tc.kernel.K;
  tc.kernel.rs = tc.rs;
  tc.kernel.rs2 = outer * outer;
  return tc;
}

ToolConstants derive_skin_tool(float r) {
  ToolConstants tc;
  tc.header_radius = r;
  if (r < 0.2f) r = 0.2f;
  tc.R1 = r;
  tc.R2 = 0.0f;
  tc.rs = r + 0.02f;
  const float outer = r + 0.02f;
  tc.chord_step = 2.0f * std::sqrt(outer * outer - r * r);
  tc.long_move = 1000000.0f;
  fill_angles(tc, r, r + 0.02f, false);
  tc.kernel.R2 = 0.0f;
  tc.kernel.K = r + 0.018f;
  tc.kernel.K2 = tc.kernel.K * tc.kernel.K;
  tc.kernel.rs = tc.rs;
  tc.kernel.rs2 = outer * outer;
  return tc;
}

float band_width(float p) {
  // The sign of p is dropped: -2 gives 200, and 0.5 gives 50, raised to 100.
  const float w = 100.0f * std::fabs(p);
  return w < 100.0f ? 100.0f : w;
}

}  // namespace kvx::envelope

// The tool constants of an envelope run, derived once from the tool parameters: the radii, the
// chord step of the spheres, the angle table of the cross-sections and the constants of the
// envelope kernels. Everything is REAL (float) arithmetic in the order given below.
//
// stockenv (R1 ball or corner radius, R2 outer radius of a torus, 0 for a ball, a allowance):
//   1. R2 := R2 - R1 when R2 is not zero (either zero); then R1 := R1 + a.
//   2. header radius := R1 (before the clamp; possibly negative).
//   3. R1 := 0.2 when R1 < 0.2.
//   4. rs := R1 + 0.04 (every sphere and cross-section circle); chord step
//      c := 2 sqrt((R1 + 0.04)^2 - (R1 + 0.01)^2): the chord of the sphere at depth 0.03, so
//      that spheres one chord apart leave ridges no higher than 0.03; a move is long beyond 4c.
//   5. pi := 2 asin(1); angle step D := 2 acos((R2 + R1) / (R2 + R1 + 0.04)) * 180 / pi degrees
//      (the step at which the chord of a circle of radius R2 + rs stays 0.04 outside R2 + R1);
//      angle count n := INT((180 + 2D) / D), so the n angles span at least a half circle.
//   6. angle table a_k = (k - 1) D pi / 180, k = 1..n (grid mode, upper half circle), or
//      pi + (k - 1) D pi / 180 (adaptive mode, lower half circle). Sized from n, whatever n is.
//   7. kernel constants K = R2 + R1 + 0.038, K^2, rs, rs^2.
// skinenv (ball radius r, R2 = 0): header r; r := 0.2 when below; rs := r + 0.02;
//   c := 2 sqrt((r + 0.02)^2 - r^2); D := 2 acos(r / (r + 0.02)) * 180 / pi; n as above with the
//   lower half circle; K = r + 0.018; every move is short.
// INT truncates toward zero; a NaN or infinite quotient (a tool so large that the ratio rounds to
// 1) gives 0 angles.
//
// A negative R2 after step 1 (an outer radius below the corner radius) is a ball everywhere:
// the kernels treat R2 > 0 as a torus and anything else as a ball.
#pragma once

#include <vector>

namespace kvx::envelope {

// The constants the envelope kernels read.
struct EnvelopeTool {
  float R2 = 0.0f;  // torus when > 0
  float K = 0.0f;   // reach of a torus from its axis, R2 + R1 + 0.038
  float K2 = 0.0f;  // K^2
  float rs = 0.0f;  // sphere (tube) radius
  float rs2 = 0.0f;
};

struct ToolConstants {
  float header_radius = 0.0f;  // the radius of the profile file's header
  float R1 = 0.0f;             // after the allowance and the clamp
  float R2 = 0.0f;             // distance from the tool axis to the centre of the corner
  float rs = 0.0f;
  float chord_step = 0.0f;
  float long_move = 0.0f;        // a move longer than this is a long move
  float angle_step = 0.0f;       // D, degrees
  int angle_count = 0;           // n
  std::vector<float> angle_sin;  // n entries
  std::vector<float> angle_cos;
  EnvelopeTool kernel;
};

// INT of a REAL: truncation toward zero; NaN gives 0, values beyond the INTEGER range its bound.
int fortran_int(float v);

ToolConstants derive_stock_tool(float R1, float R2, float allowance, bool upper_half_circle);
// skinenv: the lower half circle; the long-move length is 1,000,000 (no move of a scan is long).
ToolConstants derive_skin_tool(float r);

// Band width W := 100 |p|, at least 100.
float band_width(float p);

}  // namespace kvx::envelope

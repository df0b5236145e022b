// The profile writers: they sample the envelope of one section line (envelope_sweep.h) and give
// the line's profile, the points the profile file receives for it (profile_file.h).
//
// Grid writer (`sortie`, upper envelope): samples at start, start + L, start + 2L, ... while the
// sample lies within the range widened by the per-line set-up (end + 0.02); every line is
// written, also one without points.
// Adaptive writer (lower envelope): steps 1.0 ahead of its last accepted point and halves the
// interval towards it while the midpoint leaves the chord by more than 0.04 or the two half
// changes are unequal (their ratio below 0.8, or the larger above 1.0), down to a span of 0.01;
// then thins the points, trims the no-material heights at both ends and drops a line that keeps
// fewer than 2 points.
// A height beyond 90000 in magnitude (no record reaches the sample) becomes the no-material
// height H. A line that needs more than the profile-point capacity stops the run ("sortie").
#pragma once

#include <cstdint>
#include <vector>

#include "kernels/envelope/envelope_profiles.h"
#include "kernels/envelope/envelope_sweep.h"
#include "kernels/envelope/tool_constants.h"

namespace kvx::envelope {

// The points of one line, positions and heights.
struct ProfilePoints {
  std::vector<float> s;
  std::vector<float> h;
  std::size_t size() const { return s.size(); }
};

// The profile of one section line as the profile file receives it: nothing (written false), or
// the line start record t, the points in order and the line end record.
struct ProfileLine {
  bool written = false;
  float t = 0.0f;
  ProfilePoints points;
};

// What a writer needs beside the line's records.
struct WriterCall {
  float t = 0.0f;
  float start = 0.0f;  // profile range; both widened in place by the per-line set-up
  float end = 0.0f;
  float margin = 0.1f;
  float L = 0.0f;  // grid step, or the length limit of the second output thinning
  float H = 0.0f;  // no-material height
  bool debug = false;
};

// (y - y1)^2 when |y2 - y1| < 0.001; else the squared distance from (x, y) to the straight line
// through (x1, y1) and (x2, y2).
float measure_sqdist_to_chord(float x1, float y1, float x2, float y2, float x, float y);

// Polyline thinning: from each anchor (the first point, then each point kept), the run grows to
// point j until j or the anchor lies beyond 90000, the run exceeds `run_limit` points, the turn
// at j - 1 exceeds 0.15 (when `turn_test`), or a point strictly between anchor and j lies
// farther than the tolerance from their chord; j - 1 is then kept and becomes the anchor. The
// squared tolerance becomes 1e-6 once the run's path length (sum of |ds| + |dh| from the anchor)
// exceeds `length_limit`. The first and last points are kept; kept points move to the front.
void thin_polyline(ProfilePoints& points, float tolerance, float length_limit, int run_limit,
                   bool turn_test);

// The grid writer on a line whose records fill `sweep`: upper envelope.
ProfileLine grid_writer(LineSweep& sweep, const EnvelopeTool& tool, const Capacities& caps,
                        const WriterConstants& writer, WriterCall& call);

// The adaptive writer: lower envelope, then write_profile_line.
ProfileLine adaptive_writer(LineSweep& sweep, const EnvelopeTool& tool, const Capacities& caps,
                            const WriterConstants& writer, WriterCall& call);

// The output of the adaptive writer: the capacity check, two thinnings ((0.01, 2.0), then
// (margin / 2, L)), the trim of heights beyond 90000 at both ends; direction -1 reverses the
// kept points. Nothing is written when fewer than 2 points remain.
ProfileLine write_profile_line(float t, int direction, ProfilePoints points, float margin, float L,
                               const Capacities& caps, const WriterConstants& writer);

}  // namespace kvx::envelope

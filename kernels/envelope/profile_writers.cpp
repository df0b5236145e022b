// The grid and adaptive profile writers, polyline thinning and the chord distance.
#include "kernels/envelope/profile_writers.h"

#include <cmath>
#include <limits>
#include <utility>

#include "kernels/envelope/overflow_stops.h"
#include "progsvc/numio/text_records.h"

namespace kvx::envelope {

namespace {

// Heights and positions beyond this are no-material marks.
constexpr float kNoMaterial = 90000.0f;
// skinenv: the height of a sample beyond the widened range end (trimmed from the line's end).
constexpr float kBeyondEnd = 99999.0f;
// skinenv: the next forward step is twice the accepted interval plus this, at most the base step.
constexpr float kForwardExtra = 0.01f;
// A chord whose height change is below this is level: the distance is the height difference.
constexpr float kLevelChord = 0.001f;
// Thinning: a turn of more than this (radians) ends a run.
constexpr float kTurnLimit = 0.15f;
// Squared tolerance of a run longer than its length limit.
constexpr float kLongRunTolerance2 = 1e-6f;
// The adaptive writer refines an interval while it is longer than this...
constexpr float kFinestSpan = 0.01f;
// ...and the two half changes have a ratio below this (both below kFlatChange count as equal).
constexpr float kEqualRatio = 0.8f;
constexpr float kFlatChange = 0.02f;
// The output thinning of the adaptive writer.
constexpr float kOutputTolerance = 0.01f;
constexpr float kOutputLength = 2.0f;

float material_height(float h, float H) { return std::fabs(h) > kNoMaterial ? H : h; }

// atan of dh / ds as IEEE arithmetic gives it, with the zero denominator spelt out:
// +-pi/2 for a vertical step, NaN (every comparison false) for a repeated point.
float slope_angle(float ds, float dh) {
  if (ds == 0.0f) {
    if (dh > 0.0f) return std::atan(std::numeric_limits<float>::infinity());
    if (dh < 0.0f) return std::atan(-std::numeric_limits<float>::infinity());
    return std::numeric_limits<float>::quiet_NaN();
  }
  return std::atan(dh / ds);
}

void store_point(ProfilePoints& points, const Capacities& caps, float s, float h) {
  const std::int64_t next = static_cast<std::int64_t>(points.size()) + 1;
  if (next > caps.profile_points) stop_profile_point_overflow(next);
  points.s.push_back(s);
  points.h.push_back(h);
}

}  // namespace

float measure_sqdist_to_chord(float x1, float y1, float x2, float y2, float x, float y) {
  if (std::fabs(y2 - y1) < kLevelChord) return (y - y1) * (y - y1);
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  const float cross = dx * (y - y1) - dy * (x - x1);
  return cross * cross / (dx * dx + dy * dy);
}

void thin_polyline(ProfilePoints& points, float tolerance, float length_limit, int run_limit,
                   bool turn_test) {
  const std::size_t count = points.size();
  if (count <= 1) return;
  const std::vector<float>& s = points.s;
  const std::vector<float>& h = points.h;
  const auto step = [&](std::size_t j) {
    return std::fabs(s[j] - s[j - 1]) + std::fabs(h[j] - h[j - 1]);
  };
  std::vector<std::size_t> kept{0};
  std::size_t anchor = 0;
  float path = step(1);
  std::size_t j = anchor + 2;
  while (j < count) {
    const float turn = std::fabs(slope_angle(s[j - 1] - s[j - 2], h[j - 1] - h[j - 2]) -
                                 slope_angle(s[j] - s[j - 1], h[j] - h[j - 1]));
    const std::size_t run = j - anchor;
    path = path + step(j);
    const float tolerance2 = path <= length_limit ? tolerance * tolerance : kLongRunTolerance2;
    bool brk = s[j] > kNoMaterial || s[anchor] > kNoMaterial ||
               run > static_cast<std::size_t>(run_limit) || (turn_test && turn > kTurnLimit);
    for (std::size_t i = anchor + 1; !brk && i < j; ++i) {
      if (measure_sqdist_to_chord(s[anchor], h[anchor], s[j], h[j], s[i], h[i]) > tolerance2) {
        brk = true;
      }
    }
    if (brk) {
      anchor = j - 1;
      kept.push_back(anchor);
      path = step(anchor + 1);
      j = anchor + 2;
    } else {
      ++j;
    }
  }
  if (kept.back() != count - 1) kept.push_back(count - 1);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    points.s[k] = points.s[kept[k]];
    points.h[k] = points.h[kept[k]];
  }
  points.s.resize(kept.size());
  points.h.resize(kept.size());
}

ProfileLine grid_writer(LineSweep& sweep, const EnvelopeTool& tool, const Capacities& caps,
                        const WriterConstants& writer, WriterCall& call) {
  const LineStart st = start_line_sweep(sweep, call.t, call.start, call.end, writer, call.debug);
  ProfileLine line;
  line.written = true;
  line.t = call.t;
  float s = st.s;
  while (s <= st.upper_bound) {
    const float h = material_height(envelope_height(sweep, tool, caps, writer, s, true), call.H);
    if (s > call.end) break;
    store_point(line.points, caps, s, h);
    const float next = s + call.L;
    if (!(next > s)) break;  // a step that does not advance ends the line
    s = next;
  }
  return line;
}

ProfileLine adaptive_writer(LineSweep& sweep, const EnvelopeTool& tool, const Capacities& caps,
                            const WriterConstants& writer, WriterCall& call) {
  const LineStart st = start_line_sweep(sweep, call.t, call.start, call.end, writer, call.debug);
  ProfilePoints points;
  float s = st.s;
  int state = 0;
  float sA = 0.0f, hA = 0.0f, sB = 0.0f, hB = 0.0f;
  bool saved = false;
  float sSaved = 0.0f, hSaved = 0.0f;
  // skinenv: the step to the next far end follows the last accepted interval.
  float forward = st.base_step;
  while (s <= st.upper_bound) {
    float h = material_height(envelope_height(sweep, tool, caps, writer, s, false), call.H);
    if (writer.mark_beyond_end && s > call.end) h = kBeyondEnd;
    if (state == 0) {
      store_point(points, caps, s, h);
      sA = s;
      hA = h;
      state = 1;
      s = s + forward;
    } else if (state == 1) {
      sB = s;
      hB = h;
      s = (sA + s) / 2.0f;
      state = 2;
    } else {
      const float sM = s;
      const float hM = h;
      if (static_cast<std::int64_t>(points.size()) > caps.thinning_threshold) {
        thin_polyline(points, writer.sample_thin_tolerance, writer.sample_thin_length,
                      writer.thin_run_limit, writer.thin_turn_test);
        if (writer.second_sample_thin &&
            static_cast<std::int64_t>(points.size()) > writer.second_thin_above) {
          thin_polyline(points, writer.second_thin_tolerance, writer.second_thin_length,
                        writer.thin_run_limit, writer.thin_turn_test);
        }
      }
      const float d2 = measure_sqdist_to_chord(sA, hA, sB, hB, sM, hM);
      const float dA = std::fabs(hA - hM);
      const float dB = std::fabs(hB - hM);
      const float big = dA > dB ? dA : dB;
      const float small = dA > dB ? dB : dA;
      float ratio = big >= kFlatChange ? small / big : 1.0f;
      if (big > writer.ratio_big_limit) ratio = 0.0f;
      // A midpoint that rounds onto an end of its interval cannot split it further.
      const bool splits = sM != sA && sM != sB;
      if ((d2 > st.chord_tolerance2 || ratio < kEqualRatio) && std::fabs(sA - sB) > kFinestSpan &&
          splits) {
        saved = true;
        sSaved = sB;
        hSaved = hB;
        sB = sM;
        hB = hM;
        s = (sA + sM) / 2.0f;
      } else {
        store_point(points, caps, sM, hM);
        store_point(points, caps, sB, hB);
        const float sAccepted = sA;
        sA = sB;
        hA = hB;
        if (saved) {
          sB = sSaved;
          hB = hSaved;
          saved = false;
          s = (sA + sB) / 2.0f;
        } else {
          if (writer.forward_step_follows) {
            const float next = 2.0f * std::fabs(sA - sAccepted) + kForwardExtra;
            forward = next < st.base_step ? next : st.base_step;
          }
          s = sA + forward;
          state = 1;
          if (!(s > sA)) break;  // the position no longer advances: the line ends here
        }
      }
    }
  }
  if (call.debug) numio::console_list({" sortie : ", static_cast<std::int32_t>(points.size())});
  return write_profile_line(call.t, 0, std::move(points), call.margin, call.L, caps, writer);
}

ProfileLine write_profile_line(float t, int direction, ProfilePoints points, float margin, float L,
                               const Capacities& caps, const WriterConstants& writer) {
  if (static_cast<std::int64_t>(points.size()) > caps.profile_points) {
    stop_profile_point_overflow(static_cast<std::int64_t>(points.size()));
  }
  if (writer.two_output_thinnings) {
    thin_polyline(points, kOutputTolerance, kOutputLength, writer.thin_run_limit,
                  writer.thin_turn_test);
    thin_polyline(points, margin / 2.0f, L, writer.thin_run_limit, writer.thin_turn_test);
  } else {
    thin_polyline(points, writer.output_thin_tolerance, writer.output_thin_length,
                  writer.thin_run_limit, writer.thin_turn_test);
  }
  ProfileLine line;
  line.t = t;
  if (points.size() == 0) return line;
  std::size_t last = points.size() - 1;
  while (std::fabs(points.h[last]) > kNoMaterial && last > 0) --last;
  std::size_t first = 0;
  while (std::fabs(points.h[first]) > kNoMaterial && first < last) ++first;
  if (last - first < 1) return line;
  line.written = true;
  for (std::size_t k = first; k <= last; ++k) {
    const std::size_t i = direction == -1 ? last - (k - first) : k;
    line.points.s.push_back(points.s[i]);
    line.points.h.push_back(points.h[i]);
  }
  return line;
}

}  // namespace kvx::envelope

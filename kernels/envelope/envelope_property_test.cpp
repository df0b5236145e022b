// Property test of the windowed envelope on random moves: random toolpaths of ball, flat and
// torus tools become spheres and patches, are cut by section lines of both directions, and the
// line is sampled as the writers sample it (the adaptive writer: forward at most one base step
// beyond its last accepted point, then midpoints back towards it; the grid writer: a fixed
// step). At every sample the windowed evaluation (compaction, active lists) equals the brute
// force over all records of the line, for the lower and the upper envelope, with the stock and
// the skin capacities and with capacities cut down to the largest counts the line needs; one
// less than that stops the run with the limit's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernels/envelope/envelope_sweep.h"
#include "kernels/envelope/envelope_test_support.h"
#include "kernels/envelope/section_cuts.h"
#include "kernels/envelope/sweep_primitives.h"
#include "kernels/envelope/tool_constants.h"

namespace kvx::envelope {
namespace {

struct Primitives {
  std::vector<Sphere> spheres;
  PatchGrid grid;
  std::vector<PatchHeader> headers;
};

// Random chains of moves in [0, 60]^2 with short and long moves and pen lifts, turned into
// spheres and patches as the drivers do it (short move: spheres one chord apart; long move: a
// patch, thinned for a torus; both ends: spheres).
Primitives random_moves(const ToolConstants& tc, std::mt19937& rng, int moves) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  Primitives out;
  Point3 Q{60 * unit(rng), 60 * unit(rng), 6 * unit(rng) - 3};
  auto sphere_at = [&](const Point3& p) { out.spheres.push_back({p.x, p.y, p.z, tc.rs}); };
  for (int m = 0; m < moves; ++m) {
    if (unit(rng) < 0.05f) Q = {60 * unit(rng), 60 * unit(rng), 6 * unit(rng) - 3};  // pen lift
    const float angle = 6.2831853f * unit(rng);
    const float length = unit(rng) < 0.7f ? tc.long_move * unit(rng) : 30.0f * unit(rng);
    Point3 P{std::clamp(Q.x + length * std::cos(angle), -5.0f, 65.0f),
             std::clamp(Q.y + length * std::sin(angle), -5.0f, 65.0f),
             std::clamp(Q.z + 2.0f * unit(rng) - 1.0f, -3.0f, 3.0f)};
    if (unit(rng) < 0.1f) P.z = Q.z;  // level moves
    const float dx = P.x - Q.x, dy = P.y - Q.y, dz = P.z - Q.z;
    const float dxy2 = dx * dx + dy * dy;
    if (dxy2 >= 0.01f) {
      const float d = std::sqrt(dxy2 + dz * dz);
      if (d > tc.long_move) {
        const PatchBuild b =
            build_move_patch(tc.angle_sin, tc.angle_cos, tc.R2, out.grid, Q, P, tc.rs, true);
        if (b.ok) out.headers.push_back(patch_header(b.box, b.points_per_row, b.first));
      } else {
        const int n = fortran_int(d / tc.chord_step);
        for (int i = 1; i <= n; ++i) {
          const float f = static_cast<float>(i) / static_cast<float>(n + 1);
          sphere_at({Q.x + f * dx, Q.y + f * dy, Q.z + f * dz});
        }
      }
      sphere_at(Q);
    }
    sphere_at(P);
    Q = P;
  }
  return out;
}

constexpr float kStart = -5.0f;
constexpr float kEnd = 65.0f;

// The records of the line at t.
LineSweep cut_line(const Primitives& prim, const ToolConstants& tc, float t, int sens,
                   std::int64_t segment_limit) {
  LineSweep sweep;
  for (const PatchHeader& h : prim.headers) {
    if (!header_reaches_line(h, t, kStart, kEnd, sens)) continue;
    cut_patch_grid(patch_fields(h), t, sens, prim.grid, sweep.segments, segment_limit);
  }
  cut_spheres(prim.spheres, tc.R2, t, sens, sweep.circles);
  return sweep;
}

// The brute force: every record of the line listed.
float brute_height(LineSweep all, const EnvelopeTool& tool, float s, bool upper) {
  orient_segments(all.segments);
  all.segment_list.resize(all.segments.size());
  for (std::size_t i = 0; i < all.segments.size(); ++i) all.segment_list[i] = i;
  all.circle_list.resize(all.circles.size());
  for (std::size_t i = 0; i < all.circles.size(); ++i) all.circle_list[i] = i;
  if (upper) return eval_upper_spheres(all, tool, s, eval_upper_segments(all, s));
  return eval_lower_spheres(all, tool, s, eval_lower_segments(all, s));
}

// Sample positions shaped like the writers': adaptive (random forward steps up to the base step,
// random refinement to midpoints with a saved far end) or a fixed grid step.
std::vector<float> sample_positions(std::mt19937& rng, float base_step, float grid_step) {
  std::vector<float> s;
  if (grid_step > 0.0f) {
    for (float x = kStart; x <= kEnd + 1.0f; x += grid_step) s.push_back(x);
    return s;
  }
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  float A = kStart;
  s.push_back(A);
  while (A <= kEnd + 1.0f) {
    float B = A + base_step * (0.05f + 0.95f * unit(rng));
    s.push_back(B);
    std::vector<float> saved;
    for (;;) {
      const float M = (A + B) / 2.0f;
      s.push_back(M);
      if (unit(rng) < 0.45f && B - A > 0.01f) {
        saved.push_back(B);
        B = M;
        continue;
      }
      A = B;
      if (saved.empty()) break;
      B = saved.back();
      saved.pop_back();
    }
  }
  return s;
}

// The largest counts a line reached.
struct Peaks {
  std::int64_t segment_list = 0;
  std::int64_t circle_list = 0;
  std::int64_t near_circles = 0;
};

// Runs the windowed sweep over the samples and compares it with the brute force; returns the
// peaks of the counts.
Peaks check_line(const LineSweep& records, const EnvelopeTool& tool, const Capacities& caps,
                 const WriterConstants& writer, const std::vector<float>& samples, bool upper,
                 int* mismatches) {
  LineSweep sweep = records;
  float start = kStart, end = kEnd;
  start_line_sweep(sweep, 0.0f, start, end, writer, false);
  Peaks peaks;
  for (float s : samples) {
    const float h = envelope_height(sweep, tool, caps, writer, s, upper);
    peaks.segment_list = std::max<std::int64_t>(peaks.segment_list, sweep.segment_list.size());
    peaks.circle_list = std::max<std::int64_t>(peaks.circle_list, sweep.circle_list.size());
    peaks.near_circles = std::max(peaks.near_circles, sweep.circle_active);
    if (mismatches == nullptr) continue;
    const float b = brute_height(records, tool, s, upper);
    if (h != b) {
      if (++*mismatches <= 5) {
        ADD_FAILURE() << "s " << s << " windowed " << h << " brute force " << b
                      << (upper ? " (upper)" : " (lower)");
      }
    }
  }
  return peaks;
}

struct ToolCase {
  const char* name;
  float R1, R2;
};
const ToolCase kTools[] = {{"ball", 1.0f, 0.0f}, {"flat", 0.1f, 3.0f}, {"torus", 1.0f, 4.0f}};
const float kLines[] = {5.3f, 17.77f, 30.0f, 42.1f, 55.5f};

class WindowedEnvelope : public testing::EnvelopeStopTest,
                         public ::testing::WithParamInterface<ToolCase> {};

TEST_P(WindowedEnvelope, EqualsBruteForceWithStockAndSkinCapacities) {
  const ToolCase tool_case = GetParam();
  const ToolConstants tc = derive_stock_tool(tool_case.R1, tool_case.R2, 0.0f, true);
  std::mt19937 rng(20261226u + static_cast<unsigned>(tool_case.R2 * 10));
  const Primitives prim = random_moves(tc, rng, 3000);
  ASSERT_FALSE(prim.headers.empty());
  int mismatches = 0;
  std::size_t segments = 0, circles = 0, samples_seen = 0;
  for (int sens = 0; sens <= 1; ++sens) {
    for (float t : kLines) {
      const LineSweep records = cut_line(prim, tc, t, sens, 400000);
      segments += records.segments.size();
      circles += records.circles.size();
      for (const auto& [caps, writer] : {std::pair{Capacities::stock(), WriterConstants::stock()},
                                         std::pair{Capacities::skin(), WriterConstants::skin()}}) {
        for (float grid_step : {0.0f, 0.5f, 3.0f}) {
          const std::vector<float> samples = sample_positions(rng, writer.base_step, grid_step);
          samples_seen += samples.size();
          for (bool upper : {false, true}) {
            SCOPED_TRACE(std::string(tool_case.name) + " sens " + std::to_string(sens) + " t " +
                         std::to_string(t) + " grid step " + std::to_string(grid_step));
            check_line(records, tc.kernel, caps, writer, samples, upper, &mismatches);
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The lines carry enough of both kinds of record to mean something.
  EXPECT_GT(segments, 100u);
  EXPECT_GT(circles, 1000u);
  EXPECT_GT(samples_seen, 10000u);
}

// Capacities cut down to the largest counts the line needs give the same envelope; one less in
// any of them stops the run with that limit's text.
TEST_P(WindowedEnvelope, EqualsBruteForceAtTheTightestCapacities) {
  const ToolCase tool_case = GetParam();
  const ToolConstants tc = derive_stock_tool(tool_case.R1, tool_case.R2, 0.0f, false);
  std::mt19937 rng(7u + static_cast<unsigned>(tool_case.R2 * 10));
  const Primitives prim = random_moves(tc, rng, 3000);
  const WriterConstants writer = WriterConstants::stock();
  const LineSweep records = cut_line(prim, tc, 30.0f, 0, 400000);
  const std::vector<float> samples = sample_positions(rng, writer.base_step, 0.0f);
  const Peaks peaks =
      check_line(records, tc.kernel, Capacities::stock(), writer, samples, false, nullptr);
  ASSERT_GT(peaks.segment_list, 1);
  ASSERT_GT(peaks.circle_list, 1);
  Capacities tight = Capacities::stock();
  tight.segments_per_line = static_cast<std::int64_t>(records.segments.size()) + 1;
  tight.segment_list = peaks.segment_list;
  tight.circle_list = peaks.circle_list;
  tight.near_circles = peaks.near_circles;
  int mismatches = 0;
  {
    const LineSweep again = cut_line(prim, tc, 30.0f, 0, tight.segments_per_line);
    check_line(again, tc.kernel, tight, writer, samples, false, &mismatches);
  }
  EXPECT_EQ(mismatches, 0);

  struct Over {
    std::int64_t Capacities::*limit;
    const char* text;
  };
  for (const Over& o :
       {Over{&Capacities::segment_list, "lpoint"}, Over{&Capacities::circle_list, "cer"},
        Over{&Capacities::near_circles, "nk ncerm"}, Over{&Capacities::segments_per_line, "lr"}}) {
    SCOPED_TRACE(o.text);
    Capacities less = tight;
    less.*o.limit -= 1;
    const testing::StopRun r = run_stop([&] {
      const LineSweep line = cut_line(prim, tc, 30.0f, 0, less.segments_per_line);
      check_line(line, tc.kernel, less, writer, samples, false, nullptr);
    });
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.report.find(std::string("Error number  100 : ") + o.text + "\r\n"),
              std::string::npos)
        << r.report;
  }
}

// The windows of both methods hold the same records in the same slots and list them alike.
bool same_windows(const LineSweep& a, const LineSweep& b) {
  const auto same_bytes = [](const auto& x, const auto& y) {
    return x.size() == y.size() &&
           (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
  };
  return a.segment_total == b.segment_total && a.circle_total == b.circle_total &&
         a.segment_active == b.segment_active && a.circle_active == b.circle_active &&
         a.segment_list == b.segment_list && a.circle_list == b.circle_list &&
         same_bytes(a.segments, b.segments) && same_bytes(a.circles, b.circles);
}

// The indexed evaluation against the literal one over the same windows: every sample gives the
// same bits, for the lower and the upper envelope, and leaves the same windows.
int count_indexed_mismatches(const LineSweep& records, const EnvelopeTool& tool,
                             const Capacities& caps, const WriterConstants& writer,
                             const std::vector<float>& samples, bool upper) {
  LineSweep literal = records;
  LineSweep indexed = records;
  literal.method = EvalMethod::literal;
  indexed.method = EvalMethod::indexed;
  float start = kStart, end = kEnd;
  start_line_sweep(literal, 0.0f, start, end, writer, false);
  start = kStart, end = kEnd;
  start_line_sweep(indexed, 0.0f, start, end, writer, false);
  int mismatches = 0;
  for (float s : samples) {
    const float a = envelope_height(literal, tool, caps, writer, s, upper);
    const float b = envelope_height(indexed, tool, caps, writer, s, upper);
    if (std::bit_cast<std::uint32_t>(a) != std::bit_cast<std::uint32_t>(b) && ++mismatches <= 5) {
      ADD_FAILURE() << "s " << s << " literal " << a << " indexed " << b
                    << (upper ? " (upper)" : " (lower)");
    }
    if (!same_windows(literal, indexed) && ++mismatches <= 5) {
      ADD_FAILURE() << "s " << s << ": the windows differ" << (upper ? " (upper)" : " (lower)");
    }
  }
  return mismatches;
}

TEST_P(WindowedEnvelope, IndexedEvaluationGivesTheLiteralBits) {
  const ToolCase tool_case = GetParam();
  const ToolConstants tc = derive_stock_tool(tool_case.R1, tool_case.R2, 0.0f, true);
  std::mt19937 rng(4242u + static_cast<unsigned>(tool_case.R2 * 10));
  const Primitives prim = random_moves(tc, rng, 3000);
  int mismatches = 0;
  for (int sens = 0; sens <= 1; ++sens) {
    for (float t : kLines) {
      const LineSweep records = cut_line(prim, tc, t, sens, 400000);
      for (const auto& [caps, writer] : {std::pair{Capacities::stock(), WriterConstants::stock()},
                                         std::pair{Capacities::skin(), WriterConstants::skin()}}) {
        for (float grid_step : {0.0f, 0.5f}) {
          const std::vector<float> samples = sample_positions(rng, writer.base_step, grid_step);
          for (bool upper : {false, true}) {
            mismatches +=
                count_indexed_mismatches(records, tc.kernel, caps, writer, samples, upper);
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Records on a coarse grid of positions, heights and radii, with heights of both signs of zero:
// many circles share their top, so a circle whose rim lift beats the height so far is passed over
// or taken depending on what came before it, and equal heights of opposite zero sign keep the
// first met. The indexed evaluation keeps every such outcome.
TEST(IndexedEvaluation, KeepsTheOrderOfTiedRecords) {
  std::mt19937 rng(1234567u);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto height = [&]() {
    const int k = pick(9) - 4;
    return k == 0 ? (pick(2) ? 0.0f : -0.0f) : 0.25f * static_cast<float>(k);
  };
  const ToolConstants ball = derive_stock_tool(1.0f, 0.0f, 0.0f, true);
  const ToolConstants torus = derive_stock_tool(1.0f, 2.0f, 0.0f, true);
  int mismatches = 0;
  int order_matters = 0;
  for (int round = 0; round < 40; ++round) {
    LineSweep records;
    for (int i = 0; i < 400; ++i) {
      const float a = 0.25f * static_cast<float>(pick(280) - 20);
      const float b = a + 0.25f * static_cast<float>(pick(8));
      records.segments.push_back({a, height(), b, height()});
    }
    for (int i = 0; i < 3000; ++i) {
      const float r = 0.25f * static_cast<float>(1 + pick(4));
      records.circles.push_back({0.25f * static_cast<float>(pick(280) - 20), height() - r, r,
                                 0.25f * static_cast<float>(pick(12))});
    }
    std::vector<float> samples;
    for (float s = kStart; s <= kEnd + 1.0f; s += 0.125f) samples.push_back(s);
    for (const ToolConstants* tc : {&ball, &torus}) {
      for (bool upper : {false, true}) {
        mismatches += count_indexed_mismatches(records, tc->kernel, Capacities::stock(),
                                               WriterConstants::stock(), samples, upper);
        // The same records in reverse order give other bits somewhere: the order is what the
        // comparison above pins.
        LineSweep reversed = records;
        std::reverse(reversed.circles.begin(), reversed.circles.end());
        std::reverse(reversed.segments.begin(), reversed.segments.end());
        LineSweep a = records, b = reversed;
        a.method = b.method = EvalMethod::literal;
        float s0 = kStart, e0 = kEnd, s1 = kStart, e1 = kEnd;
        start_line_sweep(a, 0.0f, s0, e0, WriterConstants::stock(), false);
        start_line_sweep(b, 0.0f, s1, e1, WriterConstants::stock(), false);
        for (float s : samples) {
          const float ha = envelope_height(a, tc->kernel, Capacities::stock(),
                                           WriterConstants::stock(), s, upper);
          const float hb = envelope_height(b, tc->kernel, Capacities::stock(),
                                           WriterConstants::stock(), s, upper);
          if (std::bit_cast<std::uint32_t>(ha) != std::bit_cast<std::uint32_t>(hb)) ++order_matters;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(order_matters, 0);
}

// Records with coordinates that are not numbers or infinite among ordinary ones: every
// comparison the kernels make with them comes out as in the literal method.
TEST(IndexedEvaluation, NonFiniteRecordsGiveTheLiteralBits) {
  std::mt19937 rng(99u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 1e30f, -0.0f};
  const auto value = [&](float ordinary) {
    return unit(rng) < 0.03f ? odd[rng() % std::size(odd)] : ordinary;
  };
  LineSweep records;
  for (int i = 0; i < 300; ++i) {
    const float a = 70 * unit(rng) - 5;
    records.segments.push_back(
        {value(a), value(4 * unit(rng) - 2), value(a + 3 * unit(rng)), value(4 * unit(rng) - 2)});
  }
  for (int i = 0; i < 2000; ++i) {
    records.circles.push_back({value(70 * unit(rng) - 5), value(4 * unit(rng) - 2),
                               value(2 * unit(rng)), value(4 * unit(rng))});
  }
  std::vector<float> samples;
  for (float s = kStart; s <= kEnd + 1.0f; s += 0.1f) samples.push_back(s);
  int mismatches = 0;
  for (const ToolConstants& tc :
       {derive_stock_tool(1.0f, 0.0f, 0.0f, true), derive_stock_tool(1.0f, 2.0f, 0.0f, true)}) {
    for (bool upper : {false, true}) {
      mismatches += count_indexed_mismatches(records, tc.kernel, Capacities::stock(),
                                             WriterConstants::stock(), samples, upper);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Tools, WindowedEnvelope, ::testing::ValuesIn(kTools),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvx::envelope

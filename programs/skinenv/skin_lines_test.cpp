// skinenv's line loop: the indexed methods on several threads give the profiles of the literal
// methods on one, line for line and bit for bit, on seeded random clouds under random limits
// spread over several bands.
#include "programs/skinenv/skin_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace kvx::skinenv {
namespace {

// Builds a random job for each seed and direction, runs it through the whole line loop twice, and
// compares the two sets of profiles. random_job makes the cloud and the limit, run gathers the
// lines that the sink receives, and same_bits compares their samples. The job keeps its contour
// without an index and is passed as const, so both runs start from the same input.
struct Job {
  SkinSetup setup;
  envelope::ToolpathChains cloud;
  envelope::LimitContour contour;
};

// Lines across [0, 230] at 0.5 (three bands), profiles along [0, 30].
Job random_job(std::uint32_t seed, int sens) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> along(-2.0f, 32.0f), across(-2.0f, 232.0f),
      hop(-0.4f, 0.4f), unit(0.0f, 1.0f);
  SkinParameters par;
  par.p = 0.5f;
  par.z = -3.0f;
  par.r = 0.5f + unit(rng);
  par.sens = sens;
  const auto point = [sens](float w, float u) {
    // w runs along a line and u across the lines, so they trade places between x and y with sens.
    return sens == 0 ? Point3{u, w, 0.0f} : Point3{w, u, 0.0f};
  };
  if (sens == 0) {
    par.xmin = 0, par.xmax = 230, par.ymin = 0, par.ymax = 30;
  } else {
    par.xmin = 0, par.xmax = 30, par.ymin = 0, par.ymax = 230;
  }
  Job j{make_skin_setup(par), {}, {}};
  Point3 p = point(along(rng), across(rng));
  for (int i = 0; i < 6000; ++i) {
    if (rng() % 80 == 0) {
      j.cloud.end_chain();
      p = point(along(rng), across(rng));
    } else {
      p = {p.x + hop(rng), p.y + hop(rng), p.z + 0.3f * hop(rng)};
    }
    j.cloud.add_point(p);
  }
  j.cloud.end_chain();
  // A zigzag ring of many crossings, a pen lift, and a random polygon.
  for (int k = 0; k <= 400; ++k) {
    // Even k gives 9 and odd k 12, added to 15 on the way out and subtracted on the way back: w
    // alternates 24, 27, then 6, 3. u rises from 0 to 230 at k = 200 and returns to 0 at k = 400.
    const float w = 15.0f + (k % 2 ? 12.0f : 9.0f) * (k < 200 ? 1.0f : -1.0f);
    const float u = 230.0f * static_cast<float>(k < 200 ? k : 400 - k) / 200.0f;
    const Point3 q = point(w, u);
    j.contour.vertices.push_back({q.x, q.y});
  }
  j.contour.vertices.push_back({99999.0f, 0.0f});
  for (int k = 0; k < 40; ++k) {
    const Point3 q = point(along(rng), across(rng));
    j.contour.vertices.push_back({q.x, q.y});
  }
  return j;
}

std::vector<envelope::ProfileLine> run(const Job& job, const SkinLoopOptions& options) {
  std::vector<envelope::ProfileLine> lines;
  int cuts = 0;
  const envelope::LineSink sink{[&] { ++cuts; },
                                [&](const envelope::ProfileLine& line) {
                                  // The first callback must have run exactly once more than the
                                  // lines stored so far, so one call precedes each line. Counter
                                  // and vector have no lock: the sink must be called by one thread
                                  // at a time.
                                  EXPECT_EQ(cuts, static_cast<int>(lines.size()) + 1);
                                  lines.push_back(line);
                                }};
  run_skin_lines(
      job.setup, [&](envelope::ToolpathChains& cloud) { cloud = job.cloud; },
      index_skin_limit(job.setup, job.contour), options, sink);
  return lines;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  // Comparing bytes tells 0.0 from -0.0 and lets identical NaN patterns match, unlike ==.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(SkinLines, IndexedOnThreeThreadsGivesTheLiteralProfilesOfOneThread) {
  SkinLoopOptions literal{MoveMethod::literal, CutMethod::literal, LimitMethod::literal, 1};
  SkinLoopOptions indexed{MoveMethod::bisection, CutMethod::indexed, LimitMethod::indexed, 3};
  for (std::uint32_t seed : {11u, 12u}) {
    for (int sens : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", sens " << sens);
      const Job job = random_job(seed, sens);
      const std::vector<envelope::ProfileLine> a = run(job, literal);
      const std::vector<envelope::ProfileLine> b = run(job, indexed);
      // 230 / 0.5 gives 460 steps, plus the line at 0.
      ASSERT_EQ(a.size(), 461u);
      ASSERT_EQ(a.size(), b.size());
      std::size_t limited = 0;
      for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].t, b[k].t) << k;
        EXPECT_EQ(a[k].written, b[k].written) << k;
        EXPECT_TRUE(same_bits(a[k].points.s, b[k].points.s)) << "line " << k;
        EXPECT_TRUE(same_bits(a[k].points.h, b[k].points.h)) << "line " << k;
        // Counts heights exactly at z, here -3, so that the test cannot pass on jobs where the
        // limit hardly took hold.
        for (float h : a[k].points.h) limited += h == job.setup.par.z;
      }
      EXPECT_GT(limited, 100u) << "the limit should hold some stretches at z";
    }
  }
}

}  // namespace
}  // namespace kvx::skinenv

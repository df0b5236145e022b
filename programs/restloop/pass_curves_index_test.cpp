// Whole jobs of passes (nibbling, curve building, chaining until a pass starts no curve) on
// seeded random tiles held in memory, once with the literal scans and once with the indexed
// ones: the curve file and the residue file of every pass must be byte-identical.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "curves/files/curve_files.h"
#include "programs/restloop/chaining.h"
#include "programs/restloop/pass_curves.h"
#include "programs/restloop/restloop_test_support.h"
#include "programs/restloop/tile_pass.h"

namespace kvx::restloop {
namespace {

using testing::Bytes;
using testing::curve_file;

constexpr float kSide = 10.0f;
// Closes a scan line in the tile point lists. Curve markers take x and y from it but carry a code
// of 1 or -1 as third value.
constexpr Point3 kMarker{99999.0f, 99999.0f, 99999.0f};

// Input of one comparison; both runs get the same object, so they differ in the search method
// alone.
struct Job {
  int cells;
  float spacing;
  float radius;
  std::vector<Point3> first_curves;  // c0 after its header
};

// Draws cells of 2 or 3, a spacing of 0.5 or 0.4 and a radius from 0.60 to 1.19. The jobs depend
// on the order of the draws, so adding or moving one changes every value drawn after it.
Job random_job(std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(0, 99);
  Job job;
  job.cells = 2 + pick(rng) % 2;
  job.spacing = pick(rng) < 50 ? 0.5f : 0.4f;
  job.radius = 0.6f + 0.01f * static_cast<float>(pick(rng) % 60);
  // Closed rectangles and an open polyline, points 1 apart, some heights other than 0.
  const float extent = kSide * static_cast<float>(job.cells);
  // Bounds the first corner, not the whole rectangle: with an extent of 20, a corner at 18 and a
  // width of 6 reach 24.
  std::uniform_real_distribution<float> at(1.0f, extent - 1.0f);
  // The limit is drawn again at each test. Rectangles 0 and 1 are certain, a third needs a draw of
  // 3 or 4 and a fourth a draw of 4, giving two to four.
  for (int k = 0; k < 2 + pick(rng) % 3; ++k) {
    const float x0 = at(rng), y0 = at(rng);
    const float w = 1.0f + static_cast<float>(pick(rng) % 6);
    const float h = 1.0f + static_cast<float>(pick(rng) % 6);
    const float z = pick(rng) < 70 ? 0.0f : 0.5f;
    std::vector<Point3> c{{x0, y0, z}, {x0 + w, y0, z}, {x0 + w, y0 + h, z}, {x0, y0 + h, z}};
    for (std::size_t i = 0; i < c.size(); ++i) {
      const Point3 a = c[i], b = c[(i + 1) % c.size()];
      const int n = static_cast<int>(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)));
      for (int s = 0; s < n; ++s) {
        // t stays below 1, so a corner is written once, as the start of the next edge.
        const float t = static_cast<float>(s) / static_cast<float>(n);
        job.first_curves.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), z});
      }
    }
    // Repeating the first corner closes the rectangle before its end marker.
    job.first_curves.push_back(c[0]);
    job.first_curves.push_back({kMarker.x, kMarker.y, 1.0f});
  }
  for (float x = 0.5f; x < extent - 0.5f; x += 1.0f)
    job.first_curves.push_back({x, 0.5f * extent + 2.0f * std::sin(x), 0.0f});
  job.first_curves.push_back({kMarker.x, kMarker.y, -1.0f});
  return job;
}

class PassCurvesIndex : public testing::RestloopTest {
 protected:
  // The curve and residue files of every pass, in pass order.
  std::vector<Bytes> run(const Job& job, bool indexed) {
    // Both runs use the same directory, so the starting files are written afresh; the results of
    // the earlier run are already in memory.
    write("c0", curve_file(job.first_curves, 0.0f));
    write("residu.tmp", curve_file({}));
    PassState s;
    // The tile pass gets the choice through the state, the two later phases as an argument; they
    // have to agree for a run to be wholly literal or wholly indexed.
    s.indexed = indexed;
    s.params.spacing = job.spacing;
    s.params.radius = job.radius;
    s.params.radius_sq = job.radius * job.radius;
    s.params.short_segment_limit = 0.08f * job.radius;
    s.params.reduction_tolerance = 0.01f;
    s.params.tmp_dir = scratch_.root();
    s.params.residue = scratch_.root() + "/residu.tmp";
    TileGrid& g = s.tiles.grid;
    g.side = kSide;
    g.ni = g.nj = job.cells;
    clear_grid(g, -1);
    s.tiles.tile_list = s.tiles.lists.create_record_list();
    for (int j = 1; j <= job.cells; ++j) {
      for (int i = 1; i <= job.cells; ++i) {
        std::vector<Point3> x, y;
        const float cx = static_cast<float>(i - 1) * kSide;
        const float cy = static_cast<float>(j - 1) * kSide;
        const int lines = static_cast<int>(kSide / job.spacing);
        for (int a = 0; a < lines; ++a) {
          // Scan lines lie half a spacing inside the tile: for 0.5 they are at 0.25, 0.75, up to
          // 9.75, each with 21 points from 0 to 10. The y list is the same pattern with the axes
          // swapped.
          const float u = (static_cast<float>(a) + 0.5f) * job.spacing;
          for (int b = 0; b <= lines; ++b) {
            const float v = static_cast<float>(b) * job.spacing;
            x.push_back({cx + u, cy + v, 0.0f});
            y.push_back({cx + v, cy + u, 0.0f});
          }
          x.push_back(kMarker);
          y.push_back(kMarker);
        }
        s.tiles.lists.append_record(
            s.tiles.tile_list, {s.tiles.lists.make_point_list(x), s.tiles.lists.make_point_list(y),
                                static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), 0});
      }
    }
    std::vector<Bytes> files;
    ::testing::internal::CaptureStdout();
    // The first curve file written is c1, as pass 2 writes c<pass - 1>. The bound of 40 stops a
    // job that keeps finding curves.
    for (s.pass = 2; s.pass < 40; ++s.pass) {
      run_tile_pass(s);
      const std::string name = build_pass_curves(s, indexed);
      chain_curves(s.params, name, indexed);
      // Read after chaining, so the comparison also covers what chaining leaves in these files.
      files.push_back(read("c" + std::to_string(s.pass - 1)));
      files.push_back(read("residu.tmp"));
      if (s.params.curve_found == 0) break;
    }
    numio::reset_numio_for_tests();
    // Console text goes last, so the printed counts must match as well.
    files.push_back(::testing::internal::GetCapturedStdout());
    return files;
  }
};

TEST_F(PassCurvesIndex, JobsGiveTheSameFilesWithTheLiteralScans) {
  std::mt19937 rng(31);
  std::size_t passes = 0;
  for (int rep = 0; rep < 6; ++rep) {
    const Job job = random_job(rng);
    const std::vector<Bytes> literal = run(job, false);
    const std::vector<Bytes> indexed = run(job, true);
    // Checked first, since a differing number of passes would make the loop below index past the
    // shorter result.
    ASSERT_EQ(literal.size(), indexed.size()) << "job " << rep;
    for (std::size_t k = 0; k < literal.size(); ++k)
      ASSERT_EQ(literal[k], indexed[k]) << "job " << rep << " file " << k;
    // Two files per pass plus the console text: 4 passes give 9 elements, and 9 / 2 is 4.
    passes += literal.size() / 2;
  }
  // Several passes per job on average: the later passes start from chained curves.
  EXPECT_GT(passes, 6u * 3u);
}

}  // namespace
}  // namespace kvx::restloop

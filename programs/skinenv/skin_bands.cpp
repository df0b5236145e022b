// Band building and line computation of a skinenv run.
#include "programs/skinenv/skin_bands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "kernels/envelope/section_cuts.h"
#include "kernels/envelope/sweep_primitives.h"

namespace kvx::skinenv {

namespace env = envelope;
using envelope::CellIndex;

namespace {

// With kBandExtra this leaves 0.1 on both sides of the lines: t = 0 and a width of 100 give a band
// from -0.1 to 100.1.
constexpr float kBandLead = 0.1f;
constexpr float kBandExtra = 0.2f;
// A move whose XY length squared is below this stores only its end spheres.
constexpr float kTinyMove2 = 0.0001f;
constexpr float kSameEndSphere = 0.01f;
// So far away that the first move to pass the window test stores its start sphere too.
constexpr float kNoEndSphereX = -10000000.0f;
// Passed to the writer, which ignores both in skinenv.
constexpr float kWriterMargin = 0.05f;
constexpr float kWriterLength = 100.0f;
constexpr double kCellSlack = 0.01;
constexpr double kCellSlackRelative = 1.0 / (1 << 20);

// Turns toolpath moves into the band's spheres. Moves must arrive in path order, because last_end
// lets a move skip its start sphere when the previous stored move ended there.
struct Builder {
  const SkinSetup& setup;
  SkinBand& band;
  MoveMethod method;
  Point3 last_end{kNoEndSphereX, 0.0f, 0.0f};

  void store(const Point3& c) { band.spheres.push_back({c.x, c.y, c.z, setup.tool.rs}); }

  // Tests a centre against both windows, limits included. With sens 0 the lines lie at constant x,
  // so x is the across coordinate and y the along one; otherwise they swap.
  bool in_windows(const Point3& s) const {
    const int sens = setup.par.sens;
    const float u = sens == 0 ? s.x : s.y;
    const float w = sens == 0 ? s.y : s.x;
    return band.across_lo <= u && u <= band.across_hi && band.along_lo <= w && w <= band.along_hi;
  }

  // Sphere i of m on the open move, ends excluded: m = 3 gives the fractions 0.25, 0.5 and 0.75.
  // Both move methods use this one formula, so they get identical coordinates.
  static Point3 interior(const Point3& Q, float dx, float dy, float dz, std::int64_t i,
                         std::int64_t m) {
    const float f = static_cast<float>(i) / static_cast<float>(m + 1);
    return {Q.x + f * dx, Q.y + f * dy, Q.z + f * dz};
  }

  // The first i in [lo, hi] where `test` holds, given that it fails before some i and holds
  // from there on (hi + 1 when it never holds).
  template <typename Test>
  static std::int64_t first_true(std::int64_t lo, std::int64_t hi, Test test) {
    // With lo = 1, hi = 5 and a test that holds from 4, mid = 3 fails, mid = 4 holds, and the loop
    // ends with lo = 4.
    while (lo <= hi) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      if (test(mid)) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  }

  void interior_spheres(const Point3& Q, float dx, float dy, float dz, std::int64_t m) {
    if (method == MoveMethod::literal) {
      for (std::int64_t i = 1; i <= m; ++i) {
        const Point3 S = interior(Q, dx, dy, dz, i, m);
        if (in_windows(S)) store(S);
      }
      return;
    }
    // Each bound test is monotone in i: the spheres in the windows are one run [a, b].
    const int sens = setup.par.sens;
    std::int64_t a = 1, b = m;
    // Narrows [a, b] to the spheres that respect one window limit. The limit is tested at both
    // ends first, and a search is needed only when they disagree.
    const auto bound = [&](bool across, bool lower) {
      const auto holds = [&](std::int64_t i) {
        const Point3 S = interior(Q, dx, dy, dz, i, m);
        const float v = (across == (sens == 0)) ? S.x : S.y;
        const float lim = across ? (lower ? band.across_lo : band.across_hi)
                                 : (lower ? band.along_lo : band.along_hi);
        return lower ? lim <= v : v <= lim;
      };
      const bool at_a = holds(a), at_b = holds(b);
      if (at_a && at_b) return;
      if (!at_a && !at_b) {
        // Failing at both ends means failing everywhere between, so the run is made empty.
        b = a - 1;
        return;
      }
      if (at_b) {
        a = first_true(a, b, holds);
      } else {
        // Here the limit holds at a and fails at b, so the search looks for the first failure and
        // steps back one.
        b = first_true(a, b, [&](std::int64_t i) { return !holds(i); }) - 1;
      }
    };
    for (const bool across : {true, false}) {
      for (const bool lower : {true, false}) {
        // An empty run must stop here, since bound evaluates the spheres at a and b.
        if (a > b) return;
        bound(across, lower);
      }
    }
    for (std::int64_t i = a; i <= b; ++i) store(interior(Q, dx, dy, dz, i, m));
  }

  void move(const Point3& Q, const Point3& P) {
    // A rejected move leaves last_end alone, so the next accepted move stores its own start unless
    // it lies at the last stored end.
    if (!env::check_move_window(Q.x, Q.y, P.x, P.y, band.across_lo, band.across_hi, band.along_lo,
                                band.along_hi, band.along_lo, band.along_hi, setup.par.sens)) {
      return;
    }
    const float dx = P.x - Q.x;
    const float dy = P.y - Q.y;
    const float dz = P.z - Q.z;
    const float dxy2 = dx * dx + dy * dy;
    // A vertical plunge has no XY length, so it gets no interior spheres however deep it is.
    if (!(dxy2 < kTinyMove2)) {
      const float d = std::sqrt(dxy2 + dz * dz);
      const std::int64_t m = env::fortran_int(d / setup.tool.chord_step);
      if (m >= 1) interior_spheres(Q, dx, dy, dz, m);
    }
    // Consecutive moves share a point, which would otherwise be stored twice. The end spheres are
    // stored without the window test that interior ones must pass.
    if (!(std::fabs(Q.x - last_end.x) < kSameEndSphere &&
          std::fabs(Q.y - last_end.y) < kSameEndSphere &&
          std::fabs(Q.z - last_end.z) < kSameEndSphere)) {
      store(Q);
    }
    store(P);
    last_end = P;
  }
};

// Cells of width max(rs, 0.25) over the across window; a sphere reaches a little beyond rs in
// the cells it is put in, so that float rounding of the cut test never finds a sphere outside
// the cell of its line.
void index_spheres(const SkinSetup& setup, SkinBand& band) {
  const int sens = setup.par.sens;
  const double rho = setup.tool.rs;
  CellIndex& index = band.sphere_cells;
  index.base = band.across_lo;
  index.width = std::max(rho, 0.25);
  double span = static_cast<double>(band.across_hi) - index.base;
  // A negative or non-finite span falls back to a single cell.
  if (!(span >= 0.0) || !std::isfinite(span)) span = 0.0;
  // A span of 102.24 with cells 1.02 wide gives floor(100.2) + 1 = 101 cells; the cap bounds the
  // memory of a huge span.
  const std::size_t cells =
      static_cast<std::size_t>(std::min(std::floor(span / index.width), 1.0e7)) + 1;
  index.offsets.assign(cells + 1, 0);  // cell_of needs the cell count while filling
  // Lookups go through this copy, so they don't depend on the state of index while fill_index is
  // filling it.
  const CellIndex probe = index;
  env::fill_index(index, cells, band.spheres.size(),
                  [&](std::size_t i, std::size_t& a, std::size_t& b) {
                    const env::Sphere& s = band.spheres[i];
                    const double c = sens == 0 ? s.x : s.y;
                    if (!std::isfinite(c)) return false;
                    // The relative part follows the loss of float precision at large coordinates:
                    // the slack is about 0.01 near zero and about 0.105 at c = 100000.
                    const double slack = kCellSlack + kCellSlackRelative * (std::fabs(c) + rho);
                    a = probe.cell_of(c - rho - slack);
                    b = probe.cell_of(c + rho + slack);
                    return true;
                  });
}

}  // namespace

// Collects the spheres that can touch the lines of one band, starting at line t and covering start
// to end along the lines.
SkinBand open_band(const SkinSetup& setup, const env::ToolpathChains& cloud, float t, float start,
                   float end, MoveMethod method) {
  SkinBand band;
  const float rs = setup.tool.rs;
  band.bs = t - kBandLead;
  band.be = band.bs + setup.band_width + kBandExtra;
  // Both windows grow by the sphere radius, because a centre just outside can still reach a line
  // inside.
  band.across_lo = band.bs - rs;
  band.across_hi = band.be + rs;
  band.along_lo = start - rs;
  band.along_hi = end + rs;
  Builder builder{setup, band, method};
  for (std::size_t c = 0; c < cloud.chain_count(); ++c) {
    // Starting at the chain's second point keeps a pen lift from becoming a move; a chain of one
    // point yields no move.
    for (std::size_t i = cloud.starts[c] + 1; i < cloud.starts[c + 1]; ++i) {
      builder.move(cloud.points[i - 1], cloud.points[i]);
    }
  }
  // The index refers to spheres by position, so it is built once all of them are stored.
  index_spheres(setup, band);
  return band;
}

SkinLimit index_skin_limit(const SkinSetup& setup, env::LimitContour contour) {
  SkinLimit limit{std::move(contour), {}};
  limit.index = env::index_limit(limit.contour, setup.par.sens, first_line(setup.par),
                                 last_line(setup.par), setup.par.p);
  return limit;
}

// Fills work.sweep with the limit segments and circle sections of line t. The work buffers are
// cleared and reused, so one SkinLineWork serves one line at a time, and t must belong to the
// band.
void cut_line(const SkinSetup& setup, const SkinBand& band, const SkinLimit& limit, float t,
              SkinLineWork& work, CutMethod method, LimitMethod limit_method) {
  env::LineSweep& sweep = work.sweep;
  sweep.segments.clear();
  sweep.circles.clear();
  sweep.method =
      method == CutMethod::literal ? env::EvalMethod::literal : env::EvalMethod::indexed;
  if (limit_method == LimitMethod::literal) {
    env::clip_to_limit(limit.contour, t, setup.par.sens, setup.par.z, sweep.segments);
  } else {
    env::clip_to_limit(limit.contour, limit.index, t, setup.par.sens, setup.par.z, work.limit,
                       sweep.segments);
  }
  if (method == CutMethod::literal) {
    env::cut_spheres(band.spheres, 0.0f, t, setup.direction, sweep.circles);
  } else {
    const CellIndex& sc = band.sphere_cells;
    // One cell is enough, because each indexed sphere is entered in every cell it reaches.
    const std::size_t cell = sc.cell_of(t);
    work.candidates.clear();
    for (std::uint32_t i = sc.offsets[cell]; i < sc.offsets[cell + 1]; ++i) {
      work.candidates.push_back(band.spheres[sc.items[i]]);
    }
    env::cut_spheres(work.candidates, 0.0f, t, setup.direction, sweep.circles);
  }
  // Both counts are final only here, and the check comes before the line is evaluated by
  // write_line.
  env::check_line_limits(setup.caps, static_cast<std::int64_t>(sweep.segments.size()),
                         static_cast<std::int64_t>(sweep.circles.size()), setup.par.sens, t);
}

// Expects the sweep that cut_line filled for the same t. H is the same limit height that was given
// to clip_to_limit.
env::ProfileLine write_line(const SkinSetup& setup, float t, float start, float end,
                            env::LineSweep& sweep) {
  env::WriterCall call;
  call.t = t;
  call.start = start;
  call.end = end;
  call.margin = kWriterMargin;
  call.L = kWriterLength;
  call.H = setup.par.z;
  return env::adaptive_writer(sweep, setup.tool.kernel, setup.caps, setup.writer, call);
}

}  // namespace kvx::skinenv

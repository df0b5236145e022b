// Band building, line cuts and the writers of a stockenv run.
#include "programs/stockenv/stock_bands.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "progsvc/numio/text_records.h"

namespace kvx::stockenv {

namespace env = envelope;

namespace {

// A band opens 0.1 before its first line and is 0.2 wider than W.
constexpr float kBandLead = 0.1f;
constexpr float kBandExtra = 0.2f;
// A move whose squared XY length is below this stores only its end sphere.
constexpr float kTinyMove2 = 0.01f;
// An end sphere at Q is left out when within this of the last end sphere in x, y and z.
constexpr float kSameEndSphere = 0.01f;
// The last end sphere before the first move of a pass.
constexpr float kNoEndSphereX = -10000000.0f;
// Printed limits of the debug trace.
constexpr std::int32_t kTraceSpheres = 1000000;
constexpr std::int32_t kTraceHeaders = 100000;
constexpr std::int32_t kTraceGrid = 296000;
constexpr std::int32_t kTraceCircles = 800000;
// The adaptive writer's length limit of its second output thinning.
constexpr float kAdaptiveLength = 100.0f;
constexpr float kWriterMargin = 0.1f;
// Cells a sphere is registered in reach a little beyond its reach, so that float rounding of
// the cut test never finds a sphere outside the cells of its line.
constexpr double kCellSlack = 0.01;
constexpr double kCellSlackRelative = 1.0 / (1 << 20);

std::int32_t count_item(std::size_t n) { return static_cast<std::int32_t>(n); }

// With sens 0 the lines lie at constant x, so "across" is x and "along" is y; any other sens swaps
// the two. Bands, cells and windows are all laid out in these two directions.
float across_of(const Point3& p, int sens) { return sens == 0 ? p.x : p.y; }
float along_of(const Point3& p, int sens) { return sens == 0 ? p.y : p.x; }

// Replays moves into one band. last_end carries over from move to move, so the moves must arrive
// in toolpath order, or start spheres would be dropped or doubled differently.
struct BandBuilder {
  const RunSetup& setup;
  Band& band;
  Point3 last_end{kNoEndSphereX, 0.0f, 0.0f};

  void store_sphere(const Point3& c) { band.spheres.push_back({c.x, c.y, c.z, setup.tool.rs}); }

  bool in_windows(const Point3& s) const {
    const int sens = setup.par.sens;
    const float u = across_of(s, sens);
    const float w = along_of(s, sens);
    return band.across_lo <= u && u <= band.across_hi && band.along_lo <= w && w <= band.along_hi;
  }

  // P always gets its sphere. Q gets one only when asked for and when it is not the point where
  // the last stored move ended, so a chain of joined moves stores each shared corner once.
  void end_spheres(const Point3& Q, const Point3& P, bool with_start) {
    if (with_start && !(std::fabs(Q.x - last_end.x) < kSameEndSphere &&
                        std::fabs(Q.y - last_end.y) < kSameEndSphere &&
                        std::fabs(Q.z - last_end.z) < kSameEndSphere)) {
      store_sphere(Q);
    }
    store_sphere(P);
    last_end = P;
  }

  void move(const Point3& Q, const Point3& P) {
    const float dx = P.x - Q.x;
    const float dy = P.y - Q.y;
    const float dz = P.z - Q.z;
    const float dxy2 = dx * dx + dy * dy;
    // This return comes before the window test, so a tiny move stores its end sphere and changes
    // last_end in whatever band it is replayed. index_moves has to list such moves for every band
    // for that reason.
    if (dxy2 < kTinyMove2) {
      end_spheres(Q, P, false);
      return;
    }
    const float d = std::sqrt(dxy2 + dz * dz);
    if (!env::check_move_window(Q.x, Q.y, P.x, P.y, band.across_lo, band.across_hi, band.along_lo,
                                band.along_hi, band.along_lo, band.along_hi, setup.par.sens)) {
      // A move outside the window leaves last_end alone. Leaving such a move out of the replay
      // therefore changes nothing, which is what allows the indexed pass to skip it.
      return;
    }
    const env::ToolConstants& tool = setup.tool;
    if (d > tool.long_move) {
      // k is the number the new header would get, counted from 1. cut_header takes the first
      // patch_count headers as stored patches and the rest as deferred moves, so a stored patch
      // must not follow a deferred one. A patch whose build fails adds no header, but the move
      // still gets its end spheres below.
      const std::int64_t k = static_cast<std::int64_t>(band.headers.size()) + 1;
      if (env::may_store_patch(k, band.grid.size(), setup.caps)) {
        const env::PatchBuild b = env::build_move_patch(tool.angle_sin, tool.angle_cos, tool.R2,
                                                        band.grid, Q, P, tool.rs, true);
        if (b.ok) {
          band.headers.push_back(env::patch_header(b.box, b.points_per_row, b.first));
          ++band.patch_count;
        }
      } else {
        band.headers.push_back(env::deferred_header(Q, P, tool.rs, setup.reach));
        ++band.deferred_count;
      }
    } else {
      // Inner spheres split the move into m + 1 equal parts, which keeps the spacing below
      // chord_step. With d = 1.5 and a chord step of 0.5, m is 3, the fractions are 1/4, 1/2 and
      // 3/4, and the spheres lie 0.375 apart. Both ends are left to end_spheres.
      const int m = env::fortran_int(d / tool.chord_step);
      for (int i = 1; i <= m; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(m + 1);
        const Point3 S{Q.x + f * dx, Q.y + f * dy, Q.z + f * dz};
        if (in_windows(S)) store_sphere(S);
      }
    }
    end_spheres(Q, P, true);
  }

  void pass(const ToolpathChains& chains) {
    last_end = {kNoEndSphereX, 0.0f, 0.0f};
    for (std::size_t c = 0; c < chains.chain_count(); ++c) {
      // A move is named by the index of its end point. The loop starts one past the chain's first
      // point, so no move joins two chains and a chain of a single point gives none.
      for (std::size_t i = chains.starts[c] + 1; i < chains.starts[c + 1]; ++i) {
        move(chains.points[i - 1], chains.points[i]);
      }
    }
  }

  // The same pass over the moves that can store something in this band (ascending ends).
  void pass(const ToolpathChains& chains, const std::vector<std::uint32_t>& ends) {
    last_end = {kNoEndSphereX, 0.0f, 0.0f};
    for (std::uint32_t i : ends) move(chains.points[i - 1], chains.points[i]);
  }
};

// A move registered in more cells than this is replayed in every band instead; a header
// reaching across more cells than this is met by every line of its band.
constexpr std::size_t kMaxMoveCells = 64;
constexpr std::size_t kMaxHeaderCells = 256;
// Cells of one band's index at most (later cells fold into the last one).
constexpr double kMaxBandCells = 1 << 20;

using envelope::fill_index;

void build_index(const RunSetup& setup, Band& band) {
  const int sens = setup.par.sens;
  const float rho = setup.tool.R2 > 0.0f ? setup.tool.R2 + setup.tool.rs : setup.tool.rs;
  const double width = std::max(static_cast<double>(rho), 0.25);
  const double base = band.across_lo;
  double span = static_cast<double>(band.across_hi) - base;
  // A negative, infinite or NaN span falls back to a single cell, so that the conversion to a cell
  // count below stays defined.
  if (!(span >= 0.0) || !std::isfinite(span)) span = 0.0;
  const std::size_t cells = static_cast<std::size_t>(std::min(std::floor(span / width), 1.0e7)) + 1;
  for (CellIndex* index : {&band.sphere_cells, &band.header_cells}) {
    index->base = base;
    index->width = width;
  }
  const CellIndex& probe = band.sphere_cells;
  fill_index(band.sphere_cells, cells, band.spheres.size(),
             [&](std::size_t i, std::size_t& a, std::size_t& b) {
               const env::Sphere& s = band.spheres[i];
               const double c = sens == 0 ? s.x : s.y;
               if (!std::isfinite(c)) return false;
               // The relative part grows with the coordinate, as float rounding does: for c = 1000
               // and rho = 1.04 the slack is 0.01 + 0.00095.
               const double slack = kCellSlack + kCellSlackRelative * (std::fabs(c) + rho);
               a = probe.cell_of(c - rho - slack);
               b = probe.cell_of(c + rho + slack);
               return true;
             });
  fill_index(band.header_cells, cells, band.headers.size(),
             [&](std::size_t i, std::size_t& a, std::size_t& b) {
               const env::Box box = band.headers[i].box();
               const double lo = sens == 0 ? box.xmin : box.ymin;
               const double hi = sens == 0 ? box.xmax : box.ymax;
               if (!(lo <= hi)) return false;  // reaches no line (also NaN)
               a = probe.cell_of(lo);
               b = probe.cell_of(hi);
               return b - a < kMaxHeaderCells;
             });
  // Collects the headers refused above for their width, using the same limit, so that a header is
  // either in the cells or in this list and never in both. The ascending walk leaves the list
  // sorted, which the merge in cut_line needs. A box with lo > hi or NaN ends up in neither.
  for (std::size_t i = 0; i < band.headers.size(); ++i) {
    const env::Box box = band.headers[i].box();
    const double lo = sens == 0 ? box.xmin : box.ymin;
    const double hi = sens == 0 ? box.xmax : box.ymax;
    if (lo <= hi && probe.cell_of(hi) - probe.cell_of(lo) >= kMaxHeaderCells) {
      band.wide_headers.push_back(static_cast<std::uint32_t>(i));
    }
  }
}

}  // namespace

RunSetup make_setup(const StockParameters& par, bool debug) {
  RunSetup s;
  s.par = par;
  s.debug = debug;
  s.tool = env::derive_stock_tool(par.R1, par.R2, par.allowance, !par.adaptive());
  // The farthest the tool reaches sideways from a toolpath point. open_band widens its windows by
  // it, so that moves outside the band whose tool still touches a line are kept.
  s.reach = s.tool.R2 + s.tool.rs;
  s.band_width = env::band_width(par.p);
  s.writer_L = par.adaptive() ? kAdaptiveLength : par.p;
  s.direction = par.sens != 0 ? 1 : 0;
  return s;
}

float first_line(const StockParameters& par) { return par.sens == 0 ? par.xmin : par.ymin; }
float last_line(const StockParameters& par) { return par.sens == 0 ? par.xmax : par.ymax; }
float range_start(const StockParameters& par) { return par.sens == 0 ? par.ymin : par.xmin; }
float range_end(const StockParameters& par) { return par.sens == 0 ? par.ymax : par.xmax; }

// Whole steps in the extent, at least 1. A window from 3.5 to 6.5 with p = 0.25 gives 12, although
// lines at both ends make 13. fabs lets an inverted window count like a normal one.
int progress_line_count(const StockParameters& par) {
  const float extent = par.sens == 0 ? par.xmax - par.xmin : par.ymax - par.ymin;
  const int n = env::fortran_int(std::fabs(extent / par.p));
  return n < 1 ? 1 : n;
}

// Registers each move under the cells its two end points span across the lines, separately for the
// two toolpaths. open_band then replays the moves near its band instead of all of them. Points
// that are not finite are ignored for the extent; with no finite point there is one cell, based at
// 0.
MoveIndex index_moves(const RunSetup& setup, const ToolpathChains (&paths)[2]) {
  MoveIndex index;
  const int sens = setup.par.sens;
  for (int pass = 0; pass < 2; ++pass) {
    const ToolpathChains& chains = paths[pass];
    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (const Point3& p : chains.points) {
      const double u = across_of(p, sens);
      if (!std::isfinite(u)) continue;
      lo = any ? std::min(lo, u) : u;
      hi = any ? std::max(hi, u) : u;
      any = true;
    }
    CellIndex& cells = index.cells[pass];
    cells.base = lo;
    cells.width = std::max(static_cast<double>(setup.band_width), 1.0);
    const std::size_t count =
        static_cast<std::size_t>(std::min(std::floor((hi - lo) / cells.width), 1.0e6)) + 1;
    cells.offsets.assign(count + 1, 0);
    std::vector<std::uint32_t> ends;
    for (std::size_t c = 0; c < chains.chain_count(); ++c) {
      for (std::size_t i = chains.starts[c] + 1; i < chains.starts[c + 1]; ++i) {
        ends.push_back(static_cast<std::uint32_t>(i));
      }
    }
    const auto range_of = [&](std::size_t k, std::size_t& a, std::size_t& b) {
      const Point3& Q = chains.points[ends[k] - 1];
      const Point3& P = chains.points[ends[k]];
      const float dx = P.x - Q.x;
      const float dy = P.y - Q.y;
      const float u0 = across_of(Q, sens);
      const float u1 = across_of(P, sens);
      // Tiny moves are refused because move() stores them without a window test, and NaN ends
      // because they have no cell. Like moves spanning too many cells, they go to the everywhere
      // list, which each band replays.
      if (dx * dx + dy * dy < kTinyMove2 || std::isnan(u0) || std::isnan(u1)) return false;
      a = cells.cell_of(std::min(u0, u1));
      b = cells.cell_of(std::max(u0, u1));
      return b - a < kMaxMoveCells;
    };
    std::vector<std::uint32_t>& everywhere = index.everywhere[pass];
    for (std::size_t k = 0; k < ends.size(); ++k) {
      std::size_t a, b;
      if (!range_of(k, a, b)) everywhere.push_back(ends[k]);
    }
    fill_index(cells, count, ends.size(), range_of);
    // fill_index numbered the moves by their place in ends; this turns the numbers into end point
    // indices, the form open_band marks and pass() expects.
    for (std::uint32_t& item : cells.items) item = ends[item];
  }
  return index;
}

Band open_band(const RunSetup& setup, const ToolpathChains (&paths)[2], float t, float start,
               float end, const MoveIndex* moves) {
  Band band;
  // With t = 10 the band runs from 9.9 to 10.1 + band_width, a margin of 0.1 on both sides. The
  // across window adds the tool's reach to that, and the along window adds it to the profile
  // range.
  band.bs = t - kBandLead;
  band.be = band.bs + setup.band_width + kBandExtra;
  band.across_lo = band.bs - setup.reach;
  band.across_hi = band.be + setup.reach;
  band.along_lo = start - setup.reach;
  band.along_hi = end + setup.reach;
  BandBuilder builder{setup, band};
  for (int pass = 0; pass < 2; ++pass) {
    if (setup.debug) numio::console_list({"  lecture     ", std::int32_t{pass}});
    if (moves == nullptr) {
      builder.pass(paths[pass]);
      continue;
    }
    // The moves of the band's cells and those met everywhere, once each, ascending: marked in a
    // bit set over the move numbers, then read off in order.
    const CellIndex& cells = moves->cells[pass];
    // One bit per point number: move 130 sets bit 2 of word 2, and reading back gives 2 * 64 + 2 =
    // 130. A move found in several cells sets the same bit, so it is replayed once, and the
    // readout is ascending, as last_end needs. The cells may bring in moves beyond the window;
    // move() rejects those itself.
    std::vector<std::uint64_t> marks(paths[pass].points.size() / 64 + 1, 0);
    const auto mark = [&marks](std::uint32_t i) {
      if (i / 64 >= marks.size()) marks.resize(i / 64 + 1, 0);
      marks[i / 64] |= std::uint64_t{1} << (i % 64);
    };
    for (const std::uint32_t i : moves->everywhere[pass]) mark(i);
    const std::size_t a = cells.cell_of(band.across_lo);
    const std::size_t b = cells.cell_of(band.across_hi);
    for (std::size_t c = a; c <= b; ++c) {
      for (std::uint32_t k = cells.offsets[c]; k < cells.offsets[c + 1]; ++k) mark(cells.items[k]);
    }
    std::vector<std::uint32_t> ends;
    for (std::size_t w = 0; w < marks.size(); ++w) {
      for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
        ends.push_back(static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits)));
      }
    }
    builder.pass(paths[pass], ends);
  }
  if (setup.debug) {
    numio::console_list({"  lecture     ", std::int32_t{2}});
    numio::console_list({"nb de ce    ", count_item(band.spheres.size()), kTraceSpheres});
    numio::console_list({"nb de dam   ", count_item(band.headers.size()), kTraceHeaders});
    numio::console_list({"nb de sur   ", count_item(band.grid.size()), kTraceGrid});
    numio::console_list({"nb de cy    ", count_item(band.deferred_count)});
    numio::console_list({"       "});
  }
  build_index(setup, band);
  return band;
}

namespace {

// Adds the segments of one header to the line. A stored patch is cut from the band's grid. A
// deferred move is first rebuilt into the worker's own grid, which leaves the shared band
// untouched, and its header then refers to that grid, not to the band's.
void cut_header(const RunSetup& setup, const Band& band, std::size_t k, float t, float start,
                float end, LineWork& work) {
  const env::PatchHeader& h = band.headers[k];
  const int sens = setup.par.sens;
  if (!env::header_reaches_line(h, t, start, end, sens)) return;
  const std::int64_t limit = setup.caps.segments_per_line;
  if (k < band.patch_count) {
    env::cut_patch_grid(env::patch_fields(h), t, setup.direction, band.grid, work.sweep.segments,
                        limit);
    return;
  }
  const env::PatchBuild b = env::rebuild_deferred_move(
      h, setup.tool.angle_sin, setup.tool.angle_cos, setup.tool.R2, work.rebuild);
  if (!b.ok) return;
  const env::PatchHeader rebuilt = env::patch_header(b.box, b.points_per_row, b.first);
  // The rebuilt header carries the box of the actual patch, while the deferred one was made from
  // the move's ends and the reach, so the line test is repeated.
  if (!env::header_reaches_line(rebuilt, t, start, end, sens)) return;
  env::cut_patch_grid(env::patch_fields(rebuilt), t, setup.direction, work.rebuild,
                      work.sweep.segments, limit);
}

}  // namespace

// Fills work.sweep for the line at t, patches first and spheres after. The lists are cleared at
// the start because the worker reuses them from line to line. Both methods meet the headers in
// ascending order; the indexed one merely leaves out those that cannot reach t.
void cut_line(const RunSetup& setup, const Band& band, float t, float start, float end,
              LineWork& work, CutMethod method) {
  work.sweep.segments.clear();
  work.sweep.circles.clear();
  work.sweep.method =
      method == CutMethod::literal ? env::EvalMethod::literal : env::EvalMethod::indexed;
  const bool debug = setup.debug;
  if (debug && setup.par.sens != 0) {
    numio::console_list({"debut inter surface", count_item(band.headers.size()), kTraceHeaders});
  }
  const auto deferred_trace = [&]() {
    if (debug) numio::console_list({"debut inter c ", count_item(band.deferred_count)});
  };
  const float R2 = setup.tool.R2;
  if (method == CutMethod::literal) {
    for (std::size_t k = 0; k < band.headers.size(); ++k) {
      if (k == band.patch_count) deferred_trace();
      cut_header(setup, band, k, t, start, end, work);
    }
    if (debug) {
      numio::console_list({"debut des ce", count_item(band.spheres.size()), kTraceCircles});
      numio::console_list({"       "});
    }
    env::cut_spheres(band.spheres, R2, t, setup.direction, work.sweep.circles);
  } else {
    const CellIndex& hc = band.header_cells;
    const std::size_t cell = hc.cell_of(t);
    std::vector<std::uint32_t>& headers = work.header_candidates;
    headers.clear();
    // std::merge needs both lists sorted and keeps the result so: cell items 2 and 7 with wide
    // header 4 give 2, 4, 7. Stored patches thus still come before deferred moves, which the trace
    // below relies on.
    std::merge(hc.items.begin() + hc.offsets[cell], hc.items.begin() + hc.offsets[cell + 1],
               band.wide_headers.begin(), band.wide_headers.end(), std::back_inserter(headers));
    bool traced = false;
    for (const std::size_t k : headers) {
      if (k >= band.patch_count && !traced) {
        deferred_trace();
        traced = true;
      }
      cut_header(setup, band, k, t, start, end, work);
    }
    // The band has deferred moves but none is a candidate for this line. The record is printed all
    // the same, as the literal walk prints it whenever the band holds any.
    if (!traced && band.deferred_count > 0) deferred_trace();
    if (debug) {
      numio::console_list({"debut des ce", count_item(band.spheres.size()), kTraceCircles});
      numio::console_list({"       "});
    }
    const CellIndex& sc = band.sphere_cells;
    const std::size_t scell = sc.cell_of(t);
    work.candidates.clear();
    for (std::uint32_t i = sc.offsets[scell]; i < sc.offsets[scell + 1]; ++i) {
      work.candidates.push_back(band.spheres[sc.items[i]]);
    }
    env::cut_spheres(work.candidates, R2, t, setup.direction, work.sweep.circles);
  }
  env::check_line_limits(setup.caps, static_cast<std::int64_t>(work.sweep.segments.size()),
                         static_cast<std::int64_t>(work.sweep.circles.size()), setup.par.sens, t);
}

// Needs work as cut_line left it for the same t, including the evaluation method set there. L is
// the step p for the grid writer and the fixed thinning length for the adaptive one.
env::ProfileLine write_line(const RunSetup& setup, float t, float start, float end,
                            LineWork& work) {
  env::WriterCall call;
  call.t = t;
  call.start = start;
  call.end = end;
  call.margin = kWriterMargin;
  call.L = setup.writer_L;
  call.H = setup.par.H;
  call.debug = setup.debug;
  if (setup.par.adaptive()) {
    return env::adaptive_writer(work.sweep, setup.tool.kernel, setup.caps, setup.writer, call);
  }
  return env::grid_writer(work.sweep, setup.tool.kernel, setup.caps, setup.writer, call);
}

}  // namespace kvx::stockenv

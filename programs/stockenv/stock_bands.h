// The bands and lines of a stockenv run.
//
// Section lines are taken in bands of width W: a band keeps the spheres, patches and deferred
// moves of the moves that reach it (regenerated from the toolpath held in memory, in file order,
// with the counters a pass over the files would have), and each line of the band cuts them with
// its vertical plane and samples the envelope of the cuts with the writer of the mode.
//
// Lines of one band are independent. A band can be cut literally (every header and every sphere
// tested on every line) or through its index: headers and spheres bucketed by the across
// coordinate, so that a line meets only those whose across extent covers it, in their stored
// order; both give the same records in the same order, hence the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "kernels/envelope/cell_index.h"
#include "kernels/envelope/envelope_kernels.h"
#include "kernels/envelope/profile_writers.h"
#include "programs/stockenv/stock_job.h"

namespace kvx::stockenv {

// Everything derived once from the parameters.
struct RunSetup {
  StockParameters par;
  envelope::ToolConstants tool;
  envelope::Capacities caps = envelope::Capacities::stock();
  envelope::WriterConstants writer = envelope::WriterConstants::stock();
  float reach = 0.0f;       // R2 + rs
  float band_width = 0.0f;  // W
  float writer_L = 0.0f;    // grid step p, or 100.0 for the adaptive writer
  int direction = 0;        // cut direction: 0 lines at constant x, 1 at constant y
  bool debug = false;
};

RunSetup make_setup(const StockParameters& par, bool debug);

// The line range: t from t0 in steps of p while t <= t_last; the profile range [start, end].
float first_line(const StockParameters& par);
float last_line(const StockParameters& par);
float range_start(const StockParameters& par);
float range_end(const StockParameters& par);
// Lines for the progress bar: INT(|extent / p|), at least 1.
int progress_line_count(const StockParameters& par);

using envelope::CellIndex;

struct Band {
  float bs = 99999.0f;
  float be = -99999.0f;
  float across_lo = 0.0f, across_hi = 0.0f;
  float along_lo = 0.0f, along_hi = 0.0f;
  std::vector<envelope::Sphere> spheres;
  std::vector<envelope::PatchHeader> headers;  // patches first, then deferred moves
  std::size_t patch_count = 0;
  std::size_t deferred_count = 0;
  envelope::PatchGrid grid;
  CellIndex sphere_cells;
  CellIndex header_cells;
  std::vector<std::uint32_t> wide_headers;  // headers spanning many cells, met by every line
  bool opens_at(float t) const { return t >= be || t <= bs; }
};

// The moves of both toolpaths bucketed by their across extent, in cells of the band width, so
// that a band replays only the moves that can pass its window test, in file order. A move that
// stores nothing in a band changes nothing there, so the band's primitives stay the same. Moves
// that store a sphere wherever they lie (XY length below 0.1), moves with a coordinate that is
// not a number and moves spanning many cells are replayed in every band.
struct MoveIndex {
  CellIndex cells[2];                        // per pass: point index i of the move i-1 -> i
  std::vector<std::uint32_t> everywhere[2];  // per pass, ascending
};

MoveIndex index_moves(const RunSetup& setup, const ToolpathChains (&paths)[2]);

// Opens the band of line t: windows from the profile range [start, end] it is given, every move
// of both toolpaths turned into primitives (only those of `moves` when given), then the index.
// The debug trace of a band goes to the console.
Band open_band(const RunSetup& setup, const ToolpathChains (&paths)[2], float t, float start,
               float end, const MoveIndex* moves = nullptr);

// The per-line work space, reused from line to line.
struct LineWork {
  envelope::LineSweep sweep;
  envelope::PatchGrid rebuild;
  std::vector<envelope::Sphere> candidates;
  std::vector<std::uint32_t> header_candidates;
};

enum class CutMethod { literal, indexed };

// The cuts of line t into work.sweep; [start, end] is the profile range. The method also
// chooses how the writer evaluates the line's records (envelope_sweep.h). A line that reaches the
// segment capacity stops the run ("lr").
void cut_line(const RunSetup& setup, const Band& band, float t, float start, float end,
              LineWork& work, CutMethod method);

// The writer of the mode on the cuts in work.sweep.
envelope::ProfileLine write_line(const RunSetup& setup, float t, float start, float end,
                                 LineWork& work);

}  // namespace kvx::stockenv

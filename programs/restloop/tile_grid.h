// Tile grid and tile activation (module gen_car): the eight tile files of the two section
// families, the grid matrix of tile numbers, the loading of the tiles that the previous curves
// come near into the tile list, and the pass index file.
//
// Tile files in $TMP, direct record files opened for reading only (handle order):
//   1 recx.res "3R"  points of X-family sections     2 recy.res "3R"  Y family
//   3 basex.res "5I" a, b, i, j, c: points a..b of recx.res in cell (i, j)   4 basey.res
//   5 bcarx.rec "1I" an index into basex.res          6 bcary.rec
//   7 carreaux.rec "2I" first, last index into bcarx.rec of X tile q   8 carreauy.rec
// Family d (1 X, 2 Y) uses handles d, 2 + d, 4 + d, 6 + d. Every record read is tested: the first
// that fails is fatal error 100 "procedure <routine> file <name>"; an open is not tested (a family
// without tiles never reads its files).
//
// Grid files (list-directed): decoupe.dat "step n" (side = float(n) * step), matrice.dat
// "x0 y0 ni nj nx ny". A missing one is the run-time error of an OLD open naming it. Cell (i, j)
// is element i + (j - 1) ni of the matrix, a pair (X tile, Y tile): (0, 0) empty (status 0), a
// component > 0 pending (1), otherwise done (-1); outside the grid a cell reads (-1, -1). The
// cell of a point: i = INT(|x0 - x| / side) + 1, j likewise.
//
// The tile buffer and the matrix grow as needed. Tile record of the tile list: (X point list,
// Y point list, i, j, 0).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "curves/geometry/point.h"
#include "curves/geometry/xy_windows.h"
#include "programs/restloop/record_lists.h"

namespace kvx::restloop {

inline constexpr std::string_view kStampGenCar = "@(#)gen_car\t1.5  5/27/99 KARVEX";
inline constexpr int kTileFileCount = 8;
inline constexpr float kTileEndMarker = 99999.0f;

using CellPair = std::array<std::int32_t, 2>;

struct GridCell {
  std::int32_t i = 0, j = 0;
};

struct TileGrid {
  float step = 0.0f;
  std::int32_t n = 0;
  float side = 0.0f;
  float x0 = 0.0f, y0 = 0.0f;
  std::int32_t ni = 0, nj = 0, nx = 0, ny = 0;
  std::vector<CellPair> cells;
};

// What the tile phase of a run owns: the tile files, the grid, the list store with the tile
// list, and the tile buffer.
struct TileState {
  std::array<int, kTileFileCount> handles{};
  TileGrid grid;
  ListStore lists;
  ListHandle tile_list = kNoList;
  std::vector<Point3> buffer;
};

// The file names of the handle order.
std::string_view tile_file_name(int handle_index);

void open_tile_files(TileState& tiles);
void read_tile_grid(TileState& tiles);
// The cell of tile q of family d; false (with the console line "erreur dans
// recherche_carreau_indice :" and first, last) when its carreau record has last < first.
bool recherche_carreau_indice(TileState& tiles, int d, std::int32_t q, GridCell& cell);
// The pair and status of a cell.
void get_grid_cell(const TileGrid& grid, const GridCell& cell, CellPair& pair, int& status);
// Outside the grid: the console line "erreur ecriture matrice " with i and j, nothing written.
void set_grid_cell(TileGrid& grid, const GridCell& cell, const CellPair& pair);
GridCell locate_grid_cell(const TileGrid& grid, const Point3& p);
// Sets every cell of the ni x nj grid (the matrix is sized to it) to (value, value).
void clear_grid(TileGrid& grid, std::int32_t value);
// Points of tile q of family d, an end marker after each run; replaces `points`.
void read_tile_points(TileState& tiles, int d, std::int32_t q, std::vector<Point3>& points);
// Walks the polyline in steps of half a side and loads the pending cells met and their
// neighbours.
void activate_tiles(TileState& tiles, std::span<const Point3> points);
void activate_neighbour_tiles(TileState& tiles, const GridCell& cell);
// Loads both families of a pending cell and appends the tile record to the tile list.
void load_tile(TileState& tiles, const CellPair& pair, const GridCell& cell);
CellPair mark_cell_done(const CellPair& pair);
// The next run of points closed by an end marker, from `position` (1-based); false when none is
// left (position then n + 1).
bool next_point_section(std::span<const Point3> points, int& position, int& first, int& last);
// (xmin, ymin, xmax, ymax) of cell (i, j) grown by the margin.
WindowRecord compute_tile_window(const TileGrid& grid, std::int32_t i, std::int32_t j,
                                 float margin);
// Stores the gen_car stamp, closes the tile files, writes $TMP/indice.dat (a failed create is
// the run-time error).
void write_pass_index(TileState& tiles, std::int32_t pass);
// Debug: "add element: " lines, and $TMP/result.res.
void dump_tile_list(const TileState& tiles);
void write_tile_dump(const TileState& tiles);
// Offered and not called: every tile as the console line "add1 add2 numcarreau : " with the first
// three values of its record, then its X-family points one per line.
void list_tiles(const TileState& tiles);

}  // namespace kvx::restloop

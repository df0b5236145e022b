/*
 * Builds a grid of square cells from the tile files and loads tile points into the tile list as
 * polylines come near them. The tile files must be open before the grid is read, because that step
 * looks up each tile's cell in them. The grid cells then hold tile numbers, which activation turns
 * into list records, negating the numbers so that a cell is loaded only once. Grid, file handles,
 * list store and point buffer are shared through one state object. Cells, tile numbers, families
 * and file indexes count from 1, while the arrays behind them count from 0.
 */
#include "programs/restloop/tile_grid.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "curves/files/curve_files.h"
#include "programs/restloop/direct_wrappers.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "services/files/record_file.h"
#include "services/names/name_resolver.h"

namespace kvx::restloop {
namespace {

// The order is a contract: entry h - 1 here, in kTileLayouts and in the handles array describes
// the same file, and X and Y files alternate so that a family number can select within each pair.
constexpr std::array<std::string_view, kTileFileCount> kTileFiles = {
    "recx.res",  "recy.res",  "basex.res",    "basey.res",
    "bcarx.rec", "bcary.rec", "carreaux.rec", "carreauy.rec"};
constexpr std::array<std::string_view, kTileFileCount> kTileLayouts = {"3R", "3R", "5I", "5I",
                                                                       "1I", "1I", "2I", "2I"};

// These four helpers turn family d (1 or 2) into a 0-based slot. For d = 2 they give slots 1, 3, 5
// and 7, that is recy, basey, bcary and carreauy.
int rec_handle(const TileState& t, int d) { return t.handles[static_cast<std::size_t>(d - 1)]; }
int base_handle(const TileState& t, int d) { return t.handles[static_cast<std::size_t>(d + 1)]; }
int bcar_handle(const TileState& t, int d) { return t.handles[static_cast<std::size_t>(d + 3)]; }
int carreau_handle(const TileState& t, int d) { return t.handles[static_cast<std::size_t>(d + 5)]; }

// A failed tile-file read leaves stale values that would drive the loops: the run stops there.
void check_read(Status status, std::string_view routine, int handle_index) {
  // handle_index is the 1-based position in the file order, not the handle value, so the message
  // can name a file even when its handle is 0. Family 1's carreau read passes 7, giving
  // carreaux.rec.
  if (status == KF_OK) return;
  fatal_error(kMemoryErrorNumber, std::string("procedure ") + std::string(routine) + " file " +
                                      std::string(tile_file_name(handle_index)));
}

// Reads one list-directed statement from a grid description file; a missing file is the
// run-time error of an OLD open.
void open_grid_file(int unit, std::string_view pattern) {
  // The first open reports failure through code; only then does the second one run. The caller
  // reads from the unit and closes it.
  int code = 0;
  open_text_file(unit, pattern, 1, code);
  if (code != 0) open_old_or_stop(unit, pattern, numio::Form::formatted);
}

bool inside(const TileGrid& g, const GridCell& c) {
  return c.i >= 1 && c.i <= g.ni && c.j >= 1 && c.j <= g.nj;
}
// Valid only for a cell that passed inside(). Cells run along i first: with ni = 4, cell (2, 3) is
// element 1 + 2 * 4 = 9.
std::size_t cell_index(const TileGrid& g, const GridCell& c) {
  return static_cast<std::size_t>(c.i - 1) +
         static_cast<std::size_t>(c.j - 1) * static_cast<std::size_t>(g.ni);
}

// INT() of a non-negative quotient; values beyond the integers (a huge or non-finite coordinate,
// a tile side of 0) give the largest integer, a cell outside every grid, instead of an undefined
// conversion.
std::int32_t truncate_count(float q) {
  // The comparison is false for NaN, so NaN takes the large value too. That value is one below the
  // largest integer because callers add 1 to the result.
  return q < 2147483520.0f ? static_cast<std::int32_t>(q) : 2147483646;
}

std::int32_t as_int(std::uint32_t v) { return static_cast<std::int32_t>(v); }
std::uint32_t as_word(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// Loads a pending cell, marks it done and writes it back.
void load_if_pending(TileState& tiles, const GridCell& cell) {
  CellPair pair;
  int status = 0;
  get_grid_cell(tiles.grid, cell, pair, status);
  // Empty, done and outside cells all stop here, which is what keeps a cell met by many samples
  // from being appended to the list twice.
  if (status != 1) return;
  load_tile(tiles, pair, cell);
  set_grid_cell(tiles.grid, cell, mark_cell_done(pair));
}

}  // namespace

std::string_view tile_file_name(int handle_index) {
  return kTileFiles[static_cast<std::size_t>(handle_index - 1)];
}

void open_tile_files(TileState& tiles) {
  for (int h = 1; h <= kTileFileCount; ++h) {
    Status status = KF_OK;
    int& handle = tiles.handles[static_cast<std::size_t>(h - 1)];
    open_direct(handle, "$TMP/" + std::string(tile_file_name(h)), kModeRead, status,
                kTileLayouts[static_cast<std::size_t>(h - 1)]);
    // A file that did not open keeps no handle: its number is free again and names the next file
    // opened, whose records a read of this one would return. Without a handle the first read of
    // the family (only a family with tiles reads) fails and stops the run naming the file.
    if (status != KF_OK) handle = 0;
  }
}

void read_tile_grid(TileState& tiles) {
  TileGrid& g = tiles.grid;
  const int unit = free_unit();
  // The unit is closed after each file and then reused for the next one.
  open_grid_file(unit, "$TMP/decoupe.dat");
  numio::read_list(unit, {g.step, g.n});
  numio::close(unit);
  g.side = static_cast<float>(g.n) * g.step;
  open_grid_file(unit, "$TMP/matrice.dat");
  numio::read_list(unit, {g.x0, g.y0, g.ni, g.nj, g.nx, g.ny});
  numio::close(unit);
  // The matrix must be sized from ni and nj before the loop below stores into it.
  clear_grid(g, 0);
  for (int d = 1; d <= 2; ++d) {
    const std::int32_t count = d == 1 ? g.nx : g.ny;
    for (std::int32_t q = 1; q <= count; ++q) {
      GridCell cell;
      if (!recherche_carreau_indice(tiles, d, q, cell)) continue;
      CellPair pair;
      int status = 0;
      // Reading the pair first keeps the other family's number when one component is replaced. If
      // two tiles of a family name the same cell, the later q wins. A cell outside the grid comes
      // back as (-1, -1), and the store below reports and drops it.
      get_grid_cell(g, cell, pair, status);
      pair[static_cast<std::size_t>(d - 1)] = q;
      set_grid_cell(g, cell, pair);
    }
  }
}

bool recherche_carreau_indice(TileState& tiles, int d, std::int32_t q, GridCell& cell) {
  constexpr std::string_view kRoutine = "recherche_carreau_indice";
  std::array<std::int32_t, 2> range{};
  Status s = KF_OK;
  read_direct_2i(carreau_handle(tiles, d), q, range, s);
  check_read(s, kRoutine, 6 + d);
  if (range[1] < range[0]) {
    numio::console_list({"erreur dans recherche_carreau_indice :", range[0], range[1]});
    return false;
  }
  // Only the first bcar entry of the tile is followed: the cell (i, j) of its base record stands
  // for the whole tile.
  std::int32_t b = 0;
  read_direct_1i(bcar_handle(tiles, d), range[0], b, s);
  check_read(s, kRoutine, 4 + d);
  std::array<std::int32_t, 5> base{};
  read_direct_5i(base_handle(tiles, d), b, base, s);
  check_read(s, kRoutine, 2 + d);
  cell = {base[2], base[3]};
  return true;
}

void get_grid_cell(const TileGrid& grid, const GridCell& cell, CellPair& pair, int& status) {
  if (!inside(grid, cell)) {
    pair = {-1, -1};
    status = -1;
    return;
  }
  pair = grid.cells[cell_index(grid, cell)];
  // One positive component is enough for pending, so (3, 0) gives 1; once negated to (-3, 0) it
  // gives -1.
  if (pair[0] == 0 && pair[1] == 0) {
    status = 0;
  } else if (pair[0] > 0 || pair[1] > 0) {
    status = 1;
  } else {
    status = -1;
  }
}

void set_grid_cell(TileGrid& grid, const GridCell& cell, const CellPair& pair) {
  if (!inside(grid, cell)) {
    numio::console_list({"erreur ecriture matrice ", cell.i, cell.j});
    return;
  }
  grid.cells[cell_index(grid, cell)] = pair;
}

GridCell locate_grid_cell(const TileGrid& grid, const Point3& p) {
  // The absolute difference folds points on either side of the origin onto the same cell: with x0
  // = 0 and side 10, both x = 15 and x = -15 give 1 + 1 = 2.
  return {truncate_count(std::fabs(grid.x0 - p.x) / grid.side) + 1,
          truncate_count(std::fabs(grid.y0 - p.y) / grid.side) + 1};
}

void clear_grid(TileGrid& grid, std::int32_t value) {
  // A zero or negative dimension gives an empty matrix, and inside() then rejects every cell. The
  // product is taken in size_t so that it does not overflow 32 bits.
  const std::size_t n = grid.ni > 0 && grid.nj > 0
                            ? static_cast<std::size_t>(grid.ni) * static_cast<std::size_t>(grid.nj)
                            : 0;
  try {
    grid.cells.assign(n, CellPair{value, value});
  } catch (const std::bad_alloc&) {
    fatal_error(kMemoryErrorNumber, " not enough memory");
  }
}

void read_tile_points(TileState& tiles, int d, std::int32_t q, std::vector<Point3>& points) {
  constexpr std::string_view kRoutine = "read_tile_points";
  points.clear();
  std::array<std::int32_t, 2> range{};
  Status s = KF_OK;
  read_direct_2i(carreau_handle(tiles, d), q, range, s);
  check_read(s, kRoutine, 6 + d);
  // Three levels of indirection: the carreau record gives a range of bcar entries, each entry
  // names a base record, and that record gives the range of points. A range whose last is below
  // its first adds nothing at its level, but an empty point range still gets its end marker.
  for (std::int32_t e = range[0]; e <= range[1]; ++e) {
    std::int32_t b = 0;
    read_direct_1i(bcar_handle(tiles, d), e, b, s);
    check_read(s, kRoutine, 4 + d);
    std::array<std::int32_t, 5> base{};
    read_direct_5i(base_handle(tiles, d), b, base, s);
    check_read(s, kRoutine, 2 + d);
    for (std::int32_t p = base[0]; p <= base[1]; ++p) {
      Point3 point;
      read_direct_3r(rec_handle(tiles, d), p, point, s);
      check_read(s, kRoutine, d);
      points.push_back(point);
    }
    points.push_back({kTileEndMarker, kTileEndMarker, kTileEndMarker});
  }
}

void load_tile(TileState& tiles, const CellPair& pair, const GridCell& cell) {
  std::array<ListHandle, 2> lists{};
  for (int d = 1; d <= 2; ++d) {
    // A family absent from the cell skips the read, so without this clear its list would receive
    // the points left by the previous load.
    tiles.buffer.clear();
    if (pair[static_cast<std::size_t>(d - 1)] != 0) {
      read_tile_points(tiles, d, pair[static_cast<std::size_t>(d - 1)], tiles.buffer);
    }
    // An absent family still gets a list, an empty one, so both handles in the record can be
    // followed without a test.
    const ListHandle h = tiles.lists.make_point_list(tiles.buffer);
    if (h == kNoList) fatal_error(kMemoryErrorNumber, " not enough memory");
    lists[static_cast<std::size_t>(d - 1)] = h;
  }
  const NodeHandle node = tiles.lists.append_record(
      tiles.tile_list, {lists[0], lists[1], as_word(cell.i), as_word(cell.j), 0});
  if (node == 0) fatal_error(kMemoryErrorNumber, " not enough memory");
}

// Zero stays zero, so an absent family is still told apart from a loaded one.
CellPair mark_cell_done(const CellPair& pair) { return {-pair[0], -pair[1]}; }

void activate_neighbour_tiles(TileState& tiles, const GridCell& c) {
  // A cell more than one cell beyond the grid (the cell of a far or NaN point can be the largest
  // INTEGER, whose neighbours would overflow) has no neighbour inside it.
  if (std::int64_t{c.i} > std::int64_t{tiles.grid.ni} + 1 ||
      std::int64_t{c.j} > std::int64_t{tiles.grid.nj} + 1 || c.i < 0 || c.j < 0) {
    return;
  }
  // The guard above admits cells 0 and ni + 1, whose neighbours may lie inside, and keeps these
  // additions from overflowing. With ni = 4, cell 5 can still load cell 4, while cell 6 has
  // returned already.
  const GridCell around[8] = {{c.i + 1, c.j - 1}, {c.i, c.j - 1},    {c.i - 1, c.j - 1},
                              {c.i - 1, c.j},     {c.i + 1, c.j},    {c.i - 1, c.j + 1},
                              {c.i, c.j + 1},     {c.i + 1, c.j + 1}};
  for (const GridCell& n : around) load_if_pending(tiles, n);
}

void activate_tiles(TileState& tiles, std::span<const Point3> points) {
  const float h = tiles.grid.side * 0.5f;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const Point3& a = points[k];
    const Point3& b = points[k + 1];
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    float l1 = std::fabs(dz) + std::fabs(dy) + std::fabs(dx);
    // A NaN or infinite length (a damaged point, or a difference beyond the largest REAL) would
    // be walked in two billion steps. The cells depend on x and y only: such a segment is walked
    // by its x, y length when that is finite, else in one step (its samples then lie outside
    // the grid whatever their number).
    if (!std::isfinite(l1)) {
      l1 = std::fabs(dy) + std::fabs(dx);
      if (!std::isfinite(l1)) l1 = 0.0f;
    }
    // The added 1 gives a zero-length segment one step and keeps the spacing below h. With h = 5,
    // a segment from x = 20 to 25 has m = 2 and samples at 22.5 and 25. The length includes dz, so
    // a steep segment is sampled more densely in x and y.
    const std::int32_t m = truncate_count(l1 / h) + 1;
    const float step = 1.0f / static_cast<float>(m);
    // Sampling starts one step in, so point a itself is not sampled. On a finite segment the first
    // sample is less than half a side away, so the cell of a is that sample's cell or one of its
    // neighbours.
    float t = step;
    for (std::int32_t s = 0; s < m; ++s) {
      const Point3 sample{a.x + t * dx, a.y + t * dy, a.z + t * dz};
      const GridCell cell = locate_grid_cell(tiles.grid, sample);
      load_if_pending(tiles, cell);
      activate_neighbour_tiles(tiles, cell);
      t += step;
    }
  }
}

// Start with position = 1 and pass it back unchanged between calls. For marker, p, p, marker,
// marker, p, marker the calls give 2..3 with position 5, then 6..6 with position 8, then false.
bool next_point_section(std::span<const Point3> points, int& position, int& first, int& last) {
  const int n = static_cast<int>(points.size());
  int start = 0;
  for (int k = position; k <= n; ++k) {
    // The threshold sits just under the marker value 99999, so no exact float comparison is
    // needed; x alone decides.
    const bool marker = points[static_cast<std::size_t>(k - 1)].x > 99998.0f;
    if (!marker) {
      if (start == 0) start = k;
      continue;
    }
    // Leading and repeated markers are skipped, so an empty run is not returned. Points after the
    // last marker do not form a section either.
    if (start == 0) continue;
    first = start;
    last = k - 1;
    position = k + 1;
    return true;
  }
  position = n + 1;
  first = 1;
  last = 0;
  return false;
}

WindowRecord compute_tile_window(const TileGrid& grid, std::int32_t i, std::int32_t j,
                                 float margin) {
  // This is the cell's upper edge, since i counts from 1; the lower edge is one side less. For i =
  // 2, side 10, x0 = 100 and margin 1.5 the edge is 120, giving 108.5 to 121.5.
  const float xr = static_cast<float>(i) * grid.side + grid.x0;
  const float yr = static_cast<float>(j) * grid.side + grid.y0;
  return {xr - margin - grid.side, yr - margin - grid.side, xr + margin, yr + margin};
}

void write_pass_index(TileState& tiles, std::int32_t pass) {
  store_program_identification(kStampGenCar);
  for (int h = 1; h <= kTileFileCount; ++h) {
    Status s = KF_OK;
    close_direct(tiles.handles[static_cast<std::size_t>(h - 1)], s);
  }
  const int unit = free_unit();
  int code = 0;
  open_text_file(unit, "$TMP/indice.dat", 2, code);
  if (code != 0) {
    // The create failed: opening the name for writing again gives the run-time error line.
    std::array<char, 200> field;
    int status = 0;
    resolve_name_f("$TMP/indice.dat", field, status);
    std::string name(field.data(), field.size());
    // The resolved name comes in a fixed field of 200 characters, so trailing blanks are cut. An
    // all-blank field becomes an empty string, because npos + 1 wraps to 0.
    name.erase(name.find_last_not_of(' ') + 1);
    numio::open(unit, {name, numio::FileStatus::unknown, numio::Access::sequential,
                       numio::Form::formatted});
  }
  numio::write_list(unit, {pass});
  numio::close(unit);
}

void dump_tile_list(const TileState& tiles) {
  for (NodeHandle n = tiles.lists.first_record(tiles.tile_list); n != 0;
       n = tiles.lists.next_record(n)) {
    const RecordValues r = tiles.lists.get_record(n);
    // Record values are unsigned words; converting them back shows the cell indexes as the signed
    // numbers they were stored from.
    numio::console_list({"add element: ", as_int(n), as_int(r[0]), as_int(r[1]), as_int(r[2]),
                         as_int(r[3]), as_int(r[4])});
  }
}

void write_tile_dump(const TileState& tiles) {
  const int unit = free_unit();
  int open_status = 0;
  open_unformatted(unit, "$TMP/result.res", 2, open_status);
  numio::write_record(unit, {2.0f, std::int32_t{0}});
  const Point3 marker{kTileEndMarker, kTileEndMarker, kTileEndMarker};
  for (NodeHandle n = tiles.lists.first_record(tiles.tile_list); n != 0;
       n = tiles.lists.next_record(n)) {
    const RecordValues r = tiles.lists.get_record(n);
    for (int d = 0; d < 2; ++d) {
      const std::vector<Point3> pts = tiles.lists.copy_point_list(r[static_cast<std::size_t>(d)]);
      for (const Point3& p : pts) numio::write_record(unit, {p.x, p.y, p.z});
      // This marker comes on top of those already stored in the list: a loaded family ends with
      // two in a row, and an absent one contributes just this one.
      numio::write_record(unit, {marker.x, marker.y, marker.z});
    }
  }
  numio::close(unit);
}

void list_tiles(const TileState& tiles) {
  for (NodeHandle n = tiles.lists.first_record(tiles.tile_list); n != 0;
       n = tiles.lists.next_record(n)) {
    const RecordValues r = tiles.lists.get_record(n);
    // Of the cell position only i is printed, and the loop below follows only the X list.
    numio::console_list({"add1 add2 numcarreau : ", as_int(r[0]), as_int(r[1]), as_int(r[2])});
    for (const Point3& p : tiles.lists.copy_point_list(r[0])) {
      numio::console_list({p.x, p.y, p.z});
    }
  }
}

}  // namespace kvx::restloop

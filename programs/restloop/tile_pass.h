// Pass over the active tiles (module centre3), the first phase of every pass: reads the previous
// curves (which loads the tiles near them), then nibbles both families of every tile near the
// swept zone, replacing its section points by the kept pieces and filling the boundary lists. A
// tile that keeps nothing in either family leaves the tile list for good.
//
// A run of a single point in a family is skipped (nibbling would write nothing for it) and the
// runs after it are still nibbled. The family work array and the kept-point buffer grow as
// needed. The phase starts the error protocol (only the first start of the process acts) and
// leaves its end to the run, so that a failure in any later phase still leaves erreur.tmp.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "programs/restloop/curve_pieces.h"
#include "programs/restloop/nibbling.h"
#include "programs/restloop/run_parameters.h"
#include "programs/restloop/tile_grid.h"

namespace kvx::restloop {

inline constexpr std::string_view kStampCentre3 = "@(#)centre3\t1.3  5/27/99 KARVEX";

// What the passes of a run share.
struct PassState {
  RunParameters params;
  TileState tiles;
  CurvePieces pieces;
  BoundaryLists boundary;
  std::int32_t pass = 2;
  // The indexed scan of the swept zone (same output as the literal one).
  bool indexed = true;
};

void run_tile_pass(PassState& state);
// The nibbling of the pass, once the previous curves are read and the tiles loaded: every tile
// of the list in order.
void nibble_active_tiles(PassState& state);

// Nibbles the runs of one family's points (end markers after each run) into `kept`.
void nibble_family(const std::vector<Point3>& work, const PassState& state, const SweptZone& zone,
                   const SweptZoneIndex* index, int family, std::vector<Point3>& kept,
                   BoundaryLists& boundary);

}  // namespace kvx::restloop

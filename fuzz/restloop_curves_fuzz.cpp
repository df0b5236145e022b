// restloop's previous curves: the same bytes as $TMP/c1 (the curves of pass 3) and as the residue
// file $TMP/residu.tmp, read into pieces by gros_out (with and without smoothing, piece lengths
// from the size) over a grid of empty cells, then cut into pieces by sectionce alone.
//
// A file without its header record is the numeric layer's end-of-file run-time error and too
// many points fatal error 100 (designed stops): the ordered exit's hook turns them into Stopped.
// Each piece is walked across the grid in steps of half a cell side, so that a piece spanning
// many cells costs as many steps (a long walk, not a fault): the grid's side is of the order of
// the largest finite REAL, so that any finite piece is walked in a few steps.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "programs/restloop/curve_pieces.h"
#include "programs/restloop/direct_wrappers.h"
#include "progsvc/numio/numeric_io.h"

using namespace kvx;

namespace {

constexpr int kUnit = 30;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::start();
  static const bool once = [] {
    setenv("KVXTMPDIR", fuzz::dir().c_str(), 1);
    return true;
  }();
  (void)once;
  const std::string_view bytes = fuzz::as_text(data, size);
  fuzz::write_input("c1", bytes);
  const std::string residue = fuzz::write_input("residu.tmp", bytes);
  restloop::RunParameters params;
  params.tmp_dir = fuzz::dir();
  params.residue = residue;
  params.sec_max = size % 5 == 0 ? restloop::kDefaultSecMax : static_cast<std::int32_t>(size % 5);
  {
    restloop::TileState tiles;
    tiles.grid.step = 1e38f;
    tiles.grid.n = 1;
    tiles.grid.side = 1e38f;
    tiles.grid.ni = tiles.grid.nj = 2;
    restloop::clear_grid(tiles.grid, 0);
    restloop::CurvePieces pieces;
    try {
      restloop::gros_out(params, 3, tiles, pieces, size % 2 == 1);
    } catch (const fuzz::Stopped&) {
    }
    numio::reset_numio_for_tests();
  }
  try {
    if (numio::open(
            kUnit,
            {.file = residue, .status = numio::FileStatus::old, .form = numio::Form::unformatted},
            numio::Check::status) == numio::kIoOk) {
      restloop::PieceReader reader;
      reader.unit = kUnit;
      std::vector<Point3> piece;
      for (int k = 0; k < 4000 && !reader.end; ++k) {
        WindowRecord window;
        restloop::sectionce(reader, piece, window, 1 + static_cast<std::int32_t>(k % 4));
      }
    }
  } catch (const fuzz::Stopped&) {
  }
  restloop::reset_direct_wrappers_for_tests();
  // The error protocol's log grows by one report per stop and is read whole at each: a fresh one
  // keeps the runs equally fast.
  std::remove(fuzz::path("kvxerror.prg").c_str());
  fuzz::reset_process_state(fuzz::kUsedNumio);
  return 0;
}

// restloop: rest-machining passes over a tile grid. Pass k reads the curves of the previous pass
// ($TMP/c<k-2>), nibbles the section points of the tiles near them, builds the curves of pass k
// into $TMP/c<k-1> and chains them; the loop ends at the first pass that starts no curve or at
// the maximum pass counter, and $TMP/indice.dat receives the number of the last pass run.
//
// One optional argument: the number of the first pass (2 without it). A normal run ends with
// exit code 0 and no stop line. The error protocol is started by the phases of the passes (only
// the first start acts) and ended once, after the loop and indice.dat, so that a failure in any
// phase leaves erreur.tmp for the host.
#include <array>
#include <new>
#include <string>
#include <string_view>

#include "curves/files/command_line.h"
#include "programs/restloop/chaining.h"
#include "programs/restloop/pass_curves.h"
#include "programs/restloop/tile_pass.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"
#include "services/base/exit_handlers.h"
#include "services/base/older_wording.h"
#include "services/base/posix_layer.h"

namespace {

constexpr char kStamp[] = "@(#)restloop\t1.8  5/27/99 KARVEX VERSION \"";

namespace rl = kvx::restloop;

int run() {
  kvx::posix::init_process();
  kvx::set_legacy_texts(true);
  kvx::store_program_identification(kStamp);
  rl::PassState state;
  state.pass = 2;
  if (kvx::arg_count() >= 1) {
    std::array<char, 200> field;
    field.fill(' ');
    kvx::get_arg(1, field);
    kvx::numio::read_list_text(std::string_view(field.data(), field.size()), {state.pass});
  }
  rl::open_tile_files(state.tiles);
  kvx::numio::console_list({"INIT "});
  rl::read_tile_grid(state.tiles);
  state.tiles.tile_list = state.tiles.lists.create_record_list();
  state.params = rl::read_run_parameters();
  for (;;) {
    rl::run_tile_pass(state);
    const std::string name = rl::build_pass_curves(state);
    rl::chain_curves(state.params, name);
    if (state.params.curve_found == 0) break;
    if (state.pass >= state.params.max_passes) break;
    ++state.pass;
  }
  rl::write_pass_index(state.tiles, state.pass);
  kvx::end_error_protocol();
  state.tiles.lists.free_record_list(state.tiles.tile_list);
  state.tiles.lists.release_list_memory();
  kvx::exit_process(0);
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    kvx::fatal_no_memory();
  }
}

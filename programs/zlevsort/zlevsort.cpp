// zlevsort: turns the contours of a Z-level strategy ($TMP/kvxcon.res / kvxcon.tab) into levels,
// regions and pieces in the result pair $TMP/kvxt1.res / kvxt1.tab.
//
// Clipping path (no fermcont.tmp): the first level of the input is read, the level list is built
// from its Z range and the tool parameters, every contour is cut into the band of each level
// (kvxt.res / kvxt.tab), and the bands are then handled one by one. A list of 1000 levels skips
// the clipping and handles kvxcon itself as pre-split levels. Pre-split path (fermcont.tmp): the
// levels of kvxcon are handled as they stand, their open pieces chained. Per level: the
// correspondence of each sub-level with the next, the chains and regions, the regions ordered
// and written, then the centre sub-level (the last one, unless nocentre.tmp), then a level-end
// line (0, 0, n, 0).
//
// Argument 1, exactly "curve", selects curve mode. A missing input ends with the run-time error
// of its open naming the file (exit code 1); a normal run ends with exit code 0 and no stop line.
#include <array>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include "curves/files/command_line.h"
#include "curves/files/direct_files.h"
#include "programs/zlevsort/band_clipping.h"
#include "programs/zlevsort/chains_regions.h"
#include "programs/zlevsort/correspondence.h"
#include "programs/zlevsort/level_list.h"
#include "programs/zlevsort/level_reader.h"
#include "programs/zlevsort/level_tables.h"
#include "programs/zlevsort/region_order.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "services/base/exit_handlers.h"
#include "services/base/older_wording.h"
#include "services/base/posix_layer.h"

namespace {

namespace zl = kvx::zlevsort;
namespace numio = kvx::numio;

// The main module's version stamp, stored as the program identification.
constexpr char kStamp[] = "@(#)zlevsort\t1.19  10/4/99 KARVEX VERSION \"";

constexpr int kParamUnit = 1;
constexpr int kScratchUnit = 27;
constexpr int kArgumentField = 10;
// Short piece span of the first read when a centre sub-level is filtered.
constexpr int kCentreShortSpan = 5;

bool flag(std::string_view name) {
  int exists = 0;
  kvx::check_file_exists(name, exists);
  return exists != 0;
}

// Argument 1 in a 10-character field; exactly "curve" selects curve mode.
bool curve_argument() {
  std::array<char, kArgumentField> field;
  field.fill(' ');
  kvx::get_arg(1, field);
  return std::string_view(field.data(), field.size()) == "curve     ";
}

void open_text_input(int unit, std::string_view pattern) {
  int code = 0;
  kvx::open_text_file(unit, pattern, 1, code);
  if (code != 0) kvx::open_old_or_stop(unit, pattern, numio::Form::formatted);
}

void open_direct_input(int unit, std::string_view pattern) {
  if (kvx::open_direct_file(unit, pattern, 1, 16) != 0)
    kvx::open_old_or_stop(unit, pattern, numio::Form::unformatted, numio::Access::direct, 16);
}

// The text output, created anew; a failure to create it is the open's fatal message (mode -2 is
// mode 2 with every failure fatal), never a run that goes on writing to a closed unit.
void create_text_output(int unit, std::string_view pattern) {
  int code = 0;
  kvx::open_text_file(unit, pattern, -2, code);
}

template <typename T>
T read_parameter(std::string_view pattern) {
  T value{};
  open_text_input(kParamUnit, pattern);
  numio::read_list(kParamUnit, {value});
  numio::close(kParamUnit);
  return value;
}

struct Run {
  bool curve_mode = false;
  bool nocentre = false;
  bool debug = false;
  zl::ReadOptions read;
  zl::CorrespondOptions corr;
  zl::LinkOptions link;
  zl::RegionOptions regions;
};

void write_level_end(zl::OutputState& out) {
  numio::write_list(zl::kOutTabUnit, {std::int32_t{0}, std::int32_t{0}, out.n, std::int32_t{0}});
  ++out.n;
}

void level_loop(Run& run, zl::OutputState& out) {
  zl::LevelTables tables;
  std::int32_t level_key = zl::kKeyStep;
  std::int32_t level_number = 1;
  for (;;) {
    run.read.level_key = level_key;
    const zl::ReadResult rr = zl::read_level_contours(tables, run.read);
    int S = rr.sublevels;
    if (!run.nocentre) {
      S -= 1;
    } else if (S == 0) {
      S = -1;
    }
    if (S == -1) {
      if (rr.end_of_index) break;
      level_key += zl::kKeyStep;
      continue;
    }
    numio::console_list({"N_Z: ", level_number});
    ++level_number;
    if (S > 0) {
      zl::Correspondence corr = zl::correspondance(tables, S, run.corr);
      zl::build_ascendants(tables, S, corr, run.debug);
      const zl::Chains chains = zl::build_chains(tables, S, corr, run.link);
      if (run.debug) zl::dump_chain_files(tables, chains);
      const zl::Regions regions = zl::build_regions(chains);
      zl::order_regions({tables, chains, regions}, run.regions, out);
    }
    if (!run.nocentre) zl::write_level_contours(tables, S + 1, out);
    level_key += zl::kKeyStep;
    if (rr.end_of_index) break;
    write_level_end(out);
  }
}

int run() {
  kvx::posix::init_process();
  kvx::set_legacy_texts(true);
  kvx::store_program_identification(kStamp);
  kvx::init_error_protocol(0);

  Run run;
  run.curve_mode = curve_argument();
  numio::console_list({"###"});
  open_direct_input(zl::kResUnit, "$TMP/kvxcon.res");
  open_text_input(zl::kTabUnit, "$TMP/kvxcon.tab");
  run.nocentre = flag("$TMP/nocentre.tmp");
  const bool proj3d = flag("$TMP/proj3d.tmp");
  run.debug = flag("$TMP/dbug.dat");
  run.regions = {flag("$TMP/elireg.tmp"), run.debug};

  const float r = read_parameter<float>("$TMP/niveau.dat");
  const float link_sq = 10.f * r * r;
  const float d = 1.2f * r;
  run.corr = {run.curve_mode, d, d * d, proj3d, run.debug};
  run.link = {run.curve_mode, link_sq};
  run.read.window_radius = run.curve_mode ? d : r;
  run.read.curve_mode = run.curve_mode;
  run.read.debug = run.debug;
  if (!run.nocentre) {
    run.read.centre_key = read_parameter<std::int32_t>("$TMP/indice.dat");
    run.read.short_span = kCentreShortSpan;
  } else {
    run.read.centre_key = -zl::kKeyStep;
    run.read.short_span = 0;
  }
  kvx::open_direct_file(kScratchUnit, "$TMP/inter.tmp", 2, 16);

  int run_count = 0;
  bool closing_level_end = false;
  if (flag("$TMP/fermcont.tmp")) {
    run_count = read_parameter<std::int32_t>("$TMP/indice.dat");
    run.read.read_mode = 0;
    closing_level_end = true;
  } else {
    zl::LevelTables first;
    run.read.read_mode = 1;
    run.read.level_key = zl::kKeyStep;
    const zl::ReadResult rr = zl::read_level_contours(first, run.read);
    run_count = rr.sublevels;
    float zmin = rr.zmin;
    float zmax = rr.zmax;
    const zl::ComputedLevels levels = zl::compute_levels(zmin, zmax);
    run.read.read_mode = levels.read_mode;
    if (static_cast<int>(levels.levels.size()) < zl::kMaxLevels) {
      numio::close(zl::kResUnit);
      numio::close(zl::kTabUnit);
      zl::clip_to_level_bands(levels.levels, first, rr.sublevels, levels.z_offset);
      numio::console_list({"###"});
      open_direct_input(zl::kResUnit, "$TMP/kvxt.res");
      open_text_input(zl::kTabUnit, "$TMP/kvxt.tab");
      run.read.short_span = 0;
    } else {
      // Exactly 1000 levels: kvxcon is handled as pre-split levels, the last one closed by a
      // level-end line as on the pre-split path.
      numio::rewind(zl::kTabUnit);
      closing_level_end = true;
    }
  }

  kvx::open_direct_file(zl::kOutResUnit, "$TMP/kvxt1.res", 2, 16);
  create_text_output(zl::kOutTabUnit, "$TMP/kvxt1.tab");
  std::int32_t header_word = 0;
  numio::read_direct(zl::kResUnit, 1, {header_word});
  numio::write_direct(zl::kOutResUnit, 1, {header_word});
  zl::OutputState out;
  if (run_count != 0) level_loop(run, out);
  if (closing_level_end) write_level_end(out);

  numio::close(zl::kResUnit);
  numio::close(zl::kTabUnit);
  numio::close(zl::kOutResUnit);
  numio::close(zl::kOutTabUnit);
  numio::console_list({"###"});
  kvx::end_error_protocol();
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

/*
 * Clears the points of each loaded tile that the tool sweeps over. A pass empties the boundary
 * lists, reads the curves through gros_out, then walks the tile list once. For each tile, interet
 * fills a swept zone for the tile's widened window, and both of its point lists are swapped for
 * what nibble_family keeps. All of this works on one PassState, so the curves must be read and the
 * tiles loaded before nibble_active_tiles runs.
 */
#include "programs/restloop/tile_pass.h"

#include <optional>

#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"

namespace kvx::restloop {
namespace {

std::int32_t as_int(std::uint32_t v) { return static_cast<std::int32_t>(v); }

void print_tile_count(const PassState& s, const char* label) {
  numio::console_list({label, s.tiles.lists.count_records(s.tiles.tile_list)});
}

}  // namespace

void nibble_family(const std::vector<Point3>& work, const PassState& state, const SweptZone& zone,
                   const SweptZoneIndex* index, int family, std::vector<Point3>& kept,
                   BoundaryLists& boundary) {
  int position = 1, first = 0, last = 0;
  // Position carries the scan from one run to the next; first and last bound the current run in
  // work.
  while (next_point_section(work, position, first, last)) {
    if (last <= first) continue;  // a single point: nothing to nibble, the next runs still are
    nibble_section(work, first, last, state.pieces.points, zone, state.params.radius_sq,
                   state.params.radius, kept, family, boundary, index);
  }
}

void run_tile_pass(PassState& s) {
  store_program_identification(kStampCentre3);
  init_error_protocol(0);
  reset_boundary_lists(s.boundary);
  const bool debug = s.params.debug;
  if (debug) print_tile_count(s, "NB CARREAUX 1:");
  gros_out(s.params, s.pass, s.tiles, s.pieces, s.params.smoothing);
  if (debug) {
    print_tile_count(s, "NB CARREAUX 2:");
    dump_tile_list(s.tiles);
  }
  nibble_active_tiles(s);
  if (debug) {
    print_tile_count(s, "NB CARREAUX 3:");
    write_tile_dump(s.tiles);
  }
}

void nibble_active_tiles(PassState& s) {
  const bool debug = s.params.debug;
  ListStore& lists = s.tiles.lists;
  SweptZone zone;
  std::vector<Point3> work, kept;
  NodeHandle node = lists.first_record(s.tiles.tile_list);
  while (node != 0) {
    // The successor is fetched first because this node may be removed below.
    const NodeHandle next = lists.next_record(node);
    RecordValues record = lists.get_record(node);
    const WindowRecord window = compute_tile_window(s.tiles.grid, as_int(record[2]),
                                                    as_int(record[3]), s.params.radius + 0.1f);
    interet(window, s.pieces, s.params.short_segment_limit, s.params.radius, zone);
    // Nothing swept reaches this tile, so its lists stay as they are and it skips the removal
    // test.
    if (zone.capsules.empty() && zone.spheres.empty()) {
      node = next;
      continue;
    }
    std::optional<SweptZoneIndex> index;
    if (s.indexed) index.emplace(zone, s.pieces.points, s.params.radius);
    std::int64_t total = 0;
    for (int f = 1; f <= 2; ++f) {
      const std::size_t slot = static_cast<std::size_t>(f - 1);
      work = lists.copy_point_list(record[slot]);
      kept.clear();
      if (debug) write_point_dump("$TMP/entree.res", work, 1, static_cast<int>(work.size()));
      nibble_family(work, s, zone, index ? &*index : nullptr, f, kept, s.boundary);
      if (debug) write_point_dump("$TMP/sortie.res", kept, 1, static_cast<int>(kept.size()));
      lists.free_point_list(record[slot]);
      const ListHandle fresh = lists.make_point_list(kept);
      if (fresh == kNoList) fatal_error(kMemoryErrorNumber, "not enough memory");
      record[slot] = fresh;
      // Stored after each family, so the node does not keep the freed handle while the other
      // family is nibbled.
      lists.set_record(node, record);
      // The extra 1 per family makes two empty families total exactly 2; six kept points in one
      // family give 7 + 1 = 8.
      total += static_cast<std::int64_t>(kept.size()) + 1;
    }
    if (total > 2) {
      lists.set_record(node, record);
    } else {
      lists.remove_record(s.tiles.tile_list, node);
      if (debug) {
        numio::console_list({"SUPPRIMER CARREAU i j: ", as_int(record[2]), as_int(record[3])});
      }
      // The local record still holds both handles after the node has gone.
      lists.free_point_list(record[0]);
      lists.free_point_list(record[1]);
    }
    node = next;
  }
}

}  // namespace kvx::restloop

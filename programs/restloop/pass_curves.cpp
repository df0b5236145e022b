/*
 * Turns the boundary points of one pass into a curve file and a file of leftover points.
 * build_pass_curves opens the curve file, fills or sorts the four lists, builds a store over them,
 * resets its flags, drops isolated points, follows the curves and last writes the residue. The
 * flags in the store link these steps: following a curve zeroes the flag of a point it takes, and
 * write_residue keeps the points whose flag is not zero. The residue must therefore come after the
 * following, and the flag reset before both.
 */
#include "programs/restloop/pass_curves.h"

#include <cmath>
#include <optional>
#include <string>

#include "curves/files/curve_files.h"
#include "programs/restloop/record_sorts.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "services/base/posix_layer.h"

namespace kvx::restloop {

namespace {

constexpr int kFatal = 100;

// Writes the marker closing a half curve: (99999, 99999, code).
void end_half_curve(std::vector<Point3>& out, std::int32_t code) {
  out.push_back({kEndMarkerValue, kEndMarkerValue, static_cast<float>(code)});
}

}  // namespace

void lecture_b(const RunParameters& params, BoundaryLists& lists) {
  // One unit serves the four files in turn, since each is closed before the next is opened.
  const int unit = free_unit();
  const std::array<const std::string*, 4> names{&params.bordx1, &params.bordx2, &params.bordy1,
                                                &params.bordy2};
  for (int l = 1; l <= 4; ++l) {
    const auto slot = static_cast<std::size_t>(l - 1);
    std::vector<Point3>& list = lists.list(l);
    // Cleared before the open, so a file that cannot be opened does not leave older points in the
    // list.
    list.clear();
    if (open_curve_file(unit, *names[slot], 1) != KF_OK) continue;
    for (;;) {
      Point3 p;
      // End of file leaves the loop the same way as an error; points read before it stay in the
      // list.
      if (numio::read_record(unit, {p.x, p.y, p.z}, numio::Check::status) != numio::kIoOk) break;
      // Tested before the append, so a list may be exactly full: list 3 takes 250000 points and
      // the next record is fatal.
      if (static_cast<std::int32_t>(list.size()) >= kBorderListCapacity[slot])
        fatal_error(kFatal, "procedure lecture_b variable seg");
      list.push_back(p);
    }
    numio::close(unit);
  }
}

void sort_boundary_lists(BoundaryLists& lists) {
  for (int l = 1; l <= 4; ++l) {
    std::vector<Point3>& list = lists.list(l);
    sort_records3(list, 1, static_cast<int>(list.size()), l <= 2 ? 1 : 2);
  }
}

BoundaryIndex make_pass_index(const BoundaryStore& store, float spacing) {
  // The factor must stay equal to that of w in follow_pass_curves, which searches through this
  // index.
  return BoundaryIndex(store, 1.01f * spacing);
}

std::vector<Point3> follow_pass_curves(BoundaryStore& store, float spacing, std::int32_t& found,
                                       BoundaryIndex* index) {
  // For a spacing of 0.5, t is 0.05 and w 0.505, so a neighbour exactly one spacing away lies
  // inside w.
  const float t = 0.1f * spacing;
  const float w = 1.01f * spacing;
  std::vector<Point3> out;
  ListBest best;
  CrossCandidates cross;
  for (;;) {
    clear_list_best(best);
    bool first_half = true;
    CurveCursor c;
    follow_curve(store, c, w, t, 1, out, index);
    if (!c.found) break;
    // A copy, because the first half overwrites c.b and the second half needs the starting value
    // again.
    const Point3 saved = c.b;
    for (;;) {
      found = 1;
      clear_list_best(best);
      const auto slot_b = static_cast<std::size_t>(c.list_b - 1);
      // The list of the current end is searched first; an index of 0 afterwards means that it has
      // no next point.
      find_next_point(c.list_b, c.a, c.b, store, best.index[slot_b], best.distance[slot_b], w, t, 1,
                      index);
      std::int32_t next = best.index[slot_b];
      if (next != 0) {
        const Point3 p = store.at(next);
        const int turn = choose_next_lists(c.list_b, c.b, p, t);
        if (turn != 0) {
          collect_cross_candidates(turn, c.b, p, store, cross, t, index);
          if (cross.nbsol > 2) numio::console_list({"nbsol > 2 ????"});
        } else {
          consume_cross_points(c.list_b, c.b, p, store, cross, t, index);
        }
        // Appended before p, so points met on the way stand between c.b and p in the curve.
        write_step_points(cross, store, out);
        c.a = c.b;
        c.b = p;
        c.b_index = next;
        out.push_back(p);
        store.flag(next) = 0;
        continue;
      }
      // With no next point in the own list, the direction comes from the last step a-b, and a
      // nonzero result names another list to try.
      const int turn = choose_next_lists(c.list_b, c.a, c.b, t);
      if (turn != 0) {
        const auto slot = static_cast<std::size_t>(turn - 1);
        find_next_point(turn, c.a, c.b, store, best.index[slot], best.distance[slot], w, t, 0,
                        index);
        next = best.index[slot];
        if (next != 0) {
          c.a = c.b;
          c.b = store.at(next);
          // The following iterations search the new list, while the half curve and its code carry
          // on.
          c.list_b = turn;
          c.b_index = next;
          out.push_back(c.b);
          store.flag(next) = 0;
          continue;
        }
      }
      // Compares the point before the end with the first point of the curve. On (0,0,0), (1,0,0),
      // (2,0,0) the sum is 1, so the end gets its flag back and reaches the residue; had the curve
      // only two points, it would be 0 and the end would stay used.
      const float l1 = std::fabs(c.first.x - c.a.x) + std::fabs(c.first.y - c.a.y) +
                       std::fabs(c.first.z - c.a.z);
      store.flag(c.b_index) = l1 > 0.0001f ? 1 : 0;
      end_half_curve(out, c.code);
      if (!first_half) break;
      first_half = false;
      // Cleared for the restart, yet the end of the second half can set it again: if nothing is
      // found there, c.b_index is still the first point.
      store.flag(c.first_index) = 0;
      restart_at_first_point(c, saved, out);
      c.list_b = c.first_list;
      c.b_index = c.first_index;
      c.code = -c.code;
    }
  }
  return out;
}

// The residue is written beside residu.tmp and renamed over it once complete: the next pass, and
// a restart from that pass, read residu.tmp, so a write that fails or a run killed meanwhile
// must leave the residue of the pass before whole.
std::string pending_residue(const RunParameters& params) { return params.residue + ".0"; }

void write_residue(int unit, const RunParameters& params, BoundaryStore& store) {
  int status = 0;
  open_unformatted(unit, pending_residue(params), 2, status);
  numio::write_record(unit, {2.0f, std::int32_t{0}});
  int count = 0;
  for (int l = 1; l <= 4; ++l) {
    for (std::int32_t i = store.first_of(l); i <= store.last_of(l); ++i) {
      if (store.flag(i) == 0) continue;
      const Point3& p = store.at(i);
      numio::write_record(unit, {p.x, p.y, p.z});
      ++count;
    }
  }
  if (params.debug) numio::console_list({"nombre de points non utilises: ", count});
  numio::close(unit);
  if (!posix::rename_file(pending_residue(params), params.residue)) {
    numio::stop_with_error(numio::kErrWrite, "CLOSE", params.residue);
  }
}

std::string build_pass_curves(PassState& state, bool indexed) {
  store_program_identification(kStampCourbe9);
  init_error_protocol(0);
  RunParameters& params = state.params;
  const std::string name = build_numbered_name(params.tmp_dir, "c", state.pass - 1, " ");
  const int unit = free_unit();
  int status = 0;
  open_unformatted(unit, name, 2, status);
  numio::write_record(unit, {0.0f, std::int32_t{0}});
  // follow_pass_curves sets this to 1 but never to 0, so it has to be reset here for each pass.
  params.curve_found = 0;
  if (params.border_files)
    lecture_b(params, state.boundary);
  else
    sort_boundary_lists(state.boundary);
  BoundaryStore store = make_boundary_store(state.boundary);
  reset_point_flags(store);
  std::optional<BoundaryIndex> index;
  if (indexed) index.emplace(make_pass_index(store, params.spacing));
  // A null pointer selects the literal scans in the calls below.
  BoundaryIndex* ix = index ? &*index : nullptr;
  for (int l = 1; l <= 4; ++l) drop_isolated_points(l, store, 3, params.spacing, params.debug, ix);
  print_level_line(state.pass - 1, store, 0);
  const std::vector<Point3> records =
      follow_pass_curves(store, params.spacing, params.curve_found, ix);
  for (const Point3& p : records) numio::write_record(unit, {p.x, p.y, p.z});
  numio::close(unit);
  // Reuses the unit number, which is possible because the curve file has just been closed.
  write_residue(unit, params, store);
  return name;
}

}  // namespace kvx::restloop

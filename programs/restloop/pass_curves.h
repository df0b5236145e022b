// Curve building of one pass (module courbe9), the second phase of every pass: the boundary
// points (sorted nibbling lists, or the border files of edgematch when bord.tmp is present) are
// followed into curves written to $TMP/c<k-1>, each as two half curves closed by end markers
// whose third value is the half curve's orientation code (+1.0 or -1.0); the points no curve
// took go to $TMP/residu.tmp. The phase starts the error protocol (only the first start of the
// process acts) and leaves its end to the run.
//
// Border files: unformatted sequential files of (x, y, z) records, no header, no markers;
// bordx1 -> list 1, bordx2 -> list 2, bordy1 -> list 3, bordy2 -> list 4. A missing file leaves
// its list empty; a read error ends it. They are not sorted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "programs/restloop/curve_building.h"
#include "programs/restloop/tile_pass.h"

namespace kvx::restloop {

inline constexpr std::string_view kStampCourbe9 = "@(#)courbe9\t1.4  4/28/98 KARVEX";
// Points each boundary list's region of the store holds when read from border files.
inline constexpr std::array<std::int32_t, 4> kBorderListCapacity{249999, 250000, 250000, 250001};

// Builds the curves of the pass; returns the path of the curve file $TMP/c<k-1>. The searches
// go through a bucket index of the boundary lists unless `indexed` is false (the literal window
// scans, same output).
std::string build_pass_curves(PassState& state, bool indexed = true);
// The boundary lists from the border files.
void lecture_b(const RunParameters& params, BoundaryLists& lists);
// Sorts lists 1 and 2 by x, 3 and 4 by y.
void sort_boundary_lists(BoundaryLists& lists);
// The curves of the store's boundary points, as the records of the curve file after its header.
// With an index (built on this store, serving this phase only) the searches go through it.
std::vector<Point3> follow_pass_curves(BoundaryStore& store, float spacing, std::int32_t& found,
                                       BoundaryIndex* index = nullptr);
// The index of the store for the widths the curve building of `spacing` uses.
BoundaryIndex make_pass_index(const BoundaryStore& store, float spacing);
// $TMP/residu.tmp: header (2.0, 0), then every point still usable, list by list; written beside
// it and renamed over it once complete (a failed rename is the run-time error naming it).
void write_residue(int unit, const RunParameters& params, BoundaryStore& store);

}  // namespace kvx::restloop

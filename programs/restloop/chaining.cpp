/*
 * Rewrites a pass file of flagged sections as longer chained curves under the same name. The whole
 * file is read and reduced into PassSections first, because tri then overwrites it from memory.
 * tri opens a chain with the first free section, lets find_nearest_section extend it at one end
 * and then at the other, and passes the collected index pairs to write_chained_curve. A section's
 * free flag and its grid entries must change together, and points and table order must stay fixed
 * while the grid lives, since it finds its buckets from the coordinates.
 */
#include "programs/restloop/chaining.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "curves/files/curve_files.h"
#include "programs/restloop/point_reduction.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/protocol/open_by_pattern.h"

namespace kvx::restloop {

namespace {

constexpr int kFatal = 100;
constexpr std::size_t kSectionPointLimit = 1000000;
constexpr std::size_t kReducedLimit = 100000;
constexpr std::size_t kSectionLimit = 10000;
constexpr std::size_t kChainPointLimit = 200000;
constexpr std::size_t kEntryLimit = 10000;
// Cells beyond this many widths from the origin share the outermost cell (the clamp keeps the
// cell order, so neighbouring points stay in neighbouring cells).
constexpr double kCellClamp = 1099511627776.0;  // 2^40

}  // namespace

SectionEndGrid::SectionEndGrid(const PassSections& s, float join_limit) : sections_(&s) {
  const double side = std::sqrt(static_cast<double>(join_limit)) * 1.01;
  // A join limit of 0 gives no cell at all; a limit of 5 gives a side of about 2.258 for a reach
  // of 2.236.
  usable_ = std::isfinite(side) && side > 0.0;
  if (!usable_) return;
  cell_ = side;
  for (std::size_t j = 0; j < s.sections.size(); ++j) {
    if (s.sections[j].free == 0) continue;
    for (std::uint32_t end = 0; end < 2; ++end) {
      std::int64_t ci = 0;
      std::int64_t cj = 0;
      const PassSection& sec = s.sections[j];
      if (!cell_of(s.at(end == 0 ? sec.first : sec.last), ci, cj)) continue;
      // Section 3 is coded 6 for its first point and 7 for its last, so sorted codes follow the
      // table.
      cells_[key(ci, cj)].push_back(static_cast<std::uint32_t>(2 * j) + end);
    }
  }
}

std::uint64_t SectionEndGrid::key(std::int64_t i, std::int64_t j) const {
  // Two cells may share a key: their ends then share a bucket, which only adds ends that the
  // distance test leaves out (a query removes the repeats its cells bring).
  const auto u = static_cast<std::uint64_t>(i);
  const auto v = static_cast<std::uint64_t>(j);
  return u * 0x9E3779B97F4A7C15ull ^ v;
}

bool SectionEndGrid::cell_of(const Point3& p, std::int64_t& i, std::int64_t& j) const {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  auto cell = [this](float v) {
    double c = std::floor(static_cast<double>(v) / cell_);
    // A large coordinate over a tiny cell could leave the int64 range, where the cast is
    // undefined; 2^40 also leaves room for the neighbour steps in near.
    if (c < -kCellClamp) c = -kCellClamp;
    if (c > kCellClamp) c = kCellClamp;
    return static_cast<std::int64_t>(c);
  };
  i = cell(p.x);
  j = cell(p.y);
  return true;
}

bool SectionEndGrid::near(const Point3& e, std::vector<std::uint32_t>& out) const {
  out.clear();
  std::int64_t ci = 0;
  std::int64_t cj = 0;
  if (!cell_of(e, ci, cj)) return false;
  for (std::int64_t di = -1; di <= 1; ++di) {
    for (std::int64_t dj = -1; dj <= 1; ++dj) {
      const auto it = cells_.find(key(ci + di, cj + dj));
      if (it == cells_.end()) continue;
      out.insert(out.end(), it->second.begin(), it->second.end());
    }
  }
  // Buckets arrive in cell order, but the search keeps the earlier of two equal distances, so
  // table order is needed to pick the same section as the full scan.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}

void SectionEndGrid::remove(std::size_t section) {
  const PassSection& sec = sections_->sections[section];
  for (std::uint32_t end = 0; end < 2; ++end) {
    std::int64_t ci = 0;
    std::int64_t cj = 0;
    if (!cell_of(sections_->at(end == 0 ? sec.first : sec.last), ci, cj)) continue;
    const auto it = cells_.find(key(ci, cj));
    if (it == cells_.end()) continue;
    std::vector<std::uint32_t>& v = it->second;
    const std::uint32_t code = static_cast<std::uint32_t>(2 * section) + end;
    const auto pos = std::find(v.begin(), v.end(), code);
    if (pos != v.end()) {
      *pos = v.back();
      v.pop_back();
    }
    if (v.empty()) cells_.erase(it);
  }
}

void measure_end_distances(const Point3& p, const Point3& q, float& plane_sq, float& space_sq) {
  const float dx = p.x - q.x;
  const float dy = p.y - q.y;
  const float dz = p.z - q.z;
  plane_sq = dx * dx + dy * dy;
  space_sq = plane_sq + dz * dz;
}

// Both halves go into one list: halves of 3 and 2 points leave 5 in scratch with n = 3. A failed
// read sets end but keeps the points gathered; if it comes in the first half, n is 0 and type is
// left as it was.
void read_flagged_section(int unit, std::vector<Point3>& scratch, int& n, bool& end, int& type) {
  scratch.clear();
  n = 0;
  bool first_half_done = false;
  for (;;) {
    Point3 p;
    if (numio::read_record(unit, {p.x, p.y, p.z}, numio::Check::status) != numio::kIoOk) {
      end = true;
      return;
    }
    if (p.x > kEndMarkerX) {
      if (scratch.empty()) continue;
      if (first_half_done) return;
      first_half_done = true;
      n = static_cast<int>(scratch.size());
      type = truncate_code(p.z);
      continue;
    }
    if (scratch.size() >= kSectionPointLimit) fatal_error(kFatal, "procedure section variable sec");
    scratch.push_back(p);
  }
}

PassSections read_pass_sections(const RunParameters& params, const std::string& curve_name) {
  PassSections s;
  const int unit = free_unit();
  int status = 0;
  open_unformatted(unit, curve_name, 1, status);
  if (status != 0) open_old_or_stop(unit, curve_name, numio::Form::unformatted);
  std::int32_t header_int = 0;
  numio::read_record(unit, {s.header, header_int});
  std::vector<Point3> scratch;
  std::vector<Point3> reduced;
  std::vector<Point3> twice;
  bool end = false;
  while (!end) {
    int n = 0;
    int type = 0;
    read_flagged_section(unit, scratch, n, end, type);
    const int total = static_cast<int>(scratch.size());
    // No points means the file ended between sections. An end that comes with points in hand still
    // gets them recorded in this round.
    if (total == 0) break;
    // A damaged file can end inside a half: a range is reduced only when it holds a point, and
    // a section left without points is not recorded.
    reduced.clear();
    // The second half is walked backwards and then the first forwards, giving one line through the
    // common start: with n = 3 and 5 points, the order is 5, 4, 1, 2, 3. A second half of one
    // point is skipped.
    if (total > n + 1)
      reduce_point_range(scratch, total, n + 1, -1, params.reduction_tolerance, 20, reduced);
    if (n > 1) reduce_point_range(scratch, 1, n, 1, params.reduction_tolerance, 20, reduced);
    if (reduced.empty()) continue;
    twice.clear();
    if (reduced.size() == 1)
      twice = reduced;
    else
      reduce_point_range(reduced, 1, static_cast<int>(reduced.size()), 1, 0.005f,
                         params.reduction_count, twice);
    if (twice.size() > kReducedLimit) fatal_error(kFatal, "procedure lecture variable c");
    if (s.sections.size() + 1 > kSectionLimit)
      fatal_error(kFatal, "procedure lecture variable debut");
    // Reaching this limit is already fatal, unlike the two above: 100,000 points held plus 99,999
    // new ones pass, one more does not.
    if (s.points.size() + twice.size() >= kChainPointLimit)
      fatal_error(kFatal, "procedure lecture variable cont");
    PassSection sec;
    sec.first = static_cast<std::int32_t>(s.points.size()) + 1;
    s.points.insert(s.points.end(), twice.begin(), twice.end());
    sec.last = static_cast<std::int32_t>(s.points.size());
    sec.type = type;
    s.sections.push_back(sec);
  }
  if (params.debug) {
    numio::console_list({"points: ", static_cast<std::int32_t>(s.points.size())});
    numio::console_list({"sections:", static_cast<std::int32_t>(s.sections.size())});
  }
  numio::close(unit);
  return s;
}

void clear_section_flags(PassSections& s) {
  for (PassSection& sec : s.sections) sec.free = 1;
}

bool find_nearest_section(const Point3& e, PassSections& s, float join_limit, const Point3& start,
                          std::int32_t& from, std::int32_t& to, SectionEndGrid* grid) {
  // The nearest end in the plane and the nearest in space are tracked apart. If they belong to
  // different sections, space decides: with A at 0.1 in the plane and 4.1 in space, and B at 0.3
  // in both, B is joined.
  float best_plane = 99999.0f;
  float best_space = 99999.0f;
  std::size_t plane_sec = 0;
  std::size_t space_sec = 0;
  std::int32_t plane_from = 0, plane_to = 0, space_from = 0, space_to = 0;
  bool counted = false;
  // One end of free section j (0 its first point, 1 its last).
  auto look = [&](std::size_t j, int end) {
    const PassSection& sec = s.sections[j];
    const std::int32_t near = end == 0 ? sec.first : sec.last;
    const std::int32_t far = end == 0 ? sec.last : sec.first;
    float dp = 0.0f;
    float d3 = 0.0f;
    measure_end_distances(e, s.at(near), dp, d3);
    // The negated test also leaves out a NaN distance.
    if (!(dp < join_limit)) return;
    counted = true;
    if (dp < best_plane) {
      best_plane = dp;
      plane_sec = j;
      plane_from = near;
      plane_to = far;
    }
    if (d3 < best_space) {
      best_space = d3;
      space_sec = j;
      space_from = near;
      space_to = far;
    }
  };
  std::vector<std::uint32_t> ends;
  if (grid != nullptr && grid->usable() && grid->near(e, ends)) {
    // The ends within the join limit, in table order and first point before last: the ends the
    // grid leaves out are those the scan would not count.
    for (std::uint32_t code : ends)
      if (s.sections[code / 2].free != 0) look(code / 2, static_cast<int>(code % 2));
  } else {
    for (std::size_t j = 0; j < s.sections.size(); ++j) {
      if (s.sections[j].free == 0) continue;
      look(j, 0);
      look(j, 1);
    }
  }
  if (!counted) return false;
  float sp = 0.0f;
  float s3 = 0.0f;
  measure_end_distances(e, start, sp, s3);
  // The chain's own start wins only when strictly nearer in both measures. On a tie the chain goes
  // on: from x = 1, with its start at 0 and a section at 2, all squared distances are 1 and the
  // section is joined.
  if (sp < best_plane && s3 < best_space) return false;
  std::size_t taken = space_sec;
  if (plane_sec == space_sec) {
    from = plane_from;
    to = plane_to;
    // When the ends meet, the shared point would be written twice, so the range begins one point
    // further in: 11 to 14 becomes 12 to 14, and 14 to 11 becomes 13 to 11.
    if (best_space < 0.00001f && from != to) from += to > from ? 1 : -1;
  } else {
    from = space_from;
    to = space_to;
  }
  if (plane_sec == space_sec) taken = plane_sec;
  s.sections[taken].free = 0;
  if (grid != nullptr && grid->usable()) grid->remove(taken);
  return true;
}

int compute_orientation(std::int32_t from, std::int32_t to, const PassSections& s) {
  // Up to three points give +1 unseen. Otherwise the first two steps decide: (0,0), (1,0), (1,1)
  // has the cross product 1 and gives +1, while a right turn or a straight run gives -1.
  if (std::abs(to - from) <= 2) return 1;
  const std::int32_t d = to >= from ? 1 : -1;
  const Point3& p0 = s.at(from);
  const Point3& p1 = s.at(from + d);
  const Point3& p2 = s.at(from + 2 * d);
  const float ux = p1.x - p0.x;
  const float uy = p1.y - p0.y;
  const float vx = p2.x - p1.x;
  const float vy = p2.y - p1.y;
  return ux * vy - uy * vx > 0.0f ? 1 : -1;
}

void write_chained_curve(int unit, const PassSections& s, const std::vector<std::int32_t>& entries,
                         std::size_t turn, float join_limit) {
  const ConstPointArray pts(s.points);
  int orientation = 1;
  std::int32_t last_written = 0;
  auto range = [&](std::int32_t a, std::int32_t b) {
    // Each range overwrites the orientation, so the end marker carries that of the last one
    // written.
    orientation = compute_orientation(a, b, s);
    write_points(unit, pts, a, b);
    last_written = b;
  };
  const std::size_t pairs = entries.size() / 2;
  if (turn == 0) {
    for (std::size_t k = 0; k < pairs; ++k) range(entries[2 * k], entries[2 * k + 1]);
  } else {
    // Pairs from turn on grew outwards from the start, so they are written last first with their
    // ends swapped. Entries 1 5, 6 9, 20 15 with turn 2 give 15 to 20, 1 to 5, 6 to 9.
    for (std::size_t k = pairs; k-- > turn;) range(entries[2 * k + 1], entries[2 * k]);
    for (std::size_t k = 0; k < turn; ++k) range(entries[2 * k], entries[2 * k + 1]);
  }
  const Point3& start = s.at(entries[0]);
  float dp = 0.0f;
  float d3 = 0.0f;
  measure_end_distances(s.at(last_written), start, dp, d3);
  // The start is repeated only across a gap shorter than the join limit; at a squared space
  // distance of 0.0000001 or less the point is already there.
  if (dp < join_limit && d3 > 0.0000001f) numio::write_record(unit, {start.x, start.y, start.z});
  numio::write_record(unit, {kEndMarkerValue, kEndMarkerValue, static_cast<float>(orientation)});
}

void tri(const RunParameters& params, PassSections& s, const std::string& curve_name,
         bool indexed) {
  // Spacing 0.5 gives 1.25, a reach of about 1.118. Spacing 0 joins nothing, as the distance tests
  // are strict.
  const float join_limit = 5.0f * params.spacing * params.spacing;
  const int unit = free_unit();
  int status = 0;
  open_unformatted(unit, curve_name, 2, status);
  numio::write_record(unit, {s.header, std::int32_t{0}, std::int32_t{0}});
  numio::write_record(unit, {kEndMarkerValue, kEndMarkerValue, kEndMarkerValue});
  std::int32_t closed = 0;
  std::int32_t open = 0;
  std::vector<std::int32_t> entries;
  std::optional<SectionEndGrid> grid;
  if (indexed) grid.emplace(s, join_limit);
  SectionEndGrid* g = grid ? &*grid : nullptr;
  // Sections are only ever taken, so the first free one is never before the last one found.
  std::size_t first_free = 0;
  for (;;) {
    std::size_t turn = 0;
    PassSection* sec = nullptr;
    for (std::size_t j = indexed ? first_free : 0; j < s.sections.size(); ++j) {
      if (s.sections[j].free != 0) {
        sec = &s.sections[j];
        first_free = j;
        break;
      }
    }
    if (sec == nullptr) break;
    // Type 1 keeps the stored direction; other values start the chain at the section's last point.
    const std::int32_t a = sec->type == 1 ? sec->first : sec->last;
    const std::int32_t b = sec->type == 1 ? sec->last : sec->first;
    const Point3 start = s.at(a);
    Point3 end = s.at(b);
    entries.assign({a, b});
    // Taken before the search, or the section could be joined to itself.
    sec->free = 0;
    if (g != nullptr && g->usable()) g->remove(first_free);
    for (;;) {
      std::int32_t from = 0;
      std::int32_t to = 0;
      if (find_nearest_section(end, s, join_limit, start, from, to, g)) {
        if (entries.size() + 2 > kEntryLimit)
          fatal_error(kFatal, "procedure tri variable pointeur");
        entries.push_back(from);
        entries.push_back(to);
        end = s.at(to);
        continue;
      }
      float dp = 0.0f;
      float d3 = 0.0f;
      measure_end_distances(start, end, dp, d3);
      // After the turn, end equals start until something joins there, so with a positive join
      // limit the chain counts as closed even if its ends lie far apart. write_chained_curve
      // measures the real gap and then adds no closing point.
      if (dp < join_limit) {
        ++closed;
        write_chained_curve(unit, s, entries, turn, join_limit);
        break;
      }
      if (turn == 0) {
        // The opening pair makes this at least 1, so 0 can mean not yet turned. The next search
        // starts at distance 0 from the chain's start and goes on only if a free section end
        // coincides with it in the plane.
        turn = entries.size() / 2;
        end = start;
        continue;
      }
      ++open;
      write_chained_curve(unit, s, entries, turn, join_limit);
      break;
    }
  }
  if (params.debug) {
    const auto count = static_cast<std::int32_t>(s.sections.size());
    numio::console_list({"courbes fermees:  ", closed, count});
    numio::console_list({"courbes ouvertes: ", open, count});
  }
  numio::close(unit);
}

void chain_curves(const RunParameters& params, const std::string& curve_name, bool indexed) {
  store_program_identification(kStampChainage);
  init_error_protocol(0);
  PassSections s = read_pass_sections(params, curve_name);
  // tri leaves every section taken, so the flags must be set again before a table is chained.
  clear_section_flags(s);
  tri(params, s, curve_name, indexed);
}

}  // namespace kvx::restloop

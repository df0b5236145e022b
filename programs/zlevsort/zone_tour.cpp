#include "programs/zlevsort/zone_tour.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "curves/files/direct_files.h"
#include "programs/zlevsort/level_tables.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/protocol/open_by_pattern.h"

namespace kvx::zlevsort {
namespace {

// Start of the search for the longest entry.
constexpr float kLongestSearchStart = -1e37f;

struct Entry {
  int from = 0;
  int to = 0;
  float cost = 0.0f;
};

// The tour entries with, for each from record, its first entry (the walks always take the
// first entry leaving a record).
class Tour {
 public:
  explicit Tour(int n) : n_(n) {}
  int count() const { return static_cast<int>(entries_.size()); }
  const Entry& entry(int e) const { return entries_[static_cast<std::size_t>(e - 1)]; }
  void push(const Entry& e) {
    entries_.push_back(e);
    first_leaving_.try_emplace(e.from, count());
  }
  // The first stored entry leaving `record`, or 0.
  int leaving(int record) const {
    const auto it = first_leaving_.find(record);
    return it == first_leaving_.end() ? 0 : it->second;
  }
  // Stores the jump unless it closes a cycle before every zone is on the tour. The walk follows
  // the fragment the jump would join, from its to record; meeting an entry that leads back to
  // its from record is a cycle. The jump itself is the first entry leaving `from` when no stored
  // one is. A walk longer than the entries can only turn round a cycle that avoids `from`; it is
  // taken as one too, so that a damaged zone list cannot keep the walk going.
  bool add(const Entry& jump) {
    if (count() + 1 == 2 * n_) {
      push(jump);
      return true;
    }
    int cur = jump.to;
    for (int steps = 0; steps <= count() + 1; ++steps) {
      const int e = leaving(cur);
      const Entry* next = e != 0 ? &entry(e) : (cur == jump.from ? &jump : nullptr);
      if (next == nullptr) {
        push(jump);
        return true;
      }
      if (next->to == jump.from) return false;
      cur = next->to;
    }
    return false;
  }

 private:
  int n_;
  std::vector<Entry> entries_;
  std::unordered_map<int, int> first_leaving_;
};

// Disables every jump leaving `from` or entering `to`.
void disable_jumps(std::vector<Jump>& jumps, int from, int to) {
  for (Jump& j : jumps)
    if (j.from == from || j.to == to) j.enabled = false;
}

std::vector<int> emit_zone_order(const Tour& tour, int n, const std::vector<Zone>& zones) {
  std::map<std::pair<int, int>, int> zone_of;
  for (std::size_t z = 0; z < zones.size(); ++z)
    zone_of.try_emplace({zones[z].first, zones[z].last}, static_cast<int>(z) + 1);
  const int m = tour.count();
  int longest = 0;
  float greatest = kLongestSearchStart;
  // The scan starts at the last zone's own entry; with no zone there is no entry to scan.
  for (int e = std::max(n, 1); e <= m; ++e) {
    if (tour.entry(e).cost > greatest) {
      greatest = tour.entry(e).cost;
      longest = e;
    }
  }
  // Every accepted jump free: open the tour at its closing jump, so that no zone is skipped.
  if (greatest <= 0.0f && m == 2 * n) longest = m;
  std::vector<int> order;
  if (longest == 0) return order;
  int cur = tour.entry(longest).to;
  for (int step = 1;; ++step) {
    const int e = tour.leaving(cur);
    if (e == 0 || step >= m) break;
    const Entry& next = tour.entry(e);
    if (next.cost <= kZoneEntryCost) {
      const auto it = zone_of.find({cur, next.to});
      if (it != zone_of.end()) {
        order.push_back(it->second);
      } else {
        numio::console_list({"pb avec indice_region: ", std::int32_t{cur}, std::int32_t{next.to}});
      }
    }
    cur = next.to;
  }
  return order;
}

}  // namespace

std::vector<Zone> read_zones(const char* pattern) {
  int code = 0;
  open_text_file(kZoneTabUnit, pattern, 1, code);
  std::vector<Zone> zones;
  if (code == 0) {
    numio::rewind(kZoneTabUnit);
    for (;;) {
      Zone z;
      if (numio::read_list(kZoneTabUnit, {z.first, z.last, z.region, z.flag},
                           numio::Check::status) != numio::kIoOk)
        break;
      if (static_cast<std::int64_t>(z.last) - z.first < 1) continue;
      if (static_cast<int>(zones.size()) >= kZoneLimit)
        fatal_error(kOverflowError, kZoneOverflowText);
      zones.push_back(z);
    }
    numio::close(kZoneTabUnit);
  }
  return zones;
}

std::vector<Jump> build_jumps(const std::vector<Zone>& zones, const RecordXY& xy) {
  std::vector<Jump> jumps;
  const std::size_t n = zones.size();
  if (n > 1) jumps.reserve(n * (n - 1));
  const auto cost = [&](int a, int b) {
    float xa = 0, ya = 0, xb = 0, yb = 0;
    xy(a, xa, ya);
    xy(b, xb, yb);
    const float dx = xb - xa;
    const float dy = yb - ya;
    return dx * dx + dy * dy;
  };
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      jumps.push_back({zones[i].last, zones[j].first, cost(zones[i].last, zones[j].first), true});
      jumps.push_back({zones[j].last, zones[i].first, cost(zones[j].last, zones[i].first), true});
    }
  }
  return jumps;
}

namespace {

void sort_jumps_literal(std::vector<Jump>& jumps) {
  const std::size_t count = jumps.size();
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t least = i;
    for (std::size_t k = i + 1; k < count; ++k)
      if (jumps[k].cost < jumps[least].cost) least = k;
    if (least != i) std::swap(jumps[i], jumps[least]);
  }
}

// A tournament tree over the positions of the jumps: each inner node holds the position of the
// least cost of its range, the lower position on equal costs; a position already sorted holds
// no candidate. For costs that are numbers this is the jump the literal scan finds.
class LeastCostTree {
 public:
  explicit LeastCostTree(const std::vector<Jump>& jumps) : jumps_(jumps) {
    while (size_ < jumps.size()) size_ *= 2;
    tree_.assign(2 * size_, kNone);
    for (std::size_t i = 0; i < jumps.size(); ++i) tree_[size_ + i] = i;
    for (std::size_t v = size_ - 1; v >= 1; --v) tree_[v] = better(tree_[2 * v], tree_[2 * v + 1]);
  }
  std::size_t least() const { return tree_[1]; }
  // Position i has been sorted (it leaves the candidates) or its jump has changed.
  void update(std::size_t i, bool candidate) {
    std::size_t v = size_ + i;
    tree_[v] = candidate ? i : kNone;
    for (v /= 2; v >= 1; v /= 2) tree_[v] = better(tree_[2 * v], tree_[2 * v + 1]);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t better(std::size_t a, std::size_t b) const {
    if (a == kNone) return b;
    if (b == kNone) return a;
    return jumps_[b].cost < jumps_[a].cost ? b : a;  // a < b: the lower position on a tie
  }
  const std::vector<Jump>& jumps_;
  std::size_t size_ = 1;
  std::vector<std::size_t> tree_;
};

void sort_jumps_fast(std::vector<Jump>& jumps) {
  const std::size_t count = jumps.size();
  if (count < 2) return;
  LeastCostTree tree(jumps);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t least = tree.least();
    if (least != i) {
      std::swap(jumps[i], jumps[least]);
      tree.update(least, true);
    }
    tree.update(i, false);
  }
}

}  // namespace

void sort_jumps(std::vector<Jump>& jumps, SortMethod method) {
  const bool ordered =
      std::none_of(jumps.begin(), jumps.end(), [](const Jump& j) { return std::isnan(j.cost); });
  if (method == SortMethod::fast && ordered) {
    sort_jumps_fast(jumps);
  } else {
    sort_jumps_literal(jumps);
  }
}

std::vector<int> zone_tour(const std::vector<Zone>& zones, const RecordXY& xy, SortMethod method) {
  const int n = static_cast<int>(zones.size());
  std::vector<Jump> jumps = build_jumps(zones, xy);
  sort_jumps(jumps, method);
  Tour tour(n);
  for (const Zone& z : zones) tour.push({z.first, z.last, 0.0f});
  std::size_t s = 0;
  for (;;) {
    while (s < jumps.size() && !jumps[s].enabled) ++s;
    if (s >= jumps.size()) break;
    const Jump& j = jumps[s];
    if (tour.add({j.from, j.to, j.cost})) {
      const int from = j.from;
      const int to = j.to;
      disable_jumps(jumps, from, to);
      s = 0;
    } else {
      ++s;
    }
  }
  return emit_zone_order(tour, n, zones);
}

ZonePath solve_zone_path() {
  ZonePath path;
  path.zones = read_zones();
  open_direct_file(kZonePointUnit, "$TMP/kvxfin.res", 1, 16);
  float header[2] = {0.0f, 0.0f};
  numio::read_direct(kZonePointUnit, 1, {header[0], header[1]});
  path.order = zone_tour(path.zones, [](int record, float& x, float& y) {
    numio::read_direct(kZonePointUnit, record, {x, y});
  });
  numio::close(kZonePointUnit);
  return path;
}

}  // namespace kvx::zlevsort

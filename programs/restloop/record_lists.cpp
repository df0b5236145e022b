// Linked record lists over node pools.
#include "programs/restloop/record_lists.h"

#include <limits>
#include <new>

namespace kvx::restloop {

// Each pool starts with one slot, so the first index grow returns is 1.
ListStore::ListStore() : point_nodes_(1), point_headers_(1), record_nodes_(1), record_headers_(1) {}

// Adds one slot and returns its index, or 0 on failure with the pool unchanged. Growing can move
// the whole pool, so a reference into it must not be held across a take; indices stay valid.
template <typename T>
std::uint32_t ListStore::grow(std::vector<T>& pool) {
  if (pool.size() >= std::numeric_limits<std::uint32_t>::max()) return 0;
  try {
    pool.emplace_back();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return static_cast<std::uint32_t>(pool.size() - 1);
}

// Free point nodes are chained through next, the link they use in a list. It is cleared here
// because a new tail must end in 0; the old point stays until the caller overwrites it.
std::uint32_t ListStore::take_point_node() {
  if (free_point_node_ == 0) return grow(point_nodes_);
  const std::uint32_t n = free_point_node_;
  free_point_node_ = point_nodes_[n].next;
  point_nodes_[n].next = 0;
  return n;
}

std::uint32_t ListStore::take_point_header() {
  if (free_point_header_ == 0) return grow(point_headers_);
  const std::uint32_t h = free_point_header_;
  free_point_header_ = point_headers_[h].free_link;
  // Freeing leaves the old first and last in the header, so it is reset whole. An empty list would
  // otherwise show the chain of its predecessor.
  point_headers_[h] = PointHeader{};
  return h;
}

std::uint32_t ListStore::take_record_node() {
  if (free_record_node_ == 0) return grow(record_nodes_);
  const std::uint32_t n = free_record_node_;
  free_record_node_ = record_nodes_[n].next;
  record_nodes_[n].next = 0;
  // Nodes freed as a whole list still hold their old previous links, because the free list uses
  // only next.
  record_nodes_[n].previous = 0;
  return n;
}

std::uint32_t ListStore::take_record_header() {
  if (free_record_header_ == 0) return grow(record_headers_);
  const std::uint32_t h = free_record_header_;
  free_record_header_ = record_headers_[h].free_link;
  record_headers_[h] = RecordHeader{};
  return h;
}

// The chain is built first and the header taken last, so a failure at either step has only a loose
// chain to give back. With no points the loop does nothing and the header keeps first = last = 0.
ListHandle ListStore::make_point_list(std::span<const Point3> points) {
  std::uint32_t first = 0, last = 0;
  bool failed = false;
  for (const Point3& p : points) {
    const std::uint32_t n = take_point_node();
    if (n == 0) {
      failed = true;
      break;
    }
    point_nodes_[n].point = p;
    if (last != 0)
      point_nodes_[last].next = n;
    else
      first = n;
    last = n;
  }
  const std::uint32_t h = failed ? 0 : take_point_header();
  if (h == 0) {
    // The nodes taken go back to the free list, as a freed list's would.
    if (first != 0) {
      // Works after a partial build too, since last is the newest linked node and its next is
      // still 0.
      point_nodes_[last].next = free_point_node_;
      free_point_node_ = first;
    }
    return kNoList;
  }
  point_headers_[h].first = first;
  point_headers_[h].last = last;
  return h;
}

std::vector<Point3> ListStore::copy_point_list(ListHandle list) const {
  std::vector<Point3> out;
  for (std::uint32_t n = point_headers_[list].first; n != 0; n = point_nodes_[n].next)
    out.push_back(point_nodes_[n].point);
  return out;
}

void ListStore::free_point_list(ListHandle list) {
  PointHeader& h = point_headers_[list];
  if (h.first != 0) {
    // Only the tail link changes: with free head 7, a list 1, 2, 3 makes the free chain 1, 2, 3, 7
    // with head 1. An empty list has no tail to link, hence the test.
    point_nodes_[h.last].next = free_point_node_;
    free_point_node_ = h.first;
  }
  h.free_link = free_point_header_;
  free_point_header_ = list;
}

ListHandle ListStore::create_record_list() { return take_record_header(); }

// The values are not looked at: point lists whose handles sit in the records stay allocated and
// must be freed by the caller.
void ListStore::free_record_list(ListHandle list) {
  RecordHeader& h = record_headers_[list];
  if (h.first != 0) {
    record_nodes_[h.last].next = free_record_node_;
    free_record_node_ = h.first;
  }
  h.free_link = free_record_header_;
  free_record_header_ = list;
}

NodeHandle ListStore::append_record(ListHandle list, const RecordValues& values) {
  const std::uint32_t n = take_record_node();
  // Nothing in the list has been touched yet, so a failed append leaves it as it was.
  if (n == 0) return 0;
  RecordHeader& h = record_headers_[list];
  record_nodes_[n].previous = h.last;
  if (h.last != 0)
    record_nodes_[h.last].next = n;
  else
    h.first = n;
  record_nodes_[n].values = values;
  h.last = n;
  ++h.count;
  return n;
}

// The node must belong to this list, because the header's ends and count are updated without a
// check. Removing the only node sets both first and last to 0.
void ListStore::remove_record(ListHandle list, NodeHandle node) {
  RecordHeader& h = record_headers_[list];
  RecordNode& r = record_nodes_[node];
  if (r.previous != 0)
    record_nodes_[r.previous].next = r.next;
  else
    h.first = r.next;
  if (r.next != 0)
    record_nodes_[r.next].previous = r.previous;
  else
    h.last = r.previous;
  --h.count;
  // Must follow the unlinking above, which still needs the node's real successor.
  r.next = free_record_node_;
  free_record_node_ = node;
}

void ListStore::set_record(NodeHandle node, const RecordValues& values) {
  record_nodes_[node].values = values;
}

RecordValues ListStore::get_record(NodeHandle node) const { return record_nodes_[node].values; }

NodeHandle ListStore::next_record(NodeHandle node) const { return record_nodes_[node].next; }

NodeHandle ListStore::first_record(ListHandle list) const { return record_headers_[list].first; }

std::int32_t ListStore::count_records(ListHandle list) const { return record_headers_[list].count; }

void ListStore::release_list_memory() {
  // Slots on the free lists are dropped; when a pool then holds nothing in use it is given back.
  auto release = [](auto& pool, std::uint32_t& head, std::size_t freed) {
    head = 0;
    // The 1 stands for slot 0. A pool of 6 slots with 5 freed shrinks to slot 0 and its handles
    // start again at 1; with 3 freed it keeps its size, so handles in use stay valid.
    if (freed + 1 == pool.size()) {
      pool.resize(1);
      pool.shrink_to_fit();
    }
  };
  auto count_chain = [](const auto& pool, std::uint32_t head, auto link) {
    std::size_t n = 0;
    for (std::uint32_t i = head; i != 0; i = link(pool[i])) ++n;
    return n;
  };
  // Each chain is counted before its release, which zeroes the head the walk starts from. Nodes
  // link through next and headers through free_link.
  const std::size_t pn =
      count_chain(point_nodes_, free_point_node_, [](const PointNode& x) { return x.next; });
  const std::size_t ph = count_chain(point_headers_, free_point_header_,
                                     [](const PointHeader& x) { return x.free_link; });
  const std::size_t rn =
      count_chain(record_nodes_, free_record_node_, [](const RecordNode& x) { return x.next; });
  const std::size_t rh = count_chain(record_headers_, free_record_header_,
                                     [](const RecordHeader& x) { return x.free_link; });
  release(point_nodes_, free_point_node_, pn);
  release(point_headers_, free_point_header_, ph);
  release(record_nodes_, free_record_node_, rn);
  release(record_headers_, free_record_header_, rh);
}

}  // namespace kvx::restloop

// Linked record lists (module liste): counted doubly linked lists of five-value records (the tile
// list) and singly linked lists of point triples (the section points of a tile family), whose
// nodes are recycled through free lists instead of being freed.
//
// Handles are 32-bit indices into the node pools of a ListStore, 1 and above; 0 means none. A
// point list and a record list are separate kinds of handle (each kind has its own pool of
// headers). A tile record holds point-list handles among its five 32-bit words.
//
// Free lists: four, last-in first-out: point nodes, point headers, record nodes, record headers.
// Taking a node or header takes the most recently freed one (links cleared), else a new one.
// Freeing a whole list moves its chain to the head of the node free list in one step, whatever
// its length. release_list_memory empties the free lists (their slots are never reused); lists
// still in use keep their handles.
//
// Invariants: in a point list first and last are both 0 or both set and the last node's next is
// 0; in a record list the count equals the number of nodes, the first node's previous and the last
// node's next are 0, the other links are mutual.
//
// The operations do not check their handles: a handle of 0 or of a freed list is the caller's
// error. Memory exhausted while taking a node or header gives handle 0 (make_point_list first
// returns the nodes it took to the free list).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "curves/geometry/point.h"

namespace kvx::restloop {

using ListHandle = std::uint32_t;
using NodeHandle = std::uint32_t;
inline constexpr ListHandle kNoList = 0;

// Five 4-byte values of a record, copied bit for bit (integers, reals or handles).
using RecordValues = std::array<std::uint32_t, 5>;

class ListStore {
 public:
  ListStore();

  // A new point list holding the points in order (an empty list for none: still a valid,
  // non-zero handle); 0 when memory runs out.
  ListHandle make_point_list(std::span<const Point3> points);
  // The list's points in order.
  std::vector<Point3> copy_point_list(ListHandle list) const;
  void free_point_list(ListHandle list);

  // A new empty record list, or 0.
  ListHandle create_record_list();
  void free_record_list(ListHandle list);
  // A new node with the values at the tail, or 0.
  NodeHandle append_record(ListHandle list, const RecordValues& values);
  // Unlinks the node and puts it on the free list: its next link then chains the free list, so
  // the caller takes the successor first.
  void remove_record(ListHandle list, NodeHandle node);
  void set_record(NodeHandle node, const RecordValues& values);
  RecordValues get_record(NodeHandle node) const;
  // The next node, 0 after the last.
  NodeHandle next_record(NodeHandle node) const;
  // The first node, 0 for an empty list.
  NodeHandle first_record(ListHandle list) const;
  std::int32_t count_records(ListHandle list) const;

  // Deletes every node and header held on the free lists, in the order point nodes, point
  // headers, record nodes, record headers.
  void release_list_memory();

  // Heads of the four free lists (0 when empty), for tests.
  NodeHandle free_point_nodes() const { return free_point_node_; }
  ListHandle free_point_headers() const { return free_point_header_; }
  NodeHandle free_record_nodes() const { return free_record_node_; }
  ListHandle free_record_headers() const { return free_record_header_; }
  // The node after `node` in a point list (0 after the last), for tests.
  NodeHandle next_point_node(NodeHandle node) const { return point_nodes_[node].next; }
  NodeHandle first_point_node(ListHandle list) const { return point_headers_[list].first; }

 private:
  struct PointNode {
    Point3 point;
    std::uint32_t next = 0;
  };
  struct PointHeader {
    std::uint32_t first = 0, last = 0, free_link = 0;
  };
  struct RecordNode {
    RecordValues values{};
    std::uint32_t next = 0, previous = 0;
  };
  struct RecordHeader {
    std::uint32_t first = 0, last = 0, free_link = 0;
    std::int32_t count = 0;
  };

  template <typename T>
  static std::uint32_t grow(std::vector<T>& pool);
  std::uint32_t take_point_node();
  std::uint32_t take_point_header();
  std::uint32_t take_record_node();
  std::uint32_t take_record_header();

  // Slot 0 of every pool is unused, so that 0 is no handle.
  std::vector<PointNode> point_nodes_;
  std::vector<PointHeader> point_headers_;
  std::vector<RecordNode> record_nodes_;
  std::vector<RecordHeader> record_headers_;
  std::uint32_t free_point_node_ = 0, free_point_header_ = 0;
  std::uint32_t free_record_node_ = 0, free_record_header_ = 0;
};

}  // namespace kvx::restloop

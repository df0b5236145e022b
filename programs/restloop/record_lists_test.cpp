/*
 * Exercises the list store through its handles: lists are built, walked, cut and freed, and the
 * free-list heads show where the nodes went. Each test starts with its own store, so the order in
 * which slots are reused is predictable. The checks cover both the visible contents and the links
 * underneath, since a stale link would surface only when a node is taken again.
 */
#include "programs/restloop/record_lists.h"

#include <gtest/gtest.h>

namespace {

namespace rl = kvx::restloop;

// x is the position from 0, so order can be checked on x alone.
std::vector<kvx::Point3> points(int n) {
  std::vector<kvx::Point3> p;
  for (int i = 0; i < n; ++i) p.push_back({static_cast<float>(i), 1.0f, 2.0f});
  return p;
}

TEST(RecordLists, EmptyPointListHasAHandle) {
  rl::ListStore store;
  const rl::ListHandle h = store.make_point_list({});
  EXPECT_NE(h, rl::kNoList);
  EXPECT_TRUE(store.copy_point_list(h).empty());
  store.free_point_list(h);
  EXPECT_EQ(store.free_point_headers(), h);
  EXPECT_EQ(store.free_point_nodes(), 0u);  // only the header went to the free list
}

TEST(RecordLists, PointListsKeepOrderAndReuseNodesLastInFirstOut) {
  rl::ListStore store;
  const auto three = points(3);
  const rl::ListHandle a = store.make_point_list(three);
  const std::vector<kvx::Point3> copy = store.copy_point_list(a);
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy[2].x, 2.0f);
  const rl::NodeHandle n1 = store.first_point_node(a);
  const rl::NodeHandle n2 = store.next_point_node(n1);
  store.free_point_list(a);
  // The whole chain moved at once: its first node heads the free list.
  EXPECT_EQ(store.free_point_nodes(), n1);
  // Takes two of the three freed nodes; the third stays at the head of the free list.
  const rl::ListHandle b = store.make_point_list(points(2));
  EXPECT_EQ(b, a);  // the header too
  EXPECT_EQ(store.first_point_node(b), n1);
  EXPECT_EQ(store.next_point_node(n1), n2);
  // n2 linked to the third node before, so this shows that the link was cleared on reuse.
  EXPECT_EQ(store.next_point_node(n2), 0u);
  EXPECT_EQ(store.copy_point_list(b).size(), 2u);
}

TEST(RecordLists, RemovingTheOnlyNodeAndAppendingAgain) {
  rl::ListStore store;
  const rl::ListHandle list = store.create_record_list();
  ASSERT_NE(list, rl::kNoList);
  EXPECT_EQ(store.first_record(list), 0u);
  const rl::NodeHandle only = store.append_record(list, {1, 2, 3, 4, 5});
  EXPECT_EQ(store.count_records(list), 1);
  store.remove_record(list, only);
  EXPECT_EQ(store.count_records(list), 0);
  // With the only node gone, first must be 0 again, or the next append would link behind a freed
  // node.
  EXPECT_EQ(store.first_record(list), 0u);
  const rl::NodeHandle again = store.append_record(list, {6, 7, 8, 9, 10});
  EXPECT_EQ(again, only);  // taken back from the free list
  EXPECT_EQ(store.first_record(list), again);
  EXPECT_EQ(store.next_record(again), 0u);
  EXPECT_EQ(store.get_record(again)[4], 10u);
}

TEST(RecordLists, RemovingInTheMiddleKeepsLinksMutual) {
  rl::ListStore store;
  const rl::ListHandle list = store.create_record_list();
  std::vector<rl::NodeHandle> nodes;
  for (std::uint32_t v = 1; v <= 4; ++v)
    nodes.push_back(store.append_record(list, {v, 0, 0, 0, 0}));
  // nodes[1] has neighbours on both sides, so their links must be joined; removing nodes[3] must
  // move the tail back to nodes[2].
  store.remove_record(list, nodes[1]);
  store.remove_record(list, nodes[3]);  // the last
  std::vector<std::uint32_t> seen;
  for (rl::NodeHandle n = store.first_record(list); n != 0; n = store.next_record(n))
    seen.push_back(store.get_record(n)[0]);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(store.count_records(list), 2);
  // The removed nodes chain the free list, newest first.
  EXPECT_EQ(store.free_record_nodes(), nodes[3]);
  // On a removed node next_record follows the free list, so a loop that removes while walking must
  // fetch the successor first.
  EXPECT_EQ(store.next_record(nodes[3]), nodes[1]);
  store.set_record(nodes[2], {9, 9, 9, 9, 9});
  EXPECT_EQ(store.get_record(nodes[2])[0], 9u);
  // Appending after removing the last links from the new last.
  const rl::NodeHandle tail = store.append_record(list, {5, 0, 0, 0, 0});
  // The append took nodes[3] back from the free list, and nodes[2], the tail since the removal,
  // must now link to it.
  EXPECT_EQ(store.next_record(nodes[2]), tail);
}

TEST(RecordLists, FreeingAndReleasingMemory) {
  rl::ListStore store;
  const rl::ListHandle list = store.create_record_list();
  store.append_record(list, {});
  store.append_record(list, {});
  const rl::ListHandle kept = store.make_point_list(points(2));
  const rl::ListHandle gone = store.make_point_list(points(3));
  store.free_point_list(gone);
  store.free_record_list(list);
  EXPECT_NE(store.free_record_headers(), 0u);
  // Both outcomes occur here. The record pools hold nothing in use and shrink, while the point
  // node pool has 3 of its 5 nodes free and must keep its slots for the kept list.
  store.release_list_memory();
  EXPECT_EQ(store.free_point_nodes(), 0u);
  EXPECT_EQ(store.free_point_headers(), 0u);
  EXPECT_EQ(store.free_record_nodes(), 0u);
  EXPECT_EQ(store.free_record_headers(), 0u);
  // A list still in use is untouched; new lists get fresh handles.
  EXPECT_EQ(store.copy_point_list(kept).size(), 2u);
  // The header pool was cut back to slot 0, so this handle has the same number as the freed list.
  const rl::ListHandle fresh = store.create_record_list();
  EXPECT_NE(fresh, rl::kNoList);
  EXPECT_EQ(store.count_records(fresh), 0);
}

}  // namespace

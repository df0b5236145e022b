// The bucket index of the boundary lists against the literal window scans, on seeded random
// lists: points on section lines with their coordinate across drawn from a coarse lattice (many
// ties, many points exactly on cell boundaries, points at exactly the isolated-point limit),
// extra points a hair off their line, repeated points, z jumps, empty lists and unsorted lists.
// Every search must give the same answer and leave the same flags, and a whole curve building
// the same records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "programs/restloop/curve_building.h"
#include "programs/restloop/pass_curves.h"
#include "programs/restloop/restloop_test_support.h"
#include "progsvc/numio/numeric_io.h"

namespace kvx::restloop {
namespace {

struct Shape {
  float spacing;
  int lines;         // section lines of each family
  int per_line;      // points drawn on each line
  int empty_list;    // 0 none, else the list left empty
  bool shuffle;      // list 2 left unsorted (as border files may be)
  bool far = false;  // lists 1 and 3 end with a point far away (buckets spread wide)
};

// A random store: list l's points on lines of its family, sorted as the pass sorts them.
BoundaryStore random_store(std::mt19937& rng, const Shape& shape) {
  const float s = shape.spacing;
  const float w = 1.01f * s;
  std::uniform_int_distribution<int> line(0, shape.lines - 1);
  std::uniform_int_distribution<int> across(0, 8 * shape.lines);
  std::uniform_int_distribution<int> pick(0, 99);
  BoundaryLists lists;
  for (int l = 1; l <= 4; ++l) {
    if (l == shape.empty_list) continue;
    std::vector<Point3>& v = lists.list(l);
    const int n = shape.lines * shape.per_line / 2;
    for (int k = 0; k < n; ++k) {
      float key = static_cast<float>(line(rng)) * s;
      // Across: a lattice of s/2 (ties with the other points, with the window ends and with
      // the cells of width w when it lines up), or of w (cell boundaries exactly).
      const int a = across(rng);
      float c = pick(rng) < 30 ? static_cast<float>(a / 4) * w : static_cast<float>(a) * 0.5f * s;
      const int r = pick(rng);
      if (r < 5) key += 0.005f;            // on the same section line, a hair off
      if (r >= 5 && r < 8) key += 0.015f;  // just off the line
      float z = 0.0f;
      if (r >= 8 && r < 14) z = 6.0f;  // beyond the z step limit
      if (r >= 14 && r < 20) z = 0.25f * s * static_cast<float>(pick(rng) % 4);
      const Point3 p = l <= 2 ? Point3{key, c, z} : Point3{c, key, z};
      v.push_back(p);
      if (pick(rng) < 8) v.push_back(p);  // a repeated point
    }
  }
  if (shape.far) {
    lists.list(1).push_back({1e7f, 0, 0});
    lists.list(3).push_back({0, -1e7f, 0});
  }
  sort_boundary_lists(lists);
  if (shape.shuffle) std::shuffle(lists.list(2).begin(), lists.list(2).end(), rng);
  BoundaryStore store = make_boundary_store(lists);
  reset_point_flags(store);
  return store;
}

const std::vector<Shape> kShapes = {
    {1.0f, 12, 10, 0, false},       {0.5f, 20, 14, 0, false}, {0.3f, 16, 8, 3, false},
    {1.0f, 6, 30, 1, false},        {0.25f, 30, 6, 0, true},  {2.0f, 10, 12, 4, false},
    {12.0f, 8, 10, 0, false},  // a limit above 999: the isolated-point scans never stop early
    {0.5f, 14, 10, 0, false, true},
};

using CurveBuildingIndex = testing::RestloopTest;

TEST_F(CurveBuildingIndex, IsolatedPointDropMatchesTheLiteralScan) {
  std::mt19937 rng(1234);
  for (const Shape& shape : kShapes) {
    for (int rep = 0; rep < 6; ++rep) {
      BoundaryStore lit = random_store(rng, shape);
      BoundaryStore idx = lit;
      const BoundaryIndex index = make_pass_index(idx, shape.spacing);
      for (int l = 1; l <= 4; ++l) {
        const int a = drop_isolated_points(l, lit, 3, shape.spacing, false);
        const int b = drop_isolated_points(l, idx, 3, shape.spacing, false, &index);
        ASSERT_EQ(a, b) << "list " << l << " spacing " << shape.spacing;
      }
      ASSERT_EQ(lit.usable, idx.usable);
    }
  }
}

// Random single searches from random points of the store, with random flags.
TEST_F(CurveBuildingIndex, EverySearchMatchesTheLiteralScan) {
  std::mt19937 rng(99);
  ::testing::internal::CaptureStdout();
  for (const Shape& shape : kShapes) {
    const float s = shape.spacing;
    const float w = 1.01f * s;
    const float t = 0.1f * s;
    for (int rep = 0; rep < 4; ++rep) {
      BoundaryStore base = random_store(rng, shape);
      std::uniform_int_distribution<int> pick(0, 99);
      for (std::size_t i = 1; i < base.usable.size(); ++i) base.usable[i] = pick(rng) < 80;
      const BoundaryIndex index = make_pass_index(base, s);
      const auto n = static_cast<std::int32_t>(base.points.size()) - 1;
      if (n < 1) continue;
      std::uniform_int_distribution<std::int32_t> point(1, n);
      for (int q = 0; q < 300; ++q) {
        const std::int32_t ia = point(rng);
        const std::int32_t ib = point(rng);
        Point3 a = base.at(ia);
        Point3 b = base.at(ib);
        if (pick(rng) < 50) {  // a step of about one spacing, as curves make
          b = a;
          (pick(rng) < 50 ? b.x : b.y) += (pick(rng) < 50 ? s : -s);
          if (pick(rng) < 30) (pick(rng) < 50 ? b.y : b.x) += 0.5f * s;
        }
        for (int l = 1; l <= 4; ++l) {
          for (int mode = 0; mode <= 1; ++mode) {
            BoundaryStore x = base;
            BoundaryStore y = base;
            std::int32_t fx = 0, fy = 0;
            float bx = 0, by = 0;
            find_next_point(l, a, b, x, fx, bx, w, t, mode);
            find_next_point(l, a, b, y, fy, by, w, t, mode, &index);
            ASSERT_EQ(fx, fy) << "next point, list " << l << " query " << q;
            ASSERT_EQ(x.usable, y.usable);
          }
          {
            BoundaryStore x = base;
            BoundaryStore y = base;
            CrossCandidates cx, cy;
            collect_cross_candidates(l, a, b, x, cx, t);
            collect_cross_candidates(l, a, b, y, cy, t, &index);
            ASSERT_EQ(cx.nbsol, cy.nbsol) << "cross, list " << l << " query " << q;
            for (int k = 0; k < cx.nbsol; ++k) {
              ASSERT_EQ(cx.index[static_cast<std::size_t>(k)],
                        cy.index[static_cast<std::size_t>(k)]);
              ASSERT_EQ(cx.distance[static_cast<std::size_t>(k)],
                        cy.distance[static_cast<std::size_t>(k)]);
            }
            ASSERT_EQ(x.usable, y.usable);
            consume_cross_points(l, a, b, x, cx, t);
            consume_cross_points(l, a, b, y, cy, t, &index);
            ASSERT_EQ(x.usable, y.usable);
          }
          ASSERT_EQ(check_start_cell(l, a, base, 0.990099f * w),
                    check_start_cell(l, a, base, 0.990099f * w, &index))
              << "start cell, list " << l << " query " << q;
          if (ia >= base.first_of(l) && ia <= base.last_of(l)) {
            std::int32_t fx = 0, fy = 0;
            float bx = 0, by = 0;
            find_section_neighbour(l, a, base, fx, bx, w, ia);
            find_section_neighbour(l, a, base, fy, by, w, ia, &index);
            ASSERT_EQ(fx, fy) << "section neighbour, list " << l << " query " << q;
            ASSERT_EQ(bx, by);
          }
        }
      }
    }
  }
  ::testing::internal::GetCapturedStdout();
}

// Whole curve building of the phase: drop, then every curve; records, flags and console alike.
TEST_F(CurveBuildingIndex, CurveBuildingOfAPassMatchesTheLiteralScans) {
  std::mt19937 rng(7);
  for (const Shape& shape : kShapes) {
    for (int rep = 0; rep < 5; ++rep) {
      const BoundaryStore base = random_store(rng, shape);
      auto run = [&](bool indexed, std::vector<std::uint8_t>& flags, std::int32_t& found,
                     std::string& console) {
        BoundaryStore store = base;
        ::testing::internal::CaptureStdout();
        std::optional<BoundaryIndex> index;
        if (indexed) index.emplace(make_pass_index(store, shape.spacing));
        BoundaryIndex* ix = index ? &*index : nullptr;
        for (int l = 1; l <= 4; ++l) drop_isolated_points(l, store, 3, shape.spacing, true, ix);
        found = 0;
        std::vector<Point3> out = follow_pass_curves(store, shape.spacing, found, ix);
        numio::reset_numio_for_tests();
        console = ::testing::internal::GetCapturedStdout();
        flags = store.usable;
        return out;
      };
      std::vector<std::uint8_t> fl, fi;
      std::int32_t nl = 0, ni = 0;
      std::string cl, ci;
      const std::vector<Point3> lit = run(false, fl, nl, cl);
      const std::vector<Point3> idx = run(true, fi, ni, ci);
      ASSERT_EQ(lit.size(), idx.size()) << "spacing " << shape.spacing << " rep " << rep;
      for (std::size_t k = 0; k < lit.size(); ++k) {
        ASSERT_EQ(lit[k].x, idx[k].x) << k;
        ASSERT_EQ(lit[k].y, idx[k].y) << k;
        ASSERT_EQ(lit[k].z, idx[k].z) << k;
      }
      EXPECT_EQ(fl, fi);
      EXPECT_EQ(nl, ni);
      EXPECT_EQ(cl, ci);
    }
  }
}

TEST_F(CurveBuildingIndex, EmptyListsAndUnsortedListsAreServed) {
  BoundaryLists lists;
  lists.list(2) = {{3, 0, 0}, {1, 0, 0}, {2, 0, 0}};  // not in order: left to the literal scans
  BoundaryStore store = make_boundary_store(lists);
  reset_point_flags(store);
  const BoundaryIndex index = make_pass_index(store, 1.0f);
  EXPECT_FALSE(index.covers(2));
  EXPECT_TRUE(index.covers(1));
  EXPECT_TRUE(index.covers(3));
  std::int32_t found = -1;
  float best = 0;
  find_next_point(1, {0, 0, 0}, {1, 0, 0}, store, found, best, 1.01f, 0.1f, 1, &index);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(check_start_cell(2, {1, 0, 0}, store, 1.0f, &index), 999);
  std::vector<std::int32_t> out{5};
  EXPECT_TRUE(index.gather(1, 1, 1, 0.0, 1.0, out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace kvx::restloop

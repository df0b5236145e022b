// The tested capacities of chaining and of the border-file reading, each at its limit (the run
// goes on, with the result worked out below) and one beyond (fatal error 100 with its text, the
// program stop with exit code 0).
//
// A pass file section is its first half, an end marker carrying the half's code, then its start
// point alone and a marker with the opposite code. Chaining reduces the first half only (the
// second is the start alone) with the tolerance 0 and span 20, then copies it (reduction count
// 0), and starts a chain at the section's first point when the code is +1.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "programs/restloop/chaining.h"
#include "programs/restloop/pass_curves.h"
#include "programs/restloop/restloop_run_test_support.h"

namespace kvx::restloop {
namespace {

using testing::Bytes;
using testing::chained;
using testing::curve_file;

using Points = std::vector<Point3>;

void add_section(Points& pass, const Points& first_half) {
  pass.insert(pass.end(), first_half.begin(), first_half.end());
  pass.push_back({99999, 99999, 1});
  pass.push_back(first_half.front());
  pass.push_back({99999, 99999, -1});
}

// n points half a unit apart along x, z alternating 0 and 1, at height y: no point lies on the
// chord of its neighbours, so no reduction drops one.
Points zigzag(int n, float y) {
  Points p;
  for (int k = 0; k < n; ++k)
    p.push_back({0.5f * static_cast<float>(k), y, static_cast<float>(k % 2)});
  return p;
}

// A zigzag chained alone (its ends far apart, nothing to join): grown at its end, turned, found
// nothing at its start and written in order without a closing point; the orientation comes from
// the first three points of its one range, which go straight on in the plane: -1.
void add_lone_zigzag(Points& curves, const Points& z) {
  curves.insert(curves.end(), z.begin(), z.end());
  curves.push_back({99999, 99999, -1});
}

struct ChainLimit {
  const char* name;
  float spacing;  // join limit 5 s^2
  std::function<Points(bool beyond)> pass;
  std::function<Points()> curves_at_limit;  // the records after the rewritten file's marker
  const char* text;
};

// Test lists name a case by its name.
void PrintTo(const ChainLimit& c, std::ostream* os) { *os << c.name; }

const ChainLimit kChainLimits[] = {
    // One section of 1,000,000 points with its second half (the start alone): a first half of
    // 999,999 equal points. Every chord is shorter than 0.001, measured to its end: all lie
    // within the tolerance, so only the span cuts: 1, 21, ..., 999,981 and the last, 50,001
    // points. Chained alone as the zigzags below; its first three points do not turn: -1.
    {"SectionOfOneMillionPoints", 0.0f,
     [](bool beyond) {
       Points pass;
       add_section(pass, Points(beyond ? 1000000 : 999999, Point3{0, 0, 0}));
       return pass;
     },
     [] {
       Points c(50001, Point3{0, 0, 0});
       c.push_back({99999, 99999, -1});
       return c;
     },
     "procedure section variable sec"},
    {"ReducedSectionOfOneHundredThousandPoints", 0.0f,
     [](bool beyond) {
       Points pass;
       add_section(pass, zigzag(beyond ? 100001 : 100000, 0));
       return pass;
     },
     [] {
       Points c;
       add_lone_zigzag(c, zigzag(100000, 0));
       return c;
     },
     "procedure lecture variable c"},
    // Ten thousand two-point sections one unit apart; with s = 0 nothing joins and each is
    // written alone, first point first (code +1), orientation +1 (two points).
    {"TenThousandSections", 0.0f,
     [](bool beyond) {
       Points pass;
       for (int k = 0; k < (beyond ? 10001 : 10000); ++k)
         add_section(pass, {{static_cast<float>(k), 0, 0}, {static_cast<float>(k), 1, 0}});
       return pass;
     },
     [] {
       Points c;
       for (int k = 0; k < 10000; ++k) {
         c.push_back({static_cast<float>(k), 0, 0});
         c.push_back({static_cast<float>(k), 1, 0});
         c.push_back({99999, 99999, 1});
       }
       return c;
     },
     "procedure lecture variable debut"},
    // Two zigzag sections: 100,000 and 99,999 points fill the point array up to 199,999; one
    // point more reaches 200,000.
    {"PointArrayBelowTwoHundredThousandPoints", 0.0f,
     [](bool beyond) {
       Points pass;
       add_section(pass, zigzag(100000, 0));
       add_section(pass, zigzag(beyond ? 100000 : 99999, 10));
       return pass;
     },
     [] {
       Points c;
       add_lone_zigzag(c, zigzag(100000, 0));
       add_lone_zigzag(c, zigzag(99999, 10));
       return c;
     },
     "procedure lecture variable cont"},
    // Sections (2k, 0, 0) - (2k + 1, 0, 0), each end one unit from the next section's start
    // (squared 1, below the join limit 1.25 of s = 0.5): one chain takes them all in table
    // order, two entries each. At 5,000 sections it holds 10,000 entries; grown to x = 9999,
    // turned, it finds nothing at its start and counts as closed, written in entry order
    // without a closing point, orientation +1 (its last range has two points).
    {"ChainOfTenThousandEntries", 0.5f,
     [](bool beyond) {
       Points pass;
       for (int k = 0; k < (beyond ? 5001 : 5000); ++k)
         add_section(pass, {{2.0f * static_cast<float>(k), 0, 0},
                            {2.0f * static_cast<float>(k) + 1, 0, 0}});
       return pass;
     },
     [] {
       Points c;
       for (int k = 0; k < 10000; ++k) c.push_back({static_cast<float>(k), 0, 0});
       c.push_back({99999, 99999, 1});
       return c;
     },
     "procedure tri variable pointeur"},
};

class ChainingCapacity : public testing::RestloopTest,
                         public ::testing::WithParamInterface<ChainLimit> {
 protected:
  void chain(const Points& pass) {
    write("c2", curve_file(pass, 0.0f));
    RunParameters p;
    p.spacing = GetParam().spacing;
    chain_curves(p, scratch_.root() + "/c2");
  }
};

TEST_P(ChainingCapacity, AtTheLimitChains) {
  chain(GetParam().pass(false));
  EXPECT_EQ(read("c2"), chained(GetParam().curves_at_limit()));
}

TEST_P(ChainingCapacity, OneBeyondIsFatal) {
  const Points pass = GetParam().pass(true);
  expect_fatal_100([&] { chain(pass); }, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Limits, ChainingCapacity, ::testing::ValuesIn(kChainLimits),
                         [](const auto& info) { return std::string(info.param.name); });

// Border files: list 1 holds 249,999 points, lists 2 and 3 250,000, list 4 250,001 (the regions
// of the shared boundary store).
class BorderListCapacity : public testing::RestloopTest, public ::testing::WithParamInterface<int> {
 protected:
  RunParameters params() const {
    RunParameters p;
    p.bordx1 = scratch_.root() + "/bordx1";
    p.bordx2 = scratch_.root() + "/bordx2";
    p.bordy1 = scratch_.root() + "/bordy1";
    p.bordy2 = scratch_.root() + "/bordy2";
    return p;
  }
  // The list's border file with n points (x = 0, 1, ...).
  void border(std::int32_t n) const {
    static const char* const kNames[] = {"bordx1", "bordx2", "bordy1", "bordy2"};
    write(kNames[GetParam() - 1], testing::border_file(line(n)));
  }
  static Points line(std::int32_t n) {
    Points p;
    for (std::int32_t k = 0; k < n; ++k) p.push_back({static_cast<float>(k), 1, 2});
    return p;
  }
  std::int32_t capacity() const {
    return kBorderListCapacity[static_cast<std::size_t>(GetParam() - 1)];
  }
};

TEST_P(BorderListCapacity, FullRegionIsRead) {
  border(capacity());
  BoundaryLists lists;
  lecture_b(params(), lists);
  const Points& list = lists.list(GetParam());
  ASSERT_EQ(list.size(), static_cast<std::size_t>(capacity()));
  EXPECT_EQ(list.front().x, 0.0f);
  EXPECT_EQ(list.back().x, static_cast<float>(capacity() - 1));
  EXPECT_EQ(list.back().z, 2.0f);
}

TEST_P(BorderListCapacity, OnePointMoreIsFatal) {
  border(capacity() + 1);
  expect_fatal_100(
      [&] {
        BoundaryLists lists;
        lecture_b(params(), lists);
      },
      "procedure lecture_b variable seg");
}

INSTANTIATE_TEST_SUITE_P(Lists, BorderListCapacity, ::testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return "List" + std::to_string(info.param); });

}  // namespace
}  // namespace kvx::restloop

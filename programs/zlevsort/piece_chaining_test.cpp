// Chaining open pieces by nearest ends: the cases worked out by hand, ties, the range of the
// search, and the grid search against the literal scan on seeded random pieces.
#include "programs/zlevsort/piece_chaining.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kvx::zlevsort {
namespace {

struct Ends {
  float x0, y0, x1, y1;
};

// Candidates numbered 1..n (piece i is records i*10 .. i*10+5) with the given ends at z = 0.
void make(const std::vector<Ends>& e, PieceList& pieces, std::vector<PieceEnds>& ends) {
  pieces.clear();
  ends.clear();
  for (std::size_t i = 0; i < e.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    pieces.push_back({n * 10, n * 10 + 5});
    ends.push_back({{e[i].x0, e[i].y0, 0}, {e[i].x1, e[i].y1, 0}});
  }
}

// The contours as piece numbers, 0 for a separator.
std::vector<int> numbers(const PieceList& out) {
  std::vector<int> v;
  for (const Piece& p : out) v.push_back(p.first / 10);
  return v;
}

std::vector<int> chain(const std::vector<Ends>& e, ChainMethod m) {
  PieceList pieces;
  std::vector<PieceEnds> ends;
  make(e, pieces, ends);
  return numbers(chain_candidates(pieces, ends, m));
}

TEST(ChainPieces, HandWorkedCases) {
  struct Case {
    const char* what;
    std::vector<Ends> pieces;
    std::vector<int> contours;
  } cases[] = {
      {"P ends near the start of Q, Q near the start of P: one contour",
       {{0, 0, 10, 0}, {10, 0.1f, 0, 0.1f}},
       {1, 2, 0}},
      {"the same two pieces listed the other way round",
       {{10, 0.1f, 0, 0.1f}, {0, 0, 10, 0}},
       {1, 2, 0}},
      // A piece whose own end is nearest to its own start is a contour by itself, and such
      // pieces come first.
      {"a self-closed piece comes first",
       {{0, 0, 10, 0}, {50, 50, 50, 50.05f}, {10, 0.1f, 0, 0.1f}},
       {2, 0, 1, 3, 0}},
      {"a 3-cycle", {{0, 0, 10, 0}, {10, 0, 5, 8}, {5, 8, 0, 0}}, {1, 2, 3, 0}},
      // 400 units apart: never joined, each nearest to itself.
      {"400 units apart", {{0, 0, 10, 0}, {410, 0, 420, 0}}, {1, 0, 2, 0}},
      // The chain 1, 2 finds no start within range after 2 and stays open; 3 has no end in
      // range of its start and no start after its end.
      {"an open chain", {{0, 0, 10, 0}, {10, 0, 900, 0}, {2000, 0, 1, 0}}, {1, 2, 0, 3, 0}},
      // Ends of 2 and 3 at equal distances: the first in order wins.
      {"equal distances: the first candidate wins",
       {{0, 0, 10, 0}, {10, 1, 0, 0.5f}, {10, -1, 0, -0.5f}},
       {1, 2, 0, 3, 0}},
      {"equal distances in the other order",
       {{0, 0, 10, 0}, {10, -1, 0, -0.5f}, {10, 1, 0, 0.5f}},
       {1, 2, 0, 3, 0}},
      // 1 -> 2 -> 3: after 3 the end is back at the start of 1, within the distance of the
      // nearest end found at the start.
      {"a chain closes when its end comes back",
       {{0, 0, 5, 0}, {5, 0, 5, 5}, {5, 5, 0, 0.5f}},
       {1, 2, 3, 0}},
  };
  for (const Case& c : cases)
    for (const ChainMethod m : {ChainMethod::literal, ChainMethod::fast})
      EXPECT_EQ(chain(c.pieces, m), c.contours)
          << c.what << (m == ChainMethod::fast ? " fast" : "");
}

TEST(ChainPieces, SearchRangeIsTheSquareRootOf99999) {
  // 316 units: d = 99856 < 99999, found; 317 units: d = 100489, never found.
  const std::vector<PieceEnds> ends{{{0, 0, 0}, {316, 0, 0}}, {{0, 0, 0}, {317, 0, 0}}};
  const std::vector<bool> free{true, true};
  Nearest n = nearest_piece_start(0, 0, ends, free, true);
  EXPECT_TRUE(n.found);
  EXPECT_EQ(n.index, 0);
  EXPECT_EQ(n.distance, 99856.0f);
  n = nearest_piece_start(0, 0, ends, {false, true}, true);
  EXPECT_FALSE(n.found);
  // Selector: the first points are both at the query.
  n = nearest_piece_start(0, 0, ends, {false, true}, false);
  EXPECT_TRUE(n.found);
  EXPECT_EQ(n.index, 1);
  EXPECT_EQ(n.distance, 0.0f);
}

TEST(ChainPieces, EmptyAndSingle) {
  EXPECT_TRUE(chain({}, ChainMethod::fast).empty());
  EXPECT_EQ(chain({{1, 1, 2, 2}}, ChainMethod::fast), (std::vector<int>{1, 0}));
}

// Random pieces: ends on a coarse lattice (many equal distances), random ends, far-off pieces,
// and a few ends that are not finite.
std::vector<Ends> random_pieces(std::mt19937& rng, int n, int round) {
  std::uniform_int_distribution<int> lattice(0, 6);
  std::uniform_real_distribution<float> wide(-400.0f, 400.0f), u(0, 1);
  const float spread = round % 3 == 0 ? 3000.0f : 60.0f;
  std::uniform_real_distribution<float> coord(-spread, spread);
  std::vector<Ends> out;
  for (int i = 0; i < n; ++i) {
    Ends e{};
    const float r = u(rng);
    if (r < 0.4f) {
      e = {lattice(rng) * 10.0f, lattice(rng) * 10.0f, lattice(rng) * 10.0f, lattice(rng) * 10.0f};
    } else if (r < 0.7f && !out.empty()) {
      // Starts where an earlier piece ends, or ends where one starts.
      const Ends& o = out[static_cast<std::size_t>(rng() % out.size())];
      e = u(rng) < 0.5f ? Ends{o.x1, o.y1, coord(rng), coord(rng)}
                        : Ends{coord(rng), coord(rng), o.x0, o.y0};
    } else if (r < 0.98f) {
      e = {coord(rng), coord(rng), coord(rng), coord(rng)};
    } else {
      e = {std::numeric_limits<float>::quiet_NaN(), 0, std::numeric_limits<float>::infinity(),
           wide(rng)};
    }
    out.push_back(e);
  }
  return out;
}

TEST(ChainPieces, GridSearchMatchesLiteralScan) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 200; ++round) {
    const int n = 1 + static_cast<int>(rng() % 120);
    const std::vector<Ends> pieces = random_pieces(rng, n, round);
    EXPECT_EQ(chain(pieces, ChainMethod::fast), chain(pieces, ChainMethod::literal))
        << "round " << round << " n " << n;
  }
  // Larger sets: many cells and rings.
  for (int round = 0; round < 3; ++round) {
    const std::vector<Ends> pieces = random_pieces(rng, 3000, round);
    EXPECT_EQ(chain(pieces, ChainMethod::fast), chain(pieces, ChainMethod::literal))
        << "large round " << round;
  }
}

}  // namespace
}  // namespace kvx::zlevsort

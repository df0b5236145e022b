#include "programs/zlevsort/band_clipping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "curves/files/direct_files.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/open_by_pattern.h"

namespace kvx::zlevsort {
namespace {

constexpr const char* kClipResFile = "$TMP/kvxt.res";
constexpr const char* kClipTabFile = "$TMP/kvxt.tab";
constexpr int kResRecordLength = 16;
constexpr std::int32_t kBandEndRecord = 2;

void raise_near_bounds(float& z, float z1, float z2) {
  if (std::fabs(z - z1) < kBoundRaise) z = z + kBoundRaise;
  if (std::fabs(z - z2) < kBoundRaise) z = z + kBoundRaise;
}

// Lo + t (Hi - Lo) on all three coordinates.
Point3 along(const Point3& lo, const Point3& hi, float t) {
  return {lo.x + t * (hi.x - lo.x), lo.y + t * (hi.y - lo.y), lo.z + t * (hi.z - lo.z)};
}

// The segments of sub-levels 1..sublevels in clipping order: calls seg(a, b, s) for each, and
// piece_end() after the last window of each contour and between two windows of a contour that
// share no point (two pieces of the host's contour, split by an end marker): the open pieces end
// there, so that no clipped piece bridges the gap.
template <typename Segment, typename PieceEnd>
void for_each_segment(const LevelTables& t, int sublevels, Segment seg, PieceEnd piece_end) {
  for (int s = 1; s <= sublevels; ++s) {
    for (int c = t.first_contour(s); c <= t.last_contour(s); ++c) {
      for (int w = t.first_window(c); w <= t.last_window(c); ++w) {
        if (w > t.first_window(c) && t.first_point(w) != t.last_point(w - 1)) piece_end();
        for (int p = t.first_point(w); p < t.last_point(w); ++p) seg(t.point(p), t.point(p + 1), s);
      }
      piece_end();
    }
  }
}

std::vector<BandPieces> clip_literal(const LevelTables& t, int sublevels, const BandBounds& b) {
  std::vector<BandPieces> out(static_cast<std::size_t>(b.count()));
  OpenPiece piece;
  for (int j = 0; j < b.count(); ++j) {
    const float z1 = b.top[static_cast<std::size_t>(j)];
    const float z2 = b.bottom[static_cast<std::size_t>(j)];
    BandPieces& band = out[static_cast<std::size_t>(j)];
    int sub = 0;
    for_each_segment(
        t, sublevels,
        [&](const Point3& a, const Point3& p, int s) {
          sub = s;
          int status = 0;
          clip_segment_to_band(a, p, z1, z2, piece, status);
          if (status == 0 && !piece.empty()) write_piece_entry(piece, s, band);
        },
        [&] {
          if (!piece.empty()) write_piece_entry(piece, sub, band);
        });
  }
  return out;
}

bool non_increasing(const std::vector<float>& v) {
  for (std::size_t i = 0; i + 1 < v.size(); ++i)
    if (!(v[i] >= v[i + 1])) return false;
  return true;
}

// The bands a segment with raw end heights zlo <= zhi can touch. A band that is not returned has
// top <= zlo, so the raised low end is at or above its top too, or a bottom above every raised
// end (a raise adds at most 2 kBoundRaise and the roundings of the two additions).
class BandRange {
 public:
  explicit BandRange(const BandBounds& b)
      : b_(b), sorted_(non_increasing(b.top) && non_increasing(b.bottom)) {}

  void find(float za, float zb, int& from, int& to) const {
    const int n = b_.count();
    if (!sorted_ || std::isnan(za) || std::isnan(zb)) {
      from = 0;
      to = n;
      return;
    }
    const float zlo = std::fmin(za, zb);
    const double zhi = std::fmax(za, zb);
    const double reach = zhi + 4.0 * kBoundRaise + std::fabs(zhi) * 1e-6;
    // Tops above zlo form a prefix, bottoms below the reach a suffix.
    to = static_cast<int>(
        std::partition_point(b_.top.begin(), b_.top.end(), [&](float z1) { return z1 > zlo; }) -
        b_.top.begin());
    from = static_cast<int>(std::partition_point(b_.bottom.begin(), b_.bottom.end(),
                                                 [&](float z2) { return !(z2 < reach); }) -
                            b_.bottom.begin());
  }

 private:
  const BandBounds& b_;
  bool sorted_;
};

std::vector<BandPieces> clip_fast(const LevelTables& t, int sublevels, const BandBounds& b) {
  const std::size_t n = static_cast<std::size_t>(b.count());
  std::vector<BandPieces> out(n);
  std::vector<OpenPiece> open(n);
  std::vector<int> open_bands, still_open;
  const BandRange range(b);
  int sub = 0;
  for_each_segment(
      t, sublevels,
      [&](const Point3& a, const Point3& p, int s) {
        sub = s;
        int from = 0, to = 0;
        range.find(a.z, p.z, from, to);
        // A band outside the range sees this segment as lying outside it: its open piece ends.
        for (int j : open_bands)
          if (j < from || j >= to)
            write_piece_entry(open[static_cast<std::size_t>(j)], s,
                              out[static_cast<std::size_t>(j)]);
        still_open.clear();
        for (int j = from; j < to; ++j) {
          OpenPiece& piece = open[static_cast<std::size_t>(j)];
          int status = 0;
          clip_segment_to_band(a, p, b.top[static_cast<std::size_t>(j)],
                               b.bottom[static_cast<std::size_t>(j)], piece, status);
          if (status == 0 && !piece.empty())
            write_piece_entry(piece, s, out[static_cast<std::size_t>(j)]);
          if (!piece.empty()) still_open.push_back(j);
        }
        open_bands.swap(still_open);
      },
      [&] {
        for (int j : open_bands)
          write_piece_entry(open[static_cast<std::size_t>(j)], sub,
                            out[static_cast<std::size_t>(j)]);
        open_bands.clear();
      });
  return out;
}

}  // namespace

void clip_segment_to_band(Point3 a, Point3 b, float z1, float z2, OpenPiece& piece, int& status) {
  status = 0;
  raise_near_bounds(a.z, z1, z2);
  raise_near_bounds(b.z, z1, z2);
  const bool b_lower = b.z < a.z;
  const Point3& lo = b_lower ? b : a;
  const Point3& hi = b_lower ? a : b;
  const float zlo = lo.z, zhi = hi.z;
  if (z1 <= zlo || z2 >= zhi) return;
  status = 1;
  if (z1 >= zhi && z2 <= zlo) {
    piece.push_back(a);
    piece.push_back(b);
    return;
  }
  const float dz = zhi - zlo;
  const float t1 = (z1 - zlo) / dz;
  const float t2 = (z2 - zlo) / dz;
  const bool c1 = 0.0f < t1 && t1 < 1.0f;
  const bool c2 = 0.0f < t2 && t2 < 1.0f;
  if (c1 && c2) {
    status = 0;
    const Point3 p1 = along(lo, hi, t1), p2 = along(lo, hi, t2);
    if (a.z > z1) {
      piece.push_back(p1);
      piece.push_back(p2);
    } else {
      piece.push_back(p2);
      piece.push_back(p1);
    }
  } else if (c1) {
    const Point3 p1 = along(lo, hi, t1);
    if (a.z < z1) {
      piece.push_back(a);
      piece.push_back(p1);
      status = 0;
    } else {
      piece.push_back(p1);
      piece.push_back(b);
    }
  } else if (c2) {
    const Point3 p2 = along(lo, hi, t2);
    if (a.z < z2) {
      piece.push_back(p2);
      piece.push_back(b);
    } else {
      piece.push_back(a);
      piece.push_back(p2);
      status = 0;
    }
  }
}

void write_piece_entry(OpenPiece& piece, int sublevel, BandPieces& out) {
  const std::size_t segments = piece.size() / 2;
  for (std::size_t k = 0; k < segments; ++k) out.points.push_back(piece[2 * k]);
  out.points.push_back(piece[piece.size() - 1]);
  out.pieces.push_back({sublevel, static_cast<int>(segments) + 1});
  piece.clear();
}

std::vector<BandPieces> clip_bands(const LevelTables& tables, int sublevels,
                                   const BandBounds& bands, ClipMethod method) {
  return method == ClipMethod::literal ? clip_literal(tables, sublevels, bands)
                                       : clip_fast(tables, sublevels, bands);
}

void write_clipped_pair(const std::vector<BandPieces>& bands, float z_offset) {
  open_direct_file(kClipResUnit, kClipResFile, 2, kResRecordLength);
  int code = 0;
  // Mode 2 with every failure fatal: an index that cannot be created stops the run naming it,
  // never a run that goes on writing to a unit that is not open.
  open_text_file(kClipTabUnit, kClipTabFile, -2, code);
  numio::write_direct(kClipResUnit, 1, {z_offset});
  std::int64_t next = 2;
  std::int32_t key_base = 0;
  for (const BandPieces& band : bands) {
    if (band.pieces.empty()) continue;
    std::size_t point = 0;
    for (const BandPieces::Piece& piece : band.pieces) {
      const std::int64_t first = next;
      for (int k = 0; k < piece.count; ++k, ++point) {
        const Point3& p = band.points[point];
        numio::write_direct(kClipResUnit, next++, {p.x, p.y, p.z});
      }
      numio::write_list(kClipTabUnit,
                        {static_cast<std::int32_t>(first), static_cast<std::int32_t>(next - 1),
                         key_base + piece.sublevel});
    }
    key_base += kKeyStep;
    numio::write_list(kClipTabUnit, {kBandEndRecord, kBandEndRecord, key_base});
  }
  numio::close(kClipResUnit);
  numio::close(kClipTabUnit);
}

void clip_to_level_bands(const std::vector<float>& levels, const LevelTables& tables, int sublevels,
                         float z_offset, ClipMethod method) {
  const BandOverlaps overlaps = read_band_overlaps();
  const BandBounds bands = band_bounds(levels, overlaps);
  for (int j = 0; j < bands.count(); ++j)
    numio::console_list({"Z1  Z2: ", bands.top[static_cast<std::size_t>(j)],
                         bands.bottom[static_cast<std::size_t>(j)]});
  write_clipped_pair(clip_bands(tables, sublevels, bands, method), z_offset);
}

}  // namespace kvx::zlevsort

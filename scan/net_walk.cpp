#include "scan/net_walk.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "scan/console_io.h"
#include "scan/section_net.h"
#include "services/base/decimal_text.h"
#include "services/base/number_scan.h"

namespace scan {

namespace {

// Initial capacities (points); every section grows as needed.
constexpr int kBandSectionCapacity = 5000;
constexpr int kKeptSectionCapacity = 64;  // the Y sections kept for the whole run
constexpr int kBoundaryCapacity = 500;

// The Y family of the net, read from its cache once, on first use, and kept.
class YFamily {
 public:
  explicit YFamily(std::FILE* cache) : cache_(cache) {}

  // Section i of the cache as it was read (all its points), or nullptr past the end.
  Section* get(std::size_t i) {
    while (sections_.size() <= i && !ended_) {
      auto s = std::make_unique<Section>(kKeptSectionCapacity);
      if (readSection(cache_, *s, 1, -std::numeric_limits<float>::infinity()) == kEndOfNet) {
        ended_ = true;
        break;
      }
      sections_.push_back(std::move(s));
      cursorX0_.push_back(0);
      cursor_.push_back(-1);
    }
    return i < sections_.size() ? sections_[i].get() : nullptr;
  }

  // The index of the first point of section i that is not below x0: where that section
  // starts for a band whose first X section lies at x0. Bands usually come with increasing x0,
  // so the search resumes from the last answer when it can.
  int startAt(std::size_t i, float x0) {
    const Section& s = *sections_[i];
    int j = cursor_[i] >= 0 && x0 >= cursorX0_[i] ? cursor_[i] : 0;
    while (j < s.count() && s.point(j).u < x0) ++j;
    cursor_[i] = j;
    cursorX0_[i] = x0;
    return j;
  }

 private:
  std::FILE* cache_;
  std::vector<std::unique_ptr<Section>> sections_;
  std::vector<float> cursorX0_;
  std::vector<int> cursor_;
  bool ended_ = false;
};

// A Y section of the current band: its points from `start` on.
struct BandSection {
  Section* section;
  int start;
};

class Walker {
 public:
  Walker(std::FILE* xCache, std::FILE* yCache, const NetWindow& window, CellSink& sink)
      : xCache_(xCache), y_(yCache), w_(window), sink_(sink) {
    x_.push_back(std::make_unique<Section>(kBandSectionCapacity));
  }

  int run();

 private:
  bool readX(std::size_t slot, float& coordinate);
  void walkBand(int m, float x0, float d);
  void walkPatch(int m, int n);
  void equalise(Section& x, int i, const BandSection& y, int j);
  void printPatch(float x0, float d, float y0, float y) const;

  std::FILE* xCache_;
  YFamily y_;
  NetWindow w_;
  CellSink& sink_;
  int patches_ = 0;

  std::vector<std::unique_ptr<Section>> x_;  // the band X[0..m]
  std::vector<int> crossing_;                // index in X[k] of its crossing with Y[s-1]
  std::vector<BandSection> band_;            // the patch Y[0..n]
  struct Raised {
    Section* section;
    int index;
    float z;
  };
  std::vector<Raised> raised_;  // Y heights changed in this band, to put back after it
  Section left_{kBoundaryCapacity}, right_{kBoundaryCapacity};
  Section bottom_{kBoundaryCapacity}, top_{kBoundaryCapacity};
};

// Reads the next X section into slot `slot`; false at the end of the cache.
bool Walker::readX(std::size_t slot, float& coordinate) {
  while (x_.size() <= slot) x_.push_back(std::make_unique<Section>(kBandSectionCapacity));
  coordinate = readSection(xCache_, *x_[slot], 0, w_.ymin);
  return coordinate != kEndOfNet;
}

int Walker::run() {
  float c;
  do {
    if (!readX(0, c)) return patches_;
  } while (!(c >= w_.xmin));
  float x0 = c;
  for (;;) {
    int m = 0;
    float d;
    for (;;) {
      if (!readX(m + 1, d) || d > w_.xmax) return patches_;
      ++m;
      if (d < w_.xmax && d - x0 < w_.patchX) continue;
      break;
    }
    walkBand(m, x0, d);
    if (d == w_.xmax) return patches_;
    std::swap(x_[0], x_[m]);
    x0 = d;
  }
}

void Walker::walkBand(int m, float x0, float d) {
  raised_.clear();
  crossing_.assign(m + 1, 0);
  band_.clear();
  std::size_t next = 0;
  Section* s;
  do {
    s = y_.get(next++);
  } while (s != nullptr && !(s->coordinate() >= w_.ymin));
  if (s != nullptr) {
    band_.push_back({s, y_.startAt(next - 1, x0)});
    float y0 = s->coordinate();
    for (bool more = true; more;) {
      int n = 0;
      float y = 0;
      for (;;) {
        s = y_.get(next++);
        if (s == nullptr || (y = s->coordinate()) > w_.ymax) {
          more = false;
          break;
        }
        band_.push_back({s, y_.startAt(next - 1, x0)});
        ++n;
        if (y < w_.ymax && y - y0 < w_.patchY) continue;
        break;
      }
      if (!more) break;
      ++patches_;
      printPatch(x0, d, y0, y);
      sink_.beginPatch();
      walkPatch(m, n);
      sink_.endPatch();
      if (y == w_.ymax) break;
      band_.front() = band_.back();
      band_.resize(1);
      y0 = y;
    }
  }
  // The next band sees the Y sections as the cache holds them.
  for (auto r = raised_.rbegin(); r != raised_.rend(); ++r) r->section->point(r->index).z = r->z;
}

void Walker::equalise(Section& x, int i, const BandSection& y, int j) {
  if (j < y.section->count()) raised_.push_back({y.section, j, y.section->point(j).z});
  equaliseCrossing(x, i, *y.section, j);
}

void Walker::walkPatch(int m, int n) {
  for (int s = 1; s <= n; ++s) {
    const BandSection& low = band_[s - 1];
    const BandSection& high = band_[s];
    // Indices in the two Y sections of their crossings with X[k-1]; with X[0] their first
    // points.
    int qa = low.start, qb = high.start;
    Section& first = *x_[0];
    int a0 = crossing_[0];
    int a1 = findCrossing(first, a0, high.section->coordinate());
    crossing_[0] = a1;
    equalise(first, a0, low, qa);
    equalise(first, a1, high, qb);
    for (int k = 1; k <= m; ++k) {
      Section& xk = *x_[k];
      const int b0 = crossing_[k];
      const int b1 = findCrossing(xk, b0, high.section->coordinate());
      crossing_[k] = b1;
      const int q0 = findCrossing(*low.section, qa, xk.coordinate());
      const int q1 = findCrossing(*high.section, qb, xk.coordinate());
      equalise(xk, b0, low, q0);
      equalise(xk, b1, high, q1);
      extractBoundary(bottom_, *low.section, qa, q0);
      extractBoundary(right_, xk, b0, b1);
      extractBoundary(top_, *high.section, qb, q1);
      extractBoundary(left_, *x_[k - 1], a0, a1);
      sink_.cell(left_, right_, bottom_, top_);
      a0 = b0;
      a1 = b1;
      qa = q0;
      qb = q1;
    }
  }
}

void Walker::printPatch(float x0, float d, float y0, float y) const {
  std::string line = "*** Patch " + std::to_string(patches_) +
                     " : X1=" + kvx::fixed_field(x0, 0, 3) + " X2=" + kvx::fixed_field(d, 0, 3) +
                     " Y1=" + kvx::fixed_field(y0, 0, 3) + " Y2=" + kvx::fixed_field(y, 0, 3) +
                     "\n";
  writeAll(stdout, line);
}

}  // namespace

int findCrossing(const Section& section, int from, float c) {
  const float at = c - kCrossingTolerance;
  const int n = section.count();
  for (int i = from; i < n; ++i)
    if (section.point(i).u >= at) return i;
  return n;
}

void equaliseCrossing(Section& a, int i, Section& b, int j) {
  if (i < 0 || j < 0 || i >= a.count() || j >= b.count()) return;
  float& za = a.point(i).z;
  float& zb = b.point(j).z;
  const float z = za > zb ? za : zb;
  za = zb = z;
}

int extractBoundary(Section& out, const Section& section, int a, int b) {
  out.clear();
  out.coordinate() = section.coordinate();
  const int last = std::min(b, section.count() - 1);
  for (int i = std::max(a, 0); i <= last; ++i) {
    const Point2& p = section.point(i);
    if (p.z > kNoDataZ) out.add(p.u, p.z);
  }
  reducePolyline2D(out.count(), out.data());
  return out.count();
}

std::vector<float> readParameters(const std::string& name, int lines) {
  FilePtr f = openInputOrExit(name, "r");
  std::vector<float> values;
  std::string line;
  for (int i = 1; i <= lines; ++i) {
    if (!readLine(f.get(), line))
      failWith(stdout, "\a*** ERROR : " + name + " : line " + std::to_string(i) + " is missing\n");
    const char* p = line.data();
    float v;
    if (!kvx::scan_float(p, p + line.size(), v))
      failWith(stdout,
               "\a*** ERROR : " + name + " : line " + std::to_string(i) + " holds no number\n");
    values.push_back(v);
  }
  return values;
}

void checkWindowLines(const std::string& name, const std::vector<float>& values) {
  for (std::size_t i = 0; i < 4 && i < values.size(); ++i) {
    if (!(std::fabs(values[i]) <= kMaxWindowCoordinate)) {
      failWith(stdout, "\a*** ERROR : " + name + " : line " + std::to_string(i + 1) +
                           " holds a window coordinate out of range\n");
    }
  }
}

int walkNet(std::FILE* xCache, std::FILE* yCache, const NetWindow& window, CellSink& sink) {
  Walker walker(xCache, yCache, window, sink);
  return walker.run();
}

void buildFacetModel(const char* outputName, float step, const NetWindow& window,
                     const SinkMaker& makeSink) {
  FilePtr out = openOrExit(outputName, "w");
  FilePtr x = openSectionNet(0, window.ymin, step);
  FilePtr y = openSectionNet(1, window.xmin, step);
  {
    std::unique_ptr<CellSink> sink = makeSink(out.get());
    walkNet(x.get(), y.get(), window, *sink);
  }
  x.reset();
  y.reset();
  if (std::ferror(out.get()) || std::fclose(out.release()) != 0) failWrite(outputName);
  std::printf("\a\n*** OK\n");
}

}  // namespace scan

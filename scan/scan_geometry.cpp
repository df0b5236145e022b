#include "scan/scan_geometry.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "scan/console_io.h"

namespace scan {

namespace {

// The most consecutive points one reduction step may drop: the next one is kept untested.
constexpr int kMaxDroppedRun = 30;

struct GeomTolerances {
  float chord = kDefaultChordTolerance;
  float chord2 = kDefaultChordTolerance * kDefaultChordTolerance;
  float point = kDefaultPointTolerance;
  float point2 = kDefaultPointTolerance * kDefaultPointTolerance;
};

GeomTolerances g_tolerances;

[[noreturn]] void allocationFailure(const char* what) {
  failWith(stderr, std::string("\a*** Section::Section : ") + what + " failure\n");
}

// Squared distance of c from the straight line through a and b:
//   d = |c - a|^2 - ((c - a) . (b - a))^2 / |b - a|^2   (Pythagoras on the projection onto ab).
// When a and b coincide the line is undefined and every point counts as within.
bool withinChord(const Point3& a, const Point3& b, const Point3& c) {
  const Point3 ab = b - a;
  const float l2 = dot(ab, ab);
  if (l2 == 0.0f) return true;
  const Point3 ac = c - a;
  const float t = dot(ac, ab);
  const float d = dot(ac, ac) - t * t / l2;
  return d <= g_tolerances.chord2;
}

Point3 lift(const Point2& p) { return {p.u, p.z, 0.0f}; }
Point3 lift(const Point3& p) { return p; }

template <class P>
int reducePolyline(int& count, P* p) {
  const int n = count;
  if (n <= 2) return n;
  int a = 0;  // input index of the last kept point
  int k = 1;  // points kept so far
  for (int i = 1; i <= n - 2; ++i) {
    bool keep = i - a >= kMaxDroppedRun;
    for (int j = a + 1; !keep && j <= i; ++j) {
      keep = !withinChord(lift(p[a]), lift(p[i + 1]), lift(p[j]));
    }
    if (keep) {
      p[k++] = p[i];
      a = i;
    }
  }
  p[k] = p[n - 1];
  count = k + 1;
  return count;
}

}  // namespace

Section::Section(int capacity) {
  try {
    points_.resize(static_cast<std::size_t>(capacity > 0 ? capacity : 0));
  } catch (const std::bad_alloc&) {
    allocationFailure("malloc");
  } catch (const std::length_error&) {
    allocationFailure("malloc");
  }
}

void Section::grow() {
  const int old = capacity();
  long long wanted = static_cast<long long>(old) + old / 2;
  if (wanted < 2) wanted = 2;
  if (wanted > static_cast<long long>(INT32_MAX)) allocationFailure("realloc");
  try {
    points_.resize(static_cast<std::size_t>(wanted));
  } catch (const std::bad_alloc&) {
    allocationFailure("realloc");
  } catch (const std::length_error&) {
    allocationFailure("realloc");
  }
}

void Section::copy(const Section& other) {
  if (&other == this) return;
  clear();
  for (int i = 0; i < other.count(); ++i) add(other.point(i).u, other.point(i).z);
  coordinate_ = other.coordinate_;
}

void setReductionTolerance(float t) {
  g_tolerances.chord = t;
  g_tolerances.chord2 = t * t;
}

void setPointTolerance(float t) {
  g_tolerances.point = t;
  g_tolerances.point2 = t * t;
}

float pointTolerance() { return g_tolerances.point; }

void resetGeomTolerances() { g_tolerances = GeomTolerances{}; }

bool samePoint(const Point3& p, const Point3& q) {
  return squaredDistance(p, q) <= g_tolerances.point2;
}

bool pointsDiffer(const Point3& p, const Point3& q) {
  return squaredDistance(p, q) > g_tolerances.point2;
}

int reducePolyline2D(int& count, Point2* points) { return reducePolyline(count, points); }

int reducePolyline3D(int& count, Point3* points) { return reducePolyline(count, points); }

}  // namespace scan

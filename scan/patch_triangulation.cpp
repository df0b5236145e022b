#include "scan/patch_triangulation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <tuple>

#include "scan/console_io.h"
#include "scan/patch_triangulation_internal.h"

namespace scan {

namespace {

// Fixed hash size used when the requested one is below 3.
constexpr int kDefaultHashSize = 997;
// Half-width (in |x + y + z|) of the band around a bucket boundary in which the neighbouring
// bucket is searched too.
constexpr double kBucketReach = 0.01;
// Room reserved at start in the face working lists.
constexpr int kInitialListCapacity = 1000;
// Width of a vertex grid cell in point tolerances. Every point within the tolerance of p lies
// within reach (a hair over one tolerance) of p on each axis, so at most two cells per axis hold
// candidates, and usually one.
constexpr float kGridCellTolerances = 8;
constexpr float kReachTolerances = 1.01f;
// The reach never gets smaller than this (mm), so that a point tolerance of zero still gives a
// usable grid (points then match only when equal).
constexpr float kMinReach = 1e-6f;
// Grid keys are clamped to this magnitude so that far-away points cannot overflow them.
constexpr double kMaxGridKey = 4.0e18;
constexpr std::size_t kInitialGridSize = 1024;

struct PlaneState {
  float tolerance = kDefaultPlaneTolerance;
  Point3 seed;
  Point3 normal{0, 0, 1};
};
PlaneState g_plane;

struct Faces {
  reduc_internal::BorderLoops loops;
  std::vector<Point3> loopPoints;
};
Faces g_faces;

[[noreturn]] void fail(const char* text) { failWith(stdout, text); }

template <class... V>
void reserveOrFail(std::size_t cap, const char* what, std::FILE* stream, V&... v) {
  try {
    (v.reserve(cap), ...);
  } catch (const std::exception&) {  // bad_alloc, or length_error past the largest vector
    failWith(stream, std::string("\a*** ERROR in ") + what + std::to_string(cap) + "]\n");
  }
}

// Makes room for one more element in each of the parallel arrays `v`, growing them together to
// capacity + capacity / divisor when they are full; a failed allocation ends the program with
// `what` and the requested count: "\a*** ERROR in <what><count>]\n" on `stream`.
template <class... V>
void makeRoom(int divisor, const char* what, std::FILE* stream, V&... v) {
  auto& first = std::get<0>(std::tie(v...));
  if (first.size() < first.capacity()) return;
  const std::size_t cap = first.capacity() + std::max<std::size_t>(first.capacity() / divisor, 1);
  reserveOrFail(cap, what, stream, v...);
}

bool isPrime(int n) {
  for (int d = 3; static_cast<long long>(d) * d <= n; d += 2)
    if (n % d == 0) return false;
  return true;
}

std::int64_t gridKey(double v, float cell) {
  double k = std::floor(v / cell);
  if (k > kMaxGridKey) return static_cast<std::int64_t>(kMaxGridKey);
  if (k < -kMaxGridKey) return static_cast<std::int64_t>(-kMaxGridKey);
  return static_cast<std::int64_t>(k);
}

// Mixes the three cell keys into one hash (the splitmix64 finaliser on a combination).
std::uint64_t hashCell(std::int64_t kx, std::int64_t ky, std::int64_t kz) {
  std::uint64_t h = static_cast<std::uint64_t>(kx) * 0x9E3779B97F4A7C15ull ^
                    static_cast<std::uint64_t>(ky) * 0xC2B2AE3D27D4EB4Full ^
                    static_cast<std::uint64_t>(kz) * 0x165667B19E3779F9ull;
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

bool finite(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

void setPlaneTolerance(float t) { g_plane.tolerance = t; }

void setPlane(const Point3& point, const Point3& normal) {
  g_plane.seed = point;
  g_plane.normal = normal;
}

bool isCoplanar(const Point3& point) {
  return std::fabs(dot(g_plane.normal, point - g_plane.seed)) <= g_plane.tolerance;
}

int Triangle::edgeIndex(int a, int b) const {
  for (int k = 0; k < 3; ++k)
    if (v[k] != a && v[k] != b) return k;
  return 0;
}

int Triangle::vertex_out_of(const Triangle& other) const {
  for (int id : v)
    if (!other.hasVertex(id)) return id;
  fail("\a*** ERROR in Triangle::vertex_out_of()");
}

Triangulation::Triangulation(int vertexCapacity, int triangleCapacity, int hashSize) {
  if (hashSize < 3) hashSize = kDefaultHashSize;
  if (hashSize % 2 == 0) ++hashSize;
  while (!isPrime(hashSize)) hashSize += 2;
  hashSize_ = hashSize;
  reserveOrFail(std::max(vertexCapacity, 1), "Triangulation::Triangulation : new Vertex[", stdout,
                vertices_, vertexKey_, vertexHead_, cellNext_, vertexSlot_);
  reserveOrFail(std::max(triangleCapacity, 1), "Triangulation::Triangulation : new Triangle[",
                stdout, triangles_, faceOf_);
  reserveOrFail(kInitialListCapacity, "ArrayOfInts::ArrayOfInts : new int[", stderr, face_, loop_);
  reserveOrFail(kInitialListCapacity, "ArrayOfEdges::ArrayOfEdges : new Edge [", stderr,
                borderEdges_);
  clear();
}

void Triangulation::clear() {
  for (std::uint32_t slot : vertexSlot_) grid_[slot] = -1;
  vertices_.clear();
  vertexKey_.clear();
  vertexHead_.clear();
  cellNext_.clear();
  vertexSlot_.clear();
  nodes_.clear();
  triangles_.clear();
  faceOf_.clear();
  reach_ = std::max(kReachTolerances * pointTolerance(), kMinReach);
  cellSize_ = kGridCellTolerances / kReachTolerances * reach_;
  if (grid_.empty()) grid_.assign(kInitialGridSize, -1);
}

// The integer part of v modulo the hash size (v >= 0).
int Triangulation::bucketKey(double v) const {
  if (!(v < 9.0e18)) return static_cast<int>(std::fmod(std::floor(v), hashSize_));
  return static_cast<int>(static_cast<std::int64_t>(v) % hashSize_);
}

std::size_t Triangulation::gridSlot(std::int64_t kx, std::int64_t ky, std::int64_t kz) const {
  return hashCell(kx, ky, kz) & (grid_.size() - 1);
}

void Triangulation::growGrid() {
  grid_.assign(2 * grid_.size(), -1);
  for (int id = 0; id < vertexCount(); ++id) fileInGrid(id);
}

void Triangulation::fileInGrid(int id) {
  const Vertex& v = vertices_[id];
  std::size_t s = 0;
  // A point that is not finite matches nothing (samePoint is false for it); it is filed in
  // chain 0 only so that clearing stays uniform.
  if (finite(v.point()))
    s = gridSlot(gridKey(v.x, cellSize_), gridKey(v.y, cellSize_), gridKey(v.z, cellSize_));
  vertexSlot_[id] = static_cast<std::uint32_t>(s);
  cellNext_[id] = grid_[s];
  grid_[s] = id;
}

// Of the vertices within the point tolerance of p, the one a bucket search would meet first:
// buckets k0, then k1 (when it differs from k0), then k2 (when it differs from k0), each in id
// order. Vertices filed under another bucket are not found, as by the bucket search.
int Triangulation::findVertex(const Point3& p, int k0, int k1, int k2) const {
  if (!finite(p)) return -1;
  auto rank = [&](int key) {
    if (key == k0) return 0;
    if (k1 != k0 && key == k1) return 1;
    if (k2 != k0 && key == k2) return 2;
    return 3;
  };
  auto range = [&](float c, std::int64_t& lo, std::int64_t& hi) {
    lo = gridKey(static_cast<double>(c) - reach_, cellSize_);
    hi = gridKey(static_cast<double>(c) + reach_, cellSize_);
  };
  std::int64_t x0, x1, y0, y1, z0, z1;
  range(p.x, x0, x1);
  range(p.y, y0, y1);
  range(p.z, z0, z1);
  int best = -1, bestRank = 3;
  for (std::int64_t kx = x0; kx <= x1; ++kx)
    for (std::int64_t ky = y0; ky <= y1; ++ky)
      for (std::int64_t kz = z0; kz <= z1; ++kz) {
        for (int id = grid_[gridSlot(kx, ky, kz)]; id >= 0; id = cellNext_[id]) {
          if (!samePoint(vertices_[id].point(), p)) continue;
          int r = rank(vertexKey_[id]);
          if (r < bestRank || (r == bestRank && r < 3 && id < best)) best = id, bestRank = r;
        }
      }
  return bestRank < 3 ? best : -1;
}

int Triangulation::addVertex(const Point3& p) {
  float s = p.x + p.y + p.z;
  double a = std::fabs(s);
  int k0 = 0, k1 = 0, k2 = 0;
  if (std::isfinite(a)) {
    k0 = bucketKey(a);
    k1 = bucketKey(a + kBucketReach);
    k2 = bucketKey(std::fabs(a - kBucketReach));
  }
  int found = findVertex(p, k0, k1, k2);
  if (found >= 0) return found;
  int id = vertexCount();
  makeRoom(2, "Triangulation::addVertex : new Vertex [", stdout, vertices_, vertexKey_, vertexHead_,
           cellNext_, vertexSlot_);
  vertices_.push_back({p.x, p.y, p.z});
  vertexKey_.push_back(k0);
  vertexHead_.push_back(-1);
  cellNext_.push_back(-1);
  vertexSlot_.push_back(0);
  if (2 * static_cast<std::size_t>(vertexCount()) > grid_.size())
    growGrid();
  else
    fileInGrid(id);
  return id;
}

// The triangle across the edge (a, b) from a new triangle whose third vertex is `opposite`: the
// one triangle of a's list that also holds b, or -1 when there is none. Two or more, or one
// that holds `opposite` too, set `rejected`.
int Triangulation::findNeighbour(int a, int b, int opposite, bool& rejected) const {
  int found = -1, count = 0;
  for (int n = vertexHead_[a]; n >= 0; n = nodes_[n].next) {
    int t = nodes_[n].triangle;
    if (!triangles_[t].hasVertex(b)) continue;
    found = t;
    ++count;
  }
  if (count > 1 || (count == 1 && triangles_[found].hasVertex(opposite))) rejected = true;
  return found;
}

int Triangulation::newTriangle(const std::array<int, 3>& v, const std::array<int, 3>& nb,
                               const Point3& normal) {
  int index = triangleCount();
  Triangle t;
  t.v = v;
  t.neighbour = nb;
  t.normal = normal;
  makeRoom(2, "Triangulation::newTriangle : new Triangle[", stdout, triangles_, faceOf_);
  triangles_.push_back(t);
  faceOf_.push_back(-1);
  return index;
}

int Triangulation::addTriangle(const Point3& p0, const Point3& p1, const Point3& p2,
                               const Point3& normal) {
  std::array<int, 3> v{addVertex(p0), addVertex(p1), addVertex(p2)};
  // Points closer than the point tolerance give one vertex; such a triangle has no area.
  if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) return -2;
  std::array<int, 3> nb;
  bool rejected = false;
  for (int k = 0; k < 3; ++k) nb[k] = findNeighbour(v[(k + 1) % 3], v[(k + 2) % 3], v[k], rejected);
  if (rejected) return -2;
  int index = newTriangle(v, nb, normal);
  for (int k = 0; k < 3; ++k) {
    if (nb[k] < 0) continue;
    Triangle& other = triangles_[nb[k]];
    other.neighbour[other.edgeIndex(v[(k + 1) % 3], v[(k + 2) % 3])] = index;
  }
  for (int id : v) {
    nodes_.push_back({index, vertexHead_[id]});
    vertexHead_[id] = static_cast<int>(nodes_.size()) - 1;
  }
  return index;
}

void Triangulation::addCell(const Cell& cell) {
  Point3 p0, p1, p2, normal;
  for (int i = 0; i < cell.triangleCount(); ++i)
    if (cell.triangle(i, p0, p1, p2, normal) == 1) addTriangle(p0, p1, p2, normal);
}

void Triangulation::writeFaces(FacetFile& file) {
  file.facePatchHead();
  int remaining = triangleCount();
  for (int t = 0; t < triangleCount() && remaining > 0; ++t) {
    if (triangles_[t].visited) continue;
    const Triangle& seed = triangles_[t];
    setPlane(vertices_[seed.v[0]].point(), seed.normal);
    ++faceNumber_;
    face_.clear();
    face_.push_back(t);
    triangles_[t].visited = 1;
    faceOf_[t] = faceNumber_;
    --remaining;
    // Breadth first: the list grows while it is read.
    for (std::size_t i = 0; i < face_.size(); ++i) {
      int c = face_[i];
      for (int k = 0; k < 3; ++k) {
        int e = triangles_[c].neighbour[k];
        if (e < 0 || triangles_[e].visited) continue;
        int added = triangles_[e].vertex_out_of(triangles_[c]);
        if (!isCoplanar(vertices_[added].point())) continue;
        makeRoom(3, "ArrayOfInts::add : new int [", stdout, face_);
        face_.push_back(e);
        triangles_[e].visited = 1;
        faceOf_[e] = faceNumber_;
        --remaining;
      }
    }
    computeFace(file);
  }
}

void Triangulation::writeTriangle(const Triangle& t, FacetFile& file) {
  file.polygonHead(4);
  for (int k = 0; k < 3; ++k) file.pointLine(vertices_[t.v[k]].point());
  file.pointLine(vertices_[t.v[0]].point());
}

void Triangulation::computeFace(FacetFile& file) {
  const Triangle& seed = triangles_[face_[0]];
  file.faceHead();
  file.pointLine(seed.normal);
  if (face_.size() == 1) {
    writeTriangle(seed, file);
    return;
  }
  borderEdges_.clear();
  for (int c : face_) {
    const Triangle& t = triangles_[c];
    for (int k = 0; k < 3; ++k) {
      int nb = t.neighbour[k];
      if (nb < 0 || faceOf_[nb] != faceNumber_) {
        makeRoom(3, "ArrayOfEdges::add : new Ege [", stdout, borderEdges_);
        borderEdges_.push_back({t.v[(k + 1) % 3], t.v[(k + 2) % 3]});
      }
    }
  }
  chainBorder(file);
}

void Triangulation::chainBorder(FacetFile& file) {
  auto& loops = g_faces.loops;
  auto& points = g_faces.loopPoints;
  if (!loops.chain(borderEdges_, vertexCount()))
    fail("\a*** Error in Triangulation::computeFace.\n");
  for (int l = 0; l < loops.loopCount(); ++l) {
    loop_.assign(loops.loopBegin(l), loops.loopEnd(l));
    loops.split(loop_.data(), static_cast<int>(loop_.size()), vertexCount());
    for (int s = 0; s < loops.simpleCount(); ++s) {
      // Each simple loop is reduced as an open polyline from its first to its last point,
      // then closed by repeating the first.
      points.clear();
      for (const int* id = loops.simpleBegin(s); id != loops.simpleEnd(s); ++id)
        points.push_back(vertices_[*id].point());
      int n = static_cast<int>(points.size());
      reducePolyline3D(n, points.data());
      file.polygonHead(n + 1);
      for (int i = 0; i < n; ++i) file.pointLine(points[i]);
      file.pointLine(points[0]);
    }
  }
}

void writeSingleFace(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& normal,
                     FacetFile& file) {
  file.faceHead();
  file.pointLine(normal);
  file.polygonHead(4);
  file.pointLine(p0);
  file.pointLine(p1);
  file.pointLine(p2);
  file.pointLine(p0);
}

namespace reduc_internal {

int BorderLoops::localIndex(int id) {
  if (local_[id] < 0) {
    local_[id] = static_cast<int>(touched_.size());
    touched_.push_back(id);
  }
  return local_[id];
}

void BorderLoops::forgetLocal() {
  for (int id : touched_) local_[id] = -1;
  touched_.clear();
}

bool BorderLoops::chain(const std::vector<std::array<int, 2>>& edges, int vertexCount) {
  if (static_cast<int>(local_.size()) < vertexCount) local_.resize(vertexCount, -1);
  loopIds_.clear();
  loopStarts_.clear();
  const int E = static_cast<int>(edges.size());
  // Edges incident to each vertex, in edge order (counting sort over local indices).
  for (const auto& e : edges) localIndex(e[0]), localIndex(e[1]);
  const int L = static_cast<int>(touched_.size());
  edgeStart_.assign(L + 1, 0);
  for (const auto& e : edges) ++edgeStart_[local_[e[0]] + 1], ++edgeStart_[local_[e[1]] + 1];
  for (int i = 0; i < L; ++i) edgeStart_[i + 1] += edgeStart_[i];
  cursor_.assign(edgeStart_.begin(), edgeStart_.end() - 1);
  edgeList_.resize(2 * static_cast<std::size_t>(E));
  for (int i = 0; i < E; ++i) {
    edgeList_[cursor_[local_[edges[i][0]]]++] = i;
    edgeList_[cursor_[local_[edges[i][1]]]++] = i;
  }
  cursor_.assign(edgeStart_.begin(), edgeStart_.end() - 1);
  used_.assign(E, 0);

  bool closed = true;
  for (int i = 0; i < E && closed; ++i) {
    if (used_[i]) continue;
    const int a = edges[i][0];
    loopStarts_.push_back(static_cast<int>(loopIds_.size()));
    loopIds_.push_back(a);
    used_[i] = 1;
    int end = edges[i][1];
    while (end != a) {
      // The first unused edge with an end at `end`: edges only ever become used, so the
      // cursor of each vertex only moves forward.
      int l = local_[end];
      int& c = cursor_[l];
      while (c < edgeStart_[l + 1] && used_[edgeList_[c]]) ++c;
      if (c == edgeStart_[l + 1]) {
        closed = false;
        break;
      }
      int j = edgeList_[c];
      loopIds_.push_back(end);
      used_[j] = 1;
      end = edges[j][0] == end ? edges[j][1] : edges[j][0];
    }
  }
  forgetLocal();
  return closed;
}

// The recursive split as defined in the header, done on a linked list of positions: next_[p]
// is the next position still in the list that holds the vertex of p (INT_MAX when none), and
// cutting positions i+1..j out of the list changes it only for i, whose next occurrence
// becomes that of j. Positions before the first repeated one have no later occurrence, so the
// search for the next repeat resumes where the last one was found.
void BorderLoops::split(const int* ids, int n, int vertexCount) {
  simpleIds_.clear();
  simpleStarts_.clear();
  if (n <= 0) return;
  if (static_cast<int>(local_.size()) < vertexCount) local_.resize(vertexCount, -1);
  next_.assign(n, INT_MAX);
  succ_.resize(n);
  for (int p = 0; p < n; ++p) succ_[p] = p + 1;
  // local_ holds, per vertex, the nearest later position seen so far (scanning backwards).
  std::vector<int>& last = cursor_;
  last.clear();
  for (int p = n - 1; p >= 0; --p) {
    int l = localIndex(ids[p]);
    if (l == static_cast<int>(last.size())) last.push_back(INT_MAX);
    next_[p] = last[l];
    last[l] = p;
  }
  forgetLocal();

  stack_.clear();
  stack_.push_back({0, n, 0, -1});
  while (!stack_.empty()) {
    Frame& f = stack_.back();
    while (f.p < f.limit && next_[f.p] >= f.limit) f.p = succ_[f.p];
    if (f.p < f.limit) {
      int p = f.p, j = next_[p];
      f.pendingJ = j;
      stack_.push_back({p, j, p, -1});  // the sub-loop p..j-1 first
      continue;
    }
    simpleStarts_.push_back(static_cast<int>(simpleIds_.size()));
    for (int q = f.start; q < f.limit; q = succ_[q]) simpleIds_.push_back(ids[q]);
    stack_.pop_back();
    if (stack_.empty()) break;
    Frame& parent = stack_.back();
    int p = parent.p, j = parent.pendingJ;
    succ_[p] = succ_[j];
    next_[p] = next_[j];
  }
}

}  // namespace reduc_internal

}  // namespace scan

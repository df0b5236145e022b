// Triangulation of one patch of grid cells with shared vertices, neighbour links and the
// writing of the patch as coplanar faces.
//
// The triangles of every cell of a patch go into one `Triangulation`. Vertices closer than the
// point tolerance of the geometry module are shared, so the triangles of neighbouring cells meet
// in the same vertices and link up across their shared edges. `writeFaces` then writes the patch
// to the facet model file as faces: each face is a set of edge-connected triangles whose
// vertices lie within the plane tolerance of the plane of a seed triangle, written as the seed's
// normal and its border polygons, each polygon reduced by the 3-D chord tolerance.
//
// Guarantees:
//   - `addVertex` returns the vertex that a search of hash buckets keyed by |x + y + z| would
//     find first: of the vertices within the point tolerance, the one filed under the key of
//     |s| (lowest id first), else under the key of |s| + 0.01, else under that of ||s| - 0.01|;
//     the search itself goes through a grid of cells a few point tolerances wide, so its cost
//     does not grow with the patch;
//   - neighbour links hold both ways; a triangle that would make an edge shared by three
//     triangles, that repeats the three vertices of an existing one, or two of whose points
//     are one vertex, is rejected;
//   - faces grow breadth first from the lowest unvisited triangle; only the vertex that a
//     neighbour adds is tested, always against the seed's plane;
//   - border edges chain into loops taking, at every vertex, the first unused edge in edge
//     order; a loop that touches itself is split into simple loops, each written as a polygon;
//   - every step of writing a face costs time linear in the size of the face.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scan/cell_triangulation.h"
#include "scan/facet_file.h"
#include "scan/scan_geometry.h"

namespace scan {

// Plane tolerance (mm) of the face merging: a vertex belongs to the seed's plane when its
// distance from it is not above this. Default 0.02; scantri sets it from its parameters.
inline constexpr float kDefaultPlaneTolerance = 0.02f;
void setPlaneTolerance(float t);
// The plane of the current face: a seed point and a unit normal.
void setPlane(const Point3& point, const Point3& normal);
// True when |normal . (point - seed)| is not above the plane tolerance.
bool isCoplanar(const Point3& point);

struct Vertex {
  float x = 0, y = 0, z = 0;
  Point3 point() const { return {x, y, z}; }
};

struct Triangle {
  std::array<int, 3> v{-1, -1, -1};          // vertex ids
  std::array<int, 3> neighbour{-1, -1, -1};  // across the edge opposite v[k]; -1 on a border
  Point3 normal;
  std::int16_t visited = 0;

  // The slot k whose vertex v[k] is neither a nor b.
  int edgeIndex(int a, int b) const;
  bool hasVertex(int id) const { return v[0] == id || v[1] == id || v[2] == id; }
  // The first vertex of this triangle that is not a vertex of other. Two triangles that share
  // all their vertices end the program with an error message.
  int vertex_out_of(const Triangle& other) const;
};

class Triangulation {
 public:
  // A hash size below 3 becomes 997; an even one is raised by 1, then by 2 until it is prime.
  Triangulation(int vertexCapacity, int triangleCapacity, int hashSize);

  // Forgets every vertex and triangle; the capacities stay. The vertex search uses the point
  // tolerance in force at the last clear (or at construction).
  void clear();

  // The id of an existing vertex within the point tolerance, or of a new vertex.
  int addVertex(const Point3& p);
  // The new triangle's index, or -2 when it is rejected (its vertices stay added).
  int addTriangle(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& normal);
  // Adds every triangle of the cell that is not degenerate; rejected ones are dropped silently.
  void addCell(const Cell& cell);
  // Writes the patch head and every face of the patch.
  void writeFaces(FacetFile& file);

  int hashSize() const { return hashSize_; }
  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  int triangleCount() const { return static_cast<int>(triangles_.size()); }
  const Vertex& vertex(int id) const { return vertices_[id]; }
  const Triangle& triangle(int i) const { return triangles_[i]; }

 private:
  struct Node {  // one entry of a vertex's incident-triangle list
    int triangle;
    int next;
  };
  int bucketKey(double v) const;
  int findVertex(const Point3& p, int k0, int k1, int k2) const;
  std::size_t gridSlot(std::int64_t kx, std::int64_t ky, std::int64_t kz) const;
  void fileInGrid(int id);
  void growGrid();
  int newTriangle(const std::array<int, 3>& v, const std::array<int, 3>& nb, const Point3& normal);
  int findNeighbour(int a, int b, int opposite, bool& rejected) const;
  void computeFace(FacetFile& file);
  void chainBorder(FacetFile& file);
  void writeTriangle(const Triangle& t, FacetFile& file);

  int hashSize_;
  std::vector<Vertex> vertices_;
  std::vector<int> vertexKey_;   // the hash bucket each vertex is filed under
  std::vector<int> vertexHead_;  // head of each vertex's incident-triangle list
  std::vector<Node> nodes_;
  std::vector<Triangle> triangles_;

  // Vertex grid: cells of kGridCellTolerances point tolerances, hashed into grid_ (a power of
  // two of chain heads, -1 when empty); vertices of cells that hash alike share a chain, which
  // only adds candidates that samePoint then turns down.
  float cellSize_ = 0;  // fixed at each clear from the point tolerance then in force
  float reach_ = 0;     // how far a point within the tolerance can lie, per axis
  std::vector<int> grid_;
  std::vector<int> cellNext_;              // next vertex of the same chain
  std::vector<std::uint32_t> vertexSlot_;  // the chain each vertex is in (to empty the grid)

  // Face working storage, kept between faces and patches.
  std::vector<int> face_;
  std::vector<int> faceOf_;  // the face number each triangle was put in, -1 when none yet
  int faceNumber_ = 0;
  std::vector<std::array<int, 2>> borderEdges_;
  std::vector<int> loop_;
};

// Writes a face head, the normal and the triangle as one closed polygon of 4 points.
void writeSingleFace(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& normal,
                     FacetFile& file);

}  // namespace scan

// Writer of the facet model file facet.kvx.
//
// Text, every line ended by CR LF. Every coordinate line is "%10.3f%10.3f%10.3f" (three reals in
// 10 columns with 3 decimals, written by the fixed-point writer of the io module). The record
// heads:
//
//   | line              | written as    | meaning                                           |
//   |-------------------|---------------|---------------------------------------------------|
//   | face patch head   | "2 2 40 0.0"  | opens a patch of faces (scantri)                  |
//   | cell patch head   | "2 2 41 0.0"  | opens a patch of cell polygons (scancell)         |
//   | face head         | "2 2 10 0.0"  | opens a face; the next line is its unit normal    |
//   | polygon head      | "%d 1 22 0.0" | N point lines follow, the last repeating the first |
//   | cell polygon head | "%d"          | N point lines follow, the outline not closed      |
//   | cell patch end    | "0"           | closes a patch of cell polygons                   |
//
// Face model: patches; a patch is its head and its faces; a face is the face head, the normal
// line and one or more polygons. Cell model: patches; a patch is its head, its cell polygons,
// then "0".
//
// The writer collects text in memory; `flush` hands what was collected to the file, so that a
// program that flushes after every patch leaves only completed patches behind when it stops.
#pragma once

#include <cstdio>
#include <string>

#include "scan/scan_geometry.h"

namespace scan {

class FacetFile {
 public:
  FacetFile() = default;
  explicit FacetFile(std::FILE* file) : file_(file) {}

  void facePatchHead() { text_ += "2 2 40 0.0\r\n"; }
  void cellPatchHead() { text_ += "2 2 41 0.0\r\n"; }
  void faceHead() { text_ += "2 2 10 0.0\r\n"; }
  void polygonHead(int n);
  void cellPolygonHead(int n);
  void cellPatchEnd() { text_ += "0\r\n"; }
  void pointLine(float x, float y, float z);
  void pointLine(const Point3& p) { pointLine(p.x, p.y, p.z); }

  // Writes the collected text to the file (when there is one) and forgets it. False when the
  // write failed; the failure is also remembered by `failed`.
  bool flush();
  bool failed() const { return failed_; }

  // The text collected since the last flush.
  const std::string& text() const { return text_; }

 private:
  std::FILE* file_ = nullptr;
  std::string text_;
  bool failed_ = false;
};

}  // namespace scan

// Pass mode: the first and the last point of every section of a difference set are kept when
// they coincide with the start or the end of a machining pass.
//
// Family 0 is the X family (key coordinate x, cross coordinate y), family 1 the Y family (key
// y, cross x). The pass end points are taken to be in ascending order of the key, and the points
// searched among them come in ascending order of the key as well: the search position only
// moves forward, so a family is matched in one sweep of both sequences.
#pragma once

#include <span>
#include <vector>

#include "curves/geometry/point.h"

namespace kvx::edgematch {

// Half-width (model units) of the coincidence window of a pass end, in each coordinate.
inline constexpr float kPassMatchTolerance = 0.02f;

// The key and the cross coordinate of a point in a family.
inline float key_of(const Point3& p, int family) { return family == 0 ? p.x : p.y; }
inline float cross_of(const Point3& p, int family) { return family == 0 ? p.y : p.x; }

// Searches p among ends[position..] (indices from 0), t = kPassMatchTolerance, k the key and c
// the cross coordinate, low = p.k - offset - t:
//   - the first index whose key exceeds low becomes the new position (once per call);
//   - an end whose key is above p.k + t stops the search;
//   - an end whose key is at least p.k - t matches when |p.c - c| < t and |p.z - z| < t; the
//     position then becomes the index after it.
// True when a match was found. The position never moves back.
bool find_pass_match(const Point3& p, std::span<const Point3> ends, int& position, int family,
                     float offset);

// Pass mode for one family: reads the family's difference file section by section and writes
// the matching points to its two border files, created anew.
void write_pass_borders(std::span<const Point3> starts, std::span<const Point3> ends, int family,
                        float offset, std::vector<Point3>& section);

}  // namespace kvx::edgematch

// The file-name patterns of edgematch and the border files it writes.
//
// Border files: unformatted sequential files (numeric layer framing) created anew by every run,
// with no header record and no end marker; one record per kept point, in the order kept:
//   record  bytes  content
//   point   12     x, y, z REAL
// bordx1 and bordy1 hold kept start points, bordx2 and bordy2 kept end points, of the X and the
// Y family.
#pragma once

#include <string_view>

#include "curves/geometry/point.h"

namespace kvx::edgematch {

struct FamilyFiles {
  std::string_view passes;
  std::string_view difference;
  std::string_view start_border;
  std::string_view end_border;
};

// Family 0 (X) and family 1 (Y).
inline constexpr FamilyFiles kFamilyFiles[2] = {
    {"$TMP/usi.x3", "$TMP/diff1.res", "$TMP/bordx1", "$TMP/bordx2"},
    {"$TMP/usi.y3", "$TMP/diff2.res", "$TMP/bordy1", "$TMP/bordy2"},
};

inline constexpr std::string_view kOffsetFile = "$TMP/opt01";
inline constexpr std::string_view kContourModeFlag = "$TMP/cmp_bor.tmp";
inline constexpr std::string_view kStartCurves = "$TMP/c0";
inline constexpr std::string_view kFirstPassCurves = "$TMP/c1";
inline constexpr std::string_view kDmaxFile = "$TMP/dmax.dat";

// Creates the two border files of a family anew on kStartBorderUnit and kEndBorderUnit; a file
// that cannot be created ends the program with the run-time error of the NEW open.
void create_border_files(const FamilyFiles& files);
// One border record.
void write_border_point(int unit, const Point3& p);

}  // namespace kvx::edgematch

// The inputs of a stockenv run: the run parameters of $TMP/volume.tmp and the toolpath of
// $TMP/1.bin and $TMP/2.bin, read once and kept as point chains.
//
// volume.tmp (formatted, list-directed; each read starts on a new line, a short line continues
// on the next ones):
//   line 1  R1, R2, a        ball (corner) radius, outer radius of a torus (0: ball), allowance
//   line 2  p                section step (grid mode: also the sampling step)
//   line 3  xmin, xmax, ymin, ymax
//   line 4  H                no-material height
//   line 5  mode (INTEGER)   -1 adaptive writer, lower envelope; otherwise grid, upper
//   line 6  sens (INTEGER)   optional, 0 when missing: 0 lines at constant x, else constant y
// A missing file or a missing or unreadable line 1 to 5 (or a bad line 6) ends the run with the
// run-time error line of the numeric layer and exit code 1.
//
// Toolpath file (curve file, unformatted sequential): a header record (REAL, INTEGER, both
// ignored), then records x, y, z; a point with x above 90000 lifts the pen. The file is opened
// UNKNOWN (a missing one is created and holds no record); the end of the file or any failed
// read ends it. Each point is moved through the MACHINE frame as it is read (frame_point_inv in
// adaptive mode, frame_point in grid mode).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernels/envelope/point_chains.h"

namespace kvx::stockenv {

inline constexpr int kParameterUnit = 10;
inline constexpr int kProfileUnit = 11;
inline constexpr int kToolpathUnit = 12;
inline constexpr int kPatchScratchUnit = 13;
inline constexpr int kSphereScratchUnit = 14;
inline constexpr int kCircleScratchUnit = 15;

inline constexpr char kParameterFile[] = "$TMP/volume.tmp";
inline constexpr char kProfileFile[] = "$TMP/brut.usi";
inline constexpr char kDebugFlagFile[] = "$KVXZONE/dbug.tmp";
inline constexpr const char* kToolpathFiles[2] = {"$TMP/1.bin", "$TMP/2.bin"};

using envelope::kPenLiftX;
// volume.tmp line 5: this mode selects the adaptive writer.
inline constexpr std::int32_t kAdaptiveMode = -1;

struct StockParameters {
  float R1 = 0.0f, R2 = 0.0f, allowance = 0.0f;
  float p = 0.0f;
  float xmin = 0.0f, xmax = 0.0f, ymin = 0.0f, ymax = 0.0f;
  float H = 0.0f;
  std::int32_t mode = 0;
  std::int32_t sens = 0;
  bool adaptive() const { return mode == kAdaptiveMode; }
};

using envelope::expanded_name;
using envelope::PointFrame;
using envelope::read_toolpath_unit;
using envelope::ToolpathChains;

StockParameters read_volume_file(std::string_view pattern);

// Reads a toolpath file on kToolpathUnit; the file is closed afterwards.
ToolpathChains read_toolpath_file(std::string_view pattern, PointFrame frame);

}  // namespace kvx::stockenv

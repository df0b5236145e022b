// The Z levels at which zlevsort cuts the contours, and the overlaps of the level bands.
//
// Level list: REAL values, normally strictly descending, at most kMaxLevels of them; level 1 is
// the highest. Band j (1 to count - 1) lies between level j (top Z1) and level j + 1 (bottom Z2),
// the top raised by the overlap `up` and the bottom moved by `down`, except the top of the first
// band and the bottom of the last band (see band_bounds).
//
// Level band file: the tool file name of the tool with ".niv" ($KVXZONE/outil<n>.niv, tool 0
// $TMP/outil.niv); list-directed lines of three REALs zhigh, zlow, step in the user's length unit,
// each multiplied by the model scale when read; reading stops at the end of the file or at the
// first line that cannot be read as three numbers.
//
// Overlap files: ?CFG/pauser.dat holds up and down (one list-directed read); otherwise
// ?CFG/overlap.dat holds one value v, taken as up when v > 0 and as down otherwise. Each prints
// the console line "overlap: " with its numbers. A file that exists but does not hold the numbers
// is the run-time error of the read. pauser.dat also suppresses the Z offset of compute_levels.
//
// Bounds: the equal-step list generates at most kMaxGenerated values and the band-file loops
// stop once kMaxGenerated levels are kept, so a tiny step never loops long nor overflows; every
// list is cut to kMaxLevels. A list of exactly kMaxLevels makes the driver skip the clipping.
#pragma once

#include <cstdint>
#include <vector>

namespace kvx::zlevsort {

inline constexpr int kMaxLevels = 1000;
inline constexpr int kMaxGenerated = kMaxLevels + 1;
// Unit of the level band file and of the overlap files.
inline constexpr int kBandFileUnit = 49;
inline constexpr int kOverlapUnit = 30;
// Smallest distance between two levels taken from a band file (model units).
inline constexpr float kBandFileGap = 0.1f;
// Equal steps: a last level within this distance above zmin is replaced by zmin.
inline constexpr float kLastLevelSlack = 1.0f;
// Tool parameters used (1-based numbers) and the operation codes that ask for two levels.
inline constexpr int kParamToolNumber = 2;
inline constexpr int kParamZOffset = 3;
inline constexpr int kParamLevelStep = 19;
inline constexpr int kParamReadMode = 27;
inline constexpr int kParamOperation = 28;
inline constexpr int kTwoLevelOperationA = 506;
inline constexpr int kTwoLevelOperationB = 602;

// The level list of the run from the tool-0 parameters ($TMP/outil.par; a missing file gives
// every parameter 0: tool 0, no step, offset 0, read mode 0). zmin and zmax come in as the Z
// range of the first read; unless ?CFG/pauser.dat exists they are shifted down by the Z offset
// (and stay so) and the offset is added back to every level.
struct ComputedLevels {
  std::vector<float> levels;
  int read_mode = 0;
  float z_offset = 0.0f;
};
ComputedLevels compute_levels(float& zmin, float& zmax);

// The level list from the band file of the tool opened on `unit`, or in equal steps without it.
std::vector<float> list_levels(float zmax, float zmin, float step, std::int32_t tool, int unit,
                               float gap);
// As list_levels; without a band file zmin is appended when the last level lies more than
// min(|step| / 2, 1) above it, and nothing is replaced otherwise.
std::vector<float> list_levels_half_step(float zmax, float zmin, float step, std::int32_t tool,
                                         int unit, float gap);

// One line of a band file appended to the list; prev is the last level kept. The values of the
// line are zhigh, zhigh - step, ... each from the previous one in REAL arithmetic, each kept when
// it lies at least gap below the last level kept. The literal method makes every step; the fast
// one passes over the runs of steps that keep nothing (a step far below gap) and reaches the
// same values, so that a line costs about one step per level kept and per binade crossed.
enum class StepMethod { literal, fast };
void add_band_line(float zhigh, float zlow, float step, float zmax, float zmin, float gap,
                   std::vector<float>& levels, float& prev, StepMethod method = StepMethod::fast);

struct BandOverlaps {
  float up = 0.0f;
  float down = 0.0f;
};
BandOverlaps read_band_overlaps();

// Band tops and bottoms: level 1 lowered by up and the last level lowered by down first, then
// top(j) = level(j) + up and bottom(j) = level(j+1) + down, in REAL arithmetic.
struct BandBounds {
  std::vector<float> top;
  std::vector<float> bottom;
  int count() const { return static_cast<int>(top.size()); }
};
BandBounds band_bounds(std::vector<float> levels, const BandOverlaps& overlaps);

}  // namespace kvx::zlevsort

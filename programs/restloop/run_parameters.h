// Run parameters of restloop (module init_par): the small list-directed files and presence flags
// that the host writes into $TMP before a run, the values derived from them and the path names
// that the later phases open.
//
//   file          content (list-directed)          absent
//   nb_c.tmp      INTEGER maximum pass counter     1,000,000
//   opt01         REAL section spacing s           0
//   surf          REALs a, R, b                    0, 0, 0
//   limpas.tmp    REAL step limit                  no radius split
//   fenetre       four REALs, one per line         -99999, 99999, -99999, 99999
//   sec_max.dat   INTEGER maximum piece length     100
//   dmax.dat      REAL tolerance, INTEGER count    0, 0
//   dbug.dat, bord.tmp, lissage.tmp, kvxnbc.tmp    presence flags
//
// Radius split: when R is above the step limit, R becomes R / (INT(R) + 1). A present file that
// is empty or not a number is the numeric layer's run-time error (exit code 1); a file that is
// found present and then does not open is the run-time error of an OLD open naming it.
#pragma once

#include <cstdint>
#include <string>

namespace kvx::restloop {

inline constexpr std::int32_t kDefaultMaxPasses = 1000000;
inline constexpr std::int32_t kDefaultSecMax = 100;
inline constexpr float kShortSegmentFactor = 0.08f;

struct RunParameters {
  std::int32_t max_passes = kDefaultMaxPasses;
  float spacing = 0.0f;
  float a = 0.0f, radius = 0.0f, b = 0.0f;
  bool has_step_limit = false;
  float step_limit = 0.0f;
  float xmin = -99999.0f, xmax = 99999.0f, ymin = -99999.0f, ymax = 99999.0f;
  std::int32_t sec_max = kDefaultSecMax;
  float reduction_tolerance = 0.0f;
  std::int32_t reduction_count = 0;
  bool debug = false;
  bool border_files = false;
  bool smoothing = false;
  bool kvxnbc = false;
  // Derived.
  float radius_sq = 0.0f;
  // 0.08 R, compared with squared segment lengths.
  float short_segment_limit = 0.0f;
  std::int32_t curve_found = 0;
  // $TMP resolved (at most 200 characters), trailing blanks removed, and the paths built on it.
  std::string tmp_dir;
  std::string bordx1, bordy1, bordx2, bordy2, residue;
};

// Reads every parameter in the order of the files above and writes the console line
// "SEG MIN: " with sqrt(short_segment_limit).
RunParameters read_run_parameters();

}  // namespace kvx::restloop

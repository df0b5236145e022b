// The inputs and the run set-up of a skinenv run.
//
// skinenv.par (current directory; one number per line, read line by line). skinenv reads its
// first eight lines, list-directed (a blank or short line continues onto the next lines); the
// facet builders scantri and scancell read the same file with their own lines:
//   line  value  skinenv                         scantri            scancell
//   1     xmin   window                          window             window
//   2     ymin   window                          window             window
//   3     xmax   window                          window             window
//   4     ymax   window                          window             window
//   5     p      section step                    grid step          grid step
//   6     -      read as one record, not used    plane tolerance    read, not used
//   7     z      limit height, no-material h.    read, not used     read, not used
//   8     r      ball radius                     read, not used     read, not used
//   9     -      not read                        patch size         patch size in x
//   10    -      not read                        not read           patch size in y
// A missing file or a missing or unreadable line 1 to 8 ends the run with the run-time error of
// the numeric layer and exit code 1.
//
// Direction: sens 0 (lines at constant x, profiles along y) when sens.x exists in the current
// directory, 1 (lines at constant y) when it does not.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernels/envelope/envelope_profiles.h"
#include "kernels/envelope/tool_constants.h"
#include "progsvc/numio/numeric_io.h"

namespace kvx::skinenv {

inline constexpr int kParameterUnit = 10;
inline constexpr int kProfileUnit = 11;
inline constexpr int kCloudUnit = 12;
inline constexpr int kLimitUnit = 16;

inline constexpr char kParameterFile[] = "skinenv.par";
inline constexpr char kDirectionFlagFile[] = "sens.x";
inline constexpr char kCloudFile[] = "total.bin";
inline constexpr char kProfileFile[] = "brut.usi";
inline constexpr char kLimitFile[] = "$TMP/limit.bin";

struct SkinParameters {
  float xmin = 0.0f, ymin = 0.0f, xmax = 0.0f, ymax = 0.0f;
  float p = 0.0f;
  float z = 0.0f;
  float r = 0.0f;
  std::int32_t sens = 1;
};

// Lines 1 to 8 of the parameter file, as read (no enlargement); the unit stays open.
SkinParameters read_skin_parameters(std::string_view pattern);

// The same lines from the formatted unit `unit`, with the numeric layer's check: the outcome of
// the first read that does not succeed, or 0.
int read_skin_lines(int unit, SkinParameters& v, numio::Check check);

// Everything derived once from the parameters.
struct SkinSetup {
  SkinParameters par;  // xmax and ymax enlarged by p / 2
  envelope::ToolConstants tool;
  envelope::Capacities caps = envelope::Capacities::skin();
  envelope::WriterConstants writer = envelope::WriterConstants::skin();
  float band_width = 0.0f;
  int direction = 0;  // cut direction: 0 for sens 0, 1 otherwise
};

// xmax and ymax := + p / 2, then the tool constants of the ball r and the band width.
SkinSetup make_skin_setup(const SkinParameters& read);

float first_line(const SkinParameters& par);
float last_line(const SkinParameters& par);
float range_start(const SkinParameters& par);
float range_end(const SkinParameters& par);
int progress_line_count(const SkinParameters& par);

}  // namespace kvx::skinenv

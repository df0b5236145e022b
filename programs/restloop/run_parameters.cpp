#include "programs/restloop/run_parameters.h"

#include <array>
#include <cmath>
#include <string_view>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "services/names/name_resolver.h"

namespace kvx::restloop {
namespace {

bool present(std::string_view pattern) {
  int exists = 0;
  check_file_exists(pattern, exists);
  return exists == 1;
}

// Opens a parameter file that must be read: a failed open is the run-time error naming it.
void open_present(int unit, std::string_view pattern) {
  int code = 0;
  open_text_file(unit, pattern, 1, code);
  if (code != 0) open_old_or_stop(unit, pattern, numio::Form::formatted);
}

// Opens a parameter file that may be missing; false when it is not there. A file that is there
// but does not open is opened again as an input that must be read (the run-time error naming it
// when that fails too), never taken as missing and replaced by the defaults.
bool open_if_there(int unit, std::string_view pattern) {
  int code = 0;
  open_text_file(unit, pattern, 1, code);
  if (code == 0) return true;
  if (!present(pattern)) return false;
  open_old_or_stop(unit, pattern, numio::Form::formatted);
  return true;
}

std::string resolved_tmp() {
  std::array<char, 200> field;
  field.fill(' ');
  int status = 0;
  resolve_name_f("$TMP", field, status);
  std::string_view text(field.data(), field.size());
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

}  // namespace

RunParameters read_run_parameters() {
  RunParameters p;
  const int unit = free_unit();
  p.max_passes = kDefaultMaxPasses;
  if (present("$TMP/nb_c.tmp")) {
    open_present(unit, "$TMP/nb_c.tmp");
    numio::read_list(unit, {p.max_passes});
    numio::close(unit);
    if (present("$TMP/limpas.tmp")) {
      open_present(unit, "$TMP/limpas.tmp");
      numio::read_list(unit, {p.step_limit});
      numio::close(unit);
      // The first two values of surf serve nothing; a surf that does not open is skipped here
      // (it is read again below, where its absence leaves the defaults).
      if (open_if_there(unit, "$TMP/surf")) {
        float first = 0.0f, second = 0.0f;
        numio::read_list(unit, {first, second});
        numio::close(unit);
      }
    }
  }
  p.spacing = 0.0f;
  if (open_if_there(unit, "$TMP/opt01")) {
    numio::read_list(unit, {p.spacing});
    numio::close(unit);
  }
  p.a = p.radius = p.b = 0.0f;
  if (open_if_there(unit, "$TMP/surf")) {
    numio::read_list(unit, {p.a, p.radius, p.b});
    numio::close(unit);
    // The bisection count of a and b feeds no routine of the program and is not computed.
  }
  if (open_if_there(unit, "$TMP/limpas.tmp")) {
    numio::read_list(unit, {p.step_limit});
    numio::close(unit);
    p.has_step_limit = true;
    if (p.radius > p.step_limit) {
      const std::int32_t n = static_cast<std::int32_t>(p.radius) + 1;
      p.radius = p.radius / static_cast<float>(n);
    }
  }
  if (open_if_there(unit, "$TMP/fenetre")) {
    numio::read_list(unit, {p.xmin});
    numio::read_list(unit, {p.xmax});
    numio::read_list(unit, {p.ymin});
    numio::read_list(unit, {p.ymax});
    numio::close(unit);
  } else {
    p.xmin = -99999.0f;
    p.xmax = 99999.0f;
    p.ymin = -99999.0f;
    p.ymax = 99999.0f;
  }
  p.curve_found = 1;
  p.kvxnbc = present("$TMP/kvxnbc.tmp");
  p.debug = present("$TMP/dbug.dat");
  if (present("$TMP/sec_max.dat")) {
    open_present(unit, "$TMP/sec_max.dat");
    numio::read_list(unit, {p.sec_max});
    numio::close(unit);
  } else {
    p.sec_max = kDefaultSecMax;
  }
  p.radius_sq = p.radius * p.radius;
  p.short_segment_limit = kShortSegmentFactor * p.radius;
  numio::console_list({"SEG MIN: ", std::sqrt(p.short_segment_limit)});
  p.border_files = present("$TMP/bord.tmp");
  if (open_if_there(unit, "$TMP/dmax.dat")) {
    numio::read_list(unit, {p.reduction_tolerance, p.reduction_count});
    numio::close(unit);
  } else {
    p.reduction_tolerance = 0.0f;
    p.reduction_count = 0;
  }
  p.tmp_dir = resolved_tmp();
  p.bordx1 = p.tmp_dir + "/bordx1";
  p.bordy1 = p.tmp_dir + "/bordy1";
  p.bordx2 = p.tmp_dir + "/bordx2";
  p.bordy2 = p.tmp_dir + "/bordy2";
  p.residue = p.tmp_dir + "/residu.tmp";
  p.smoothing = present("$TMP/lissage.tmp");
  return p;
}

}  // namespace kvx::restloop

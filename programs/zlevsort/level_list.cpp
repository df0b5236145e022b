#include "programs/zlevsort/level_list.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "programs/zlevsort/level_tables.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "progsvc/texts/text_fields.h"
#include "progsvc/zone/length_unit.h"
#include "progsvc/zone/tool_params.h"

namespace kvx::zlevsort {
namespace {

constexpr const char* kPauserFile = "?CFG/pauser.dat";
constexpr const char* kOverlapFile = "?CFG/overlap.dat";
// Slack of the level counts: 0.1 for equal steps, 0.01 for a band file line.
constexpr float kEqualStepSlack = 0.1f;
constexpr float kBandLineSlack = 0.01f;
constexpr float kFlatLineStep = 1.0f;
constexpr std::size_t kNameField = 200;

enum class LastLevel { replace_or_append, half_step };

// Levels zmax, zmax - step, ... (n values, each from the previous one), then the zmin rule.
std::vector<float> equal_steps(float zmax, float zmin, float step, LastLevel rule) {
  std::vector<float> levels;
  const std::int32_t n = truncate_to_int((zmax - zmin + kEqualStepSlack + step) / step);
  if (n < 1) return {zmin};
  const bool whole = n <= kMaxGenerated;
  const int generated = whole ? n : kMaxGenerated;
  float z = zmax;
  for (int i = 0; i < generated; ++i) {
    levels.push_back(z);
    z = z - step;
  }
  if (whole) {
    const float last = levels.back();
    if (rule == LastLevel::replace_or_append) {
      if (last - zmin > kLastLevelSlack)
        levels.push_back(zmin);
      else
        levels.back() = zmin;
    } else {
      const float half = std::fmin(std::fabs(step) * 0.5f, kLastLevelSlack);
      if (last - zmin > half) levels.push_back(zmin);
    }
  }
  return levels;
}

// Iterations of a band line's loop from v that keep nothing and do not stop it, at most `limit`
// of them: 0 when it cannot tell. Within one binade, and with no tie in the rounding, v - step
// rounds to v - d for one d, so the values are v - j * d exactly; the tests of an iteration are
// monotone in j, and a bisection finds where the first of them changes.
std::int64_t idle_iterations(float v, float step, float zmin, float gap, float prev, bool empty,
                             std::int64_t limit) {
  if (limit < 2 || !std::isfinite(v) || !std::isfinite(step) || !(step > 0.0f) ||
      std::fabs(v) < std::numeric_limits<float>::min())
    return 0;
  int e = 0;
  std::frexp(v, &e);  // |v| in [2^(e-1), 2^e)
  const double unit = std::ldexp(1.0, e - std::numeric_limits<float>::digits);
  const double low = std::ldexp(1.0, e - 1), high = std::ldexp(1.0, e);
  if (std::fmod(static_cast<double>(step), unit) == unit / 2) return 0;
  const double d = static_cast<double>(v) - static_cast<double>(v - step);
  if (!(d > 0.0)) return 0;
  const auto idle = [&](std::int64_t j) {
    const double exact = static_cast<double>(v) - static_cast<double>(j) * d;
    const float x = static_cast<float>(exact);
    if (static_cast<double>(x) != exact) return false;
    const double after = exact - static_cast<double>(step);
    if (v > 0.0f ? after < low : -after > high) return false;
    if (x < zmin) return false;
    const float z = x;
    return !(z < prev && (std::fabs(z - prev) >= gap || empty));
  };
  // The values stay in the binade for fewer than 2^(digits + 1) steps.
  std::int64_t hi = std::min<std::int64_t>(limit, std::int64_t{1} << 26);
  if (!idle(0)) return 0;
  std::int64_t lo = 0;  // idle(lo) holds; find the last such j below hi
  while (hi - lo > 1) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (idle(mid))
      lo = mid;
    else
      hi = mid;
  }
  // Iterations 0 .. lo are idle; the value after them is v - (lo + 1) d.
  return lo + 1;
}

}  // namespace

void add_band_line(float zhigh, float zlow, float step, float zmax, float zmin, float gap,
                   std::vector<float>& levels, float& prev, StepMethod method) {
  if (levels.empty() && zhigh >= prev) levels.push_back(zmax);
  if (!(step > 0.0f)) step = zhigh - zlow;
  if (zlow == zhigh) step = kFlatLineStep;
  const std::int32_t n = truncate_to_int((zhigh - zlow + kBandLineSlack + step) / step);
  float v = zhigh;
  for (std::int32_t i = 0; i < n; ++i) {
    if (method == StepMethod::fast) {
      // Runs of iterations that keep nothing are passed over with the values they would reach.
      const std::int64_t skip =
          idle_iterations(v, step, zmin, gap, prev, levels.empty(), std::int64_t{n} - i);
      if (skip > 0) {
        v = static_cast<float>(static_cast<double>(v) -
                               static_cast<double>(skip) *
                                   (static_cast<double>(v) - static_cast<double>(v - step)));
        i = static_cast<std::int32_t>(i + skip);
        if (i >= n) break;
      }
    }
    const float z = v < zmin ? zmin : v;
    if (z < prev && (std::fabs(z - prev) >= gap || levels.empty())) {
      levels.push_back(z);
      prev = z;
    }
    // Later values can add nothing: the list is full, v no longer moves, or every later value
    // is zmin, which is now at or above the last level.
    const float next = v - step;
    if (static_cast<int>(levels.size()) >= kMaxGenerated || next == v || v < zmin) break;
    v = next;
  }
  const float z = zlow < zmin ? zmin : zlow;
  if (z < prev && std::fabs(z - prev) >= gap) {
    levels.push_back(z);
    prev = z;
  }
}

namespace {

std::vector<float> levels_from(float zmax, float zmin, float step, std::int32_t tool, int unit,
                               float gap, LastLevel rule) {
  if (!(step > 0.0f)) step = zmax - zmin;
  std::string name(kNameField, ' ');
  tool_file_name(tool, name, ".niv");
  int code = 0;
  opensq(unit, name, 1, code);
  std::vector<float> levels;
  if (code != 0) {
    levels = equal_steps(zmax, zmin, step, rule);
  } else {
    float scale = 1.0f;
    get_unit_scale(scale);
    float prev = zmax;
    float zhigh = 0.0f, zlow = 0.0f, line_step = 0.0f;
    while (static_cast<int>(levels.size()) < kMaxGenerated &&
           numio::read_list(unit, {zhigh, zlow, line_step}, numio::Check::status) == numio::kIoOk) {
      zhigh *= scale;
      zlow *= scale;
      line_step *= scale;
      add_band_line(zhigh, zlow, line_step, zmax, zmin, gap, levels, prev);
    }
    numio::close(unit, numio::Disposition::keep, numio::Check::status);
  }
  if (static_cast<int>(levels.size()) > kMaxLevels) levels.resize(kMaxLevels);
  return levels;
}

bool pauser_exists() {
  int exists = 0;
  check_file_exists(kPauserFile, exists);
  return exists != 0;
}

}  // namespace

std::vector<float> list_levels(float zmax, float zmin, float step, std::int32_t tool, int unit,
                               float gap) {
  return levels_from(zmax, zmin, step, tool, unit, gap, LastLevel::replace_or_append);
}

std::vector<float> list_levels_half_step(float zmax, float zmin, float step, std::int32_t tool,
                                         int unit, float gap) {
  return levels_from(zmax, zmin, step, tool, unit, gap, LastLevel::half_step);
}

ComputedLevels compute_levels(float& zmin, float& zmax) {
  std::array<float, kToolParamCount> values{};
  std::array<std::string, kToolParamCount> texts;
  texts.fill(std::string(kToolTmpTextLength, ' '));
  read_tmp_params(values, texts);
  const auto param = [&](int i) { return values[static_cast<std::size_t>(i - 1)]; };

  ComputedLevels out;
  const std::int32_t tool = truncate_to_int(param(kParamToolNumber));
  const float step = param(kParamLevelStep);
  out.z_offset = param(kParamZOffset);
  const bool pauser = pauser_exists();
  if (!pauser) {
    zmax = zmax - out.z_offset;
    zmin = zmin - out.z_offset;
  }
  const std::int32_t operation = truncate_to_int(param(kParamOperation));
  if (operation == kTwoLevelOperationA || operation == kTwoLevelOperationB) {
    out.levels = {zmax, zmin};
  } else {
    out.levels = list_levels(zmax, zmin, step, tool, kBandFileUnit, kBandFileGap);
  }
  if (!pauser)
    for (float& z : out.levels) z = z + out.z_offset;
  out.read_mode = truncate_to_int(param(kParamReadMode));
  return out;
}

BandOverlaps read_band_overlaps() {
  BandOverlaps o;
  int code = 0;
  open_text_file(kOverlapUnit, kPauserFile, 1, code);
  if (code == 0) {
    numio::read_list(kOverlapUnit, {o.up, o.down});
    numio::console_list({"overlap: ", o.up, o.down});
    numio::close(kOverlapUnit);
    return o;
  }
  open_text_file(kOverlapUnit, kOverlapFile, 1, code);
  if (code == 0) {
    float v = 0.0f;
    numio::read_list(kOverlapUnit, {v});
    numio::console_list({"overlap: ", v});
    if (v > 0.0f)
      o.up = v;
    else
      o.down = v;
    numio::close(kOverlapUnit);
  }
  return o;
}

BandBounds band_bounds(std::vector<float> levels, const BandOverlaps& overlaps) {
  BandBounds b;
  if (levels.empty()) return b;
  levels.front() = levels.front() - overlaps.up;
  levels.back() = levels.back() - overlaps.down;
  for (std::size_t j = 0; j + 1 < levels.size(); ++j) {
    b.top.push_back(levels[j] + overlaps.up);
    b.bottom.push_back(levels[j + 1] + overlaps.down);
  }
  return b;
}

}  // namespace kvx::zlevsort

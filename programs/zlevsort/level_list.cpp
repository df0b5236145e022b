#include "programs/zlevsort/level_list.h"

#include <array>
#include <cmath>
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

// One line of a band file appended to the list; prev is the last level kept.
void band_line(float zhigh, float zlow, float step, float zmax, float zmin, float gap,
               std::vector<float>& levels, float& prev) {
  if (levels.empty() && zhigh >= prev) levels.push_back(zmax);
  if (!(step > 0.0f)) step = zhigh - zlow;
  if (zlow == zhigh) step = kFlatLineStep;
  const std::int32_t n = truncate_to_int((zhigh - zlow + kBandLineSlack + step) / step);
  float v = zhigh;
  for (std::int32_t i = 0; i < n; ++i) {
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
      band_line(zhigh, zlow, line_step, zmax, zmin, gap, levels, prev);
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

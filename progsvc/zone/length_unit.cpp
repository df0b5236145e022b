#include "progsvc/zone/length_unit.h"

#include <array>
#include <string>

#include "progsvc/numio/text_records.h"
#include "services/names/name_expansion.h"
#include "services/stores/zone_records.h"

namespace kvx {
namespace {

// Field in which $KVXUNITS is expanded.
constexpr std::size_t kUnitsField = 80;

struct UnitsState {
  bool known = false;
  int code = kUnitMillimetre;
  float scale = 1.0f;
};

UnitsState& state() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static UnitsState& s = *new UnitsState();
  return s;
}

int unit_code_from_environment() {
  std::string text = "$KVXUNITS";
  // An undefined variable expands to a replacement text, which is not "inch".
  expchaine(text, kUnitsField);
  const std::size_t end = text.find_last_not_of(' ');
  return text.substr(0, end == std::string::npos ? 0 : end + 1) == "inch" ? kUnitInch
                                                                          : kUnitMillimetre;
}

float model_scale_from_zone() {
  int position = 0;
  float scale = 0.0f;
  zone_get_EC(position, scale);
  return position < 0 || !(scale > 0.0f) ? 1.0f : scale;
}

// The gap record: its position (not above 0 when there is none) and its text.
int find_gap(std::array<char, kZoneGapField>& text) {
  int position = 0;
  zone_get_f(position, kZoneGapKey, text);
  return position;
}

}  // namespace

void get_units(int& code, float& scale) {
  UnitsState& s = state();
  if (!s.known) {
    s.code = unit_code_from_environment();
    s.scale = model_scale_from_zone();
    s.known = true;
  }
  code = s.code;
  scale = s.scale;
}

void get_unit_code(int& code) {
  float scale = 1.0f;
  get_units(code, scale);
}

void get_unit_scale(float& scale) {
  int code = kUnitMillimetre;
  get_units(code, scale);
}

void unit_factor(float& factor) {
  int code = kUnitMillimetre;
  float scale = 1.0f;
  get_units(code, scale);
  factor = inch_factor(code) / scale;
}

float inch_factor(int code) { return code == kUnitInch ? kInchFactor : 1.0f; }

int unit_kind(int code) { return code == kUnitInch ? kUnitInch : kUnitMillimetre; }

void get_gap(float& gap) {
  std::array<char, kZoneGapField> text;
  if (find_gap(text) <= 0) {
    gap = 0.0f;
    return;
  }
  gap = 0.0f;
  numio::read_list_text(std::string_view(text.data(), text.size()), {gap});
}

void set_gap(float gap) {
  std::array<char, kZoneGapField> old;
  int position = find_gap(old);
  std::string text = numio::Format().f(gap, 10, 3).a("   gap", 20).str();
  text.resize(kZoneGapField, ' ');
  if (position <= 0) position = 0;
  zone_put_f(position, kZoneGapKey, text);
}

void reset_units_for_tests() { state() = UnitsState{}; }

}  // namespace kvx

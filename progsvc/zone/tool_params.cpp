/*
 * Reads and writes a tool's 140 numbered parameters as a text file with one line per parameter.
 * The entry points taking a tool number or a pattern build a name field and go through read_named
 * or write_named, which open a channel, hand it to read_params or write_params and close it. The
 * scaled forms convert units after reading and before writing. Number lines take their labels from
 * the catalogue, so load_texts has to run before a write; write_params_file leaves that to its
 * caller. Failure travels back as 0 in value 1.
 */
#include "progsvc/zone/tool_params.h"

#include <algorithm>
#include <array>

#include "progsvc/numio/text_records.h"
#include "progsvc/texts/label_catalogues.h"
#include "progsvc/texts/text_fields.h"
#include "progsvc/zone/length_unit.h"
#include "services/base/status.h"
#include "services/files/text_channels.h"
#include "services/names/name_resolver.h"

namespace kvx {
namespace {

// Field of a parameter file's name.
constexpr std::size_t kParamFileNameField = 200;
// Channel modes of the reader and the writers.
constexpr int kReadMode = 1;
constexpr int kCreateMode = 2;
// Marks a text line that holds a number written in its place.
constexpr std::string_view kNumberInTextLine = "0.00000   :  ";

// Needs i of at least 1: 0 would wrap round to a huge unsigned index.
std::size_t at(int i) { return static_cast<std::size_t>(i - 1); }

// The target's current size is the field length, so it is saved before assign changes it. In a
// field of 3, "ABCDE" becomes "ABC" and "A" becomes "A" with two blanks.
void to_field(std::string& field, std::string_view text) {
  const std::size_t size = field.size();
  field.assign(text.substr(0, std::min(text.size(), size)));
  field.resize(size, ' ');
}

using NameField = std::array<char, kParamFileNameField>;

// The view does not own the characters. A temporary NameField passed here lives until the end of
// the full expression, long enough for the call that uses it, but the view must not be stored.
std::string_view view(const NameField& field) { return {field.data(), field.size()}; }

NameField tool_name(std::int32_t n) {
  std::string name(kParamFileNameField, ' ');
  tool_file_name(n, name, ".par");
  NameField field;
  std::copy(name.begin(), name.end(), field.begin());
  return field;
}

NameField resolved_name(std::string_view pattern) {
  NameField field;
  int status = 0;
  resolve_name_f(pattern, field, status);
  return field;
}

// The channel open on the name in the mode, or -1.
int open_channel(std::string_view name_field, int mode) {
  int channel = -1;
  int status = 0;
  c2_open_f(channel, name_field, mode, status);
  return status == 0 ? channel : -1;
}

void read_named(std::string_view name_field, ToolValues values, ToolTexts texts) {
  const int channel = open_channel(name_field, kReadMode);
  if (channel < 0) {
    // read_params, which does the clearing, has not run yet, so the other values and the texts
    // stay as the caller had them.
    values[0] = 0.0f;
    return;
  }
  read_params(channel, values, texts);
  int status = 0;
  c2_close(channel, status);
}

// Writes the file; false (with value 1 = 0) when it cannot be created.
bool write_named(std::string_view name_field, ToolValues values, ToolTexts texts) {
  const int channel = open_channel(name_field, kCreateMode);
  if (channel < 0) {
    values[0] = 0.0f;
    return false;
  }
  write_params(channel, values, texts);
  int status = 0;
  c2_close(channel, status);
  return true;
}

// Converts the values in place, so a caller that needs its model units afterwards must pass a
// copy, as write_tmp_params does.
bool write_tool_scaled(std::int32_t n, ToolValues values, ToolTexts texts) {
  params_to_file_units(values);
  load_texts();
  return write_named(view(tool_name(n)), values, texts);
}

// The label of a number line: the catalogue line cut just after the first "." of its first
// ". .", otherwise to its stored length.
std::string_view label_text(int label) {
  const TextEntry& entry = label_texts().entry(label);
  const std::string_view text = entry.text;
  const std::size_t dots = text.find(". .");
  // For "Diameter. . . ." the match is at 8 and 9 characters are kept, giving "Diameter.".
  if (dots != std::string_view::npos) return text.substr(0, dots + 1);
  // A stored length outside the text (a damaged catalogue) is held to it.
  const auto length =
      static_cast<std::size_t>(std::clamp(entry.length, 0, static_cast<int>(text.size())));
  return text.substr(0, length);
}

std::string param_line(int i, float value, const std::string& text) {
  if (tool_param_kind(i) == ToolParamKind::text) {
    // A blank text is written as a single blank after the colon, which reads back as a blank
    // field.
    const int n = trimmed_length(text);
    return numio::Format()
        .i(i, 3)
        .lit(" :")
        .a(n > 0 ? std::string_view(text).substr(0, static_cast<std::size_t>(n))
                 : std::string_view(" "))
        .str();
  }
  numio::Format line;
  line.f(value, 14, 5).lit("   : ").i(i, 3).lit(" ");
  if (tool_param_label(i) != 0) line.a(label_text(tool_param_label(i)));
  return line.str();
}

}  // namespace

void read_tool_params(std::int32_t n, ToolValues values, ToolTexts texts) {
  read_named(view(tool_name(n)), values, texts);
}

void read_tool_params_scaled(std::int32_t n, ToolValues values, ToolTexts texts) {
  read_tool_params(n, values, texts);
  params_from_file_units(values);
}

void read_tmp_params(ToolValues values, ToolTexts texts) {
  read_tool_params_scaled(0, values, texts);
}

void write_tool_params(std::int32_t n, ToolValues values, ToolTexts texts) {
  load_texts();
  write_named(view(tool_name(n)), values, texts);
}

void write_tool_params_scaled(std::int32_t n, ToolValues values, ToolTexts texts) {
  write_tool_scaled(n, values, texts);
}

void write_tmp_params(ToolValues values, ToolTexts texts) {
  std::array<float, kToolParamCount> value_copy;
  std::copy(values.begin(), values.end(), value_copy.begin());
  std::array<std::string, kToolParamCount> text_copy;
  for (std::size_t k = 0; k < text_copy.size(); ++k) {
    // The string needs its 80 characters first, because to_field fills only the size it finds; an
    // empty string would stay empty.
    text_copy[k] = std::string(kToolTmpTextLength, ' ');
    to_field(text_copy[k], texts[k]);
  }
  // The copy's value 1 alone would lose the failure; the caller is told too.
  if (!write_tool_scaled(0, value_copy, text_copy)) values[0] = 0.0f;
}

void read_params_file(std::string_view name, ToolValues values, ToolTexts texts) {
  read_named(view(resolved_name(name)), values, texts);
}

void write_params_file(std::string_view name, ToolValues values, ToolTexts texts) {
  write_named(view(resolved_name(name)), values, texts);
}

void read_params(int channel, ToolValues values, ToolTexts texts) {
  // Clearing first is what lets a short file end the loop early with the remaining parameters at 0
  // or blank.
  clear_params(values, texts);
  std::array<char, kToolParamLineField> field;
  for (int i = 1; i <= kToolParamCount; ++i) {
    int status = 0;
    c2_read_line_f(channel, field, status);
    if (status == KF_EOF) return;
    if (status != 0) {
      values[0] = 0.0f;
      return;
    }
    const std::string_view line(field.data(), field.size());
    if (tool_param_kind(i) == ToolParamKind::text) {
      std::string& text = texts[at(i)];
      // A zero written as a number for parameter 61 gives "0.00000   :  61", which matches.
      // Without this test the text would begin with the parameter number.
      if (line.find(kNumberInTextLine) != std::string_view::npos) {
        to_field(text, "");
      } else {
        // Only the first colon separates, so " 61 :A:B" gives "A:B".
        const std::size_t colon = line.find(':');
        to_field(text, colon == std::string_view::npos ? line : line.substr(colon + 1));
      }
      continue;
    }
    // Parsing into a local keeps a rejected field out of the array.
    float value = 0.0f;
    const int rc = numio::InFormat().f(14, 0, value).parse(line);
    if (rc == numio::kIoEof) return;  // the byte 26 ends the file
    if (rc != numio::kIoOk) {
      values[0] = 0.0f;
      return;
    }
    values[at(i)] = value;
  }
}

void write_params(int channel, ToolValues values, ToolTexts texts) {
  // Set before the loop so that the line of this parameter carries it; the caller's array keeps
  // the new value.
  values[at(kToolParamFileVersion)] = kToolParamFileVersionValue;
  for (int i = 1; i <= kToolParamCount; ++i) {
    int status = 0;
    c2_write_line_f(channel, param_line(i, values[at(i)], texts[at(i)]), status);
  }
}

void clear_params(ToolValues values, ToolTexts texts) {
  std::fill(values.begin(), values.end(), 0.0f);
  for (std::string& text : texts) to_field(text, "");
}

void params_from_file_units(ToolValues values) {
  float s = 1.0f;
  get_unit_scale(s);
  float g = 0.0f;
  get_gap(g);
  // The gap is in file units, so it is added before scaling and also when the scale is 1. With F =
  // 5, g = 1.5 and s = 2, memory holds (5 + 1.5) * 2 = 13.
  values[at(kToolParamGapShifted)] = values[at(kToolParamGapShifted)] + g;
  if (s == 1.0f) return;
  for (int i = 1; i <= kToolParamCount; ++i) {
    if (tool_param_kind(i) == ToolParamKind::length) values[at(i)] = values[at(i)] * s;
  }
}

void params_to_file_units(ToolValues values) {
  float s = 1.0f;
  get_unit_scale(s);
  float g = 0.0f;
  get_gap(g);
  // The value is still in model units here, so the gap is scaled before it is subtracted: 13 - 1.5
  // * 2 = 10, and the division by 2 below gives back 5.
  values[at(kToolParamGapShifted)] = values[at(kToolParamGapShifted)] - g * s;
  if (s == 1.0f) return;
  for (int i = 1; i <= kToolParamCount; ++i) {
    if (tool_param_kind(i) == ToolParamKind::length) values[at(i)] = values[at(i)] / s;
  }
}

}  // namespace kvx

// The parameter file of one tool.
//
// A tool has 140 numbered parameters. Each is of one fixed kind: a plain number, a length
// (converted by the model scale) or a text. Numbers live in an array of 140 REAL values, texts in
// an array of 140 text fields of the caller's length (each std::string's size is its field
// length); parameter i is element i - 1 of both. Value 1 equal to 0 means that there is no tool:
// every reader sets it to 0 on failure.
//
// Tool parameter file: the tool file name with the extension ".par" (tool 0: $TMP/outil.par),
// 140 lines ended by CR LF, line i for parameter i; only the first 100 characters of a line
// count.
//   number line, as written:  value F14.5, "   : ", i I3, " ", the label text
//                             (e.g. "      12.50000   :   3 Diameter.")
//   number line, as read:     the value in columns 1-14, format (f14.0): blanks ignored, an
//                             all-blank field is 0
//   text line, as written:    i I3, " :", the trimmed text (e.g. " 61 :AB")
//   text line, as read:       everything after the first ":" (the whole line when it has
//                             none); a line holding "0.00000   :  " (a number written in its
//                             place) reads as a blank text
// The label of a number parameter is a line of the label catalogue
// (progsvc/texts/label_catalogues.h), cut just after the first "." of its first ". ." when it has
// one, otherwise to its stored length; a parameter without a label ends its line with the blank
// after its number (which the channel writer trims).
//
// Reading stops at the end of the file (a short file is accepted: the parameters not read stay
// 0 or blank); any other read status of the channel (a read error, a line too long for the
// channel's buffer, a last line without its line end) or a number field that is not a number
// stops it with value 1 = 0, the values read before kept and the rest cleared. A file that
// cannot be opened gives value 1 = 0 and changes nothing else. The writers set value 44 to 3.0;
// a file that cannot be created gives value 1 = 0 in the caller's values.
//
// Units: in memory, parameter 10 is shifted by the zone gap g and every length is multiplied by
// the model scale s (progsvc/zone/length_unit.h): a file value F of parameter 10 is (F + g) * s in
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr int kToolParamCount = 140;
// Characters of a parameter file line that count.
inline constexpr std::size_t kToolParamLineField = 100;
// Length of the text copies written by write_tmp_params.
inline constexpr std::size_t kToolTmpTextLength = 80;
// Parameters set by the writers.
inline constexpr int kToolParamFileVersion = 44;
inline constexpr float kToolParamFileVersionValue = 3.0f;
// Parameter shifted by the zone gap.
inline constexpr int kToolParamGapShifted = 10;

enum class ToolParamKind : std::uint8_t { plain = 0, length = 1, text = 2 };

// Kind and label (a line of the label catalogue, 0 for none) of parameter i (1 to 140).
ToolParamKind tool_param_kind(int i);
int tool_param_label(int i);

using ToolValues = std::span<float, kToolParamCount>;
using ToolTexts = std::span<std::string, kToolParamCount>;

// The file of tool n (tool_file_name with ".par").
void read_tool_params(std::int32_t n, ToolValues values, ToolTexts texts);
// read_tool_params, then params_from_file_units.
void read_tool_params_scaled(std::int32_t n, ToolValues values, ToolTexts texts);
// read_tool_params_scaled of tool 0 ($TMP/outil.par).
void read_tmp_params(ToolValues values, ToolTexts texts);
// Loads the label catalogue, then writes the file of tool n.
void write_tool_params(std::int32_t n, ToolValues values, ToolTexts texts);
// params_to_file_units on the caller's values (they stay converted), then write_tool_params.
void write_tool_params_scaled(std::int32_t n, ToolValues values, ToolTexts texts);
// Writes a copy of the values and of the texts (cut or padded to 80 characters) for tool 0 with
// write_tool_params_scaled; the caller's arrays are unchanged, except value 1 = 0 when the file
// could not be created.
void write_tmp_params(ToolValues values, ToolTexts texts);
// As read_tool_params and write_tool_params on the file named by the pattern `name`; the writer
// does not load the catalogue.
void read_params_file(std::string_view name, ToolValues values, ToolTexts texts);
void write_params_file(std::string_view name, ToolValues values, ToolTexts texts);

// The 140 lines from or to an open text channel.
void read_params(int channel, ToolValues values, ToolTexts texts);
void write_params(int channel, ToolValues values, ToolTexts texts);

// Values 0, texts blank.
void clear_params(ToolValues values, ToolTexts texts);

// File units to model units: value 10 + g, then every length times s (when s is not 1).
void params_from_file_units(ToolValues values);
// Model units to file units: value 10 - g * s, then every length divided by s (when s is not 1).
void params_to_file_units(ToolValues values);

}  // namespace kvx

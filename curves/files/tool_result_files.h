// A tool's text result file: a header line, then one line per point with an integer code.
//
//   line    edit descriptors   content
//   header  F10.2, I10         value (REAL), code (INTEGER): 20 characters
//   point   3F10.3, I6         x, y, z, code when z < 90000 and x, y, z are all above -10000
//           3F10.2, I6         otherwise (end markers with coordinates 99999 show 2 decimals)
// Each line ends CR LF; an F field writes no "0" before the point of a value below 1 in
// magnitude (0.5 in F10.3 is six blanks and ".500"). The readers read each line list-directed,
// so any spacing is accepted.
//
// File name: the tool file name with the extension ".res" ($KVXZONE/outil<n>.res,
// $TMP/outil.res for tool 0), or a name given by the caller.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvx {

// Coordinates at or beyond which a point line switches to two decimals (model units).
inline constexpr float kResLargeZ = 90000.0f;
inline constexpr float kResLowCoordinate = -10000.0f;

// Creates the file (an old one is replaced; a failed open is the fatal message of opensq) and
// writes the header line; a failed write is the fatal message of "crfres".
void crfres(int unit, std::string_view name, std::int32_t code, float value);
void crfres_tool(int unit, std::int32_t tool, std::int32_t code, float value);
// Writes one point line; a failed write is the fatal message of "ecores".
void ecores(int unit, float x, float y, float z, std::int32_t code);

// Opens the file for reading and reads the header line. When the file cannot be opened (the
// unit stays closed) or the header cannot be read, code is -1 and value -1.0.
void open_res_text_name(int unit, std::string_view name, std::int32_t& code, float& value);
void open_res_text(int unit, std::int32_t tool, std::int32_t& code, float& value);
// The next point line. end_flag is 1 at the end of the file or on a read error (the outputs
// are then left unchanged), else 0.
void read_res_line(int unit, float& x, float& y, float& z, std::int32_t& code, int& end_flag);

}  // namespace kvx

// Work-zone file kinds, and the view and axis-system files.
//
// A file kind is a number naming a fixed name pattern of the work zone, '*' standing for a base
// name ("$KVXZONE/*.mul" for tool views, "$KVXZONE/transfo.dat" for the machine axis system).
// The installation may override a pattern by the kind's key in the section
// "Karvex files names" of the file-names list.
//
// View file (text, lines ended by CR LF when written; LF or CR LF when read, whole lines):
//   line 1       "  %1d": 0 when M is the identity, 1 otherwise (ignored when reading)
//   lines 2-5    "  %f  %f  %f  %f": M[i], M[i+4], M[i+8], M[i+12] on line i + 2 (i = 0 to 3)
//   lines 6-9    Minv the same way
//   lines 10-12  "  %f  %f": xmin xmax, then ymin ymax, then zmin zmax
// Axis-system file: lines 1 to 9 of the view file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "services/base/status.h"
#include "services/frames/matrix4.h"

namespace kvx {

inline constexpr int kKindView = 101;
inline constexpr int kKindAxisSystem = 105;
inline constexpr int kKindToolView = 1016;
inline constexpr int kKindKarvexAxisSystem = 1022;

// The section of the file-names list that overrides the patterns.
inline constexpr const char* kFileNamesSection = "Karvex files names";

// Field length in which the named view and axis-system files are built.
inline constexpr std::size_t kKindNameField = 128;

struct ViewRecord {
  Matrix4 m{};
  Matrix4 minv{};
  Box6 box{};  // xmin, xmax, ymin, ymax, zmin, zmax
};

struct AxisSystemRecord {
  Matrix4 m{};
  Matrix4 minv{};
};

// The kind's key ("VIEW", "KARVEX_AXIS_SYSTEM", ...), empty for an unknown kind.
std::string file_kind_key(int kind);
// The override or the default pattern; empty for an unknown kind.
std::string file_kind_pattern(int kind);
// The part of the pattern after its last '.', the whole pattern when it has none.
std::string file_kind_extension(int kind);

// Builds the name of a file of the kind into `out` for a field of `field_len` characters:
//   KF_TOOLONG when the pattern has field_len characters or more (out untouched);
//   with a non-empty base name and a '*' in the pattern: KF_TOOLONG when the base name plus the
//     pattern (its '*' counted) exceed field_len, out then holding the base name; otherwise the
//     pattern with its first '*' replaced by the base name;
//   with an empty base name or no '*': the pattern.
// Then out is expanded and normalised in place; the result is that status.
Status file_kind_name(std::string& out, int kind, std::string_view base_name,
                      std::size_t field_len);

// KF_NOFILE when the file does not exist; KF_READ when it cannot be opened or a line of 2 to 12
// (2 to 9) is missing or does not give its numbers, the record then untouched; KF_OK.
Status read_view(const std::string& file, ViewRecord& view);
Status read_axis_system(const std::string& file, AxisSystemRecord& axes);
// KF_WRITE when the file cannot be created, written or closed; KF_OK.
Status write_view(const std::string& file, const ViewRecord& view);
Status write_axis_system(const std::string& file, const AxisSystemRecord& axes);

// The same on the file named by file_kind_name (kind 101 for views, 105 for axis systems, the
// base name, 128 characters); a failure status of the name is returned.
Status read_view_named(std::string_view base_name, ViewRecord& view);
Status write_view_named(std::string_view base_name, const ViewRecord& view);
Status read_axis_system_named(std::string_view base_name, AxisSystemRecord& axes);
Status write_axis_system_named(std::string_view base_name, const AxisSystemRecord& axes);

}  // namespace kvx

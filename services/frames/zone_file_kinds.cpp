/*
 * Maps file kinds to names and reads and writes the view and axis-system files. A kind number
 * selects a table row, whose pattern may be overridden by the installation; the base name is then
 * put in and the result normalised. The named functions build a name this way and pass it to the
 * functions that take a path. Both record types share the code for the first nine lines, and a
 * view adds three lines for its box.
 */
#include "services/frames/zone_file_kinds.h"

#include <cstdio>
#include <span>

#include "services/base/number_scan.h"
#include "services/base/posix_layer.h"
#include "services/frames/matrix_text_internal.h"
#include "services/names/directories.h"
#include "services/names/environment.h"
#include "services/names/name_expansion.h"

namespace kvx {
namespace {

struct KindRow {
  int kind;
  const char* key;
  const char* pattern;
};

// The search stops at the first match, so each number must appear once; the order of the rows does
// not matter.
constexpr KindRow kKinds[] = {
    {101, "VIEW", "$KVXZONE/$KVXDATA/*.trn"},
    {102, "POINTS", "$KVXZONE/$KVXDATA/*.pnt"},
    {103, "CURVES", "$KVXZONE/$KVXDATA/*.crv"},
    {104, "LIMITS", "$KVXZONE/$KVXDATA/*.ccv"},
    {105, "AXIS_SYSTEM", "$KVXDATA/*.ref"},
    {106, "LEVELS", "$KVXZONE/$KVXDATA/*.lev"},
    {1010, "TOOLPATH", "$KVXZONE/*.res"},
    {1011, "EDITED_TOOLPATH", "$KVXZONE/*.edt"},
    {1012, "TOOL_PARAMETERS", "$KVXZONE/*.par"},
    {1013, "TOOL_LIMITS_NAME", "$KVXZONE/*.nom"},
    {1014, "TOOL_Z_MAX", "$KVXZONE/*.zma"},
    {1015, "TOOL_LIMITS", "$KVXZONE/*.lim"},
    {1016, "TOOL_VIEW", "$KVXZONE/*.mul"},
    {1017, "TOOL_DRILL_POINTS", "$KVXZONE/*.per"},
    {1018, "TOOL_LEVELS", "$KVXZONE/*.niv"},
    {1019, "TOOL_MACHINED_CURVE", "$KVXZONE/*.cur"},
    {1020, "PART", "$KVXZONE/basepart.bas"},
    {1021, "SURFACES", "$KVXZONE/baseface.bas"},
    {1022, "KARVEX_AXIS_SYSTEM", "$KVXZONE/transfo.dat"},
    {1023, "RESTMAT_CONTOUR", "$KVXZONE/restlim.res"},
    {1024, "RESTMAT_GRID", "$KVXZONE/restmat.res"},
    {1025, "STOCK", "$KVXZONE/stock.res"},
    {1026, "HOLDER", "$KVXZONE/*.hld"},
};

// The pointer refers to the constant table and stays valid for the whole run; null means an
// unknown kind.
const KindRow* find_kind(int kind) {
  for (const KindRow& row : kKinds)
    if (row.kind == kind) return &row;
  return nullptr;
}

// Line 1 and the two matrices, shared by both file kinds.
Status read_matrices(matrix_text::LineReader& reader, Matrix4& m, Matrix4& minv) {
  // The lines must be consumed in file order, as the reader only moves forward.
  std::string line;
  if (!reader.next(line)) return KF_READ;  // line 1, ignored
  if (!matrix_text::read_matrix_lines(reader, m, 4)) return KF_READ;
  if (!matrix_text::read_matrix_lines(reader, minv, 4)) return KF_READ;
  return KF_OK;
}

std::string matrices_text(const Matrix4& m, const Matrix4& minv) {
  // The comparison is tolerant, so an M that is off by 1e-7 in a zero element still gets flag 0.
  // The matrix lines are written in either case.
  std::string text = matrix_equal(m, identity_matrix()) ? "  0\r\n" : "  1\r\n";
  text += matrix_text::format_matrix_lines(m);
  text += matrix_text::format_matrix_lines(minv);
  return text;
}

Status write_text(const std::string& file, const std::string& text) {
  std::FILE* out = posix::open_stream(file, "wb");
  if (out == nullptr) return KF_WRITE;
  // Both results are taken before the test, so the stream is closed even after a short write.
  // Closing flushes buffered data, so a full disk may show up only there.
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool closed = std::fclose(out) == 0;
  return written && closed ? KF_OK : KF_WRITE;
}

}  // namespace

std::string file_kind_key(int kind) {
  const KindRow* row = find_kind(kind);
  return row ? row->key : "";
}

std::string file_kind_pattern(int kind) {
  const KindRow* row = find_kind(kind);
  if (row == nullptr) return "";
  // An override that is present but empty counts as none, and the table's pattern is used.
  if (auto value = get_file_name_key(kFileNamesSection, row->key); value && !value->empty())
    return *value;
  return row->pattern;
}

std::string file_kind_extension(int kind) {
  const std::string pattern = file_kind_pattern(kind);
  const std::size_t dot = pattern.rfind('.');
  return dot == std::string::npos ? pattern : pattern.substr(dot + 1);
}

// `base_name` must not refer to the contents of `out`, which is overwritten before the base name
// is appended. An unknown kind has an empty pattern, so `out` becomes empty before it is
// normalised.
Status file_kind_name(std::string& out, int kind, std::string_view base_name,
                      std::size_t field_len) {
  const std::string pattern = file_kind_pattern(kind);
  if (pattern.size() >= field_len) return KF_TOOLONG;
  const std::size_t star = pattern.find('*');
  if (!base_name.empty() && star != std::string::npos) {
    if (base_name.size() + pattern.size() > field_len) {
      out.assign(base_name);
      return KF_TOOLONG;
    }
    out = pattern.substr(0, star);
    out += base_name;
    out += pattern.substr(star + 1);
  } else {
    out = pattern;
  }
  return normalise_name_str(out, field_len);
}

Status read_view(const std::string& file, ViewRecord& view) {
  // Testing for existence first separates a missing file from one that cannot be opened.
  if (!file_exists(file)) return KF_NOFILE;
  matrix_text::LineReader reader(file);
  if (!reader.is_open()) return KF_READ;
  // Everything is read into a local record and copied at the end, so an early return leaves the
  // caller's view as it was. The reader's destructor closes the stream on each of these paths.
  ViewRecord read;
  if (Status s = read_matrices(reader, read.m, read.minv); s != KF_OK) return s;
  std::string line;
  for (int k = 0; k < 3; ++k) {
    if (!reader.next(line)) return KF_READ;
    // Line k fills box[2k] and box[2k + 1]: k = 1 gives ymin and ymax.
    if (scan_floats(line, std::span<float>(read.box).subspan(2 * k, 2)) != 2) return KF_READ;
  }
  view = read;
  return KF_OK;
}

Status read_axis_system(const std::string& file, AxisSystemRecord& axes) {
  if (!file_exists(file)) return KF_NOFILE;
  matrix_text::LineReader reader(file);
  if (!reader.is_open()) return KF_READ;
  AxisSystemRecord read;
  if (Status s = read_matrices(reader, read.m, read.minv); s != KF_OK) return s;
  axes = read;
  return KF_OK;
}

// The order of the lines must match read_view, which finds values by line position alone. Six
// decimals are kept, so an element of 1e-7 reads back as 0.
Status write_view(const std::string& file, const ViewRecord& view) {
  std::string text = matrices_text(view.m, view.minv);
  for (int k = 0; k < 3; ++k) {
    text += matrix_text::format_floats(std::span<const float>(view.box).subspan(2 * k, 2));
    text += "\r\n";
  }
  return write_text(file, text);
}

Status write_axis_system(const std::string& file, const AxisSystemRecord& axes) {
  return write_text(file, matrices_text(axes.m, axes.minv));
}

// When the name cannot be built, its status is returned before any file is looked for and `view`
// is unchanged.
Status read_view_named(std::string_view base_name, ViewRecord& view) {
  std::string name;
  if (Status s = file_kind_name(name, kKindView, base_name, kKindNameField); s != KF_OK) return s;
  return read_view(name, view);
}

// A failed name returns here too, so no file is created under a partial name.
Status write_view_named(std::string_view base_name, const ViewRecord& view) {
  std::string name;
  if (Status s = file_kind_name(name, kKindView, base_name, kKindNameField); s != KF_OK) return s;
  return write_view(name, view);
}

Status read_axis_system_named(std::string_view base_name, AxisSystemRecord& axes) {
  std::string name;
  if (Status s = file_kind_name(name, kKindAxisSystem, base_name, kKindNameField); s != KF_OK)
    return s;
  return read_axis_system(name, axes);
}

// Uses the same kind and field length as the named read, so with unchanged settings one base name
// leads both to the same file.
Status write_axis_system_named(std::string_view base_name, const AxisSystemRecord& axes) {
  std::string name;
  if (Status s = file_kind_name(name, kKindAxisSystem, base_name, kKindNameField); s != KF_OK)
    return s;
  return write_axis_system(name, axes);
}

}  // namespace kvx

/*
 * Writes and reads the text result of a tool on a numbered unit that stays open between calls. For
 * writing, crfres opens the unit and puts the header, then each ecores call adds a point line; for
 * reading, open_res_text_name takes the header and leaves the unit at the first point for
 * read_res_line. The caller closes the unit. Write failures are fatal, while read failures come
 * back through the output arguments.
 */
#include "curves/files/tool_result_files.h"

#include <string>

#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/fatal_messages.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "progsvc/texts/text_fields.h"

namespace kvx {

namespace {

// Characters of the file name that the write failure of crfres shows.
constexpr std::size_t kMessageName = 80;

// The tool's result file name, resolved into a field of the expanded-name width.
std::string tool_result_name(std::int32_t tool) {
  // The field needs its full width before the call, because tool_file_name resolves the name into
  // the string it is given.
  std::string name(kExpandedNameLength, ' ');
  tool_file_name(tool, name, ".res");
  return name;
}

}  // namespace

void crfres(int unit, std::string_view name, std::int32_t code, float value) {
  int error = 0;
  opensq(unit, name, -2, error);
  const numio::Format header = numio::Format().f(value, 10, 2).i(code, 10);
  if (numio::write_line(unit, header, numio::Check::status) != numio::kIoOk) {
    // For an all-blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so the shown
    // name is empty.
    std::string_view shown = name.substr(0, name.find_last_not_of(' ') + 1);
    shown = shown.substr(0, kMessageName);
    // The name goes in after substitution, so a "%" in it stays as it is.
    fatal_message_text("crfres", "Unable to write to file " + std::string(shown));
  }
}

void crfres_tool(int unit, std::int32_t tool, std::int32_t code, float value) {
  crfres(unit, tool_result_name(tool), code, value);
}

void ecores(int unit, float x, float y, float z, std::int32_t code) {
  // At -10000 three decimals would fill all ten columns ("-10000.000") and leave no blank after
  // the number before it, which list-directed reading needs as a separator.
  const bool plain =
      z < kResLargeZ && x > kResLowCoordinate && y > kResLowCoordinate && z > kResLowCoordinate;
  const int d = plain ? 3 : 2;
  const numio::Format line = numio::Format().f(x, 10, d).f(y, 10, d).f(z, 10, d).i(code, 6);
  if (numio::write_line(unit, line, numio::Check::status) != numio::kIoOk) {
    fatal_message_int("ecores", "Error writing to file on unit %", unit);
  }
}

void open_res_text_name(int unit, std::string_view name, std::int32_t& code, float& value) {
  int error = 0;
  opensq(unit, name, 1, error);
  float v = 0.0f;
  std::int32_t c = 0;
  // The error test comes first so that a unit that failed to open is not read.
  if (error != 0 || numio::read_list(unit, {v, c}, numio::Check::status) != numio::kIoOk) {
    code = -1;
    value = -1.0f;
    return;
  }
  code = c;
  value = v;
}

void open_res_text(int unit, std::int32_t tool, std::int32_t& code, float& value) {
  open_res_text_name(unit, tool_result_name(tool), code, value);
}

void read_res_line(int unit, float& x, float& y, float& z, std::int32_t& code, int& end_flag) {
  // Reading goes into locals so that a line that fails partway leaves the caller's values as they
  // were.
  float a = 0.0f, b = 0.0f, c = 0.0f;
  std::int32_t k = 0;
  if (numio::read_list(unit, {a, b, c, k}, numio::Check::status) != numio::kIoOk) {
    end_flag = 1;
    return;
  }
  x = a;
  y = b;
  z = c;
  code = k;
  end_flag = 0;
}

}  // namespace kvx

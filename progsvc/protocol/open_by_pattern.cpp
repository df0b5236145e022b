#include "progsvc/protocol/open_by_pattern.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/fatal_messages.h"
#include "services/names/delete_by_pattern.h"
#include "services/names/name_resolver.h"

namespace kvx {
namespace {

// Lowest unit number handed out by free_unit.
constexpr int kFirstFreeUnit = 3;

// The name resolver's answer for a pattern: the expanded name without its trailing blanks.
struct Resolved {
  std::string name;
  int status = 0;
};

Resolved resolve(std::string_view pattern) {
  std::array<char, kExpandedNameLength> field;
  Resolved r;
  resolve_name_f(pattern, field, r.status);
  std::string_view text(field.data(), field.size());
  std::size_t end = text.find_last_not_of(' ');
  r.name = end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
  return r;
}

// The first characters of a name as messages show them, trailing blanks removed.
std::string message_name(const std::string& name) {
  std::string cut = name.substr(0, kMessageNameLength);
  cut.erase(cut.find_last_not_of(' ') + 1);
  return cut;
}

numio::OpenSpec text_spec(const std::string& name, numio::FileStatus status) {
  return {name, status, numio::Access::sequential, numio::Form::formatted, 0};
}

// Steps 4 to 8 of opensq on a name that is not blank: the code.
int open_and_position(int unit, const std::string& name, int m) {
  using numio::Check;
  const bool existed = numio::file_exists(name);
  if (m == 1 && !existed) return 3;
  if (numio::open(unit, text_spec(name, numio::FileStatus::unknown), Check::status) != 0) return 1;
  if (m == 2 && existed) {
    if (numio::close(unit, numio::Disposition::remove, Check::status) != 0) return 2;
    if (numio::open(unit, text_spec(name, numio::FileStatus::new_file), Check::status) != 0) {
      return 1;
    }
  }
  if (m == 3) {
    // Skip to the end of the file, then step back over the end-of-file condition so that the
    // next write appends after the last line.
    std::string line;
    while (numio::read_line(unit, line, Check::status) == 0) {
    }
    return numio::backspace(unit, Check::status) == 0 ? 0 : 4;
  }
  return numio::rewind(unit, Check::status) == 0 ? 0 : 5;
}

}  // namespace

void opensq(int unit, std::string_view name, int mode, int& code) {
  const Resolved expanded = resolve(name);
  const int m = std::abs(mode);
  if (m < 1 || m > 3) {
    fatal_message_int("opensq(" + message_name(expanded.name) + ")", "mode=%", m);
  }
  int result = 0;
  if (expanded.name.empty()) {
    result = m == 1 ? 3 : 1;
  } else {
    result = open_and_position(unit, expanded.name, m);
  }
  if (mode < 0) {
    if (result != 0) {
      // The name goes in after the substitution, so that a "%" in it stays as it is.
      const std::array<std::int32_t, 2> values{m, result};
      fatal_message_text("opensq", "Fichier " + message_name(expanded.name) +
                                       fatal_working_text(" iomode= %, err= %", values));
    }
    code = 0;
    return;
  }
  code = result;
  if (result != 0 && numio::is_open(unit))
    numio::close(unit, numio::Disposition::keep, numio::Check::status);
}

void open_text_file(int unit, std::string_view name, int mode, int& code) {
  opensq(unit, name, mode, code);
}

int free_unit() {
  for (int unit = kFirstFreeUnit;; ++unit) {
    bool opened = false;
    if (numio::inquire_unit(unit, opened, numio::Check::status) != 0) return -1;
    if (!opened) return unit;
  }
}

void check_file_exists(std::string_view name, int& exists) {
  exists = resolve(name).status == 0 ? 1 : 0;
}

void open_unformatted(int unit, std::string_view name, int mode, int& status) {
  const Resolved expanded = resolve(name);
  status = expanded.status;
  const numio::OpenSpec how{expanded.name, numio::FileStatus::new_file, numio::Access::sequential,
                            numio::Form::unformatted, 0};
  if (mode == 2) {
    int ignored = 0;
    kfbdel(expanded.name, ignored);
    numio::open(unit, how);
    return;
  }
  if (status != 0) return;
  numio::OpenSpec old = how;
  old.status = numio::FileStatus::old;
  numio::open(unit, old);
  numio::rewind(unit);
}

void open_old_or_stop(int unit, std::string_view pattern, numio::Form form, numio::Access access,
                      int record_length) {
  const Resolved expanded = resolve(pattern);
  numio::open(unit, {expanded.name, numio::FileStatus::old, access, form, record_length});
}

void get_constant_960(int& value) { value = 960; }

}  // namespace kvx

#include "progsvc/protocol/error_protocol.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "services/base/os_clock.h"
#include "services/names/delete_by_pattern.h"

namespace kvx {
namespace {

constexpr std::string_view kErrorFile = "$TMP/erreur.tmp";
constexpr std::string_view kLogFile = "$TMP/kvxerror.prg";
constexpr std::string_view kJournalFile = "$TMP/journal";

// Width of the field into which a left-over erreur.tmp is read.
constexpr std::size_t kStoredNameLength = 150;

std::string_view trim_right(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// The first line of a left-over erreur.tmp, trimmed; "<unknown>" when it is blank or cannot be
// read. A file that cannot be opened is not read at all.
std::string stored_program_name() {
  std::string line;
  const int unit = free_unit();
  int code = 0;
  opensq(unit, kErrorFile, 1, code);
  if (code == 0 && numio::read_line(unit, line, numio::Check::status) != 0) line.clear();
  numio::close(unit, numio::Disposition::keep, numio::Check::status);
  std::string_view name = trim_right(std::string_view(line).substr(0, kStoredNameLength));
  return name.empty() ? std::string("<unknown>") : std::string(name);
}

[[noreturn]] void refuse_to_run() {
  numio::console_list({" A previous error has been detected. Previous program was:"});
  const std::string name = stored_program_name();
  numio::console_list({" - ", name});
  numio::program_stop();
}

void write_erreur_tmp() {
  const int unit = free_unit();
  int code = 0;
  opensq(unit, kErrorFile, 2, code);
  if (code != 0) {
    numio::console_list({program_identification()});
    numio::console_list({"Cannot open erreur.tmp"});
    // Nothing was done and no file is left: a host that reads only files must not take this
    // for a success.
    numio::program_stop(1);
  }
  numio::write_list(unit, {program_identification_trimmed()}, numio::Check::status);
  numio::close(unit, numio::Disposition::keep, numio::Check::status);
}

// The three report lines of fatal_error, as formatted records.
struct Report {
  std::string date;
  std::string number;
  std::string program;
};

Report build_report(int number, std::string_view text, const posix::LocalTime& t) {
  using numio::Format;
  Report r;
  r.date = Format()
               .i(t.day, 2)
               .lit("/")
               .i(t.month, 2)
               .lit("/")
               .i(t.year, 4)
               .lit(" - ")
               .i(t.hour, 2)
               .lit(":")
               .i(t.minute, 2)
               .lit(":")
               .i(t.second, 2)
               .str();
  r.number = Format().a(" Error number ").i(number, 4).a(" : ").a(trim_right(text)).str();
  r.program = Format().a(" in program : ").a(program_identification_trimmed()).str();
  return r;
}

// Opens kvxerror.prg for appending: its unit, or nothing after reporting the failure on the
// console.
std::optional<int> open_log() {
  const int unit = free_unit();
  int code = 0;
  open_text_file(unit, kLogFile, 3, code);
  if (code == 0) return unit;
  numio::console_list({" Error opening kvxerror.prg. ", code, unit});
  return std::nullopt;
}

}  // namespace

ErrorProtocolState::ErrorProtocolState() : clock(&os_local_time) { identification.fill(' '); }

ErrorProtocolState& error_protocol_state() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static ErrorProtocolState& state = *new ErrorProtocolState();
  return state;
}

void reset_error_protocol_for_tests() { error_protocol_state() = ErrorProtocolState(); }

void store_program_identification(std::string_view stamp) {
  auto& id = error_protocol_state().identification;
  id.fill(' ');
  stamp = trim_right(stamp).substr(0, id.size());
  std::copy(stamp.begin(), stamp.end(), id.begin());
}

std::string_view program_identification() {
  const auto& id = error_protocol_state().identification;
  return {id.data(), id.size()};
}

std::string_view program_identification_trimmed() { return trim_right(program_identification()); }

void init_error_protocol(int mode) {
  ErrorProtocolState& state = error_protocol_state();
  if (state.started) return;
  state.started = true;
  int ignored = 0;
  kfbdel(kJournalFile, ignored);
  if (mode != 1) {
    int exists = 0;
    check_file_exists(kErrorFile, exists);
    if (exists == 1) refuse_to_run();
  }
  write_erreur_tmp();
}

void end_error_protocol() {
  int ignored = 0;
  kfbdel(kErrorFile, ignored);
}

void finish_program() { end_error_protocol(); }

void set_program_name(int mode, std::string_view name) {
  store_program_identification(name);
  init_error_protocol(mode);
}

void fatal_no_memory() { fatal_error(kMemoryErrorNumber, "No more memory"); }

void fatal_error(int number, std::string_view text) {
  init_error_protocol(1);
  const posix::LocalTime now = error_protocol_state().clock();
  const Report report = build_report(number, text, now);
  numio::console_list({" *** The following error(s) occurred ***"});
  // The date line has no carriage control of its own: the added blank makes it show whole.
  numio::console_write(" " + report.date);
  numio::console_write(report.number);
  numio::console_write(report.program);
  if (const std::optional<int> unit = open_log()) {
    numio::write_line(*unit, report.date, numio::Check::status);
    numio::write_line(*unit, report.number, numio::Check::status);
    numio::write_line(*unit, report.program, numio::Check::status);
    numio::close(*unit, numio::Disposition::keep, numio::Check::status);
  }
  numio::program_stop();
}

void error_line(std::string_view text) {
  text = trim_right(text);
  numio::console_list({text});
  const std::optional<int> unit = open_log();
  if (!unit) return;
  numio::write_list(*unit, {text}, numio::Check::status);
  numio::close(*unit, numio::Disposition::keep, numio::Check::status);
}

}  // namespace kvx

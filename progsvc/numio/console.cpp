// The console (carriage control, deferred line end), the program stop and the run-time error
// line.
#include <cstdio>
#include <string>

#include "progsvc/numio/numeric_io_internal.h"
#include "services/base/exit_handlers.h"

namespace kvx::numio {
namespace detail {
namespace {

struct Console {
  bool pending = false;  // a record is shown and its line end not yet written
};

Console& console() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static Console& c = *new Console();
  return c;
}

// Ends the open console line and flushes stdout before writing to stderr, so that the error text
// follows the program's own output when both go to the same place. The process then ends with code
// 1.
[[noreturn]] void runtime_error(int number, const char* statement, std::string_view what) {
  console_end_line();
  std::fflush(stdout);
  std::string line = "\nrun-time error F" + std::to_string(number) + ": " + statement + "(";
  line.append(what);
  line += ")\n- ";
  line += error_message(number);
  line += "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  exit_process(1);
}

}  // namespace

// Clears the flag with the line end, so a second call writes nothing.
void console_end_line() {
  if (console().pending) {
    std::fputc('\n', stdout);
    console().pending = false;
  }
}

const char* error_message(int number) {
  switch (number) {
    case kErrRecordNumber:
      return "invalid record number or record length";
    case kErrUnitRange:
      return "unit number out of range";
    case kErrConnected:
      return "file already connected to another unit";
    case kErrAccess:
      return "access denied";
    case kErrExists:
      return "file already exists";
    case kErrMissing:
      return "file not found";
    case kErrTooMany:
      return "too many open files";
    case kErrStructure:
      return "invalid unformatted sequential file structure";
    case kErrEndOfFile:
      return "end of file encountered";
    case kErrPastRecord:
      return "attempt to read past end of record";
    case kErrRecordTooLong:
      return "record too long";
    case kErrNotOpen:
      return "unit not open";
    case kErrNoName:
      return "file name missing or blank";
    case kErrWrongKind:
      return "statement does not suit the access or form of the unit";
    case kErrRead:
      return "system read error";
    case kErrWrite:
      return "system write error";
    case kErrBadValue:
      return "invalid value in input";
    case kErrDelete:
      return "file could not be deleted";
    default:
      return "input/output error";
  }
}

namespace {

// Decides whether an outcome goes back to the caller or ends the program. Check::status returns
// everything, Check::eof only the end of file, and Check::content also the three errors that lie
// in the data read. A kErrRead under Check::content, for example, still stops the program.
bool returned(int outcome, Check check) {
  if (outcome == kIoOk || check == Check::status) return true;
  if (outcome == kIoEof) return check == Check::eof || check == Check::content;
  return check == Check::content &&
         (outcome == kErrStructure || outcome == kErrPastRecord || outcome == kErrBadValue);
}

}  // namespace

int finish_named(int outcome, Check check, const char* statement, std::string_view what) {
  if (returned(outcome, check)) return outcome;
  // kIoEof is an outcome, not an error number, so it is exchanged for the number that has a
  // message. Callers that get the outcome back still see kIoEof.
  runtime_error(outcome == kIoEof ? kErrEndOfFile : outcome, statement, what);
}

int finish(int outcome, Check check, const char* statement, int unit) {
  if (returned(outcome, check)) return outcome;
  // The unit may not be connected, as with kErrNotOpen, or may have no name; the error line then
  // shows its number instead.
  Unit* u = find_unit(unit);
  if (u != nullptr && !u->name.empty()) return finish_named(outcome, check, statement, u->name);
  return finish_named(outcome, check, statement, std::to_string(unit));
}

}  // namespace detail

// The first character controls the carriage and is not printed. The line end is owed until the
// next record, because only that record's control tells whether to advance or to overprint: " A"
// then " B" gives A, a line end and B, while " A" then "+B" gives A, a carriage return and B.
void console_write(std::string_view record) {
  detail::Console& c = detail::console();
  // An empty record counts as a blank control, so it still ends the open line and starts an empty
  // one.
  char control = record.empty() ? ' ' : record.front();
  if (!record.empty()) record.remove_prefix(1);
  switch (control) {
    case '+':
      if (c.pending) std::fputc('\r', stdout);
      break;
    case '0':
      if (c.pending) std::fputc('\n', stdout);
      std::fputc('\n', stdout);
      break;
    case '1':
      if (c.pending) std::fputc('\n', stdout);
      std::fputc('\f', stdout);
      break;
    // Any other character acts as a blank and is dropped as well.
    default:
      if (c.pending) std::fputc('\n', stdout);
      break;
  }
  std::fwrite(record.data(), 1, record.size(), stdout);
  c.pending = true;
  detail::ensure_exit_handler();
}

void program_stop(int exit_code) {
  detail::console_end_line();
  std::fputs("Stop - Program terminated.\n", stdout);
  exit_process(exit_code);
}

void stop_with_error(int number, std::string_view statement, std::string_view what) {
  // The copy gives the statement the terminating null that a string_view need not have; it lives
  // until the call ends.
  detail::runtime_error(number, std::string(statement).c_str(), what);
}

void reset_numio_for_tests() {
  close_all_units();
  // Dropped without writing the line end, so that the next test's output does not begin with it.
  detail::console().pending = false;
}

}  // namespace kvx::numio

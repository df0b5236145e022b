// The error protocol between the work-zone programs, and the numbered fatal error report.
//
// Three files of the temporary directory tell the host and the next program how a run went:
//   $TMP/erreur.tmp    exists while a program is inside its protected span, or after it died
//                      there; one line: a blank, the trimmed program identification, CR LF
//   $TMP/kvxerror.prg  append-only log; each fatal_error appends three lines
//   $TMP/journal       deleted at every start of the protocol
// A program stores its identification, calls init_error_protocol(0), works, calls
// end_error_protocol() and stops. Only the first init_error_protocol of a process acts (the
// started flag is never cleared), so a program that brackets several phases protects only the
// first one.
//
// Every stop here is the program stop of the numeric layer ("Stop - Program terminated.", exit
// code 0): the host tells a failed run by the files. The one exception is a start that cannot
// create erreur.tmp: it did nothing and left no file, so it ends with exit code 1 to keep a host
// that reads only files from taking it for a success.
//
// Report lines of fatal_error (console and log alike; the console shows the date line whole):
//   "DD/MM/YYYY - hh:mm:ss"         each two-digit field blank-padded (I2), the year I4
//   " Error number " NNNN " : " text    number in four columns (I4), text trimmed
//   " in program : " identification     trimmed
// The log holds them exactly so, each ended by CR LF.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "services/base/posix_layer.h"

namespace kvx {

// Length of the program identification field.
inline constexpr std::size_t kIdentificationLength = 80;

// The clock of the reports: one reading per report.
using ReportClock = posix::LocalTime (*)();

// The state of the protocol, one per process.
struct ErrorProtocolState {
  // The program identification: a module version stamp, blank-padded.
  std::array<char, kIdentificationLength> identification;
  // Set by the first init_error_protocol of the process and never cleared.
  bool started = false;
  // Where fatal_error reads the local time; tests set a fixed clock here.
  ReportClock clock;

  ErrorProtocolState();
};

ErrorProtocolState& error_protocol_state();
// A fresh state (identification blank, not started, the local clock); for tests.
void reset_error_protocol_for_tests();

// Blanks the identification and writes the stamp over it, its trailing blanks removed, at most
// kIdentificationLength characters. The main program stores its stamp first; some entry routines
// store their own module's stamp each time they are entered.
void store_program_identification(std::string_view stamp);
// The whole field (kIdentificationLength characters).
std::string_view program_identification();
// The field without its trailing blanks.
std::string_view program_identification_trimmed();

// Starts the protocol, once per process: deletes $TMP/journal; unless mode is 1, refuses to run
// (console report and stop) when $TMP/erreur.tmp exists; then writes a new erreur.tmp.
void init_error_protocol(int mode);
// Normal end: deletes $TMP/erreur.tmp. The started flag stays set.
void end_error_protocol();
void finish_program();
// store_program_identification(name), then init_error_protocol(mode).
void set_program_name(int mode, std::string_view name);

// Numbered fatal error: starts the protocol with mode 1 when the process has not started it,
// writes the report to the console and appends it to kvxerror.prg, then stops. erreur.tmp stays.
[[noreturn]] void fatal_error(int number, std::string_view text);

// Error number of the capacity overflows and memory failures of the work-zone programs.
inline constexpr int kMemoryErrorNumber = 100;
// A failed allocation of a work-zone program (a std::bad_alloc caught by its main): fatal error
// kMemoryErrorNumber with the text "No more memory", so that the host finds erreur.tmp and the
// report instead of a crash.
[[noreturn]] void fatal_no_memory();
// Prints the trimmed text as a list-directed console record and appends it as a list-directed
// record to kvxerror.prg.
void error_line(std::string_view text);

}  // namespace kvx

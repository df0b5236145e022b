// Opening text files and unformatted sequential files by a file-name pattern.
//
// Every name goes through the name resolver (variables such as $TMP, search paths written
// ?PATH/name) into an expanded name of at most kExpandedNameLength characters; messages show
// its first kMessageNameLength characters.
//
// Open modes of opensq: 1 read an existing file, 2 write a new file (an existing one is deleted
// first), 3 append (a missing file is created). A negative mode is the same mode with every
// failure fatal. Error codes:
//   0  open and positioned
//   1  the open failed, or the expanded name is blank in mode 2 or 3
//   2  mode 2: the existing file could not be deleted
//   3  mode 1: the file does not exist, or the expanded name is blank
//   4  mode 3: positioning at the end failed
//   5  mode 1 or 2: rewinding failed
// With a mode of 0 or more every failure is a code and the unit is left closed. With a negative
// mode a failure is the fatal message
//   routine "opensq", text "Fichier " + name + " iomode= " + mode + ", err= " + code.
// A mode whose absolute value is not 1, 2 or 3 is always fatal:
//   routine "opensq(" + name + ")", text "mode=" + mode.
#pragma once

#include <cstddef>
#include <string_view>

#include "progsvc/numio/numeric_io.h"

namespace kvx {

inline constexpr std::size_t kExpandedNameLength = 200;
inline constexpr std::size_t kMessageNameLength = 64;

// A formatted sequential file open on the unit, positioned by the mode, or an error code.
void opensq(int unit, std::string_view name, int mode, int& code);
// The same as opensq.
void open_text_file(int unit, std::string_view name, int mode, int& code);

// The lowest unit number from 3 upward that is not open; -1 when an inquiry fails.
int free_unit();

// exists = 1 when the resolver finds the file (status 0), else 0.
void check_file_exists(std::string_view name, int& exists);

// An unformatted sequential file on the unit. status receives the resolver's status for the
// name (0 when the file exists). Mode 2 deletes the file and creates it again (a failure ends
// the program with the run-time error line); any other mode opens an existing file at its start
// and opens nothing when status is not 0.
void open_unformatted(int unit, std::string_view name, int mode, int& status);

// Opens an input that a status-returning open could not open: the open is repeated with status
// OLD, which the numeric layer refuses with the run-time error line naming the file (error
// 6416, exit code 1, erreur.tmp left). Should the file have appeared in between, it is simply
// open. Every program that must stop on a missing input calls this, so that a later statement
// never meets a unit that is not open.
void open_old_or_stop(int unit, std::string_view pattern, numio::Form form,
                      numio::Access access = numio::Access::sequential, int record_length = 0);

// Sets the value 960.
void get_constant_960(int& value);

}  // namespace kvx

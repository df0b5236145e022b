// Variables, search paths and the temporary directory.
//
// $NAME and ?NAME of file names are answered here. Both come from the process environment first
// (?NAME from the variable NAMEPATH) and otherwise from the environment list: a message store
// built on first need from the configuration chain:
//   1. $KVXHOME/config/environ.cfg (KVXHOME from the process environment; the file must exist);
//      then LINUX = 1 and PC = 1 are set in its section var;
//   2. environ.cfg of the last entry of the search path ENV that is not the home directory;
//   3. ENV expanded again (the second file may change it), and the environ.cfg of its remaining
//      entries merged from the last to the first, the trailing entries that name the home file
//      or the second file left out.
// Later merges win: the first ENV entry has the last word, and the process environment
// overrides every file. Section var holds variables, section path holds search paths
// (directory lists separated by blanks, commas or semicolons).
//
// TMP is never read from the environment or the configuration: it is KVXTMPDIR when set, else
// $KVXTMP/<zone number>, the number kept in $KVXZONE/workzone.num (first line, trailing blanks
// cut). A zone without one draws the next number from the counter file $KVXCONF/workzone.num
// (else $KVXHOME/client/kvxconf/workzone.num), written as eight lower-case hexadecimal digits
// and a newline; the counter is read, increased and rewritten under an exclusive lock and the
// zone file is created exclusively, so programs starting at the same moment draw distinct
// numbers. The directory is created when missing.
#pragma once

#include <optional>
#include <string>

#include "services/base/status.h"
#include "services/names/message_store.h"

namespace kvx {

// Value of $NAME: TMP as above; otherwise the process environment (an empty value counts), else
// key NAME of section var of the environment list, trailing blanks cut.
std::optional<std::string> get_variable(const std::string& name);
// Value of ?NAME: the process variable NAMEPATH, else key NAME of section path.
std::optional<std::string> get_path(const std::string& name);

// Where a value came from, for traces: "from environment", "from environment variable
// KVXTMPDIR", "from environment 'NAMEPATH'", or the origin of the configuration line.
Status variable_origin(std::string& out, const std::string& name, const std::string& value);
Status path_origin(std::string& out, const std::string& name, const std::string& value);

// Builds the environment list (done by the lookups on first need). Faults are fatal texts.
void load_environment();
// The environment list, null until loaded.
const MessageStore* environment_list();

// Merges `file_name` from the directory of every entry of `dir_list` (both expanded first) into
// the store, from the last entry to the first; a new empty store when nothing was loaded.
StorePtr load_along_dirs(StorePtr store, const std::string& dir_list, const std::string& file_name);

// The file-names list: `file_name` merged along `dir_list`. An empty name does nothing; 0 or -1.
Status load_names_file(const std::string& file_name, const std::string& dir_list);
// The extra list: <directory>/<file_name> resolved and merged into it; 0 or -1.
Status load_extra_file(const std::string& file_name, const std::string& directory);
std::optional<std::string> get_file_name_key(const std::string& section, const std::string& key);
std::optional<std::string> get_extra_item(const std::string& section, int index);
std::optional<std::string> get_extra_key(const std::string& section, const std::string& key);

// Each releases its store, so that the next need loads it again.
Status release_environment();
Status release_file_names();
Status release_extra();

// Forgets every store and the temporary directory, for tests.
void reset_environment_for_tests();

}  // namespace kvx

/*
 * Answers lookups of variables and search paths from the process environment first and from a
 * merged configuration list second. The list is built on the first lookup that the process
 * environment cannot answer: the home file, a second file and the rest of the search path are
 * merged, later merges overriding earlier ones. Building it needs lookups itself, so a flag in the
 * shared state stops recursion and a raw pointer shows them the half-built list. Two further lists
 * are filled by explicit loads, and their readers find nothing before that.
 */
#include "services/names/environment.h"

#include <vector>

#include "services/base/posix_layer.h"
#include "services/base/text_field.h"
#include "services/names/environment_internal.h"
#include "services/names/name_expansion.h"
#include "services/names/name_resolver.h"

namespace kvx {
namespace {

struct EnvironmentState {
  StorePtr environment;
  StorePtr file_names;
  StorePtr extra;
  std::string tmp;  // the temporary directory once derived
  bool loading = false;
  // While the environment list is being built it is out of `environment`; lookups see it here
  // (null while the home file itself is read: its conditions see the process environment only).
  MessageStore* building = nullptr;
};

EnvironmentState& state() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static EnvironmentState& s = *new EnvironmentState();
  return s;
}

const MessageStore* visible_list() {
  EnvironmentState& s = state();
  return s.loading ? s.building : s.environment.get();
}

std::optional<std::string> list_value(const char* section, const std::string& key) {
  const MessageStore* list = visible_list();
  std::optional<std::string> v = get_value(list, find_section(list, section), key);
  if (!v) return std::nullopt;
  return std::string(field::text_of(*v));
}

// Dropping the trailing separator makes /h and /h/ both yield /h/environ.cfg; build_environment
// compares these paths as plain strings to recognise files already read.
std::string file_in(const std::string& entry, const std::string& file_name) {
  return std::string(field::drop_trailing_separator(entry)) + "/" + file_name;
}

VariableLookup condition_lookup() {
  return [](const std::string& name) { return get_variable(name); };
}

// Merges file_name from every entry, last to first (no further expansion).
StorePtr merge_along(StorePtr store, const std::vector<std::string>& entries,
                     const std::string& file_name) {
  // The test runs before the decrement, so the unsigned index cannot wrap and an empty list
  // returns the store unchanged. For A;B it merges B, then A, so A wins.
  for (std::size_t k = entries.size(); k-- > 0;) {
    store = load_messages(std::move(store), file_in(entries[k], file_name), condition_lookup());
  }
  return store;
}

std::string expanded_env_list() {
  std::string list = "?ENV";
  if (normalise_name(list, kEnvironNameField) != KF_OK)
    kvx_fatal("Error loading 'environ.cfg' files\n");
  return std::string(field::text_of(list));
}

// Merges one file into the environment list, which stays visible to the file's conditions.
void merge_into_environment(const std::string& file) {
  EnvironmentState& s = state();
  // The raw pointer is taken before the move, because the move empties s.environment while the
  // conditions of the file still need the earlier values.
  s.building = s.environment.get();
  s.environment = load_messages(std::move(s.environment), file, condition_lookup());
}

void build_environment() {
  EnvironmentState& s = state();
  std::optional<std::string> home = posix::get_env("KVXHOME");
  if (!home) kvx_fatal("The environment variable 'KVXHOME' is not defined\n");
  const std::string home_file = file_in(*home, "config/environ.cfg");
  kvx_trace(("loading configuration file '" + home_file + "'").c_str());
  s.environment = load_messages(nullptr, home_file, condition_lookup());
  if (!s.environment) kvx_fatal(("Error loading '" + home_file + "'\n").c_str());
  s.building = s.environment.get();

  // With the mode at 0 merge_parameter stores the two items without kItemProgramSet. Their origin
  // still reads as set by program, since set_parameter passes origin -1.
  int mode = set_program_mode(0);
  int var = find_section(s.environment.get(), "var");
  if (var >= 0) {
    set_parameter(s.environment.get(), var, "LINUX = 1");
    set_parameter(s.environment.get(), var, "PC = 1");
  }
  set_program_mode(mode);

  std::vector<std::string> entries = field::list_entries(expanded_env_list());
  // Trailing entries that name the home file are passed over: for A;home the count drops from 2 to
  // 1 and A supplies the second file. Zero left means nothing more to merge.
  std::size_t k = entries.size();
  while (k > 0 && file_in(entries[k - 1], "environ.cfg") == home_file) --k;
  if (k == 0) return;
  const std::string second_file = file_in(entries[k - 1], "environ.cfg");
  kvx_trace(("loading configuration file '" + second_file + "'").c_str());
  merge_into_environment(second_file);

  entries = field::list_entries(expanded_env_list());
  k = entries.size();
  // For A;home;B with B as the second file, k goes from 3 to 1 and only A remains. The loop stops
  // at the first other entry, so home;A;B keeps A and home, and home is merged again after A.
  while (k > 0) {
    std::string f = file_in(entries[k - 1], "environ.cfg");
    if (f != home_file && f != second_file) break;
    --k;
  }
  entries.resize(k);
  s.building = s.environment.get();
  s.environment = merge_along(std::move(s.environment), entries, "environ.cfg");
}

class ProcessNames : public NameSource {
 public:
  std::optional<std::string> variable(const std::string& name) override {
    return get_variable(name);
  }
  std::optional<std::string> path(const std::string& name) override { return get_path(name); }
  std::string variable_origin(const std::string& name, const std::string& value) override {
    std::string out;
    kvx::variable_origin(out, name, value);
    return out;
  }
  std::string path_origin(const std::string& name, const std::string& value) override {
    std::string out;
    kvx::path_origin(out, name, value);
    return out;
  }
};

// A value whose text held a '+' comes back with item -1, which item_origin reports as set by
// program.
Status list_origin(std::string& out, const char* section, const std::string& key) {
  const MessageStore* list = visible_list();
  std::optional<StoreValue> v = find_value(list, find_section(list, section), key);
  if (!v) {
    out.clear();
    return KF_FAIL;
  }
  return item_origin(out, list, v->item);
}

}  // namespace

NameSource& process_names() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static ProcessNames& names = *new ProcessNames();
  return names;
}

std::optional<std::string> get_variable(const std::string& name) {
  if (name == "TMP") return temporary_directory(state().tmp);
  if (std::optional<std::string> v = posix::get_env(name)) return v;
  // The loading test breaks a cycle: conditions in the files call back into here during a build,
  // and without the test such a call would start another build.
  if (!state().environment && !state().loading) load_environment();
  return list_value("var", name);
}

std::optional<std::string> get_path(const std::string& name) {
  if (std::optional<std::string> v = posix::get_env(name + "PATH")) return v;
  if (!state().environment && !state().loading) load_environment();
  return list_value("path", name);
}

// Loads nothing, so call it after get_variable: before a load, a name known only from the files
// gives KF_FAIL and an empty text.
Status variable_origin(std::string& out, const std::string& name, const std::string&) {
  out.clear();
  if (name == "TMP") {
    if (!posix::get_env("KVXTMPDIR")) return KF_FAIL;
    out = "from environment variable KVXTMPDIR";
    return KF_OK;
  }
  if (posix::get_env(name)) {
    out = "from environment";
    return KF_OK;
  }
  return list_origin(out, "var", name);
}

Status path_origin(std::string& out, const std::string& name, const std::string&) {
  if (posix::get_env(name + "PATH")) {
    out = "from environment '" + name + "PATH'";
    return KF_OK;
  }
  return list_origin(out, "path", name);
}

void load_environment() {
  EnvironmentState& s = state();
  kvx_trace("LOADING ENVIRONMENT FILES ....");
  int verbose = set_verbose(0);
  // Both must be set before the build: the flag keeps nested lookups from starting another one,
  // and the null pointer hides an earlier list from the home file's conditions.
  s.loading = true;
  s.building = nullptr;
  build_environment();
  s.loading = false;
  s.building = nullptr;
  set_verbose(verbose);
  kvx_trace("LOADING ENVIRONMENT FILES ....done.");
}

const MessageStore* environment_list() { return state().environment.get(); }

StorePtr load_along_dirs(StorePtr store, const std::string& dir_list,
                         const std::string& file_name) {
  std::string list = dir_list;
  std::string name = file_name;
  normalise_name(list, kEnvironNameField);
  normalise_name(name, kEnvironNameField);
  store = merge_along(std::move(store), field::list_entries(field::text_of(list)),
                      std::string(field::text_of(name)));
  if (!store) store = new_store();
  return store;
}

Status load_names_file(const std::string& file_name, const std::string& dir_list) {
  if (file_name.empty()) return KF_OK;
  std::string name = file_name;
  std::string list = dir_list;
  // Both expansions come before the store is moved, so a failure here leaves the list from earlier
  // calls as it was.
  if (normalise_name(name, kEnvironNameField) != KF_OK) return KF_FAIL;
  if (normalise_name(list, kEnvironNameField) != KF_OK) return KF_FAIL;
  EnvironmentState& s = state();
  s.file_names = merge_along(std::move(s.file_names), field::list_entries(list), name);
  if (!s.file_names) s.file_names = new_store();
  return s.file_names ? KF_OK : KF_FAIL;
}

Status load_extra_file(const std::string& file_name, const std::string& directory) {
  // Counts the slash and a terminating zero: with a field of 384, directory and name together may
  // have at most 382 characters.
  if (directory.size() + 1 + file_name.size() + 1 > kEnvironNameField) return KF_FAIL;
  std::string resolved;
  if (resolve_name(directory + "/" + file_name, resolved, kEnvironNameField - 1) != KF_OK)
    return KF_FAIL;
  EnvironmentState& s = state();
  s.extra = load_messages(std::move(s.extra), resolved, condition_lookup());
  return s.extra ? KF_OK : KF_FAIL;
}

std::optional<std::string> get_file_name_key(const std::string& section, const std::string& key) {
  const MessageStore* list = state().file_names.get();
  return get_value(list, find_section(list, section), key);
}

// Returns the stored text with its key and any coded '+' reference, whereas get_extra_key returns
// the bare value with references resolved. A removed item reads as an empty string.
std::optional<std::string> get_extra_item(const std::string& section, int index) {
  const MessageStore* list = state().extra.get();
  return get_store_item(list, find_section(list, section), index);
}

std::optional<std::string> get_extra_key(const std::string& section, const std::string& key) {
  const MessageStore* list = state().extra.get();
  return get_value(list, find_section(list, section), key);
}

// The move leaves null behind. The next lookup that needs the environment list loads it again, but
// the other two stay empty until their load function is called. Pointers from environment_list
// become invalid.
Status release_environment() { return free_store(std::move(state().environment)); }
Status release_file_names() { return free_store(std::move(state().file_names)); }
Status release_extra() { return free_store(std::move(state().extra)); }

void reset_environment_for_tests() {
  EnvironmentState& s = state();
  s.environment.reset();
  s.file_names.reset();
  s.extra.reset();
  s.tmp.clear();
  s.loading = false;
  s.building = nullptr;
}

}  // namespace kvx

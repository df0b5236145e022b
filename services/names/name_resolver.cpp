/*
 * Finds the file that a pattern stands for, and offers directory listings and existence tests on
 * blank-padded fields. Either resolve splits the pattern into a directory list and a name for
 * search, or it expands the whole text and tests that one file; its callers differ in the room
 * they allow and in the plain flag. The listing functions share the caller's DirListingPtr:
 * dirlist_open_f fills it, counting and stepping need it filled, and it is emptied by
 * dirlist_close_f or by stepping past the last entry.
 */
#include "services/names/name_resolver.h"

#include "services/base/text_field.h"

namespace kvx {
namespace {

// Searches along the list; results longer than `max_len` characters do not fit.
Status search(std::string_view path_list, std::string& name, std::size_t field_len,
              std::size_t max_len, NameSource& names) {
  if (field::text_of(path_list).size() > kSearchListMax) return KF_TOOLONG;
  // Here KF_UNDEFINED stops the work too, unlike in expansion itself; name then already holds the
  // text with the replacement in it.
  Status status = normalise_name(name, field_len, names);
  if (status != KF_OK) return status;
  std::string list(field::text_of(path_list));
  status = normalise_name(list, kSearchListField, names);
  if (status != KF_OK) return status;
  kvx_trace(("SEARCHING for '" + name + "' in '" + field::shown(list) + "'").c_str());

  std::vector<std::string> entries = field::list_entries(list);
  std::string first;
  for (const std::string& entry : entries) {
    std::string candidate = std::string(field::drop_trailing_separator(entry)) + "/" + name;
    // A candidate that is too long ends the search, and the entries after it are not tried.
    if (candidate.size() > max_len) return KF_SMALL;
    if (file_exists(candidate)) {
      kvx_trace(("  -'" + candidate + "' -> Exists").c_str());
      name = candidate;
      return KF_OK;
    }
    kvx_trace(("  -'" + candidate + "' -> Not found").c_str());
    // Kept for when nothing is found: name then returns the path in the first directory. A
    // candidate holds at least a '/', so an empty first means that none was stored yet.
    if (first.empty()) first = candidate;
  }
  if (!entries.empty()) name = first;
  return KF_NOFILE;
}

// The resolver over a field of `field_len` characters. `out` holds the field's text on entry
// and receives the result.
Status resolve(std::string_view pattern, std::string& out, std::size_t field_len,
               std::size_t max_len, bool plain, NameSource& names) {
  const std::string_view text = field::text_of(pattern);
  if (text.size() > (plain ? kResolvePlainMax : kResolveMax)) return KF_TOOLONG;

  // The separator that follows the last component holding a '?', if any component follows.
  std::size_t split = std::string_view::npos;
  // In "?A/b/?CFG/d/e.dat" the last '?' starts ?CFG, and the '/' after it splits the text into the
  // list "?A/b/?CFG" and the name "d/e.dat". "?CFG" alone has no separator after it and is not
  // split.
  std::size_t question = text.rfind('?');
  if (question != std::string_view::npos) {
    std::size_t sep = text.find_first_of("/\\", question);
    if (sep != std::string_view::npos) split = sep;
  }
  if (split != std::string_view::npos) {
    std::string_view name = text.substr(split + 1);
    if (name.size() > max_len) return KF_SMALL;
    // The pattern must not be a view of out: its list part is still read after this assignment.
    out = std::string(name);
    return search(text.substr(0, split), out, field_len, max_len, names);
  }

  if (plain && question != std::string_view::npos) return KF_UNRESOLVED;
  if (text.size() > field_len) return KF_SMALL;
  out = std::string(text);
  Status status = normalise_name(out, field_len, names);
  // With plain set, an expansion status other than KF_OK wins and the file is not looked for.
  // Otherwise the file decides: a missing one gives KF_NOFILE even after KF_UNDEFINED, and an
  // existing one passes the expansion status on.
  if (plain) return status == KF_OK && !file_exists(out) ? KF_NOFILE : status;
  return file_exists(out) ? status : KF_NOFILE;
}

}  // namespace

Status search_path(std::string_view path_list, std::string& name, std::size_t field_len,
                   NameSource& names) {
  return search(path_list, name, field_len, field_len, names);
}

Status resolve_name(std::string_view pattern, std::string& out, std::size_t buffer_len,
                    NameSource& names) {
  out = std::string(field::text_of(pattern));
  std::size_t room = buffer_len > 0 ? buffer_len - 1 : 0;
  return resolve(pattern, out, buffer_len, room, true, names);
}

Status resolve_name_field(std::string_view pattern, std::string& out, std::size_t field_len,
                          NameSource& names) {
  return resolve(pattern, out, field_len, field_len, false, names);
}

void resolve_name_f(std::string_view pattern, std::span<char> out, int& status) {
  std::string pattern_copy(pattern);  // the two fields may be the same buffer
  // The old text of the field is written back when resolve fails before it has set a result, as
  // with KF_TOOLONG.
  std::string result(field::text_of(std::string_view(out.data(), out.size())));
  status = resolve(pattern_copy, result, out.size(), out.size(), false, process_names());
  field::fill(out, result);
}

void dirlist_open_f(DirListingPtr& handle, std::string_view pattern, int& status) {
  // An earlier listing is given up first, so the handle is empty after a failure.
  handle.reset();
  std::string text(field::text_of(pattern));
  if (text.size() > kListingField) {
    status = KF_SMALL;
    return;
  }
  status = normalise_name(text, kListingField);
  if (status != KF_OK) return;
  handle = dirlist_open(text);
  status = handle ? KF_OK : KF_NOFILE;
}

void dirlist_count_f(const DirListingPtr& handle, int& count, int& status) {
  if (!handle) {
    count = 0;
    status = KF_NOTOPEN;
    return;
  }
  count = dirlist_count(handle.get());
  status = KF_OK;
}

void dirlist_next_f(DirListingPtr& handle, std::span<char> name, int& status) {
  if (!handle) {
    status = KF_NOTOPEN;
    return;
  }
  const char* next = dirlist_next(handle.get());
  if (next == nullptr) {
    // Stepping past the last entry closes the listing, so a loop that runs to the end needs no
    // dirlist_close_f; that call would return KF_NOTOPEN.
    dirlist_free(std::move(handle));
    handle.reset();
    field::fill(name, "");
    status = KF_NOTOPEN;
    return;
  }
  std::string_view text(next);
  if (text.size() > name.size()) {
    // The handle stays open after a name that does not fit, so the caller can go on stepping.
    field::fill(name, "");
    status = KF_SMALL;
    return;
  }
  field::fill(name, text);
  status = KF_OK;
}

void dirlist_close_f(DirListingPtr& handle, int& status) {
  if (!handle) {
    status = KF_NOTOPEN;
    return;
  }
  dirlist_free(std::move(handle));
  handle.reset();
  status = KF_OK;
}

void file_exists_f(std::string_view name, int& status) {
  std::string text(field::text_of(name));
  if (text.size() >= kListingField) {
    status = KF_SMALL;
    return;
  }
  status = normalise_name(text, kListingField);
  if (status != KF_OK) return;
  status = file_exists(text) ? KF_OK : KF_NOFILE;
}

void current_dir_name_f(std::span<char> name, int& status) {
  std::string dir;
  std::optional<std::string> last = current_dir_name(dir);
  if (!last) {
    field::fill(name, "");
    status = KF_NOFILE;
    return;
  }
  // A name that is too long leaves the field as it was, whereas a missing one blanks it.
  if (last->size() > name.size()) {
    status = KF_SMALL;
    return;
  }
  field::fill(name, *last);
  status = KF_OK;
}

}  // namespace kvx

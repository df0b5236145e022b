// The name resolver, the search along directory lists and the by-reference listing calls.
//
// The resolver is the one routine through which every file-name pattern of the work-zone
// programs becomes a file name. The pattern is split at its last path component holding a '?':
// when further components follow, everything before the separator after it is a directory list
// (the path list) and the rest the file name, which is searched along the list. So ?CFG/pauser.dat
// searches pauser.dat along ?CFG, and $KVXHOME/?TXT/sub/texte.fr searches sub/texte.fr along
// $KVXHOME/?TXT. Any other pattern is expanded and normalised.
//
// Statuses: 0 the file exists; KF_NOFILE (-21) it does not (the name is still given: callers
// that create a file create it in the first directory of the list); KF_UNDEFINED (-43) a name
// was undefined and its replacement used; KF_SMALL (-32) no room; KF_SYNTAX (-31) a missing
// bracket; KF_TOOLONG (-42) the pattern is too long; KF_UNRESOLVED (-44) the plain form's
// pattern ends in a component with '?'.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "services/base/status.h"
#include "services/names/directories.h"
#include "services/names/name_expansion.h"

namespace kvx {

// Longest pattern the resolver takes: 383 characters (381 for the plain form).
inline constexpr std::size_t kResolveMax = 383;
inline constexpr std::size_t kResolvePlainMax = 381;
// Longest directory list given to a search, and the field its expansion gets.
inline constexpr std::size_t kSearchListMax = 384;
inline constexpr std::size_t kSearchListField = 768;
// Field of the file-exists test and of the listing pattern of the by-reference forms.
inline constexpr std::size_t kListingField = 128;

// Searches `name` (expanded and normalised in a field of `field_len` first) along the directory
// list `path_list`. On success `name` is the file found; otherwise the candidate in the first
// directory of the list (the expanded name when the list is empty) and KF_NOFILE.
Status search_path(std::string_view path_list, std::string& name, std::size_t field_len,
                   NameSource& names = process_names());

// The plain resolver: `out` receives the name (at most buffer_len - 1 characters).
Status resolve_name(std::string_view pattern, std::string& out, std::size_t buffer_len,
                    NameSource& names = process_names());
// By reference: the result blank-padded in `out`.
void resolve_name_f(std::string_view pattern, std::span<char> out, int& status);
// As resolve_name_f with the names given.
Status resolve_name_field(std::string_view pattern, std::string& out, std::size_t field_len,
                          NameSource& names);

// By-reference listing calls. The pattern is expanded and normalised in 128 characters first.
// Status 0, or KF_NOFILE when no listing could be made (or the expansion status).
void dirlist_open_f(DirListingPtr& handle, std::string_view pattern, int& status);
// No listing: count 0 and KF_NOTOPEN.
void dirlist_count_f(const DirListingPtr& handle, int& count, int& status);
// The next name, blank-padded; KF_SMALL with a blank field for a name longer than the field (the
// listing moves on); at the end the listing is freed, the field blanked, KF_NOTOPEN.
void dirlist_next_f(DirListingPtr& handle, std::span<char> name, int& status);
void dirlist_close_f(DirListingPtr& handle, int& status);
// 0 when the expanded name exists, KF_NOFILE when not, KF_SMALL for a name of 128 characters or
// more, or the expansion status.
void file_exists_f(std::string_view name, int& status);
// The last component of the current directory, blank-padded; KF_NOFILE when it cannot be had,
// KF_SMALL when it does not fit.
void current_dir_name_f(std::span<char> name, int& status);

}  // namespace kvx

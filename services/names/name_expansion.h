// Name expansion: $NAME and ?NAME in file-name patterns.
//
// A pattern such as $TMP/niveau.dat or ?CFG/pauser.dat is expanded against a field of length L:
// the result has room for L - 1 characters. Name forms, read left to right:
//   "$$" -> '$' and "??" -> '?' (the character produced is not examined again);
//   $NAME, $(NAME), ${NAME}  the value of variable NAME;
//   ?NAME, ?(NAME), ?{NAME}  the value of search path NAME (a directory list);
//   a bare name after '$' ends before the first of "$/\ .,;{()}", after '?' before the first of
//   "?/\ .,;{()}"; a bracketed name runs to the first closing bracket (brackets do not nest);
//   every other character is copied.
// A value holding '$' or '?' is expanded again, in the room left. An undefined name gives a
// message, status KF_UNDEFINED (-43), and a replacement text: the value of KVXNULL with its
// first '$' replaced by the name (unchanged when it holds none), else "Undefined_<name>";
// expansion goes on. Any other failure (KF_SYNTAX -31 for a missing closing bracket or a value
// nested too deeply, KF_SMALL -32 for no room) stops and leaves the text unchanged.
//
// Normalisation (after expansion) writes every run of '/' and '\' as one '/', a "." segment
// directly after a separator being swallowed with it: a//b, a/./b and a\.\/b give a/b; ./a and
// a/../b stay as they are.
//
// The std::string forms work on the text of a field (trailing bytes 0 to 32 are not part of it)
// and return the text without padding. The by-reference forms (_f) take blank-padded fields.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "services/base/status.h"

namespace kvx {

// Where expansion takes the values of names, and the origin texts its traces show.
class NameSource {
 public:
  virtual ~NameSource() = default;
  virtual std::optional<std::string> variable(const std::string& name) = 0;
  virtual std::optional<std::string> path(const std::string& name) = 0;
  // "from environment", "from '<file>' line <n>", ... (may be empty).
  virtual std::string variable_origin(const std::string& name, const std::string& value) = 0;
  virtual std::string path_origin(const std::string& name, const std::string& value) = 0;
};

// The names of this process: the process environment, then the configuration chain, with the
// temporary directory as TMP (the environment module).
NameSource& process_names();

// Nesting depth at which a value that keeps naming further values (such as a variable whose
// value refers back to itself) stops with KF_SYNTAX.
inline constexpr int kMaxExpansionDepth = 16;

// Expands `text` within a field of length `field_len`. Status 0, -31, -32 or -43.
Status expchaine(std::string& text, std::size_t field_len, NameSource& names = process_names());
// As expchaine, for a NUL-terminated text in a buffer of `buffer_len` bytes.
Status expchaine_str(std::string& text, std::size_t buffer_len,
                     NameSource& names = process_names());
// Expansion, then (on 0 or -43) separator normalisation.
Status normalise_name(std::string& text, std::size_t field_len,
                      NameSource& names = process_names());
// As normalise_name for a buffer of `buffer_len` bytes; KF_TOOLONG when the text already has
// buffer_len - 1 characters or more.
Status normalise_name_str(std::string& text, std::size_t buffer_len,
                          NameSource& names = process_names());

// Separator normalisation alone.
std::string normalise_separators(std::string_view text);

// By-reference forms: the input field's text is copied into the output field (KF_SMALL when it
// does not fit), which is then expanded (normalised) in place and left blank-padded. The two
// fields may be the same buffer.
void expchaine_f(std::string_view input, std::span<char> output, int& status);
void normalise_name_f(std::string_view input, std::span<char> output, int& status);

}  // namespace kvx

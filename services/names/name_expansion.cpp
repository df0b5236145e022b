/*
 * Replaces '$' and '?' names in a text by values from a NameSource, and folds runs of path
 * separators. The public functions run one Expander over the text; expand copies plain characters
 * and hands each name to substitute, which calls expand again for a value that holds further
 * names. The result grows in a separate string and is assigned back only on KF_OK or KF_UNDEFINED,
 * which is how a failing text stays unchanged. Normalisation comes after expansion, so separators
 * brought in by values are folded as well.
 */
#include "services/names/name_expansion.h"

#include <string>

#include "services/base/older_wording.h"
#include "services/base/text_field.h"

namespace kvx {
namespace {

// '?' is missing here and '$' in the set below: "$A$A" holds two names, while "$A?x/y" asks for
// one variable called "A?x".
constexpr std::string_view kVariableEnd = "$/\\ .,;{()}";
constexpr std::string_view kPathEnd = "?/\\ .,;{()}";

// One expansion run over a text; levels below the first expand substituted values.
class Expander {
 public:
  explicit Expander(NameSource& names) : names_(names) {}

  // Expands `input` as a field of length `field_len` into `out`.
  Status expand(std::string_view input, std::size_t field_len, std::string& out, int depth) {
    // The test for 0 keeps the subtraction from wrapping round. The size of out stays within room
    // throughout, and substitute relies on that when it subtracts the two.
    const std::size_t room = field_len > 0 ? field_len - 1 : 0;
    Status status = KF_OK;
    out.clear();
    std::size_t i = 0;
    while (i < input.size()) {
      char c = input[i];
      if (c != '$' && c != '?') {
        if (out.size() >= room) return KF_SMALL;
        out += c;
        ++i;
        continue;
      }
      if (i + 1 < input.size() && input[i + 1] == c) {
        if (out.size() >= room) {
          no_room_for_escape(c, input);
          return KF_SMALL;
        }
        out += c;
        i += 2;
        continue;
      }
      // An undefined name comes back as KF_OK with status set to KF_UNDEFINED, so the loop goes on
      // and the status outlasts later names that are found.
      Status s = substitute(c == '$', input, i, room, out, depth, status);
      if (s != KF_OK) return s;
    }
    return status;
  }

 private:
  // Substitutes the name that starts at input[i] ('$' or '?'), advancing i past it.
  Status substitute(bool variable, std::string_view input, std::size_t& i, std::size_t room,
                    std::string& out, int depth, Status& status) {
    std::size_t j = i + 1;
    std::string name;
    std::size_t next;
    if (j < input.size() && (input[j] == '(' || input[j] == '{')) {
      char close = input[j] == '(' ? ')' : '}';
      std::size_t k = input.find(close, j + 1);
      if (k == std::string_view::npos) {
        kvx_trace((" expchaine(" + field::shown(input) + ") : syntax error !").c_str());
        return KF_SYNTAX;
      }
      name = std::string(input.substr(j + 1, k - j - 1));
      next = k + 1;
    } else {
      // A '$' or '?' at the very end, or right before an end character, gives an empty name, which
      // is looked up like any other.
      std::size_t k = input.find_first_of(variable ? kVariableEnd : kPathEnd, j);
      if (k == std::string_view::npos) k = input.size();
      name = std::string(input.substr(j, k - j));
      next = k;
    }

    std::string value;
    std::optional<std::string> found = variable ? names_.variable(name) : names_.path(name);
    if (found) {
      value = *found;
      std::string origin =
          variable ? names_.variable_origin(name, value) : names_.path_origin(name, value);
      kvx_trace(("  - " + name + " = '" + field::shown(value) + "' " + origin).c_str());
    } else {
      kvx_message(
          ((variable ? "Undefined variable : '$" : "Undefined path : '?") + name + "'").c_str());
      status = KF_UNDEFINED;
      // The replacement goes the same way as a found value, so it is checked for room and expanded
      // too: "$B?x/y" first gives "Undefined_B?x", then ?x is undefined as well, and the result is
      // "Undefined_BUndefined_x/y".
      value = replacement(name);
    }

    const std::size_t left = room - out.size();
    // The value is measured before its own names are expanded, so a long value is refused even if
    // it would shrink.
    if (value.size() > left) {
      std::string text = " expchaine(" + field::shown(input) + ") : buffer";
      if (variable) {
        kvx_trace((text + " is too small !").c_str());
      } else {
        kvx_message((text + " too small !").c_str());
      }
      return KF_SMALL;
    }
    if (value.find_first_of("$?") == std::string::npos) {
      out += value;
    } else {
      // The caller's text is depth 0, so values are expanded at depths 1 to 15; a name met at
      // depth 15 must have a plain value.
      if (depth + 1 >= kMaxExpansionDepth) {
        kvx_message((" expchaine(" + field::shown(input) + ") : '" + name + "' nested too deeply !")
                        .c_str());
        return KF_SYNTAX;
      }
      // The substituted part is a field of the room left, so it may use one character less.
      std::string inner;
      Status s = expand(field::text_of(value), left, inner, depth + 1);
      if (s != KF_OK && s != KF_UNDEFINED) return s;
      if (s == KF_UNDEFINED) status = KF_UNDEFINED;
      while (!inner.empty() && inner.back() == ' ') inner.pop_back();
      out += inner;
    }
    i = next;
    return KF_OK;
  }

  std::string replacement(const std::string& name) {
    std::optional<std::string> null_text = names_.variable("KVXNULL");
    if (!null_text) return "Undefined_" + name;
    std::string text = *null_text;
    std::size_t dollar = text.find('$');
    if (dollar != std::string::npos) text.replace(dollar, 1, name);
    return text;
  }

  static void no_room_for_escape(char c, std::string_view input) {
    std::string shown;
    if (c == '$' && !legacy_texts()) {
      shown = std::string(input.substr(0, 80)) + "...";
    } else {
      shown = field::shown(input);
    }
    kvx_message((" expchaine(" + shown + ") : buffer too small !").c_str());
  }

  NameSource& names_;
};

}  // namespace

std::string normalise_separators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!field::is_separator(text[i])) {
      out += text[i++];
      continue;
    }
    out += '/';
    ++i;
    for (;;) {
      // Swallows the rest of the run. In "a\.\/b" the first '\' has been written as '/', then ".\"
      // goes as a pair and '/' singly. A "." without a separator after it is kept, as in "a/.x".
      if (i < text.size() && field::is_separator(text[i])) {
        ++i;
      } else if (i + 1 < text.size() && text[i] == '.' && field::is_separator(text[i + 1])) {
        i += 2;
      } else {
        break;
      }
    }
  }
  return out;
}

Status expchaine(std::string& text, std::size_t field_len, NameSource& names) {
  std::string out;
  Status status = Expander(names).expand(field::text_of(text), field_len, out, 0);
  if (status == KF_OK || status == KF_UNDEFINED) text = std::string(field::text_of(out));
  return status;
}

Status expchaine_str(std::string& text, std::size_t buffer_len, NameSource& names) {
  return expchaine(text, buffer_len, names);
}

Status normalise_name(std::string& text, std::size_t field_len, NameSource& names) {
  Status status = expchaine(text, field_len, names);
  // Folding never lengthens a text, so the result still fits the field.
  if (status == KF_OK || status == KF_UNDEFINED) text = normalise_separators(text);
  return status;
}

Status normalise_name_str(std::string& text, std::size_t buffer_len, NameSource& names) {
  if (buffer_len == 0 || text.size() >= buffer_len - 1) return KF_TOOLONG;
  return normalise_name(text, buffer_len, names);
}

namespace {

void expand_field(std::string_view input, std::span<char> output, int& status, bool normalise) {
  std::string text(field::text_of(input));
  if (text.size() > output.size()) {
    status = KF_SMALL;
    return;
  }
  // The output gets the text before expansion starts, so when the expansion fails the field holds
  // the unexpanded input. The copy in text was made first, which lets input and output share a
  // buffer.
  field::fill(output, text);
  NameSource& names = process_names();
  status = normalise ? normalise_name(text, output.size(), names)
                     : expchaine(text, output.size(), names);
  if (status == KF_OK || status == KF_UNDEFINED) field::fill(output, text);
}

}  // namespace

void expchaine_f(std::string_view input, std::span<char> output, int& status) {
  expand_field(input, output, status, false);
}

void normalise_name_f(std::string_view input, std::span<char> output, int& status) {
  expand_field(input, output, status, true);
}

}  // namespace kvx

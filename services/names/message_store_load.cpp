// Reading a configuration or message file into a store.
#include <cstdio>
#include <sstream>
#include <string>

#include "services/base/older_wording.h"
#include "services/base/posix_layer.h"
#include "services/base/text_field.h"
#include "services/names/message_store.h"
#include "services/names/message_store_internal.h"

namespace kvx {
namespace {

// Conditional blocks nest at most this deep; the eighth "/if" entered is fatal.
constexpr int kMaxConditionDepth = 8;

enum class LoadFault {
  open,
  unknown_keyword,
  too_deep,
  invalid_condition,
  else_without_if,
  endif_without_if,
  if_without_endif,
  if_without_endif_at_end,
  load_failed,
};

[[noreturn]] void load_fatal(LoadFault fault, const std::string& file, int line,
                             const std::string& detail = {}) {
  const std::string f = "'" + file + "'";
  const std::string n = std::to_string(line);
  std::string text;
  if (legacy_texts()) {
    switch (fault) {
      case LoadFault::open:
        text = "load_messages: Error opening file " + f + ", currently used ?";
        break;
      case LoadFault::unknown_keyword:
        text =
            "load_messages: file " + f + ", line " + n + ": Unknown keyword : '/" + detail + "'\n";
        break;
      case LoadFault::too_deep:
        text = "load_messages: file " + f + " line " + n +
               ", too many nested conditions: " + detail + "\n";
        break;
      case LoadFault::invalid_condition:
        text = "load_messages: file " + f + " line " + n + ", invalid condition: " + detail + "\n";
        break;
      case LoadFault::else_without_if:
        text = "load_messages: file " + f + ", line " + n + ": '/else' without '/if'\n";
        break;
      case LoadFault::endif_without_if:
        text = "load_messages: file " + f + ", line " + n + ": '/endif' without '/if'\n";
        break;
      case LoadFault::if_without_endif:
        text = "load_messages: file " + f + ", line " + n + " '/if' without '/endif'\n";
        break;
      case LoadFault::if_without_endif_at_end:
        text = "load_messages: file " + f + ": '/if' without '/endif' at end of file.\n";
        break;
      case LoadFault::load_failed:
        text = "fatal error loading file " + file + "\n";
        break;
    }
  } else {
    std::string what;
    switch (fault) {
      case LoadFault::open:
        what = "Error opening file - currently used?";
        break;
      case LoadFault::unknown_keyword:
        what = "Unknown keyword : '/" + detail + "'";
        break;
      case LoadFault::too_deep:
        what = "too many nested conditions: " + detail;
        break;
      case LoadFault::invalid_condition:
        what = "invalid condition: " + detail;
        break;
      case LoadFault::else_without_if:
        what = "'/else' without '/if'";
        break;
      case LoadFault::endif_without_if:
        what = "'/endif' without '/if'";
        break;
      case LoadFault::if_without_endif:
        what = "'/if' without '/endif'";
        break;
      case LoadFault::if_without_endif_at_end:
        what = "'/if' without '/endif' at end of file.";
        break;
      case LoadFault::load_failed:
        what = "Error loading file.";
        break;
    }
    text = "load_messages: file " + f + ", line " + n + " : " + what;
  }
  kvx_fatal(text.c_str());
}

std::optional<std::string> environment_lookup(const std::string& name) {
  return posix::get_env(name);
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Removes the comment: the first '#' not followed by '#' ends the line; "##" stands for '#'.
std::string without_comment(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '#') {
      out += s[i];
    } else if (i + 1 < s.size() && s[i + 1] == '#') {
      out += '#';
      ++i;
    } else {
      break;
    }
  }
  return out;
}

class Loader {
 public:
  Loader(MessageStore& store, bool merge, const std::string& file, const VariableLookup& lookup)
      : store_(store), merge_(merge), file_(file), lookup_(lookup) {}

  void run(std::istream& in) {
    origin_ = add_string(store_, file_);
    if (origin_ < 0) load_fatal(LoadFault::load_failed, file_, 0);
    std::string raw;
    while (std::getline(in, raw)) {
      ++line_no_;
      if (skipping_) {
        scan(field::text_of(field::skip_blanks(raw)));
      } else if (!handle(raw)) {
        load_fatal(LoadFault::load_failed, file_, 0);
      }
    }
    if (in.bad()) load_fatal(LoadFault::load_failed, file_, 0);
    if (skipping_) load_fatal(LoadFault::if_without_endif, file_, line_no_);
    if (depth_ > 0) load_fatal(LoadFault::if_without_endif_at_end, file_, -1);
    dyn_trim(store_.strings.get());
  }

 private:
  // A line read while every enclosing block is true; false when the load fails.
  bool handle(std::string_view raw) {
    std::string_view stripped = field::skip_blanks(raw);
    const std::string_view lead = raw.substr(0, raw.size() - stripped.size());
    if (field::text_of(stripped).empty()) return true;
    // The trailing blanks are cut before the comment is removed: blanks in front of a '#' stay
    // in the text (lookups of variables and the conditions cut them where they matter).
    std::string line = without_comment(field::text_of(stripped));
    if (line.empty()) return true;
    if (line[0] == '/' && (line.size() < 2 || line[1] != '/')) {
      keyword(line);
      return true;
    }
    if (line[0] == '[') return open_section(line);
    if (section_ < 0) return true;
    if (!merge_) {
      ItemHeader h;
      h.origin = origin_;
      h.line = static_cast<std::uint16_t>(line_no_);
      h.flags = program_mode() ? kItemProgramSet : 0;
      std::int32_t item = add_item(store_, h, std::string(lead) + line);
      if (item < 0) return false;
      store_.sections[static_cast<std::size_t>(section_)].slots.push_back(item);
      return true;
    }
    if (line.find('=') == std::string::npos) {
      kvx_message(("load_messages: file '" + file_ +
                   "', trying to modify a non-parameter message: [" +
                   store_.sections[static_cast<std::size_t>(section_)].name + "] " + line + "\n")
                      .c_str());
      return false;
    }
    return merge_parameter(store_, section_, line, origin_, line_no_);
  }

  bool open_section(const std::string& line) {
    std::string name = line.substr(
        1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
    name = name.substr(0, kSectionNameMax);
    section_ = merge_ ? find_section(&store_, name) : -1;
    if (section_ < 0) section_ = add_section(&store_, name);
    return section_ >= 0;
  }

  void keyword(const std::string& line) {
    std::string_view word = std::string_view(line).substr(1);
    if (starts_with(word, "if")) {
      if (++depth_ >= kMaxConditionDepth) load_fatal(LoadFault::too_deep, file_, line_no_, line);
      if (!condition(word.substr(2), line)) start_skipping();
    } else if (starts_with(word, "else")) {
      if (depth_ == 0) load_fatal(LoadFault::else_without_if, file_, line_no_);
      start_skipping();
    } else if (starts_with(word, "endif")) {
      if (depth_ == 0) load_fatal(LoadFault::endif_without_if, file_, line_no_);
      --depth_;
    } else {
      load_fatal(LoadFault::unknown_keyword, file_, line_no_, std::string(word));
    }
  }

  // The truth of "/if <text>": NAME alone, or NAME == text, or NAME != text.
  bool condition(std::string_view text, const std::string& line) {
    text = field::skip_blanks(text);
    while (!text.empty() && (text.back() == ' ' || text.back() == ')' || text.back() == '}'))
      text.remove_suffix(1);
    if (!text.empty() && (text[0] == '{' || text[0] == '(')) text.remove_prefix(1);
    std::size_t end = 0;
    while (end < text.size() && !field::is_blank(text[end])) ++end;
    const std::string name(text.substr(0, end));
    std::string_view rest = field::skip_blanks(text.substr(end));
    if (name.empty()) return false;
    std::optional<std::string> value = lookup_ ? lookup_(name) : environment_lookup(name);
    if (!value) {
      if (!rest.empty()) {
        kvx_message(("load_messages: file '" + file_ + "' line " + std::to_string(line_no_) +
                     ", unknown variable : " + line + "\n")
                        .c_str());
      }
      return false;
    }
    if (rest.empty()) return true;
    std::size_t op_end = 0;
    while (op_end < rest.size() && !field::is_blank(rest[op_end])) ++op_end;
    std::string_view op = rest.substr(0, op_end);
    std::string_view compare = field::skip_blanks(rest.substr(op_end));
    if (op == "==") return *value == compare;
    if (op == "!=") return *value != compare;
    load_fatal(LoadFault::invalid_condition, file_, line_no_, line);
  }

  void start_skipping() {
    skipping_ = true;
    skip_nesting_ = 0;
  }

  // A line of a false block: only the block structure is followed.
  void scan(std::string_view t) {
    if (starts_with(t, "/if")) {
      ++skip_nesting_;
    } else if (starts_with(t, "/else")) {
      if (skip_nesting_ == 0) skipping_ = false;
    } else if (starts_with(t, "/endif")) {
      if (skip_nesting_ == 0) {
        skipping_ = false;
        --depth_;
      } else {
        --skip_nesting_;
      }
    }
  }

  MessageStore& store_;
  const bool merge_;
  const std::string& file_;
  const VariableLookup& lookup_;
  std::int32_t origin_ = -1;
  int line_no_ = 0;
  int section_ = -1;
  int depth_ = 0;  // "/if" blocks entered while handling lines
  bool skipping_ = false;
  int skip_nesting_ = 0;  // "/if" blocks opened inside the false block
};

}  // namespace

StorePtr load_messages(StorePtr store, const std::string& file_name, const VariableLookup& lookup) {
  std::FILE* f = posix::open_stream(file_name, "rb");
  if (f == nullptr) {
    if (posix::file_attributes(file_name)) load_fatal(LoadFault::open, file_name, 0);
    return store;
  }
  // The lines are read as from the stream itself: the text up to the first read failure.
  std::string text;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  std::istringstream in(std::move(text));
  const bool merge = store != nullptr;
  if (!merge) {
    store = new_store();
    if (!store) load_fatal(LoadFault::load_failed, file_name, 0);
  }
  Loader(*store, merge, file_name, lookup).run(in);
  return store;
}

}  // namespace kvx

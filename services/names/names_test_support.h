// Test support for the configuration, environment and name modules: a name source answering
// from tables, and literal patterns for death-test expectations.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "services/names/name_expansion.h"

namespace kvx::testkit {

class TableNames : public NameSource {
 public:
  std::map<std::string, std::string> variables;
  std::map<std::string, std::string> paths;

  std::optional<std::string> variable(const std::string& name) override {
    auto it = variables.find(name);
    if (it == variables.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> path(const std::string& name) override {
    auto it = paths.find(name);
    if (it == paths.end()) return std::nullopt;
    return it->second;
  }
  std::string variable_origin(const std::string&, const std::string&) override {
    return "from table";
  }
  std::string path_origin(const std::string&, const std::string&) override { return "from table"; }
};

// A regular expression matching `text` literally (for death-test expectations).
inline std::string literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace kvx::testkit

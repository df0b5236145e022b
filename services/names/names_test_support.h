// Test support for the configuration, environment and name modules: a name source answering
// from tables, a capture of the output hooks, and scratch directory trees.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/base/status.h"
#include "services/names/name_expansion.h"

namespace kvx::testing_support {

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

// Collects every message and trace line while it lives.
class HookCapture {
 public:
  HookCapture() {
    lines().clear();
    previous_ = set_output_hooks({&HookCapture::message, write_fatal_default, &HookCapture::trace});
    set_output_hooks({&HookCapture::message, previous_.fatal, &HookCapture::trace});
  }
  ~HookCapture() { set_output_hooks(previous_); }
  HookCapture(const HookCapture&) = delete;
  HookCapture& operator=(const HookCapture&) = delete;

  // "M:<text>" for messages, "T:<text>" for traces, in order.
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
  bool has(const std::string& line) const {
    for (const std::string& l : lines())
      if (l == line) return true;
    return false;
  }

 private:
  static void message(const char* text) { lines().push_back(std::string("M:") + text); }
  static void trace(const char* text) { lines().push_back(std::string("T:") + text); }
  OutputHooks previous_{};
};

// A fresh directory, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/kvxcfg.XXXXXX";
    char* made = ::mkdtemp(tmpl.data());
    root_ = made ? std::filesystem::canonical(made).string() : std::string();
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }

  // Writes a file (creating its directories) with exactly these bytes.
  std::string write(const std::string& rel, const std::string& bytes) const {
    std::string p = path(rel);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(path(rel)); }

 private:
  std::string root_;
};

}  // namespace kvx::testing_support

namespace kvx::testing_support {

// A regular expression matching `text` literally (for death-test expectations).
inline std::string literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace kvx::testing_support

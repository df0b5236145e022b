#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "scan/console_io.h"
#include "services/base/status.h"

namespace kvx::fuzz {
namespace {

std::string g_dir;

void silent(const char*) {}
[[noreturn]] void fatal_throws(const char*) { throw Stopped{-1}; }
void exit_throws(int code) { throw Stopped{code}; }

void remove_dir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

// A short base, so that names built in the directory stay inside the library's name fields.
std::string temp_base() {
  const char* t = std::getenv("TMPDIR");
  if (t != nullptr && *t != '\0' && std::string_view(t).size() < 40) return t;
  return "/tmp";
}

}  // namespace

void start() {
  if (!g_dir.empty()) return;
  std::string templ = temp_base() + "/kvxfuzz.XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  g_dir = std::filesystem::canonical(templ).string();
  std::atexit(remove_dir);
  if (chdir(g_dir.c_str()) != 0) std::abort();
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  set_output_hooks({silent, fatal_throws, silent});
  scan::setExitHook(exit_throws);
}

const std::string& dir() { return g_dir; }

std::string path(std::string_view name) { return g_dir + "/" + std::string(name); }

std::string write_input(std::string_view name, std::string_view bytes) {
  const std::string p = path(name);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::abort();
  return p;
}

std::vector<std::string_view> split_at_nul(std::string_view bytes, std::size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    const std::size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(bytes.substr(0, nul));
    bytes.remove_prefix(nul + 1);
  }
  out.push_back(bytes);
  out.resize(parts);
  return out;
}

}  // namespace kvx::fuzz

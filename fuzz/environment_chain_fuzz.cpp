// The environ.cfg chain: the input, split at its first two bytes 0, is the home file
// $KVXHOME/config/environ.cfg and the environ.cfg of the two entries of the search path ENV; the
// chain is loaded and looked up. Load faults are fatal texts: the fatal hook throws.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "services/names/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  static const bool once = [] {
    std::filesystem::create_directories(kvx::fuzz::path("home/config"));
    std::filesystem::create_directories(kvx::fuzz::path("a"));
    std::filesystem::create_directories(kvx::fuzz::path("b"));
    setenv("KVXHOME", kvx::fuzz::path("home").c_str(), 1);
    setenv("ENVPATH", (kvx::fuzz::path("a") + " " + kvx::fuzz::path("b")).c_str(), 1);
    setenv("KVXTMPDIR", kvx::fuzz::dir().c_str(), 1);
    return true;
  }();
  (void)once;
  const auto parts = kvx::fuzz::split_at_nul(kvx::fuzz::as_text(data, size), 3);
  kvx::fuzz::write_input("home/config/environ.cfg", parts[0]);
  kvx::fuzz::write_input("a/environ.cfg", parts[1]);
  kvx::fuzz::write_input("b/environ.cfg", parts[2]);
  try {
    kvx::load_environment();
    for (const char* name : {"LINUX", "PC", "A", "ENV", "KVXHOME"}) {
      if (const auto v = kvx::get_variable(name)) {
        std::string origin;
        kvx::variable_origin(origin, name, *v);
      }
    }
    for (const char* name : {"ENV", "TXT", "CFG", "A"}) {
      if (const auto v = kvx::get_path(name)) {
        std::string origin;
        kvx::path_origin(origin, name, *v);
      }
    }
  } catch (const kvx::fuzz::Stopped&) {
  }
  kvx::fuzz::reset_process_state();
  return 0;
}

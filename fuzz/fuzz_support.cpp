/*
 * Gives the fuzz targets a scratch directory, hooks that turn program stops into exceptions, and a
 * reset between runs. start() creates the directory once and installs the hooks; g_dir, set there,
 * is the state that path() and write_input() build on. A stop then unwinds as Stopped to the
 * target's catch block, and reset_process_state() clears the library modules but leaves g_dir in
 * place for the next run.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/texts/label_catalogues.h"
#include "progsvc/texts/text_line_cache.h"
#include "progsvc/zone/length_unit.h"
#include "scan/console_io.h"
#include "services/base/exit_handlers.h"
#include "services/base/progress_bar.h"
#include "services/base/status.h"
#include "services/base/tracked_memory.h"
#include "services/files/lock_file.h"
#include "services/files/record_file.h"
#include "services/files/record_items.h"
#include "services/files/text_channels.h"
#include "services/frames/frames.h"
#include "services/names/environment.h"
#include "services/names/message_store.h"
#include "services/stores/tool_records.h"
#include "services/stores/zone_records.h"

namespace kvx::fuzz {
namespace {

std::string g_dir;

void silent(const char*) {}
[[noreturn]] void fatal_throws(const char*) { throw Stopped{-1}; }
void exit_throws(int code) { throw Stopped{code}; }

// The error_code form reports a failure without throwing; an exception leaving an atexit handler
// would end the process through std::terminate.
void remove_dir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

// A short base, so that names built in the directory stay inside the library's name fields.
std::string temp_base() {
  const char* t = std::getenv("TMPDIR");
  // The longest TMPDIR accepted has 39 characters, which makes 54 with the 15 of the suffix added
  // in start().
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
  // Resolved before the chdir below, since a relative TMPDIR would no longer lead to the directory
  // afterwards.
  g_dir = std::filesystem::canonical(templ).string();
  std::atexit(remove_dir);
  if (chdir(g_dir.c_str()) != 0) std::abort();
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  set_output_hooks({silent, fatal_throws, silent});
  scan::setExitHook(exit_throws);
  set_exit_process_hook(exit_throws);
}

const std::string& dir() { return g_dir; }

std::string path(std::string_view name) { return g_dir + "/" + std::string(name); }

std::string write_input(std::string_view name, std::string_view bytes) {
  const std::string p = path(name);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then is still seen by the test below.
  out.close();
  if (!out) std::abort();
  return p;
}

void reset_process_state(unsigned used) {
  if ((used & kUsedTexts) != 0) {
    reset_texts_for_tests();
    reset_text_cache_for_tests();
  }
  reset_units_for_tests();
  reset_error_protocol_for_tests();
  reset_channels_for_tests();
  reset_frames_for_tests();
  reset_journal_for_tests();
  reset_zone_for_tests();
  reset_record_files_for_tests();
  reset_lock_for_tests();
  reset_environment_for_tests();
  reset_messages_for_tests();
  if ((used & kUsedNumio) != 0) numio::reset_numio_for_tests();
  reset_progress_for_tests();
  reset_memory_for_tests();
  reset_exit_handlers_for_tests();
}

// A run takes five characters: three digits, a type letter and a blank. For "003R 002S " the first
// pass reads three floats in one call; the second, at offset 5, reads two strings with one fbgets
// each.
void read_items(std::string_view descriptor) {
  for (std::size_t at = 0; at + 5 <= descriptor.size(); at += 5) {
    int count = 0;
    std::from_chars(descriptor.data() + at, descriptor.data() + at + 3, count);
    // An unparsable number leaves count at 0 and ends the walk here.
    if (count <= 0 || count > 999) return;
    const std::size_t n = static_cast<std::size_t>(count);
    switch (descriptor[at + 3]) {
      case 'L': {
        std::vector<std::int32_t> v(n);
        fbgetln(v);
        break;
      }
      case 'C': {
        std::vector<char> v(n);
        fbgetcn(v);
        break;
      }
      case 'W': {
        std::vector<std::int16_t> v(n);
        fbgetwn(v);
        break;
      }
      case 'I': {
        std::vector<std::int32_t> v(n);
        fbgetin(v);
        break;
      }
      case 'R': {
        std::vector<float> v(n);
        fbgetrn(v);
        break;
      }
      case 'D': {
        std::vector<double> v(n);
        fbgetdn(v);
        break;
      }
      case 'S':
        for (std::size_t k = 0; k < n; ++k) {
          std::array<char, 40> field{};
          fbgets(field);
        }
        break;
      default:
        return;
    }
  }
}

std::vector<std::string_view> split_at_nul(std::string_view bytes, std::size_t parts) {
  std::vector<std::string_view> out;
  // The last piece keeps any further zero bytes: with parts 2, the bytes a, 0, b, 0, c give a and
  // then b, 0, c.
  while (out.size() + 1 < parts) {
    const std::size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(bytes.substr(0, nul));
    bytes.remove_prefix(nul + 1);
  }
  out.push_back(bytes);
  // Pads with empty views, so that targets can index every piece they asked for: input without a
  // zero byte and parts 3 gives the whole input and two empty pieces.
  out.resize(parts);
  return out;
}

}  // namespace kvx::fuzz

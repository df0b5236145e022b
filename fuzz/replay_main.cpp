// Replays inputs through a fuzz target without libFuzzer: every file named on the command line,
// and every file of every directory named (in name order), is passed to the target once. The
// normal test suite runs it on the target's regressions and seed corpus, so that an input that
// once failed keeps passing in every build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 1;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::fprintf(stderr, "replay %s (%zu bytes)\n", file.c_str(), bytes.size());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  int count = 0;
  // Absolute first: a target may change the current directory.
  std::vector<std::filesystem::path> args;
  for (int i = 1; i < argc; ++i) args.push_back(std::filesystem::absolute(argv[i]));
  for (const std::filesystem::path& arg : args) {
    if (!std::filesystem::is_directory(arg)) {
      if (std::filesystem::exists(arg)) {
        failures += replay(arg);
        ++count;
      }
      continue;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(arg)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      failures += replay(f);
      ++count;
    }
  }
  std::fprintf(stderr, "%d inputs replayed\n", count);
  return failures == 0 ? 0 : 1;
}

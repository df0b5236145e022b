// dorna's mesh/strip dump: the converter of the program run on the input, its output written to
// a scratch file. Every end of the converter is a program stop, which the scan programs' exit
// hook throws back to the target. The converter lives in the program's own file, which is
// compiled here with its main renamed, so that the target runs the program's code unchanged.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"

#define main dorna_main
#include "scan/dorna.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  const std::string in_name = kvx::fuzz::write_input("in.dmp", kvx::fuzz::as_text(data, size));
  const std::string out_name = kvx::fuzz::path("out.res");
  std::FILE* in = std::fopen(in_name.c_str(), "r");
  std::FILE* out = std::fopen(out_name.c_str(), "w");
  if (in == nullptr || out == nullptr) std::abort();
  try {
    Converter(in, in_name, out, out_name).run();
  } catch (const kvx::fuzz::Stopped& stop) {
    // The converter closes both files before its normal end (code 0); every other stop leaves
    // them open, as the process would have closed them at its exit.
    if (stop.code != 0) {
      std::fclose(in);
      std::fclose(out);
    }
  }
  return 0;
}

// Test helper: prints what the command-line access sees, one line per argument number asked.
// Each field is 12 characters initialised to '#', so an unchanged field shows as 12 '#'.
#include <cstdio>
#include <string>

#include "curves/files/command_line.h"

int main() {
  const int count = kvx::arg_count();
  std::printf("count=%d\n", count);
  for (int n : {-1, 0, 1, 2, count + 1, 65537}) {
    std::string field(12, '#');
    kvx::get_arg(n, field);
    std::printf("%d:[%s]\n", n, field.c_str());
  }
  return 0;
}

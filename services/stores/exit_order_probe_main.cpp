// Test helper: uses the work-zone records, the per-tool records and the record files in the
// order its arguments give, then returns from main, so that the exit handlers run after a
// plain return (after static destruction has begun). Arguments: "zone" (writes a text into
// zone.inf), "tool" (writes a text into outil1.inf), "hold" (holds zone.inf open, so that the
// exit handler has something to release). The zone directory is the current directory.
#include <string>

#include "services/stores/tool_records.h"
#include "services/stores/zone_records.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string use = argv[i];
    int position = 0;
    kvx::Status status = 0;
    if (use == "zone") {
      kvx::zone_put(position, 7, "seven");
    } else if (use == "tool") {
      kvx::journal_put(1, position, 7, "seven");
    } else if (use == "hold") {
      kvx::zone_hold(status);
    } else if (use == "toolhold") {
      kvx::journal_hold(1, status);
    } else {
      return 2;
    }
  }
  return 0;
}

/*
 * Passes each call on to the single table behind memory(), and holds no state of its own. The
 * calls that may read or write zone.inf are also given access(), the same file access that the
 * zone entry points use. Open, load, flush, close and free report through status; get, put and
 * delete report through position.
 */
#include "services/stores/zone_memory_copy.h"

#include <cstdio>
#include <string>

#include "services/base/decimal_text.h"
#include "services/stores/zone_records.h"
#include "services/stores/zone_records_internal.h"

namespace kvx {

using zone_detail::access;
using zone_detail::memory;

void MemZone_open(Status& status) { memory().open(access(), status); }
void MemZone_load(Status& status) { memory().load(access(), status); }
void MemZone_flush(Status& status) { memory().flush(access(), status); }
void MemZone_close(Status& status) { memory().close(access(), status); }
void MemZone_free(Status& status) { memory().free(status); }

int MemZone_get(int& position, int code, std::span<char> buffer) {
  return memory().get(position, code, buffer);
}

void MemZone_get_f(int& position, int code, std::span<char> field) {
  const int n = memory().get(position, code, field);
  keyed::pad_field(field, position, n);
}

// The table's put is not handed the file access, so the put is noted on it here, before the table
// has accepted or refused the value.
void MemZone_put(int& position, int code, std::string_view value) {
  access().note_put();
  memory().put(position, code, value);
}

void MemZone_delete(int& position, int code) { memory().remove(position, code); }

void MemZone_dump() {
  memory().dump("zone.inf", [](int n, const keyed::MemEntry& e) {
    const int code = e.code;
    // Returns before a key index is formed from a code outside the named and numbered ones.
    if (code == kZoneAny || code > kZoneCH) {
      std::printf("[%3d] '%s' (%d)\n", n, "??", code);
      return;
    }
    // The index is the code less kFirstCode, the reverse of code_of_index. The key's type then
    // decides which member of the value is read: an EC entry of 1.5 prints as 'EC' : 1.5000.
    const std::string key = zone_detail::keys().key(code - keyed::kFirstCode);
    switch (zone_detail::keys().type(code - keyed::kFirstCode)) {
      case keyed::ValueType::integer:
        std::printf("[%3d] '%s' : %d\n", n, key.c_str(), e.value.ints[0]);
        break;
      case keyed::ValueType::pair:
        std::printf("[%3d] '%s' : %d %d\n", n, key.c_str(), e.value.ints[0], e.value.ints[1]);
        break;
      case keyed::ValueType::real:
        std::printf("[%3d] '%s' : %s\n", n, key.c_str(), fixed_text(e.value.reals[0], 4).c_str());
        break;
      default:
        std::printf("[%3d] '%s' : %s\n", n, key.c_str(), e.value.text.c_str());
        break;
    }
  });
}

}  // namespace kvx

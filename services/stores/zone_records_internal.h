// The state of the work-zone record module, shared with its in-memory copy
// (services/stores/zone_memory_copy.h). Not for use outside the services library.
#pragma once

#include <cstdint>
#include <string>

#include "services/stores/keyed_store_internal.h"

namespace kvx::zone_detail {

struct ZoneState {
  keyed::StoreFile file;  // zone.inf
  bool held = false;
  std::int64_t lock_time = 0;  // from lock_acquire; 0 when not locked
  int lock_status = 0;
  std::string lck_path;
  bool exit_registered = false;
  std::string dir_override;
  bool dir_set = false;
};

ZoneState& state();
keyed::KeyTable& keys();
keyed::MemCopy& memory();
keyed::RecordAccess& access();

}  // namespace kvx::zone_detail

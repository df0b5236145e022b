// The state of the work-zone record module, shared with its in-memory copy (services/memzone.h).
// Not for use outside the services library.
#pragma once

#include <cstdint>
#include <string>

#include "services/keyed_store_internal.h"

namespace kvx::zone_detail {

struct ZoneState {
  int handle = 0;  // record-file handle of zone.inf while open
  int mode = 0;    // open mode last used
  bool open = false;
  bool held = false;
  bool put = false;            // something was put since the open
  std::int64_t lock_time = 0;  // from lock_acquire; 0 when not locked
  int lock_status = 0;
  std::string inf_path;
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

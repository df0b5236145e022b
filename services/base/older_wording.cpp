/*
 * Keeps one process-wide flag, off until set; both functions reach it through the same
 * function-local static.
 */
#include "services/base/older_wording.h"

namespace kvx {
namespace {

bool& legacy_switch() {
  static bool on = false;
  return on;
}

}  // namespace

bool set_legacy_texts(bool on) {
  bool previous = legacy_switch();
  legacy_switch() = on;
  return previous;
}

bool legacy_texts() { return legacy_switch(); }

}  // namespace kvx

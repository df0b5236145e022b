// Capture of the services' output hooks for tests: while a HookCapture lives, every message and
// trace line the library writes is kept here instead, in order; the fatal hook stays as it was.
#pragma once

#include <string>
#include <vector>

#include "services/base/status.h"

namespace kvx::testkit {

class HookCapture {
 public:
  HookCapture();   // starts with no line kept
  ~HookCapture();  // puts back the hooks it found
  HookCapture(const HookCapture&) = delete;
  HookCapture& operator=(const HookCapture&) = delete;

  // "M:<text>" for a message, "T:<text>" for a trace, in the order written.
  static std::vector<std::string>& lines();
  bool has(const std::string& line) const;
  // The texts of the messages alone, in order.
  std::vector<std::string> messages() const;

 private:
  OutputHooks previous_{};
};

}  // namespace kvx::testkit

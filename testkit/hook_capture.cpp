/*
 * Swaps the library's message and trace hooks for ones that append to a shared list, and restores
 * the old set on destruction. The list is static because the hooks are plain functions with no
 * object to write to.
 */
#include "testkit/hook_capture.h"

#include <algorithm>

namespace kvx::testkit {

namespace {

void keep_message(const char* text) { HookCapture::lines().push_back(std::string("M:") + text); }
void keep_trace(const char* text) { HookCapture::lines().push_back(std::string("T:") + text); }

}  // namespace

HookCapture::HookCapture() {
  lines().clear();
  // The current fatal hook is known only from the set this call returns, so a default stands in
  // until the second call puts the real one back.
  previous_ = set_output_hooks({keep_message, write_fatal_default, keep_trace});
  set_output_hooks({keep_message, previous_.fatal, keep_trace});
}

HookCapture::~HookCapture() { set_output_hooks(previous_); }

std::vector<std::string>& HookCapture::lines() {
  static std::vector<std::string> kept;
  return kept;
}

bool HookCapture::has(const std::string& line) const {
  return std::find(lines().begin(), lines().end(), line) != lines().end();
}

std::vector<std::string> HookCapture::messages() const {
  std::vector<std::string> texts;
  for (const std::string& l : lines()) {
    if (l.starts_with("M:")) texts.push_back(l.substr(2));
  }
  return texts;
}

}  // namespace kvx::testkit

/*
 * Collects the records of a facet model in text_ and passes them to the file as one block when
 * flush is called.
 */
#include "scan/facet_file.h"

#include <charconv>

#include "scan/console_io.h"
#include "services/base/decimal_text.h"

namespace scan {

namespace {

void appendInt(std::string& out, int n) {
  // Room for any 32-bit int: at most 11 characters with the sign.
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

}  // namespace

void FacetFile::polygonHead(int n) {
  appendInt(text_, n);
  text_ += " 1 22 0.0\r\n";
}

void FacetFile::cellPolygonHead(int n) {
  appendInt(text_, n);
  text_ += "\r\n";
}

void FacetFile::pointLine(float x, float y, float z) {
  text_ += kvx::fixed_field(x, 10, 3);
  text_ += kvx::fixed_field(y, 10, 3);
  text_ += kvx::fixed_field(z, 10, 3);
  text_ += "\r\n";
}

bool FacetFile::flush() {
  if (file_ && !text_.empty()) {
    // fflush makes an error held back by stdio buffering show up here, not at a later call.
    if (std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size() ||
        std::fflush(file_) != 0)
      failed_ = true;
  }
  // Dropped even after a failed write, so nothing is retried; failed_ stays set and later flushes
  // return false too.
  text_.clear();
  return !failed_;
}

}  // namespace scan

/*
 * Moves matrices between text lines and memory. Line i carries M[i], M[i+4], M[i+8], M[i+12] in
 * both directions, so written lines read back into the same elements.
 */
#include "services/base/decimal_text.h"
#include "services/base/number_scan.h"
#include "services/base/posix_layer.h"
#include "services/frames/matrix_text_internal.h"

namespace kvx::matrix_text {
namespace {

// Decimals written by "%f".
constexpr int kFixedDecimals = 6;

}  // namespace

LineReader::LineReader(const std::string& path) : in_(posix::open_stream(path, "rb")) {}

LineReader::~LineReader() {
  if (in_ != nullptr) std::fclose(in_);
}

bool LineReader::next(std::string& line) {
  // As std::getline: false only when nothing at all could be read.
  if (in_ == nullptr) return false;
  line.clear();
  // An int keeps the byte 0xFF distinct from EOF.
  int c = 0;
  bool any = false;
  while ((c = std::getc(in_)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  // An empty line has consumed its LF and returns true with empty text; only an immediate end
  // returns false.
  if (!any) return false;
  if (!line.empty() && line.back() == '\r') {
    std::size_t n = line.size();
    while (n > 0 && line[n - 1] == '\r') --n;
    line.resize(n);
  }
  return true;
}

bool read_matrix_lines(LineReader& reader, std::span<float, 16> m, int columns) {
  std::string line;
  for (int i = 0; i < columns; ++i) {
    float v[4];
    if (!reader.next(line)) return false;
    // Nothing from a bad line is stored, but earlier lines already are, so a caller needing all or
    // nothing must read into a scratch matrix.
    if (scan_floats(line, std::span<float>(v, static_cast<std::size_t>(columns))) != columns)
      return false;
    for (int k = 0; k < columns; ++k) m[static_cast<std::size_t>(i + 4 * k)] = v[k];
  }
  return true;
}

std::string format_floats(std::span<const float> values) {
  std::string out;
  for (float v : values) {
    out += "  ";
    out += fixed_text(v, kFixedDecimals);
  }
  return out;
}

std::string format_matrix_lines(std::span<const float, 16> m) {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    const float row[4] = {m[i], m[i + 4], m[i + 8], m[i + 12]};
    out += format_floats(row);
    out += "\r\n";
  }
  return out;
}

}  // namespace kvx::matrix_text

// Text helpers shared by the frame files and the view and axis-system files: whole-line reading
// and the matrix lines, read with the "%f" number scan of services/base/number_scan.h and
// written with the fixed-point writer of services/base/decimal_text.h.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "services/frames/matrix4.h"

namespace kvx::matrix_text {

// Reads a text file one whole line at a time, however long; LF and CR LF line ends (every CR
// before the LF is dropped). A last line without a line end is still a line.
class LineReader {
 public:
  explicit LineReader(const std::string& path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  bool is_open() const { return in_ != nullptr; }
  // False at the end of the file (or on a read failure).
  bool next(std::string& line);

 private:
  std::FILE* in_;
};

// Reads the lines of one matrix: line i (i = 0 to 3) gives M[i], M[i+4], M[i+8], M[i+12] when
// `columns` is 4; with `columns` 3, lines i = 0 to 2 give M[i], M[i+4], M[i+8] and the other
// elements are left as they are. False when a line is missing or gives fewer numbers.
bool read_matrix_lines(LineReader& reader, std::span<float, 16> m, int columns);

// "  %f" for each value (six decimals, ties half away from zero).
std::string format_floats(std::span<const float> values);

// The four "  %f  %f  %f  %f" lines of a matrix, each ended by CR LF.
std::string format_matrix_lines(std::span<const float, 16> m);

}  // namespace kvx::matrix_text

// The section net of a scanned surface: two families of scan sections read from text
// point-record files and served to the facet builders from a binary cache.
//
//   family 0, the X family: "x.opt" -> "x.bin"; sections at constant x, abscissa y
//   family 1, the Y family: "y.opt" -> "y.bin"; sections at constant y, abscissa x
// All four files lie in the current directory. In a record (x, y, z) the section's constant
// coordinate sits in slot `family`, the abscissa in slot 1 - family and z in slot 2.
//
// Section cache: no header and no framing, a sequence of 12-byte records
//
//   offset  type                       meaning
//   0       float32, little-endian     x
//   4       float32, little-endian     y
//   8       float32, little-endian     z
//
// For each section in turn: its points resampled at the grid step (the constant coordinate in
// its own slot), then one terminator record (99999, 99999, 99999). A net with no section gives
// an empty cache. An existing cache is used unchanged, whatever the text file or the grid.
//
// A cache is built into a temporary file beside it, every write checked, and renamed to its
// name only when complete, so a failed build never leaves a cache that a later run accepts.
#pragma once

#include <cstdio>
#include <string>

#include "scan/console_io.h"
#include "scan/scan_geometry.h"

namespace scan {

// z at or above which a cache record ends a section (the terminator holds 99999).
inline constexpr float kTerminatorZ = 99999.0f;
// Records whose z is above this are skipped before a section starts.
inline constexpr float kSkipAboveZ = 99998.0f;
// Value of every slot of the terminator record, and what readSection returns at the end.
inline constexpr float kEndOfNet = 99999.0f;
// A z not above this marks a raw point without data.
inline constexpr float kNoDataZ = -90000.0f;

// The cache of `family`, open for binary reading at its first record. Builds it from the text
// file first when it does not exist, resampling every section on the grid origin + j * step
// along the abscissa. Ends the program with a "*** ERROR" message and exit code -1 when the text
// file cannot be opened, the cache cannot be written, the step is not a positive finite number,
// or an abscissa lies too far from the origin to be placed on the grid.
FilePtr openSectionNet(int family, float origin, float step);

// Reads a text point-record file as a stream of numbers, four per record (x, y, z, code), the
// way scanf's "%f%f%f%d" reads them: white space is skipped and each number is the longest run
// of characters that can form one, so a field that fills its column ("0.500-99999.000") still
// splits into its two numbers. A byte 26 ends the input.
class TextPointReader {
 public:
  explicit TextPointReader(std::FILE* f) : f_(f) {}

  // Skips the header: four numbers, whatever their values.
  void skipHeader();
  // Reads the next record; false (and from then on always false) when fewer than four
  // numbers could be read.
  bool next(float& x, float& y, float& z, int& code);
  // True when the stream reported a read error (as opposed to its end).
  bool failed() const { return std::ferror(f_) != 0; }

 private:
  // Reads the next number (an integer when `integer`) into `text` and scans it; false, and
  // the reader exhausted, when none can be read.
  bool number(bool integer, float* real, int* whole);

  std::FILE* f_;
  bool exhausted_ = false;
  std::string token_;
};

// Reads the next section of a text section net into `section` and returns its point count, or
// 0 when the net is exhausted. Leading separator lines are skipped; the section's coordinate is
// that of its first record; the separator line that ends it is consumed with it.
int readSectionText(TextPointReader& text, Section& section, int family);

// Reads the next section of a cache, keeps its points from the first one whose abscissa is at
// least `start` (later points are kept even when their abscissa is below it), stores them and
// the coordinate in `section` and returns the coordinate. At the end of the cache returns
// kEndOfNet and leaves `section` unchanged.
float readSection(std::FILE* cache, Section& section, int family, float start);

// The file names of a family: "x.opt"/"y.opt" and "x.bin"/"y.bin".
std::string sectionTextName(int family);
std::string sectionCacheName(int family);

}  // namespace scan

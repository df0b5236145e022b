// Private to the text side of the numeric input/output layer: number parsing and the
// list-directed scanner. No other folder includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "progsvc/numio/text_records.h"

namespace kvx::numio::detail {

inline constexpr char kEofByteValue = 26;  // end of file inside a numeric field

bool normalize_real(std::string_view s, int implied, std::string& out);
template <typename Real>
bool parse_real(std::string_view s, int implied, Real& value);
bool parse_int(std::string_view s, std::int64_t lo, std::int64_t hi, std::int64_t& value);

// Where a list-directed statement gets its lines: kIoOk, kIoEof or an error number.
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual int next_line(std::string& line) = 0;
};

struct ListToken {
  enum Kind { value, null_value, slash } kind = value;
  std::string text;
  bool quoted = false;
};

// Splits the lines of one list-directed statement into values.
class ListScanner {
 public:
  explicit ListScanner(LineSource& source);
  int next(ListToken& tok);

 private:
  static bool separator(char c);
  void skip_blanks();
  void read_value(ListToken& tok);

  LineSource& source_;
  std::string line_;
  std::size_t at_ = 0;
  bool have_line_ = false;
  bool comma_allowed_ = false;  // a comma here ends the previous value, it is no null value
  long repeat_ = 0;
  ListToken repeated_;
};

// Reads the items of one statement from the source.
int read_list_items(LineSource& source, InItems items);

}  // namespace kvx::numio::detail

// Text records of the numeric input/output layer: edit descriptors, the format builder,
// list-directed output and input, and the line statements on formatted units and the console.
//
// Formatted output (one record per statement, no characters added; a file line ends CR LF):
//   Iw    the integer right-justified in w columns, blank-padded
//   Fw.d  the value rounded to d decimals (ties half away from zero on the exact binary
//         value), right-justified; no "0" before the point when the integer part is zero
//         (0.5 in F10.3 is "      .500"), a "0" only when the field would hold no digit at all
//         ("0." for F3.0 of 0.3)
//   Aw    the text right-justified in w columns, or its first w characters; A: the whole text
// A value that does not fit fills its field with "*". A non-finite value (NaN, infinity)
// also fills its field with "*", in every formatted and list-directed writer.
//
// List-directed output: a record starts with one blank. INTEGER in 11 columns, REAL in 15
// (1 <= |x| < 1e7: 6 decimals, otherwise and for 0 one digit, 6 decimals, E and a two-digit
// signed exponent; at most 7 significant digits, later digits 0), DOUBLE PRECISION in 24 (15
// decimals, three-digit exponent, 16 significant digits), 16-bit integers like INTEGER, text
// as it is. A numeric item after a numeric item gets one more blank before it. A record holds
// at most 79 columns after its blank: a numeric item that would not fit starts a new record, a
// text item fills the record and goes on in the next.
//
// List-directed input: values separated by blanks, tabs, a comma (with blanks around it) or
// line ends; two commas in a row give a null value (the item keeps its value); "/" ends the
// statement, the remaining items keep their values; r*v is r times v, r* r null values; text
// may be quoted with ' or " (a doubled quote stands for one). Every read statement starts at a
// new line; the rest of the last line read is skipped.
//
// Formatted input: a numeric field ignores blanks (all blank: 0), ends early at a comma, takes
// a REAL without a decimal point as having its last d digits as decimals (Fw.d); the byte 26
// in a numeric field is the end of file. Aw takes w characters, blank-padded when the line is
// shorter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "progsvc/numio/numeric_io.h"

namespace kvx::numio {

// ---- Edit descriptors -----------------------------------------------------------------------

std::string edit_i(std::int32_t value, int w);
std::string edit_f(double value, int w, int d);
std::string edit_a(std::string_view text, int w);

// One output record built from edit descriptors and literals, in order:
//   Format().lit(" Error number ").i(100, 4).lit(" : ").a(text).str()
class Format {
 public:
  Format& i(std::int32_t value, int w) { return append(edit_i(value, w)); }
  Format& f(double value, int w, int d) { return append(edit_f(value, w, d)); }
  Format& a(std::string_view text) { return append(text); }
  Format& a(std::string_view text, int w) { return append(edit_a(text, w)); }
  Format& lit(std::string_view text) { return append(text); }
  const std::string& str() const { return text_; }

 private:
  Format& append(std::string_view s) {
    text_.append(s);
    return *this;
  }
  std::string text_;
};

// The records of one list-directed output statement, each starting with its blank.
std::vector<std::string> list_records(OutItems items);

// The descriptors of one formatted input record; the targets are written by parse().
class InFormat {
 public:
  InFormat& i(int w, std::int32_t& target);
  InFormat& f(int w, int d, float& target);
  InFormat& f(int w, int d, double& target);
  InFormat& a(int w, std::string& target);
  // Fills the targets from one line: kIoOk, kIoEof (byte 26 in a numeric field) or
  // kErrBadValue (a field that is not a number; the targets before it are filled).
  int parse(std::string_view line) const;

 private:
  enum class Kind { i, r32, r64, a };
  struct Field {
    Kind kind;
    int w;
    int d;
    void* target;
  };
  std::vector<Field> fields_;
};

// ---- Statements on formatted sequential units -----------------------------------------------

// One record (a line: the text and CR LF). A write after reads or positioning truncates the
// file at the position.
int write_line(int unit, std::string_view record, Check check = Check::stop);
inline int write_line(int unit, const Format& record, Check check = Check::stop) {
  return write_line(unit, record.str(), check);
}
// One list-directed statement (one or more records).
int write_list(int unit, OutItems items, Check check = Check::stop);

// The next line, without its line end.
int read_line(int unit, std::string& line, Check check = Check::stop);
// The next line through the descriptors.
int read_formatted(int unit, const InFormat& format, Check check = Check::stop);
// One list-directed statement.
int read_list(int unit, InItems items, Check check = Check::stop);
// One list-directed statement from a text (an internal record): running out of text before
// the items are filled is the end of file.
int read_list_text(std::string_view text, InItems items, Check check = Check::stop);

// ---- Console ----------------------------------------------------------------------------------

// List-directed records on the console: their leading blank is the carriage control, so the
// items show from the first column.
void console_list(OutItems items);
inline void console_write(const Format& record) { console_write(record.str()); }

}  // namespace kvx::numio

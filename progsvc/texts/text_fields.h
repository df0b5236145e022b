// Text helpers of the computation code and the builder of tool file names.
//
// A text field is a std::string whose size is the field's length, padded with blanks; its
// trimmed length is the position of its last non-blank character (0 when all blank). Only the
// blank character counts as blank. Positions are counted from 1.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kvx {

int trimmed_length(std::string_view text);
// The character, upper-cased when it is a to z.
char upper_char(char c);
// Upper-cases every character up to the trimmed length.
void upper_case(std::string& text);
// Removes count characters at position, shifting the rest left with blanks entering at the
// end; nothing for count <= 0 or a position outside the field.
void delete_chars(std::string& text, int position, int count);
// Removes the leading blanks (an all-blank field stays as it is).
void left_justify(std::string& text);
// Removes every blank, keeping at most 200 characters; returns the number kept.
int remove_blanks(std::string& text);
// 1 for 0 to 9, else 0.
int is_digit(char c);
// 1 when the text (its first 80 characters, leading blanks removed, upper-cased) is a number:
// an optionally signed integer, and with real_allowed != 0 also a decimal point and an
// exponent letter D or E (the exponent sign right after it, its digits optional), at least one
// digit before the exponent. Otherwise 0.
int is_number(std::string_view text, int real_allowed);
// '0' plus the number of characters of the value in decimal, sign included (9 when the value
// needs more than 9 characters).
char digit_count_char(std::int32_t value);
// The value's decimal digits left-justified in 10 characters (the first 10 characters when
// there are 11: values below -999,999,999).
std::string int_to_text(std::int32_t value);
// The value in fixed form with `decimals` decimals (F30.d: no 0 before the point), left-
// justified in 30 characters.
std::string real_to_text(float value, int decimals);
// Sums digit * 16^k from the last non-blank character back to the first; A to F (any case)
// are 10 to 15, any other character its code minus the code of '0'. Wraps modulo 2^32.
std::int32_t hex_to_int(std::string_view text);
// The first `wanted` blank-separated words of the line into words (each padded or cut to its
// field length); the elements after the last word found, up to `wanted`, are blanked. Returns
// the number found. At most words.size() elements are touched.
int split_words(std::string_view line, int wanted, std::span<std::string> words);

// The tool file name of tool n with the extension (taken with its full length), through the
// name resolver into the field `name`, left-justified. The name is the pattern of
// make_tool_pattern (services/names/tool_file_names.h):
//   n = 0:  $TMP/outil<ext>
//   n != 0: $KVXZONE/outil<n mod 10000>[.<n div 10000> when not 0]<ext>
// (division truncating toward zero: tool -5 gives outil-5, tool 12345 outil2345.1).
void tool_file_name(std::int32_t n, std::string& name, std::string_view extension);
// A short text of the tool number: n <= 10000 as I5; above, n mod 10000 as I3, the separator
// as A2 and n div 10000 as I2 (a field too small prints stars); every blank removed.
void tool_number_text(std::int32_t n, std::string_view separator, std::string& text);

}  // namespace kvx

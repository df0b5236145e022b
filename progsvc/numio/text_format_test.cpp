/*
 * Checks output editing by comparing whole strings, so a shift of one column or a lost blank fails
 * just as a wrong digit does. The single-field functions are called directly, and the Format
 * chains show that fields and literals join with nothing added between them. The list-directed
 * tests pass item lists to list_records and compare whole records, including the blank that starts
 * them, before turning to the 79-column limit and non-finite values. No state is shared between
 * the tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "progsvc/numio/text_records.h"

namespace kvx::numio {
namespace {

// The count converts to an unsigned size, so n must not be negative.
std::string blanks(int n) { return std::string(n, ' '); }

// Expected fields are spelled as a blank count plus the visible characters, and the two must add
// up to w: 6 + 4 for ".500" in F10.3.
TEST(EditF, FieldsWithoutTheLeadingZero) {
  struct Case {
    double x;
    int w, d;
    std::string expected;
  };
  // A float NaN widens to a double NaN, so it still reaches the non-finite branch of edit_f.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {0.5, 10, 3, blanks(6) + ".500"},       // no 0 before the point
      {0.0, 10, 3, blanks(6) + ".000"},       // zero
      {-0.0, 10, 3, blanks(6) + ".000"},      // negative zero shows no sign
      {-0.25, 10, 3, blanks(5) + "-.250"},    // negative below 1
      {12.5, 10, 3, blanks(4) + "12.500"},    // integer digits
      {0.0625, 10, 3, blanks(6) + ".063"},    // exact tie: half away from zero
      {-0.0625, 10, 3, blanks(5) + "-.063"},  // negative tie
      {2.5, 5, 0, blanks(3) + "3."},          // tie with no decimals
      {0.3, 5, 0, blanks(3) + "0."},          // the only digit: 0 stands
      {0.0004f, 6, 3, blanks(2) + ".000"},    // rounds to zero
      {99999.0f, 10, 2, blanks(2) + "99999.00"},
      {1234.5, 5, 2, "*****"},  // does not fit
      {-1.0, 4, 2, "****"},     // the sign makes it too wide
      {-0.5, 4, 2, "-.50"},     // fits exactly without the zero
      {nan, 6, 2, "******"},    // non-finite: stars
      {-HUGE_VAL, 6, 2, "******"},
  };
  // The message prints the value and its descriptor, such as "0.5 F10.3", because the table rows
  // have no names.
  for (const Case& c : cases) {
    EXPECT_EQ(edit_f(c.x, c.w, c.d), c.expected) << c.x << " F" << c.w << "." << c.d;
  }
}

TEST(EditI, RightJustifiedOrStars) {
  EXPECT_EQ(edit_i(37, 4), "  37");
  EXPECT_EQ(edit_i(-5, 3), " -5");
  EXPECT_EQ(edit_i(100, 4), " 100");
  EXPECT_EQ(edit_i(12345, 4), "****");
  // The smallest 32-bit integer is written as a subtraction because 2147483648 does not fit an
  // int. Its sign and ten digits fill the 11 columns exactly.
  EXPECT_EQ(edit_i(-2147483647 - 1, 11), "-2147483648");
  EXPECT_EQ(edit_i(0, 3), "  0");  // zero shows its digit
  EXPECT_EQ(edit_i(0, 1), "0");
  EXPECT_EQ(edit_i(-12, 3), "-12");  // the sign fits exactly
  EXPECT_EQ(edit_i(-1, 1), "*");     // the sign makes it too wide
}

TEST(EditA, WidthPadsOnTheLeftOrCuts) {
  EXPECT_EQ(edit_a("ab", 4), "  ab");
  EXPECT_EQ(edit_a("abcdef", 3), "abc");
  // Without a width the text goes in at its own length, and the trailing blank must survive.
  EXPECT_EQ(Format().a("x y ").str(), "x y ");
}

TEST(Format, DescriptorsAndLiteralsInOrder) {
  // The date line of an error report: (I2,'/',I2,'/',I4,' - ',I2,':',I2,':',I2).
  std::string date = Format()
                         .i(5, 2)
                         .lit("/")
                         .i(11, 2)
                         .lit("/")
                         .i(2024, 4)
                         .lit(" - ")
                         .i(9, 2)
                         .lit(":")
                         .i(7, 2)
                         .lit(":")
                         .i(30, 2)
                         .str();
  // One-digit numbers get a blank in their two columns, not a zero, hence " 5" and " 7"; the two
  // blanks before 9 are the literal's last one and the padding.
  EXPECT_EQ(date, " 5/11/2024 -  9: 7:30");
  // A text result line: 3F10.3, I6.
  std::string point = Format().f(1.5, 10, 3).f(-0.25, 10, 3).f(100, 10, 3).i(7, 6).str();
  // The widths 10, 10, 10 and 6 leave no separator of their own; the gaps are padding inside the
  // fields.
  EXPECT_EQ(point,
            blanks(5) + "1.500" + blanks(5) + "-.250" + blanks(3) + "100.000" + blanks(5) + "7");
}

TEST(ListRecords, IntegersAndReals) {
  struct Case {
    const char* what;
    std::vector<std::string> got;
    std::vector<std::string> expected;
  };
  // The leading " " in the expected texts is the record's own blank. After it an integer takes 11
  // columns, a REAL 15 and a DOUBLE 24, so 2.5f is 7 blanks plus 8 characters. A second number in
  // a row adds one more blank as separator, as the row with 1 and 23 shows.
  const std::vector<Case> cases = {
      {"integers 1 and 23",
       list_records({std::int32_t{1}, std::int32_t{23}}),
       {" " + blanks(10) + "1" + " " + blanks(9) + "23"}},
      {"REAL 2.5", list_records({2.5f}), {" " + blanks(7) + "2.500000"}},
      {"REAL 0", list_records({0.0f}), {" " + blanks(3) + "0.000000E+00"}},
      {"REAL 0.5", list_records({0.5f}), {" " + blanks(3) + "5.000000E-01"}},
      {"seven significant digits", list_records({1234.5678f}), {" " + blanks(4) + "1234.568000"}},
      {"negative fixed", list_records({-3.0f}), {" " + blanks(6) + "-3.000000"}},
      {"large", list_records({12345678.0f}), {" " + blanks(3) + "1.234568E+07"}},
      {"negative small", list_records({-0.00125f}), {" " + blanks(2) + "-1.250000E-03"}},
      {"tie at the seventh digit", list_records({1234.5625f}), {" " + blanks(4) + "1234.563000"}},
      {"DOUBLE 0.5", list_records({0.5}), {" " + blanks(2) + "5.000000000000000E-001"}},
      {"DOUBLE 2.5", list_records({2.5}), {" " + blanks(7) + "2.500000000000000"}},
      {"REAL 1: fixed from 1", list_records({1.0f}), {" " + blanks(7) + "1.000000"}},
      {"largest fixed", list_records({9999999.0f}), {" " + blanks(1) + "9999999.000000"}},
      {"1e7: exponent form", list_records({1.0e7f}), {" " + blanks(3) + "1.000000E+07"}},
      {"just below 1", list_records({0.99999994f}), {" " + blanks(3) + "9.999999E-01"}},
      {"DOUBLE 0", list_records({0.0}), {" " + blanks(2) + "0.000000000000000E+000"}},
      {"DOUBLE three exponent digits",
       list_records({-1e300}),
       {" " + blanks(1) + "-1.000000000000000E+300"}},
      {"DOUBLE negative fixed", list_records({-2.5}), {" " + blanks(6) + "-2.500000000000000"}},
      {"text then number: no blank added",
       list_records({"SEG MIN: ", 2.0f}),
       {" SEG MIN: " + blanks(7) + "2.000000"}},
      {"number then text", list_records({std::int32_t{3}, "x"}), {" " + blanks(10) + "3x"}},
      {"16-bit like INTEGER", list_records({std::int16_t{-4}}), {" " + blanks(9) + "-4"}},
      {"empty statement", list_records({}), {" "}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(ListRecords, WrapAt79Columns) {
  // Six integers take 11 + 5 * 12 = 71 columns; the seventh would end at 83.
  std::vector<std::int32_t> v = {1, 2, 3, 4, 5, 6, 7};
  // The first integer has no separator, so the string starts with the record blank and 10 columns
  // of padding.
  std::string six = " " + blanks(10) + "1";
  for (int i = 2; i <= 6; ++i) six += " " + blanks(10) + std::to_string(i);
  // With its separator the seventh integer would need 71 + 1 + 11 columns. It moves whole to a new
  // record, where the separator is dropped.
  EXPECT_EQ(list_records({std::span<const std::int32_t>(v)}),
            (std::vector<std::string>{six, " " + blanks(10) + "7"}));
  // Five reals end exactly at column 79: 15 + 4 * 16.
  std::vector<float> r(6, 1.0f);
  auto recs = list_records({std::span<const float>(r)});
  ASSERT_EQ(recs.size(), 2u);
  // 79 columns plus the leading blank: a field that ends exactly on the limit stays. The sixth
  // real would need 79 + 16 = 95.
  EXPECT_EQ(recs[0].size(), 80u);
  EXPECT_EQ(recs[1], " " + blanks(7) + "1.000000");
  // Text fills the record and goes on in the next one.
  std::string text(100, 'a');
  recs = list_records({std::int32_t{1}, text});
  ASSERT_EQ(recs.size(), 2u);
  // Unlike a number, text is split. The integer uses 11 columns, which leaves 79 - 11 = 68 for the
  // first part and 32 characters for the next record.
  EXPECT_EQ(recs[0], " " + blanks(10) + "1" + std::string(68, 'a'));
  EXPECT_EQ(recs[1], " " + std::string(32, 'a'));
}

TEST(ListRecords, NonFiniteFillsTheField) {
  // The stars fill the 15 columns of a REAL, so later columns would keep their place.
  EXPECT_EQ(list_records({std::numeric_limits<float>::infinity()}),
            (std::vector<std::string>{" " + std::string(15, '*')}));
}

}  // namespace
}  // namespace kvx::numio

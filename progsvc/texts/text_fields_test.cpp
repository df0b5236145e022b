/*
 * Compares the results of the field helpers with whole expected fields, trailing blanks included,
 * so a changed field length fails just like a wrong character. Most helpers are called directly on
 * literals chosen at their limits. The tool file names go through the name resolver, so their
 * fixture first points the zone and temporary directory variables into a scratch directory.
 */
#include "progsvc/texts/text_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "services/names/environment.h"
#include "testkit/scratch_dir.h"

namespace kvx {
namespace {

TEST(Charfuns, TrimmedLengthAndCase) {
  EXPECT_EQ(trimmed_length("    "), 0);
  EXPECT_EQ(trimmed_length("ab  "), 2);
  EXPECT_EQ(trimmed_length(""), 0);
  EXPECT_EQ(upper_char('q'), 'Q');
  // The brace follows 'z' directly in ASCII, so this checks the upper end of the letter range.
  EXPECT_EQ(upper_char('{'), '{');
  EXPECT_EQ(upper_char('\xe9'), '\xe9');  // bytes above 127 are left alone
  std::string t = "abc xyz ";
  upper_case(t);
  EXPECT_EQ(t, "ABC XYZ ");
}

TEST(Charfuns, EditingInPlace) {
  std::string t = "abcdef";
  // Positions count from 1, so "b" and "c" go and two blanks enter at the end.
  delete_chars(t, 2, 2);
  EXPECT_EQ(t, "adef  ");
  t = "abcdef";
  delete_chars(t, 5, 9);  // runs past the end: the rest goes
  EXPECT_EQ(t, "abcd  ");
  t = "abcdef";
  delete_chars(t, 2, 0);
  delete_chars(t, 7, 1);  // outside the field
  EXPECT_EQ(t, "abcdef");

  t = "  ab";
  left_justify(t);
  EXPECT_EQ(t, "ab  ");
  t = "    ";
  left_justify(t);
  EXPECT_EQ(t, "    ");

  t = " a b ";
  EXPECT_EQ(remove_blanks(t), 2);
  EXPECT_EQ(t, "ab   ");
  t = "   ";
  EXPECT_EQ(remove_blanks(t), 0);
  EXPECT_EQ(t, "   ");
  // The field has 251 characters, 250 of them not blank. The limit drops 50 of the "y", and 51
  // blanks bring the field back to its size.
  t = std::string(150, 'x') + " " + std::string(100, 'y');
  EXPECT_EQ(remove_blanks(t), 200);  // at most 200 kept
  EXPECT_EQ(t, std::string(150, 'x') + std::string(50, 'y') + std::string(51, ' '));
}

TEST(Charfuns, IsNumber) {
  struct Case {
    const char* text;
    int real_allowed;
    int expected;
  };
  // The refused texts each break one rule: "1 2" has a blank inside, "+-1" a sign that follows
  // neither the start nor an exponent letter, and "1.5" a point where reals are not allowed.
  const std::vector<Case> cases = {
      {"-1.5E+3", 1, 1},    {"1.", 1, 1},   {".5", 1, 1},    {"1.E", 1, 1},
      {"  1.5d-2  ", 1, 1},  // leading blanks, lower-case exponent
      {"E5", 1, 0},         {"1-2", 1, 0},  {"1.2.3", 1, 0}, {"1E5E6", 1, 0},
      {"+", 1, 0},          {".", 1, 0},    {"-", 1, 0},     {"   ", 1, 0},
      {"1 2", 1, 0},        {"1E.5", 1, 0}, {"12", 0, 1},    {"-7", 0, 1},
      {"1.5", 0, 0},        {"1E5", 0, 0},  {"+-1", 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_number(c.text, c.real_allowed), c.expected)
        << '"' << c.text << "\" reals " << c.real_allowed;
  }
  // Each digit adds 1 and the letter adds 0.
  EXPECT_EQ(is_digit('0') + is_digit('9') + is_digit('a'), 2);
}

TEST(Charfuns, NumbersToText) {
  EXPECT_EQ(digit_count_char(-123), '4');
  EXPECT_EQ(digit_count_char(0), '1');
  EXPECT_EQ(digit_count_char(999999999), '9');
  EXPECT_EQ(digit_count_char(1000000000), '9');  // stars, counted as 9

  EXPECT_EQ(int_to_text(37), "37        ");
  EXPECT_EQ(int_to_text(-5), "-5        ");
  EXPECT_EQ(real_to_text(0.5f, 3), ".500" + std::string(26, ' '));
  EXPECT_EQ(real_to_text(-12.25f, 1), "-12.3" + std::string(25, ' '));  // tie: away from zero
  // The point stays even with no decimals.
  EXPECT_EQ(real_to_text(3.0f, 0), "3." + std::string(28, ' '));

  EXPECT_EQ(hex_to_int("1f"), 31);
  EXPECT_EQ(hex_to_int("FF  "), 255);
  EXPECT_EQ(hex_to_int("ffffffff"), -1);  // wraps
  // The letter is upper-cased before the subtraction, so the result is 71 - 48 = 23.
  EXPECT_EQ(hex_to_int("g"), 'G' - '0');  // no character is rejected
}

// Regression: the conversion went through a 32-bit real and lost the last digits of numbers
// above 16,777,216.
TEST(Charfuns, IntToTextKeepsEveryDigitAbove2To24) {
  // This is 2^24 + 1, the first whole number a 32-bit real cannot hold.
  EXPECT_EQ(int_to_text(16777217), "16777217  ");
  EXPECT_EQ(int_to_text(123456789), "123456789 ");
  EXPECT_EQ(int_to_text(2147483647), "2147483647");
  // The lowest value whose sign and digits still fit the ten characters.
  EXPECT_EQ(int_to_text(-999999999), "-999999999");
}

TEST(Charfuns, SplitWords) {
  std::array<std::string, 5> w;
  // The filling sets each field's length to 4 and makes any position left unwritten visible.
  for (auto& s : w) s = "xxxx";
  EXPECT_EQ(split_words(" a  bc d", 2, std::span<std::string>(w.data(), 2)), 2);
  EXPECT_EQ(w[0], "a   ");
  EXPECT_EQ(w[1], "bc  ");
  for (auto& s : w) s = "xxxx";
  // Three words are found for five wanted, so the last two elements must come back blank rather
  // than keep their "xxxx".
  EXPECT_EQ(split_words(" a  bc d", 5, w), 3);
  EXPECT_EQ(w, (std::array<std::string, 5>{"a   ", "bc  ", "d   ", "    ", "    "}));
  std::array<std::string, 1> one = {"xx"};
  // Three words are wanted but the span has one element; without the clamp, the blanking of unused
  // words would run past it.
  EXPECT_EQ(split_words("longword", 3, one), 1);  // cut to the field; wanted clamped
  EXPECT_EQ(one[0], "lo");
}

TEST(Charfuns, ToolNumberText) {
  std::string t(10, '?');
  tool_number_text(42, "-", t);
  EXPECT_EQ(t, "42        ");
  tool_number_text(10000, "-", t);
  EXPECT_EQ(t, "10000     ");
  tool_number_text(10007, "/v", t);
  EXPECT_EQ(t, "7/v1      ");
  tool_number_text(12345, ".", t);  // 2345 does not fit I3
  EXPECT_EQ(t, "***.1     ");
}

// Sends the names of numbered tools to the scratch root and those of tool 0 to its tmp directory,
// so the full paths are known to the test.
class ToolFileName : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp_);
    setenv("KVXZONE", zone_.c_str(), 1);
    setenv("KVXTMPDIR", tmp_.c_str(), 1);
    reset_environment_for_tests();
  }
  void TearDown() override {
    unsetenv("KVXZONE");
    unsetenv("KVXTMPDIR");
    reset_environment_for_tests();
  }
  // Provides 200 blanks as room for the resolved path, then cuts the trailing ones so that the
  // tests can compare plain paths.
  std::string name(std::int32_t n, std::string_view ext) {
    std::string field(200, ' ');
    tool_file_name(n, field, ext);
    return field.substr(0, static_cast<std::size_t>(trimmed_length(field)));
  }
  // The order of these members matters: zone_ is initialised from scratch_ and tmp_ from zone_,
  // and members are initialised in the order they are declared.
  testkit::ScratchDir scratch_;
  const std::filesystem::path zone_ = scratch_.root();
  const std::filesystem::path tmp_ = zone_ / "tmp";
};

TEST_F(ToolFileName, NamesInTheZoneAndTheTemporaryDirectory) {
  const std::string z = zone_.string();
  EXPECT_EQ(name(7, ".par"), z + "/outil7.par");
  EXPECT_EQ(name(9999, ".niv"), z + "/outil9999.niv");
  // 10000 splits into remainder 0 and quotient 1, so the name has "0.1" and differs from the
  // unnumbered name of tool 0.
  EXPECT_EQ(name(10000, ".niv"), z + "/outil0.1.niv");
  EXPECT_EQ(name(12345, ".par"), z + "/outil2345.1.par");
  EXPECT_EQ(name(-5, ".mul"), z + "/outil-5.mul");
  // The largest 32-bit number splits into remainder 3647 and quotient 214748.
  EXPECT_EQ(name(2147483647, ".res"), z + "/outil3647.214748.res");
  EXPECT_EQ(name(0, ".par"), tmp_.string() + "/outil.par");
}

}  // namespace
}  // namespace kvx

/*
 * Checks name expansion and separator normalisation against a fixed table of variables and paths.
 * The fixture fills the table and the tests pass it in place of process_names(), so results do not
 * depend on the environment; the by-reference forms are the exception, as they take no NameSource.
 * The larger tests walk through rows of cases and compare status and text, or look for a line in
 * the HookCapture, where messages carry the prefix "M:" and traces "T:". GoogleTest builds a new
 * fixture for each test, so a change to the table stays within one test.
 */
#include "services/names/name_expansion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "services/base/older_wording.h"
#include "services/names/names_test_support.h"
#include "testkit/hook_capture.h"

namespace {

using kvx::testkit::HookCapture;
using kvx::testkit::TableNames;

// One call of expchaine with its outcome; the comment field is printed when a check fails, to tell
// which row it was.
struct ExpandCase {
  const char* comment;
  const char* input;
  std::size_t field_len;
  const char* expected;  // the text afterwards (the input itself when expansion stops)
  kvx::Status status;
};

class ExpandTest : public ::testing::Test {
 protected:
  ExpandTest() {
    // Some entries are there for one rule: "A?x" holds a character that does not end a variable
    // name, U2 refers to the undefined U, SELF and the pair PING and PONG never come to a plain
    // value, and NINE and TEN lie on either side of the 9 characters that a field of 10 can hold.
    names.variables = {{"A", "1"},
                       {"f", "f"},
                       {"HOME", "/home/u"},
                       {"V", "$B/sub"},
                       {"B", "c:\\root"},
                       {"NINE", "123456789"},
                       {"TEN", "1234567890"},
                       {"EIGHT", "12345678"},
                       {"A.B", "z"},
                       {"P2", "?P"},
                       {"IN", "$NINE"},
                       {"IN8", "$EIGHT"},
                       {"U2", "$U"},
                       {"SELF", "$SELF"},
                       {"PING", "x$PONG"},
                       {"PONG", "y$PING"},
                       {"TRAIL", "t  "},
                       {"A?x", "q"}};
    names.paths = {{"P", "/d1;/d2"}, {"CFG", "/etc/a;/etc/b"}, {"P$A", "odd"}};
  }
  TableNames names;
};

TEST_F(ExpandTest, NameFormsAndRoom) {
  // In a field of 10, "a/$EIGHT" has 7 places left after "a/" and fails. "$IN8" opens a nested
  // level with 8 places, which 12345678 just fills, while "$IN" needs 9 there and fails. The self
  // and mutual references get a field of 384, so that the nesting limit is met before the room
  // runs out.
  const ExpandCase cases[] = {
      {"$$ gives $, not expanded again", "$$HOME", 64, "$HOME", 0},
      {"?? gives ?", "a??b", 64, "a?b", 0},
      {"round brackets", "$(A)x", 64, "1x", 0},
      {"curly brackets", "${A}x", 64, "1x", 0},
      {"bare name ends at '.'", "$f.dat", 64, "f.dat", 0},
      {"bare name ends at '/'", "$A/x", 64, "1/x", 0},
      {"bare name ends at '\\'", "$A\\x", 64, "1\\x", 0},
      {"bare name ends at ','", "$A,x", 64, "1,x", 0},
      {"bare name ends at ';'", "$A;x", 64, "1;x", 0},
      {"bare name ends at '$'", "$A$A", 64, "11", 0},
      {"bare name ends at '{'", "$A{x", 64, "1{x", 0},
      {"bare name ends at ' '", "$A x", 64, "1 x", 0},
      {"bare name ends at '('", "$A(x", 64, "1(x", 0},
      {"bare name ends at ')'", "$A)x", 64, "1)x", 0},
      {"bare name ends at '}'", "$A}x", 64, "1}x", 0},
      {"'?' does not end a variable name", "$A?x/y", 64, "q/y", 0},
      {"path, round brackets", "?(P)x", 64, "/d1;/d2x", 0},
      {"path, curly brackets", "?{P}x", 64, "/d1;/d2x", 0},
      {"bare path name ends at '/'", "?P/x", 64, "/d1;/d2/x", 0},
      {"a replacement is expanded again", "$B?x/y", 64,
       "Undefined_B"
       "Undefined_x/y",
       -43},
      {"'$' does not end a path name", "?P$A", 64, "odd", 0},
      {"path name ends at '?'", "?P?P", 64, "/d1;/d2/d1;/d2", 0},
      {"bracketed name holds any character", "$(A.B)", 64, "z", 0},
      {"value expanded again", "$V", 64, "c:\\root/sub", 0},
      {"value holding a path expanded again", "$P2", 64, "/d1;/d2", 0},
      {"bytes of 128 and above are text, also at the end", "$A/x\xe9\xff", 64, "1/x\xe9\xff", 0},
      {"trailing blanks and tabs end the text", "$A \t  ", 64, "1", 0},
      {"trailing blanks of a value are kept in the middle", "$TRAIL.x", 64, "t  .x", 0},
      {"value of L-1 characters fits", "$NINE", 10, "123456789", 0},
      {"value of L characters does not fit", "$TEN", 10, "$TEN", -32},
      {"room left counts what is already out", "a/$EIGHT", 10, "a/$EIGHT", -32},
      {"plain characters fill L-1", "abcdefghi", 10, "abcdefghi", 0},
      {"plain character beyond L-1", "abcdefghij", 10, "abcdefghij", -32},
      {"$$ without room", "abcdefghi$$", 10, "abcdefghi$$", -32},
      {"inner value gets one character less", "$IN", 10, "$IN", -32},
      {"inner value that fits the smaller room", "$IN8", 10, "12345678", 0},
      {"missing ')'", "?(CFG", 64, "?(CFG", -31},
      {"missing '}'", "a${A", 64, "a${A", -31},
      {"undefined inside a value passes -43 on", "$U2/x", 64, "Undefined_U/x", -43},
      {"self reference stops at the nesting limit", "$SELF/x", 384, "$SELF/x", -31},
      {"mutual reference stops at the nesting limit", "$PING", 384, "$PING", -31},
  };
  for (const ExpandCase& c : cases) {
    HookCapture hooks;
    std::string text = c.input;
    kvx::Status status = kvx::expchaine(text, c.field_len, names);
    EXPECT_EQ(status, c.status) << c.comment << ": '" << c.input << "' gave '" << text << "'";
    // For a row that fails this also shows that nothing of the half-built result reached the text:
    // "abcdefghij" stops after nine characters were copied, yet comes back whole.
    EXPECT_EQ(text, c.expected) << c.comment << ": '" << c.input << "'";
  }
}

TEST_F(ExpandTest, UndefinedNamesUseTheReplacementAndGoOn) {
  HookCapture hooks;
  {
    // An undefined variable, a known one and an undefined path in one text show that expansion
    // goes on after the first miss.
    std::string text = "$X/$A/?Q";
    EXPECT_EQ(kvx::expchaine(text, 64, names), kvx::KF_UNDEFINED);
    EXPECT_EQ(text, "Undefined_X/1/Undefined_Q");
    EXPECT_TRUE(hooks.has("M:Undefined variable : '$X'"));
    EXPECT_TRUE(hooks.has("M:Undefined path : '?Q'"));
  }
  // KVXNULL is looked up in the same NameSource as other names, so adding it to the table is
  // enough. X takes the place of its '$', which gives "NULL_X", and the ".dat" of the text
  // follows.
  names.variables["KVXNULL"] = "NULL_$";
  std::string text = "$X.dat";
  EXPECT_EQ(kvx::expchaine(text, 64, names), kvx::KF_UNDEFINED);
  EXPECT_EQ(text, "NULL_X.dat");
  names.variables["KVXNULL"] = "nothing";  // no '$': used unchanged
  text = "$X.dat";
  EXPECT_EQ(kvx::expchaine(text, 64, names), kvx::KF_UNDEFINED);
  EXPECT_EQ(text, "nothing.dat");
  // A replacement that names an undefined variable again ends at the nesting limit.
  names.variables["KVXNULL"] = "$/$";
  text = "$X";
  // X replaces the first '$' of "$/$" and gives "X/$". The '$' that is left has an empty name,
  // whose replacement is "/$", and so each level opens another one. A field of 64 is long enough
  // for the limit to be reached before KF_SMALL.
  EXPECT_EQ(kvx::expchaine(text, 64, names), kvx::KF_SYNTAX);
  EXPECT_EQ(text, "$X");
}

TEST_F(ExpandTest, MessagesAndTraces) {
  struct TextCase {
    const char* input;
    std::size_t field_len;
    std::string line;
  };
  // Ten characters more than the 80 that the trace shows before its "...".
  names.variables["LONG"] = std::string(90, 'v');
  // 85 plain characters and the 5 of an unclosed name make 90, so this text is cut in the trace
  // too. It needs a field of 86 or more: in a shorter one the copying would end in KF_SMALL before
  // the bracket is looked at.
  const std::string long_text = std::string(85, 'x') + "?(CFG";
  // Lack of room is reported by kind: for a variable as a trace with "is too small", for a path as
  // a message with "too small". The message for "$$" ends in "..." even though the input is short.
  const TextCase cases[] = {
      {"?(CFG", 64, "T: expchaine(?(CFG) : syntax error !"},
      {"a/$TEN", 10, "T: expchaine(a/$TEN) : buffer is too small !"},
      {"a/?CFG", 10, "M: expchaine(a/?CFG) : buffer too small !"},
      {"abcdefghi??", 10,
       "M: expchaine(abcdefghi?"
       "?) : buffer too small !"},
      {"abcdefghi$$", 10, "M: expchaine(abcdefghi$$...) : buffer too small !"},
      {"$A", 64, "T:  - A = '1' from table"},
      {"?P", 64, "T:  - P = '/d1;/d2' from table"},
      {"$SELF", 64, "M: expchaine($SELF) : 'SELF' nested too deeply !"},
      {"$LONG", 200, "T:  - LONG = '" + std::string(80, 'v') + "...' from table"},
  };
  for (const TextCase& c : cases) {
    // A capture for each case, so that the line looked for comes from the call under test and not
    // from an earlier row.
    HookCapture hooks;
    std::string text = c.input;
    kvx::expchaine(text, c.field_len, names);
    EXPECT_TRUE(hooks.has(c.line)) << c.input << " should give: " << c.line;
  }
  HookCapture hooks;
  std::string text = long_text;
  EXPECT_EQ(kvx::expchaine(text, 200, names), kvx::KF_SYNTAX);
  EXPECT_TRUE(hooks.has("T: expchaine(" + long_text.substr(0, 80) + "...) : syntax error !"));
}

TEST_F(ExpandTest, OlderWordingOfTheDollarMessage) {
  // The switch lies outside the fixture, so the old setting is put back at the end. The checks
  // between are EXPECT ones, which go on after a mismatch, so the restoring call is still reached.
  bool previous = kvx::set_legacy_texts(true);
  HookCapture hooks;
  std::string text = "abcdefghi$$";
  EXPECT_EQ(kvx::expchaine(text, 10, names), kvx::KF_SMALL);
  EXPECT_TRUE(hooks.has("M: expchaine(abcdefghi$$) : buffer too small !"));
  kvx::set_legacy_texts(previous);
}

TEST_F(ExpandTest, NormalisationOfSeparators) {
  // The rows that come back unchanged mark the limits: a "." at the start has no separator before
  // it, one at the end or in ".x" has none after it, and ".." is not a "." segment. A leading
  // double backslash is folded like other runs.
  const std::pair<const char*, const char*> cases[] = {
      {"a//b", "a/b"},      {"a/./b", "a/b"},         {"a\\.\\/b", "a/b"},
      {"./a", "./a"},       {"a/../b", "a/../b"},     {"a\\\\\\b", "a/b"},
      {"/./", "/"},         {"a/.", "a/."},           {"a/.x", "a/.x"},
      {"a/./././b", "a/b"}, {"\\\\srv\\x", "/srv/x"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(kvx::normalise_separators(in), out) << in;
  }
  // $V becomes "$B/sub" and then "c:\root/sub". The backslash comes in with the value of B, so the
  // result is right only if folding follows expansion.
  std::string text = "$V";
  EXPECT_EQ(kvx::normalise_name(text, 64, names), kvx::KF_OK);
  EXPECT_EQ(text, "c:/root/sub");
  text = "$X//y";
  HookCapture hooks;
  EXPECT_EQ(kvx::normalise_name(text, 64, names), kvx::KF_UNDEFINED);  // -43 is normalised
  EXPECT_EQ(text, "Undefined_X/y");
  text = "a//${A";
  EXPECT_EQ(kvx::normalise_name(text, 64, names), kvx::KF_SYNTAX);  // other failures are not
  EXPECT_EQ(text, "a//${A");
}

TEST_F(ExpandTest, BufferFormsRefuseTextsThatFillTheBuffer) {
  std::string text = "abcdefghi";  // 9 characters in a buffer of 10: no room for more
  EXPECT_EQ(kvx::normalise_name_str(text, 10, names), kvx::KF_TOOLONG);
  text = "abcdefgh";
  EXPECT_EQ(kvx::normalise_name_str(text, 10, names), kvx::KF_OK);
  // The text has 5 characters and its result fills the 9 usable places; expchaine_str has no
  // length test of its own, so what counts is the room during expansion.
  text = "$NINE";
  EXPECT_EQ(kvx::expchaine_str(text, 10, names), kvx::KF_OK);
  EXPECT_EQ(text, "123456789");
}

TEST_F(ExpandTest, ByReferenceFormsPadTheirOutput) {
  ::setenv("KVXTEST_A", "1", 1);
  std::array<char, 13> out;
  // The '#' filler makes untouched positions visible; blanks would look like padding.
  out.fill('#');
  int status = 99;
  kvx::normalise_name_f("$KVXTEST_A//x   ", out, status);  // 13 characters fit the copy
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(out.data(), out.size()), "1/x          ");

  std::array<char, 4> small;
  small.fill('#');
  // Five characters against a field of 4: the call returns before it writes, so the filler stays.
  kvx::expchaine_f("abcde", small, status);
  EXPECT_EQ(status, kvx::KF_SMALL);
  EXPECT_EQ(std::string(small.data(), small.size()), "####");

  // A failure after the copy leaves the copied input in the field.
  std::array<char, 8> copied;
  copied.fill('#');
  kvx::expchaine_f("a${A  ", copied, status);
  EXPECT_EQ(status, kvx::KF_SYNTAX);
  EXPECT_EQ(std::string(copied.data(), copied.size()), "a${A    ");

  // The same buffer as input and output.
  std::array<char, 16> same;
  // Exactly 16 characters, as many as the array holds, since the copy below writes the whole
  // string into it.
  std::string init = "$KVXTEST_A.dat  ";
  std::copy(init.begin(), init.end(), same.begin());
  kvx::expchaine_f(std::string_view(same.data(), same.size()), same, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(same.data(), same.size()), "1.dat           ");
  ::unsetenv("KVXTEST_A");
}

}  // namespace

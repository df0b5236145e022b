/*
 * Compares fatal messages with their expected text in two ways. The working text is checked by
 * calling fatal_working_text directly; the tests of whole messages run the probe, a child process
 * fed with a list of steps, because a fatal message ends the process that issues it. Expected
 * console output is built from shown_text, followed by the closing record and kStop.
 */
#include "progsvc/protocol/fatal_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "progsvc/protocol/protocol_test_support.h"

namespace {

using kvx::testkit::ProgramRun;
using kvx::testkit::ProtocolTest;

const std::string kStop = "Stop - Program terminated.\n";

// The text may have at most 200 characters: the subtraction is unsigned, so a longer text would
// wrap to a huge count and make the string constructor throw.
std::string padded(const std::string& text) { return text + std::string(200 - text.size(), ' '); }

TEST(FatalWorkingText, Substitution) {
  struct Case {
    const char* what;
    std::string message;
    std::vector<std::int32_t> values;
    std::string want;  // before padding to 200
  };
  const std::vector<Case> cases = {
      {"one value", "mode=%", {7}, "mode=7"},
      {"no blanks around values, minus sign kept", "a % b %", {3, -12}, "a 3 b -12"},
      {"nine characters still print", "v=%", {-99999999}, "v=-99999999"},
      {"ten characters print as nine asterisks", "v=%", {1234567890}, "v=*********"},
      {"the lowest value", "v=%", {-2147483647 - 1}, "v=*********"},
      {"a sign beyond the values stays", "% and %", {1}, "1 and %"},
      {"no values at all", "100%", {}, "100%"},
      {"values beyond the signs are unused", "x=%", {4, 5}, "x=4"},
      {"trailing blanks of the message kept", "m  ", {}, "m  "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kvx::fatal_working_text(c.message, c.values), padded(c.want)) << c.what;
  }
}

TEST(FatalWorkingText, LongMessagesAreCut) {
  // At most 198 characters of the message; a substitution that grows the text cuts it at 200.
  const std::string long_message = "%" + std::string(250, 'a');
  // The kept message is the sign and 197 letters. Nine digits in place of the sign make 206
  // characters, and the cut at 200 leaves 191 letters.
  EXPECT_EQ(kvx::fatal_working_text(long_message, std::vector<std::int32_t>{123456789}),
            "123456789" + std::string(191, 'a'));
  const std::string tail_sign = std::string(198, 'b') + "%%";
  // Both signs stand at positions 199 and 200, past the 198 characters kept, so the value 5 has
  // nothing to replace.
  EXPECT_EQ(kvx::fatal_working_text(tail_sign, std::vector<std::int32_t>{5}),
            std::string(198, 'b') + "  ");
}

// The console shows a list-directed record of the 200-character working text as three records of
// 79, 79 and 42 columns.
std::string shown_text(const std::string& text) {
  // Padding first keeps the offsets 79 and 158 inside the string, since substr throws when its
  // start lies past the end. A short text gives two further records of blanks.
  const std::string w = padded(text);
  return w.substr(0, 79) + "\n" + w.substr(79, 79) + "\n" + w.substr(158) + "\n";
}

using FatalMessage = ProtocolTest;

TEST_F(FatalMessage, ConsoleRecords) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"routine record, one value",
       {"message_int", "opensq(/w/f.dat)", "mode=%", "7"},
       "Fatal error in opensq(/w/f.dat) : \n" + shown_text("mode=7") + "Program terminated.\n"},
      {"two values",
       {"message", "crfres", "n=% s=%", "2", "3", "-12"},
       "Fatal error in crfres : \n" + shown_text("n=3 s=-12") + "Program terminated.\n"},
      {"blank routine: no routine record",
       {"message", "   ", "lost", "0"},
       shown_text("lost") + "Program terminated.\n"},
      {"the routine name with its full length",
       {"message", "chtext  ", "x", "0"},
       "Fatal error in chtext   : \n" + shown_text("x") + "Program terminated.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> steps = c.steps;
    // The output is compared whole, so this extra step would show up in it if the fatal message
    // ever returned.
    steps.insert(steps.end(), {"say", "not reached"});
    const ProgramRun r = run(steps);
    EXPECT_EQ(r.out, c.out + kStop);
    EXPECT_EQ(r.code, 0);
  }
}

TEST_F(FatalMessage, TouchesNoProtocolFile) {
  const ProgramRun r = run({"message", "r", "m", "0"});
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(exists("erreur.tmp"));
  EXPECT_FALSE(exists("kvxerror.prg"));
}

TEST_F(FatalMessage, CheckTable) {
  const ProgramRun fits = run({"table", "nivlis", "NIV", "50", "50", "say", "fits", "stop"});
  EXPECT_EQ(fits.out, "fits\n" + kStop);
  const ProgramRun over = run({"table", "nivlis", "NIV", "50", "51", "say", "not reached"});
  EXPECT_EQ(over.out, "Fatal error in nivlis : \n" +
                          shown_text("Table NIV overflow, index=51 > max=50") +
                          "Program terminated.\n" + kStop);
  EXPECT_EQ(over.code, 0);
  // The message is cut to 80 characters before the values go in: only the index sign is left.
  const std::string name(55, 't');
  // "Table ", the 55 letters and " overflow, index=" take 78 characters, which puts the first sign
  // at 79 and a blank at 80. The cut drops "> max=%", and the value 1 goes unused.
  const ProgramRun cut = run({"table", "r", name, "1", "2"});
  EXPECT_EQ(cut.out, "Fatal error in r : \n" + shown_text("Table " + name + " overflow, index=2 ") +
                         "Program terminated.\n" + kStop);
}

}  // namespace

/*
 * Writes small catalogue files, loads them through load_texts and load_texts_g, and compares the
 * entries and loaded flags read back from the two tables. A table is settled by its first load,
 * even one that finds no file, so a test has to write its file and set its environment before
 * loading. The tests count on starting with both tables unloaded; the one that loads several files
 * in a row resets the tables itself.
 */
#include "progsvc/texts/label_catalogues.h"

#include <gtest/gtest.h>

#include "progsvc/texts/texts_test_support.h"
#include "testkit/file_bytes.h"

namespace kvx {
namespace {

using testkit::catalogue_line;
using testkit::crlf_lines;
using testkit::write_file;
using LabelCatalogue = testkit::TextsTest;

// Gives the form in which TextEntry holds its text: padded with blanks to 70 characters, or cut
// there.
std::string field70(const std::string& text) {
  std::string f = text;
  f.resize(70, ' ');
  return f;
}

TEST_F(LabelCatalogue, EntriesAndTheirLengths) {
  write_file(file("texte.fr"),
             crlf_lines({
                 catalogue_line("Diameter. . . . :", "12"),  // length given
                 catalogue_line("Tool radius"),              // blank: trimmed
                 catalogue_line("Corner", " 0"),             // 0: trimmed
                 "short",                                    // no length columns at all
                 catalogue_line("", "  "), catalogue_line("Nine", " 9"),  // beyond the text
             }));
  load_texts();
  const TextTable& t = label_texts();
  ASSERT_TRUE(t.loaded);
  struct Row {
    int n;
    std::string text;
    int length;
  };
  // Entry 1 has 17 characters but reports 12: a length given in the file wins over the trimmed
  // one, and the text itself is not cut. Entry 6 keeps 9 although its text has 4 characters.
  // Entries 7 and 400 lie past the six lines and show the default of 70 blanks and length 0.
  const std::vector<Row> rows = {
      {1, "Diameter. . . . :", 12},
      {2, "Tool radius", 11},
      {3, "Corner", 6},
      {4, "short", 5},
      {5, "", 0},
      {6, "Nine", 9},
      {7, "", 0},
      {400, "", 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(t.entry(r.n).text, field70(r.text)) << "entry " << r.n;
    EXPECT_EQ(t.entry(r.n).length, r.length) << "entry " << r.n;
  }
  EXPECT_FALSE(label_texts_g().loaded);
}

TEST_F(LabelCatalogue, LoadedOncePerProcess) {
  write_file(file("texte.fr"), crlf_lines({catalogue_line("first")}));
  load_texts();
  // Replaces the file on disk, so a second reading would show up as "second" in entry 1.
  write_file(file("texte.fr"), crlf_lines({catalogue_line("second")}));
  load_texts();
  EXPECT_EQ(label_texts().entry(1).text, field70("first"));
}

TEST_F(LabelCatalogue, MissingCatalogueCountsAsLoadedAndEmpty) {
  load_texts();
  EXPECT_TRUE(label_texts().loaded);
  EXPECT_EQ(label_texts().entry(1).length, 0);
  // Written afterwards, it is not read any more.
  write_file(file("texte.fr"), crlf_lines({catalogue_line("late")}));
  load_texts();
  EXPECT_EQ(label_texts().entry(1).text, field70(""));
}

TEST_F(LabelCatalogue, ReadingStopsAtABadLengthOrAChannelStatus) {
  struct Case {
    const char* what;
    std::string bytes;
    // Number of entries that must be stored before reading stops.
    int entries_read;
  };
  const std::vector<Case> cases = {
      {"a length field that is not a number",
       crlf_lines({catalogue_line("a"), catalogue_line("b", "xy"), catalogue_line("c")}), 1},
      {"a last line without its line end", crlf_lines({catalogue_line("a")}) + catalogue_line("b"),
       1},
      {"a line longer than the channel's buffer",
       crlf_lines({catalogue_line("a"), std::string(1500, 'b'), catalogue_line("c")}), 1},
      {"a line feed alone ends a line too", catalogue_line("a") + "\n" + catalogue_line("b") + "\n",
       2},
  };
  for (const Case& c : cases) {
    // Without the reset, the later cases would see the table of the first one, since a loaded
    // table is not read again.
    reset_texts_for_tests();
    write_file(file("texte.fr"), c.bytes);
    load_texts();
    const TextTable& t = label_texts();
    EXPECT_TRUE(t.loaded) << c.what;
    EXPECT_EQ(t.entry(1).text, field70("a")) << c.what;
    // The texts are one letter with a blank length field, so an entry that was read has length 1
    // and an unread one 0.
    EXPECT_EQ(t.entry(2).length, c.entries_read >= 2 ? 1 : 0) << c.what;
    EXPECT_EQ(t.entry(3).length, 0) << c.what;
  }
}

TEST_F(LabelCatalogue, AtMost400Entries) {
  std::vector<std::string> lines;
  // One line more than the table holds, so the load must stop at entry 400 with the file not yet
  // at its end.
  for (int n = 1; n <= 401; ++n) lines.push_back(catalogue_line("e" + std::to_string(n)));
  write_file(file("texte.fr"), crlf_lines(lines));
  load_texts();
  EXPECT_EQ(label_texts().entry(400).text, field70("e400"));
  EXPECT_EQ(label_texts().entry(400).length, 4);
}

TEST_F(LabelCatalogue, SecondCatalogueHasItsOwnFileAndTable) {
  write_file(file("texte.fr"), crlf_lines({catalogue_line("label")}));
  write_file(file("textg.fr"), crlf_lines({catalogue_line("general")}));
  load_texts_g();
  EXPECT_TRUE(label_texts_g().loaded);
  EXPECT_EQ(label_texts_g().entry(1).text, field70("general"));
  // The flags are separate: loading textg first must leave texte unloaded, and texte can still be
  // loaded afterwards.
  EXPECT_FALSE(label_texts().loaded);
  load_texts();
  EXPECT_EQ(label_texts().entry(1).text, field70("label"));
}

TEST_F(LabelCatalogue, LanguageSuffixComesFromKvxlang) {
  setenv("KVXLANG", "en", 1);
  // Both languages are present, so the suffix alone decides which file is read.
  write_file(file("texte.fr"), crlf_lines({catalogue_line("French")}));
  write_file(file("texte.en"), crlf_lines({catalogue_line("English")}));
  load_texts();
  EXPECT_EQ(label_texts().entry(1).text, field70("English"));
}

}  // namespace
}  // namespace kvx

// The label catalogues of the host's language, loaded whole into a table once per
// process.
//
// A catalogue is a text file of the host's installation, line n holding entry n, found along
// the TXT search path and named with the language suffix of KVXLANG:
//   ?TXT/texte.$KVXLANG   the labels (the tool parameter writers take theirs from it)
//   ?TXT/textg.$KVXLANG   the second catalogue
// A line is read with the format (A70,I2):
//   columns  1-70  the text
//   columns 71-72  its length; 0 or blank means the trimmed length of the text
// Loading stops at the end of the file, at any read status of the text channel (a read error, a
// line longer than the channel's buffer, a last line without its line end), at a length field
// that is not a number, or after 400 entries. A catalogue that cannot be opened leaves its table
// empty; either way the table counts as loaded and is never read again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kvx {

inline constexpr int kTextEntries = 400;
inline constexpr std::size_t kTextEntryLength = 70;

struct TextEntry {
  std::string text = std::string(kTextEntryLength, ' ');  // blank-padded to 70
  int length = 0;                                         // as read; entries never read have 0
};

struct TextTable {
  std::vector<TextEntry> entries = std::vector<TextEntry>(kTextEntries);
  bool loaded = false;

  // Entry n, counted from 1 (1 to kTextEntries).
  const TextEntry& entry(int n) const { return entries[static_cast<std::size_t>(n - 1)]; }
};

// Loads texte (load_texts) or textg (load_texts_g) into its table unless it is loaded already.
void load_texts();
void load_texts_g();

// The two tables (as they stand: empty until loaded).
const TextTable& label_texts();
const TextTable& label_texts_g();

// Empties both tables and clears their loaded flags, for tests.
void reset_texts_for_tests();

}  // namespace kvx

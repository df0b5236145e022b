#include "progsvc/texts/label_catalogues.h"

#include <array>
#include <span>
#include <string_view>

#include "progsvc/numio/text_records.h"
#include "progsvc/texts/text_fields.h"
#include "services/files/text_channels.h"
#include "services/names/name_resolver.h"

namespace kvx {
namespace {

// Field of the resolved catalogue name.
constexpr std::size_t kCatalogueNameField = 200;
// Field into which each catalogue line is read.
constexpr std::size_t kCatalogueLineField = 200;
// Width of the length field after the text.
constexpr int kLengthWidth = 2;

struct LitextState {
  TextTable texte;
  TextTable textg;
};

LitextState& state() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static LitextState& s = *new LitextState();
  return s;
}

// Fills the table from the catalogue named by `pattern`, once.
void load_catalogue(TextTable& table, std::string_view pattern) {
  if (table.loaded) return;
  std::array<char, kCatalogueNameField> name;
  int status = 0;
  resolve_name_f(pattern, name, status);
  int channel = -1;
  c2_open_f(channel, std::string_view(name.data(), name.size()), 1, status);
  if (status == 0 && channel >= 0) {
    std::array<char, kCatalogueLineField> line;
    for (TextEntry& entry : table.entries) {
      c2_read_line_f(channel, line, status);
      if (status != 0) break;
      std::string text;
      int length = 0;
      const int rc = numio::InFormat()
                         .a(static_cast<int>(kTextEntryLength), text)
                         .i(kLengthWidth, length)
                         .parse(std::string_view(line.data(), line.size()));
      if (rc != numio::kIoOk) break;
      entry.text = text;
      entry.length = length == 0 ? trimmed_length(text) : length;
    }
    c2_close(channel, status);
  }
  table.loaded = true;
}

}  // namespace

void load_texts() { load_catalogue(state().texte, "?TXT/texte.$KVXLANG"); }
void load_texts_g() { load_catalogue(state().textg, "?TXT/textg.$KVXLANG"); }

const TextTable& label_texts() { return state().texte; }
const TextTable& label_texts_g() { return state().textg; }

void reset_texts_for_tests() { state() = LitextState{}; }

}  // namespace kvx

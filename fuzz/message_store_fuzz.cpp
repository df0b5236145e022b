// The message and configuration loader: the input, split at its first byte 0, is a file loaded
// into a new store and a second file merged over it; sections, items, keys and origins are then
// looked up. Load faults are fatal texts: the fatal hook throws.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "services/names/message_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  const auto parts = kvx::fuzz::split_at_nul(kvx::fuzz::as_text(data, size), 2);
  const std::string first = kvx::fuzz::write_input("first.cfg", parts[0]);
  const std::string second = kvx::fuzz::write_input("second.cfg", parts[1]);
  const kvx::VariableLookup lookup = [](const std::string& name) -> std::optional<std::string> {
    if (name == "LINUX" || name == "PC") return "1";
    if (name == "EMPTY") return "";
    return std::nullopt;
  };
  try {
    kvx::StorePtr store = kvx::load_messages(nullptr, first, lookup);
    store = kvx::load_messages(std::move(store), second, lookup);
    const int sections = kvx::section_count(store.get());
    for (int s = 0; s < sections && s < 16; ++s) {
      kvx::section_name(store.get(), s);
      const int items = kvx::item_count(store.get(), s);
      for (int i = 0; i < items && i < 64; ++i) {
        if (const auto text = kvx::get_store_item(store.get(), s, i)) {
          const std::size_t eq = text->find('=');
          if (eq != std::string::npos) {
            std::string key = text->substr(0, eq);
            while (!key.empty() && key.back() == ' ') key.pop_back();
            if (const auto v = kvx::find_value(store.get(), s, key)) {
              std::string origin;
              kvx::item_origin(origin, store.get(), v->item);
            }
          }
        }
      }
    }
    kvx::unescape_store(store.get());
    kvx::free_store(std::move(store));
  } catch (const kvx::fuzz::Stopped&) {
  }
  kvx::fuzz::reset_process_state();
  return 0;
}

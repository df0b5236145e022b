// The texts of the older library copy.
//
// Four of the work-zone programs (zlevsort, restloop, skinenv and edgematch) print a few
// library texts in an older wording: the fatal texts of the configuration loader and the name
// expansion's message for a "$$" that finds no room. Those programs switch this on at start;
// every other program keeps the current wording. Only the wording differs: every program reads
// configuration files and names in the same way.
#pragma once

namespace kvx {

// Stores the switch (on = older wording) and returns its previous value.
bool set_legacy_texts(bool on);
bool legacy_texts();

}  // namespace kvx

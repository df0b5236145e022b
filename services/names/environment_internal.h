// Shared by the environment module's own source files only.
#pragma once

#include <optional>
#include <string>

namespace kvx {

// Field length of the names the environment module expands.
inline constexpr std::size_t kEnvironNameField = 384;

// The temporary directory (TMP) from KVXTMPDIR, the cache, or the zone number; `cache` holds it
// once derived. Nothing when $KVXTMP/<number> cannot be expanded.
std::optional<std::string> temporary_directory(std::string& cache);

}  // namespace kvx

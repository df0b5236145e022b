// Whole files as bytes, for tests: read and written exactly as they stand, in binary, either as
// a string or as a vector of bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::testkit {

using Bytes = std::vector<std::uint8_t>;

// The whole file; empty when it is missing or cannot be read.
std::string read_file(const std::filesystem::path& path);
Bytes read_bytes(const std::filesystem::path& path);

// Replaces the file (or creates it) with exactly these bytes; false when it cannot be written.
bool write_file(const std::filesystem::path& path, std::string_view bytes);
bool write_bytes(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace kvx::testkit

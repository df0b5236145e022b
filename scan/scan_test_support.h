// Helpers shared by the scan programs' tests: whole-file bytes in and out, and the fixed lines
// of a text point-record file as its format gives them.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace scan_test {

inline std::string readBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

// The header line of a text point-record file, and the line that separates its runs.
inline const std::string kHeader = "         0         0         0     0\r\n";
inline const std::string kSeparator = " 99999.000 99999.000 99999.000  9999\r\n";

}  // namespace scan_test

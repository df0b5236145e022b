// Shared by the scan programs' tests: the fixed lines of a text point-record file as its format
// gives them.
#pragma once

#include <string>

namespace kvx::testkit {

// The header line of a text point-record file, and the line that separates its runs.
inline const std::string kHeader = "         0         0         0     0\r\n";
inline const std::string kSeparator = " 99999.000 99999.000 99999.000  9999\r\n";

}  // namespace kvx::testkit

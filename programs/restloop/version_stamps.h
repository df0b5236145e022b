// Version stamps of restloop's modules, stored as the program identification by the entry
// routines that do so.
#pragma once

#include <string_view>

namespace kvx::restloop {

inline constexpr std::string_view kStampElicour = "@(#)elicour\t1.6  4/1/99 KARVEX";
inline constexpr std::string_view kStampBezier2 = "@(#)bezier2\t1.5  3/9/99 KARVEX";
inline constexpr std::string_view kStampPoly23 = "@(#)poly23\t1.2  7/15/98 KARVEX";

}  // namespace kvx::restloop

// Module version stamps of this folder and the one place where they are stored as the program
// identification on entry to the routines that do so.
#pragma once

#include <string_view>

namespace kvx::curves_internal {

// "@(#)", the module name, a tab and the rest of the stamp.
inline constexpr std::string_view kStampDistance = "@(#)distance\t1.10  12/22/98 KARVEX";
inline constexpr std::string_view kStampDroite = "@(#)droite\t1.5  7/15/98 KARVEX";
inline constexpr std::string_view kStampPoint = "@(#)point\t1.1 4/28/97 KARVEX  \"";
inline constexpr std::string_view kStampFenetre = "@(#)fenetre\t1.4  7/15/98 KARVEX";
inline constexpr std::string_view kStampSection = "@(#)section\t1.8  11/18/98 KARVEX";
inline constexpr std::string_view kStampCtrltab = "@(#)ctrltab\t1.3  7/15/98 KARVEX";
inline constexpr std::string_view kStampOpenrec = "@(#)openrec\t1.2  7/15/98 KARVEX";

// Stores the stamp as the process's program identification.
void store_stamp(std::string_view stamp);

}  // namespace kvx::curves_internal

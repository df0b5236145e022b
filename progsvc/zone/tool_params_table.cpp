// The fixed kind and label of each tool parameter.
#include <array>

#include "progsvc/zone/tool_params.h"

namespace kvx {
namespace {

// One entry per parameter number. Rows must stay in parameter order, since the position alone ties
// an entry to its number. A list with too few entries still compiles: the elements left over are
// zero-filled, so a dropped entry shifts everything after it without any error.
struct ParamInfo {
  ToolParamKind kind;
  // The largest label in the table, 383, fits easily in 16 bits. A 0 also stands for some plain
  // parameters: 80 and 114 to 130.
  std::int16_t label;  // line of the label catalogue; 0 for none (every text parameter)
};

constexpr ToolParamKind kPlain = ToolParamKind::plain;
// The kind decides whether the zone scale applies: the scaled reads multiply these values by it
// and the scaled writes divide them, while plain numbers pass unchanged.
constexpr ToolParamKind kLength = ToolParamKind::length;
constexpr ToolParamKind kText = ToolParamKind::text;

// Parameter i is element i - 1; the comment gives the number of the first of each row of five.
// clang-format off
constexpr std::array<ParamInfo, kToolParamCount> kParams{{
    /*   1 */ {kPlain, 197}, {kPlain, 198}, {kLength, 70}, {kLength, 199}, {kLength, 87},
    /*   6 */ {kLength, 203}, {kLength, 85}, {kPlain, 339}, {kLength, 72}, {kLength, 84},
    /*  11 */ {kLength, 153}, {kLength, 126}, {kLength, 63}, {kLength, 64}, {kLength, 65},
    /*  16 */ {kLength, 66}, {kLength, 68}, {kLength, 181}, {kLength, 102}, {kLength, 108},
    /*  21 */ {kPlain, 82}, {kPlain, 136}, {kPlain, 96}, {kPlain, 98}, {kPlain, 94},
    /*  26 */ {kPlain, 100}, {kPlain, 106}, {kPlain, 201}, {kPlain, 202}, {kPlain, 204},
    /*  31 */ {kPlain, 205}, {kPlain, 206}, {kPlain, 207}, {kPlain, 200}, {kPlain, 228},
    /*  36 */ {kLength, 229}, {kLength, 230}, {kLength, 231}, {kPlain, 176}, {kPlain, 252},
    /*  41 */ {kLength, 253}, {kPlain, 254}, {kLength, 255}, {kPlain, 258}, {kPlain, 266},
    /*  46 */ {kPlain, 307}, {kPlain, 308}, {kLength, 311}, {kLength, 312}, {kPlain, 321},
    /*  51 */ {kPlain, 324}, {kPlain, 340}, {kPlain, 341}, {kPlain, 342}, {kPlain, 343},
    /*  56 */ {kLength, 344}, {kPlain, 345}, {kLength, 346}, {kLength, 347}, {kPlain, 358},
    /*  61 */ {kText, 0}, {kText, 0}, {kText, 0}, {kText, 0}, {kText, 0},
    /*  66 */ {kText, 0}, {kText, 0}, {kText, 0}, {kText, 0}, {kPlain, 350},
    /*  71 */ {kLength, 351}, {kLength, 352}, {kPlain, 353}, {kPlain, 354}, {kLength, 355},
    /*  76 */ {kPlain, 356}, {kPlain, 357}, {kPlain, 359}, {kLength, 360}, {kPlain, 0},
    /*  81 */ {kText, 0}, {kText, 0}, {kText, 0}, {kText, 0}, {kText, 0},
    /*  86 */ {kText, 0}, {kText, 0}, {kText, 0}, {kText, 0}, {kText, 0},
    /*  91 */ {kLength, 361}, {kLength, 362}, {kLength, 363}, {kLength, 364}, {kLength, 365},
    /*  96 */ {kPlain, 366}, {kPlain, 367}, {kPlain, 368}, {kPlain, 369}, {kPlain, 370},
    /* 101 */ {kPlain, 371}, {kLength, 372}, {kLength, 373}, {kLength, 374}, {kLength, 375},
    /* 106 */ {kPlain, 376}, {kPlain, 377}, {kLength, 378}, {kLength, 379}, {kLength, 380},
    /* 111 */ {kLength, 381}, {kPlain, 382}, {kPlain, 383}, {kPlain, 0}, {kPlain, 0},
    /* 116 */ {kPlain, 0}, {kPlain, 0}, {kPlain, 0}, {kPlain, 0}, {kPlain, 0},
    /* 121 */ {kPlain, 0}, {kPlain, 0}, {kPlain, 0}, {kPlain, 0}, {kPlain, 0},
    /* 126 */ {kPlain, 0}, {kPlain, 0}, {kPlain, 0}, {kPlain, 0}, {kPlain, 0},
    /* 131 */ {kText, 0}, {kText, 0}, {kText, 0}, {kText, 0}, {kText, 0},
    /* 136 */ {kText, 0}, {kText, 0}, {kText, 0}, {kText, 0}, {kText, 0},
}};
// clang-format on

const ParamInfo& info(int i) { return kParams[static_cast<std::size_t>(i - 1)]; }

}  // namespace

// The number must lie in 1 to kToolParamCount, as the lookup does not check it. Parameter 3 reads
// element 2, {kLength, 70}, and gives the length kind.
ToolParamKind tool_param_kind(int i) { return info(i).kind; }
// Same range rule as tool_param_kind. Parameter 10 reads element 9, {kLength, 84}, and the stored
// 16-bit 84 is returned as an int.
int tool_param_label(int i) { return info(i).label; }

}  // namespace kvx

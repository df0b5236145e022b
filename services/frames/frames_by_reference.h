// By-reference entry points of the reference frames, for the computation code: text arguments
// are blank-padded fields (trailing bytes 0 to 32 are not part of the text) and the status comes
// back through the last argument. Frames are numbered 1 to 8 as in services/frames/frames.h.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "services/frames/matrix4.h"

namespace kvx {

// Frame 1 (CAD): nothing at all is done, the status is left as it was. Frame 0: the first free
// frame of 4 to 8 is taken and its number returned in `frame` (status -1 and no definition when
// none is free). Then define_frame with the name's text; its result is the status.
void define_frame_f(int& frame, std::string_view name_field, int& status);
// As define_frame_f, through define_frame_scaled.
void define_frame_scaled_f(int& frame, float scale, std::string_view name_field, int& status);

void get_frame_transform_f(int frame, MatrixRef out, int& status);
void get_frame_transform_inv_f(int frame, MatrixRef out, int& status);

// The point (direction) is copied to `out`, then `out` is transformed.
void frame_to_calcul_f(int frame, ConstVecRef in, VecRef out, int& status);
void frame_from_calcul_f(int frame, ConstVecRef in, VecRef out, int& status);
void frame_dir_to_calcul_f(int frame, ConstVecRef in, VecRef out, int& status);
void frame_dir_from_calcul_f(int frame, ConstVecRef in, VecRef out, int& status);

// `count` triples are copied from `in` to `out` (which may be the same array), then `out` is
// transformed. Status -1 with nothing copied when either array holds fewer than count triples.
void frame_points_to_calcul_f(int frame, std::size_t count, std::span<const float> in,
                              std::span<float> out, int& status);
void frame_points_from_calcul_f(int frame, std::size_t count, std::span<const float> in,
                                std::span<float> out, int& status);
void frame_dirs_to_calcul_f(int frame, std::size_t count, std::span<const float> in,
                            std::span<float> out, int& status);
void frame_dirs_from_calcul_f(int frame, std::size_t count, std::span<const float> in,
                              std::span<float> out, int& status);

}  // namespace kvx

/*
 * Adapts the frame functions to callers that pass values by reference and read a status back.
 * Definitions go through definable, which settles the frame number before the text field is
 * converted and handed on. Single vectors go through one_f and arrays through many_f, which copy
 * input to output and then transform the output in place. No state is kept here; the status is
 * that of the called function, or KF_FAIL when a check here stops the call.
 */
#include "services/frames/frames_by_reference.h"

#include <cstring>
#include <string>

#include "services/base/text_field.h"
#include "services/frames/frames.h"

namespace kvx {
namespace {

// Resolves the frame number of a by-reference definition; false when nothing is to be defined
// (frame 1, or no free frame, which sets the status).
bool definable(int& frame, int& status) {
  if (frame == kFrameCad) return false;
  // Other numbers pass without a range check: 9, for example, reaches define_frame, which refuses
  // it.
  if (frame != 0) return true;
  for (int n = kFirstFreeFrame; n <= kFrameCount; ++n) {
    // With 4 and 5 defined, frame becomes 6. The slot is not reserved here, and the number stays
    // in frame even if the definition then fails.
    if ((frame_record(n)->flags & kFrameDefined) == 0) {
      frame = n;
      return true;
    }
  }
  status = KF_FAIL;
  return false;
}

// Copies count triples from in to out; false when either array is too short.
bool copy_triples(std::size_t count, std::span<const float> in, std::span<float> out) {
  // Dividing the sizes avoids the overflow that count * 3 could give for a huge count. Five floats
  // hold 5 / 3 = 1 triple, so a count of 2 is refused.
  if (in.size() / 3 < count || out.size() / 3 < count) return false;
  // memmove allows the arrays to overlap; the test on count keeps possibly null pointers of empty
  // spans away from it.
  if (count > 0) std::memmove(out.data(), in.data(), count * 3 * sizeof(float));
  return true;
}

using OneTransform = Status (*)(int, VecRef);
using ManyTransform = Status (*)(int, std::size_t, std::span<float>);

void one_f(OneTransform transform, int frame, ConstVecRef in, VecRef out, int& status) {
  // All three inputs are read before the first write, so out may overlap in.
  Vec3 p{in[0], in[1], in[2]};
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
  status = transform(frame, out);
}

void many_f(ManyTransform transform, int frame, std::size_t count, std::span<const float> in,
            std::span<float> out, int& status) {
  // A failed check returns before the transform, which would otherwise work on values that were
  // not copied.
  if (!copy_triples(count, in, out)) {
    status = KF_FAIL;
    return;
  }
  status = transform(frame, count, out);
}

}  // namespace

void define_frame_f(int& frame, std::string_view name_field, int& status) {
  if (!definable(frame, status)) return;
  status = define_frame(frame, field::text_of(name_field));
}

void define_frame_scaled_f(int& frame, float scale, std::string_view name_field, int& status) {
  if (!definable(frame, status)) return;
  status = define_frame_scaled(frame, scale, field::text_of(name_field));
}

void get_frame_transform_f(int frame, MatrixRef out, int& status) {
  status = get_frame_transform(frame, out);
}

void get_frame_transform_inv_f(int frame, MatrixRef out, int& status) {
  status = get_frame_transform_inv(frame, out);
}

void frame_to_calcul_f(int frame, ConstVecRef in, VecRef out, int& status) {
  one_f(frame_to_calcul, frame, in, out, status);
}
void frame_from_calcul_f(int frame, ConstVecRef in, VecRef out, int& status) {
  one_f(frame_from_calcul, frame, in, out, status);
}
void frame_dir_to_calcul_f(int frame, ConstVecRef in, VecRef out, int& status) {
  one_f(frame_dir_to_calcul, frame, in, out, status);
}
void frame_dir_from_calcul_f(int frame, ConstVecRef in, VecRef out, int& status) {
  one_f(frame_dir_from_calcul, frame, in, out, status);
}

void frame_points_to_calcul_f(int frame, std::size_t count, std::span<const float> in,
                              std::span<float> out, int& status) {
  many_f(frame_points_to_calcul, frame, count, in, out, status);
}
void frame_points_from_calcul_f(int frame, std::size_t count, std::span<const float> in,
                                std::span<float> out, int& status) {
  many_f(frame_points_from_calcul, frame, count, in, out, status);
}
void frame_dirs_to_calcul_f(int frame, std::size_t count, std::span<const float> in,
                            std::span<float> out, int& status) {
  many_f(frame_dirs_to_calcul, frame, count, in, out, status);
}
void frame_dirs_from_calcul_f(int frame, std::size_t count, std::span<const float> in,
                              std::span<float> out, int& status) {
  many_f(frame_dirs_from_calcul, frame, count, in, out, status);
}

}  // namespace kvx

// Reference frames: a table of eight named frames, each a pair of 4x4 matrices, loaded from frame
// files, and the transforms of points and directions between any frame and the computation
// frame CALCUL.
//
// Frames are numbered 1 to 8. At start: 1 "CAD" (identity; defined, valid, both identity bits),
// 2 "MACHINE" (identity matrices; defined and identity but not valid, so that it is loaded from
// the machine axis-system file on first need), 3 "CALCUL" (identity matrices, defined only: no
// transform is possible until it is defined), 4 to 8 free (empty name, no flags, zero matrices).
//
// A frame maps its own coordinates to common coordinates through M and back through Minv
// (matrices and the point rule as in services/frames/matrix4.h). Its composites with CALCUL are
//   T    = M x Minv(CALCUL)   from this frame to CALCUL
//   Tinv = M(CALCUL) x Minv   from CALCUL to this frame
// and are kept for every frame that is defined and valid. The identity bits always describe the
// current matrices: bit 2 is set or cleared whenever M changes (a read, scaling, the identity),
// bit 3 whenever T is recomputed.
//
// Undefined points: a point whose x exceeds 90000 is left unchanged by the single-point
// transforms; the array transforms leave alone every element whose x is 90000 or more (the end
// markers of the curve files).
//
// Frame file (text, read by whole lines, LF or CR LF):
//   line 1       ignored
//   4x4 form     lines 2-5 four numbers each ("%f%f%f%f"): line i + 2 holds M[i], M[i+4],
//                M[i+8], M[i+12] (i = 0 to 3), so each of the first three lines gives the
//                coefficients of one output coordinate; lines 6-9 hold Minv the same way
//   3x3 form     read when the 4x4 form fails: lines 2-4 three numbers each for M[i], M[i+4],
//                M[i+8]; lines 5-7 the same for Minv; the rest of both matrices is the identity.
// The machine axis system transfo.dat (file kind 1022) and the tool views outil<n>.mul are frame
// files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "services/base/status.h"
#include "services/frames/matrix4.h"

namespace kvx {

inline constexpr int kFrameCount = 8;
inline constexpr int kFrameCad = 1;
inline constexpr int kFrameMachine = 2;
inline constexpr int kFrameCalcul = 3;
// Frame 0 in the by-reference definitions asks for the first free frame from this one on.
inline constexpr int kFirstFreeFrame = 4;

// Frame flags.
inline constexpr std::uint32_t kFrameDefined = 1u << 0;
inline constexpr std::uint32_t kFrameValid = 1u << 1;      // matrices valid
inline constexpr std::uint32_t kFrameMIdentity = 1u << 2;  // M is the identity
inline constexpr std::uint32_t kFrameTIdentity = 1u << 3;  // T is the identity

// x of an undefined point (an end marker): above it the single-point transforms leave the point
// alone; at or above it the array transforms skip the element (model units).
inline constexpr float kUndefinedPointX = 90000.0f;

struct FrameRecord {
  std::string name;  // up to 127 characters
  std::uint32_t flags = 0;
  Matrix4 m{};
  Matrix4 minv{};
  Matrix4 t{};
  Matrix4 tinv{};
};

// Frame n (1 to 8) of the table, for inspection; null outside 1 to 8.
const FrameRecord* frame_record(int n);
// Puts the table back in its start state, for tests.
void reset_frames_for_tests();

// Results are KF_OK (0) or KF_FAIL (-1).

// load_frame, then update_frame; KF_FAIL for n outside 1 to 8 or when the load fails.
Status define_frame(int n, std::string_view name);
// load_frame, then update_frame_scaled with the scale.
Status define_frame_scaled(int n, double scale, std::string_view name);
// Copies M and Minv, sets defined and valid, then update_frame.
Status set_frame_matrices(int n, ConstMatrixRef m, ConstMatrixRef minv);

// T (or Tinv) of frame n when the frame and CALCUL are both valid; otherwise the identity and
// KF_FAIL. For n outside 1 to 8: KF_FAIL, out untouched.
Status get_frame_transform(int n, MatrixRef out);
Status get_frame_transform_inv(int n, MatrixRef out);

// One point transformed in place by T (to CALCUL) or Tinv (from CALCUL). KF_FAIL for n outside
// 1 to 8 or when the frame or CALCUL is not valid; the point is left as it is when T is the
// identity or x > 90000.
Status frame_to_calcul(int n, VecRef point);
Status frame_from_calcul(int n, VecRef point);
// The same for a direction (the 3x3 part only, no translation).
Status frame_dir_to_calcul(int n, VecRef direction);
Status frame_dir_from_calcul(int n, VecRef direction);

// `count` triples x, y, z of `xyz` transformed in place; elements with x >= 90000 are skipped.
// KF_FAIL as above, and when xyz holds fewer than count triples (nothing is changed).
Status frame_points_to_calcul(int n, std::size_t count, std::span<float> xyz);
Status frame_points_from_calcul(int n, std::size_t count, std::span<float> xyz);
Status frame_dirs_to_calcul(int n, std::size_t count, std::span<float> xyz);
Status frame_dirs_from_calcul(int n, std::size_t count, std::span<float> xyz);

// Reads a frame file into the record: the valid bit is cleared first; a missing file gives
// KF_FAIL without a message, one that cannot be opened the message "cannot open <file>"; the
// 4x4 form is tried, then the 3x3 form, whose failure gives "read error <file>". On success the
// matrices are replaced, valid is set and bit 2 follows M; on failure they are kept.
Status read_frame_file4(const std::string& file, FrameRecord& record);
Status read_frame_file3(const std::string& file, FrameRecord& record);

// Loads frame n by name: "CAD" and "CAO" are the identity; "MACHINE" is the machine axis-system
// file (kind 1022) when it exists, else the identity; any other name is a frame file. The
// identity names the record as written; a frame read from a file keeps its name. Defined is set
// on success.
Status load_frame(int n, std::string_view name);
// Brings the composites up to date (MACHINE made valid first when another frame is updated).
Status update_frame(int n);
// Scales the frame by s (a coordinate of the scaled frame is s times the coordinate of the frame
// read), then brings the composites up to date.
Status update_frame_scaled(int n, double scale);

}  // namespace kvx

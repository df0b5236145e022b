// The optional rotation of the whole work zone, and point and box transforms between a
// frame of the frame table (services/frames/frames.h) and the computation frame CALCUL.
//
// Zone rotation file $KVXZONE/transfrm.dat, formatted, read list-directed:
//   line 1    INTEGER flag: 1 turns the rotation on, any other value leaves it off
//   line 2-4  the forward matrix, one line per source axis: line 2 the image of the x axis
//             (three REALs), line 3 that of y, line 4 that of z
//   line 5-7  the inverse matrix, in the same layout
// Lines 2 to 7 are read only when the flag is 1. With L1, L2, L3 the lines of a matrix, a point
// (x, y, z) becomes x * L1 + y * L2 + z * L3. The rotation is off until read_transfrm finds a
// file whose flag is 1, and stays as read until the next read_transfrm or rotation_off.
//
// Box: six REALs x1, x2, y1, y2, z1, z2 (the two bounds of each axis); a result box is xmin, xmax,
// ymin, ymax, zmin, zmax.
#pragma once

#include <span>

namespace kvx {

// The unit on which transfrm.dat is read.
inline constexpr int kTransfrmUnit = 33;
// A frame tilts the vertical when the images of (0, 0, 0) and (0, 0, kVerticalProbe) differ by
// more than kVerticalTiltTolerance in x or in y (model units).
inline constexpr float kVerticalProbe = 10.0f;
inline constexpr float kVerticalTiltTolerance = 0.001f;
// Start of a result box: minima above and maxima below every coordinate (model units).
inline constexpr float kBoxStart = 999999.0f;

using Box = std::span<float, 6>;
using ConstBox = std::span<const float, 6>;

// Reads transfrm.dat (a missing file switches the rotation off). A read error in the file ends
// the program with the run-time error line.
void read_transfrm();
// The forward (inverse) rotation of the point; a plain copy when the rotation is off.
void rotate_point(float x, float y, float z, float& out_x, float& out_y, float& out_z);
void rotate_point_inv(float x, float y, float z, float& out_x, float& out_y, float& out_z);
void rotation_off();

// The point given in the frame, expressed in CALCUL (frame_point), or the point given in CALCUL
// expressed in the frame (frame_point_inv). A frame that cannot transform leaves the point as it
// is, and so does an undefined point (x above 90000).
void frame_point(float x, float y, float z, float& out_x, float& out_y, float& out_z, int frame);
void frame_point_inv(float x, float y, float z, float& out_x, float& out_y, float& out_z,
                     int frame);
// The bounding box in CALCUL of a box given in the frame, from the images of the corners
// (x1,y1,z1), (x2,y1,z1), (x2,y2,z1), (x1,y2,z1), (x1,y1,z2), and, when the frame tilts the
// vertical, (x2,y1,z2), (x2,y2,z2), (x1,y2,z2).
void frame_box(ConstBox box, Box result, int frame);
// Grows the box to hold the point: a coordinate below the minimum becomes the minimum, one above
// the maximum (or not comparable with it) the maximum.
void box_add(float x, float y, float z, Box box);

}  // namespace kvx

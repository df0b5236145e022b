// The envelope kernels that stockenv and skinenv share, and how a driver calls them.
//
// Both programs compute the envelope of a ball or torus swept along moves (a toolpath, or the
// point chains of a scan), cut by parallel vertical section lines, and write one height profile
// per line. Everything that differs between them is data: `Capacities` and `WriterConstants`
// (envelope_profiles.h), each with a stock() and a skin() profile, and the tool constants
// derived once by derive_stock_tool or derive_skin_tool (tool_constants.h).
//
// A driver, per band of lines:
//   - turns each move into primitives (sweep_primitives.h): check_move_window against the
//     band's windows; a short move becomes Sphere records one chord step apart plus the end
//     spheres; a long move becomes a stored patch (build_move_patch with thinning, then
//     patch_header) while may_store_patch allows, else a deferred move (deferred_header).
// Per line at across coordinate t (cut direction 0 for lines at constant x, 1 for constant y):
//   - clears a LineSweep (envelope_sweep.h) and appends the records of the line:
//     for each header that header_reaches_line, a patch is cut in place (cut_patch_grid on the
//     patch grid), a deferred move is first rebuilt into its own grid (rebuild_deferred_move)
//     and cut there; the spheres are cut by cut_spheres (section_cuts.h). Reaching the segment
//     capacity stops the run inside the cut (overflow_stops.h).
// Per line, in the writer:
//   - start_line_sweep (the range widened in place, the writer's per-line state returned), then
//     for each sample s envelope_height(sweep, tool.kernel, caps, writer, s, upper): the lower
//     envelope for the adaptive writers, the upper for the grid writer; a magnitude beyond 90000
//     means no record reaches s. The list capacities stop the run inside the sweep.
//
// Every record lives in memory; nothing is read from or written to the scratch files. Every stop
// writes its console items once and ends with fatal error 100 (overflow_stops.h).
#pragma once

#include "kernels/envelope/envelope_profiles.h"
#include "kernels/envelope/envelope_sweep.h"
#include "kernels/envelope/overflow_stops.h"
#include "kernels/envelope/section_cuts.h"
#include "kernels/envelope/sweep_primitives.h"
#include "kernels/envelope/tool_constants.h"

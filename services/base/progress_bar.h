// Console progress bar of 30 stars, on standard output.
//
// progress_bar(total, current): a total below 1 counts as 1; the star count is
// |current * 30 / total| (integer division, 64-bit product), at most 30. Current 0 prints the
// scale line "\r 10-20-30-40-50-60-70-80-90-100%\n\n" and starts a new bar. When the count is
// above the stars last drawn, "\r " + count stars + "\r" is printed, and "\n\n" after a full bar.
// The count is stored in every case, so a smaller count never erases stars and nothing more is
// drawn after a full bar until a call with current 0.
#pragma once

namespace kvx {

inline constexpr int kProgressStars = 30;

void progress_bar(int total, int current);
// Carriage return, flushed.
void progress_return();
// Clears the console with the ANSI sequence ESC [ H ESC [ 2 J (no shell is run).
void clear_screen();

// Sets the stars last drawn back to 0, for tests.
void reset_progress_for_tests();

}  // namespace kvx

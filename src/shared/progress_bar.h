#pragma once
// Arithmetic of the progress bar, kept apart from the dialog so that it can be
// checked without a display. The bar is measured in its own fixed units
// (PROGRESS_BAR_WIDTH wide), independent of screen pixels, so that reading a
// step back from the bar gives the same count on every screen.

#include <cstdint>

inline constexpr int32_t PROGRESS_BAR_WIDTH = 5895;

// The fill width for count of total on a bar frameWidth wide: count / total of
// the frame, rounded halves to even, never beyond the frame and never below 0.
// A total below 1 shows no bar and gives 0.
int32_t Progress_FillWidth(int32_t count, int32_t total, int32_t frameWidth);

// The count a fill of fillWidth stands for (rounded halves to even); the next
// single step shows this count + 1.
int32_t Progress_CountFromFill(int32_t fillWidth, int32_t frameWidth, int32_t total);

/*
 * Converts between counts and fill widths in double, so the intermediate product cannot overflow
 * 32 bits.
 */
#include "shared/progress_bar.h"

#include "shared/numbers.h"

#include <algorithm>

int32_t Progress_FillWidth(int32_t count, int32_t total, int32_t frameWidth) {
    if (total < 1 || frameWidth < 1) return 0;
    const double w = static_cast<double>(count) / total * frameWidth;
    // 150 of 100 on 5895 gives 8842.5, rounded to 8842 and clamped to 5895.
    return std::clamp(Num_ToInt32(w), 0, frameWidth);
}

int32_t Progress_CountFromFill(int32_t fillWidth, int32_t frameWidth, int32_t total) {
    if (frameWidth < 1 || total < 1) return 0;
    return Num_ToInt32(static_cast<double>(fillWidth) / frameWidth * total);
}

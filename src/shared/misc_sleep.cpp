/*
 * Turns seconds into whole milliseconds for the installed clock; NaN, zero and negative times
 * return at once.
 */
#include "shared/misc_sleep.h"

#include "shared/numbers.h"
#include "shared/services.h"

void Misc_Sleep(float seconds) {
    if (!(seconds > 0)) return;
    Services().clock->SleepMs(Num_ToInt32(static_cast<double>(seconds) * 1000.0));
}

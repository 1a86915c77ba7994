#include "misc_init.h"

#include "misc_byteorder.h"
#include "misc_reftables.h"

void Misc_Init() {
    Misc_SetByteOrder(true);

    // The editors' reference tables; the RPM axis is computed on first use,
    // so asking for it here settles it before any window can read it.
    Misc_RefMapRPM();
    Misc_RefMapLoad();
    Misc_RefMap();
    Misc_RefMAFAxis();
    Misc_RefMAFMap();

    // The sensor calibration curves and the knock sound (loaded from the
    // built-in resources with Misc_SetKnockSound) are set up here as well, as
    // their modules arrive.
}

#include "shared/misc_init.h"

#include "shared/knock_sound.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_reftables.h"
#include "shared/misc_resources.h"
#include "shared/misc_sensors.h"

void Misc_Init() {
    Misc_SetByteOrder(true);

    // The editors' reference tables; the RPM axis is computed on first use,
    // so asking for it here settles it before any window can read it.
    Misc_RefMapRPM();
    Misc_RefMapLoad();
    Misc_RefMap();
    Misc_RefMAFAxis();
    Misc_RefMAFMap();

    Misc_SetKnockSound(Misc_LoadKnockSound());

    Misc_InitSensorCurves();
}

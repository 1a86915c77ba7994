/*
 * Holds the program's single set of auto-tune hooks and the registered site pointer, which it
 * never deletes.
 */
#include "maps/fuel_map_autotune.h"

FuelMapAutotuneHooks& FuelMap_AutotuneHooks() {
    static FuelMapAutotuneHooks hooks;
    return hooks;
}

namespace {
FuelMapAutotuneSite* g_site = nullptr;
}  // namespace

FuelMapAutotuneSite* FuelMap_AutotuneSite() { return g_site; }

void FuelMap_SetAutotuneSite(FuelMapAutotuneSite* site) { g_site = site; }

#include "maps/fuel_map_autotune.h"

FuelMapAutotuneHooks& FuelMap_AutotuneHooks() {
    static FuelMapAutotuneHooks hooks;
    return hooks;
}

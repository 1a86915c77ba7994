#pragma once
// Where live auto-tune plugs into the "Fuel maps" tab. Data logging installs
// the hooks at start-up; the tab calls them. While they are unset the tab has
// no auto-tune: its button stays hidden and the trace hands its samples to no
// one. Logic only, so that the installer needs no widget header.

#include <cstdint>
#include <functional>

struct FuelMapAutotuneHooks {
    // Opens the auto-tune window for the selected map.
    std::function<void()> Autotune_Open;
    // Every valid sample: speed code, load, air/fuel ratio, ThrottleState as
    // the auto-tune region, whether the engine has not yet settled.
    std::function<void(uint8_t speedCode, int32_t load, float afr, int16_t region, bool unstable)> Autotune_Update;
};
FuelMapAutotuneHooks& FuelMap_AutotuneHooks();

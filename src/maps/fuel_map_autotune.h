#pragma once
// Where auto-tune plugs into the "Fuel maps" tab. Data logging installs the
// hooks at start-up; the tab calls them. While they are unset the tab has no
// auto-tune: its button stays hidden and the trace hands its samples to no
// one. The tab in turn makes itself reachable as the site auto-tune works
// on: the selected map, its editor (every correction goes through it, as a
// hand edit does), the map list's lock and the operating-point markers.
// Logic only, so that neither side needs the other's widget headers.

#include <QString>
#include <cstdint>
#include <functional>

class TableEditor;

struct FuelMapAutotuneHooks {
    // Opens the auto-tune window for the selected map.
    std::function<void()> Autotune_Open;
    // Every valid sample: speed code, load, air/fuel ratio as the wide-band
    // law gives it (not checked), ThrottleState as the auto-tune region,
    // whether the engine has not yet settled.
    std::function<void(uint8_t speedCode, int32_t load, float afr, int16_t region, bool unstable)> Autotune_Update;
    // Whether a run is on: it holds the running ECU in the mode it tunes the
    // map in, whatever the image said of the mode before.
    std::function<bool()> Autotune_Running;
};
FuelMapAutotuneHooks& FuelMap_AutotuneHooks();

// What auto-tune reaches of the "Fuel maps" tab.
class FuelMapAutotuneSite {
public:
    virtual ~FuelMapAutotuneSite() = default;
    // The text of the selected map entry; "" while none is selected.
    virtual QString WhichFuelMapIsSelected() const = 0;
    // The editor of the selected map. The tab replaces it on every map
    // selection (and every opening of the tab): ask again, never keep it.
    virtual TableEditor* Editor() const = 0;
    // The map list and the axis editors are locked while the auto-tune
    // window is open, so that the grid keeps showing the map being tuned
    // with its cell states.
    virtual void SetMapSelEnabled(bool enabled) = 0;
    // Binds the editor to the tab's two operating-point markers, also where
    // the map shown is not the one the running ECU used until now.
    virtual void BindOperatingPointControls() = 0;
};

// The tab registers itself on creation and leaves on destruction; null while
// there is no fuel-map tab.
FuelMapAutotuneSite* FuelMap_AutotuneSite();
void FuelMap_SetAutotuneSite(FuelMapAutotuneSite* site);

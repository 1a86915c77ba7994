/*
 * Holds the fixed page descriptions and decides which slots the strip shows. ApplyMode switches
 * flags in enabled_, and StripIndices filters the fixed strip order through them. Apart from Init,
 * a mode touches just the slots it names and leaves the rest as earlier calls set them, so the
 * order of calls matters.
 */
#include "shell/tab_set.h"

namespace {

// Entry n - 1 describes slot n, so the rows must stay in the order of the TAB_ constants: slot 6
// reads kPages[5], the fuel maps.
const std::array<TabPageInfo, TAB_COUNT> kPages = {{
    {"frmTabEPROM", "EPROM", "EPROM"},
    {"frmTabDataLog", "DataLogging", "Data logging"},
    {"frmTabParametersLH23", "Parameters", "Fuel parameters"},
    {"frmTabIdleLH23", "Idle", "Idle control"},
    {"frmTabCustomIdleLH23", "CustomIdle", "Idle control"},
    {"frmTabFuelMap", "FuelMap", "Fuel maps"},
    {"frmTabMonitorFuel", "Monitor", "Fuel system monitor"},
    {"frmTabParametersEZK", "ParametersEZK", "Ignition parameters"},
    {"frmTabIgnMap", "IgnMap", "Ignition maps"},
    {"frmTabMonitorIgn", "MonitorEZK", "Ignition system monitor"},
    {"frmTabParametersLH22", "ParametersLH22", "Fuel parameters"},
    {"frmTabParametersEZF", "ParametersEZF", "Ignition parameters"},
    {"frmTabTest", "TEST", "TEST"},
    {"frmTabTestISV", "TEST ISV", "TEST ISV"},
    {"frmTabTestFuel", "TestFuel", "Fuel testing"},
}};

const TabPageInfo kNoPage = {"", "", ""};

}  // namespace

// Differs from slot order: data logging is slot 2 but comes twelfth here. A slot left out of this
// list could not appear in the strip even when enabled.
const std::array<int16_t, TAB_COUNT> TAB_STRIP_ORDER = {
    TAB_EPROM,          TAB_PARAMETERS_LH23, TAB_IDLE_LH23,      TAB_CUSTOM_IDLE_LH23, TAB_PARAMETERS_LH22,
    TAB_FUEL_MAP,       TAB_MONITOR_FUEL,    TAB_PARAMETERS_EZK, TAB_PARAMETERS_EZF,   TAB_IGN_MAP,
    TAB_MONITOR_IGN,    TAB_DATALOG,         TAB_TEST,           TAB_TEST_FUEL,        TAB_TEST_ISV,
};

const TabPageInfo& TabSet_Page(int16_t index) {
    if (index < 1 || index > TAB_COUNT) return kNoPage;
    return kPages[static_cast<size_t>(index - 1)];
}

// No range check, unlike Enabled: indices must be 1 to TAB_COUNT, since 0 would become a huge
// subscript.
void TabSet::set(std::initializer_list<int16_t> indices, bool on) {
    for (int16_t i : indices) enabled_[static_cast<size_t>(i - 1)] = on;
}

// LH and LH22 share the fuel-map and fuel-monitor slots, as EZK and EZF share the ignition ones.
// Switching one type off has to come before switching the other on, or the shared pages vanish
// again.
bool TabSet::ApplyMode(const QString& mode, bool hasCustomIdleController, bool experimentalFeatures) {
    if (mode == QLatin1String("Init")) {
        enabled_.fill(false);
        set({TAB_EPROM, TAB_DATALOG}, true);
    } else if (mode == QLatin1String("LH")) {
        set({TAB_PARAMETERS_LH23, TAB_FUEL_MAP, TAB_MONITOR_FUEL}, true);
        set({TAB_CUSTOM_IDLE_LH23}, hasCustomIdleController);
        set({TAB_TEST_FUEL}, experimentalFeatures);
    } else if (mode == QLatin1String("!LH")) {
        set({TAB_PARAMETERS_LH23, TAB_IDLE_LH23, TAB_CUSTOM_IDLE_LH23, TAB_FUEL_MAP, TAB_MONITOR_FUEL, TAB_TEST,
             TAB_TEST_FUEL, TAB_TEST_ISV},
            false);
    } else if (mode == QLatin1String("EZK")) {
        set({TAB_PARAMETERS_EZK, TAB_IGN_MAP, TAB_MONITOR_IGN}, true);
    } else if (mode == QLatin1String("!EZK")) {
        set({TAB_PARAMETERS_EZK, TAB_IGN_MAP, TAB_MONITOR_IGN}, false);
    } else if (mode == QLatin1String("LH22")) {
        set({TAB_PARAMETERS_LH22, TAB_FUEL_MAP, TAB_MONITOR_FUEL}, true);
    } else if (mode == QLatin1String("!LH22")) {
        set({TAB_PARAMETERS_LH22, TAB_FUEL_MAP, TAB_MONITOR_FUEL, TAB_TEST}, false);
    } else if (mode == QLatin1String("EZF")) {
        set({TAB_PARAMETERS_EZF, TAB_IGN_MAP, TAB_MONITOR_IGN}, true);
    } else if (mode == QLatin1String("!EZF")) {
        set({TAB_PARAMETERS_EZF, TAB_IGN_MAP, TAB_MONITOR_IGN}, false);
    } else {
        return false;
    }
    return true;
}

bool TabSet::Enabled(int16_t index) const {
    if (index < 1 || index > TAB_COUNT) return false;
    return enabled_[static_cast<size_t>(index - 1)];
}

// After Init and then LH with both flags false, slots 1, 2, 3, 6 and 7 are on and the result is 1,
// 3, 6, 7, 2.
std::vector<int16_t> TabSet::StripIndices() const {
    std::vector<int16_t> out;
    for (int16_t i : TAB_STRIP_ORDER)
        if (Enabled(i)) out.push_back(i);
    return out;
}

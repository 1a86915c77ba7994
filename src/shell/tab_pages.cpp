/*
 * Maps a page slot to a newly built page object behind ITabForm, so the tab host, which takes such
 * a function as its factory, can fill its slots without knowing a concrete page class.
 */
#include "shell/tab_pages.h"

#include "datalog/frm_tab_datalog.h"
#include "maps/frm_tab_fuel_map.h"
#include "maps/frm_tab_ign_map.h"
#include "monitor/frm_tab_monitor_fuel.h"
#include "monitor/frm_tab_monitor_ign.h"
#include "monitor/frm_tab_test.h"
#include "monitor/frm_tab_test_fuel.h"
#include "monitor/frm_tab_test_isv.h"
#include "parameters/frm_tab_custom_idle_lh23.h"
#include "parameters/frm_tab_idle_lh23.h"
#include "parameters/frm_tab_parameters_ezf.h"
#include "parameters/frm_tab_parameters_ezk.h"
#include "parameters/frm_tab_parameters_lh22.h"
#include "parameters/frm_tab_parameters_lh23.h"
#include "shell/frm_tab_eprom.h"
#include "shell/tab_set.h"

// A known slot gets another new page on every call, owned by the caller; nothing is cached here,
// so asking twice for slot 6 gives two separate fuel-map pages. A new TAB_ constant needs its own
// case.
std::unique_ptr<ITabForm> GUI_NewTabForm(int16_t index) {
    switch (index) {
    case TAB_EPROM: return std::make_unique<frmTabEPROM>();
    case TAB_FUEL_MAP: return std::make_unique<frmTabFuelMap>();
    case TAB_IGN_MAP: return std::make_unique<frmTabIgnMap>();
    case TAB_MONITOR_FUEL: return std::make_unique<frmTabMonitorFuel>();
    case TAB_MONITOR_IGN: return std::make_unique<frmTabMonitorIgn>();
    case TAB_PARAMETERS_LH23: return std::make_unique<frmTabParametersLH23>();
    case TAB_PARAMETERS_EZK: return std::make_unique<frmTabParametersEZK>();
    case TAB_CUSTOM_IDLE_LH23: return std::make_unique<frmTabCustomIdleLH23>();
    case TAB_DATALOG: return std::make_unique<frmTabDataLog>();
    case TAB_IDLE_LH23: return std::make_unique<frmTabIdleLH23>();
    case TAB_PARAMETERS_LH22: return std::make_unique<frmTabParametersLH22>();
    case TAB_PARAMETERS_EZF: return std::make_unique<frmTabParametersEZF>();
    case TAB_TEST: return std::make_unique<frmTabTest>();
    case TAB_TEST_ISV: return std::make_unique<frmTabTestISV>();
    case TAB_TEST_FUEL: return std::make_unique<frmTabTestFuel>();
    // Null for 0, 16 or any other number without a case; the host leaves such a slot empty.
    default: return nullptr;
    }
}

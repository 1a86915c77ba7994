#pragma once
// Auto-tune on the "Fuel maps" tab as it sees the tab: a site holding a map
// editor on a plain grid (bound to a map of the fuel image as the tab binds
// it on a selection), the shell with the fuel-map tab in front, the wide-band
// input's law without settings (9 at 0 V, 19 at 5 V) and the gains of
// start-up. A box on the link says whether the ignition is on (it is); its
// fuel PEM can hold the fuel image for a test whose edits go to it.

#include "datalog/autotune.h"
#include "datalog/datalog_state.h"
#include "datalog_fixture.h"
#include "device/aux_inputs.h"
#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/running_pem_port.h"
#include "maps/table_editor.h"
#include "shared/misc_byteorder.h"
#include "shared/tab_host.h"
#include "support/fuel_map_site.h"
#include "support/image_test_support.h"
#include "support/simulated_box.h"

#include <QStringList>
#include <memory>

// The shell with a chosen tab in front; the lock's calls recorded.
class AutotuneHost : public NullShellHost {
public:
    void GUI_DisableMainMenus() override { calls << QStringLiteral("DisableMainMenus"); }
    void GUI_EnableMainMenus() override { calls << QStringLiteral("EnableMainMenus"); }
    QString GUI_SelectedTabKey() override { return tab; }
    void GUI_SelectTab(const QString& key) override {
        calls << QStringLiteral("SelectTab ") + key;
        tab = key;
    }
    QString tab = QStringLiteral("FuelMap");
    QStringList calls;
};

class AutotuneTest : public DataLogTest {
protected:
    AutotuneTest() {
        Autotune_Init();
        EPROM_static_Reset();
        EPROM_static_Init();
        Misc_SetByteOrder(true);
        AuxInputs_ResetState();
        Module1_FuelEPROM = TestImage_Base("QVL_D");
        GUI_SetHost(&host);
        FuelMap_SetAutotuneSite(&site);
        site.Select(QStringLiteral("Base fuel map (cat)"));
        Services().hid = &box;
        Comms_ResetState();
        box.SetIgnition(true);
    }
    ~AutotuneTest() override {
        RunningPEMPort_Reset();
        Comms_ResetState();
        Services().hid = nullptr;
        FuelMap_SetAutotuneSite(nullptr);
        GUI_SetHost(nullptr);
        DataLog_ResetState();
        AuxInputs_ResetState();
        EPROM_static_Reset();
    }

    // The fuel PEM holds the fuel image, the ignition has been on long
    // enough to edit, and with live update on every image write goes to the
    // PEM through the link.
    void RunOnPEM() {
        box.PEM(1).content = Module1_FuelEPROM->GetImage().leftJustified(16384, char(0xFF));
        services.clock.Advance(1.0);
        RunningPEMPort_InstallLink();
        EPROM_static_SetLiveUpdate(true);
    }
    bool PEMFollowsImage() {
        return box.PEM(1).content.left(Module1_FuelEPROM->GetImageSize()) == Module1_FuelEPROM->GetImage();
    }

    TableEditor& Editor() { return *site.editor; }
    // The raw axis values of a data cell: a sample there lands on it.
    uint8_t SpeedAt(int16_t col) { return static_cast<uint8_t>(Editor().XAxisPoints()[static_cast<size_t>(col)]); }
    int32_t LoadAt(int16_t row) { return Editor().YAxisPoints()[static_cast<size_t>(row)]; }
    void Sample(int16_t row, int16_t col, float afr, int16_t region = AUTOTUNE_CRUISE, bool unstable = false) {
        Autotune_Update(SpeedAt(col), LoadAt(row), afr, region, unstable);
    }
    // The targets and errors shown, then a start with the fuel-map tab in front.
    void Start(const QStringList& targets = {"14.7", "14.7", "12.0"}, const QStringList& errors = {"0.1", "0.1", "0.1"}) {
        for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) {
            Autotune_Module().SetTargetText(i, targets.at(i));
            Autotune_Module().SetErrorText(i, errors.at(i));
        }
        Autotune_StartStop();
        ASSERT_TRUE(Autotune_Module().Running());
    }

    FakeFuelMapSite site;
    AutotuneHost host;
    SimulatedBox box{services.clock};
};

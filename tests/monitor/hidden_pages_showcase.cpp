// The live pages that the tab strip never shows, with data from the
// simulated box, the size they would get in a main window of 1024 x 768,
// saved as a picture for looking at them as a user would: the test page, the
// ISV test page, and the two monitors with an LH 2.2 and an EZF image; and
// the two monitors with LH 2.3 and EZK images and every aux input on, some
// with long names, for the layout at the smallest and a large window.
// Usage: monitor_hidden_showcase <test|isv|lh22|ezf|lh23|ezk> <out.png> [width height]

#include "device/aux_inputs.h"
#include "device/comms.h"
#include "image/eprom_static.h"
#include "monitor/frm_tab_monitor_fuel.h"
#include "monitor/frm_tab_monitor_ign.h"
#include "monitor/frm_tab_test.h"
#include "monitor/frm_tab_test_isv.h"
#include "shared/tab_host.h"
#include "support/image_builder.h"
#include "support/image_test_support.h"
#include "support/monitor_engine.h"
#include "support/page_showcase.h"
#include "support/simulated_box.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <functional>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: monitor_hidden_showcase <test|isv|lh22|ezf|lh23|ezk> <out.png> [width height]\n");
        return 2;
    }
    SimulatedBoxServices services;
    services.box.SetIgnition(true);
    services.clock.Advance(1.0);
    Comms_Init();
    EPROM_static_Init();
    AuxInputs_ResetState();
    Monitor_WidebandLaw();
    Module1_FuelEPROM = TestImage_Base("QVL_D");

    const QString which = args.at(1);
    std::function<void()> afterOpening;
    std::unique_ptr<QWidget> form;
    ITabForm* tab = nullptr;
    QWidget* picTab = nullptr;
    const auto use = [&](auto* page) {
        form.reset(page);
        tab = page;
        picTab = page->picTab;
    };
    if (which == QLatin1String("test")) {
        auto* page = new frmTabTest;
        use(page);
        services.box.SetRam(1, 0x29, QByteArray("\x41", 1));
        afterOpening = [page] {
            page->cmdTestStartStop->click();
            page->tmrTestMonitor_Timer();
            page->txtPokePeekAddr->setText(QStringLiteral("&H307D"));
            page->cmdPeek->click();
        };
    } else if (which == QLatin1String("isv")) {
        use(new frmTabTestISV);
        services.box.SetRam(1, 0x43, QByteArray("\x20", 1));
        services.box.SetRam(1, 0x34, QByteArray("\x80\x07", 2));
    } else if (which == QLatin1String("lh22")) {
        Module1_FuelEPROM = TestImage_Forced(IMAGEVARIANT_LH22_EURO, ImageBuilder(4096));
        Monitor_LH22Engine(services.box);
        use(new frmTabMonitorFuel);
    } else if (which == QLatin1String("ezf")) {
        Module1_IgnitionEPROM = TestImage_Forced(IMAGEVARIANT_EZF, ImageBuilder(2048));
        Monitor_EZFEngine(services.box);
        use(new frmTabMonitorIgn);
    } else if (which == QLatin1String("lh23") || which == QLatin1String("ezk")) {
        const QString names[] = {QStringLiteral("Throttle"), QStringLiteral("Fuel pressure"),
                                 QStringLiteral("A very long aux input name"), QStringLiteral("Oil temperature")};
        for (int16_t input = 1; input <= 4; ++input) {
            AuxInputs_SetEnabled(input, true);
            AuxInputs_SetName(input, names[input - 1]);
        }
        if (which == QLatin1String("lh23")) {
            Monitor_FuelEngine(services.box, *Module1_FuelEPROM);
            use(new frmTabMonitorFuel);
        } else {
            Module1_IgnitionEPROM = TestImage_Base("EZK_D-S4");
            Monitor_IgnEngine(services.box, *Module1_IgnitionEPROM);
            use(new frmTabMonitorIgn);
        }
    } else {
        std::fprintf(stderr, "unknown page\n");
        return 2;
    }
    return Showcase_SavePage(*tab, picTab, args.at(2), Showcase_PageSize(args, 3), afterOpening) ? 0 : 1;
}

// The parameter pages that the tab strip never shows, each on an image it is
// made for, the size it would get in a main window of 1024 x 768, saved as a
// picture for looking at it as a user would.
// Usage: parameters_hidden_showcase <lh22|ezf|idle> <out.png> [width height] [--off]
//   --off: the ignition off, so that the page shows grayed out.

#include "device/comms.h"
#include "image/eprom_static.h"
#include "parameters/frm_tab_idle_lh23.h"
#include "parameters/frm_tab_parameters_ezf.h"
#include "parameters/frm_tab_parameters_lh22.h"
#include "shared/tab_host.h"
#include "support/page_showcase.h"
#include "support/simulated_box.h"
#include "hidden_pages_images.h"

#include <QApplication>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: parameters_hidden_showcase <lh22|ezf|idle> <out.png> [width height] [--off]\n");
        return 2;
    }
    SimulatedBoxServices services;
    services.box.SetIgnition(!args.contains(QStringLiteral("--off")));
    services.clock.Advance(1.0);
    Comms_Init();
    EPROM_static_Init();
    std::unique_ptr<ParameterPage> page;
    const QString which = args.at(1);
    if (which == QLatin1String("lh22")) {
        Module1_FuelEPROM = HiddenPages_LH22();
        page = std::make_unique<frmTabParametersLH22>();
    } else if (which == QLatin1String("ezf")) {
        services.settings.SaveSetting(QStringLiteral("Ambient"), QStringLiteral("Altitude"), QStringLiteral("1000"));
        Module1_IgnitionEPROM = HiddenPages_EZF();
        page = std::make_unique<frmTabParametersEZF>();
    } else if (which == QLatin1String("idle")) {
        Module1_FuelEPROM = TestImage_Base("QVL_D");
        page = std::make_unique<frmTabIdleLH23>();
    } else {
        std::fprintf(stderr, "unknown page\n");
        return 2;
    }

    return Showcase_SavePage(*page, page->picTab, args.at(2), Showcase_PageSize(args, 3)) ? 0 : 1;
}

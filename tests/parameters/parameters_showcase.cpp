// The "Fuel parameters" page on a built-in image, the size it gets in a main
// window of 1024 x 768, saved as a picture for looking at it as a user would.
// Usage: parameters_showcase <base image> <out.png> [width height] [--off]
//   --off: the ignition off, so that the page shows grayed out.

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "parameters/frm_tab_parameters_lh23.h"
#include "shared/tab_host.h"
#include "support/image_test_support.h"
#include "support/simulated_box.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: parameters_showcase <base image> <out.png> [width height] [--off]\n");
        return 2;
    }
    // The page area of a 1024 x 768 main window: below the menu bar and the tab strip.
    const int width = args.size() > 4 ? args.at(3).toInt() : 1016;
    const int height = args.size() > 4 ? args.at(4).toInt() : 660;

    SimulatedBoxServices services;
    services.box.SetIgnition(!args.contains(QStringLiteral("--off")));
    services.clock.Advance(1.0);
    Comms_Init();
    EPROM_static_Init();
    Module1_FuelEPROM = TestImage_Base(args.at(1).toLatin1().constData());

    frmTabParametersLH23 page;
    page.picTab->setParent(nullptr);
    page.picTab->resize(width, height);
    page.picTab->show();
    Module1_TabOpening = true;
    page.OpenTab();
    Module1_TabOpening = false;
    // Layouts settle over a few rounds of posted events (rows shown and hidden by the loaders).
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const bool saved = page.picTab->grab().save(args.at(2));
    page.CloseTab();
    page.picTab->setParent(&page);
    return saved ? 0 : 1;
}

// The "Fuel parameters" page on a built-in image (or the "Ignition
// parameters" page on an EZK image, with the stock fuel image beside it), the
// size it gets in a main window of 1024 x 768, saved as a picture for looking
// at it as a user would.
// Usage: parameters_showcase <base image> <out.png> [width height] [--off] [--fuel <base image>] [--idle]
//   --off: the ignition off, so that the page shows grayed out.
//   --fuel: the fuel image beside an EZK image ("none" for none).
//   --idle: the "Idle control" page of a fuel image with the enhanced idle
//           controller (e.g. QVL_D-ISV), on an idling engine.

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "parameters/frm_tab_custom_idle_lh23.h"
#include "parameters/frm_tab_parameters_ezk.h"
#include "parameters/frm_tab_parameters_lh23.h"
#include "shared/tab_host.h"
#include "support/image_test_support.h"
#include "support/idle_engine.h"
#include "support/simulated_box.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: parameters_showcase <base image> <out.png> [width height] [--off] [--fuel <base image>] [--idle]\n");
        return 2;
    }
    // The page area of a 1024 x 768 main window: below the menu bar and the tab strip.
    bool sized = false;
    const int givenWidth = args.value(3).toInt(&sized);
    const int width = sized ? givenWidth : 1016;
    const int height = sized ? args.value(4).toInt() : 660;

    SimulatedBoxServices services;
    services.box.SetIgnition(!args.contains(QStringLiteral("--off")));
    services.clock.Advance(1.0);
    Comms_Init();
    EPROM_static_Init();
    std::shared_ptr<EPROM> image = TestImage_Base(args.at(1).toLatin1().constData());
    std::unique_ptr<ParameterPage> page;
    if (image->GetECUType() == ECUTYPE_EZK) {
        Module1_IgnitionEPROM = image;
        const qsizetype fuel = args.indexOf(QStringLiteral("--fuel"));
        const QString fuelImage = fuel > 0 && fuel + 1 < args.size() ? args.at(fuel + 1) : QStringLiteral("QVL_D");
        if (fuelImage != QStringLiteral("none")) Module1_FuelEPROM = TestImage_Base(fuelImage.toLatin1().constData());
        page = std::make_unique<frmTabParametersEZK>();
    } else {
        Module1_FuelEPROM = image;
        if (args.contains(QStringLiteral("--idle")))
            page = std::make_unique<frmTabCustomIdleLH23>();
        else
            page = std::make_unique<frmTabParametersLH23>();
    }
    // The fuel ECU idles on the fuel image's PEM.
    if (Module1_FuelEPROM) services.box.PEM(1).content = Module1_FuelEPROM->GetImage();
    IdleEngine engine(services.box, services.clock);
    engine.Start();

    page->picTab->setParent(nullptr);
    page->picTab->resize(width, height);
    page->picTab->show();
    Module1_TabOpening = true;
    page->OpenTab();
    Module1_TabOpening = false;
    // Layouts settle over a few rounds of posted events (rows shown and hidden by the loaders).
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const bool saved = page->picTab->grab().save(args.at(2));
    page->CloseTab();
    page->picTab->setParent(page.get());
    return saved ? 0 : 1;
}

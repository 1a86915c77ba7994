// brightmoor-demo: the whole program on the simulated box, with a scripted
// engine driven on real time, for trying the windows without a car.

#include "demo_box.h"
#include "shared/misc_resources.h"
#include "shared/services.h"
#include "shell/main_startup.h"

#include <QApplication>

namespace {

// The PEMs hold the built-in base images, so that reading a PEM gives a real image.
void fillPems(SimulatedBox& box) {
    const std::pair<int, const char*> images[] = {{1, "QVL_D"}, {2, "EZK_D-S4"}};
    for (const auto& [target, name] : images) {
        const QByteArray image = Misc_LoadBaseImage(QString::fromLatin1(name));
        if (image.size() == 16384) box.PEM(target).content = image;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(APP_TITLE);
    QApplication::setApplicationName(QStringLiteral("Brightmoor-demo"));

    RealTimeClock clock;
    DemoSettingsStore settings;
    SimulatedBox box(clock);
    fillPems(box);
    EngineScript engine(box, clock);
    engine.Start();
    return Shell_RunProgram(clock, settings, box);
}

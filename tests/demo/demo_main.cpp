// brightmoor-demo: the whole program on the simulated box, with a scripted
// engine driven on real time, for trying the windows without a car; with
// --record a scripted user starts a recording on the Data logging tab, and
// --shot FILE SECONDS saves a picture of the window (demo_user.h).

#include "demo_box.h"
#include "demo_screen.h"
#include "demo_user.h"
#include "shared/misc_resources.h"
#include "shared/services.h"
#include "shell/main_startup.h"

#include <QApplication>
#include <QTimer>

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
    EngineScript engine(box, clock, DemoScreen_ProgramAsks);
    engine.Start();
    QTimer engineTimer;
    engineTimer.setInterval(50);
    QObject::connect(&engineTimer, &QTimer::timeout, [&] {
        clock.CatchUp();
        engine.Step();
    });
    engineTimer.start();
    DemoUser user(QApplication::arguments());
    user.Start();
    return Shell_RunProgram(clock, settings, box);
}

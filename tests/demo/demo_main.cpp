// brightmoor-demo: the whole program on the simulated box, with a scripted
// engine driven on real time, for trying the windows without a car; with
// --record a scripted user starts a recording on the Data logging tab, and
// --shot FILE SECONDS saves a picture of the window (demo_user.h).

#include "demo_box.h"
#include "demo_screen.h"
#include "demo_user.h"
#include "shared/services.h"
#include "shell/main_startup.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(APP_TITLE);
    QApplication::setApplicationName(QStringLiteral("Brightmoor-demo"));

    RealTimeClock clock;
    DemoSettingsStore settings;
    SimulatedBox box(clock);
    DemoBox_Prepare(box);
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

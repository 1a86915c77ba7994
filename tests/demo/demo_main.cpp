// brightmoor-demo: the whole program on the simulated box, with a scripted
// engine driven on real time, for trying the windows without a car.

#include "demo_box.h"
#include "frm_progress_indicator.h"
#include "main_startup.h"
#include "misc_resources.h"
#include "qt_services.h"
#include "services.h"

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
    QtPrompter prompter;
    QtClipboard clipboard;
    QtSoundPlayer sound;
    QtProgress progress;
    SimulatedBox box(clock);
    fillPems(box);
    ServiceRegistry& svc = Services();
    svc.clock = &clock;
    svc.settings = &settings;
    svc.prompter = &prompter;
    svc.clipboard = &clipboard;
    svc.sound = &sound;
    svc.progress = &progress;
    svc.hid = &box;

    EngineScript engine(box, clock);
    engine.Start();

    const int rc = Shell_RunProgram();
    Services_ResetToDefaults();
    return rc;
}

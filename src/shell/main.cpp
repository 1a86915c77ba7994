#include "frm_progress_indicator.h"
#include "hidapi_transport.h"
#include "main_startup.h"
#include "qt_services.h"
#include "services.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(APP_TITLE);
    QApplication::setApplicationName(APP_TITLE);

    SystemClock clock;
    QtSettingsStore settings;
    QtPrompter prompter;
    QtClipboard clipboard;
    QtSoundPlayer sound;
    QtProgress progress;
    HidapiTransport hid;
    ServiceRegistry& svc = Services();
    svc.clock = &clock;
    svc.settings = &settings;
    svc.prompter = &prompter;
    svc.clipboard = &clipboard;
    svc.sound = &sound;
    svc.progress = &progress;
    svc.hid = &hid;

    const int rc = Shell_RunProgram();
    Services_ResetToDefaults();
    return rc;
}

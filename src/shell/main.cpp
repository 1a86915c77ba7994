#include "frm_progress_indicator.h"
#include "hidapi_transport.h"
#include "main_window_ref.h"
#include "qt_services.h"
#include "services.h"

#include <QApplication>
#include <QMainWindow>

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

    QMainWindow window;
    window.setWindowTitle(APP_TITLE);
    window.resize(1024, 720);
    prompter.SetOwner(&window);
    Module1_SetMainForm(&window);
    window.show();
    const int rc = app.exec();
    Services_ResetToDefaults();
    return rc;
}

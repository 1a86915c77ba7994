/*
 * Creates the Qt application, then the clock, settings store and HID transport as locals, which
 * Shell_RunProgram borrows by reference until it returns.
 */
#include "device/hidapi_transport.h"
#include "shared/system_services.h"
#include "shell/main_startup.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(APP_TITLE));
    QApplication::setApplicationName(QString::fromLatin1(APP_TITLE));

    SystemClock clock;
    QtSettingsStore settings;
    HidapiTransport hid;
    return Shell_RunProgram(clock, settings, hid);
}

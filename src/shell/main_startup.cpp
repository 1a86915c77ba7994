/*
 * Assembles the running program around one service registry, which Shell_RunProgram fills with
 * pointers to its arguments and to objects on its own stack. Main then initialises the subsystems,
 * partly through hooks that may be unset, and builds and shows the main window. Control stays in
 * the Qt event loop until the program quits, after which the window and the registry are taken
 * down in that order.
 */
#include "shell/main_startup.h"

#include "device/comms.h"
#include "image/eprom_static.h"
#include "image/running_pem_port.h"
#include "shared/frm_progress_indicator.h"
#include "shared/main_window_ref.h"
#include "shared/misc_init.h"
#include "shared/misc_sleep.h"
#include "shared/qt_services.h"
#include "shared/services.h"
#include "shell/frm_main.h"
#include "shell/frm_splash.h"
#include "shell/gui_device.h"
#include "shell/shell_hooks.h"

#include <QApplication>

namespace {

// Calling an empty std::function throws std::bad_function_call, so a subsystem that is not wired
// in is skipped here.
void run(const std::function<void()>& hook) {
    if (hook) hook();
}

}  // namespace

std::unique_ptr<frmMain> Main(const TabPageFactory& pages) {
    Shell_InstallHooks();
    const ShellHooks& hooks = Shell_Hooks();

    auto splash = std::make_unique<frmSplash>();
    splash->Form_Load();
    Misc_CenterOverMainForm(splash.get());
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();
    const float t0 = static_cast<float>(Services().clock->SecondsSinceMidnight());

    Comms_Init();
    // Image writes reach the PEMs through the link once live update is on.
    RunningPEMPort_InstallLink();
    run(hooks.Autotune_Init);
    run(hooks.AuxInputs_Init);
    run(hooks.DataLog_Init);
    EPROM_static_Init();
    Misc_Init();

    auto main = std::make_unique<frmMain>();
    Module1_SetMainForm(main.get());
    main->Form_Load();

    TabStripHost& gui = main->GUI();
    gui.GUI_CreateTabForms(pages);
    main->UpdateEPROMInfo();  // the EPROM page exists from here on
    run(hooks.DataLog_LoadSettings);
    gui.GUI_UpdateTabs(QStringLiteral("Init"));
    gui.GUI_UnlockTabStrip();
    main->GUI_UpdateRecentFilesMenu();
    GUI_ConnectDevice();

    // The splash stays up at least 1.5 s, messages included; a clock that
    // passed midnight meanwhile gives a remainder near a whole day: no wait.
    splash->repaint();
    // With t0 = 100 and the clock now at 100.4, r is 1.1 and the splash waits that long; at 103 it
    // is -1.5 and there is no wait. Started at 86399.5 and read at 0.2 after midnight, r is about
    // 86400.8, which the upper bound rejects.
    const float r = (t0 + 1.5f) - static_cast<float>(Services().clock->SecondsSinceMidnight());
    if (r > 0.0f && r < 2.0f) Misc_Sleep(r);
    splash->close();
    splash.reset();

    if (Services().settings->GetSetting(QStringLiteral("Appearance"), QStringLiteral("WindowState"),
                                        QStringLiteral("0")) == QLatin1String("2"))
        main->setWindowState(Qt::WindowMaximized);
    gui.GUI_ShowSelectedTab();
    main->show();

    EPROM_static_SetLiveUpdate(true);
    GUI_CheckFirmwareVersion(true);
    return main;
}

int Shell_RunProgram(Clock& clock, SettingsStore& settings, HidTransport& hid) {
    QtPrompter prompter;
    QtClipboard clipboard;
    QtSoundPlayer sound;
    QtProgress progress;
    Services() = ServiceRegistry{.clock = &clock,
                                 .settings = &settings,
                                 .prompter = &prompter,
                                 .progress = &progress,
                                 .sound = &sound,
                                 .clipboard = &clipboard,
                                 .hid = &hid};
    std::unique_ptr<frmMain> main = Main();
    const int rc = QApplication::exec();
    // The window goes first, while the registry still points to live services. The registry is
    // reset before this function returns, since its pointers to the locals above would dangle
    // afterwards.
    main.reset();
    Services_ResetToDefaults();
    return rc;
}

#pragma once
// Start-up of the program. The services (clock, settings, prompter, progress,
// sound, clipboard, HID transport) must be installed before Main runs.

#include "shell/tab_pages.h"
#include "shell/tab_strip_host.h"

#include <memory>

class frmMain;

// Brings the program up in its fixed order: the splash window and the start
// time; the module initialisations; the main window, stored as
// Module1_MainForm and loaded; the tab pages (made by `pages`), the "Init" tab
// set, the unlocked strip, the recent-files menu and the device check; the
// splash kept up at least 1.5 s; the stored window state; the first page
// opened and the main window shown; then live update switched on and the box
// firmware checked. Returns the main window, shown and running.
std::unique_ptr<frmMain> Main(const TabPageFactory& pages = GUI_NewTabForm);

class Clock;
class HidTransport;
class SettingsStore;

// The whole program on the given clock, settings and box connection: installs
// them with the program's own windows for messages, progress, sound and the
// clipboard, runs Main and then the event loop until the main window has been
// unloaded, and puts the default services back. Returns the exit code.
int Shell_RunProgram(Clock& clock, SettingsStore& settings, HidTransport& hid);

#pragma once
// The check that the box is there and answers, and the check of its firmware
// version at start-up.

#include <QString>

// The box firmware this program needs; older versions are offered an upgrade.
inline constexpr const char* GUI_REQUIRED_FIRMWARE_VERSION = "6.004";

// Opens the link and pings the box. A missing or silent box is reported in a
// message and shown as not connected on the EPROM page; True when the box
// was opened and answered.
bool GUI_ConnectDevice();

// Asks the box for its firmware version; when it sorts below the required one
// (a comparison of character codes) the user is warned or, with the offer,
// asked whether to upgrade now, and on Yes the box is flashed with the
// firmware built into the program. A box that gives no version is not checked.
void GUI_CheckFirmwareVersion(bool offerUpgrade);

// Checks the open firmware (on failure shows corruptText titled corruptTitle),
// asks before the update and flashes the box; the firmware is closed in every
// case.
void GUI_UpgradeFromOpenFirmware(const QString& corruptText, const QString& corruptTitle);

// The question before a firmware update to `version` (Yes/No, "Firmware upgrade").
bool GUI_ConfirmFirmwareUpdate(const QString& version);
// Flashes the box with the open, verified firmware and closes it; says whether
// it worked, and on success shows the box's state on the EPROM page. After a
// failure the user may run the update again at once (Retry) as often as it
// takes, or stop (Cancel).
void GUI_FlashOpenFirmware();

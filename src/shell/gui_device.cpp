/*
 * Brings the box from plugged in to running suitable firmware, telling the user about each problem
 * in a message box. The connection check opens the link and pings; the version check compares
 * texts and, on request, leads into an update. An update works on one firmware held open between
 * calls: it is opened, verified, confirmed by the user and flashed, in that order. Whichever step
 * ends the update also closes the firmware, so callers must not close it again.
 */
#include "shell/gui_device.h"

#include "device/comms.h"
#include "device/firmware.h"
#include "shared/services.h"
#include "shell/eprom_status_page.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void showBoxAsNotConnected() {
    // The page can be missing, and then only the message box tells the user. False means the
    // refresh is not forced, unlike the one after a successful update.
    if (IEPROMStatusPage* page = GUI_EPROMStatusPage()) page->UpdateEmulatorStatus(false);
}

}  // namespace

bool GUI_ConnectDevice() {
    // Opening the link and pinging fail for different reasons, so they are separate steps: the
    // first failure sends the user to the USB port and the power, the second to restarting a box
    // that is already on the port.
    if (!Comms_Init()) {
        Misc_MsgBox(QStringLiteral("No Brightmoor device found. Please make sure the Brightmoor is connected to a USB "
                                   "port on the computer and is powered from the diagnostics socket on the car."),
                    MsgButtons::OKOnly, QStringLiteral("Error"));
        showBoxAsNotConnected();
        return false;
    }
    if (!Comms_Ping()) {
        Misc_MsgBox(QStringLiteral("The Brightmoor device is connected to the USB port but is not responding. Please "
                                   "try turning the Brightmoor off and back on by disconnecting and connecting the "
                                   "cable to the diagnostics socket."),
                    MsgButtons::OKOnly, QStringLiteral("Error"));
        showBoxAsNotConnected();
        return false;
    }
    return true;
}

void GUI_CheckFirmwareVersion(bool offerUpgrade) {
    const QString required = QString::fromLatin1(GUI_REQUIRED_FIRMWARE_VERSION);
    const QString version = Comms_GetFirmwareVersion();
    // Texts are compared character by character, so the digits must line up. Against "6.004",
    // "6.003" is older because '3' sorts below '4' in the last place, while "6.010" passes because
    // '1' sorts above '0' in the second decimal.
    if (version.isEmpty() || version.compare(required, Qt::CaseSensitive) >= 0) return;

    if (!offerUpgrade) {
        Misc_MsgBox(QStringLiteral("Your Brightmoor device has an old version of the firmware which is not ") +
                        QStringLiteral("compatible with this version of the PC software. Some functionality may not "
                                       "work properly. ") +
                        QStringLiteral("Please upgrade the firmware by closing the PC software, starting it again and "
                                       "answering Yes when offered to do the upgrade."),
                    MsgButtons::OKOnly, QStringLiteral("Warning"));
        return;
    }

    const QString question =
        QStringLiteral("This version of the Brightmoor PC software requires firmware version ") + required +
        QStringLiteral(" on the Brightmoor device. The firmware version on your Brightmoor device is ") + version +
        QStringLiteral(".") + kCrLf + kCrLf + QStringLiteral("Do you wish to upgrade the firmware to version ") +
        required + QStringLiteral(" now?");
    if (Misc_MsgBox(question, MsgButtons::YesNo, QStringLiteral("Old firmware version detected")) != MsgAnswer::Yes) {
        Misc_MsgBox(QStringLiteral("The Brightmoor may not work properly until you have upgraded the firmware."),
                    MsgButtons::OKOnly, QStringLiteral("Warning"));
        return;
    }

    // When opening fails there is nothing to close. Once it succeeds, GUI_UpgradeFromOpenFirmware
    // takes over the open firmware and sees to its closing.
    if (!Firmware_Open(FIRMWARE_BUILTIN_SOURCE)) {
        Misc_MsgBox(QStringLiteral("Failed to load firmware data from disk"), MsgButtons::OKOnly,
                    QStringLiteral("Firmware upgrade failed"));
        return;
    }
    GUI_UpgradeFromOpenFirmware(QStringLiteral("The firmware shipped with this version of the PC software is corrupt"),
                                QStringLiteral("Firmware upgrade failed"));
}

void GUI_UpgradeFromOpenFirmware(const QString& corruptText, const QString& corruptTitle) {
    // Verification comes before the version is read for the question, so a corrupt firmware is
    // neither offered nor flashed. Both early exits close the firmware here; after a Yes that duty
    // passes to GUI_FlashOpenFirmware.
    if (!Firmware_Verify()) {
        Misc_MsgBox(corruptText, MsgButtons::OKOnly, corruptTitle);
        Firmware_Close();
        return;
    }
    if (!GUI_ConfirmFirmwareUpdate(Firmware_GetVersion())) {
        Firmware_Close();
        return;
    }
    GUI_FlashOpenFirmware();
}

bool GUI_ConfirmFirmwareUpdate(const QString& version) {
    const QString question =
        QStringLiteral("This will update the firmware on the Brightmoor device to version ") + version +
        QStringLiteral(". ") + QStringLiteral("The update will take approximately one minute to finish. ") + kCrLf +
        kCrLf +
        QStringLiteral("It is extremely important that the update is not interrupted as the Brightmoor may become "
                       "permanently inoperative and must be returned to the manufacturer to make it functional "
                       "again. ") +
        QStringLiteral("Therefore it is recommended that you close any applications that may risk system stability "
                       "before starting the update. ") +
        kCrLf + kCrLf + QStringLiteral("Start firmware update now?");
    // An answer other than Yes counts as a refusal, and nothing has been sent to the box by then.
    return Misc_MsgBox(question, MsgButtons::YesNo, QStringLiteral("Firmware upgrade")) == MsgAnswer::Yes;
}

void GUI_FlashOpenFirmware() {
    // A failed update can leave the box in its loader, waiting for the whole
    // firmware and running nothing else, until the update is run again. The
    // firmware is still open for that: the one built into the program cannot
    // be picked in the Tools menu, and a box in its loader reports no version
    // for the check at start-up to offer it again.
    const QString failed = QStringLiteral("Firmware upgrade failed!") + kCrLf + kCrLf +
                           QStringLiteral("The Brightmoor device may not work until the update has been run again. "
                                          "Keep the Brightmoor connected.") +
                           kCrLf + kCrLf + QStringLiteral("Click Retry to run the update again, or Cancel to stop.");
    // Each Retry calls Firmware_Upgrade again on the firmware that is still open, so closing must
    // wait until the loop is left, by success or by Cancel.
    while (!Firmware_Upgrade()) {
        if (Misc_MsgBox(failed, MsgButtons::RetryCancel, QStringLiteral("Error")) != MsgAnswer::Retry) {
            Firmware_Close();
            return;
        }
    }
    Firmware_Close();
    Misc_MsgBox(QStringLiteral("Firmware succesfully updated."), MsgButtons::OKOnly,
                QStringLiteral("Firmware upgrade"));
    // The refresh is forced because the box may have been shown as answering before the update
    // too, while its firmware version has just changed.
    if (IEPROMStatusPage* page = GUI_EPROMStatusPage()) page->UpdateEmulatorStatus(true);
}

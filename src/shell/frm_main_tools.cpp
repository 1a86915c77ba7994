// The Tools menu's commands: options, the aux inputs and the wide-band law,
// the box firmware upgrade from a file, and the activation of individual
// cylinder trim in the loaded EZK image.

#include "shell/frm_main.h"

#include "device/comms.h"
#include "device/firmware.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/eprom_cyl_trim.h"
#include "image/eprom_static.h"
#include "shared/ecu_enabled.h"
#include "shared/misc_resources.h"
#include "shared/services.h"
#include "shell/file_open_source.h"
#include "shell/frm_options.h"
#include "shell/gui_device.h"
#include "shell/tab_strip_host.h"

#include <memory>

namespace {

const QString kTitle = QString::fromLatin1(APP_TITLE);
const QString kCrLf = QStringLiteral("\r\n");

// Bit 7 of the ignition ECU's RAM byte 0x20 is set while the engine stands.
constexpr int32_t EZK_ENGINE_STOPPED_BIT = 7;

// Asks until the box reports the ignition on with the engine stopped; False
// when the user cancelled. Each check is one box command between two answers.
bool awaitIgnitionOnEngineStopped() {
    for (;;) {
        QString prompt;
        if (!Comms_IsIgnitionOn())
            prompt = QStringLiteral("Please turn ignition on but do not start the engine. Click OK once ignition is on "
                                    "with engine stopped or Cancel to cancel the operation.");
        else if (!Comms_ReadBitVariable(PEM_TARGET_IGNITION, EZK_ENGINE_STOPPED_BIT))
            prompt = QStringLiteral("Please shut down the engine and then turn ignition on without starting the "
                                    "engine. Click OK once ignition is on with engine stopped or Cancel to cancel the "
                                    "operation.");
        else
            return true;
        if (Misc_MsgBox(prompt, MsgButtons::OKCancel, kTitle) != MsgAnswer::OK) return false;
    }
}

// Tells the user why the patch cannot go in; False when it can.
bool refuseCylTrim(CylTrimState state) {
    switch (state) {
    case CylTrimState::Ready: return false;
    case CylTrimState::NoEZKImage:
        Misc_MsgBox(QStringLiteral("You must load an EZK EPROM image first."), MsgButtons::OKOnly, kTitle,
                    MsgIcon::Exclamation);
        return true;
    case CylTrimState::AlreadyActivated:
        Misc_MsgBox(QStringLiteral("This EPROM image already has the individual cylinder trim function activated."),
                    MsgButtons::OKOnly, kTitle, MsgIcon::Exclamation);
        return true;
    case CylTrimState::AreaInUse:
        Misc_MsgBox(QStringLiteral("The individual cylinder trim function cannot be activated in this EPROM image: "
                                   "the program code it replaces differs from the standard EZK code."),
                    MsgButtons::OKOnly, kTitle, MsgIcon::Exclamation);
        return true;
    case CylTrimState::CodeMissing:
        Misc_MsgBox(QStringLiteral("The individual cylinder trim code is missing from this version of Brightmoor."),
                    MsgButtons::OKOnly, QStringLiteral("Error"));
        return true;
    }
    return true;
}

}  // namespace

void frmMain::mnuToolsOptions_Click() {
    SelectFirstTab();
    int32_t before[5] = {};
    for (int16_t t = 1; t <= 4; ++t) before[t] = Misc_IsECUEnabled(t);
    {
        frmOptions options(this);
        options.exec();
    }
    auto changed = [&before](int16_t t) { return before[t] != 0 && before[t] != Misc_IsECUEnabled(t); };
    const auto empty = std::make_shared<EPROM>();
    if (changed(ECUTYPE_LH22) || changed(ECUTYPE_LH23)) FileOpen(FileOpenSource_Given(), empty, Module1_FuelEPROM);
    if (changed(ECUTYPE_EZF) || changed(ECUTYPE_EZK)) FileOpen(FileOpenSource_Given(), empty, Module1_IgnitionEPROM);
    UpdateEPROMInfo();
}

void frmMain::mnuToolsAuxInputs_Click() { GUI_ShowAuxInputsDialog(1); }

// The aux-inputs dialog opened on input 5, the wide-band air/fuel ratio input.
void frmMain::mnuToolsWBO2_Click() { GUI_ShowAuxInputsDialog(5); }

void frmMain::mnuToolsFirmware_Click() {
    SelectFirstTab();
    // Flashing with the ignition on can stall a moving car: a question the box
    // never answered warns as if the ignition were on.
    if (Comms_AskUntilAnswered(Comms_TryIsIgnitionOn).value_or(true)) {
        const QString warning =
            QStringLiteral("A firmware upgrade should be performed only when ignition is switched off and the vehicle "
                           "is parked. ") +
            QStringLiteral("If ignition is switched on, the engine will stall or may behave unpredictably resulting "
                           "in a high risk of accident if the vehicle is in motion. ") +
            QStringLiteral("Brightmoor has detected that you have ignition switched on.") + kCrLf + kCrLf +
            QStringLiteral("Proceed anyway?");
        if (Misc_MsgBox(warning, MsgButtons::YesNo, QStringLiteral("Warning")) != MsgAnswer::Yes) return;
    }
    const QString path = Services().prompter->OpenFileName(
        QStringLiteral("Firmware upgrade"), QStringLiteral("Firmware files (*.dat)|*.dat"), QString());
    // Only a file path: the firmware built into the program is offered at start-up.
    if (!FileOpenSource_IsPath(path)) return;
    if (!Firmware_Open(path)) {
        Misc_MsgBox(QStringLiteral("Failed to open file!"), MsgButtons::OKOnly, QStringLiteral("Error"));
        return;
    }
    // The update keeps tab ticks off the box while it runs.
    GUI_UpgradeFromOpenFirmware(QStringLiteral("The selected file is not a firmware .dat file or is corrupted."),
                                QStringLiteral("Error"));
}

void frmMain::mnuToolsIndivCylTrim_Click() {
    const QByteArray code = Misc_LoadCylTrimCode().value_or(QByteArray());
    if (refuseCylTrim(CylTrim_Check(Module1_IgnitionEPROM.get(), code))) return;
    if (Misc_MsgBox(QStringLiteral("This will make an IRREVERSIBLE change to the loaded EZK EPROM image. Make sure you "
                                   "have saved a copy before proceeding. Continue?"),
                    MsgButtons::YesNo, kTitle) != MsgAnswer::Yes)
        return;
    if (!awaitIgnitionOnEngineStopped()) return;

    // Turning the ignition on may have brought in the images of the PEMs while
    // the user was asked: the patch goes into the ignition image loaded now.
    const std::shared_ptr<EPROM> ezk = Module1_IgnitionEPROM;
    if (refuseCylTrim(CylTrim_Check(ezk.get(), code))) return;
    Misc_SetBusyCursor(true);
    const bool done = CylTrim_Activate(*ezk, code);
    Misc_SetBusyCursor(false);
    if (!done) {
        Misc_MsgBox(CodeChange_FailureText(QStringLiteral("Failed to activate the individual cylinder trim function: the "
                                                          "Brightmoor device did not confirm a write to the EPROM "
                                                          "Module."),
                                           QString(), ezk.get()),
                    MsgButtons::OKOnly, QStringLiteral("Error"));
        return;
    }
    GUI().GUI_ShowSelectedTab();
    Misc_MsgBox(QStringLiteral("Individual cylinder trim functionality activated."), MsgButtons::OKOnly, kTitle);
}

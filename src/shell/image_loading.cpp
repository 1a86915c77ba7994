/*
 * Loads EPROM images into two shared slots, one for fuel and one for ignition, and saves them
 * again. A load turns a source text into a kind, reads the image, checks it, offers to save the
 * one it replaces, upgrades an older revision and writes it to the box where needed. Only then
 * does the slot change, followed by the window's tabs and menus, so a load that stops earlier
 * leaves both slots as they were. Saving answers with a MsgAnswer in which Cancel tells the caller
 * to stop, and both loading and shutting down depend on that.
 */
#include "shell/image_loading.h"

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/eprom_transfer.h"
#include "shared/ecu_enabled.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_resources.h"
#include "shell/app_version.h"
#include "shell/file_open_source.h"
#include "shell/shell_hooks.h"

#include <algorithm>
#include <optional>

namespace {

// Names the image in the title of the save dialog. Both LH types share one text; a type without a
// case gives an empty one, but SaveEPROMAs has already returned for ECUTYPE_NONE.
QString saveTypeText(int16_t ecuType) {
    switch (ecuType) {
    case ECUTYPE_LH23:
    case ECUTYPE_LH22: return QStringLiteral("LH (fuel)");
    case ECUTYPE_EZK: return QStringLiteral("EZK (ignition)");
    case ECUTYPE_EZF: return QStringLiteral("EZF (ignition)");
    default: return QString();
    }
}

// Same grouping as saveTypeText, worded for the question whether to save changes.
QString promptTypeText(int16_t ecuType) {
    switch (ecuType) {
    case ECUTYPE_LH23:
    case ECUTYPE_LH22: return QStringLiteral("fuel injection (LH)");
    case ECUTYPE_EZK: return QStringLiteral("ignition (EZK)");
    case ECUTYPE_EZF: return QStringLiteral("ignition (EZF)");
    default: return QString();
    }
}

// The tab-set code of an ECU type ("" for none).
QString tabMode(int16_t ecuType) {
    // Unlike the texts above, the two LH types must stay apart here, as each has its own tab set.
    // ShowReplacedImage takes the empty result as "no tabs to change".
    switch (ecuType) {
    case ECUTYPE_LH23: return QStringLiteral("LH");
    case ECUTYPE_EZK: return QStringLiteral("EZK");
    case ECUTYPE_LH22: return QStringLiteral("LH22");
    case ECUTYPE_EZF: return QStringLiteral("EZF");
    default: return QString();
    }
}

const QString kCrLf = QStringLiteral("\r\n");

// A failed save says so, and why, below the program's own message.
void showSaveFailure(const SaveResult& saved) {
    Misc_MsgBox(QStringLiteral("Save failed - disk I/O error") + kCrLf + kCrLf + saved.error, MsgButtons::OKOnly,
                QStringLiteral("Error"));
}

// Where FileOpen takes an image from.
enum class LoadSource { Emulator, NewImage, RunningECU, Given, Path };

// The source must not be empty, because its first character is read; LoadImage asks for a file
// name first and stops if there is none. The special sources are tested before the fallback, since
// whatever matches none of them is taken as a file path.
LoadSource loadSourceOf(const QString& source) {
    if (source == FileOpenSource_Emulator()) return LoadSource::Emulator;
    if (source == FileOpenSource_NewImage()) return LoadSource::NewImage;
    // Only the first character marks a running ECU; the second names it.
    if (source.at(0) == FileOpenSource_RunningECU(0).at(0)) return LoadSource::RunningECU;
    if (source == FileOpenSource_Given()) return LoadSource::Given;
    return LoadSource::Path;
}

// The ECU named by the running-ECU source's second character; 0 (no ECU) when missing.
int16_t runningECUOf(const QString& source) {
    // The character's code is the ECU number itself: code 2 gives 2. Codes above 32767 are capped
    // there, so 40000 becomes 32767 instead of wrapping to a negative number.
    return source.size() >= 2 ? static_cast<int16_t>(std::min<int>(source.at(1).unicode(), INT16_MAX)) : int16_t{0};
}

// The ECU of a PEM as the user knows it.
QString ecuNameOf(int16_t pem) { return pem == PEM_TARGET_FUEL ? QStringLiteral("LH 2.3") : QStringLiteral("EZK"); }

// Puts the name of the ECU type in place of every "{1}".
QString withTypeName(QString text, int16_t ecuType) {
    // A type without a name leaves this empty, which removes the placeholder from the text. The
    // text is a copy, so the caller's string is not changed.
    QString name;
    switch (ecuType) {
    case ECUTYPE_LH23: name = QStringLiteral("LH 2.3 (fuel injection)"); break;
    case ECUTYPE_EZK: name = QStringLiteral("EZK (ignition)"); break;
    case ECUTYPE_LH22: name = QStringLiteral("LH 2.2 (fuel injection)"); break;
    case ECUTYPE_EZF: name = QStringLiteral("EZF (ignition)"); break;
    default: break;
    }
    return text.replace(QStringLiteral("{1}"), name);
}

// The user confirms what a file holds; an ECU without a PEM takes no image.
// False when the load stops.
bool confirmImageType(const EPROM& image, LoadSource kind) {
    const int16_t ecuType = image.GetECUType();
    // The comparison relies on the four ECU types being consecutive, from ECUTYPE_LH23 to
    // ECUTYPE_EZF. Anything outside has no name to ask about and passes here; LoadImage then
    // refuses it unless the image is erased.
    if (ecuType < ECUTYPE_LH23 || ecuType > ECUTYPE_EZF) return true;
    const QString brightmoor = QString::fromLatin1(APP_TITLE);
    // Applies to wizard images as well as files, so it has to stand before the early return for
    // the wizard.
    if (Misc_IsECUEnabled(ecuType) == ECU_NOT_ENABLED) {
        Misc_MsgBox(withTypeName(QStringLiteral("The selected file is an {1} EPROM but according to the system "
                                                "configuration, there is no Brightmoor enabled {1} ECU in the system. "
                                                "Please check the settings under Tools -> Options."),
                                 ecuType),
                    MsgButtons::OKOnly, brightmoor);
        return false;
    }
    // A new image from the wizard is what the user just chose.
    if (kind != LoadSource::Path) return true;
    return Misc_MsgBox(withTypeName(QStringLiteral("The selected file is an {1} EPROM. Click OK to continue loading or "
                                                   "Cancel to cancel loading."),
                                    ecuType),
                       MsgButtons::OKCancel, brightmoor) == MsgAnswer::OK;
}

// A later program's image is refused; an earlier one's is upgraded from the
// base image of its own kind, after the user agreed. False when the load stops.
bool bringToCurrentRevision(std::shared_ptr<EPROM>& image, LoadSource kind, bool& upgraded) {
    const QString brightmoor = QString::fromLatin1(APP_TITLE);
    // The image is passed by reference because the upgrade may put a copy in its place. A revision
    // that is neither newer nor older goes on without a question.
    switch (image->CheckRevision()) {
    case EPROM::RevisionCheck::Newer:
        Misc_MsgBox(QStringLiteral("The selected EPROM image was created in a later version of the Brightmoor "
                                   "software and is not ") +
                        QStringLiteral("compatible with this version (") + QString::number(App_MajorVersion()) +
                        QStringLiteral(".") + QString::number(App_MinorVersion()) + QStringLiteral(".") +
                        QString::number(App_Revision()) + QStringLiteral("). ") + kCrLf + kCrLf +
                        QStringLiteral("Please contact Harrowdale to get the latest version of the software."),
                    MsgButtons::OKOnly, brightmoor);
        return false;
    case EPROM::RevisionCheck::Older: {
        const QString question =
            QStringLiteral("The selected EPROM image was created in an earlier version of Brightmoor. It will now ") +
            QStringLiteral("automatically be upgraded to the new version compatible with this version of "
                           "Brightmoor. ") +
            QStringLiteral("Note that if you then save the image, it will NOT be compatible with older versions of "
                           "Brightmoor. ") +
            kCrLf + kCrLf + QStringLiteral("Click OK to continue or Cancel to cancel loading the image.");
        if (Misc_MsgBox(question, MsgButtons::OKCancel, brightmoor) != MsgAnswer::OK) return false;
        // An image handed in stays as its owner gave it, whatever happens next.
        if (kind == LoadSource::Given) image = std::make_shared<EPROM>(*image);
        const QString failed = image->UpgradeFromBaseImage();
        if (!failed.isEmpty()) {
            Misc_MsgBox(failed, MsgButtons::OKOnly, brightmoor);
            return false;
        }
        // Tells LoadImage to write the image to the box even when it came from there, since what
        // the box holds is still the state before the upgrade.
        upgraded = true;
        return true;
    }
    default: return true;
    }
}

}  // namespace

// ---------------------------------------------------------------- loading

void ImageLoading::FileOpen(const QString& source, const std::shared_ptr<EPROM>& eprom,
                            const std::shared_ptr<EPROM>& target) {
    // 0 names no PEM. For a running ECU, LoadImage takes the PEM from the source itself.
    LoadImage(source, eprom, target, 0);
}

QString ImageLoading::ShowFileNewDialog() {
    const NewEPROMWizardResult result = window_.ShowFileNewWizard();
    // A cancelled wizard leaves the debug flag of the last finished one.
    if (!result.resourceName.isEmpty()) WizardDebugMode = result.debugMode ? 1 : 0;
    return result.resourceName;
}

// Null means the load ends without a further message: the wizard was cancelled, the user has
// already been told, or the caller handed in no image. An image with a filled error text means
// that reading failed, and LoadImage shows that text. A given image is returned as the same
// object, not a copy.
std::shared_ptr<EPROM> ImageLoading::ReadImage(const QString& source, const std::shared_ptr<EPROM>& eprom,
                                               QString& error) {
    const LoadSource kind = loadSourceOf(source);
    if (kind == LoadSource::Given) return eprom;
    std::shared_ptr<EPROM> image = std::make_shared<EPROM>();
    if (kind == LoadSource::NewImage) {
        const QString name = ShowFileNewDialog();
        if (name.isEmpty()) return nullptr;
        Misc_SetBusyCursor(true);
        const QByteArray bytes = Misc_LoadBaseImage(name);
        // A base image of at most one byte counts as not available. The busy cursor is taken back
        // before the message, so that the user does not face a dialog under an hourglass.
        if (bytes.size() <= 1) {
            Misc_SetBusyCursor(false);
            Misc_MsgBox(QStringLiteral("Sorry, the selected EPROM is not yet supported"), MsgButtons::OKOnly,
                        QString::fromLatin1(APP_TITLE));
            return nullptr;
        }
        error = image->LoadFromArray(bytes);
        Misc_SetBusyCursor(false);
        return image;
    }
    Misc_SetBusyCursor(true);
    if (kind == LoadSource::Emulator)
        error = image->LoadFromEmulator();
    else if (kind == LoadSource::RunningECU)
        error = image->LoadFromECU_Running(runningECUOf(source));
    else
        error = image->LoadFromFile(source);
    Misc_SetBusyCursor(false);
    return image;
}

// Runs the whole load, and each step may end it. pem matters only for an erased image, which
// cannot tell by itself which ECU it belongs to.
void ImageLoading::LoadImage(QString source, const std::shared_ptr<EPROM>& eprom,
                             const std::shared_ptr<EPROM>& target, int16_t pem) {
    // The second check catches a cancelled file dialog. It also guarantees the non-empty source
    // that loadSourceOf needs.
    if (source.isEmpty()) {
        source = Services().prompter->OpenFileName(QStringLiteral("Load EPROM image"),
                                                   QStringLiteral("EPROM images (*.bin)|*.bin"), QString());
        if (source.isEmpty()) return;
    }
    const LoadSource kind = loadSourceOf(source);
    // The ECU named in the source overrides the caller's pem.
    if (kind == LoadSource::RunningECU) pem = runningECUOf(source);

    QString readError;
    std::shared_ptr<EPROM> image = ReadImage(source, eprom, readError);
    if (!image) return;
    if ((kind == LoadSource::Path || kind == LoadSource::NewImage) && !confirmImageType(*image, kind)) return;

    // Only recognised images, or erased ones, go on.
    if (readError.isEmpty() && image->GetECUType() == ECUTYPE_NONE && !image->IsEmptyImage())
        readError =
            QStringLiteral("Unrecognized EPROM. Only special EPROMs from Harrowdale are supported by Brightmoor.");
    if (!readError.isEmpty()) {
        Misc_MsgBox(QStringLiteral("Failed to load EPROM image: ") + readError, MsgButtons::OKOnly,
                    QStringLiteral("Error"));
        return;
    }

    // The image to replace; unless the caller named it, it is offered for saving first.
    std::shared_ptr<EPROM> replaced = target;
    // A target is recognised by being the same object as the fuel image, not by its content. Any
    // other target stands for the ignition slot, so callers have to pass one of the two current
    // images.
    bool toFuel = replaced && replaced == Module1_FuelEPROM;
    if (!replaced) {
        const int16_t function = image->GetECUFunction();
        // An erased PEM's image belongs to the ECU of that PEM.
        toFuel = function == ECUFUNCTION_FUEL || (function == ECUFUNCTION_NONE && pem == PEM_TARGET_FUEL);
        replaced = toFuel ? Module1_FuelEPROM : Module1_IgnitionEPROM;
        // An empty slot has nothing to save. A Cancel, or a save that failed, stops the load here,
        // before the new image is upgraded or written.
        if (replaced && !OfferToSave(*replaced)) return;
    }

    bool upgraded = false;
    if (!bringToCurrentRevision(image, kind, upgraded)) return;

    // Into the PEM of its ECU.
    if (kind == LoadSource::Path || kind == LoadSource::NewImage || upgraded) {
        // Images read from the box are not written back unless they were upgraded. Writing comes
        // before the slot is changed, so after an error the program still shows the former image.
        const QString failed = image->LoadToEmulator();
        if (!failed.isEmpty()) {
            Misc_MsgBox(failed, MsgButtons::OKOnly, QStringLiteral("Error"));
            return;
        }
    }

    // True for every creator but IMAGECREATOR_QVLC. No step below ends the load any more, so an
    // abandoned load does not disturb the byte order in use.
    Misc_SetByteOrder(image->GetCreator() != IMAGECREATOR_QVLC);
    const int16_t ecuType = image->GetECUType();
    // EZF images need mode E, the other recognised types mode L; an erased image leaves the mode
    // alone. A failure is only reported, and the image still takes its slot.
    if (ecuType != ECUTYPE_NONE && !(ecuType == ECUTYPE_EZF ? Comms_SetModeE() : Comms_SetModeL()))
        Misc_MsgBox(QStringLiteral("Error communicating with Brightmoor device"), MsgButtons::OKOnly,
                    QStringLiteral("Error"));
    if (WizardDebugMode == 1 && ecuType == ECUTYPE_EZF) {
        // The list holds pairs of address and value: with four entries, i is 0 and then 2. Testing
        // i + 1 keeps an odd last entry from being read as a pair. Pairs with address 0 are
        // skipped, and only the low eight bits of a value are written.
        for (size_t i = 0; i + 1 < EPROM_static_EZFPatchList.size(); i += 2) {
            const int32_t address = EPROM_static_EZFPatchList[i];
            if (address != 0) image->WriteByte(address, static_cast<uint8_t>(EPROM_static_EZFPatchList[i + 1] & 0xFF));
        }
    }

    // The image takes its place; the replaced one is released when this ends.
    (toFuel ? Module1_FuelEPROM : Module1_IgnitionEPROM) = image;
    // Has to follow the assignment, because the page describes the images in the two slots.
    window_.UpdateEPROMInfo();
    // Stands in for the former image when the slot was empty, so ShowReplacedImage can take
    // references and needs no null check.
    const EPROM none;
    ShowReplacedImage(replaced ? *replaced : none, *image, source);
}

// The old type's tabs and save items go first, then the new type's are shown. The order matters
// when both are of the same type: loading one LH 2.3 image over another sends "!LH" and then "LH",
// and the reverse would end with the tabs gone.
void ImageLoading::ShowReplacedImage(const EPROM& old, const EPROM& loaded, const QString& source) {
    const QString oldMode = tabMode(old.GetECUType());
    if (!oldMode.isEmpty()) {
        window_.GUI_UpdateTabs(QStringLiteral("!") + oldMode);
        window_.ShowSaveItems(old.GetECUType(), false);
    }
    const QString newMode = tabMode(loaded.GetECUType());
    if (!newMode.isEmpty()) {
        window_.GUI_UpdateTabs(newMode);
        window_.ShowSaveItems(loaded.GetECUType(), true);
    }
    window_.ShowSaveMenu();
    // Images from the box, the wizard or a caller have no file to reopen, so only paths enter the
    // recent list.
    if (FileOpenSource_IsPath(source)) window_.GUI_AddRecentFile(source);
}

void ImageLoading::LoadFromPEM() {
    // Only the LH 2.3 and the EZK are looked up here, and each counts only when it is set to run
    // through a PEM. With neither, there is nothing to read.
    const bool fuelPEM = Misc_IsECUEnabled(ECUTYPE_LH23) == ECU_VIA_PEM;
    const bool ignitionPEM = Misc_IsECUEnabled(ECUTYPE_EZK) == ECU_VIA_PEM;
    if (!fuelPEM && !ignitionPEM) return;
    // The running ECUs give their PEMs' images at once; with none running,
    // the PEMs are read when the ignition comes on. A check the box never
    // answered tells neither: that ECU may well be running, so its image is
    // not read, the user is told so, and there is no wait for an ignition-on
    // that may have come long ago.
    bool opened = false;
    bool unanswered = false;
    for (const auto& [enabled, ecu] : {std::pair{fuelPEM, PEM_TARGET_FUEL}, {ignitionPEM, PEM_TARGET_IGNITION}}) {
        if (!enabled) continue;
        // Three results are possible: no answer, answered and not running, answered and running.
        // If the fuel ECU is not running and the ignition check gets no answer, the user sees one
        // message and no wait follows; if both answer "not running", the wait for ignition-on
        // starts.
        const std::optional<bool> running = Comms_AskUntilAnswered([ecu] { return Comms_TryCheckECU(ecu); });
        if (!running) {
            unanswered = true;
            Misc_MsgBox(QStringLiteral("The EPROM in the PEM of the ") + ecuNameOf(ecu) +
                            QStringLiteral(" ECU could not be read: the Brightmoor device did not answer. Check the "
                                           "connection to the Brightmoor device, then choose Load from PEM again."),
                        MsgButtons::OKOnly, QStringLiteral("Error"));
        } else if (*running) {
            // Set because a running ECU was found, whatever becomes of the load. If the user
            // cancels inside FileOpen, the wait for ignition-on is still not started.
            FileOpen(FileOpenSource_RunningECU(ecu));
            opened = true;
        }
    }
    if (!opened && !unanswered) EPROM_static_DownloadAtIgnitionOn();
}

// ---------------------------------------------------------------- saving

MsgAnswer ImageLoading::ConfirmSaveChanges(const EPROM& image) const {
    // An unmodified image gives No without asking, which callers read as "nothing to save, go on".
    if (!image.HasBeenModified()) return MsgAnswer::No;
    QString name = image.GetFileName();
    if (name.isEmpty()) name = QStringLiteral("Untitled");
    return Misc_MsgBox(QStringLiteral("Save changes to ") + promptTypeText(image.GetECUType()) +
                           QStringLiteral(" EPROM ") + name + QStringLiteral("?"),
                       MsgButtons::YesNoCancel, QStringLiteral("Warning"));
}

// Yes means saved or nothing to save, Cancel means that the save failed or the user left the
// dialog. No is not returned, so callers need to test for Cancel only.
MsgAnswer ImageLoading::SaveEPROM(EPROM& image) {
    if (image.GetECUType() == ECUTYPE_NONE) return MsgAnswer::Yes;
    // An image that never had a file needs a name first, so the dialog takes over and its answer
    // is passed on.
    if (image.GetFileName().isEmpty()) return SaveEPROMAs(image);
    Misc_SetBusyCursor(true);
    const SaveResult saved = image.SaveToFile(image.GetFileName(), EPROMFILEFORMAT_NONE);
    Misc_SetBusyCursor(false);
    if (!saved) {
        showSaveFailure(saved);
        return MsgAnswer::Cancel;
    }
    return MsgAnswer::Yes;
}

MsgAnswer ImageLoading::SaveEPROMAs(EPROM& image) {
    const int16_t type = image.GetECUType();
    if (type == ECUTYPE_NONE) return MsgAnswer::Yes;
    // The dialog starts with the format the image already has, or with its default when it has
    // none yet.
    int16_t format = image.GetFileFormat();
    if (format == EPROMFILEFORMAT_NONE) format = image.GetDefaultSaveFormat();
    // Goes into the dialog as the preselected filter and comes back as the one the user picked,
    // which is why it is read again below.
    int32_t filterIndex = image.FileFormat2FileDialogFormat(format);
    const QString path = Services().prompter->SaveFileNameWithFilter(
        QStringLiteral("Save ") + saveTypeText(type) + QStringLiteral(" EPROM image"), image.GetFileDialogFormats(),
        image.GetFileName(), filterIndex);
    if (path.isEmpty()) return MsgAnswer::Cancel;
    // Filters count from 1 to 4. A 3 stays 3, while 0 or 5 becomes 0, which leaves the choice of
    // format to FileDialogFormat2FileFormat.
    const int16_t chosen = filterIndex >= 1 && filterIndex <= 4 ? static_cast<int16_t>(filterIndex) : int16_t{0};
    Misc_SetBusyCursor(true);
    const SaveResult saved = image.SaveToFile(path, image.FileDialogFormat2FileFormat(chosen));
    Misc_SetBusyCursor(false);
    if (!saved) showSaveFailure(saved);
    window_.UpdateEPROMInfo();
    window_.GUI_AddRecentFile(path);
    return saved ? MsgAnswer::Yes : MsgAnswer::Cancel;
}

// Saves without asking whether there are changes. A cancelled or failed fuel save also skips the
// ignition image.
void ImageLoading::SaveBothEPROMs() {
    if (Module1_FuelEPROM && SaveEPROM(*Module1_FuelEPROM) == MsgAnswer::Cancel) return;
    if (Module1_IgnitionEPROM) SaveEPROM(*Module1_IgnitionEPROM);
}

// True lets the caller go on: nothing was modified, the user declined, or the image was saved.
// False covers both a Cancel and a failed save, so unsaved changes are not dropped after a disk
// error. beforeSaving runs only after a Yes and before the file is written, so it can still change
// what gets saved.
bool ImageLoading::OfferToSave(EPROM& image, const std::function<void()>& beforeSaving) {
    const MsgAnswer answer = ConfirmSaveChanges(image);
    if (answer == MsgAnswer::Cancel) return false;
    if (answer != MsgAnswer::Yes) return true;
    if (beforeSaving) beforeSaving();
    return SaveEPROM(image) != MsgAnswer::Cancel;
}

// The sentence about unsaved runs is always part of the question; the one about recording is put
// between it and the closing question only while a recording runs.
QString ImageLoading_QuitQuestion(bool recording) {
    const QString stops = recording ? QString::fromLatin1(SHELL_QUIT_RECORDING) : QString();
    return QString::fromLatin1(SHELL_QUIT_UNSAVED_RUNS) + stops + QString::fromLatin1(SHELL_QUIT_QUESTION);
}

bool ImageLoading::ConfirmShutDown() {
    const ShellHooks& hooks = Shell_Hooks();
    // Hooks may be unset, and an unset one counts as "no".
    const bool unsaved = hooks.DataLog_HasUnsavedRuns && hooks.DataLog_HasUnsavedRuns();
    const bool recording = hooks.DataLog_IsRecording && hooks.DataLog_IsRecording();
    if (unsaved || recording) {
        // Both No and Cancel keep the program open; only Yes goes on to the images.
        if (Misc_MsgBox(ImageLoading_QuitQuestion(recording), MsgButtons::YesNoCancel,
                        QString::fromLatin1(APP_TITLE)) != MsgAnswer::Yes)
            return false;
    }
    // Auto-tune holds the running fuel ECU's O2 loop switched off in the image:
    // a fuel image being saved gets it back first.
    const std::function<void()> endAutotune = Shell_Hooks().Autotune_StopRun;
    // Auto-tune is stopped only if the user chooses to save the fuel image; after No or Cancel the
    // hook is not called. An unset hook is an empty function, which OfferToSave skips.
    if (Module1_FuelEPROM && !OfferToSave(*Module1_FuelEPROM, endAutotune)) return false;
    // Asked last, so a Cancel here keeps the program open although the fuel image may already have
    // been saved.
    if (Module1_IgnitionEPROM && !OfferToSave(*Module1_IgnitionEPROM)) return false;
    return true;
}

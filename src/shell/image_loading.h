#pragma once
// How an image comes in and goes out: FileOpen reads an image from its source
// (file_open_source.h), has the user confirm it, checks that it is recognised,
// offers to save the image it replaces, refuses a later program's image and
// upgrades an earlier one's, uploads it to the PEM of its ECU, sets the byte
// order and the box's mode and makes it one of the two global images. A load
// that stops at any step changes neither global image. Beside it: the save
// prompt, the saves, Load from PEM and the save questions before shut-down.
//
// Logic only: the user is asked through the Prompter (Misc_MsgBox and the
// file dialogs); the main window's wizard, menus, tabs and EPROM page are
// reached through ImageLoadingWindow, which the main window implements.

#include "image/new_eprom_wizard.h"
#include "shared/services.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class EPROM;

// The question before quitting with data-log runs unsaved; a recording that
// is on (whose run is one of them) is named, since quitting stops it.
inline constexpr const char* SHELL_QUIT_UNSAVED_RUNS = "There are unsaved data logging runs in the Data logging tab. ";
inline constexpr const char* SHELL_QUIT_RECORDING = "A recording is running and will be stopped. ";
inline constexpr const char* SHELL_QUIT_QUESTION = "Are you sure you want to quit and discard them?";
QString ImageLoading_QuitQuestion(bool recording);

// What loading and saving need of the main window.
class ImageLoadingWindow {
public:
    virtual ~ImageLoadingWindow() = default;
    // Runs the "New EPROM" wizard modally.
    virtual NewEPROMWizardResult ShowFileNewWizard() = 0;
    // Shows what the two global images hold (the EPROM page, the title).
    virtual void UpdateEPROMInfo() = 0;
    // Switches the tab set of one image type on ("LH", "EZK", "LH22", "EZF")
    // or off (the same with "!" in front).
    virtual void GUI_UpdateTabs(const QString& mode) = 0;
    // Shows or hides the Save and Save As items of the ECU of an image type.
    virtual void ShowSaveItems(int16_t ecuType, bool visible) = 0;
    // Shows the Save item, captioned for both images when the Save items of
    // both ECUs are shown, else for one.
    virtual void ShowSaveMenu() = 0;
    // Puts the path at the top of the recent-files list and its menu.
    virtual void GUI_AddRecentFile(const QString& path) = 0;
};

class ImageLoading {
public:
    explicit ImageLoading(ImageLoadingWindow& window) : window_(window) {}

    // Loads an image from a source and makes it one of the two global images.
    // eprom is read only for the "given image" source; target names the
    // global image to replace (none: the one of the new image's ECU function,
    // which is then offered for saving first).
    void FileOpen(const QString& source, const std::shared_ptr<EPROM>& eprom = nullptr,
                  const std::shared_ptr<EPROM>& target = nullptr);
    // FileOpen; pem names the PEM an image handed in came from (0: none),
    // whose side takes an image of no ECU function (an erased PEM).
    void LoadImage(QString source, const std::shared_ptr<EPROM>& eprom, const std::shared_ptr<EPROM>& target,
                   int16_t pem);
    // Runs the "New EPROM" wizard; the chosen base image ("" when cancelled).
    // A finished wizard sets WizardDebugMode.
    QString ShowFileNewDialog();
    // Load from PEM: the running ECUs' PEMs at once; with none running, both
    // PEMs when the ignition comes on. An ECU whose check the box never
    // answered is named to the user, and then there is no ignition-on wait.
    // Nothing without an ECU on a PEM.
    void LoadFromPEM();

    // The save prompt of one image: Yes, No (also when unmodified) or Cancel.
    MsgAnswer ConfirmSaveChanges(const EPROM& image) const;
    // Saves the image to its own file and format, or through the save dialog
    // when it has none. Yes when saved (or when there is no image), Cancel
    // when the save failed or was cancelled.
    MsgAnswer SaveEPROM(EPROM& image);
    // Saves through the save dialog with the choice of chip size; the EPROM
    // page and the recent files follow also after a failed save.
    MsgAnswer SaveEPROMAs(EPROM& image);
    // Save both: the fuel image, then, unless that was cancelled, the ignition image.
    void SaveBothEPROMs();
    // The questions before shut-down: unsaved data-log runs, then the save
    // prompt of the fuel and of the ignition image. False when the user
    // cancelled and the program keeps running; saves made stay made. Nothing
    // is stopped while the user may still say no: a recording and an
    // auto-tune run go on; only a fuel image the user chose to save has the
    // auto-tune run ended first, so the file holds the image's own O2 loop.
    bool ConfirmShutDown();

    // 1 after the "New EPROM" wizard ran in debug mode.
    int16_t WizardDebugMode = 0;

private:
    // Reads the image from a source that is not the dialog: the image handed
    // in, a new image from the wizard, the box, a running ECU's PEM or a file.
    // Nothing when the load stops here (its message shown); else the image and
    // in error the reading's message ("" on success).
    std::shared_ptr<EPROM> ReadImage(const QString& source, const std::shared_ptr<EPROM>& eprom, QString& error);
    // The image's tabs and Save items leave with the replaced image and come
    // with the loaded one; a file path enters the recent-files list.
    void ShowReplacedImage(const EPROM& old, const EPROM& loaded, const QString& source);
    // The save prompt, then the save when the answer is Yes (`beforeSaving`
    // runs first). False when the user cancelled or the save failed.
    bool OfferToSave(EPROM& image, const std::function<void()>& beforeSaving = {});

    ImageLoadingWindow& window_;
};

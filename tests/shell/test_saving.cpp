/*
 * Drives the main window through Save, Save As and closing, then checks the files on disk, the
 * images' modified flags, the messages shown and the calls the pages logged. Answers are scripted:
 * a test queues them on the prompter, triggers the action, and reads back what was asked. Window,
 * prompter, settings, page log and temporary folder come from the shared fixture, so a test that
 * starts the window twice resets it in between and clears what it will count again. Yes from a
 * save means the caller may go on, Cancel that it must stop.
 */
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "shared/settings_health.h"
#include "shell/file_open_source.h"
#include "shell/recent_files.h"
#include "shell/shell_hooks.h"
#include "shell_fixture.h"
#include "support/bytes.h"

#include <QDir>
#include <QFileInfo>

namespace {

// LoadEditedImages works through the main window, so Start() has to run before it.
class Saving : public ShellTest {
protected:
    // A fuel image loaded from a file and edited, and an edited ignition image with no file.
    void LoadEditedImages() {
        fuelPath = WriteImage("fuel.bin", LH23Builder());
        main->FileOpen(fuelPath);
        // A failed ASSERT returns from this helper only; the calling test would carry on.
        ASSERT_EQ(Module1_FuelEPROM->GetFileName(), fuelPath);
        Module1_FuelEPROM->WriteByte(0x200, 0x55);
        // Handing over the image itself leaves it without a file name, so saving it has to go
        // through the Save As dialog.
        main->FileOpen(FileOpenSource_Given(), EZKImage());
        Module1_IgnitionEPROM->WriteByte(0x200, 0x66);
        ASSERT_TRUE(Module1_FuelEPROM->HasBeenModified() && Module1_IgnitionEPROM->HasBeenModified());
        // Callers count messages from zero, so anything shown while opening is dropped here.
        s.prompter.Clear();
    }
    QString fuelPath;
};

// "Save failed - disk I/O error", a blank line, and why.
void ExpectSaveFailedWithReason(const ShownMessage& m) {
    const QString head = "Save failed - disk I/O error\r\n\r\n";
    EXPECT_TRUE(m.text.startsWith(head)) << m.text.toStdString();
    // The wording of the reason is left open; it only has to be more than blank space.
    EXPECT_FALSE(m.text.mid(head.size()).trimmed().isEmpty()) << "the reason follows";
    EXPECT_EQ(m.title, "Error");
    EXPECT_EQ(m.buttons, MsgButtons::OKOnly);
}

TEST_F(Saving, ThePromptNamesTheImageAndAsksOnlyWhenModified) {
    frmMain& w = Start();
    const QString path = WriteImage("fuel.bin", LH23Builder());
    w.FileOpen(path);
    ASSERT_EQ(Module1_FuelEPROM->GetFileName(), path);
    s.prompter.Clear();
    // An unmodified image gives No without a question: there is nothing to save, and the caller
    // can go on.
    EXPECT_EQ(w.ConfirmSaveChanges(*Module1_FuelEPROM), MsgAnswer::No);
    EXPECT_TRUE(s.prompter.Messages().empty());

    Module1_FuelEPROM->WriteByte(0x200, 1);
    const std::shared_ptr<EPROM> ezk = EZKImage();
    ezk->WriteByte(0x200, 1);
    // Asking neither saves nor clears the modified flag. If Yes did, the second call would return
    // No unasked and the count below would fall short of 3 + 1 = 4.
    for (MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel}) {
        s.prompter.QueueAnswer(answer);
        EXPECT_EQ(w.ConfirmSaveChanges(*Module1_FuelEPROM), answer);
    }
    s.prompter.QueueAnswer(MsgAnswer::No);
    w.ConfirmSaveChanges(*ezk);
    ASSERT_EQ(s.prompter.Messages().size(), 4u);
    EXPECT_EQ(s.prompter.Messages()[0].text, "Save changes to fuel injection (LH) EPROM " + path + "?");
    EXPECT_EQ(s.prompter.Messages()[0].title, "Warning");
    EXPECT_EQ(s.prompter.Messages()[0].buttons, MsgButtons::YesNoCancel);
    // Index 3 is the ignition question, after the three about fuel. With no file name the image is
    // called Untitled.
    EXPECT_EQ(s.prompter.Messages()[3].text, "Save changes to ignition (EZK) EPROM Untitled?");
}

TEST_F(Saving, SavingRewritesTheImagesOwnFileAndReportsAFailure) {
    frmMain& w = Start();
    LoadEditedImages();
    // No dialog answer is queued: the image has its own file, and the save goes straight there.
    EXPECT_EQ(w.SaveEPROM(*Module1_FuelEPROM), MsgAnswer::Yes);
    EXPECT_FALSE(Module1_FuelEPROM->HasBeenModified());
    EXPECT_EQ(static_cast<uint8_t>(FileBytes(fuelPath).at(0x200)), 0x55);
    EXPECT_EQ(FileBytes(fuelPath).size(), 32768);  // its own chip size
    // Two changes at least, busy on and busy off, and it must end off.
    EXPECT_TRUE(s.progress.BusyChanges() >= 2 && !s.progress.Busy());

    // The folder has gone: the save fails and says so.
    Module1_FuelEPROM->WriteByte(0x200, 0x56);
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    // A failed save answers Cancel, the same as a user backing out, so a shut-down that asked for
    // it stops instead of losing the edit.
    EXPECT_EQ(w.SaveEPROM(*Module1_FuelEPROM), MsgAnswer::Cancel);
    ASSERT_EQ(s.prompter.Messages().size(), 1u);
    ExpectSaveFailedWithReason(s.prompter.Messages()[0]);
    // The flag has to survive the failure, or closing would no longer ask about this edit.
    EXPECT_TRUE(Module1_FuelEPROM->HasBeenModified());
}

TEST_F(Saving, AnEmptySideAnswersYesWithoutWriting) {
    frmMain& w = Start();
    EPROM empty;
    // Yes here means that nothing stands in the way, which lets a save of both sides continue past
    // an empty one.
    EXPECT_EQ(w.SaveEPROM(empty), MsgAnswer::Yes);
    EXPECT_EQ(w.SaveEPROMAs(empty), MsgAnswer::Yes);
    EXPECT_TRUE(s.prompter.FileDialogTitles().isEmpty());

    // Save both with only an ignition image: the fuel side is skipped, the ignition image saved.
    w.FileOpen(FileOpenSource_Given(), EZKImage());
    const QString path = dir.filePath("ign.bin");
    s.prompter.QueueSaveFile(path);
    w.mnuFileSave->trigger();
    // One title shows both halves: no dialog for the empty fuel side, and one for the ignition
    // image because it has no file yet.
    EXPECT_EQ(s.prompter.FileDialogTitles(), QStringList({"Save EZK (ignition) EPROM image"}));
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(Saving, SaveAsOffersTheChipSizesAndSavesTheChosenOne) {
    frmMain& w = Start();
    LoadEditedImages();
    const QString path = dir.filePath("ign-64k.bin");
    s.prompter.QueueSaveFile(path);
    // Filter entries count from 1. The third, 27C512, gives a file of 64 * 1024 = 65536 bytes,
    // against the 32 kB offered by default.
    s.prompter.QueueSaveFilterIndex(3);  // 27C512
    log.Clear();
    EXPECT_EQ(w.SaveEPROMAs(*Module1_IgnitionEPROM), MsgAnswer::Yes);
    EXPECT_EQ(s.prompter.FileDialogTitles(), QStringList({"Save EZK (ignition) EPROM image"}));
    EXPECT_EQ(s.prompter.FileDialogFilters(), QStringList({Module1_IgnitionEPROM->GetFileDialogFormats()}));
    // An image without a format is offered 32 kB (the second entry for these ECUs).
    EXPECT_EQ(s.prompter.SaveDialogFilterIndices(), std::vector<int32_t>({2}));
    EXPECT_EQ(s.prompter.SaveDialogPaths(), QStringList({""}));
    EXPECT_EQ(FileBytes(path).size(), 65536);
    // A successful Save As makes the chosen path and format the image's own, which the second
    // dialog below relies on.
    EXPECT_EQ(Module1_IgnitionEPROM->GetFileName(), path);
    EXPECT_EQ(Module1_IgnitionEPROM->GetFileFormat(), EPROMFILEFORMAT_27C512);
    EXPECT_EQ(log.calls, QStringList({"info"}));
    EXPECT_EQ(RecentFiles_Read().first(), path);

    // The next Save As starts from the image's own file and format.
    s.prompter.QueueSaveFile(path);
    w.SaveEPROMAs(*Module1_IgnitionEPROM);
    EXPECT_EQ(s.prompter.SaveDialogFilterIndices().back(), 3);
    EXPECT_EQ(s.prompter.SaveDialogPaths().back(), path);
}

TEST_F(Saving, AFailedSaveAsStillRefreshesAndEntersThePath) {
    frmMain& w = Start();
    LoadEditedImages();
    const QString path = dir.filePath("missing/ign.bin");
    s.prompter.QueueSaveFile(path);
    log.Clear();
    EXPECT_EQ(w.SaveEPROMAs(*Module1_IgnitionEPROM), MsgAnswer::Cancel);
    ASSERT_EQ(s.prompter.Messages().size(), 1u);
    ExpectSaveFailedWithReason(s.prompter.Messages()[0]);
    EXPECT_EQ(log.calls, QStringList({"info"}));
    EXPECT_EQ(RecentFiles_Read().first(), path);

    // Cancel in the dialog: no message, answer Cancel.
    s.prompter.Clear();
    // Nothing is queued for the dialog, which counts as cancelling it. The answer equals that of a
    // failed save; only the missing message tells them apart.
    EXPECT_EQ(w.SaveEPROMAs(*Module1_IgnitionEPROM), MsgAnswer::Cancel);
    EXPECT_TRUE(s.prompter.Messages().empty());
}

TEST_F(Saving, ASaveThatCannotBeWrittenSaysWhyAndLeavesTheOldFile) {
    frmMain& w = Start();
    LoadEditedImages();
    const QByteArray before = FileBytes(fuelPath);
    // Without this, a file that could not be read would compare equal to itself as empty below.
    ASSERT_FALSE(before.isEmpty());
    // A path that runs through the image's own file: no one can write there, not even root.
    const QString path = fuelPath + "/sub.bin";
    s.prompter.QueueSaveFile(path);
    w.mnuFileSaveInjAs->trigger();
    ASSERT_EQ(s.prompter.Messages().size(), 1u);
    ExpectSaveFailedWithReason(s.prompter.Messages()[0]);
    EXPECT_EQ(FileBytes(fuelPath), before);
    EXPECT_FALSE(QFileInfo::exists(path));
    // The image keeps its edit and its old name; taking the new name before the write succeeded
    // would point later saves at a path that does not work.
    EXPECT_TRUE(Module1_FuelEPROM->HasBeenModified());
    EXPECT_EQ(Module1_FuelEPROM->GetFileName(), fuelPath);
    EXPECT_FALSE(s.progress.Busy());
}

// ---------------------------------------------------------------- shut-down

TEST_F(Saving, ShutDownAnswersDecideWhetherTheProgramEnds) {
    struct Case {
        const char* name;
        bool unsavedRuns;
        std::vector<MsgAnswer> answers;  // in the order the questions come
        QString saveAsPath;              // the dialog's answer for the ignition image ("" cancels)
        bool ends;
        // Counts every message, not just questions: in the last case two questions and the save
        // error make 3.
        int questions;
    };
    // Questions come in a fixed order: unsaved runs, fuel, ignition. The first answer that refuses
    // ends the sequence, so Cancel at fuel gives 1 question, while Yes to the runs and two Nos
    // give 3.
    const Case cases[] = {
        {"unsaved runs: Yes goes on", true, {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::No}, "", true, 3},
        {"unsaved runs: No stays", true, {MsgAnswer::No}, "", false, 1},
        {"unsaved runs: Cancel stays", true, {MsgAnswer::Cancel}, "", false, 1},
        {"fuel: Cancel stays, ignition not asked", false, {MsgAnswer::Cancel}, "", false, 1},
        {"both No", false, {MsgAnswer::No, MsgAnswer::No}, "", true, 2},
        {"fuel saved, ignition No", false, {MsgAnswer::Yes, MsgAnswer::No}, "", true, 2},
        {"ignition Yes, dialog cancelled", false, {MsgAnswer::No, MsgAnswer::Yes}, "", false, 2},
        {"ignition Yes, saved", false, {MsgAnswer::No, MsgAnswer::Yes}, "ign.bin", true, 2},
        {"ignition Yes, save failed", false, {MsgAnswer::No, MsgAnswer::Yes}, "missing/ign.bin", false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        LoadEditedImages();
        // The hook refers to the current case, so it is taken out again at the end of each round.
        Shell_Hooks().DataLog_HasUnsavedRuns = [&c] { return c.unsavedRuns; };
        for (MsgAnswer a : c.answers) s.prompter.QueueAnswer(a);
        if (!c.saveAsPath.isEmpty()) s.prompter.QueueSaveFile(dir.filePath(c.saveAsPath));
        log.Clear();
        main->close();
        EXPECT_EQ(static_cast<int>(s.prompter.Messages().size()), c.questions);
        EXPECT_EQ(main->Unloaded(), c.ends);
        EXPECT_EQ(main->isVisible(), !c.ends);
        if (c.unsavedRuns) {
            ASSERT_FALSE(s.prompter.Messages().empty());
            EXPECT_EQ(s.prompter.Messages()[0].text, "There are unsaved data logging runs in the Data logging tab. "
                                                     "Are you sure you want to quit and discard them?");
        }
        // A save under a new name refreshes the EPROM page; only the end closes it.
        log.calls.removeAll("info");
        if (c.ends) {
            EXPECT_EQ(log.calls, QStringList({"close:EPROM"}));
            EXPECT_FALSE(Comms_IsConnected());
            EXPECT_FALSE(main->GUI().HasPages());
            EXPECT_EQ(s.settings.Value("Appearance", "WindowState"), "0");
        } else {
            EXPECT_TRUE(log.calls.isEmpty());
            EXPECT_TRUE(main->GUI().HasPages());
            // A refused close must not store the state. This holds only because the settings are
            // cleared after each case; the first case, which ends, would otherwise leave its "0"
            // behind.
            EXPECT_FALSE(s.settings.Has("Appearance", "WindowState"));
        }
        main.reset();
        s.prompter.Clear();
        s.settings.Clear();
        Shell_Hooks().DataLog_HasUnsavedRuns = nullptr;
    }
}

TEST_F(Saving, TheWindowStateIsStoredAtTheEnd) {
    frmMain& w = Start();
    w.showMaximized();
    w.close();
    EXPECT_EQ(s.settings.Value("Appearance", "WindowState"), "2");
    main.reset();
    frmMain& again = Start();
    // The stored "2" opens this window maximised, so the "1" below can come only from minimising
    // it and leaving through the menu.
    again.showMinimized();
    again.mnuFileExit->trigger();
    EXPECT_EQ(s.settings.Value("Appearance", "WindowState"), "1");
}

// ---------------------------------------------------------------- settings the store does not take

const QString kSettingsWhy = "the folder /home/user/.config/Brightmoor is read-only";

// Picks out the settings messages by their opening words, so other messages do not disturb the
// count.
QStringList AboutSettings(const ScriptedPrompter& prompter) {
    return prompter.Texts().filter("The settings could not be saved");
}

// The first settings write of a run the store does not take is told, once,
// with its reason; the program goes on, and closes as usual, every later
// write (recent files, a menu option, the window state) checked as well.
TEST_F(Saving, SettingsTheStoreDoesNotTakeAreToldOnceAndTheProgramGoesOn) {
    frmMain& w = Start();
    // Failing starts after the start-up, so the first write refused is the one made by opening a
    // file.
    s.settings.FailWrites(kSettingsWhy);
    const QString first = WriteImage("first.bin", LH23Builder());
    w.FileOpen(first);
    ASSERT_EQ(Module1_FuelEPROM->GetFileName(), first);
    EXPECT_EQ(AboutSettings(s.prompter), QStringList{SettingsHealth_FailureText(kSettingsWhy)});
    const int afterOpen = s.settings.FailedWrites();
    EXPECT_GE(afterOpen, 1) << "the recent files";
    w.FileOpen(WriteImage("second.bin", EZKBuilder()));
    w.mnuToolsExperimentalFeatures->trigger();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(w.Unloaded());
    // At least three more failures are required: recent files for the second image, the menu
    // option and the window state. With 1 after the first open, the total must reach 4.
    EXPECT_GT(s.settings.FailedWrites(), afterOpen + 2) << "each write was tried and checked";
    EXPECT_EQ(AboutSettings(s.prompter).size(), 1);
}

// The pages go with the main window, and may save settings as they go (the
// chart windows of the data-log page): a message that those could not be
// saved waits until the pages are gone, and shows before the window does.
TEST_F(Saving, AMessageAboutSettingsWaitsUntilThePagesAreGone) {
    class PageThatSavesAsItGoes : public FakeEPROMPage {
    public:
        PageThatSavesAsItGoes(PageLog& log, std::function<void()> going)
            : FakeEPROMPage(log), going_(std::move(going)) {}
        // The callback runs in the destructor body, while its own member and the base page still
        // exist.
        ~PageThatSavesAsItGoes() override { going_(); }

    private:
        std::function<void()> going_;
    };
    // 99 is a value the count cannot plausibly reach, so a 0 afterwards proves that the page's
    // destructor ran.
    size_t shownAsThePageWent = 99;
    bool windowUpAtTheMessage = false;
    const TabPageFactory pages = Factory();
    // Only the EPROM page is replaced. The callback captures locals by reference, which works
    // because close() destroys the page before the test returns.
    main = Main([&](int16_t index) -> std::unique_ptr<ITabForm> {
        if (index != TAB_EPROM) return pages(index);
        return std::make_unique<PageThatSavesAsItGoes>(log, [&] {
            // Writes begin to fail only here, so the refused write is the page's own and no
            // earlier message can use up the single report.
            s.settings.FailWrites(kSettingsWhy);
            Services().settings->SaveSetting("LogChart", "DefaultX", "RPM");
            shownAsThePageWent = s.prompter.Messages().size();
        });
    });
    s.prompter.OnMessage("The settings could not be saved", [&] { windowUpAtTheMessage = main && main->isVisible(); });
    main->show();
    EXPECT_TRUE(main->close());
    // No message was up yet when the page went; the one checked next came later, with the window
    // still visible.
    EXPECT_EQ(shownAsThePageWent, 0u);
    EXPECT_EQ(AboutSettings(s.prompter), QStringList{SettingsHealth_FailureText(kSettingsWhy)});
    EXPECT_TRUE(windowUpAtTheMessage);
    EXPECT_TRUE(main->Unloaded());
}

TEST_F(Saving, ClosingIsRefusedWhileALongOperationRuns) {
    frmMain& w = Start();
    LoadEditedImages();
    Misc_ProgressStart("Uploading", 10);
    log.Clear();
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    // The refusal comes before any save question, and the pages stay untouched.
    EXPECT_TRUE(s.prompter.Messages().empty());
    EXPECT_TRUE(log.calls.isEmpty());
    Misc_ProgressEnd();
    {
        // The guard counts as a running operation until the closing brace, even with no progress
        // display started.
        LongBoxOperationGuard upload;  // an upload waiting for "Turn ignition ON"
        EXPECT_FALSE(w.close());
        EXPECT_TRUE(s.prompter.Messages().empty());
    }
    // Matched by text, so one rule answers the questions for both edited images. Closing now
    // succeeds, which shows that neither operation left a block behind.
    s.prompter.AnswerWhen("Save changes", MsgAnswer::No);
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(w.Unloaded());
}

}  // namespace

// Loading and saving on their own, without a main window: what they tell the
// window, and that a load or a question that stops tells it nothing.

#include "device/comms.h"
#include "shell/file_open_source.h"
#include "shell/image_loading.h"
#include "shell/recent_files.h"
#include "shell/shell_hooks.h"
#include "shell_fixture.h"

#include <QFile>

namespace {

// Stands in for the main window and writes down every call, in order.
class RecordingWindow : public ImageLoadingWindow {
public:
    NewEPROMWizardResult ShowFileNewWizard() override {
        calls << "wizard";
        return wizard;
    }
    void UpdateEPROMInfo() override { calls << "info"; }
    void GUI_UpdateTabs(const QString& mode) override { calls << "tabs:" + mode; }
    void ShowSaveItems(int16_t ecuType, bool visible) override {
        calls << QStringLiteral("save-items:%1:%2").arg(ecuType).arg(visible ? "shown" : "hidden");
    }
    void ShowSaveMenu() override { calls << "save-menu"; }
    void GUI_AddRecentFile(const QString& path) override { calls << "recent:" + path; }

    QStringList calls;
    NewEPROMWizardResult wizard;
};

class LoadingWithoutWindow : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(Comms_Init());
        EPROM_static_Init();
        EPROM_static_SetLiveUpdate(true);  // images go to the PEMs, as after start-up
    }
    void TearDown() override {
        Comms_ShutDown();
        ShellTest::TearDown();
    }
    static QByteArray FileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    RecordingWindow window;
    ImageLoading loading{window};
};

TEST_F(LoadingWithoutWindow, ALoadTellsTheWindowWhatLeftAndWhatCame) {
    const QString fuel = WriteImage("fuel.bin", LH23Builder());
    loading.FileOpen(fuel);
    EXPECT_EQ(window.calls, QStringList({"info", "tabs:LH", "save-items:1:shown", "save-menu", "recent:" + fuel}));
    EXPECT_EQ(Module1_FuelEPROM->GetFileName(), fuel);

    // A second fuel image: the first one's tabs and Save items leave, the new one's come; no path, no recent file.
    window.calls.clear();
    loading.FileOpen(FileOpenSource_Given(), LH23Image());
    EXPECT_EQ(window.calls, QStringList({"info", "tabs:!LH", "save-items:1:hidden", "tabs:LH", "save-items:1:shown",
                                         "save-menu"}));

    // A new image: the wizard first, then the ignition side's tabs.
    window.calls.clear();
    window.wizard = NewEPROMWizardResult{"EZK_D-S4", true};
    loading.FileOpen(FileOpenSource_NewImage());
    EXPECT_EQ(window.calls, QStringList({"wizard", "info", "tabs:EZK", "save-items:2:shown", "save-menu"}));
    EXPECT_EQ(Module1_IgnitionEPROM->GetBaseMapsName(), "S4");
    EXPECT_EQ(loading.WizardDebugMode, 1);
    EXPECT_EQ(s.box.PEM(2).content, Module1_IgnitionEPROM->GetImage());
}

TEST_F(LoadingWithoutWindow, ALoadThatStopsTellsTheWindowNothing) {
    loading.FileOpen(FileOpenSource_Given(), LH23Image());
    loading.FileOpen(FileOpenSource_Given(), EZKImage());
    Module1_FuelEPROM->WriteByte(0x100, 1);
    s.prompter.AnswerWhen("Save changes", MsgAnswer::Cancel);
    s.box.PEM(2).present = false;
    const std::shared_ptr<EPROM> fuel = Module1_FuelEPROM, ignition = Module1_IgnitionEPROM;
    struct Case {
        const char* what;
        std::function<QString()> source;
        QString lastMessage;  // how the last message starts ("" for none)
    };
    const Case cases[] = {
        {"unrecognised file", [this] { return WriteImage("a.bin", ImageBuilder().Fill(0, 0x100, 0x12)); },
         "Failed to load EPROM image: Unrecognized EPROM."},
        {"save prompt cancelled", [this] { return WriteImage("b.bin", LH23Builder()); }, "Save changes to fuel"},
        {"upload failed", [this] { return WriteImage("c.bin", EZKBuilder()); },
         "No ECU with Brightmoor Programmable EPROM Module was found"},
        {"wizard cancelled", [] { return FileOpenSource_NewImage(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.calls.clear();
        s.prompter.Clear();
        loading.FileOpen(c.source());
        const QStringList texts = s.prompter.Texts();
        EXPECT_EQ(texts.isEmpty() ? QString() : texts.last().left(c.lastMessage.size()), c.lastMessage);
        window.calls.removeAll("wizard");
        EXPECT_TRUE(window.calls.isEmpty()) << window.calls.join(", ").toStdString();
        EXPECT_EQ(Module1_FuelEPROM, fuel);
        EXPECT_EQ(Module1_IgnitionEPROM, ignition);
    }
    EXPECT_TRUE(RecentFiles_Read().first().isEmpty());
}

TEST_F(LoadingWithoutWindow, SavingAndTheShutDownQuestionsNeedNoWindow) {
    const QString fuel = WriteImage("fuel.bin", LH23Builder());
    loading.FileOpen(fuel);
    Module1_FuelEPROM->WriteByte(0x200, 0x55);
    window.calls.clear();
    s.prompter.Clear();

    // Shut-down: Yes saves the fuel image to its own file; the ignition side has nothing to ask.
    s.prompter.QueueAnswer(MsgAnswer::Yes);
    EXPECT_TRUE(loading.ConfirmShutDown());
    EXPECT_EQ(s.prompter.Texts(), QStringList({"Save changes to fuel injection (LH) EPROM " + fuel + "?"}));
    EXPECT_EQ(static_cast<uint8_t>(FileBytes(fuel).at(0x200)), 0x55);
    EXPECT_TRUE(window.calls.isEmpty());

    // Save As where no one can write: the reason is shown, the old file stays,
    // and the window still refreshes the EPROM page and the recent files.
    Module1_FuelEPROM->WriteByte(0x200, 0x56);
    s.prompter.Clear();
    const QByteArray old = FileBytes(fuel);
    const QString through = fuel + "/sub.bin";
    s.prompter.QueueSaveFile(through);
    EXPECT_EQ(loading.SaveEPROMAs(*Module1_FuelEPROM), MsgAnswer::Cancel);
    ASSERT_EQ(s.prompter.Messages().size(), 1u);
    EXPECT_TRUE(s.prompter.Messages()[0].text.startsWith("Save failed - disk I/O error\r\n\r\n"));
    EXPECT_GT(s.prompter.Messages()[0].text.size(), QString("Save failed - disk I/O error\r\n\r\n").size());
    EXPECT_EQ(FileBytes(fuel), old);
    EXPECT_EQ(window.calls, QStringList({"info", "recent:" + through}));

    // Unsaved data-log runs: No keeps the program running before any image is asked about.
    Shell_Hooks().DataLog_HasUnsavedRuns = [] { return true; };
    s.prompter.Clear();
    s.prompter.QueueAnswer(MsgAnswer::No);
    EXPECT_FALSE(loading.ConfirmShutDown());
    EXPECT_EQ(s.prompter.Messages().size(), 1u);
}

}  // namespace

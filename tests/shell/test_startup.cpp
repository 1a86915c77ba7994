#include "device/box_protocol.h"
#include "device/comms.h"
#include "device/firmware.h"
#include "image/running_pem_port.h"
#include "shared/main_window_ref.h"
#include "shared/system_services.h"
#include "shell/frm_splash.h"
#include "shell/gui_device.h"
#include "shell/shell_hooks.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QFile>
#include <algorithm>

namespace {

const QString kNoBox = "No Brightmoor device found. Please make sure the Brightmoor is connected to a USB port on the "
                       "computer and is powered from the diagnostics socket on the car.";
const QString kSilentBox = "The Brightmoor device is connected to the USB port but is not responding. Please try "
                           "turning the Brightmoor off and back on by disconnecting and connecting the cable to the "
                           "diagnostics socket.";

// The upgrade offer for a box of firmware `version`, and the warning after a No.
QString OldFirmwareQuestion(const QString& version) {
    return "This version of the Brightmoor PC software requires firmware version 6.004 on the Brightmoor device. The "
           "firmware version on your Brightmoor device is " +
           version + ".\r\n\r\nDo you wish to upgrade the firmware to version 6.004 now?";
}
const QString kNotUpgraded = "The Brightmoor may not work properly until you have upgraded the firmware.";

bool splashUp() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<frmSplash*>(w) && w->isVisible()) return true;
    return false;
}

using StartUp = ShellTest;

TEST_F(StartUp, AWorkingBoxStartsQuietlyWithTheEPROMPageOpen) {
    frmMain& w = Start();
    EXPECT_TRUE(s.prompter.Messages().empty());
    EXPECT_EQ(Captions(), QStringList({"EPROM", "Data logging"}));
    EXPECT_EQ(w.GUI().GUI_CurrentTab(), TAB_EPROM);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(splashUp());
    EXPECT_EQ(Module1_MainForm(), &w);
    EXPECT_TRUE(EPROM_static_GetLiveUpdate());
    EXPECT_TRUE(Comms_IsConnected());
    ASSERT_TRUE(Module1_FuelEPROM && Module1_IgnitionEPROM);
    EXPECT_TRUE(Module1_FuelEPROM->IsEmptyImage());
    EXPECT_EQ(GUI_EPROMStatusPage(), dynamic_cast<IEPROMStatusPage*>(Page(TAB_EPROM)));
    // The page is filled once it exists; the strip's first rebuild opens it and the
    // start-up opens the selected tab again before the window shows.
    EXPECT_EQ(log.calls, QStringList({"info", "open:EPROM", "close:EPROM", "open:EPROM"}));
    EXPECT_EQ(w.windowTitle(), "Brightmoor");
}

TEST_F(StartUp, NoBoxIsReportedWhileTheSplashIsUp) {
    s.box.Unplug();
    bool splashDuringMessage = false;
    s.prompter.OnMessage("No Brightmoor device found", [&] { splashDuringMessage = splashUp(); });
    frmMain& w = Start();
    ASSERT_EQ(s.prompter.Messages().size(), 1u);  // and no firmware question after it
    EXPECT_EQ(s.prompter.Messages()[0].text, kNoBox);
    EXPECT_EQ(s.prompter.Messages()[0].title, "Error");
    EXPECT_EQ(s.prompter.Messages()[0].buttons, MsgButtons::OKOnly);
    EXPECT_TRUE(splashDuringMessage);
    EXPECT_TRUE(log.calls.contains("status:0"));
    EXPECT_EQ(Captions(), QStringList({"EPROM", "Data logging"}));
    EXPECT_TRUE(w.isVisible());
}

TEST_F(StartUp, ASilentBoxIsReportedAsNotResponding) {
    s.box.InjectFault(QByteArray(1, char(BOX_CMD_PING)), BoxFault::NoReply, -1);
    s.box.InjectFault(QByteArray(1, char(BOX_CMD_VERSION)), BoxFault::NoReply, -1);
    Start();
    ASSERT_EQ(s.prompter.Messages().size(), 1u);
    EXPECT_EQ(s.prompter.Messages()[0].text, kSilentBox);
    EXPECT_EQ(s.prompter.Messages()[0].title, "Error");
    EXPECT_TRUE(log.calls.contains("status:0"));
    EXPECT_EQ(Captions(), QStringList({"EPROM", "Data logging"}));
}

TEST_F(StartUp, NoImageWriteReachesAPEMBeforeLiveUpdateIsOn) {
    s.box.SetIgnition(true);
    s.clock.Advance(0.5);
    int writes = 0;
    // Every opening of the EPROM page during start-up edits the fuel image.
    onOpen[TAB_EPROM] = [&] {
        if (Module1_FuelEPROM->GetECUType() != ECUTYPE_LH23) Module1_FuelEPROM = LH23Image();
        Module1_FuelEPROM->WriteByte(0x100, static_cast<uint8_t>(++writes));
    };
    Start();
    ASSERT_EQ(writes, 2);
    EXPECT_EQ(Module1_FuelEPROM->ReadByte(0x100), 2);
    EXPECT_EQ(s.box.CountRequests(QByteArray(1, char(BOX_CMD_WRITE_RUNNING_PEM))), 0);

    // Once started, an edit goes through the link to the running PEM.
    EXPECT_TRUE(Module1_FuelEPROM->WriteByte(0x100, 0x42));
    EXPECT_EQ(s.box.CountRequests(QByteArray(1, char(BOX_CMD_WRITE_RUNNING_PEM))), 1);
}

TEST_F(StartUp, TheSplashStaysUpAtLeastOneAndAHalfSeconds) {
    struct Case {
        double work;    // seconds that steps 3 to 5 take
        double slept;   // expected wait
    };
    // Only the stand-in work takes time here (the aux filters would take a few ms of box time),
    // and the start-up's own questions to the box, a round trip each.
    Shell_Hooks().AuxInputs_Init = [] {};
    for (const Case& c : {Case{0.0, 1.5}, Case{1.2, 0.3}, Case{1.49, 0.01}, Case{1.5, 0.0}, Case{4.0, 0.0}}) {
        SCOPED_TRACE(c.work);
        const double sleptBefore = s.clock.TotalSlept();
        s.box.ClearJournal();
        Shell_Hooks().DataLog_LoadSettings = [&] { s.clock.Advance(c.work); };
        Start();
        // Each of the start-up's questions shortens the wait by its round trip at most.
        const double slept = s.clock.TotalSlept() - sleptBefore;
        EXPECT_LE(slept, c.slept + 0.006);
        EXPECT_GE(slept, std::max(0.0, c.slept - s.box.JournalRoundTrips()) - 0.006);
        main.reset();
    }
}

TEST_F(StartUp, TimeInAStartUpMessageCountsTowardsTheSplash) {
    s.box.Unplug();
    s.prompter.OnMessage("No Brightmoor device found", [&] { s.clock.Advance(1.0); });
    Shell_Hooks().AuxInputs_Init = [] {};
    Start();
    EXPECT_NEAR(s.clock.TotalSlept(), 0.5, 0.006);
}

TEST(StartUpClock, AClockPassingMidnightGivesNoWait) {
    SimulatedBoxServices s;
    FakeClock nearMidnight(86399.6);
    Services().clock = &nearMidnight;
    Shell_Hooks().DataLog_LoadSettings = [&] { nearMidnight.Advance(1.0); };
    auto w = Main([](int16_t) { return nullptr; });
    EXPECT_TRUE(nearMidnight.Sleeps().empty());
    w.reset();
    Shell_ResetHooks();
    EPROM_static_Reset();
    RunningPEMPort_Reset();
}

// A settings file of garbage starts the program with the defaults, and no
// word about settings: the first write puts settings in its place.
TEST_F(StartUp, ASettingsFileOfGarbageStartsWithTheDefaults) {
    const QString file = dir.filePath("Brightmoor.conf");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray garbage;
        for (int i = 0; i < 2000; ++i) garbage.append(static_cast<char>((i * 131 + 7) % 256));
        f.write("[[\n=\xff\n" + garbage);
    }
    QtSettingsStore store(file);
    Services().settings = &store;
    frmMain& w = Start();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMaximized());
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(s.prompter.Texts().filter("could not be saved").isEmpty())
        << s.prompter.Texts().join("|").toStdString();
    EXPECT_EQ(QtSettingsStore(file).GetSetting("Appearance", "WindowState", "-"), "0");
    main.reset();
    Services().settings = &s.settings;
}

TEST_F(StartUp, OnlyTheStoredState2MaximisesTheWindow) {
    for (const char* state : {"2", "1", "0", "x"}) {
        s.settings.SaveSetting("Appearance", "WindowState", state);
        frmMain& w = Start();
        EXPECT_EQ(w.isMaximized(), QString(state) == "2") << state;
        EXPECT_FALSE(w.isMinimized()) << state;
        main.reset();
    }
}

TEST_F(StartUp, AnOldFirmwareIsOfferedTheUpgradeAfterTheWindowShows) {
    struct Case {
        QByteArray version;
        bool offered;
    };
    const Case cases[] = {
        {QByteArray("6.003\0\0\0", 8), true},  {QByteArray("5.999\0\0\0", 8), true},
        {QByteArray("10.000\0\0", 8), true},   // a text comparison: "1" sorts below "6"
        {QByteArray("6.004\0\0\0", 8), false}, {QByteArray("6.010\0\0\0", 8), false},
        {QByteArray(8, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.constData());
        s.box.SetFirmwareVersion(c.version);
        s.prompter.Clear();
        bool windowShown = false;
        s.prompter.OnMessage("requires firmware version",
                             [&] { windowShown = Module1_MainForm() && Module1_MainForm()->isVisible(); });
        Start();
        if (!c.offered) {
            EXPECT_TRUE(s.prompter.Messages().empty());
        } else {
            ASSERT_EQ(s.prompter.Messages().size(), 2u);
            const QString v = QString::fromLatin1(c.version.constData());
            EXPECT_EQ(s.prompter.Messages()[0].text, OldFirmwareQuestion(v));
            EXPECT_EQ(s.prompter.Messages()[0].title, "Old firmware version detected");
            EXPECT_EQ(s.prompter.Messages()[0].buttons, MsgButtons::YesNo);
            EXPECT_TRUE(windowShown);
            // Unanswered, the question gets No: one warning, and the program goes on.
            EXPECT_EQ(s.prompter.Messages()[1].text, kNotUpgraded);
            EXPECT_EQ(s.prompter.Messages()[1].title, "Warning");
        }
        main.reset();
    }
}

TEST_F(StartUp, AcceptingTheUpgradeFlashesTheBuiltInFirmware) {
    const QString startQuestion =
        "This will update the firmware on the Brightmoor device to version 6.004. The update will take approximately "
        "one minute to finish. \r\n\r\nIt is extremely important that the update is not interrupted as the "
        "Brightmoor may become permanently inoperative and must be returned to the manufacturer to make it functional "
        "again. Therefore it is recommended that you close any applications that may risk system stability before "
        "starting the update. \r\n\r\nStart firmware update now?";
    struct Case {
        const char* name;
        MsgAnswer start;
        bool loaderAnswers;
        QStringList after;  // messages after the two questions
        int blocks;
    };
    const Case cases[] = {
        {"flashed", MsgAnswer::Yes, true, {"Firmware succesfully updated."}, 43},
        {"declined", MsgAnswer::No, true, {}, 0},
        {"loader silent", MsgAnswer::Yes, false,
         {"Firmware upgrade failed!\r\n\r\nThe Brightmoor device may not work until the update has been run again. "
          "Keep the Brightmoor connected.\r\n\r\nClick Retry to run the update again, or Cancel to stop."},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBoxServices box;  // a box of its own for every case
        box.box.SetFirmwareVersion(QByteArray("6.001\0\0\0", 8));
        box.prompter.AnswerWhen("Do you wish to upgrade", MsgAnswer::Yes);
        box.prompter.AnswerWhen("Start firmware update now?", c.start);
        if (!c.loaderAnswers) box.box.InjectFault("BMLD", BoxFault::NoReply, -1);
        log.Clear();
        Start();
        const std::vector<ShownMessage>& m = box.prompter.Messages();
        ASSERT_EQ(m.size(), 2u + c.after.size());
        EXPECT_EQ(m[1].text, startQuestion);
        EXPECT_EQ(m[1].title, "Firmware upgrade");
        EXPECT_EQ(m[1].buttons, MsgButtons::YesNo);
        for (qsizetype i = 0; i < c.after.size(); ++i) EXPECT_EQ(m[2 + i].text, c.after[i]);
        EXPECT_EQ(static_cast<int>(box.box.FirmwareBlocks().size()), c.blocks);
        EXPECT_EQ(log.calls.contains("status:1"), c.blocks > 0);
        // What follows the questions: the success message, or the loader's error.
        if (c.blocks > 0) {
            EXPECT_EQ(m[2].title, "Firmware upgrade");
        }
        if (!c.loaderAnswers) {
            EXPECT_EQ(m[2].title, "Error");
        }
        main.reset();
    }
}

TEST_F(StartUp, ABuiltInFirmwareThatIsMissingOrCorruptIsNeverSent) {
    struct Case {
        const char* name;
        QString resources;  // what stands in for the built-in resources
        QString text;
    };
    const Case cases[] = {
        {"missing", "", "Failed to load firmware data from disk"},
        {"corrupt", SHELL_TEST_CORRUPT_FIRMWARE_RCC, "The firmware shipped with this version of the PC software is corrupt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBoxServices box;
        box.box.SetFirmwareVersion(QByteArray("6.001\0\0\0", 8));
        box.prompter.AnswerWhen("Do you wish to upgrade", MsgAnswer::Yes);
        ASSERT_TRUE(Comms_Init());
        box.box.ClearJournal();
        {
            BuiltInResourcesReplaced replaced(c.resources);
            GUI_CheckFirmwareVersion(true);
        }
        const std::vector<ShownMessage>& m = box.prompter.Messages();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[0].title, "Old firmware version detected");
        EXPECT_EQ(m[1].text, c.text);
        EXPECT_EQ(m[1].title, "Firmware upgrade failed");
        EXPECT_EQ(m[1].buttons, MsgButtons::OKOnly);
        // Only the version was asked for; the firmware was closed again.
        EXPECT_EQ(box.box.Journal().size(), 1u);
        EXPECT_FALSE(box.box.InLoader());
        EXPECT_TRUE(Firmware_GetVersion().isEmpty());
        Comms_ShutDown();
    }
    // The real firmware is back for whatever comes next.
    ASSERT_TRUE(Firmware_Open(FIRMWARE_BUILTIN_SOURCE));
    EXPECT_TRUE(Firmware_Verify());
    Firmware_Close();
}

TEST_F(StartUp, WithoutTheOfferAnOldFirmwareOnlyWarns) {
    s.box.SetFirmwareVersion(QByteArray("6.000\0\0\0", 8));
    ASSERT_TRUE(Comms_Init());
    GUI_CheckFirmwareVersion(false);
    ASSERT_EQ(s.prompter.Messages().size(), 1u);
    EXPECT_EQ(s.prompter.Messages()[0].text,
              "Your Brightmoor device has an old version of the firmware which is not compatible with this version of "
              "the PC software. Some functionality may not work properly. Please upgrade the firmware by closing the "
              "PC software, starting it again and answering Yes when offered to do the upgrade.");
    EXPECT_EQ(s.prompter.Messages()[0].title, "Warning");
}

// The version question of the start-up check, faulted at its first
// questions: the version that comes at a later question is checked as one
// that came at the first, and the old firmware 6.000 is offered the upgrade.
// (The program's pages here ask the box nothing, so the first version
// question is the check's.)
TEST_F(StartUp, AnOldFirmwareWhoseVersionComesAtALaterQuestionIsOfferedTheUpgrade) {
    const QByteArray version(1, char(BOX_CMD_VERSION));
    struct Case {
        const char* name;
        BoxFault fault;
        int times;  // faulted version questions, from the first on
        int asked;  // version questions in all
    };
    const int last = COMMS_QUESTION_ATTEMPTS;
    const Case cases[] = {
        {"control: every reply comes", BoxFault::NoReply, 0, 1},
        {"reply lost at the first question", BoxFault::NoReply, 1, 2},
        // A reply cut short is no answer, even where only padding is cut off.
        {"reply cut short at the first question", BoxFault::ShortReply, 1, 2},
        {"request lost at the first question", BoxFault::LostRequest, 1, 2},
        {"replies lost at all questions but the last", BoxFault::NoReply, last - 1, last},
        {"requests lost at all questions but the last", BoxFault::LostRequest, last - 1, last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBoxServices box;  // a box and a link of their own for every case
        box.box.SetFirmwareVersion(QByteArray("6.000\0\0\0", 8));
        if (c.times > 0) box.box.InjectFault(version, c.fault, c.times);
        Start();
        QStringList titles;
        for (const ShownMessage& m : box.prompter.Messages()) titles << m.title;
        EXPECT_EQ(box.prompter.Texts(), QStringList({OldFirmwareQuestion("6.000"), kNotUpgraded}));
        EXPECT_EQ(titles, QStringList({"Old firmware version detected", "Warning"}));
        EXPECT_EQ(box.box.CountRequests(version), c.asked);
        main.reset();
    }
}

// A box that answers the pings but never the version question: the check
// asks it COMMS_QUESTION_ATTEMPTS times, each for one reply time, then the
// program goes on without a word about the firmware.
TEST_F(StartUp, AVersionThatNeverComesIsAskedABoundedNumberOfTimesAndShowsNothing) {
    const QByteArray version(1, char(BOX_CMD_VERSION));
    for (const BoxFault fault : {BoxFault::NoReply, BoxFault::LostRequest}) {
        SCOPED_TRACE(fault == BoxFault::NoReply ? "every reply lost" : "every request lost");
        SimulatedBoxServices box;
        box.box.SetFirmwareVersion(QByteArray("6.000\0\0\0", 8));
        box.box.InjectFault(version, fault, -1);
        frmMain& w = Start();
        EXPECT_TRUE(box.prompter.Messages().empty()) << box.prompter.Texts().join("|").toStdString();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(box.box.CountRequests(version), COMMS_QUESTION_ATTEMPTS);
        double firstQuestion = -1;
        for (const BoxRequest& r : box.box.Journal())
            if (firstQuestion < 0 && r.bytes.startsWith(version)) firstQuestion = r.time;
        ASSERT_GE(firstQuestion, 0);
        // One reply time (0.2 s) a question, and each after the first sent
        // once the answer before it can no longer come.
        EXPECT_LE(box.clock.Elapsed() - firstQuestion,
                  COMMS_QUESTION_ATTEMPTS * 0.2 + (COMMS_QUESTION_ATTEMPTS - 1) * COMMS_LATE_REPLY_SECONDS + 0.03);
        main.reset();
    }
}

TEST_F(StartUp, StartUpHooksRunInTheirPlaces) {
    QStringList order;
    ShellHooks& h = Shell_Hooks();
    h.Autotune_Init = [&] { order << "Autotune_Init"; };
    h.AuxInputs_Init = [&] { order << "AuxInputs_Init"; };
    h.DataLog_Init = [&] {
        order << QString("DataLog_Init images=%1").arg(Module1_FuelEPROM ? 1 : 0);
    };
    h.DataLog_LoadSettings = [&] { order << QString("DataLog_LoadSettings pages=%1").arg(log.calls.size()); };
    Start();
    EXPECT_EQ(order, QStringList({"Autotune_Init", "AuxInputs_Init", "DataLog_Init images=0",
                                  "DataLog_LoadSettings pages=1"}));
    EXPECT_EQ(dataLogModes, QStringList({""}));
}

}  // namespace

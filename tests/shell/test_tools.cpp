// The Tools menu's commands on the simulated box: the firmware upgrade from a
// file, the activation of individual cylinder trim in a running EZK image,
// the aux-inputs dialog on its two inputs, and the options window.

#include "device/box_protocol.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "device/firmware.h"
#include "device/frm_aux_inputs.h"
#include "image/eprom_code_change.h"
#include "image/running_pem_port.h"
#include "shared/misc_resources.h"
#include "shell/frm_options.h"
#include "shell_fixture.h"
#include "support/built_in.h"
#include "support/bytes.h"
#include "support/running_pem_writes.h"

#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <QCheckBox>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <optional>

namespace {

// ---------------------------------------------------------------- firmware

const QString kIgnitionWarning =
    "A firmware upgrade should be performed only when ignition is switched off and the vehicle is parked. If "
    "ignition is switched on, the engine will stall or may behave unpredictably resulting in a high risk of accident "
    "if the vehicle is in motion. Brightmoor has detected that you have ignition switched on.\r\n\r\nProceed anyway?";
// Compared whole with the text shown, so the wording, the spaces before the line breaks and the
// \r\n pairs all count.
const QString kStartQuestion =
    "This will update the firmware on the Brightmoor device to version 6.004. The update will take approximately one "
    "minute to finish. \r\n\r\nIt is extremely important that the update is not interrupted as the Brightmoor may "
    "become permanently inoperative and must be returned to the manufacturer to make it functional again. Therefore "
    "it is recommended that you close any applications that may risk system stability before starting the update. "
    "\r\n\r\nStart firmware update now?";
const QString kCorrupt = "The selected file is not a firmware .dat file or is corrupted.";
const QString kFirmwareFailed =
    "Firmware upgrade failed!\r\n\r\nThe Brightmoor device may not work until the update has been run again. Keep "
    "the Brightmoor connected.\r\n\r\nClick Retry to run the update again, or Cancel to stop.";


// What the file dialog hands back: no file, a path that does not exist, the first 20 bytes of a
// good file, a good file with one payload bit flipped, or the good file itself.
enum class Pick { Nothing, Missing, Short, Corrupt, Good };

// One way through the tool, from the ignition warning over the file dialog and the start question
// to the update. The answers are set for both questions even when a row stops before reaching
// them, and `messages` is the complete list in order, so a question asked needlessly fails the
// row.
struct FirmwareCase {
    const char* name;
    bool ignitionOn;
    MsgAnswer proceed;  // answer to the ignition warning
    Pick pick;
    MsgAnswer start;  // answer to the start question
    bool loaderAnswers;
    std::vector<std::pair<QString, QString>> messages;  // text, title
    bool dialogShown;
    // Blocks that reached the loader. A full update takes 43: the payload of 10800 bytes fills 42
    // blocks of 256 bytes, and the remaining 48 bytes need one more.
    int blocks;
};

using Tools = ShellTest;

TEST_F(Tools, FirmwareUpgradeFromAFile) {
    const FirmwareCase cases[] = {
        {"ignition on, not proceeding", true, MsgAnswer::No, Pick::Good, MsgAnswer::Yes, true,
         {{kIgnitionWarning, "Warning"}}, false, 0},
        {"ignition on, proceeding, no file", true, MsgAnswer::Yes, Pick::Nothing, MsgAnswer::Yes, true,
         {{kIgnitionWarning, "Warning"}}, true, 0},
        {"no file chosen", false, MsgAnswer::No, Pick::Nothing, MsgAnswer::Yes, true, {}, true, 0},
        {"file gone", false, MsgAnswer::No, Pick::Missing, MsgAnswer::Yes, true, {{"Failed to open file!", "Error"}},
         true, 0},
        {"shorter than a header", false, MsgAnswer::No, Pick::Short, MsgAnswer::Yes, true,
         {{"Failed to open file!", "Error"}}, true, 0},
        {"corrupt", false, MsgAnswer::No, Pick::Corrupt, MsgAnswer::Yes, true, {{kCorrupt, "Error"}}, true, 0},
        {"declined", false, MsgAnswer::No, Pick::Good, MsgAnswer::No, true, {{kStartQuestion, "Firmware upgrade"}},
         true, 0},
        {"flashed", false, MsgAnswer::No, Pick::Good, MsgAnswer::Yes, true,
         {{kStartQuestion, "Firmware upgrade"}, {"Firmware succesfully updated.", "Firmware upgrade"}}, true, 43},
        {"flashed with the ignition on", true, MsgAnswer::Yes, Pick::Good, MsgAnswer::Yes, true,
         {{kIgnitionWarning, "Warning"},
          {kStartQuestion, "Firmware upgrade"},
          {"Firmware succesfully updated.", "Firmware upgrade"}},
         true, 43},
        {"loader silent", false, MsgAnswer::No, Pick::Good, MsgAnswer::Yes, false,
         {{kStartQuestion, "Firmware upgrade"}, {kFirmwareFailed, "Error"}}, true, 0},
    };
    const QByteArray good = BuiltInFirmwareFile();
    QByteArray corrupt = good;
    corrupt[500] = static_cast<char>(corrupt[500] ^ 0x01);  // a payload byte
    auto write = [this](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(ImageBuilder::WriteFile(path, bytes));
        return path;
    };
    const QString goodPath = write("good.dat", good);
    const QString corruptPath = write("corrupt.dat", corrupt);
    // The payload starts at byte 33, so 20 bytes do not even hold what stands before it. The tool
    // reports this as a file that failed to open and not as a corrupt one.
    const QString shortPath = write("short.dat", good.left(20));

    for (const FirmwareCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBoxServices box;  // a box of its own for every case
        frmMain& w = Start();
        if (c.ignitionOn) box.box.SetIgnition(true);
        // Answers are tied to a piece of the message text and not to a position, so the same two
        // lines serve the rows that skip the ignition warning or never reach the start question.
        box.prompter.AnswerWhen("Proceed anyway?", c.proceed);
        box.prompter.AnswerWhen("Start firmware update now?", c.start);
        // With -1 the fault does not wear off, so repeated attempts stay unanswered too and the
        // update fails before its first block is sent.
        if (!c.loaderAnswers) box.box.InjectFault("BMLD", BoxFault::NoReply, -1);
        switch (c.pick) {
        case Pick::Nothing: break;
        case Pick::Missing: box.prompter.QueueOpenFile(dir.filePath("gone.dat")); break;
        case Pick::Short: box.prompter.QueueOpenFile(shortPath); break;
        case Pick::Corrupt: box.prompter.QueueOpenFile(corruptPath); break;
        case Pick::Good: box.prompter.QueueOpenFile(goodPath); break;
        }
        // Tab ticks run at every progress update: the box must be taken then.
        int unguarded = 0;
        box.progress.OnUpdate([&] { unguarded += Comms_LongOperationActive() ? 0 : 1; });
        // Starting on another tab shows that the tool moves to the EPROM page by itself. The
        // checks after the trigger expect this even in the row that stops at the ignition warning.
        w.GUI().SelectTab(1);  // "Data logging"
        log.Clear();

        w.mnuToolsFirmware->trigger();

        EXPECT_EQ(w.GUI().GUI_CurrentTab(), TAB_EPROM);
        ASSERT_FALSE(log.calls.isEmpty());
        EXPECT_EQ(log.calls.first(), "close:DataLogging");
        const std::vector<ShownMessage>& m = box.prompter.Messages();
        ASSERT_EQ(m.size(), c.messages.size());
        for (size_t i = 0; i < m.size(); ++i) {
            EXPECT_EQ(m[i].text, c.messages[i].first) << i;
            EXPECT_EQ(m[i].title, c.messages[i].second) << i;
            const bool question = m[i].text == kIgnitionWarning || m[i].text == kStartQuestion;
            const bool failure = m[i].text == kFirmwareFailed;
            EXPECT_EQ(m[i].buttons, question  ? MsgButtons::YesNo
                                    : failure ? MsgButtons::RetryCancel
                                              : MsgButtons::OKOnly)
                << i;
        }
        if (c.dialogShown) {
            EXPECT_EQ(box.prompter.FileDialogTitles(), QStringList({"Firmware upgrade"}));
            EXPECT_EQ(box.prompter.FileDialogFilters(), QStringList({"Firmware files (*.dat)|*.dat"}));
        } else {
            EXPECT_TRUE(box.prompter.FileDialogTitles().isEmpty());
        }
        EXPECT_EQ(static_cast<int>(box.box.FirmwareBlocks().size()), c.blocks);
        // The page is told of the new status just in the rows where the update went through; a
        // failed start of the loader must not report one.
        EXPECT_EQ(log.calls.contains("status:1"), c.blocks > 0);
        EXPECT_EQ(Firmware_GetVersion(), QString());  // nothing left open
        EXPECT_EQ(unguarded, 0);
        EXPECT_FALSE(Comms_LongOperationActive());
        // `box` ends with this turn of the loop, while the window belongs to the fixture. The
        // window has to go first, since it works on the services of `box`.
        main.reset();
    }
}

// A lost answer to the ignition question is not "off": the warning comes
// whenever the box says the ignition is on, or never says it is off.
TEST_F(Tools, FirmwareUpgradeWarnsUnlessTheBoxSaysTheIgnitionIsOff) {
    struct Row {
        const char* name;
        bool ignitionOn;
        BoxFault fault;
        int times;
        bool warned;
    };
    // The question is repeated when no answer comes, so a fault that strikes once or twice still
    // ends in the true state: "on" warns, "off" does not. Two lost requests followed by a usable
    // answer mean at least three attempts. Only in the last row, where no attempt is answered,
    // does the state stay unknown, and unknown counts as "on".
    const Row rows[] = {
        {"on, reply lost", true, BoxFault::NoReply, 1, true},
        {"on, reply cut short", true, BoxFault::ShortReply, 1, true},
        {"on, request lost", true, BoxFault::LostRequest, 1, true},
        {"off, reply lost", false, BoxFault::NoReply, 1, false},
        {"off, request lost twice", false, BoxFault::LostRequest, 2, false},
        {"off, never answered", false, BoxFault::NoReply, -1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SimulatedBoxServices box;
        frmMain& w = Start();
        box.box.SetIgnition(r.ignitionOn);
        box.prompter.AnswerWhen("Proceed anyway?", MsgAnswer::No);
        // Matched by the command byte of the ignition question. It is set after Start(), so
        // nothing sent while the window comes up can use up a fault meant for the tool.
        box.box.InjectFault(Bytes({BOX_CMD_IGNITION}), r.fault, r.times);
        // Time on the simulated clock, so the limit below does not depend on how fast the test
        // machine is.
        const double before = box.clock.Elapsed();

        w.mnuToolsFirmware->trigger();

        QStringList shown;
        for (const ShownMessage& m : box.prompter.Messages()) shown << m.text;
        EXPECT_EQ(shown, r.warned ? QStringList{kIgnitionWarning} : QStringList{});
        // Declined, nothing is picked; off, the file dialog comes.
        EXPECT_EQ(box.prompter.FileDialogTitles().isEmpty(), r.warned);
        EXPECT_TRUE(box.box.FirmwareBlocks().empty());
        // Each unanswered question holds the next until its answer can no
        // longer come.
        EXPECT_LT(box.clock.Elapsed() - before, COMMS_QUESTION_ATTEMPTS * (0.2 + COMMS_LATE_REPLY_SECONDS));
        main.reset();
    }
}

// An "off" that comes late, to a question asked before the ignition came
// on, is never taken for the tool's own question: the warning comes.
TEST_F(Tools, FirmwareUpgradeWarnsAfterALateOffToAnEarlierQuestion) {
    for (const double late : {0.25, 0.4, 1.5}) {
        SCOPED_TRACE(late);
        SimulatedBoxServices box;
        frmMain& w = Start();
        box.box.SetIgnition(false);
        box.box.SetRoundTrip(0.002);
        box.prompter.AnswerWhen("Proceed anyway?", MsgAnswer::No);
        box.box.InjectFault(Bytes({BOX_CMD_IGNITION}), BoxFault::LateReply, 1, late);
        // The delays are longer than a single question waits, so the result is neither on nor off,
        // while the box's "off" is still on its way.
        EXPECT_EQ(Comms_TryIsIgnitionOn(), std::nullopt);
        box.box.SetIgnition(true);
        // The user chooses the tool just as the late "off" comes.
        ASSERT_FALSE(box.box.Journal().empty());
        // The late answer arrives at the time of the request plus the delay plus the round trip.
        // For a request at 10.000 with a delay of 0.25 that is 10.252, and the clock is moved on
        // to 10.250. The tool's own question then needs 0.002 as well, so the old "off" arrives
        // about when the new answer is due, the moment when the two are easiest to mix up.
        const double lateAnswerAt = box.box.Journal().back().time + late + 0.002;
        box.clock.Advance(lateAnswerAt - 0.002 - box.clock.Elapsed());

        QMenuBar* bar = w.menuBar();
        // Real mouse clicks on the menu bar and on the entry, in place of trigger(), so opening
        // the menu and its event handling run between the late answer and the tool's question, as
        // they do for a user.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(w.mnuTools->menuAction()).center());
        ASSERT_TRUE(w.mnuTools->isVisible());
        QTest::mouseClick(w.mnuTools, Qt::LeftButton, {}, w.mnuTools->actionGeometry(w.mnuToolsFirmware).center());

        QStringList shown;
        for (const ShownMessage& m : box.prompter.Messages()) shown << m.text;
        EXPECT_EQ(shown, QStringList{kIgnitionWarning});
        EXPECT_TRUE(box.prompter.FileDialogTitles().isEmpty());
        main.reset();
    }
}

// The box's loader takes its blocks in order and a block carries no address,
// so a block whose answer was lost may be in the loader already: it is never
// sent again. Each row runs Tools > Firmware upgrade... from the opened menu
// with one fault on one block and checks, byte for byte, what the loader
// holds when the update fails and after it ends, what the user is told, and
// that the update run again from the failure message writes the file exactly.
TEST_F(Tools, FirmwareFaultTable) {
    const QByteArray file = BuiltInFirmwareFile();
    // What the loader takes: the payload in 256-byte blocks, the last one
    // filled up with 0xFF.
    const QByteArray sent = file.mid(33, 10800) + QByteArray(43 * 256 - 10800, static_cast<char>(0xFF));
    const QString path = dir.filePath("fw.dat");
    ASSERT_TRUE(ImageBuilder::WriteFile(path, file));

    struct Case {
        const char* name;
        int block;  // of the 43
        BoxFault fault;
        double seconds;
        int takenAtFailure;  // blocks the loader holds when the update fails; -1: it does not fail
        MsgAnswer again;     // the answer to the failure message
    };
    // Blocks count from 0. When the answer to block 9 is lost, the loader already has blocks 0 to
    // 9, which makes 10; when block 9 itself is lost on its way, it has 9. An answer 1.5 s late is
    // still waited for and the update goes on, while one 4 s late counts as lost although the
    // block was taken.
    const Case cases[] = {
        {"answer to the first block lost", 0, BoxFault::NoReply, 0, 1, MsgAnswer::Retry},
        {"answer to a middle block lost", 9, BoxFault::NoReply, 0, 10, MsgAnswer::Retry},
        {"answer to the last block lost", 42, BoxFault::NoReply, 0, 43, MsgAnswer::Retry},
        // The loader may take over a second to write a block: waited for.
        {"answer to the first block 1.5 s late", 0, BoxFault::LateReply, 1.5, -1, MsgAnswer::Retry},
        {"answer to a middle block 1.5 s late", 9, BoxFault::LateReply, 1.5, -1, MsgAnswer::Retry},
        {"answer to the last block 1.5 s late", 42, BoxFault::LateReply, 1.5, -1, MsgAnswer::Retry},
        {"answer to a middle block later than the wait", 9, BoxFault::LateReply, 4.0, 10, MsgAnswer::Retry},
        {"first block lost on its way", 0, BoxFault::LostRequest, 0, 0, MsgAnswer::Retry},
        {"middle block lost on its way", 9, BoxFault::LostRequest, 0, 9, MsgAnswer::Retry},
        {"last block lost on its way", 42, BoxFault::LostRequest, 0, 42, MsgAnswer::Retry},
        {"answer to a middle block lost, not run again", 9, BoxFault::NoReply, 0, 10, MsgAnswer::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBoxServices box;
        frmMain& w = Start();
        // Differs from the 6.004 in the start question, so the 6.005 expected at the end can only
        // have been read from the box after its restart. The explicit length of 8 keeps the three
        // zero bytes, which a plain text constructor would cut off.
        box.box.SetVersionAfterUpgrade(QByteArray("6.005\0\0\0", 8));
        box.prompter.QueueOpenFile(path);
        box.prompter.AnswerWhen("Start firmware update now?", MsgAnswer::Yes);
        // Queued without a text, so it is there for the failure message, as the start question is
        // answered by its own rule. Rows that do not fail leave it unused.
        box.prompter.QueueAnswer(c.again);  // a second failure would get Cancel
        // The request is recognised by its two leading bytes and the 256 bytes of the chosen
        // block, so the other blocks pass untouched. The fault strikes once, which lets the same
        // block through when the update is run again.
        box.box.InjectFault(Bytes({0x12, 0x34}) + sent.mid(c.block * 256, 256), c.fault, 1, c.seconds);
        // The state of the box at the moment the failure message appears. It has to be taken
        // there, because after Retry the second run replaces the loader's content and restarts the
        // box.
        struct AtFailure {
            QByteArray loader;
            bool inLoader = false;
            int restarts = 0;
        };
        std::optional<AtFailure> atFailure;
        box.prompter.OnMessage("Firmware upgrade failed!", [&] {
            // Keeps the first failure only; a second one must not overwrite what the first run
            // left behind.
            if (!atFailure)
                atFailure = AtFailure{box.box.LoaderContent(), box.box.InLoader(),
                                      box.box.CountRequests(Bytes({0xD1, 0xE0}))};
        });
        log.Clear();

        QMenuBar* bar = w.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(w.mnuTools->menuAction()).center());
        ASSERT_TRUE(w.mnuTools->isVisible());
        QTest::mouseClick(w.mnuTools, Qt::LeftButton, {}, w.mnuTools->actionGeometry(w.mnuToolsFirmware).center());

        const bool fails = c.takenAtFailure >= 0;
        // The update ends well either because nothing failed or because Retry ran it again. Only
        // failure followed by Cancel leaves it undone.
        const bool done = !fails || c.again == MsgAnswer::Retry;
        QStringList told{kStartQuestion};
        if (fails) told << kFirmwareFailed;
        if (done) told << "Firmware succesfully updated.";
        EXPECT_EQ(box.prompter.Texts(), told);
        for (const ShownMessage& m : box.prompter.Messages()) {
            if (m.text == kFirmwareFailed) {
                EXPECT_EQ(m.buttons, MsgButtons::RetryCancel);
                EXPECT_EQ(m.title, "Error");
            }
        }
        EXPECT_EQ(atFailure.has_value(), fails);
        if (fails && atFailure) {
            EXPECT_EQ(atFailure->loader, sent.left(256 * c.takenAtFailure)) << "no block sent twice";
            EXPECT_TRUE(atFailure->inLoader);
            EXPECT_EQ(atFailure->restarts, 0) << "no restart after a failed block";
        }
        if (done) {
            // The second run has to start from an empty loader: after a failure at ten blocks the
            // content must be the 43 blocks of the file, not those ten followed by 43 more.
            EXPECT_EQ(box.box.LoaderContent(), sent) << "the file, exactly";
            // One restart in all, from the run that completed. The failed run must not have sent
            // one, since the loader then held only part of the file or could not be confirmed to
            // hold it all.
            EXPECT_EQ(box.box.CountRequests(Bytes({0xD1, 0xE0})), 1);
            EXPECT_FALSE(box.box.InLoader());
            EXPECT_EQ(Comms_GetFirmwareVersion(), "6.005");
            EXPECT_TRUE(log.calls.contains("status:1"));
        } else {
            EXPECT_TRUE(box.box.InLoader()) << "the box waits for the update to be run again";
            EXPECT_EQ(box.box.CountRequests(Bytes({0xD1, 0xE0})), 0);
            EXPECT_FALSE(log.calls.contains("status:1"));
        }
        EXPECT_EQ(Firmware_GetVersion(), QString()) << "nothing left open";
        EXPECT_FALSE(Comms_LongOperationActive());
        main.reset();
    }
}

// ---------------------------------------------------------------- cylinder trim

const QString kIrreversible =
    "This will make an IRREVERSIBLE change to the loaded EZK EPROM image. Make sure you have saved a copy before "
    "proceeding. Continue?";
const QString kNoEZK = "You must load an EZK EPROM image first.";
const QString kAlready = "This EPROM image already has the individual cylinder trim function activated.";
const QString kAreaInUse =
    "The individual cylinder trim function cannot be activated in this EPROM image: the program code it replaces "
    "differs from the standard EZK code.";
const QString kFailed =
    "Failed to activate the individual cylinder trim function: the Brightmoor device did not confirm a write to the "
    "EPROM Module. The EPROM image and the PEM of the EZK (ignition) ECU are as they were before the change.";
const QString kActivated = "Individual cylinder trim functionality activated.";
const QString kTurnOn =
    "Please turn ignition on but do not start the engine. Click OK once ignition is on with engine stopped or Cancel "
    "to cancel the operation.";
const QString kShutDown =
    "Please shut down the engine and then turn ignition on without starting the engine. Click OK once ignition is on "
    "with engine stopped or Cancel to cancel the operation.";

using TrimWrite = RunningPemWrite;

// An EZK base image as stored, before the patch that loading gives it.
QByteArray UnpatchedEZK() { return BuiltInResource("EZK_D-S4"); }

// An empty array when the code cannot be loaded, so that the comparisons fail with a readable
// difference and the test does not stop on an empty optional.
QByteArray CylTrimCode() { return Misc_LoadCylTrimCode().value_or(QByteArray()); }

// The writes that put the patch in, in their order.
std::vector<TrimWrite> PatchWrites() {
    // Thirteen writes: nine zero bytes at 0x0780 to 0x0788, the code in one block from 0x0789,
    // then the three bytes 02 07 89 at 0x0C2C, the jump to that code. The jump comes last because
    // the ECU runs from this memory meanwhile and must not be sent to code that is not there yet.
    std::vector<TrimWrite> w;
    // The zero byte needs the constructor with a count; QByteArray("\0") would be an empty array,
    // as the text ends at its first zero.
    for (int32_t a = 0x0780; a <= 0x0788; ++a) w.push_back({a, QByteArray(1, '\0')});
    w.push_back({0x0789, CylTrimCode()});
    w.push_back({0x0C2C, QByteArray("\x02")});
    w.push_back({0x0C2D, QByteArray("\x07")});
    w.push_back({0x0C2E, QByteArray("\x89")});
    return w;
}

// Puts the same ignition image into the program and into the simulated PEM, with the ignition on,
// the engine stopped and the Ignition maps page open, so the command can run through at once.
// Tests change one of these conditions, or make a write fail, and then compare the image object,
// the PEM and the journal of writes, which have to agree.
class CylTrim : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The bytes as an image object holds them once loaded.
        EPROM loaded;
        loaded.LoadFromArray(UnpatchedEZK());
        original = loaded.GetImage();
        ASSERT_EQ(original.size(), 16384);
        ASSERT_EQ(loaded.GetECUType(), ECUTYPE_EZK);
        Start();
        s.box.SetIgnition(true);
        s.clock.Advance(0.5);  // the PEMs boot and the ECUs run
        s.box.SetBit(2, 7, true);  // engine stopped
        main->GUI().GUI_UpdateTabs("EZK");
        main->GUI().SelectTab(2);  // "Ignition maps"
        // Both prompts, to turn the ignition on and to shut the engine down, contain this text, so
        // one hook serves them. It does nothing unless a test sets `user`.
        s.prompter.OnMessage("Click OK once ignition is on", [this] {
            if (user) user();
        });
        Load(original);
    }

    // The ignition image, also in the ignition PEM.
    void Load(const QByteArray& bytes) {
        // A new object each time, so a modified flag or a half-done change from an earlier run
        // cannot carry over.
        image = std::make_shared<EPROM>();
        image->LoadFromArray(bytes);
        Module1_IgnitionEPROM = image;
        // Replaces as many bytes as it puts in, so the PEM keeps its size and whatever lies
        // outside the image stays. The records are cleared after that, and a test sees only what
        // the command itself causes.
        s.box.PEM(2).content.replace(image->GetPEMOffset(), bytes.size(), bytes);
        s.box.ClearJournal();
        s.prompter.Clear();
        log.Clear();
    }

    // The writes the ignition PEM received, in order.
    std::vector<TrimWrite> Writes() const { return RunningPemWrites(s.box, BOX_TARGET_IGNITION, image->GetPEMOffset()); }

    QByteArray PEMImage() { return s.box.PEM(2).content.mid(image->GetPEMOffset(), original.size()); }

    // Works out the expected image on a copy, so `original` stays as loaded. Misc_ApplyCylTrimCode
    // patches the bytes in place and returns whether it could.
    static QByteArray Patched(QByteArray bytes) {
        const char revision = bytes[0x3FE5];
        EXPECT_TRUE(Misc_ApplyCylTrimCode(bytes));
        bytes[0x3FE5] = revision;  // the command leaves the revision alone
        return bytes;
    }

    // The answer is tied to the text and survives s.prompter.Clear(), so a test can agree once and
    // then call Load() for each of its turns.
    void AgreeToTheChange() { s.prompter.AnswerWhen("IRREVERSIBLE", MsgAnswer::Yes); }

    QByteArray original;
    std::shared_ptr<EPROM> image;
    std::function<void()> user;  // what the user does while asked to mind the ignition
};

TEST_F(CylTrim, ActivationWritesThePatchInOrderAndReopensThePage) {
    AgreeToTheChange();
    QStringList callsAtMessage;
    // Records the log while the closing message is up. The page must have been closed and opened
    // again by then, so that it shows the new state behind the message.
    s.prompter.OnMessage(kActivated, [&] { callsAtMessage = log.calls; });
    main->mnuToolsIndivCylTrim_Click();

    EXPECT_EQ(Writes(), PatchWrites());
    EXPECT_EQ(image->GetImage(), Patched(original));
    EXPECT_EQ(PEMImage(), image->GetImage());
    EXPECT_TRUE(image->HasBeenModified());
    const std::vector<ShownMessage>& m = s.prompter.Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].text, kIrreversible);
    EXPECT_EQ(m[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(m[0].title, "Brightmoor");
    EXPECT_EQ(m[1].text, kActivated);
    EXPECT_EQ(m[1].buttons, MsgButtons::OKOnly);
    EXPECT_EQ(m[1].title, "Brightmoor");
    EXPECT_EQ(callsAtMessage, QStringList({"close:IgnMap", "open:IgnMap"}));
    EXPECT_FALSE(s.progress.Busy());
    // At least one change to busy and one back; Busy() alone would also be false if the command
    // had never shown it.
    EXPECT_GE(s.progress.BusyChanges(), 2);

    // Once in, the patch is not put in again.
    s.prompter.Clear();
    s.box.ClearJournal();
    main->mnuToolsIndivCylTrim_Click();
    ASSERT_EQ(s.prompter.Messages().size(), 1u);
    EXPECT_EQ(s.prompter.Messages()[0].text, kAlready);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(CylTrim, AWriteThatFailsPutsEveryChangedByteBack) {
    AgreeToTheChange();
    const std::vector<TrimWrite> patch = PatchWrites();
    // Makes each of the thirteen writes the failing one in turn, so that undoing is checked from a
    // single zero byte up to the complete patch.
    for (size_t failing = 0; failing < patch.size(); ++failing) {
        SCOPED_TRACE(failing);
        Load(original);
        size_t count = 0;
        RunningPEMPort_InstallLink();
        // Installed again on each turn, because the function refers to the `count` and `failing`
        // of this turn. It passes the writes on to the box and only adds the fault.
        RunningPEMPort_Install([&](int32_t target, int32_t address, const QByteArray& bytes) {
            // Only writes to the ignition PEM are counted, and the fault is set just before the
            // chosen one is sent. That write still reaches the PEM and only its answer is lost.
            // The writes that put the old bytes back count on beyond `failing`, so they go
            // through.
            if (target == 2 && count++ == failing)
                s.box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)), BoxFault::NoReply);
            return Comms_WriteRunningPEM(static_cast<int16_t>(target), address, bytes);
        });

        main->mnuToolsIndivCylTrim_Click();

        // The writes up to the failed one, then the old bytes back, newest first.
        EXPECT_EQ(Writes(), RunningPemWrites_Undone(patch, failing, original));
        EXPECT_EQ(image->GetImage(), original);
        EXPECT_FALSE(image->HasBeenModified());
        EXPECT_EQ(PEMImage(), original);
        ASSERT_EQ(s.prompter.Messages().size(), 2u);
        EXPECT_EQ(s.prompter.Messages()[1].text, kFailed);
        EXPECT_EQ(s.prompter.Messages()[1].title, "Error");
        EXPECT_TRUE(log.calls.isEmpty());  // nothing changed, nothing to show again
        EXPECT_FALSE(s.progress.Busy());
    }
}

TEST_F(CylTrim, ABoxThatStopsAnsweringLeavesTheImageAsItWas) {
    AgreeToTheChange();
    const std::vector<TrimWrite> patch = PatchWrites();
    size_t count = 0;
    RunningPEMPort_InstallLink();
    RunningPEMPort_Install([&](int32_t target, int32_t address, const QByteArray& bytes) {
        // Writes 0 to 8 are the zero bytes and 9 is the code block, so number 10 goes to 0x0C2C.
        // With -1 the box stays silent from here on, for the attempts to put the byte back as
        // well.
        if (target == 2 && count++ == 10)  // the first byte of the jump
            s.box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)), BoxFault::NoReply, -1);
        return Comms_WriteRunningPEM(static_cast<int16_t>(target), address, bytes);
    });
    main->mnuToolsIndivCylTrim_Click();

    // The jump byte is tried back a few times; the rest goes back into the image only.
    std::vector<TrimWrite> expected(patch.begin(), patch.begin() + 11);
    // The box takes these writes without answering, so each attempt appears in the journal. Once
    // they are used up, no write to the older addresses is tried.
    for (int i = 0; i < CODECHANGE_ATTEMPTS; ++i) expected.push_back({0x0C2C, original.mid(0x0C2C, 1)});
    EXPECT_EQ(Writes(), expected);
    EXPECT_EQ(image->GetImage(), original);
    // The PEM kept the patch but its jump: it reads back other than the image, and the message says so.
    EXPECT_TRUE(image->PEMHoldsPartialChange());
    ASSERT_EQ(s.prompter.Messages().size(), 2u);
    EXPECT_EQ(s.prompter.Messages()[1].text,
              "Failed to activate the individual cylinder trim function: the Brightmoor device did not confirm a "
              "write to the EPROM Module. The PEM of the EZK (ignition) ECU may hold part of the change: the "
              "Brightmoor device could not confirm that it was put back as it was. The EPROM image is as it was "
              "before the change.\r\n\r\nBefore starting the engine, load the EZK (ignition) image into its PEM again: save "
              "it with File > Save EZK (ignition) EPROM, then open the saved file with File > Open.");
}

TEST_F(CylTrim, ImagesThatCannotTakeThePatchAreRefusedBeforeAnyQuestion) {
    auto with = [this](std::initializer_list<std::pair<int32_t, uint8_t>> bytes) {
        QByteArray b = original;
        for (const auto& [a, v] : bytes) b[a] = static_cast<char>(v);
        return b;
    };
    const QByteArray activatedBase = Misc_LoadBaseImage("EZK_D-GT");
    struct Case {
        const char* name;
        // A function, so that a row's image is built only when its turn comes and no row works on
        // the object of another.
        std::function<std::shared_ptr<EPROM>()> image;
        QString message;
    };
    auto from = [](const QByteArray& bytes) {
        auto e = std::make_shared<EPROM>();
        e->LoadFromArray(bytes);
        return e;
    };
    // The byte at 0x0780 decides first: 0 means the trim is already in, the original value leaves
    // room for the patch, and 0x55 means something else is using the place. The rows after it each
    // change a single byte elsewhere in what the patch would replace: the last of the zero bytes,
    // one in the code area and the last byte of the jump. One differing byte is enough for a
    // refusal.
    const Case cases[] = {
        {"no image", [] { return nullptr; }, kNoEZK},
        {"empty image", [] { return std::make_shared<EPROM>(); }, kNoEZK},
        {"fuel image", [] { return LH23Image(); }, kNoEZK},
        {"activated", [&] { return from(activatedBase); }, kAlready},
        {"marker already 0", [&] { return from(with({{0x0780, 0x00}})); }, kAlready},
        {"marker in use", [&] { return from(with({{0x0780, 0x55}})); }, kAreaInUse},
        {"trim map in use", [&] { return from(with({{0x0788, 0x03}})); }, kAreaInUse},
        {"code area in use", [&] { return from(with({{0x07DC, 0x22}})); }, kAreaInUse},
        {"another instruction at the jump", [&] { return from(with({{0x0C2E, 0x3C}})); }, kAreaInUse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.prompter.Clear();
        s.box.ClearJournal();
        std::shared_ptr<EPROM> e = c.image();
        const QByteArray before = e ? e->GetImage() : QByteArray();
        Module1_IgnitionEPROM = e;
        main->mnuToolsIndivCylTrim_Click();
        // The refusal must be the only message. If the question about the irreversible change came
        // first, the user would be asked to agree to something that cannot be done.
        ASSERT_EQ(s.prompter.Messages().size(), 1u);
        EXPECT_EQ(s.prompter.Messages()[0].text, c.message);
        EXPECT_EQ(s.prompter.Messages()[0].title, "Brightmoor");
        EXPECT_EQ(s.prompter.Messages()[0].icon, MsgIcon::Exclamation);
        EXPECT_TRUE(Writes().empty());
        if (e) {
            EXPECT_EQ(e->GetImage(), before);
        }
    }
}

TEST_F(CylTrim, TheUserTurnsTheIgnitionOnWithTheEngineStoppedOrCancels) {
    struct Case {
        const char* name;
        bool ignitionOn;
        bool engineStopped;
        MsgAnswer irreversible;
        MsgAnswer atPrompt;
        QStringList messages;
        bool activated;
    };
    const Case cases[] = {
        {"declined", true, true, MsgAnswer::No, MsgAnswer::OK, {kIrreversible}, false},
        {"ignition off, then on", false, true, MsgAnswer::Yes, MsgAnswer::OK, {kIrreversible, kTurnOn, kActivated}, true},
        {"ignition off, cancelled", false, true, MsgAnswer::Yes, MsgAnswer::Cancel, {kIrreversible, kTurnOn}, false},
        {"engine running, then stopped", true, false, MsgAnswer::Yes, MsgAnswer::OK,
         {kIrreversible, kShutDown, kActivated}, true},
        {"engine running, cancelled", true, false, MsgAnswer::Yes, MsgAnswer::Cancel, {kIrreversible, kShutDown}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.box.SetIgnition(c.ignitionOn);
        s.clock.Advance(0.5);
        s.box.SetBit(2, 7, c.engineStopped);
        Load(original);
        s.prompter.QueueAnswer(c.irreversible);
        // Queued in the order of the questions. The declined row stops at the first one, so it
        // gets no second answer.
        if (c.irreversible == MsgAnswer::Yes) s.prompter.QueueAnswer(c.atPrompt);
        // Runs at the cancelled prompts too. Ignition and engine are then as the command wants
        // them, and only the answer Cancel keeps the patch out.
        user = [this] {
            s.box.SetIgnition(true);
            s.clock.Advance(0.5);
            s.box.SetBit(2, 7, true);
        };
        main->mnuToolsIndivCylTrim_Click();
        EXPECT_EQ(s.prompter.Texts(), c.messages);
        EXPECT_EQ(image->GetImage(), c.activated ? Patched(original) : original);
        EXPECT_EQ(Writes().empty(), !c.activated);
    }
}

// What was checked before the prompt holds only for the image of that moment. After the wait the
// command has to look at Module1_IgnitionEPROM again; going on with the earlier result would patch
// an image that already has the code.
TEST_F(CylTrim, AnImageBroughtInWhileWaitingIsCheckedAgain) {
    s.box.SetIgnition(false);
    // Keeps the replaced image alive, so the last check can show that the command did not change
    // it after another one had taken its place.
    const std::shared_ptr<EPROM> waiting = image;
    // The PEMs' images come in at ignition-on; this one has the patch already.
    user = [this] {
        s.box.SetIgnition(true);
        s.clock.Advance(0.5);
        auto downloaded = std::make_shared<EPROM>();
        downloaded->LoadFromArray(Misc_LoadBaseImage("EZK_D-S4"));
        Module1_IgnitionEPROM = downloaded;
    };
    s.prompter.QueueAnswer(MsgAnswer::Yes);
    s.prompter.QueueAnswer(MsgAnswer::OK);
    main->mnuToolsIndivCylTrim_Click();
    EXPECT_EQ(s.prompter.Texts(), QStringList({kIrreversible, kTurnOn, kAlready}));
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(waiting->GetImage(), original);
}

// ---------------------------------------------------------------- dialogs

TEST_F(Tools, AuxInputCommandsOpenTheDialogOnTheirInputAndRefreshAfterwards) {
    frmMain& w = Start();
    struct Case {
        QAction* item;
        int16_t input;
    };
    for (const Case& c : {Case{w.mnuToolsAuxInputs, 1}, Case{w.mnuToolsWBO2, 5}}) {
        SCOPED_TRACE(c.input);
        w.GUI().SelectTab(1);  // "Data logging"
        log.Clear();
        dataLogModes.clear();
        int16_t shownOn = 0;
        QWidget* owner = nullptr;
        QStringList callsWhileUp;
        // trigger() does not return while the modal dialog is open. The timer fires inside the
        // dialog's own event loop, reads what is needed and presses Cancel, which lets trigger()
        // return.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<frmAuxInputs*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            shownOn = d->CurrentInput();
            owner = d->parentWidget();
            callsWhileUp = log.calls;
            d->cmdCancel->click();
        });
        c.item->trigger();
        EXPECT_EQ(shownOn, c.input);
        EXPECT_EQ(owner, &w);
        // Nothing was closed or opened while the dialog was up, so the calls checked next came
        // after it. They come although the dialog was cancelled: the refresh does not depend on
        // the answer.
        EXPECT_TRUE(callsWhileUp.isEmpty());
        // The open page comes back with the settings, then the logger's list.
        EXPECT_EQ(log.calls, QStringList({"close:DataLogging", "open:DataLogging"}));
        EXPECT_EQ(dataLogModes, QStringList({"Refresh"}));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(Tools, OptionsOpenOnTheFirstTabAndReloadNothing) {
    frmMain& w = Start();
    Module1_IgnitionEPROM = EZKImage();
    // Shared pointers compare by object and not by content, so the checks at the end would notice
    // a reload even if it brought in the same bytes.
    const std::shared_ptr<EPROM> ignition = Module1_IgnitionEPROM;
    const std::shared_ptr<EPROM> fuel = Module1_FuelEPROM;
    w.GUI().SelectTab(1);
    log.Clear();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<frmOptions*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        shown = d->parentWidget() == &w;
        d->chkNVRAM[1]->setChecked(false);  // the ECU connections do not follow the options
        d->cmdOK->click();
    });
    w.mnuToolsOptions_Click();
    EXPECT_TRUE(shown);
    // The tool leaves Data logging for the first tab before the window opens, and the information
    // is brought up to date once. A reopening of the page afterwards would add more calls here.
    EXPECT_EQ(log.calls, QStringList({"close:DataLogging", "open:EPROM", "info"}));
    EXPECT_EQ(Module1_IgnitionEPROM, ignition);
    EXPECT_EQ(Module1_FuelEPROM, fuel);
    // The cleared box was saved as "0", so OK did take effect, and the unchanged images above are
    // not the result of a window that stored nothing.
    EXPECT_EQ(s.settings.Value("ECUs", "EZK"), "0");
}

}  // namespace

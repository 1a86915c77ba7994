// Image loading: every source of frmMain::FileOpen, every place where a load
// stops, and the File menu commands that bring images in.

#include "device/box_protocol.h"
#include "device/comms.h"
#include "image/frm_file_new.h"
#include "shared/misc_resources.h"
#include "shell/app_version.h"
#include "shell/file_open_source.h"
#include "shell/recent_files.h"
#include "shell/shell_hooks.h"
#include "shell_fixture.h"
#include "support/bytes.h"
#include "support/round_trip_rows.h"

#include <QApplication>
#include <QRadioButton>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <tuple>

namespace {

// These texts are compared in full and in order with what the prompter recorded, so a reworded
// message, even a changed space, has to be changed here as well.
const QString kTypeLH = "The selected file is an LH 2.3 (fuel injection) EPROM. Click OK to continue loading or "
                        "Cancel to cancel loading.";
const QString kTypeEZK =
    "The selected file is an EZK (ignition) EPROM. Click OK to continue loading or Cancel to cancel loading.";
const QString kUnrecognized = "Failed to load EPROM image: Unrecognized EPROM. Only special EPROMs from Harrowdale "
                              "are supported by Brightmoor.";
// "Untitled" stands in both save prompts because the images the scenarios start from were handed
// in and carry no path. An image loaded from a file is asked about under its path instead.
const QString kSaveFuel = "Save changes to fuel injection (LH) EPROM Untitled?";
const QString kSaveIgnition = "Save changes to ignition (EZK) EPROM Untitled?";
const QString kEarlier =
    "The selected EPROM image was created in an earlier version of Brightmoor. It will now automatically be upgraded "
    "to the new version compatible with this version of Brightmoor. Note that if you then save the image, it will NOT "
    "be compatible with older versions of Brightmoor. \r\n\r\nClick OK to continue or Cancel to cancel loading the "
    "image.";
const QString kNoPEM = "No ECU with Brightmoor Programmable EPROM Module was found";
const QString kNotEnabled =
    "According to configuration settings, the ECU this EPROM image is intended for is not Brightmoor enabled. Please "
    "check settings in Tools -> Options.";
const QString kNotSupported = "Sorry, the selected EPROM is not yet supported";
const QString kBoxError = "Error communicating with Brightmoor device";

// The text is put together from the running program's own version numbers at each call, so the
// expectation holds whatever version is built.
QString Later() {
    return QString("The selected EPROM image was created in a later version of the Brightmoor software and is not "
                   "compatible with this version (%1.%2.%3). \r\n\r\nPlease contact Harrowdale to get the latest "
                   "version of the software.")
        .arg(App_MajorVersion())
        .arg(App_MinorVersion())
        .arg(App_Revision());
}

// Puts in place of the wizard window a hook that answers at once with a fixed result. An empty
// resource name is what a cancelled wizard gives. The arguments are captured by value because the
// hook stays installed long after this call has returned.
void Wizard(const QString& resource, bool debugMode = false) {
    Shell_Hooks().ShowFileNewWizard = [resource, debugMode] { return NewEPROMWizardResult{resource, debugMode}; };
}

// Which global image a load replaced.
enum class Replaced { Nothing, Fuel, Ignition };

// What must hold of a global image that a load did not replace.
struct Snapshot {
    // The image must exist, since it is read here. Holding the shared pointer keeps the old object
    // alive, so a new image cannot turn up at the same address and pass for the old one.
    explicit Snapshot(const std::shared_ptr<EPROM>& e) : object(e), image(e->GetImage()), modified(e->HasBeenModified()) {}
    // Identity alone would miss a stopped load that had already written into the old image, so
    // bytes and modified flag are compared too. Identity comes first: a null `e` already differs
    // from `object` and is not dereferenced.
    bool Same(const std::shared_ptr<EPROM>& e) const {
        return e == object && e->GetImage() == image && e->HasBeenModified() == modified;
    }
    std::shared_ptr<EPROM> object;
    QByteArray image;
    bool modified;
};

// ---------------------------------------------------------------- the load scenarios

// One load on a car of its own: the shell running on the simulated box with a
// user at the car, an LH 2.3 image and an EZK image already loaded.
struct LoadCase {
    // Both are references, and the scenarios' checks capture the LoadCase itself by reference. The
    // car and the folder must therefore outlive the case, and the case must still exist when its
    // check runs.
    SimulatedBoxServices& car;
    QTemporaryDir& dir;
    QString source;  // what FileOpen is given ("" opens the dialog)
    // Stays null unless a scenario hands in an image of its own. It is passed to FileOpen beside
    // the source in either case.
    std::shared_ptr<EPROM> given;
    std::function<void(frmMain&)> check;  // further checks after the load
    // Optional because most scenarios need the base images: only `emplace` takes them away. It
    // goes with the LoadCase at the end of the row, so the next row starts with the base images in
    // place.
    std::optional<BuiltInResourcesReplaced> resources;  // while set, the program holds no base images

    // Writes the image as the content of a 32768-byte chip. A scenario that needs a file of a
    // wrong size, such as 16000 bytes, passes its raw bytes to the other overload.
    QString File(const QString& name, const ImageBuilder& image) { return File(name, image.ChipContent(32768)); }
    QString File(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a path.
        EXPECT_TRUE(ImageBuilder::WriteFile(path, content));
        return path;
    }
    // Gives a standing answer for messages that contain `textPart`. The first matching answer
    // counts: a scenario's Cancel at the type question holds although the test adds an OK for the
    // same text afterwards.
    void Answer(const QString& textPart, MsgAnswer a) { car.prompter.AnswerWhen(textPart, a); }
    void RunningECUs() {
        // The ignition goes on first, so that the half second of simulated time passes with the
        // ECUs powered. The other way round they would have had no time to start running.
        car.box.SetIgnition(true);
        car.clock.Advance(0.5);
    }
};

// `prepare` runs after both starting images are loaded and before the snapshots are taken, so a
// byte it writes belongs to the state that must survive. `messages` is the complete list in order:
// an extra question fails the row just as a lacking one does.
struct Scenario {
    const char* name;
    std::function<void(LoadCase&)> prepare;
    QStringList messages;
    Replaced replaced;
};

using Loading = ShellTest;

// The order of the messages in each row also fixes the order of the steps: type question, save
// prompt, revision check, upload. A step moved ahead of another changes a list, for example the
// refusal of a later image, which must come after the save prompt.
TEST_F(Loading, EveryStopLeavesBothImagesAndEveryLoadEndsInItsPlace) {
    const Scenario scenarios[] = {
        // ---- reading
        {"open dialog cancelled", [](LoadCase& c) { c.source = ""; }, {}, Replaced::Nothing},
        {"wizard cancelled",
         [](LoadCase& c) {
             c.source = FileOpenSource_NewImage();
             // The empty name makes this a cancelled wizard, which must stop the load without a
             // message.
             Wizard("");
         },
         {},
         Replaced::Nothing},
        {"wizard names a missing base image",
         [](LoadCase& c) {
             c.source = FileOpenSource_NewImage();
             // A name was chosen, so this is no cancel. The load goes on to look for the base
             // image and has to report that there is none.
             Wizard("NO-SUCH-IMAGE");
         },
         {kNotSupported},
         Replaced::Nothing},
        {"missing file", [](LoadCase& c) { c.source = c.dir.filePath("gone.bin"); },
         {"Failed to load EPROM image: Failed to open file"}, Replaced::Nothing},
        {"file of no chip size",
         [](LoadCase& c) { c.source = c.File("odd.bin", LH23Builder().Bytes().left(16000)); },
         {"Failed to load EPROM image: Unrecognized file format"},
         Replaced::Nothing},
        {"unrecognised image",
         [](LoadCase& c) { c.source = c.File("odd.bin", ImageBuilder().Fill(0, 0x100, 0x12)); },
         {kUnrecognized},
         Replaced::Nothing},
        {"running ECU does not answer",
         [](LoadCase& c) {
             c.RunningECUs();
             // The fault names the command alone and -1 makes it last for every such request, so
             // asking again cannot rescue the read.
             c.car.box.InjectFault(Bytes({BOX_CMD_READ_RUNNING_PEM}), BoxFault::NoReply, -1);
             c.source = FileOpenSource_RunningECU(2);
         },
         {"Failed to load EPROM image: Failed to connect to EZK ECU. Check settings in Tools -> Options."},
         Replaced::Nothing},
        {"the box's image memory does not answer",
         [](LoadCase& c) {
             c.car.box.InjectFault(Bytes({BOX_CMD_READ_MEMORY}), BoxFault::NoReply, -1);
             c.source = FileOpenSource_Emulator();
         },
         {"Failed to load EPROM image: Brightmoor device not responding"},
         Replaced::Nothing},
        // ---- type question and save prompt
        {"Cancel at the type question",
         [](LoadCase& c) {
             c.source = c.File("fuel.bin", LH23Builder());
             // Registered before the test adds its general OK for the same text, so this Cancel is
             // the answer that counts.
             c.Answer("The selected file is an", MsgAnswer::Cancel);
         },
         {kTypeLH},
         Replaced::Nothing},
        {"Cancel at the save prompt",
         [](LoadCase& c) {
             // The written byte marks the image as modified. Without it the load would go on with
             // no save prompt, as the plain file scenario shows.
             Module1_FuelEPROM->WriteByte(0x100, 1);
             c.source = c.File("fuel.bin", LH23Builder());
             c.Answer("Save changes", MsgAnswer::Cancel);
         },
         {kTypeLH, kSaveFuel},
         Replaced::Nothing},
        {"Yes at the save prompt, then Cancel in the save dialog",
         [](LoadCase& c) {
             Module1_FuelEPROM->WriteByte(0x100, 1);
             c.source = c.File("fuel.bin", LH23Builder());
             // The image has no path, so Yes leads to the save dialog. No path is queued for that
             // dialog, which therefore counts as cancelled, and the load must stop rather than
             // drop the unsaved changes.
             c.Answer("Save changes", MsgAnswer::Yes);
         },
         {kTypeLH, kSaveFuel},
         Replaced::Nothing},
        {"only the image of the same function is offered for saving",
         [](LoadCase& c) {
             // The unsaved change is on the other side from the incoming fuel image. It must bring
             // up no prompt, and the ignition snapshot checks that the change is still there and
             // still marked as unsaved afterwards.
             Module1_IgnitionEPROM->WriteByte(0x100, 1);
             c.source = c.File("fuel.bin", LH23Builder());
         },
         {kTypeLH},
         Replaced::Fuel},
        // ---- revisions
        {"a later program's image is refused after the save prompt",
         [](LoadCase& c) {
             Module1_IgnitionEPROM->WriteByte(0x100, 1);
             // Revision 10 is one above the current 9 of an EZK image with a standard MAF, so it
             // counts as made by a later program.
             c.source = c.File("ign.bin", EZKBuilder(10));
             // No lets the load go on without saving. As the image is then refused, the old one
             // must stay with its change and its modified flag.
             c.Answer("Save changes", MsgAnswer::No);
         },
         {kTypeEZK, kSaveIgnition, Later()},
         Replaced::Nothing},
        {"Cancel at the upgrade question",
         [](LoadCase& c) {
             // Revision 7 is one below the current 8 of an LH 2.3 image with a standard MAF, so
             // the upgrade question appears.
             c.source = c.File("fuel.bin", LH23Builder(7));
             c.Answer("earlier version", MsgAnswer::Cancel);
         },
         {kTypeLH, kEarlier},
         Replaced::Nothing},
        {"the upgrade's base image cannot be loaded",
         [](LoadCase& c) {
             c.source = c.File("fuel.bin", LH23Builder(7));
             c.Answer("earlier version", MsgAnswer::OK);
             // Taken away from here to the end of the row: the user agrees to the upgrade, but the
             // base image it builds on cannot be found.
             c.resources.emplace();
             c.check = [&c](frmMain&) {
                 // Guards `back()` below, which is undefined on an empty list. The ASSERT leaves
                 // only this lambda; the row's clean-up after it still runs.
                 ASSERT_FALSE(c.car.prompter.Messages().empty());
                 EXPECT_EQ(c.car.prompter.Messages().back().title, "Brightmoor");
                 // No block written means that the failure came before the upload, so the PEM was
                 // not left with half an image.
                 EXPECT_EQ(c.car.box.CountRequests(Bytes({BOX_CMD_WRITE_PEM_BLOCK})), 0);
             };
         },
         {kTypeLH, kEarlier, "Upgrading of the EPROM image failed"},
         Replaced::Nothing},
        {"an earlier program's image is upgraded and uploaded",
         [](LoadCase& c) {
             c.source = c.File("fuel.bin", LH23Builder(7));
             c.Answer("earlier version", MsgAnswer::OK);
             c.check = [&c](frmMain&) {
                 EXPECT_EQ(Module1_FuelEPROM->GetRevision(), 8);
                 EXPECT_EQ(Module1_FuelEPROM->CheckRevision(), EPROM::RevisionCheck::Current);
                 // The upgraded image differs from the file it came from, so it has to count as
                 // unsaved.
                 EXPECT_TRUE(Module1_FuelEPROM->HasBeenModified());
                 // The PEM must hold the upgraded bytes, not those of the file. An upload placed
                 // ahead of the upgrade would fail here.
                 EXPECT_EQ(c.car.box.PEM(1).content, Module1_FuelEPROM->GetImage());
             };
         },
         {kTypeLH, kEarlier},
         Replaced::Fuel},
        {"a given image of an earlier program is upgraded on a copy and uploaded",
         [](LoadCase& c) {
             // An image that is handed in gets no type question, so the upgrade question is the
             // only message of this row.
             c.source = FileOpenSource_Given();
             auto e = std::make_shared<EPROM>();
             e->LoadFromArray(EZKBuilder(7).Bytes());
             c.given = e;
             c.Answer("earlier version", MsgAnswer::OK);
             c.check = [&c, e](frmMain&) {
                 // Only the upgrade makes a copy. A handed-in image of the current revision
                 // becomes the program's image itself, as the revision test below checks.
                 EXPECT_NE(Module1_IgnitionEPROM, e);
                 EXPECT_EQ(e->GetRevision(), 7) << "the image handed in stays as it was";
                 EXPECT_EQ(Module1_IgnitionEPROM->CheckRevision(), EPROM::RevisionCheck::Current);
                 EXPECT_EQ(c.car.box.PEM(2).content, Module1_IgnitionEPROM->GetImage());
             };
         },
         {kEarlier},
         Replaced::Ignition},
        // ---- upload
        {"an erased file goes to the ignition side and fails in the upload",
         [](LoadCase& c) {
             Module1_IgnitionEPROM->WriteByte(0x100, 1);
             // An erased file has no recognisable type, so there is no type question. It is
             // treated as an ignition image, hence the ignition save prompt, and the load stops
             // only at the upload.
             c.source = c.File("blank.bin", ImageBuilder());
             c.Answer("Save changes", MsgAnswer::No);
         },
         {kSaveIgnition, kNotEnabled},
         Replaced::Nothing},
        {"the PEM is not found",
         [](LoadCase& c) {
             c.car.box.PEM(1).present = false;
             c.source = c.File("fuel.bin", LH23Builder());
         },
         {kTypeLH, kNoPEM},
         Replaced::Nothing},
        {"the user cancels the upload",
         [](LoadCase& c) {
             // The cancel is set for the update after the one that first shows the caption: seen
             // at update 4, it comes at update 5. The user thus gives up while the program is
             // waiting for the ignition.
             c.car.progress.OnUpdate([&c] {
                 if (c.car.progress.Captions().last() == "Turn ignition ON") c.car.progress.CancelAtUpdate(c.car.progress.Updates() + 1);
             });
             c.source = c.File("fuel.bin", LH23Builder());
         },
         {kTypeLH, "Cancelled by user"},
         Replaced::Nothing},
        {"a new image whose upload fails",
         [](LoadCase& c) {
             // The wizard's image exists only in memory at this point. When its upload fails it
             // must be dropped, and the ignition image from before stays.
             c.car.box.PEM(2).present = false;
             c.source = FileOpenSource_NewImage();
             Wizard("EZK_D-S4");
         },
         {kNoPEM},
         Replaced::Nothing},
        // ---- loads that go through
        {"a file",
         [](LoadCase& c) {
             c.source = c.File("fuel.bin", LH23Builder());
             c.check = [&c](frmMain& w) {
                 EXPECT_EQ(Module1_FuelEPROM->GetFileName(), c.source);
                 EXPECT_EQ(c.car.box.PEM(1).content, Module1_FuelEPROM->GetImage());
                 EXPECT_EQ(c.car.box.ModeLetter(), 'L');
                 EXPECT_EQ(RecentFiles_Read().first(), c.source);
                 // The caption speaks of both EPROMs because the ignition image loaded before the
                 // scenario is still there beside the new fuel image.
                 EXPECT_EQ(w.mnuFileSave->text(), "&Save both EPROMs");
             };
         },
         {kTypeLH},
         Replaced::Fuel},
        {"a new image from the wizard",
         [](LoadCase& c) {
             c.source = FileOpenSource_NewImage();
             Wizard("QVL_D-RANGEMAF");
             c.check = [&c](frmMain&) {
                 EXPECT_EQ(Module1_FuelEPROM->LH23EZK_GetMAFType(), "RangeMAF");
                 // An image from the wizard has no file behind it. It therefore has no name and
                 // must leave no entry among the recent files.
                 EXPECT_TRUE(Module1_FuelEPROM->GetFileName().isEmpty());
                 EXPECT_EQ(c.car.box.PEM(1).content, Module1_FuelEPROM->GetImage());
                 EXPECT_TRUE(RecentFiles_Read().first().isEmpty());
             };
         },
         {},
         Replaced::Fuel},
        {"the running ignition ECU's PEM, not uploaded",
         [](LoadCase& c) {
             c.RunningECUs();
             // The PEM gets content whose map name, GT, can be told from the loaded image
             // afterwards, which proves that the bytes came from the PEM.
             c.car.box.PEM(2).content = Misc_LoadBaseImage("EZK_D-GT");
             c.source = FileOpenSource_RunningECU(2);
             c.check = [&c](frmMain&) {
                 EXPECT_EQ(Module1_IgnitionEPROM->GetBaseMapsName(), "GT");
                 // The image is already in the PEM it was read from, so writing it back would be
                 // needless traffic to a running ECU.
                 EXPECT_EQ(c.car.box.CountRequests(Bytes({BOX_CMD_WRITE_PEM_BLOCK})), 0);
                 EXPECT_TRUE(RecentFiles_Read().first().isEmpty());
             };
         },
         {},
         Replaced::Ignition},
        {"the box's image memory, asked nothing and not uploaded",
         [](LoadCase& c) {
             // An image is 16384 bytes long, so exactly as many bytes are replaced as are put in,
             // and the box's memory keeps its size.
             c.car.box.Memory().replace(0, 16384, EZKBuilder().Bytes());
             c.source = FileOpenSource_Emulator();
             c.check = [&c](frmMain&) {
                 EXPECT_EQ(Module1_IgnitionEPROM->GetImage(), EZKBuilder().Bytes());
                 EXPECT_FALSE(Module1_IgnitionEPROM->HasBeenModified());
                 EXPECT_EQ(c.car.box.CountRequests(Bytes({BOX_CMD_WRITE_PEM_BLOCK})), 0);
                 EXPECT_TRUE(RecentFiles_Read().first().isEmpty());
             };
         },
         {},
         Replaced::Ignition},
        {"an erased PEM of the running fuel ECU takes the fuel side",
         [](LoadCase& c) {
             c.RunningECUs();
             // The ECU number decides the side here. Erased content says nothing of its type, and
             // the same content from a file would have gone to the ignition side.
             c.source = FileOpenSource_RunningECU(1);
             c.check = [](frmMain&) { EXPECT_TRUE(Module1_FuelEPROM->IsEmptyImage()); };
         },
         {},
         Replaced::Fuel},
        {"a box that does not take the mode still loads",
         [](LoadCase& c) {
             c.source = c.File("ign.bin", EZKBuilder());
             // The mode command stays unanswered however often it is sent. The error is shown, yet
             // the image must still take its place: a failed mode change does not undo a load.
             c.car.box.InjectFault(Bytes({BOX_CMD_MODE}), BoxFault::NoReply, -1);
         },
         {kTypeEZK, kBoxError},
         Replaced::Ignition},
    };

    EachRowAtEachRoundTrip(scenarios, [&](const Scenario& sc, double roundTrip) {
        // A car for each row, so that faults, PEM contents and standing answers of one scenario
        // cannot reach the next.
        SimulatedBoxServices car;
        car.box.SetRoundTrip(roundTrip);
        InstallUserAtTheCar(car);
        // The hooks are shared by the whole program, so a wizard set by an earlier row would
        // otherwise still answer in this one.
        Shell_Hooks().ShowFileNewWizard = nullptr;
        frmMain& w = Start();
        // Both sides are filled first, because an image can only be shown to have survived if
        // there was one. They also give the scenarios something to write into.
        w.FileOpen(FileOpenSource_Given(), LH23Image());
        w.FileOpen(FileOpenSource_Given(), EZKImage());
        ASSERT_EQ(Module1_FuelEPROM->GetECUType(), ECUTYPE_LH23);
        ASSERT_EQ(Module1_IgnitionEPROM->GetECUType(), ECUTYPE_EZK);
        // Drops whatever the two starting loads showed, so that the comparison below sees the
        // messages of this load alone.
        car.prompter.Clear();
        LoadCase c{car, dir, QString(), nullptr, nullptr, std::nullopt};
        sc.prepare(c);
        c.Answer("The selected file is an", MsgAnswer::OK);  // unless the case answered otherwise
        // Taken after `prepare` and directly before the load: changes made by the scenario are
        // part of what must stay, and anything later is the load's own doing.
        const Snapshot fuel(Module1_FuelEPROM), ignition(Module1_IgnitionEPROM);
        const QStringList recent = RecentFiles_Read();
        const QStringList tabs = Captions();

        w.FileOpen(c.source, c.given);

        EXPECT_EQ(car.prompter.Texts(), sc.messages);
        // Both directions are checked: the side named in the row must have changed, and the other
        // must not. With Replaced::Ignition the fuel image has to be the same and the ignition
        // image must not be.
        EXPECT_EQ(fuel.Same(Module1_FuelEPROM), sc.replaced != Replaced::Fuel);
        EXPECT_EQ(ignition.Same(Module1_IgnitionEPROM), sc.replaced != Replaced::Ignition);
        // A load that goes through may change both lists, so they are held to their old state only
        // when nothing was replaced.
        if (sc.replaced == Replaced::Nothing) {
            EXPECT_EQ(RecentFiles_Read(), recent);
            EXPECT_EQ(Captions(), tabs);
        }
        // Also checked after failed and cancelled loads: a progress display left open or busy
        // would outlast the command.
        EXPECT_FALSE(car.progress.Active());
        EXPECT_FALSE(car.progress.Busy());
        if (c.check) c.check(w);
        // The window is a member of the fixture while the car is local to this lambda. It has to
        // go first, or it would live on with a box that no longer exists.
        main.reset();
    });
}

TEST_F(Loading, MessagesCarryTheirTitlesAndButtons) {
    frmMain& w = Start();
    // This one change lasts through the whole test, because none of the loads below replaces the
    // image. That is why the save prompt appears twice, for late.bin and again for fuel.bin.
    Module1_FuelEPROM->WriteByte(0x100, 1);
    s.prompter.AnswerWhen("Save changes", MsgAnswer::No);
    w.FileOpen(WriteImage("late.bin", LH23Builder(9)));
    w.FileOpen(WriteImage("odd.bin", ImageBuilder().Fill(0, 0x100, 0x12)));
    // Removed only now: the two loads above stop before an upload, and this one has to reach it.
    s.box.PEM(1).present = false;
    w.FileOpen(WriteImage("fuel.bin", LH23Builder()));
    Wizard("NO-SUCH-IMAGE");
    w.FileOpen(FileOpenSource_NewImage());
    struct Shown {
        QString start;
        const char* title;
        MsgButtons buttons;
    };
    // Eight messages from four loads: three for late.bin (type, save, refusal), one for odd.bin,
    // three for fuel.bin (type, save, no PEM) and one for the wizard's unknown image.
    const Shown expected[] = {
        {"The selected file is an", "Brightmoor", MsgButtons::OKCancel},
        {"Save changes", "Warning", MsgButtons::YesNoCancel},
        {"The selected EPROM image was created in a later", "Brightmoor", MsgButtons::OKOnly},
        {"Failed to load EPROM image", "Error", MsgButtons::OKOnly},
        {"The selected file is an", "Brightmoor", MsgButtons::OKCancel},
        {"Save changes", "Warning", MsgButtons::YesNoCancel},
        {kNoPEM, "Error", MsgButtons::OKOnly},
        {kNotSupported, "Brightmoor", MsgButtons::OKOnly},
    };
    const std::vector<ShownMessage>& m = s.prompter.Messages();
    // Must stop the test on a mismatch, because the loop indexes `expected` by the number of
    // messages shown.
    ASSERT_EQ(m.size(), std::size(expected));
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_TRUE(m[i].text.startsWith(expected[i].start)) << i << ": " << m[i].text.toStdString();
        EXPECT_EQ(m[i].title, expected[i].title) << i;
        EXPECT_EQ(m[i].buttons, expected[i].buttons) << i;
    }
    EXPECT_EQ(s.prompter.FileDialogTitles(), QStringList()) << "a path never opens the dialog";
}

// Each kind is tried one revision below its current one, at it and one above. The kind matters as
// much as the number: revision 9 is refused for an LH image with a standard MAF, taken as it is
// for LH TPS and upgraded for LH MAP.
TEST_F(Loading, TheRevisionDecidesBetweenRefusalUpgradeAndNothing) {
    // LH 2.3: 0x3FF6 >= 0x80 is a MAF kind (RangeMAF when the primary load
    // map's cell (15, 0) is 0), bits 6-5 = 11 TPS, 00 MAP. EZK: 0x3FEB.
    struct Kind {
        const char* name;
        std::function<ImageBuilder(int32_t revision)> image;
        int32_t current;
        // What the image must report before the load, which proves the bytes set by the builder,
        // and again after an upgrade.
        QString mafType;
    };
    // 0x63 is binary 0110 0011: below 0x80 and with bits 6-5 = 11, hence TPS. 0x03 has 00 in those
    // bits, hence MAP. In both families TPS is one revision ahead of the two MAF kinds and MAP two
    // ahead.
    const Kind kinds[] = {
        {"LH standard MAF", [](int32_t r) { return LH23Builder(r); }, 8, "Standard MAF"},
        {"LH RangeMAF", [](int32_t r) { return std::move(LH23Builder(r).Word(0x331E, 0)); }, 8, "RangeMAF"},
        {"LH TPS", [](int32_t r) { return std::move(LH23Builder(r).Byte(0x3FF6, 0x63)); }, 9, "TPS"},
        {"LH MAP", [](int32_t r) { return std::move(LH23Builder(r).Byte(0x3FF6, 0x03)); }, 10, "MAP"},
        {"EZK standard MAF", [](int32_t r) { return EZKBuilder(r); }, 9, "Standard MAF"},
        {"EZK RangeMAF", [](int32_t r) { return std::move(EZKBuilder(r).Byte(0x3FEB, 1)); }, 9, "RangeMAF"},
        {"EZK TPS", [](int32_t r) { return std::move(EZKBuilder(r).Byte(0x3FEB, 2)); }, 10, "TPS"},
        {"EZK MAP", [](int32_t r) { return std::move(EZKBuilder(r).Byte(0x3FEB, 3)); }, 11, "MAP"},
    };
    frmMain& w = Start();
    s.prompter.AnswerWhen("earlier version", MsgAnswer::OK);
    for (const Kind& k : kinds) {
        for (const int32_t delta : {-1, 0, 1}) {
            SCOPED_TRACE(std::string(k.name) + " revision " + std::to_string(k.current + delta));
            // An upgrade leaves its image modified, so without this reset the next turn would run
            // into a save prompt and its message list would not match.
            EPROM_static_Init();  // nothing unsaved to ask about
            auto image = std::make_shared<EPROM>();
            image->LoadFromArray(k.image(k.current + delta).Bytes());
            ASSERT_EQ(image->LH23EZK_GetMAFType(), k.mafType);
            s.prompter.Clear();
            w.FileOpen(FileOpenSource_Given(), image);
            // A reference to the global pointer, not a copy, so it is the image in place after the
            // load. The side follows from the type of the image handed in.
            const std::shared_ptr<EPROM>& loaded =
                image->GetECUType() == ECUTYPE_LH23 ? Module1_FuelEPROM : Module1_IgnitionEPROM;
            if (delta > 0) {
                EXPECT_EQ(s.prompter.Texts(), QStringList({Later()}));
                EXPECT_NE(loaded, image);
            } else if (delta < 0) {
                // Upgraded from the base image of its own kind: current now, same MAF type.
                EXPECT_EQ(s.prompter.Texts(), QStringList({kEarlier}));
                // The upgrade goes straight to the current revision of the kind. An LH MAP image
                // of revision 9 becomes 10, not the 8 of the standard MAF.
                EXPECT_EQ(loaded->GetRevision(), k.current);
                EXPECT_EQ(loaded->LH23EZK_GetMAFType(), k.mafType);
            } else {
                EXPECT_TRUE(s.prompter.Messages().empty());
                // Compares the pointers: an image that needs no upgrade is taken over as the very
                // object handed in, without a copy.
                EXPECT_EQ(loaded, image);
            }
        }
    }
}

// Three wizard runs follow the flag: 1 after the first, still 1 after the cancelled one, 0 after
// the third. So a finished wizard sets it in both directions and a cancelled one does not touch
// it.
TEST_F(Loading, ANewImageIsNeverAskedAboutAndKeepsTheWizardsDebugFlag) {
    frmMain& w = Start();
    Wizard("EZK_D-S4", true);
    w.mnuFileNew->trigger();
    EXPECT_TRUE(s.prompter.Messages().empty());
    EXPECT_EQ(Module1_IgnitionEPROM->GetBaseMapsName(), "S4");
    EXPECT_EQ(w.Loading().WizardDebugMode, 1);
    Wizard("");  // a cancelled wizard leaves the flag
    w.mnuFileNew->trigger();
    EXPECT_EQ(w.Loading().WizardDebugMode, 1);
    Wizard("QVL_D", false);
    w.mnuFileNew->trigger();
    EXPECT_EQ(w.Loading().WizardDebugMode, 0);
    EXPECT_EQ(Captions(), QStringList({"EPROM", "Fuel parameters", "Fuel maps", "Fuel system monitor",
                                       "Ignition parameters", "Ignition maps", "Ignition system monitor",
                                       "Data logging"}));
}

// The real wizard window, clicked through as a user would.
TEST_F(Loading, FileNewRunsTheWizardWindow) {
    frmMain& w = Start();
    // Finds the open wizard among the program's windows, or gives null. Visibility is asked for
    // because a closed window can still be in the list.
    auto shown = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<frmFileNew*>(top); f && f->isVisible()) return f;
        // A lambda without a declared return type needs the same type at every return, so a bare
        // nullptr would not compile beside the pointer above.
        return static_cast<frmFileNew*>(nullptr);
    };
    // mnuFileNew_Click does not return while the wizard is open, so the clicks have to be queued
    // beforehand. The timer fires once the wizard's own event loop is running.
    QTimer::singleShot(0, [shown] {
        for (int page = 0; page < 5; ++page) {
            // Looked up again on each page, because the last click on Next closes the wizard. The
            // loop then ends early instead of using a window that is gone.
            frmFileNew* f = shown();
            if (!f) return;
            f->radio[0]->click();
            f->cmdNext->click();
        }
    });
    // A way out after five seconds: a wizard that is still open is cancelled, so the test fails
    // instead of hanging. If it has closed by then, nothing is found and nothing happens.
    QTimer::singleShot(5000, [shown] {
        if (frmFileNew* f = shown()) f->cmdCancel->click();
    });
    w.mnuFileNew_Click();
    EXPECT_EQ(Module1_FuelEPROM->GetECUType(), ECUTYPE_LH23);
    EXPECT_EQ(s.box.PEM(1).content, Module1_FuelEPROM->GetImage());
}

// ---------------------------------------------------------------- Load from PEM

TEST_F(Loading, LoadFromPEMReadsTheRunningECUsOrWaitsForIgnitionOn) {
    struct Case {
        const char* name;
        bool ignitionOn;
        bool fuelPEM, ignitionPEM;
        Replaced loaded1, loaded2;  // loaded2: Nothing when only one side changes
        // How many scans the box must be asked to start: none when a running ECU was found, one
        // when the program waits for the ignition.
        int scans;
    };
    const Case cases[] = {
        {"both ECUs run", true, true, true, Replaced::Fuel, Replaced::Ignition, 0},
        {"only the ignition ECU runs", true, false, true, Replaced::Ignition, Replaced::Nothing, 0},
        {"no ECU runs: both PEMs at ignition-on", false, true, true, Replaced::Fuel, Replaced::Ignition, 1},
    };
    EachRowAtEachRoundTrip(cases, [&](const Case& c, double roundTrip) {
        SimulatedBoxServices car;
        car.box.SetRoundTrip(roundTrip);
        InstallUserAtTheCar(car);
        // Both contents can be recognised after the load, the fuel image by its MAF type TPS and
        // the ignition image by its map name GTS.
        car.box.PEM(1).content = Misc_LoadBaseImage("QVL_D-TPS-GT");
        car.box.PEM(2).content = Misc_LoadBaseImage("EZK_D-GTS");
        car.box.PEM(1).present = c.fuelPEM;
        car.box.PEM(2).present = c.ignitionPEM;
        if (c.ignitionOn) {
            car.box.SetIgnition(true);
            car.clock.Advance(0.5);
        }
        frmMain& w = Start();
        const std::shared_ptr<EPROM> fuel = Module1_FuelEPROM, ignition = Module1_IgnitionEPROM;
        // Moves away from the EPROM page, so that the command's own return to it appears in the
        // log, which is cleared right after this step.
        w.GUI().SelectTab(1);
        log.Clear();
        w.mnuFileDownload->trigger();
        EXPECT_EQ(log.calls.mid(0, 2), QStringList({"close:DataLogging", "open:EPROM"}));
        EXPECT_TRUE(car.prompter.Messages().empty());
        const bool fuelLoaded = c.loaded1 == Replaced::Fuel;
        EXPECT_EQ(Module1_FuelEPROM != fuel, fuelLoaded);
        // The ignition image may be the first or the second one loaded: the first when it is the
        // only ECU running, the second when both sides are read.
        EXPECT_EQ(Module1_IgnitionEPROM != ignition, c.loaded1 == Replaced::Ignition || c.loaded2 == Replaced::Ignition);
        if (fuelLoaded) {
            EXPECT_EQ(Module1_FuelEPROM->LH23EZK_GetMAFType(), "TPS");
        }
        if (Module1_IgnitionEPROM != ignition) {
            EXPECT_EQ(Module1_IgnitionEPROM->GetBaseMapsName(), "GTS");
        }
        EXPECT_EQ(car.box.CountRequests(Bytes({BOX_CMD_START_SCAN})), c.scans);
        EXPECT_EQ(car.box.CountRequests(Bytes({BOX_CMD_WRITE_PEM_BLOCK})), 0) << "nothing is uploaded";
        // Neither PEM may stay with the box after reading, or its ECU would be left without it.
        EXPECT_FALSE(car.box.PemHeld(1) || car.box.PemHeld(2));
        EXPECT_TRUE(RecentFiles_Read().first().isEmpty());
        main.reset();
    });
}

TEST_F(Loading, AnErasedPEMDownloadedAtIgnitionOnTakesItsOwnSide) {
    s.box.PEM(2).content = Misc_LoadBaseImage("EZK_D-S4");  // the fuel PEM stays erased
    frmMain& w = Start();
    // Copies of the pointers keep the old images alive, so the comparisons below cannot be misled
    // by a reused address.
    const std::shared_ptr<EPROM> fuel = Module1_FuelEPROM, ignition = Module1_IgnitionEPROM;
    w.mnuFileDownload_Click();
    EXPECT_TRUE(s.prompter.Messages().empty());
    EXPECT_NE(Module1_FuelEPROM, fuel);
    EXPECT_TRUE(Module1_FuelEPROM->IsEmptyImage());
    EXPECT_EQ(Module1_IgnitionEPROM->GetECUType(), ECUTYPE_EZK);
    // The erased image replaced the fuel side, the EZK image the ignition side.
    EXPECT_NE(Module1_IgnitionEPROM, ignition);
    // The fuel side now holds an erased image, which has no type to show, so its three tabs are
    // gone while those of the EZK image are there.
    EXPECT_EQ(Captions(), QStringList({"EPROM", "Ignition parameters", "Ignition maps", "Ignition system monitor",
                                       "Data logging"}));
}

// ---------------------------------------------------------------- Load from PEM on a link that loses answers

QString NotRead(const QString& ecu) {
    // The two ECUs differ only in the name put in here. The rest must match the program's text to
    // the letter.
    return "The EPROM in the PEM of the " + ecu +
           " ECU could not be read: the Brightmoor device did not answer. Check the connection to the Brightmoor "
           "device, then choose Load from PEM again.";
}
// "Error" is the message's title. ExpectLoadFromPEM joins title and text with a colon, so a wrong
// title fails the comparison as well.
const QString kFuelNotRead = "Error: " + NotRead("LH 2.3");
const QString kIgnitionNotRead = "Error: " + NotRead("EZK");

// Kept asks for the same object with the same bytes and modified flag, Loaded for a new,
// unmodified object holding the PEM's bytes. Loading identical bytes over an image does not pass
// as Kept.
enum class Side { Kept, Loaded };

struct PEMLoadExpected {
    Side fuel, ignition;
    QStringList told;  // "title: text" of each message, in order
    // Only widens the time limit, by 35 seconds for each repeat. It does not demand that a repeat
    // took place.
    int readAgain = 0;  // downloads of a running PEM read a second time
};

// File > Load from PEM chosen in the program on `car`, which shows images of
// its own, unlike those its PEMs hold. Each image is afterwards its PEM's,
// byte for byte, or the very image it was; the tabs and Save items stay (the
// ECU types are the same); the PEMs are back with their ECUs and nothing went
// into them; and the command took no longer than reading what it loaded.
class LoadingFromPEM : public ShellTest {
protected:
    static void FitPEMs(SimulatedBoxServices& car) {
        car.box.PEM(1).content = Misc_LoadBaseImage("QVL_D-TPS-GT");
        car.box.PEM(2).content = Misc_LoadBaseImage("EZK_D-GTS");
    }
    static void RunningECUs(SimulatedBoxServices& car) {
        car.box.SetIgnition(true);
        car.clock.Advance(0.5);
    }
    static QList<bool> SaveItemsShown(const frmMain& w) {
        return {w.mnuFileSaveInj->isVisible(), w.mnuFileSaveInjAs->isVisible(), w.mnuFileSaveIgn->isVisible(),
                w.mnuFileSaveIgnAs->isVisible(), w.mnuFileSave->isVisible()};
    }

    // `fault` runs once the program is up, just before the menu command.
    void ExpectLoadFromPEM(SimulatedBoxServices& car, const std::function<void()>& fault,
                           const PEMLoadExpected& expected, bool ignitionOnWait) {
        // The caller must have installed the car before this, as the program starts on whatever
        // services are in place.
        frmMain& w = Start();
        w.FileOpen(FileOpenSource_Given(), LH23Image());
        w.FileOpen(FileOpenSource_Given(), EZKImage());
        const Snapshot fuel(Module1_FuelEPROM), ignition(Module1_IgnitionEPROM);
        const QStringList tabs = Captions();
        const QList<bool> saveItems = SaveItemsShown(w);
        const QString saveCaption = w.mnuFileSave->text();
        car.prompter.Clear();
        // The request counts further down are meant for the menu command alone, so what start-up
        // and the two starting loads sent is dropped here.
        car.box.ClearJournal();
        // The captions are not cleared; their number is noted instead, and the check below looks
        // only at those added since.
        const qsizetype progressBefore = car.progress.Captions().size();
        // Set this late on purpose: a fault that strikes once would otherwise be used up by a
        // request from start-up.
        fault();
        const double start = car.clock.Elapsed();

        w.mnuFileDownload->trigger();

        const double took = car.clock.Elapsed() - start;
        QStringList told;
        for (const ShownMessage& m : car.prompter.Messages()) {
            told << m.title + ": " + m.text;
            EXPECT_EQ(m.buttons, MsgButtons::OKOnly) << m.text.toStdString();
        }
        EXPECT_EQ(told, expected.told);
        int loaded = 0;
        // The list is built after the command has run, so `now` is the image in place at that
        // moment, while `before` points to the snapshot from ahead of it.
        for (const auto& [side, pem, before, now] :
             {std::tuple{expected.fuel, 1, &fuel, Module1_FuelEPROM},
              {expected.ignition, 2, &ignition, Module1_IgnitionEPROM}}) {
            SCOPED_TRACE(pem == 1 ? "fuel image" : "ignition image");
            if (side == Side::Loaded) {
                ++loaded;
                EXPECT_TRUE(now != before->object);
                EXPECT_EQ(now->GetImage(), car.box.PEM(pem).content);
                // What was just read equals what the PEM holds, so there is nothing unsaved
                // although the image has no file.
                EXPECT_FALSE(now->HasBeenModified());
            } else {
                EXPECT_TRUE(before->Same(now));
            }
        }
        EXPECT_EQ(Captions(), tabs);
        EXPECT_EQ(SaveItemsShown(w), saveItems);
        EXPECT_EQ(w.mnuFileSave->text(), saveCaption);
        EXPECT_EQ(car.progress.Captions().mid(progressBefore).contains("Turn ignition ON"), ignitionOnWait);
        EXPECT_EQ(car.box.CountRequests(Bytes({BOX_CMD_START_SCAN})), ignitionOnWait ? 1 : 0);
        EXPECT_EQ(car.box.CountRequests(Bytes({BOX_CMD_WRITE_PEM_BLOCK})), 0);
        EXPECT_FALSE(car.box.PemHeld(1) || car.box.PemHeld(2));
        EXPECT_FALSE(car.progress.Active());
        // A running ECU's PEM takes the box about 33 s to read; the checks, a
        // read that fails and the download at ignition-on take seconds; and
        // each request waits a round trip for its answer.
        EXPECT_LT(took, 35.0 * (std::max(loaded, 1) + expected.readAgain) + 10.0 + car.box.JournalRoundTrips());
        main.reset();
    }
};

// A check is asked again until the box answers it, at most three times; a
// check never answered is told by the ECU's name, and with one there is no
// wait for an ignition-on: the ECU may be running.
TEST_F(LoadingFromPEM, ACheckOfARunningECUIsAskedUntilAnsweredAndOneNeverAnsweredIsTold) {
    struct Row {
        const char* name;
        uint8_t check;  // the ECU whose check gets the fault (0: none)
        BoxFault fault;
        int times;  // 1: the first question; -1: every question
        // The same fault is judged on two cars. With the ignition ECU absent, an answered check
        // says so and its image is kept without a message; a check that stays unanswered is told
        // in both cases, since the program cannot know that the ECU is absent.
        PEMLoadExpected bothRunning, onlyFuelFitted;
    };
    const PEMLoadExpected both{Side::Loaded, Side::Loaded, {}}, fuelOnly{Side::Loaded, Side::Kept, {}};
    const Row rows[] = {
        {"every answer given", 0, BoxFault::NoReply, 0, both, fuelOnly},
        {"the fuel check's reply lost once", BOX_TARGET_FUEL, BoxFault::NoReply, 1, both, fuelOnly},
        {"the fuel check's reply cut short once", BOX_TARGET_FUEL, BoxFault::ShortReply, 1, both, fuelOnly},
        {"the fuel check's request lost once", BOX_TARGET_FUEL, BoxFault::LostRequest, 1, both, fuelOnly},
        {"the ignition check's reply lost once", BOX_TARGET_IGNITION, BoxFault::NoReply, 1, both, fuelOnly},
        {"the ignition check's reply cut short once", BOX_TARGET_IGNITION, BoxFault::ShortReply, 1, both, fuelOnly},
        {"the ignition check's request lost once", BOX_TARGET_IGNITION, BoxFault::LostRequest, 1, both, fuelOnly},
        {"the fuel check never answered", BOX_TARGET_FUEL, BoxFault::NoReply, -1,
         {Side::Kept, Side::Loaded, {kFuelNotRead}}, {Side::Kept, Side::Kept, {kFuelNotRead}}},
        {"the fuel check's request never arrives", BOX_TARGET_FUEL, BoxFault::LostRequest, -1,
         {Side::Kept, Side::Loaded, {kFuelNotRead}}, {Side::Kept, Side::Kept, {kFuelNotRead}}},
        {"the ignition check never answered", BOX_TARGET_IGNITION, BoxFault::NoReply, -1,
         {Side::Loaded, Side::Kept, {kIgnitionNotRead}}, {Side::Loaded, Side::Kept, {kIgnitionNotRead}}},
        {"the ignition check's reply always cut short", BOX_TARGET_IGNITION, BoxFault::ShortReply, -1,
         {Side::Loaded, Side::Kept, {kIgnitionNotRead}}, {Side::Loaded, Side::Kept, {kIgnitionNotRead}}},
    };
    for (const double roundTrip : kOperationRoundTrips) {
        for (const bool onlyFuel : {false, true}) {
            for (const Row& row : rows) {
                SCOPED_TRACE(std::string(onlyFuel ? "only the fuel ECU fitted: " : "both ECUs running: ") + row.name +
                             ", " + SimulatedBox_RoundTripName(roundTrip));
                SimulatedBoxServices car;
                car.box.SetRoundTrip(roundTrip);
                InstallUserAtTheCar(car);
                FitPEMs(car);
                car.box.PEM(2).present = !onlyFuel;
                RunningECUs(car);
                ExpectLoadFromPEM(
                    car,
                    [&] {
                        // The first row has no fault, and its check value of 0 must not be turned
                        // into one.
                        if (row.check != 0)
                            car.box.InjectFault(Bytes({BOX_CMD_CHECK_ECU, row.check}), row.fault, row.times);
                    },
                    onlyFuel ? row.onlyFuelFitted : row.bothRunning, false);
                for (const uint8_t ecu : {BOX_TARGET_FUEL, BOX_TARGET_IGNITION}) {
                    // The ECU without a fault is asked once. A fault that strikes once costs one
                    // repeat, so two questions; one that lasts uses up every attempt allowed.
                    const int asked = ecu != row.check ? 1 : row.times < 0 ? COMMS_QUESTION_ATTEMPTS : 2;
                    EXPECT_EQ(car.box.CountRequests(Bytes({BOX_CMD_CHECK_ECU, ecu})), asked) << ecu;
                }
            }
        }
    }
}

// An answer that comes late, to a running check or to the EPROM tab's
// version question asked as the first image opens, is never taken for
// another request's: each image is its PEM's, byte for byte. Within the
// time an answer can come late the next request waits for it; one later
// still, come in the middle of a download, makes the download read the PEM
// again.
TEST_F(LoadingFromPEM, ALateAnswerNeverPutsIntoAnImageBytesItsPEMDoesNotHold) {
    struct Row {
        const char* name;
        QByteArray request;
        int readAgain;
    };
    const Row rows[] = {
        {"the fuel check", Bytes({BOX_CMD_CHECK_ECU, BOX_TARGET_FUEL}), 1},
        {"the ignition check", Bytes({BOX_CMD_CHECK_ECU, BOX_TARGET_IGNITION}), 1},
    };
    for (const double roundTrip : {0.0, 0.002, 0.003, 0.015}) {
        for (const Row& row : rows) {
            // The longest delay is meant for the read itself: a running PEM takes about 33
            // seconds, so an answer 20 seconds late arrives while a download is under way.
            for (const double late : {0.3, 1.5, 20.0}) {
                SCOPED_TRACE(QString("%1 answered %2 s late, round trip %3 s").arg(row.name).arg(late).arg(roundTrip)
                                 .toStdString());
                SimulatedBoxServices car;
                InstallUserAtTheCar(car);
                FitPEMs(car);
                RunningECUs(car);
                car.box.SetRoundTrip(roundTrip);
                // A repeated read is allowed for only when the answer comes later than the program
                // waits for late ones. Within that time the next request is held back and the
                // download is undisturbed, so the normal time limit applies.
                ExpectLoadFromPEM(
                    car, [&] { car.box.InjectFault(row.request, BoxFault::LateReply, 1, late); },
                    {Side::Loaded, Side::Loaded, {}, late > COMMS_LATE_REPLY_SECONDS ? row.readAgain : 0}, false);
                // At least one and not exactly one, because a question whose answer is late may be
                // asked again.
                EXPECT_GE(car.box.CountRequests(row.request), 1) << "the late question was asked";
            }
        }
    }
}

// The same for the EPROM tab's version question, asked as the program with
// no image yet opens its tabs for the first image loaded from a PEM.
TEST_F(LoadingFromPEM, ALateVersionAnswerNeverPutsIntoAnImageBytesItsPEMDoesNotHold) {
    const QByteArray version(1, char(BOX_CMD_VERSION));
    for (const double roundTrip : {0.0, 0.002, 0.003, 0.015}) {
        for (const double late : {0.3, 1.5, 20.0}) {
            SCOPED_TRACE(QString("answered %1 s late, round trip %2 s").arg(late).arg(roundTrip).toStdString());
            SimulatedBoxServices car;
            InstallUserAtTheCar(car);
            FitPEMs(car);
            RunningECUs(car);
            car.box.SetRoundTrip(roundTrip);
            // No image is loaded here, unlike in ExpectLoadFromPEM, so that the tabs open, and the
            // version is asked, during the menu command.
            main = Main(GUI_NewTabForm);
            car.prompter.Clear();
            // Start-up may have asked the version already. Only a count above this one proves that
            // the command asked it too.
            const int asked = car.box.CountRequests(version);
            car.box.InjectFault(version, BoxFault::LateReply, 1, late);

            main->mnuFileDownload->trigger();

            // Without this check the test would also pass if no version question, and so no late
            // answer, had occurred during the download.
            EXPECT_GT(car.box.CountRequests(version), asked) << "the tab asked its version";
            EXPECT_TRUE(car.prompter.Messages().empty()) << car.prompter.Texts().join(" | ").toStdString();
            // The program began without images, so a failed load leaves null pointers that the
            // lines below would dereference.
            ASSERT_TRUE(Module1_FuelEPROM && Module1_IgnitionEPROM);
            EXPECT_EQ(Module1_FuelEPROM->GetImage(), car.box.PEM(1).content);
            EXPECT_EQ(Module1_IgnitionEPROM->GetImage(), car.box.PEM(2).content);
            EXPECT_FALSE(car.box.PemHeld(1) || car.box.PemHeld(2));
            main.reset();
        }
    }
}

// An image is replaced only by what was read from its PEM, from the running
// ECU or at ignition-on; a read that fails is told.
TEST_F(LoadingFromPEM, AnImageIsReplacedOnlyByWhatItsPEMGave) {
    struct Row {
        const char* name;
        bool running;  // both ECUs run; otherwise the user switches the ignition on when asked
        std::function<void(SimulatedBox&)> fault;
        PEMLoadExpected expected;
    };
    const Row rows[] = {
        {"the running fuel PEM does not answer its read", true,
         [](SimulatedBox& box) {
             // The fault names the fuel ECU as well as the command, so the ignition PEM can still
             // be read and its image must arrive.
             box.InjectFault(Bytes({BOX_CMD_READ_RUNNING_PEM, BOX_TARGET_FUEL}), BoxFault::NoReply, -1);
         },
         {Side::Kept, Side::Loaded,
          {"Error: Failed to load EPROM image: Failed to connect to LH ECU. Check settings in Tools -> Options."}}},
        {"at ignition-on, every answer given", false, [](SimulatedBox&) {}, {Side::Loaded, Side::Loaded, {}}},
        // Every select of its download lost its answer.
        {"at ignition-on, the fuel PEM cannot be selected", false,
         [](SimulatedBox& box) {
             box.InjectFault(Bytes({BOX_CMD_SELECT_PEM, BOX_TARGET_FUEL}), BoxFault::NoReply, COMMS_CONFIRM_ATTEMPTS);
         },
         {Side::Kept, Side::Loaded, {"Brightmoor: Failed to connect LH ECU"}}},
        {"at ignition-on, the fuel PEM's download breaks off", false,
         [](SimulatedBox& box) {
             // The counter is shared because the handler runs long after this lambda has returned.
             auto blocks = std::make_shared<int>(0);
             box.OnRequest(Bytes({BOX_CMD_READ_PEM_BLOCK}), [&box, blocks] {
                 // Set off once, at the tenth block, so that part of the image has already been
                 // read when the answers stop: such a part must not replace the old image. The
                 // fault is limited to ten requests, which lets the ignition PEM be read
                 // afterwards.
                 if (++*blocks == 10) box.InjectFault(Bytes({BOX_CMD_READ_PEM_BLOCK}), BoxFault::NoReply, 10);
             });
         },
         {Side::Kept, Side::Loaded, {"Brightmoor: Lost connection to LH ECU"}}},
        // Both PEMs report while the polls go unanswered; the box, asked
        // once it ended the scan, holds them.
        {"at ignition-on, the scan polls lost until the wait ends", false,
         [](SimulatedBox& box) {
             // Counts only the ignition questions asked with the ignition on, and so measures how
             // far the program's wait has got rather than how long it has lasted.
             auto ignitionOnPolls = std::make_shared<int>(0);
             box.OnRequest(Bytes({BOX_CMD_IGNITION}), [&box, ignitionOnPolls] {
                 if (box.IgnitionOn()) ++*ignitionOnPolls;
             });
             // Each scan question gets its own lost answer until four ignition questions have been
             // counted. The finds are therefore not reported during the wait, and the program has
             // to learn of them from the box afterwards.
             box.OnRequest(Bytes({BOX_CMD_SCAN_RESULT}), [&box, ignitionOnPolls] {
                 if (box.IgnitionOn() && *ignitionOnPolls < 4)
                     box.InjectFault(Bytes({BOX_CMD_SCAN_RESULT}), BoxFault::NoReply);
             });
         },
         {Side::Loaded, Side::Loaded, {}}},
    };
    EachRowAtEachRoundTrip(rows, [&](const Row& row, double roundTrip) {
        SimulatedBoxServices car;
        car.box.SetRoundTrip(roundTrip);
        InstallUserAtTheCar(car);
        FitPEMs(car);
        if (row.running) RunningECUs(car);
        // The last argument follows from the row: with no ECU running the program must ask for the
        // ignition and scan once, with running ones it must do neither.
        ExpectLoadFromPEM(car, [&] { row.fault(car.box); }, row.expected, !row.running);
    });
}

// ---------------------------------------------------------------- recent files

TEST_F(Loading, TheRecentFilesMenuShowsTheStoredPathsLiterally) {
    struct Case {
        QStringList stored;
        QStringList captions;  // "" for a hidden item
    };
    // Qt takes a single & in a caption as the shortcut mark, so the one in "R&D" must be doubled
    // to be shown. The number belongs to the slot: with the third slot empty, the fourth is still
    // 4.
    const Case cases[] = {
        {{"/maps/a.bin", "", "", ""}, {"&1. /maps/a.bin", "", "", ""}},
        {{"/tunes/R&D/b.bin", "C:\\maps\\c.bin", "", "/d.bin"},
         {"&1. /tunes/R&&D/b.bin", "&2. C:\\maps\\c.bin", "", "&4. /d.bin"}},
        {{"", "", "", ""}, {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        // The settings count the slots from 1, the menu items from 0. They are written before the
        // start, as the menu takes its captions from them.
        for (int i = 0; i < 4; ++i) s.settings.SaveSetting("RecentFiles", QString::number(i + 1), c.stored[i]);
        frmMain& w = Start();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(w.mnuFileRecent[i]->isVisible(), !c.captions[i].isEmpty()) << i;
            if (!c.captions[i].isEmpty()) {
                EXPECT_EQ(w.mnuFileRecent[i]->text(), c.captions[i]);
            }
        }
        main.reset();
    }
}

TEST_F(Loading, OpeningAPathMovesItToTheTopOfTheMenu) {
    const QString a = WriteImage("a.bin", LH23Builder());
    const QString b = WriteImage("B.bin", EZKBuilder());
    s.settings.SaveSetting("RecentFiles", "1", a);
    // Differs from B.bin only in case. A comparison that ignored case would drop this entry when
    // B.bin is opened, and the lists below would be one path short.
    s.settings.SaveSetting("RecentFiles", "2", dir.filePath("b.bin"));  // another file on Linux
    frmMain& w = Start();
    s.prompter.QueueOpenFile(b);
    w.mnuFileOpen->trigger();
    // The opened file goes on top and the other two move down one place: a, b.bin becomes B.bin,
    // a, b.bin.
    EXPECT_EQ(RecentFiles_Read(), QStringList({b, a, dir.filePath("b.bin"), ""}));
    EXPECT_EQ(w.mnuFileRecent[0]->text(), "&1. " + b);
    EXPECT_TRUE(w.mnuFileRecent[2]->isVisible());
    EXPECT_FALSE(w.mnuFileRecent[3]->isVisible());
    w.mnuFileRecent[1]->trigger();  // a
    // The path is moved, not added again: `a` leaves the second place for the first, and the list
    // still has three entries.
    EXPECT_EQ(RecentFiles_Read(), QStringList({a, b, dir.filePath("b.bin"), ""}));
    EXPECT_EQ(Module1_FuelEPROM->GetFileName(), a);
}

TEST_F(Loading, ARecentSlotEmptiedMeanwhileAsksForAFile) {
    s.settings.SaveSetting("RecentFiles", "1", WriteImage("a.bin", LH23Builder()));
    s.settings.SaveSetting("RecentFiles", "2", dir.filePath("old.bin"));
    frmMain& w = Start();
    ASSERT_TRUE(w.mnuFileRecent[1]->isVisible());
    // The menu still shows the old caption, but the stored path is gone. The click must go by the
    // setting as it is now, and an empty path means that the user is asked for a file.
    s.settings.SaveSetting("RecentFiles", "2", "");  // another instance of the program emptied it
    const QString chosen = WriteImage("b.bin", EZKBuilder());
    s.prompter.QueueOpenFile(chosen);
    w.mnuFileRecent[1]->trigger();
    // Exactly one dialog, with the title used for loading: neither an error about the missing path
    // nor a try at the old file.
    EXPECT_EQ(s.prompter.FileDialogTitles(), QStringList({"Load EPROM image"}));
    EXPECT_EQ(Module1_IgnitionEPROM->GetFileName(), chosen);
    EXPECT_EQ(RecentFiles_Read().first(), chosen);
}

}  // namespace

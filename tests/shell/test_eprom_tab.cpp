// The "EPROM" tab page: the information on both images, the main window's
// title, and the box's state followed by the 2.5 s ping.

#include "device/box_protocol.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "image/eprom_code_change.h"
#include "image/pem_give_back.h"
#include "image/pem_partial_change.h"
#include "image/running_pem_port.h"
#include "shared/main_window_ref.h"
#include "shared/misc_resources.h"
#include "shell/file_open_source.h"
#include "shell/frm_tab_eprom.h"
#include "shell/tab_pages.h"
#include "shell_fixture.h"
#include "support/layout_checks.h"
#include "support/one_fault.h"
#include "support/ui_hold_meter.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QTimer>

namespace {

const QString kPEMOnly = "PEM (Programmable EPROM Module) only allowable";

std::shared_ptr<EPROM> Base(const char* name) {
    auto e = std::make_shared<EPROM>();
    e->LoadFromArray(Misc_LoadBaseImage(name));
    return e;
}

std::shared_ptr<EPROM> FromFile(const QString& path, const ImageBuilder& image, int32_t chip) {
    EXPECT_TRUE(ImageBuilder::WriteFile(path, image.ChipContent(chip)));
    auto e = std::make_shared<EPROM>();
    EXPECT_EQ(e->LoadFromFile(path), "");
    return e;
}

QStringList Fields(const frmTabEPROM& page) {
    QStringList out;
    for (QLabel* l : page.lblEPROMInfo) out << l->text();
    return out;
}

QColor TextColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// ---------------------------------------------------------------- image information

class EPROMTab : public ::testing::Test {
protected:
    EPROMTab() {
        EPROM_static_Reset();
        Module1_SetMainForm(&window);
    }
    ~EPROMTab() override {
        Module1_SetMainForm(nullptr);
        EPROM_static_Reset();
    }
    SimulatedBoxServices s;
    QWidget window;
    QTemporaryDir dir;
};

TEST_F(EPROMTab, TheInformationDescribesEachPairOfImages) {
    const QString lh = "K40 LH S4/GT/GTS";
    const QString ezk = "K40 EZK S4/GT/GTS";
    auto ezkOtherScaling = [] {
        auto e = Base("EZK_D-S4");
        EXPECT_TRUE(e->EZK_SetLoadSignalScaling(20));
        return e;
    };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<EPROM>()> fuel, ignition;
        QStringList fields;  // lblEPROMInfo 0..8
        QString title;
    };
    const QString fuelPath = dir.filePath("tune1.bin");
    const QString ignitionPath = dir.filePath("ign2.bin");
    const Case cases[] = {
        {"two empty images (start-up)", [] { return std::make_shared<EPROM>(); },
         [] { return std::make_shared<EPROM>(); },
         {"", "", "", "", "", "", "LH 2.3: " + kPEMOnly, "EZK: " + kPEMOnly, ""}, "Brightmoor"},
        {"no images at all", [] { return nullptr; }, [] { return nullptr; },
         {"", "", "", "", "", "", "LH 2.3: " + kPEMOnly, "EZK: " + kPEMOnly, ""}, "Brightmoor"},
        {"matching new images", [] { return Base("QVL_D"); }, [] { return Base("EZK_D-GT"); },
         {"", "", "", "", lh + " (Rev 8), Standard MAF sensor", ezk + " (Rev 9), GT maps, Standard MAF sensor", kPEMOnly,
          kPEMOnly, ""},
         "Brightmoor"},
        {"mismatched MAF types win over mismatched scalings", [] { return Base("QVL_D-RANGEMAF"); },
         [] { return Base("EZK_D-S4"); },
         {"", "", "", "", lh + " (Rev 8), RangeMAF sensor", ezk + " (Rev 9), S4 maps, Standard MAF sensor", kPEMOnly,
          kPEMOnly, "Warning! Mismatched LH and EZK PEM file types (RangeMAF vs. Standard MAF)"},
         "Brightmoor"},
        {"mismatched load scalings", [] { return Base("QVL_D"); }, ezkOtherScaling,
         {"", "", "", "", lh + " (Rev 8), Standard MAF sensor", ezk + " (Rev 9), S4 maps, Standard MAF sensor", kPEMOnly,
          kPEMOnly,
          "Warning! Mismatched EZK engine load axis settings between LH and EZK. Use the 'Ignition parameters' tab to "
          "correct the settings."},
         "Brightmoor"},
        {"images from files; revision 255 shows no revision",
         [&] { return FromFile(fuelPath, ImageBuilder().LH23().Byte(0x3FF6, 0x63), 65536); },
         [&] { return FromFile(ignitionPath, EZKBuilder(), 16384); },
         {fuelPath, ignitionPath, "27C512 EPROM binary (64 kB)", "27C128 EPROM binary (16 kB)", lh + ", TPS sensor",
          ezk + " (Rev 9), Standard MAF sensor", kPEMOnly, kPEMOnly,
          "Warning! Mismatched LH and EZK PEM file types (TPS vs. Standard MAF)"},
         "Brightmoor - tune1.bin - ign2.bin"},
        {"only an ignition image from a file", [] { return std::make_shared<EPROM>(); },
         [&] { return FromFile(ignitionPath, EZKBuilder(), 32768); },
         {"", ignitionPath, "", "27C256 EPROM binary (32 kB)", "", ezk + " (Rev 9), Standard MAF sensor",
          "LH 2.3: " + kPEMOnly, kPEMOnly, ""},
         "Brightmoor - ign2.bin"},
    };
    frmTabEPROM page;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Module1_FuelEPROM = c.fuel();
        Module1_IgnitionEPROM = c.ignition();
        page.UpdateEPROMInfo();
        EXPECT_EQ(Fields(page), c.fields);
        EXPECT_EQ(window.windowTitle(), c.title);
    }
}

// A PEM that may hold part of a change is named in its ECU's frame, below
// the ECU connection, with what to do before starting the engine: whatever
// image is open, since the mark is the PEM's. The marks come from the
// settings, where the program keeps them between runs: each case is a start.
TEST_F(EPROMTab, APEMThatMayHoldPartOfAChangeIsNamedInItsECUsFrame) {
    const QString fuelAgain =
        "The PEM of the LH (fuel) ECU may hold part of a change. Before starting the engine, load the image into it "
        "again: save it with File > Save LH (fuel) EPROM, then open the saved file with File > Open.";
    const QString ignitionAgain =
        "The PEM of the EZK (ignition) ECU may hold part of a change. Before starting the engine, load the image "
        "into it again: save it with File > Save EZK (ignition) EPROM, then open the saved file with File > Open.";
    const QString fuelAny = "The PEM of the LH (fuel) ECU may hold part of a change. Before starting the engine, "
                            "load an image into it with File > Open.";
    const QString ignitionAny = "The PEM of the EZK (ignition) ECU may hold part of a change. Before starting the "
                                "engine, load an image into it with File > Open.";
    struct Case {
        const char* name;
        bool images;
        QString fuelStored, ignitionStored;  // "PEMPartialChange" "LH23" and "EZK"; "-" for none
        QString fuelNote, ignitionNote;
    };
    const Case cases[] = {
        {"no marks", true, "-", "-", "", ""},
        {"the fuel PEM", true, "1", "-", fuelAgain, ""},
        {"the ignition PEM", true, "-", "1", "", ignitionAgain},
        {"both PEMs", true, "1", "1", fuelAgain, ignitionAgain},
        {"both PEMs, no image open (after a restart)", false, "1", "1", fuelAny, ignitionAny},
        {"stored values that are no mark", true, "0", "yes", "", ""},
    };
    frmTabEPROM page;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : {std::pair{"LH23", c.fuelStored}, {"EZK", c.ignitionStored}}) {
            if (value == "-")
                s.settings.DeleteSetting("PEMPartialChange", key);
            else
                s.settings.SaveSetting("PEMPartialChange", key, value);
        }
        PEMPartial_Reset();
        Module1_FuelEPROM = c.images ? Base("QVL_D") : std::make_shared<EPROM>();
        Module1_IgnitionEPROM = c.images ? Base("EZK_D-S4") : std::make_shared<EPROM>();
        page.UpdateEPROMInfo();
        for (const auto& [note, text] : {std::pair{page.lblPEMPartial[0], c.fuelNote}, {page.lblPEMPartial[1], c.ignitionNote}}) {
            SCOPED_TRACE(note->objectName().toStdString());
            EXPECT_EQ(note->text(), text);
            EXPECT_EQ(note->isVisibleTo(&page), !text.isEmpty());
        }
        EXPECT_EQ(Module1_FuelEPROM->PEMHoldsPartialChange(), c.images && !c.fuelNote.isEmpty());
        EXPECT_EQ(Module1_IgnitionEPROM->PEMHoldsPartialChange(), c.images && !c.ignitionNote.isEmpty());
    }
}

TEST_F(EPROMTab, TheTitleTakesWhatFollowsTheLastSlashOrBackslash) {
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    struct Case {
        QString path;
        const char* title;
    };
    const Case cases[] = {
        {dir.filePath("maps\\a.bin"), "Brightmoor - a.bin"},  // a backslash is a separator too
        {dir.filePath("R&D.bin"), "Brightmoor - R&D.bin"},
        {"plain.bin", "Brightmoor - plain.bin"},  // no separator: the whole path
    };
    for (const Case& c : cases) {
        const auto e = FromFile(c.path, LH23Builder(), 32768);
        ASSERT_EQ(e->GetFileName(), c.path);
        EXPECT_EQ(EPROMInfo_Describe(e.get(), nullptr).title, c.title);
        EXPECT_EQ(EPROMInfo_Describe(nullptr, e.get()).title, c.title);
    }
    QDir::setCurrent(cwd);
}

TEST_F(EPROMTab, ConnectionTexts) {
    EXPECT_EQ(frmTabEPROM::ConnectionText(0), "None");
    EXPECT_EQ(frmTabEPROM::ConnectionText(2), kPEMOnly);
    EXPECT_EQ(frmTabEPROM::ConnectionText(1), "???");
    EXPECT_EQ(frmTabEPROM::ConnectionText(-1), "???");
}

TEST_F(EPROMTab, ControlsCarryTheirNamesAndCaptions) {
    frmTabEPROM page;
    EXPECT_EQ(page.objectName(), "frmTabEPROM");
    ASSERT_NE(page.picTab, nullptr);
    EXPECT_EQ(page.picTab->objectName(), "picTab");
    EXPECT_EQ(page.picTab->property("Tag").toString(), "EPROM");
    EXPECT_EQ(page.fraFuelEPROM->title(), "Currently loaded fuel injection EPROM");
    EXPECT_EQ(page.fraDevice->title(), "Brightmoor device");
    EXPECT_EQ(page.fraIgnitionEPROM->title(), "Currently loaded ignition EPROM");
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(page.picTab->findChild<QLabel*>(QString("lblEPROMInfo_%1").arg(i)), page.lblEPROMInfo[i]);
    EXPECT_EQ(page.picTab->findChild<QLabel*>("lblEmulatorStatus"), page.lblEmulatorStatus);
    EXPECT_EQ(page.picTab->findChild<QLabel*>("lblEmulatorFirmware"), page.lblEmulatorFirmware);
    EXPECT_EQ(page.lblPort->text(), "USB");
    EXPECT_EQ(page.findChild<QTimer*>("tmrQuickPing"), page.tmrQuickPing);
    EXPECT_EQ(page.tmrQuickPing->interval(), 2500);
    EXPECT_FALSE(page.tmrQuickPing->isActive());
    for (QLabel* alarming : {page.lblEPROMInfo[8], page.lblPEMPartial[0], page.lblPEMPartial[1]}) {
        EXPECT_TRUE(alarming->font().bold());
        EXPECT_GT(TextColour(alarming).red(), 150);
        EXPECT_EQ(TextColour(alarming).green(), 0);
    }
    // The note on each PEM stands in its image's frame, below the rows, hidden until there is one.
    for (const auto& [frame, note] : {std::pair{page.fraFuelEPROM, page.lblPEMPartial[0]},
                                      {page.fraIgnitionEPROM, page.lblPEMPartial[1]}}) {
        SCOPED_TRACE(note->objectName().toStdString());
        EXPECT_EQ(note->parentWidget(), frame);
        EXPECT_EQ(frame->layout()->indexOf(note), frame->layout()->count() - 1);
        EXPECT_TRUE(note->wordWrap());
        EXPECT_FALSE(note->isVisibleTo(&page));
    }
    EXPECT_EQ(page.lblPEMPartial[0]->objectName(), "lblPEMPartial_0");
    EXPECT_EQ(page.lblPEMPartial[1]->objectName(), "lblPEMPartial_1");

    // Each frame holds its rows in order, caption beside field.
    auto rows = [](QGroupBox* frame) {
        QStringList out;
        for (QLabel* l : frame->findChildren<QLabel*>()) {
            if (QWidget* buddy = l->buddy()) out << l->text() + buddy->objectName();
        }
        return out;
    };
    EXPECT_EQ(rows(page.fraFuelEPROM), QStringList({"Type:lblEPROMInfo_4", "File name:lblEPROMInfo_0",
                                                    "File format:lblEPROMInfo_2", "ECU connection:lblEPROMInfo_6"}));
    EXPECT_EQ(rows(page.fraDevice), QStringList({"Port:lblPort", "Status:lblEmulatorStatus",
                                                 "Firmware version:lblEmulatorFirmware"}));
    EXPECT_EQ(rows(page.fraIgnitionEPROM), QStringList({"Type:lblEPROMInfo_5", "File name:lblEPROMInfo_1",
                                                        "File format:lblEPROMInfo_3", "ECU connection:lblEPROMInfo_7"}));
}

// ---------------------------------------------------------------- the box's state

class BoxStatus : public EPROMTab {
protected:
    // One tick of the timer, 2.5 s after the last.
    void Tick() {
        s.clock.Advance(2.5);
        page.tmrQuickPing_Timer();
    }
    QString Status() const { return page.lblEmulatorStatus->text(); }
    bool Red() const { return TextColour(page.lblEmulatorStatus) == QColor(255, 0, 0); }
    bool Black() const { return TextColour(page.lblEmulatorStatus) == QColor(0, 0, 0); }
    frmTabEPROM page;
};

TEST_F(BoxStatus, OpeningShowsTheBoxAndStartsThePing) {
    ASSERT_TRUE(Comms_Init());
    page.OpenTab();
    EXPECT_EQ(Status(), "Connected");
    EXPECT_TRUE(Black());
    EXPECT_EQ(page.lblEmulatorFirmware->text(), "6.004");
    EXPECT_EQ(page.ShownState(), "1");
    EXPECT_TRUE(page.tmrQuickPing->isActive());
    page.CloseTab();
    EXPECT_FALSE(page.tmrQuickPing->isActive());

    // A box that answers without a version.
    s.box.SetFirmwareVersion(QByteArray(8, '\0'));
    page.OpenTab();
    EXPECT_EQ(page.lblEmulatorFirmware->text(), "Unknown");
}

TEST_F(BoxStatus, OpeningReopensALinkThatDoesNotAnswer) {
    s.box.Unplug();
    page.OpenTab();
    EXPECT_EQ(Status(), "Not connected (or not powered)");
    EXPECT_TRUE(Red());
    EXPECT_EQ(page.lblEmulatorFirmware->text(), "");
    EXPECT_EQ(page.ShownState(), "0");
    page.CloseTab();

    s.box.Replug();
    s.clock.Advance(2);
    page.OpenTab();
    EXPECT_TRUE(Comms_IsConnected());
    EXPECT_EQ(Status(), "Connected");
}

TEST_F(BoxStatus, UnplugAndReplugShowWithinATickOrTwo) {
    ASSERT_TRUE(Comms_Init());
    page.OpenTab();
    s.box.Unplug();
    Tick();
    EXPECT_EQ(Status(), "Not connected (or not powered)");
    EXPECT_TRUE(Red());
    EXPECT_EQ(page.lblEmulatorFirmware->text(), "");
    EXPECT_FALSE(Comms_IsConnected()) << "a box that did not answer has its link closed";

    // While it stays away the labels are not rewritten.
    page.lblEmulatorStatus->setText("untouched");
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(Status(), "untouched");

    s.box.Replug();
    int ticks = 0;
    while (Status() != "Connected" && ticks < 5) {
        Tick();
        ++ticks;
    }
    EXPECT_LE(ticks, 2);
    EXPECT_EQ(Status(), "Connected");
    EXPECT_TRUE(Black());
    EXPECT_EQ(page.lblEmulatorFirmware->text(), "6.004");

    // A box that keeps answering keeps its labels untouched; opening rewrites them.
    page.lblEmulatorStatus->setText("untouched");
    Tick();
    EXPECT_EQ(Status(), "untouched");
    page.CloseTab();
    page.OpenTab();
    EXPECT_EQ(Status(), "Connected");
}

TEST_F(BoxStatus, ASilentBoxOnAnOpenLinkIsNotResponding) {
    ASSERT_TRUE(Comms_Init());
    page.OpenTab();
    s.box.InjectFault(QByteArray(1, char(BOX_CMD_PING)), BoxFault::NoReply, 1);
    EXPECT_FALSE(page.UpdateEmulatorStatus(false));
    EXPECT_EQ(Status(), "Not responding");
    EXPECT_TRUE(Red());
}

// Every text the box frame can show reads whole, and so do the long texts
// of the images beside it (their type and ECU connection, the notes on PEMs
// that may hold part of a change) and the warning below, in the page area
// of every main window from the smallest (800 x 600) to 1600 x 1000: the
// program opens at 1100 x 760, where the frames stand side by side with
// little room to spare.
TEST_F(BoxStatus, EveryStatusTextReadsWholeAtEveryWindowSize) {
    Module1_FuelEPROM = Base("QVL_D-RANGEMAF");
    Module1_IgnitionEPROM = Base("EZK_D-S4");
    ASSERT_TRUE(Comms_Init());
    struct State {
        const char* status;
        const char* firmware;
        std::function<void()> make;
    };
    const State states[] = {
        {"Connected", "6.004", [] {}},
        {"Connected", "10.12345", [this] { s.box.SetFirmwareVersion(QByteArray("10.12345")); }},
        {"Connected", "Unknown", [this] { s.box.SetFirmwareVersion(QByteArray(8, '\0')); }},
        {"Not responding", "",
         [this] { s.box.InjectFault(QByteArray(1, char(BOX_CMD_PING)), BoxFault::NoReply, 1); }},
        {"Not connected (or not powered)", "", [this] { s.box.Unplug(); }},
    };
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "both PEMs may hold part of a change" : "no PEM marked");
        PEMPartial_SetMarked(ECUTYPE_LH23, marked);
        PEMPartial_SetMarked(ECUTYPE_EZK, marked);
        page.UpdateEPROMInfo();
        ASSERT_FALSE(page.lblEPROMInfo[EPROMINFO_WARNING]->text().isEmpty());
        for (QLabel* note : page.lblPEMPartial) ASSERT_EQ(note->isVisibleTo(&page), marked);
        for (const State& state : states) {
            SCOPED_TRACE(state.status);
            page.OpenTab();
            state.make();
            page.UpdateEmulatorStatus(true);
            ASSERT_EQ(Status(), QLatin1String(state.status));
            ASSERT_EQ(page.lblEmulatorFirmware->text(), QLatin1String(state.firmware));
            for (const QSize window : Layout_WindowSizes()) {
                SCOPED_TRACE(QStringLiteral("%1x%2").arg(window.width()).arg(window.height()).toStdString());
                // The page area of that main window, as the tab host places the page.
                const QSize area = Layout_PageArea(window);
                page.setFixedSize(area);
                page.picTab->setGeometry(QRect(QPoint(0, 0), area));
                QApplication::processEvents();
                Layout_ExpectTextsWhole(page.picTab);
                // As the fields draw them: a field that shortens its text offers the whole as its tool tip.
                for (QLabel* field : page.picTab->findChildren<QLabel*>()) {
                    field->repaint();
                    EXPECT_EQ(field->toolTip(), QString()) << field->objectName().toStdString();
                }
                Layout_ExpectFramesApart(page.picTab);
                for (const QWidget* w : {static_cast<QWidget*>(page.fraFuelEPROM), static_cast<QWidget*>(page.fraDevice),
                                         static_cast<QWidget*>(page.fraIgnitionEPROM),
                                         static_cast<QWidget*>(page.lblEPROMInfo[EPROMINFO_WARNING])})
                    EXPECT_TRUE(page.picTab->rect().contains(w->geometry())) << w->objectName().toStdString();
            }
            page.CloseTab();
            s.box.Replug();
            s.box.SetFirmwareVersion(QByteArray("6.004"));
            s.clock.Advance(2);
            ASSERT_TRUE(Comms_Init());
        }
    }
}

TEST_F(BoxStatus, TicksLeaveTheBoxAloneDuringALongOperation) {
    ASSERT_TRUE(Comms_Init());
    page.OpenTab();
    s.box.ClearJournal();
    const int opens = s.box.OpenAttempts();
    {
        LongBoxOperationGuard upload;
        s.box.Unplug();
        Tick();
        Tick();
        page.CloseTab();
        page.OpenTab();  // the tab set rebuilt by a PEM download
        EXPECT_TRUE(s.box.Journal().empty());
        EXPECT_EQ(Status(), "Connected");
        EXPECT_EQ(s.box.OpenAttempts(), opens);
    }
    Tick();
    EXPECT_TRUE(Red());
}

// The version question of a box that answers the pings, faulted at the
// opening's questions (and at the ticks' after them): the opening asks up to
// COMMS_QUESTION_ATTEMPTS times, then each tick asks once more until the
// version comes, and no more once it has.
class LateVersion : public BoxStatus {
protected:
    const QByteArray kVersion = QByteArray(1, char(BOX_CMD_VERSION));
    struct Seen {
        QStringList shown;   // the firmware field after the opening and after each tick
        QList<int> asked;    // version questions at the opening and at each tick
        QList<double> took;  // fake seconds each tick took
        bool connected = true;  // "Connected" in black throughout
    };
    // Opens the page on a box with firmware 6.000 whose next `times` version
    // questions get `fault` (times < 0: every one), and ticks `ticks` times.
    Seen OpenAndTick(BoxFault fault, int times, int ticks) {
        s.box.ClearFaults();
        s.box.SetFirmwareVersion(QByteArray("6.000\0\0\0", 8));
        if (times != 0) s.box.InjectFault(kVersion, fault, times);
        Seen seen;
        auto note = [&](int askedBefore) {
            seen.shown << page.lblEmulatorFirmware->text();
            seen.asked << s.box.CountRequests(kVersion) - askedBefore;
            seen.connected = seen.connected && Status() == "Connected" && Black();
        };
        const int askedBefore = s.box.CountRequests(kVersion);
        page.OpenTab();
        note(askedBefore);
        for (int tick = 0; tick < ticks; ++tick) {
            const int asked = s.box.CountRequests(kVersion);
            s.clock.Advance(2.5);
            const double start = s.clock.Elapsed();
            page.tmrQuickPing_Timer();
            seen.took << s.clock.Elapsed() - start;
            note(asked);
        }
        page.CloseTab();
        return seen;
    }
    void SetUp() override { ASSERT_TRUE(Comms_Init()); }
};

TEST_F(LateVersion, AVersionThatComesLateShowsAtTheTickItComes) {
    const QString v = "6.000", unknown = "Unknown";
    const int opening = COMMS_QUESTION_ATTEMPTS;
    struct Case {
        const char* name;
        BoxFault fault;
        int times;  // faulted version questions, from the first on
        QStringList shown;
        QList<int> asked;
    };
    const Case cases[] = {
        {"control: every reply comes", BoxFault::NoReply, 0, {v, v, v, v, v}, {1, 0, 0, 0, 0}},
        {"reply lost at the first question", BoxFault::NoReply, 1, {v, v, v, v, v}, {2, 0, 0, 0, 0}},
        // A reply cut short is no answer, even where only padding is cut off.
        {"reply cut short at the first question", BoxFault::ShortReply, 1, {v, v, v, v, v}, {2, 0, 0, 0, 0}},
        {"request lost at the first question", BoxFault::LostRequest, 1, {v, v, v, v, v}, {2, 0, 0, 0, 0}},
        // A tick while the last question's answer may still come leaves the
        // box alone (the ticks come 2.5 s apart).
        {"replies lost at every question of the opening", BoxFault::NoReply, opening, {unknown, unknown, v, v, v},
         {opening, 0, 1, 0, 0}},
        {"requests lost at every question of the opening", BoxFault::LostRequest, opening,
         {unknown, unknown, v, v, v}, {opening, 0, 1, 0, 0}},
        {"replies lost at the opening and the first tick that asks", BoxFault::NoReply, opening + 1,
         {unknown, unknown, unknown, unknown, v}, {opening, 0, 1, 0, 1}},
        {"requests lost at the opening and the first tick that asks", BoxFault::LostRequest, opening + 1,
         {unknown, unknown, unknown, unknown, v}, {opening, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen seen = OpenAndTick(c.fault, c.times, 4);
        EXPECT_EQ(seen.shown, c.shown);
        EXPECT_EQ(seen.asked, c.asked);
        EXPECT_TRUE(seen.connected);
    }
}

// A box that answers the pings but never the version: "Unknown" stays, and
// a tick asks once at most, so that it holds the user-interface thread for
// one quick ping and one reply time; a tick while the last question's
// answer may still come, and every tick during a long box operation, asks
// nothing.
TEST_F(LateVersion, AVersionThatNeverComesCostsOneQuestionATick) {
    const int opening = COMMS_QUESTION_ATTEMPTS;
    for (const BoxFault fault : {BoxFault::NoReply, BoxFault::LostRequest}) {
        SCOPED_TRACE(fault == BoxFault::NoReply ? "every reply lost" : "every request lost");
        const Seen seen = OpenAndTick(fault, -1, 4);
        EXPECT_EQ(seen.shown, QStringList({"Unknown", "Unknown", "Unknown", "Unknown", "Unknown"}));
        EXPECT_EQ(seen.asked, QList<int>({opening, 0, 1, 0, 1}));
        EXPECT_TRUE(seen.connected);
        // At most a quick ping's 0.1 s and one reply time (0.2 s), with a little to spare.
        for (const double took : seen.took) EXPECT_LE(took, 0.1 + 0.2 + 0.01);

        page.OpenTab();
        s.box.ClearJournal();
        {
            LongBoxOperationGuard upload;
            Tick();
            Tick();
        }
        EXPECT_TRUE(s.box.Journal().empty());
        EXPECT_EQ(page.lblEmulatorFirmware->text(), "Unknown");
        page.CloseTab();
    }
}

// ---------------------------------------------------------------- in the program

using EPROMPage = ShellTest;

TEST_F(EPROMPage, TheProgramsPageFollowsTheLoadsAndTheTabs) {
    main = Main(GUI_NewTabForm);
    frmMain& w = *main;
    auto* page = dynamic_cast<frmTabEPROM*>(w.GUI().Page(TAB_EPROM));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GUI_EPROMStatusPage(), page);
    EXPECT_TRUE(page->tmrQuickPing->isActive());
    EXPECT_EQ(page->lblEmulatorStatus->text(), "Connected");
    EXPECT_EQ(w.windowTitle(), "Brightmoor");

    const QString path = WriteImage("tune1.bin", LH23Builder());
    w.FileOpen(path);
    EXPECT_EQ(page->lblEPROMInfo[0]->text(), path);
    EXPECT_EQ(page->lblEPROMInfo[4]->text(), "K40 LH S4/GT/GTS (Rev 8), Standard MAF sensor");
    EXPECT_EQ(w.windowTitle(), "Brightmoor - tune1.bin");

    w.GUI().SelectTab(1);
    EXPECT_FALSE(page->tmrQuickPing->isActive());
    w.SelectFirstTab();
    EXPECT_TRUE(page->tmrQuickPing->isActive());
    w.close();
    EXPECT_EQ(GUI_EPROMStatusPage(), nullptr);
}

// The frames keep their places whatever they show: no image, the images the
// user opens through File > Open, a box that goes away. Only the window's
// size moves them.
TEST_F(EPROMPage, TheFramesKeepTheirPlacesWhateverTheyShow) {
    main = Main(GUI_NewTabForm);
    frmMain& w = *main;
    auto* page = dynamic_cast<frmTabEPROM*>(w.GUI().Page(TAB_EPROM));
    ASSERT_NE(page, nullptr);
    const QString fuel = WriteImage("a tune with a rather long name of its own.bin", LH23Builder());
    const QString ignition = WriteImage("ignition.bin", EZKBuilder());
    for (const QSize size : {QSize(800, 600), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        w.resize(size);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w)) GTEST_SKIP() << "the window cannot be made active here";
        QApplication::processEvents();
        const auto places = [page] {
            return QList<QRect>{page->fraFuelEPROM->geometry(), page->fraIgnitionEPROM->geometry(),
                                page->fraDevice->geometry()};
        };
        const QList<QRect> empty = places();
        for (const QRect& frame : empty) EXPECT_TRUE(page->picTab->rect().contains(frame));

        // File > Open by its shortcut, twice.
        for (const QString& path : {fuel, ignition}) {
            s.prompter.QueueOpenFile(path);
            QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
            QApplication::processEvents();
            EXPECT_EQ(places(), empty) << path.toStdString();
        }
        EXPECT_FALSE(page->lblEPROMInfo[0]->text().isEmpty());

        // The box goes away: the status says so, the frames stay.
        s.box.Unplug();
        page->tmrQuickPing_Timer();
        EXPECT_EQ(page->lblEmulatorStatus->text(), QStringLiteral("Not connected (or not powered)"));
        QApplication::processEvents();
        EXPECT_EQ(places(), empty);
        s.box.Replug();
        page->tmrQuickPing_Timer();
    }
    w.close();
}

// ---------------------------------------------------------------- a PEM that may hold part of a change

const QByteArray kWriteRunningPEM(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM));
// The upload's writes of blocks 39 (0x09C0) and 41 (0x0A40), address low byte first.
const QByteArray kWriteBlock39 = QByteArray::fromHex("91C009");
const QByteArray kWriteBlock41 = QByteArray::fromHex("91400A");

class PEMMark : public ShellTest {
protected:
    frmTabEPROM* EPROMPage() const { return dynamic_cast<frmTabEPROM*>(main->GUI().Page(TAB_EPROM)); }
    // The note on the PEM of the fuel-injection (0) or ignition (1) ECU as the user sees it: "" when not shown.
    QString Note(int pem) const {
        frmTabEPROM* page = EPROMPage();
        if (!page) return "no page";
        QLabel* note = page->lblPEMPartial[static_cast<size_t>(pem)];
        return note->isVisibleTo(page) ? note->text() : QString();
    }
    QString Stored(const char* key) const {
        return s.settings.Has("PEMPartialChange", key) ? s.settings.Value("PEMPartialChange", key) : "-";
    }
    // The program closed and started again on the same settings and box.
    void Restart() {
        main->close();
        main.reset();
        EPROM_static_Reset();
        RunningPEMPort_Reset();
        main = Main(GUI_NewTabForm);
    }
    // File > Open of an image file.
    void Open(const QString& path) {
        s.prompter.QueueOpenFile(path);
        main->mnuFileOpen->trigger();
    }
};

const QString kFuelNoteWithImage =
    "The PEM of the LH (fuel) ECU may hold part of a change. Before starting the engine, load the image into it "
    "again: save it with File > Save LH (fuel) EPROM, then open the saved file with File > Open.";
const QString kFuelNoteNoImage = "The PEM of the LH (fuel) ECU may hold part of a change. Before starting the "
                                 "engine, load an image into it with File > Open.";
const QString kIgnitionNoteNoImage = "The PEM of the EZK (ignition) ECU may hold part of a change. Before starting "
                                     "the engine, load an image into it with File > Open.";

// A change that fails while the EPROM page is up: the note is there at once,
// kept in the settings, and there again after the program is started anew.
TEST_F(PEMMark, AFailedChangeShowsAtOnceAndAgainAfterARestart) {
    StartOnTheCar("EPROM");
    ASSERT_NE(EPROMPage(), nullptr);
    EXPECT_EQ(Note(0), "");
    EXPECT_EQ(Note(1), "");

    // The box goes for good at the change's first write: nothing it wrote can be confirmed as put back.
    s.box.InjectFault(kWriteRunningPEM, BoxFault::Unplug, 1, 0);
    EXPECT_FALSE(Module1_FuelEPROM->LH23_EnableFixedISVPW(true));
    ASSERT_TRUE(Module1_FuelEPROM->PEMHoldsPartialChange());
    EXPECT_EQ(Note(0), kFuelNoteWithImage);
    EXPECT_EQ(Note(1), "");
    EXPECT_EQ(Stored("LH23"), "1");
    EXPECT_EQ(Stored("EZK"), "-");

    s.box.Replug();
    s.clock.Advance(2);
    Restart();
    EXPECT_EQ(Note(0), kFuelNoteNoImage);
    EXPECT_EQ(Note(1), "");
    EXPECT_EQ(Stored("LH23"), "1");
}

// Only an upload into that PEM whose every block read back as sent clears
// its mark: not a download from it, not an upload that failed its check,
// and not an upload into the other PEM.
TEST_F(PEMMark, OnlyAWholeCheckedUploadIntoThatPEMClearsItsMark) {
    s.settings.SaveSetting("PEMPartialChange", "LH23", "1");
    s.settings.SaveSetting("PEMPartialChange", "EZK", "1");
    s.box.PEM(1).content = Misc_LoadBaseImage(QStringLiteral("QVL_D"));
    s.box.PEM(2).content = Misc_LoadBaseImage(QStringLiteral("EZK_D-S4"));
    s.box.SetIgnition(true);
    s.clock.Advance(1.0);
    main = Main(GUI_NewTabForm);
    EXPECT_EQ(Note(0), kFuelNoteNoImage);
    EXPECT_EQ(Note(1), kIgnitionNoteNoImage);

    // Load from PEM: the images come from the PEMs, which are as they were.
    main->mnuFileDownload->trigger();
    ASSERT_EQ(Module1_FuelEPROM->GetECUType(), ECUTYPE_LH23);
    EXPECT_EQ(Note(0), kFuelNoteWithImage);
    EXPECT_EQ(Stored("LH23"), "1");

    // An upload whose block 41 the PEM does not keep, twice: Cancel at the offer to upload again.
    const QString tune = WriteImage("tune.bin", LH23Builder());
    s.box.InjectFault(kWriteBlock41, BoxFault::NotStored, 2);
    Open(tune);
    ASSERT_TRUE(s.prompter.Shown("The image read back from the PEM differs from the image sent"))
        << s.prompter.Texts().join("|").toStdString() << " / " << s.progress.Captions().join("|").toStdString();
    EXPECT_EQ(Note(0), kFuelNoteWithImage);
    EXPECT_EQ(Stored("LH23"), "1");

    // The same upload again, whole and checked.
    s.prompter.Clear();
    Open(tune);
    ASSERT_EQ(Module1_FuelEPROM->GetFileName(), tune);
    EXPECT_EQ(s.box.PEM(1).content.left(16384), Module1_FuelEPROM->GetImage());
    EXPECT_EQ(Note(0), "");
    EXPECT_EQ(Stored("LH23"), "-");
    EXPECT_FALSE(Module1_FuelEPROM->PEMHoldsPartialChange());
    // The other PEM keeps its mark.
    EXPECT_EQ(Stored("EZK"), "1");
    EXPECT_FALSE(Note(1).isEmpty());
    EXPECT_TRUE(Module1_IgnitionEPROM->PEMHoldsPartialChange());
}

// An upload cut at block 39 (its writes unanswered every try) and Cancel at
// the offer to upload again: the PEM holds blocks 0 to 38 of the new image
// and the old rest. It is marked, the note shows at once, and again after a
// restart, until an upload into it reads back whole.
TEST_F(PEMMark, AnUploadCutAtABlockIsMarkedAndShownAgainAfterARestart) {
    StartOnTheCar("EPROM");
    ASSERT_EQ(Note(0), "");
    const QByteArray before = s.box.PEM(1).content;
    const QString tune = WriteImage("tune.bin", LH23Builder().Byte(0x0100, 0x5A).Byte(0x3000, 0xA5));
    QString noteAtTheOffer = "not offered";
    s.prompter.OnMessage("Click Retry to upload the image again", [&] { noteAtTheOffer = Note(0); });
    s.box.InjectFault(kWriteBlock39, BoxFault::NoReply, 8);
    Open(tune);
    ASSERT_TRUE(s.prompter.Shown("Connection to ECU lost: the PEM now holds an incomplete image"))
        << s.prompter.Texts().join("|").toStdString();
    ASSERT_NE(static_cast<uint8_t>(before[0x0100]), 0x5A);
    ASSERT_NE(static_cast<uint8_t>(before[0x3000]), 0xA5);
    EXPECT_EQ(static_cast<uint8_t>(s.box.PEM(1).content[0x0100]), 0x5A) << "block 4 is new";
    EXPECT_EQ(s.box.PEM(1).content[0x3000], before[0x3000]) << "block 192 is old";
    EXPECT_NE(Module1_FuelEPROM->GetFileName(), tune) << "the image that did not go in is not taken";
    EXPECT_EQ(noteAtTheOffer, kFuelNoteWithImage);
    EXPECT_EQ(Note(0), kFuelNoteWithImage);
    EXPECT_EQ(Note(1), "");
    EXPECT_EQ(Stored("LH23"), "1");

    s.box.SetIgnition(true);
    s.clock.Advance(2);
    Restart();
    EXPECT_EQ(Note(0), kFuelNoteNoImage);
    EXPECT_EQ(Stored("LH23"), "1");

    // The same upload again, whole and checked, clears it.
    s.prompter.Clear();
    Open(tune);
    ASSERT_EQ(Module1_FuelEPROM->GetFileName(), tune) << s.prompter.Texts().join("|").toStdString();
    EXPECT_EQ(Note(0), "");
    EXPECT_EQ(Stored("LH23"), "-");
}

// Settings that cannot take the mark: the program keeps it for this run,
// the note shows at once, and the user is told at once, in so many words,
// that the mark lasts only until the program ends and what to do before
// starting the engine. After a restart nothing warns of it, as told.
TEST_F(PEMMark, AMarkTheSettingsDoNotTakeIsToldAtOnceAndShownUntilTheEnd) {
    StartOnTheCar("EPROM");
    s.settings.FailWrites("the folder /home/user/.config/Brightmoor is read-only");
    QString noteAtTheMessage = "no message";
    s.prompter.OnMessage("could not be saved in the settings", [&] { noteAtTheMessage = Note(0); });
    s.box.InjectFault(kWriteRunningPEM, BoxFault::Unplug, 1, 0);
    EXPECT_FALSE(Module1_FuelEPROM->LH23_EnableFixedISVPW(true));
    ASSERT_TRUE(Module1_FuelEPROM->PEMHoldsPartialChange());
    EXPECT_EQ(Note(0), kFuelNoteWithImage);
    EXPECT_EQ(noteAtTheMessage, kFuelNoteWithImage) << "the note is up behind the message";
    EXPECT_EQ(Stored("LH23"), "-");
    EXPECT_EQ(s.prompter.Texts().filter("could not be saved"),
              QStringList{"The PEM of the LH (fuel) ECU may hold part of a change, but this could not be saved in the "
                          "settings: the folder /home/user/.config/Brightmoor is read-only. The EPROM page shows it "
                          "only until the program ends: after a restart nothing will warn of it.\r\n\r\nBefore "
                          "starting the engine, load the image into that PEM again: save it with File > Save LH "
                          "(fuel) EPROM, then open the saved file with File > Open."});
    ASSERT_FALSE(s.prompter.Messages().empty());
    EXPECT_EQ(s.prompter.Messages().back().title, "Brightmoor");
    EXPECT_EQ(s.prompter.Messages().back().icon, MsgIcon::Exclamation);
    EXPECT_TRUE(CodeChange_UndoneText(Module1_FuelEPROM.get()).contains("may hold part of the change"));

    // Another page and back: the note stays for the whole run.
    main->GUI().SelectTab(1);
    main->SelectFirstTab();
    EXPECT_EQ(Note(0), kFuelNoteWithImage);

    s.box.Replug();
    s.clock.Advance(2);
    Restart();
    EXPECT_EQ(Note(0), "");
}

// ---------------------------------------------------------------- an ECU the box may keep from running

const QByteArray kScanEnd(1, static_cast<char>(BOX_CMD_END_SCAN));
const QByteArray kRelease(1, static_cast<char>(BOX_CMD_RELEASE_PEM));
const QString kFuelScanNote =
    "The Brightmoor device may still scan for this PEM and take it at every ignition-on: the ECU does not run, even "
    "after the ignition is switched off and on. Connect the device; this page ends the scan once it answers.";

class PEMGivenBack : public PEMMark {
protected:
    // The program on the car, the EPROM page up, and an upload of an image
    // through File > Open during which the box drops off the link for good
    // as the first request beginning with `prefix` goes out, which it never
    // takes.
    void UploadWhileTheBoxGoesAt(const QByteArray& prefix) {
        StartOnTheCar("EPROM");
        const QString tune = WriteImage("tune.bin", LH23Builder());
        s.box.InjectFault(prefix, BoxFault::Unplug, 1, 0);
        s.box.InjectFault(prefix, BoxFault::LostRequest);
        Open(tune);
    }
};

// The user switches the ignition off and on; the PEMs have booted a second later.
void SwitchIgnitionOffAndOn(SimulatedBox& box, FakeClock& clock) {
    box.SetIgnition(false);
    clock.Advance(1.0);
    box.SetIgnition(true);
    clock.Advance(1.0);
}

// The box drops off the link for good as the upload's scan end goes out,
// which it never takes: the scan goes on. The user is told, and the EPROM
// page shows it beside the fuel ECU, which does not run, whatever the
// ignition does, while the box is away; once the box is plugged in again
// and the page is opened, it ends the scan and gives the PEM back: the ECU
// runs, and the note goes.
TEST_F(PEMGivenBack, AScanTheBoxMayStillRunShowsUntilThePageEndsIt) {
    UploadWhileTheBoxGoesAt(kScanEnd);
    EXPECT_TRUE(s.prompter.Shown("Connect the Brightmoor device to the computer and open the EPROM page"))
        << s.prompter.Texts().join("|").toStdString();
    EXPECT_FALSE(s.prompter.Shown("Switch the ignition off and on again"));
    ASSERT_TRUE(s.box.ScanActive());
    EXPECT_EQ(Note(0), kFuelScanNote);
    EXPECT_EQ(Note(1), "");

    // Not enough while the box scans, and nothing changes while it is away.
    SwitchIgnitionOffAndOn(s.box, s.clock);
    EXPECT_FALSE(s.box.EcuRunning(1));
    s.clock.Advance(2.5);
    EPROMPage()->tmrQuickPing_Timer();
    EXPECT_EQ(Note(0), kFuelScanNote);

    // Plugged in again, the EPROM page opened.
    s.box.Replug();
    main->GUI().SelectTab(1);
    main->SelectFirstTab();
    EXPECT_FALSE(s.box.ScanActive());
    EXPECT_FALSE(s.box.PemHeld(1));
    EXPECT_TRUE(s.box.EcuRunning(1));
    EXPECT_EQ(Note(0), "");

    // And at the next ignition-on.
    SwitchIgnitionOffAndOn(s.box, s.clock);
    EXPECT_TRUE(s.box.EcuRunning(1));
    EXPECT_TRUE(s.box.EcuRunning(2));
}

// The longest notes the page can show, a partial change and a scan the box
// may still run on the fuel ECU's PEM, read whole beside the rest of the page
// in every size of the main window.
TEST_F(PEMGivenBack, TheNotesReadWholeInEveryWindowSize) {
    UploadWhileTheBoxGoesAt(kScanEnd);
    ASSERT_EQ(Note(0), kFuelScanNote);
    PEMPartial_SetMarked(ECUTYPE_LH23, true);
    PEMPartial_SetMarked(ECUTYPE_EZK, true);
    frmTabEPROM* page = EPROMPage();
    page->UpdateEPROMInfo();
    ASSERT_TRUE(Note(0).startsWith("The PEM of the LH (fuel) ECU may hold part of a change.")) << Note(0).toStdString();
    ASSERT_TRUE(Note(0).endsWith(kFuelScanNote));
    for (const QSize window : Layout_WindowSizes()) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(window.width()).arg(window.height()).toStdString());
        const QSize area = Layout_PageArea(window);
        page->setFixedSize(area);
        page->picTab->setGeometry(QRect(QPoint(0, 0), area));
        QApplication::processEvents();
        Layout_ExpectTextsWhole(page->picTab);
        Layout_ExpectFramesApart(page->picTab);
        for (const QWidget* w : {static_cast<QWidget*>(page->fraFuelEPROM), static_cast<QWidget*>(page->fraIgnitionEPROM)})
            EXPECT_TRUE(page->picTab->rect().contains(w->geometry())) << w->objectName().toStdString();
    }
}

// The tick of the EPROM page that sends what the box still owes (the scan
// end, the question whether it holds the PEM) never waits for the box: with
// one lost reply, one lost request or one late reply at each of its
// requests, it shows no wait and holds the thread no longer than a tick
// does, and a later tick settles what is owed: the scan ends, the box holds
// no PEM, the note goes.
TEST_F(PEMGivenBack, ATickSendingWhatIsOwedNeverWaitsForTheBox) {
    StartOnTheCar("EPROM");
    frmTabEPROM* page = EPROMPage();
    ASSERT_NE(page, nullptr);
    for (const double roundTrip : {SimulatedBox::kDefaultRoundTrip, 0.015}) {
        s.box.SetRoundTrip(roundTrip);
        // The ping, the scan end and the select that asks whether the box holds the PEM.
        EachOneFault(QString::fromStdString(SimulatedBox_RoundTripName(roundTrip)), 3, [&](int k, const OneFault& f) {
            // The box dropped off as an upload gave the fuel PEM back.
            s.box.Unplug();
            BoxHold hold{PEM_TARGET_FUEL, PEM_SCAN_FUEL};
            PEMGiveBack_Run(hold, nullptr);
            ASSERT_FALSE(PEMGiveBack_Owed().Empty());
            ASSERT_EQ(Note(0), kFuelScanNote);
            s.box.Replug();
            s.clock.Advance(2.5);
            OneFaultArming arming(s.box);
            arming.Arm(k, f);
            UiHoldMeter meter(s);
            EXPECT_LT(meter.Measure([&] { page->tmrQuickPing_Timer(); }), 0.5 + roundTrip);
            EXPECT_FALSE(meter.Shown()) << "a tick shows no wait";
            arming.Arm(0);
            for (int tick = 0; tick < 3 && !PEMGiveBack_Owed().Empty(); ++tick) {
                s.clock.Advance(COMMS_LATE_REPLY_SECONDS);
                page->tmrQuickPing_Timer();
            }
            EXPECT_TRUE(PEMGiveBack_Owed().Empty());
            EXPECT_FALSE(s.box.ScanActive());
            EXPECT_FALSE(s.box.PemHeld(1));
            EXPECT_EQ(Note(0), "");
        });
    }
}

// The same at a tick of the open page, the box plugged in again while it is up.
TEST_F(PEMGivenBack, APEMTheBoxMayStillHoldShowsUntilATickGivesItBack) {
    UploadWhileTheBoxGoesAt(kRelease);
    EXPECT_TRUE(s.prompter.Shown("Switch the ignition off and on again")) << s.prompter.Texts().join("|").toStdString();
    ASSERT_TRUE(s.box.PemHeld(1));
    EXPECT_EQ(Note(0), "The Brightmoor device may still hold this PEM: the ECU does not run. Switch the ignition off "
                       "and on before starting the engine; this page gives the PEM back once the device answers.");
    s.box.Replug();
    s.clock.Advance(2.5);
    EPROMPage()->tmrQuickPing_Timer();
    EXPECT_FALSE(s.box.PemHeld(1));
    EXPECT_TRUE(s.box.EcuRunning(1));
    EXPECT_EQ(Note(0), "");
}

}  // namespace

// The "Fuel testing" page as the tab host and the user work it: opened
// through OpenTab, ticking on the simulated box, its arrows, option buttons,
// check box and patch button clicked and its arrow pairs worked by keys; the
// fixed injection pulse width and the MAF signal filtering patch reaching the
// fuel PEM through the real link.

#include "device/box_protocol.h"
#include "image/eprom_code_change.h"
#include "image/eprom_maf_filter.h"
#include "image/running_pem_port.h"
#include "monitor/frm_tab_test_fuel.h"
#include "monitor_fixture.h"
#include "shared/misc_resources.h"
#include "shared/up_down_control.h"
#include "support/bytes.h"
#include "support/layout_checks.h"
#include "support/live_page_cases.h"
#include "support/round_trip_fixture.h"
#include "support/running_pem_writes.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr uint8_t kRpmByte = 80;  // 2000 rpm
const QByteArray kJump = QByteArray::fromHex("023A8000");
const QByteArray kStockHook = QByteArray::fromHex("C3E54795");

void RunTheEngine(SimulatedBox& box) {
    box.SetRam(1, 0x43, QByteArray(1, static_cast<char>(kRpmByte)));
    box.SetAnalog(0, 14700);  // 14.70 with Monitor_WidebandLaw
}

bool PageShowsNoData(const frmTabTestFuel& p) { return p.lblRPM->text() == "-" && p.lblAFR->text() == "-"; }

// The page for the live-page cases: the standard MAF base image, an engine at 2000 rpm.
struct TestFuelLivePage : MonitorLivePage<frmTabTestFuel> {
    static constexpr bool kRearms = false;
    static constexpr bool kRearmsWithoutRecord = false;
    static constexpr bool kControlsNeedList = true;
    explicit TestFuelLivePage(SimulatedBoxServices& services) {
        Module1_FuelEPROM = TestImage_Base("QVL_D");
        RunTheEngine(services.box);
        page = std::make_unique<frmTabTestFuel>();
    }
    void Tick() { page->tmrMonitor_Timer(); }
    QTimer* Timer() { return page->tmrMonitor; }
    QList<QWidget*> GatedControls() { return page->GrayOutList(); }
    QStringList LiveTexts() { return {page->lblRPM->text(), page->lblAFR->text()}; }
    bool ShowsNoData() { return PageShowsNoData(*page); }
};

using FuelWrite = RunningPemWrite;

class TestFuelPageTest : public MonitorPageTest<frmTabTestFuel, &frmTabTestFuel::tmrMonitor_Timer> {
protected:
    TestFuelPageTest() {
        RunningPEMPort_InstallLink();
        RunningPEMPort_Install([this](int32_t target, int32_t address, const QByteArray& bytes) {
            if (beforeWrite) beforeWrite(target);
            return Comms_WriteRunningPEM(static_cast<int16_t>(target), address, bytes);
        });
        Load(Misc_LoadBaseImage(QStringLiteral("QVL_D")));
        RunTheEngine(box);
        EPROM_static_SetLiveUpdate(true);
        NewPage();
    }
    ~TestFuelPageTest() override {
        page.reset();
        RunningPEMPort_Reset();
    }

    // A fresh page, on the screen.
    void NewPage() {
        page = std::make_unique<frmTabTestFuel>();
        page->resize(1000, 660);
        page->picTab->resize(1000, 660);
        page->show();
    }

    // The fuel image, also in the fuel PEM.
    void Load(const QByteArray& bytes) {
        image = std::make_shared<EPROM>();
        image->LoadFromArray(bytes);
        Module1_FuelEPROM = image;
        original = image->GetImage();
        box.PEM(1).content.replace(image->GetPEMOffset(), original.size(), original);
        box.ClearJournal();
        services.prompter.Clear();
    }
    QByteArray PEMImage() { return box.PEM(1).content.mid(image->GetPEMOffset(), original.size()); }

    // The writes the fuel PEM received, in order.
    std::vector<FuelWrite> Writes() const { return RunningPemWrites(box, BOX_TARGET_FUEL, image->GetPEMOffset()); }
    // The patch's writes with the parameter bytes `changes` (offset in the area, value).
    static std::vector<FuelWrite> PatchWrites(const QList<std::pair<int, int>>& changes = {}) {
        QByteArray block = MafFilter_LoadCode();
        block[3] = char(48);
        block[0x0C] = char(80);
        for (const auto& [offset, value] : changes) block[offset] = static_cast<char>(value);
        return {{0x3A80, block}, {0x088E, Bytes({0x00})}, {0x088D, Bytes({0x80})}, {0x088C, Bytes({0x3A})},
                {0x088B, Bytes({0x02})}};
    }

    // A click where the user aims: on a check box's or option button's
    // indicator at its left, in the middle of a push button.
    static void Click(QAbstractButton* b) {
        const bool indicator = qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, indicator ? QPoint(b->height() / 2, b->height() / 2) : b->rect().center());
    }
    static void Up(UpDownControl* ud, int times = 1) {
        for (int k = 0; k < times; ++k) QTest::mouseClick(ud->UpButton(), Qt::LeftButton);
    }
    static void Keys(UpDownControl* ud, Qt::Key key, int times) {
        ud->setFocus();
        for (int k = 0; k < times; ++k) QTest::keyClick(ud, key);
    }
    void ApplyPatch() {
        services.prompter.AnswerWhen("IRREVERSIBLE", MsgAnswer::Yes);
        Click(page->cmdMafFilteringPatch);
    }
    QStringList Messages() const {
        QStringList texts;
        for (const ShownMessage& m : services.prompter.Messages()) texts << m.text;
        return texts;
    }
    static bool AllEnabled(const QList<QWidget*>& widgets, bool enabled) {
        return std::all_of(widgets.begin(), widgets.end(), [enabled](QWidget* w) { return w->isEnabled() == enabled; });
    }
    QList<QWidget*> MafControls() const {
        QList<QWidget*> w;
        for (size_t i = 0; i < MAFFILTER_FILTERS; ++i) w << page->udMafFilter[i] << page->txtMafFilter[i];
        for (size_t i = 0; i < MAFFILTER_THRESHOLDS; ++i) w << page->udMafRpm[i] << page->txtMafRpm[i];
        return w;
    }
    QStringList MafTexts() const {
        return {page->txtMafFilter[0]->text(), page->txtMafRpm[0]->text(), page->txtMafFilter[1]->text(),
                page->txtMafRpm[1]->text(), page->txtMafFilter[2]->text()};
    }

    std::shared_ptr<EPROM> image;
    QByteArray original;
    std::function<void(int32_t target)> beforeWrite;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(TestFuel, LivePage, TestFuelLivePage);

// ---------------------------------------------------------------- the logic

TEST(TestFuelLogic, PulseWidthUnits) {
    // Halves go to the even neighbour.
    EXPECT_EQ(TestFuel_PulseWidthRaw(2), 38);
    EXPECT_EQ(TestFuel_PulseWidthRaw(6), 112);
    EXPECT_EQ(TestFuel_PulseWidthRaw(60), 1125);
    EXPECT_EQ(TestFuel_PulseWidthSteps(375), 20);
    EXPECT_EQ(TestFuel_PulseWidthSteps(5000), 267);
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(TestFuel_PulseWidthText(20), "1.00");
    EXPECT_EQ(TestFuel_PulseWidthText(200), "10.00");
    EXPECT_EQ(TestFuel_PulseWidthText(1), "0.05");
    EXPECT_EQ(TestFuel_IntervalText(1), "0.5");
    EXPECT_EQ(TestFuel_IntervalText(2), "1");
    EXPECT_EQ(TestFuel_IntervalText(3), "1.5");
    EXPECT_EQ(TestFuel_IntervalText(8), "4");
}

TEST(TestFuelLogic, ARecordShowsSpeedAndRatio) {
    Monitor_WidebandLaw();
    QLocale::setDefault(QLocale::c());
    struct Case {
        QByteArray record;
        const char* rpm;
        const char* afr;
    };
    const Case cases[] = {
        {QByteArray::fromHex("01283C39"), "1000", "14.65"},  // 0x393C = 14652
        {QByteArray::fromHex("00283C39"), "-", "-"},         // first byte 0: no data, whatever follows
        {QByteArray(), "-", "-"},
        {QByteArray::fromHex("0128"), "1000", "-"},        // a short record shows what it holds
        {QByteArray::fromHex("01000000"), "0", "-"},       // a ratio of 0 is no ratio
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.toHex().toStdString());
        const TestFuelView v = TestFuel_Decode(c.record);
        EXPECT_EQ(v.rpm, c.rpm);
        EXPECT_EQ(v.afr, c.afr);
    }
    AuxInputs_ResetState();
}

// ---------------------------------------------------------------- opening and the monitor

TEST_F(TestFuelPageTest, FirstOpeningShowsThePreparedRowsAndTheRunningEngine) {
    Open();
    // The three-entry list, sent by the opening tick.
    EXPECT_EQ(box.CountRequests("lc"), 1);
    EXPECT_EQ(box.LiveAddresses(), QByteArray::fromHex("11430B"));
    EXPECT_EQ(box.LiveSizes(), QByteArray::fromHex("010102"));
    EXPECT_EQ(page->lblRPM->text(), "2000");
    EXPECT_EQ(page->lblAFR->text(), "14.70");
    for (size_t i = 0; i < TESTFUEL_ROWS; ++i) {
        EXPECT_EQ(page->udFixedPW[i]->Value(), 20 * static_cast<int>(i + 1));
        EXPECT_EQ(page->txtPulseInterval[i]->text(), "1");
    }
    EXPECT_EQ(page->txtFixedPW[0]->text(), "1.00");
    EXPECT_EQ(page->txtFixedPW[3]->text(), "4.00");
    EXPECT_TRUE(page->radioFixedPWOption[0]->isChecked());
    EXPECT_FALSE(page->chkEnableFixedPW->isChecked());
    // Opening writes nothing.
    EXPECT_TRUE(Writes().empty());
    // A fixed 50 ms tick.
    EXPECT_TRUE(page->tmrMonitor->isActive());
    EXPECT_EQ(page->tmrMonitor->interval(), 50);
    box.SetRam(1, 0x43, QByteArray(1, char(40)));
    TickAfter(0.05);
    EXPECT_EQ(page->lblRPM->text(), "1000");
    EXPECT_EQ(page->tmrMonitor->interval(), 50);
    page->CloseTab();
    EXPECT_FALSE(page->tmrMonitor->isActive());
}

TEST_F(TestFuelPageTest, AnImageWithTheFixedPulseWidthOnShowsItInTheSelectedRow) {
    struct Case {
        int32_t raw, interval, steps;
        const char* text;
        const char* intervalText;
    };
    for (const Case c : {Case{375, 3, 20, "1.00", "1.5"}, Case{5000, 8, 200, "10.00", "4"}, Case{10, 0, 1, "0.05", "0.5"}}) {
        SCOPED_TRACE(c.raw);
        EPROM_static_SetLiveUpdate(false);
        QByteArray bytes = Misc_LoadBaseImage(QStringLiteral("QVL_D"));
        {
            EPROM e;
            e.LoadFromArray(bytes);
            ASSERT_TRUE(e.LH23_EnableFixedInjPW(true, c.raw, static_cast<uint8_t>(c.interval)));
            bytes = e.GetImage();
        }
        Load(bytes);
        EPROM_static_SetLiveUpdate(true);
        NewPage();
        Open();
        EXPECT_TRUE(page->chkEnableFixedPW->isChecked());
        EXPECT_EQ(page->udFixedPW[0]->Value(), c.steps);
        EXPECT_EQ(page->txtFixedPW[0]->text(), c.text);
        EXPECT_EQ(page->txtPulseInterval[0]->text(), c.intervalText);
        // The other rows keep their prepared values.
        EXPECT_EQ(page->udFixedPW[1]->Value(), 40);
        EXPECT_TRUE(Writes().empty());
        page->CloseTab();
    }
}

// ---------------------------------------------------------------- fixed pulse width, by the user's clicks and keys

TEST_F(TestFuelPageTest, TheFixedPulseWidthFollowsTheSelectedRow) {
    Open();
    // Row 2 chosen, then the box ticked: its 3 ms (1125) and interval 1.
    Click(page->radioFixedPWOption[2]);
    EXPECT_TRUE(Writes().empty()) << "not ticked: choosing a row writes nothing";
    Click(page->chkEnableFixedPW);
    ASSERT_TRUE(image->LH23_IsFixedInjPWEnabled());
    EXPECT_EQ(image->LH23_GetFixedInjPW(), 1125);
    EXPECT_EQ(image->LH23_GetFixedInjInterval(), 2);
    EXPECT_EQ(PEMImage(), image->GetImage());

    // The selected row's arrow: written at once (61 steps: 1143.75, 1144).
    Up(page->udFixedPW[2]);
    EXPECT_EQ(page->txtFixedPW[2]->text(), "3.05");
    EXPECT_EQ(image->LH23_GetFixedInjPW(), 1144);
    // Another row's value changes its text only ...
    box.ClearJournal();
    Up(page->udFixedPW[0], 2);
    Keys(page->udPulseInterval[0], Qt::Key_Up, 3);
    EXPECT_EQ(page->txtFixedPW[0]->text(), "1.10");
    EXPECT_EQ(page->txtPulseInterval[0]->text(), "2.5");
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(image->LH23_GetFixedInjPW(), 1144);
    // ... until the user chooses that row: its pulse width, then its interval.
    Click(page->radioFixedPWOption[0]);
    EXPECT_EQ(image->LH23_GetFixedInjPW(), 412);  // 22 steps: 412.5, to the even neighbour
    EXPECT_EQ(image->LH23_GetFixedInjInterval(), 5);
    EXPECT_EQ(PEMImage(), image->GetImage());
    // The keys on the selected row's interval write as the arrows do.
    Keys(page->udPulseInterval[0], Qt::Key_Down, 4);
    EXPECT_EQ(page->txtPulseInterval[0]->text(), "0.5");
    EXPECT_EQ(image->LH23_GetFixedInjInterval(), 1);

    // Clearing the box puts the standard code back, whatever the rows hold.
    Click(page->chkEnableFixedPW);
    EXPECT_FALSE(image->LH23_IsFixedInjPWEnabled());
    EXPECT_EQ(image->GetImage().mid(0x03DD, 6), QByteArray::fromHex("306C03206E2A"));
    EXPECT_EQ(image->LH23_GetFixedInjInterval(), 2);
    EXPECT_EQ(PEMImage(), image->GetImage());
    EXPECT_TRUE(services.prompter.Messages().empty());
    EXPECT_FALSE(services.progress.Busy());
    EXPECT_GE(services.progress.BusyChanges(), 2);

    // A later opening keeps the user's rows and choice.
    page->CloseTab();
    Open();
    EXPECT_TRUE(page->radioFixedPWOption[0]->isChecked());
    EXPECT_EQ(page->udFixedPW[0]->Value(), 22);
    EXPECT_EQ(page->udFixedPW[2]->Value(), 61);
}

// The page's code changes against a box that fails, answering after each of
// the round trips it may take.
using TestFuelPageFaults = AtRoundTrip<TestFuelPageTest>;

INSTANTIATE_TEST_SUITE_P(RoundTrips, TestFuelPageFaults, ::testing::ValuesIn(kOperationRoundTrips),
                         RoundTripParamNamer());

TEST_P(TestFuelPageFaults, ASwitchTheECUDoesNotConfirmIsUndoneAndSaidOnce) {
    Open();
    beforeWrite = [this](int32_t) {
        if (Writes().size() == 3)
            box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)), BoxFault::NoReply);
    };
    Click(page->chkEnableFixedPW);
    EXPECT_EQ(image->GetImage(), original);
    EXPECT_EQ(PEMImage(), original);
    ASSERT_EQ(Messages(), QStringList{QString::fromLatin1(TESTFUEL_MSG_WRITE_FAILED)});
    EXPECT_EQ(services.prompter.Messages()[0].title, "Error");
    // The page shows what the image holds: no fixed pulse width.
    EXPECT_FALSE(page->chkEnableFixedPW->isChecked());
}

// Everything on the page reaches the running ECU: with the ignition off the
// patch button and its parameters are grayed out with the test, and an image
// whose patch area holds other bytes keeps them disabled once it comes on.
TEST_F(TestFuelPageTest, WithoutTheIgnitionTheTestAndTheFilterAreGrayedOut) {
    for (const bool areaInUse : {false, true}) {
        SCOPED_TRACE(areaInUse);
        QByteArray bytes = Misc_LoadBaseImage(QStringLiteral("QVL_D"));
        if (areaInUse) bytes[0x3ADF] = 0;
        Load(bytes);
        NewPage();
        box.SetIgnition(false);
        services.clock.Advance(1.0);
        box.ClearJournal();
        Open();
        EXPECT_TRUE(AllEnabled(page->GrayOutList(), false));
        EXPECT_EQ(page->GrayOutList().size(), 34);
        EXPECT_TRUE(PageShowsNoData(*page));
        EXPECT_EQ(box.CountRequests("l"), 0);
        EXPECT_TRUE(AllEnabled(MafControls(), false));
        EXPECT_FALSE(page->cmdMafFilteringPatch->isEnabled());
        // Clicks and keys on the grayed controls change nothing.
        ApplyPatch();
        Up(page->udMafFilter[0], 2);
        Keys(page->udMafRpm[0], Qt::Key_Up, 2);
        EXPECT_TRUE(Messages().isEmpty());
        EXPECT_EQ(image->GetImage(), original);
        EXPECT_EQ(PEMImage(), original);

        box.SetIgnition(true);
        TickAfter(0.2);
        TickAfter(0.6);
        EXPECT_TRUE(page->cmdMafFilteringPatch->isEnabled());
        EXPECT_EQ(AllEnabled(MafControls(), true), !areaInUse);
        EXPECT_EQ(AllEnabled(MafControls(), false), areaInUse);
        page->CloseTab();
    }
}

// ---------------------------------------------------------------- MAF signal filtering

// Before it is added the page shows the values the patch starts with; what
// the user sets there goes into the image with it, also after the tab was
// left and opened again.
TEST_F(TestFuelPageTest, TheValuesSetBeforeThePatchGoInWithIt) {
    Open();
    EXPECT_EQ(page->MafState(), MafFilterState::Absent);
    EXPECT_EQ(page->lblMafFilterStatus->text(), TestFuel_MafFilterStatus(MafFilterState::Absent));
    EXPECT_EQ(MafTexts(), QStringList({"1", TestFuel_RpmCodeText(48), "1", TestFuel_RpmCodeText(80), "1"}));
    EXPECT_TRUE(AllEnabled(MafControls(), true));
    Keys(page->udMafFilter[0], Qt::Key_Up, 3);
    Up(page->udMafRpm[1], 10);
    QTest::mouseClick(page->udMafFilter[2]->DownButton(), Qt::LeftButton);
    const QStringList set{"4", TestFuel_RpmCodeText(48), "1", TestFuel_RpmCodeText(70), "0"};
    EXPECT_EQ(MafTexts(), set);
    EXPECT_EQ(image->GetImage(), original);
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(services.prompter.Messages().empty());

    page->CloseTab();
    Open();
    EXPECT_EQ(MafTexts(), set);

    ApplyPatch();
    EXPECT_EQ(Writes(), PatchWrites({{0x08, 4}, {0x0C, 70}, {0x15, 0}}));
    EXPECT_EQ(MafFilter_Check(image.get(), MafFilter_LoadCode()), MafFilterState::Present);
    EXPECT_EQ(page->MafState(), MafFilterState::Present);
    EXPECT_EQ(MafTexts(), set);
    EXPECT_EQ(PEMImage(), image->GetImage());

    // Another image without the patch starts again from the patch's values.
    Load(Misc_LoadBaseImage(QStringLiteral("QVL_D")));
    page->CloseTab();
    Open();
    EXPECT_EQ(MafTexts(), QStringList({"1", TestFuel_RpmCodeText(48), "1", TestFuel_RpmCodeText(80), "1"}));
}

// A parameter the running ECU does not take is put back in the image: image
// and ECU agree, the control shows that value, and the change can be made again.
TEST_P(TestFuelPageFaults, AParameterTheECUDoesNotTakeIsPutBack) {
    Open();
    ApplyPatch();
    ASSERT_EQ(page->MafState(), MafFilterState::Present);
    const QByteArray patched = image->GetImage();
    box.ClearJournal();
    services.prompter.Clear();
    beforeWrite = [this](int32_t) {
        if (Writes().empty())
            box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)), BoxFault::NoReply);
    };
    Up(page->udMafFilter[1]);
    beforeWrite = nullptr;
    EXPECT_EQ(Messages(), QStringList{QString::fromLatin1(TESTFUEL_MSG_WRITE_FAILED)});
    EXPECT_EQ(image->GetImage(), patched);
    EXPECT_EQ(PEMImage(), patched);
    EXPECT_EQ(page->txtMafFilter[1]->text(), "1");
    EXPECT_EQ(page->udMafFilter[1]->Value(), 1);

    Up(page->udMafFilter[1]);
    EXPECT_EQ(image->ReadByte(0x3A91), 2);
    EXPECT_EQ(PEMImage(), image->GetImage());
    EXPECT_EQ(page->txtMafFilter[1]->text(), "2");
    EXPECT_EQ(Messages().size(), 1);
}

TEST_F(TestFuelPageTest, ThePatchGoesInBlockFirstJumpLastAndItsParametersAreEdited) {
    Open();
    ApplyPatch();
    ASSERT_EQ(Messages(), QStringList{QString::fromLatin1(TESTFUEL_MSG_IRREVERSIBLE)});
    EXPECT_EQ(services.prompter.Messages()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(services.prompter.Messages()[0].title, "Brightmoor");
    EXPECT_EQ(Writes(), PatchWrites());
    EXPECT_EQ(PEMImage(), image->GetImage());
    EXPECT_EQ(MafFilter_Check(image.get(), MafFilter_LoadCode()), MafFilterState::Present);
    // The page was opened again from the image.
    EXPECT_EQ(page->MafState(), MafFilterState::Present);
    EXPECT_EQ(page->lblMafFilterStatus->text(), "MAF signal filtering is in use.");
    EXPECT_EQ(MafTexts(), QStringList({"1", TestFuel_RpmCodeText(48), "1", TestFuel_RpmCodeText(80), "1"}));
    EXPECT_EQ(page->udMafRpm[0]->Value(), -48);
    EXPECT_FALSE(Module1_TabOpening);
    EXPECT_FALSE(services.progress.Busy());

    // Once in, the patch is not put in again.
    box.ClearJournal();
    services.prompter.Clear();
    Click(page->cmdMafFilteringPatch);
    EXPECT_EQ(Messages(), QStringList{QString::fromLatin1(TESTFUEL_MSG_ALREADY_APPLIED)});
    EXPECT_EQ(services.prompter.Messages()[0].buttons, MsgButtons::OKOnly);
    EXPECT_TRUE(Writes().empty());

    // Every parameter change goes in at once: RPM #1 down to code 60 by
    // twelve presses, the band below RPM #2 unfiltered.
    Keys(page->udMafRpm[0], Qt::Key_Down, 12);
    EXPECT_EQ(image->ReadByte(0x3A83), 60);
    EXPECT_EQ(page->txtMafRpm[0]->text(), TestFuel_RpmCodeText(60));
    QTest::mouseClick(page->udMafFilter[2]->DownButton(), Qt::LeftButton);
    EXPECT_EQ(image->ReadByte(0x3A95), 0);
    ASSERT_EQ(Writes().size(), 13u);
    EXPECT_EQ(Writes().back(), (FuelWrite{0x3A95, Bytes({0})}));
    EXPECT_EQ(PEMImage(), image->GetImage());
}

TEST_F(TestFuelPageTest, AnsweringNoWritesNothing) {
    Open();
    services.prompter.AnswerWhen("IRREVERSIBLE", MsgAnswer::No);
    Click(page->cmdMafFilteringPatch);
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(image->GetImage(), original);
}

TEST_P(TestFuelPageFaults, AFailureAtEveryWriteOfThePatchLeavesImageAndPEMAsBefore) {
    const std::vector<FuelWrite> patch = PatchWrites();
    for (size_t failing = 0; failing < patch.size(); ++failing) {
        SCOPED_TRACE(failing);
        Load(Misc_LoadBaseImage(QStringLiteral("QVL_D")));
        NewPage();
        Open();
        beforeWrite = [this, failing](int32_t) {
            if (Writes().size() == failing)
                box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)), BoxFault::NoReply);
        };
        ApplyPatch();
        beforeWrite = nullptr;

        // The writes up to the failed one, then the old bytes back, newest first.
        EXPECT_EQ(Writes(), RunningPemWrites_Undone(patch, failing, original));
        EXPECT_EQ(image->GetImage(), original);
        EXPECT_FALSE(image->HasBeenModified());
        EXPECT_EQ(PEMImage(), original);
        ASSERT_FALSE(services.prompter.Messages().empty());
        EXPECT_EQ(Messages().last(),
                  "Failed to add MAF signal filtering: the Brightmoor device did not confirm a write to the EPROM "
                  "Module. The EPROM image and the PEM of the LH (fuel) ECU are as they were before the change. Make "
                  "sure the ignition is on and try again.");
        EXPECT_EQ(services.prompter.Messages().back().title, "Error");
        EXPECT_EQ(page->MafState(), MafFilterState::Absent);
        EXPECT_FALSE(services.progress.Busy());
    }
}

// The USB lost for good at the jump, after the block went in: the image
// goes back, the PEM keeps the block and cannot be read back, and the
// message names it instead of calling the image unchanged and leaving it there.
TEST_P(TestFuelPageFaults, APatchCutShortByALostBoxNamesThePEM) {
    Open();
    beforeWrite = [this](int32_t) {
        if (Writes().size() == 2)
            box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)), BoxFault::Unplug, 1, 0);
    };
    ApplyPatch();
    beforeWrite = nullptr;
    EXPECT_EQ(image->GetImage(), original);
    EXPECT_NE(PEMImage(), original);
    ASSERT_FALSE(services.prompter.Messages().empty());
    EXPECT_EQ(Messages().last(),
              QStringLiteral("Failed to add MAF signal filtering: the Brightmoor device did not confirm a write to the "
                             "EPROM Module. ") +
                  CodeChange_PartialText(image.get()));
    EXPECT_TRUE(Messages().last().contains("may hold part of the change"));
    EXPECT_FALSE(Messages().last().contains("try again"));
    EXPECT_EQ(page->MafState(), MafFilterState::Absent);
    EXPECT_FALSE(services.progress.Active());
}

// The same for a switch of the fixed pulse width: the page's usual words
// would let the user think only a setting is old.
TEST_P(TestFuelPageFaults, ASwitchCutShortByALostBoxNamesThePEM) {
    Open();
    beforeWrite = [this](int32_t) {
        if (Writes().size() == 4)
            box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)), BoxFault::Unplug, 1, 0);
    };
    Click(page->chkEnableFixedPW);
    beforeWrite = nullptr;
    EXPECT_EQ(image->GetImage(), original);
    EXPECT_NE(PEMImage(), original);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0], QString::fromLatin1(CODECHANGE_MSG_EDIT_FAILED) + " " + CodeChange_PartialText(image.get()));
    EXPECT_FALSE(page->chkEnableFixedPW->isChecked());
}

TEST_F(TestFuelPageTest, AnAreaHoldingOtherBytesIsLeftAlone) {
    // One byte at the end of the area, or somebody else's code with the jump.
    QByteArray oneByte = Misc_LoadBaseImage(QStringLiteral("QVL_D"));
    oneByte[0x3ADF] = 0;
    QByteArray other = oneByte;
    QByteArray code = MafFilter_LoadCode();
    code[0x40] = char(0x00);
    other.replace(0x3A80, code.size(), code).replace(0x088B, 4, kJump);
    for (const QByteArray& bytes : {oneByte, other}) {
        Load(bytes);
        NewPage();
        Open();
        EXPECT_EQ(page->MafState(), MafFilterState::AreaInUse);
        EXPECT_TRUE(AllEnabled(MafControls(), false));
        EXPECT_EQ(page->lblMafFilterStatus->text(), QString::fromLatin1(TESTFUEL_MSG_AREA_IN_USE));
        Click(page->cmdMafFilteringPatch);
        EXPECT_EQ(Messages(), QStringList{QString::fromLatin1(TESTFUEL_MSG_AREA_IN_USE)});
        EXPECT_TRUE(Writes().empty());
        EXPECT_EQ(image->GetImage(), original);
    }
}

TEST_F(TestFuelPageTest, APatchAVersionUpgradeTookOutOfUseIsShownMissingAndGoesBackWithItsValues) {
    QByteArray bytes = Misc_LoadBaseImage(QStringLiteral("QVL_D"));
    QByteArray area = MafFilter_LoadCode();
    area[3] = char(60);
    area[0x0C] = char(90);
    area[0x15] = char(4);
    bytes.replace(0x3A80, area.size(), area).replace(0x088B, 4, kJump);
    bytes[0x3FEF] = char(7);
    {
        EPROM upgraded;
        upgraded.LoadFromArray(bytes);
        ASSERT_EQ(upgraded.UpgradeFromBaseImage(), QString());
        bytes = upgraded.GetImage();
    }
    Load(bytes);
    Open();
    EXPECT_EQ(page->MafState(), MafFilterState::NotInUse);
    EXPECT_TRUE(page->lblMafFilterStatus->text().startsWith("MAF signal filtering is missing"));
    EXPECT_TRUE(AllEnabled(MafControls(), false));
    EXPECT_EQ(MafTexts(), QStringList({"1", TestFuel_RpmCodeText(60), "1", TestFuel_RpmCodeText(90), "4"}));

    ApplyPatch();
    EXPECT_EQ(Writes(), (std::vector<FuelWrite>{{0x088E, Bytes({0x00})},
                                                {0x088D, Bytes({0x80})},
                                                {0x088C, Bytes({0x3A})},
                                                {0x088B, Bytes({0x02})}}));
    EXPECT_EQ(page->MafState(), MafFilterState::Present);
    EXPECT_TRUE(AllEnabled(MafControls(), true));
    EXPECT_EQ(MafTexts(), QStringList({"1", TestFuel_RpmCodeText(60), "1", TestFuel_RpmCodeText(90), "4"}));
    EXPECT_EQ(PEMImage(), image->GetImage());
}

TEST_F(TestFuelPageTest, WithoutTheBuiltInCodeNothingIsWritten) {
    // The program as if built without its resources: no patch code to compare or write.
    Q_CLEANUP_RESOURCE(bm_custom);
    Open();
    const MafFilterState state = page->MafState();
    const QString status = page->lblMafFilterStatus->text();
    const bool controls = AllEnabled(MafControls(), false);
    ApplyPatch();
    Q_INIT_RESOURCE(bm_custom);
    EXPECT_EQ(state, MafFilterState::CodeMissing);
    EXPECT_EQ(status, QString::fromLatin1(TESTFUEL_MSG_CODE_MISSING));
    EXPECT_TRUE(controls);
    EXPECT_EQ(Messages(), QStringList{QString::fromLatin1(TESTFUEL_MSG_CODE_MISSING)});
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(image->GetImage(), original);
}

// ---------------------------------------------------------------- the page on the screen

// Every control lies inside the page and every text reads whole, in every
// window from the smallest up, the longest status of the filter included.
TEST_F(TestFuelPageTest, EveryTextReadsWholeAtEveryWindowSize) {
    Layout_AtWindowSizes(page.get(), page->picTab, [this] { Open(); }, [this] { page->CloseTab(); }, [this](QSize) {
        const QRect area = page->picTab->rect();
        for (QWidget* w : page->picTab->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(page->picTab)) continue;
            SCOPED_TRACE(w->objectName().toStdString());
            const QRect r(w->mapTo(page->picTab, QPoint(0, 0)), w->size());
            EXPECT_TRUE(area.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        }
        Layout_ExpectPageWhole(page->picTab);
        // The longest status in its label.
        page->lblMafFilterStatus->setText(TestFuel_MafFilterStatus(MafFilterState::NotInUse));
        QApplication::processEvents();
        Layout_ExpectLabelsWhole(page->picTab);
    });
    if (const QByteArray dir = qgetenv("BM_SHOT_DIR"); !dir.isEmpty())
        page->picTab->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/test_fuel_page.png"));
}

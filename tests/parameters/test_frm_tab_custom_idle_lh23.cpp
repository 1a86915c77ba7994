// The "Idle control" page as its user works it: what it shows by controller
// version, every edit made with the mouse or the keyboard reaching the image
// and the running PEM, the code upgrade, the live monitor on an idling
// engine, and the feed-forward auto-calibration run on that engine to its
// end and left every other way.

#include "custom_idle_fixture.h"
#include "parameters/feed_forward_calibration.h"
#include "shared/frm_progress_indicator.h"
#include "shared/main_window_ref.h"
#include "support/ecu_ram.h"
#include "shared/numbers.h"
#include "support/layout_checks.h"
#include "support/live_page_cases.h"
#include "support/monitor_engine.h"
#include "support/round_trip_fixture.h"
#include "support/running_pem_writes.h"

#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <string>
#include <tuple>

namespace {

// The controls the ignition gate holds, in the page's order (the upgrade
// rewrites the running ECU's code: it is held too).
QStringList GatedNames() {
    QStringList names;
    for (int i = 0; i < 8; ++i)
        names << QStringLiteral("txtTargetIdleSpeed_%1").arg(i) << QStringLiteral("udTargetIdleSpeed_%1").arg(i);
    names << "udInitialRpmIncrease"
          << "txtInitialRpmIncrease"
          << "txtTargetRpmChangeRate"
          << "udTargetRpmChangeRate"
          << "txtAirConComp"
          << "udAirConComp"
          << "txtAirConCompFF"
          << "udAirConCompFF"
          << "txtProportionalRateUp"
          << "txtProportionalRateDown"
          << "udProportionalRateUp"
          << "udProportionalRateDown"
          << "txtProportionalLimit"
          << "udProportionalLimit"
          << "txtIntegratorAdjRatePos"
          << "udIntegratorAdjRatePos"
          << "txtIntegratorAdjRateNeg"
          << "udIntegratorAdjRateNeg"
          << "txtIntegratorMin"
          << "udIntegratorMin"
          << "txtIntegratorMax"
          << "udIntegratorMax"
          << "udIntegratorActiveBand"
          << "txtIntegratorActiveBand"
          << "txtDerivativeRate"
          << "udDerivativeRate"
          << "txtDerivativeThreshold"
          << "udDerivativeThreshold"
          << "txtDerivativeDecayRate"
          << "udDerivativeDecayRate";
    for (int i = 0; i < 7; ++i)
        names << QStringLiteral("txtFeedForward_%1").arg(i) << QStringLiteral("udFeedForward_%1").arg(i);
    names << "cmdCalibrateFeedForward"
          << "txtHysteresis"
          << "udHysteresis"
          << "txtGearCompFF"
          << "udGearCompFF"
          << "cmdUpgradeSoftware";
    return names;
}

// Every parameter byte set to `value`, so that a click on either arrow changes it.
void AllParameters(QByteArray& b, int value) {
    for (int i = 0; i < 8; ++i) b[0x3A00 + i] = static_cast<char>(value);
    for (int a : {0x302C, 0x1247, 0x1757, 0x1758, 0x1759, 0x175A, 0x175C, 0x175D, 0x175E, 0x175F, 0x1760, 0x1761, 0x1762,
                  0x1763, 0x1764, 0x1765, 0x1766, 0x1767})
        b[a] = static_cast<char>(value);
    for (int i = 0; i < 7; ++i) b[0x1771 + i] = static_cast<char>(value);
}

}  // namespace

// ---------------------------------------------------------------- what the page shows

TEST_F(CustomIdleTab, TheVersionDecidesWhatIsShownAndWhereTheHysteresisIsRead) {
    struct Case {
        int byte;
        const char* version;
        bool upgrade, gear, proportional, limit;
        const char* hysteresis;  // 0x1247 holds 20 (500 rpm), 0x175A 8 (200 rpm)
    };
    const Case cases[] = {
        {0xFF, "v1", true, false, false, false, "500"}, {1, "v1", true, false, false, false, "500"},
        {0, "v0", true, true, false, false, "200"},     {4, "v4", true, true, true, false, "200"},
        {5, "v5", true, true, true, true, "200"},       {7, "v7", false, true, true, true, "200"},
        {9, "v9", false, true, true, true, "200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Use(CustomIdle_Image(c.byte, [](QByteArray& b) {
            b[0x1247] = 20;
            b[0x175A] = 8;
        }));
        box.ClearJournal();
        OpenPage();
        EXPECT_EQ(Text("lblSoftwareVersion"), c.version);
        EXPECT_EQ(Text("cmdUpgradeSoftware"), "Upgrade to v7");
        EXPECT_EQ(Control("cmdUpgradeSoftware")->isEnabled(), c.upgrade);
        EXPECT_EQ(Text("txtHysteresis"), c.hysteresis);
        for (const char* gear : {"txtGearCompFF", "udGearCompFF", "lblGearCompFF1", "lblGearCompFF2"})
            EXPECT_EQ(Shown(gear), c.gear) << gear;
        EXPECT_EQ(Shown("fraProportional"), c.proportional);
        EXPECT_EQ(Shown("lblProportionalLimit"), c.proportional);  // the caption stays with the frame
        EXPECT_EQ(Shown("txtProportionalLimit"), c.limit);
        EXPECT_EQ(Shown("udProportionalLimit"), c.limit);
        EXPECT_EQ(PemWrites(), 0);
        page->CloseTab();
    }
}

TEST_F(CustomIdleTab, OpeningShowsTheImageInItsUnitsAndWritesNothing) {
    Use(CustomIdle_Image(7, [](QByteArray& b) {
        CustomIdle_Put(b, 0x3A00, {26, 27, 28, 29, 30, 31, 32, 33});
        CustomIdle_Put(b, 0x1757, {200});      // beyond the limit's range
        CustomIdle_Put(b, 0x1762, {128, 0});   // integrator min and max
        CustomIdle_Put(b, 0x1764, {0});        // derivative threshold
        CustomIdle_Put(b, 0x1766, {255});      // A/C increase of the feed-forward
        CustomIdle_Put(b, 0x176A, {0, 0, 0, 0, 0, 0, 0});
        CustomIdle_Put(b, 0x1771, {0, 255, 1, 2, 3, 4, 5});
    }));
    const QByteArray before = Fuel().GetImage();
    box.ClearJournal();
    OpenPage();
    EXPECT_EQ(PemWrites(), 0);
    EXPECT_EQ(Fuel().GetImage(), before);

    for (int i = 0; i < 8; ++i) EXPECT_EQ(Text(QStringLiteral("txtTargetIdleSpeed_%1").arg(i)), QString::number(650 + 25 * i));
    // The limit byte 200 loads as 127; the image keeps 200 until the control is changed.
    EXPECT_EQ(page->udProportionalLimit->Value(), 127);
    EXPECT_EQ(Text("txtProportionalLimit"), "13.2 %");
    EXPECT_EQ(Byte(0x1757), 200);
    EXPECT_EQ(Text("txtIntegratorMin"), "0.0 %");
    EXPECT_EQ(Text("txtIntegratorMax"), "-13.3 %");
    EXPECT_EQ(Text("txtDerivativeThreshold"), "25");
    EXPECT_EQ(Text("txtAirConCompFF"), "26.56");
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Text(QStringLiteral("lblFeedForward_%1").arg(i)), "6400");
    EXPECT_EQ(Text("txtFeedForward_0"), "40.00");
    EXPECT_EQ(Text("txtFeedForward_1"), "66.56");
    EXPECT_FALSE(Shown("lblFixedISVWarning"));
    page->CloseTab();

    // With the fixed idle valve of the fuel parameters on, the warning says why nothing here counts.
    ASSERT_TRUE(Module1_FuelEPROM->LH23_EnableFixedISVPW(true));
    OpenPage();
    EXPECT_TRUE(Shown("lblFixedISVWarning"));
    EXPECT_EQ(Text("lblFixedISVWarning"), QString::fromLatin1(CUSTOMIDLE_FIXED_ISV_WARNING));
}

TEST_F(CustomIdleTab, BreakpointCaptionsFollowTheRpmSteps) {
    Use(CustomIdle_Image(7, [](QByteArray& b) { CustomIdle_Put(b, 0x176A, {16, 16, 16, 16, 16, 16, 16}); }));
    OpenPage();
    const char* rpm[] = {"3600", "4000", "4400", "4800", "5200", "5600", "6000"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Text(QStringLiteral("lblFeedForward_%1").arg(i)), rpm[i]);
    EXPECT_EQ(page->GetFeedForwardRPM(0), 3600);
}

// ---------------------------------------------------------------- editing

TEST_F(CustomIdleTab, EveryEditWritesItsOwnByteToTheImageAndTheRunningPEM) {
    Use(CustomIdle_Image(7, [](QByteArray& b) { AllParameters(b, 100); }));
    struct Case {
        const char* ud;
        int32_t address;
        const char* text;  // after one click up (101)
    };
    const Case cases[] = {
        {"udTargetIdleSpeed_0", 0x3A00, "2525"},    {"udTargetIdleSpeed_3", 0x3A03, "2525"},
        {"udTargetIdleSpeed_4", 0x3A04, "2525"},    {"udTargetIdleSpeed_7", 0x3A07, "2525"},
        {"udInitialRpmIncrease", 0x1761, "2525"},   {"udTargetRpmChangeRate", 0x1760, "101"},
        {"udAirConComp", 0x302C, "2525"},           {"udHysteresis", 0x175A, "2525"},
        {"udProportionalRateUp", 0x1758, "101"},    {"udProportionalRateDown", 0x1759, "101"},
        {"udProportionalLimit", 0x1757, "10.5 %"},  {"udIntegratorAdjRatePos", 0x1767, "101"},
        {"udIntegratorAdjRateNeg", 0x175E, "101"},  {"udIntegratorMin", 0x1762, "-2.8 %"},
        {"udIntegratorMax", 0x1763, "-2.8 %"},      {"udIntegratorActiveBand", 0x175F, "2525"},
        {"udDerivativeThreshold", 0x1764, "2550"},  {"udDerivativeRate", 0x1765, "101"},
        {"udDerivativeDecayRate", 0x175D, "101"},   {"udFeedForward_0", 0x1771, "50.52"},
        {"udFeedForward_3", 0x1774, "50.52"},       {"udFeedForward_6", 0x1777, "50.52"},
        {"udAirConCompFF", 0x1766, "10.52"},        {"udGearCompFF", 0x175C, "10.52"},
    };
    OpenEditable();
    QStringList captions;
    for (int i = 0; i < 7; ++i) captions << Text(QStringLiteral("lblFeedForward_%1").arg(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ud);
        box.ClearJournal();
        const QByteArray before = Fuel().GetImage();
        auto* ud = Control<UpDownControl>(QString::fromLatin1(c.ud));
        Up(ud);
        EXPECT_EQ(Byte(c.address), 101);
        EXPECT_EQ(PemByte(c.address), 101);
        EXPECT_EQ(PemWrites(), 1);
        QByteArray expected = before;
        expected[c.address] = 101;
        EXPECT_EQ(Fuel().GetImage(), expected);  // that byte only
        const QString text = QString::fromLatin1(c.ud).replace(0, 2, QStringLiteral("txt"));
        EXPECT_EQ(Text(text), c.text);
    }
    // The breakpoints' speeds are not values of the table: they stay.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Text(QStringLiteral("lblFeedForward_%1").arg(i)), captions[i]);
    EXPECT_TRUE(PemFollowsImage());
    EXPECT_TRUE(services.prompter.Messages().empty());
}

TEST_F(CustomIdleTab, TheKeyboardStepsAValueInItsTextBox) {
    OpenEditable();
    const uint8_t before = Byte(0x3A02);
    QTest::keyClick(page->txtTargetIdleSpeed[2], Qt::Key_Down);
    EXPECT_EQ(Byte(0x3A02), before - 1);
    QTest::keyClick(page->txtTargetIdleSpeed[2], Qt::Key_Up);
    QTest::keyClick(page->txtTargetIdleSpeed[2], Qt::Key_Up);
    EXPECT_EQ(Byte(0x3A02), before + 1);
    // Typing a number into the box changes nothing: the arrows hold the value.
    QTest::keyClicks(page->txtTargetIdleSpeed[2], "99");
    EXPECT_EQ(Byte(0x3A02), before + 1);
    EXPECT_TRUE(PemFollowsImage());
    // No box on the page invites typing.
    ExpectValueBoxesTakeNoTyping(*page);
    EXPECT_TRUE(PemFollowsImage());
}

TEST_F(CustomIdleTab, TheFirstVersionKeepsItsHysteresisInItsCode) {
    Use(CustomIdle_Image(0xFF, [](QByteArray& b) {
        b[0x1247] = 20;
        b[0x175A] = 8;
    }));
    OpenEditable();
    Up(page->udHysteresis);
    EXPECT_EQ(Byte(0x1247), 21);
    EXPECT_EQ(Byte(0x175A), 8);
    EXPECT_EQ(PemByte(0x1247), 21);
    EXPECT_EQ(Text("txtHysteresis"), "525");
}

// The box answers a write as failed that the PEM took all the same: the
// read-back finds it there, and nothing is told; at each of the round trips
// the box may answer after.
using CustomIdleFaults = AtRoundTrip<CustomIdleTab>;
INSTANTIATE_TEST_SUITE_P(RoundTrips, CustomIdleFaults, ::testing::ValuesIn(kOperationRoundTrips),
                         RoundTripParamNamer());

TEST_P(CustomIdleFaults, AWriteTheBoxCallsFailedButThePEMTookCountsByItsReadBack) {
    OpenEditable();
    const uint8_t before = Byte(0x1765);
    box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)), BoxFault::WrongStatus);
    Up(page->udDerivativeRate);
    EXPECT_TRUE(services.prompter.Messages().empty());
    EXPECT_EQ(page->udDerivativeRate->Value(), Byte(0x1765));
    EXPECT_EQ(Byte(0x1765), before + 1);
    EXPECT_EQ(PemByte(0x1765), before + 1);
    EXPECT_FALSE(Fuel().PEMHoldsPartialChange());
}

TEST_F(CustomIdleTab, AnImageOutsideTheStockLayoutTakesNoEdit) {
    // The maker's layout with erased bytes where the controller would be:
    // the tab would show, but nothing of this page lives at these places.
    Use(TestImage_Built(ImageBuilder().DebugMark()));
    ASSERT_TRUE(Fuel().LH23_HasCustomIdleController());
    OpenPage();
    Tick();
    for (const QString& name : GatedNames()) EXPECT_FALSE(Control(name)->isEnabled()) << name.toStdString();
    page->CloseTab();
    for (const QString& name : GatedNames()) EXPECT_FALSE(Control(name)->isEnabled()) << name.toStdString();
}

// ---------------------------------------------------------------- the live monitor

TEST_F(CustomIdleTab, TheMonitorShowsTheIdlingEngineAndTheControllersTerms) {
    AuxInputs_ResetState();
    Monitor_WidebandLaw();  // the A/F ratio is the raw reading / 1000
    IdleEngine engine(box, services.clock);
    engine.SetNoise(0);
    engine.Start();
    const EPROM& e = Fuel();
    box.SetRam(1, 0x87, EcuRam_Value(e, 34 * 256 + 17));  // target 850 rpm
    box.SetRam(1, 0x3F, QByteArray(1, char(0xFB)));          // proportional -5
    box.SetRam(1, 0x3D, EcuRam_Value(e, 0x8100));            // integrator
    box.SetRam(1, 0x39, QByteArray(1, char(64)));            // base 1792 counts
    box.SetRam(1, 0x36, QByteArray(1, char(2)));             // derivative
    box.SetRam(1, 0x40, QByteArray(1, char(10)));            // air temperature
    box.SetAnalog(0, 14700);
    EcuRam_Set(box, 1, e, 12, EcuRam_Value(e, 0x8200));
    OpenPage();
    EXPECT_EQ(Text("lblRPM"), "850");
    // The engine's controller holds 850 rpm with the valve at the curve's width for it.
    const int32_t valve = static_cast<int32_t>(engine.Curve().PulseWidthFor(850));
    EXPECT_EQ(Text("lblISVPW"), Num_Format(valve / 3840.0 * 100, "0.00"));
    EXPECT_EQ(Text("lblTargetRPM"), "850");
    EXPECT_EQ(Text("lblProportionalContribution"), "-0.5");
    EXPECT_EQ(Text("lblIntegratorContribution"), "+0.10");
    EXPECT_EQ(Text("lblFeedForwardContribution"), "46.67");
    EXPECT_EQ(Text("lblDerivativeContribution"), "+0.21");
    EXPECT_EQ(Text("lblAirTempContribution"), "1.04");
    EXPECT_EQ(Text("lblAFR"), "14.70");
    EXPECT_EQ(Text("lblO2"), "+0.8 %");

    // The program holds the valve at 2000 counts: the engine speeds up to its curve.
    ASSERT_TRUE(Module1_FuelEPROM->LH23_SetFixedISVPW(2000));
    ASSERT_TRUE(Module1_FuelEPROM->LH23_EnableFixedISVPW(true));
    services.clock.Advance(3.0);
    Tick();
    EXPECT_EQ(Text("lblRPM"), Num_Format(std::nearbyint(engine.Curve().SteadyRpm(2000) / 25) * 25, "0"));
    EXPECT_EQ(Text("lblISVPW"), "52.08");

    // Ignition off: the engine stops and every field shows "-" from the next tick.
    Ignition(false);
    Tick();
    EXPECT_FALSE(engine.Running());
    for (const char* label : {"lblRPM", "lblISVPW", "lblTargetRPM", "lblProportionalContribution", "lblAFR", "lblO2"})
        EXPECT_EQ(Text(label), "-") << label;
    AuxInputs_ResetState();
}

// ---------------------------------------------------------------- the upgrade

class CustomIdleUpgrade : public CustomIdleTab {
protected:
    CustomIdleUpgrade()
        : CustomIdleTab(4, [](QByteArray& b) {
              CustomIdle_Put(b, 0x1771, {11, 22, 33, 44, 55, 66, 77});
              CustomIdle_Put(b, 0x1758, {9, 8});
              b[0x1757] = 3;
          }) {}
    static constexpr const char* kQuestionPart = "This change will take up to a minute";
};

TEST_F(CustomIdleUpgrade, TheUpgradeKeepsTheParametersAndTheReopenedPageShowsTheNewVersion) {
    OpenEditable();
    services.prompter.AnswerWhen(kQuestionPart, MsgAnswer::OK);
    int ticksAsked = 0;
    services.progress.OnUpdate([&] {
        const int before = static_cast<int>(box.Journal().size());
        Tick();
        ticksAsked += static_cast<int>(box.Journal().size()) - before;
    });
    const QByteArray base = Misc_LoadBaseImage(QStringLiteral("QVL_D-ISV"));
    Click(page->cmdUpgradeSoftware);
    EXPECT_EQ(Fuel().LH23_GetCustomIdleControllerVersion(), 7);
    EXPECT_EQ(Fuel().GetImage().mid(0x1771, 7).toHex(' '), "0b 16 21 2c 37 42 4d");
    // The proportional rates came with version 4 and stay; the limit came with 5.
    EXPECT_EQ(Byte(0x1758), 9);
    EXPECT_EQ(Byte(0x1757), static_cast<uint8_t>(base.at(0x1757)));
    EXPECT_TRUE(PemFollowsImage());
    EXPECT_EQ(ticksAsked, 0);  // no monitor tick came between the exchange's writes
    EXPECT_EQ(services.progress.Captions(), QStringList({"Applying change"}));
    // Reopened without writing: the new version, nothing more to upgrade, the limit shown.
    EXPECT_FALSE(Module1_TabOpening);
    EXPECT_EQ(Text("lblSoftwareVersion"), "v7");
    EXPECT_FALSE(page->cmdUpgradeSoftware->isEnabled());
    EXPECT_TRUE(Shown("udProportionalLimit"));
    EXPECT_EQ(Text("txtFeedForward_6"), CustomIdleParameters::FeedForwardText(77));
    EXPECT_TRUE(page->tmrMonitor->isActive());
}

TEST_F(CustomIdleUpgrade, CancelledNothingIsWrittenAndThePageIsOpenedAgain) {
    OpenEditable();
    services.prompter.AnswerWhen(kQuestionPart, MsgAnswer::Cancel);
    const QByteArray before = Fuel().GetImage();
    Click(page->cmdUpgradeSoftware);
    EXPECT_EQ(Fuel().GetImage(), before);
    EXPECT_EQ(PemWrites(), 0);
    EXPECT_EQ(box.CountRequests("lc"), 1);  // the list sent again by the reopened page's first tick
    EXPECT_EQ(Text("lblSoftwareVersion"), "v4");
    EXPECT_TRUE(page->cmdUpgradeSoftware->isEnabled());
    EXPECT_FALSE(Module1_TabOpening);
}

using CustomIdleUpgradeFaults = AtRoundTrip<CustomIdleUpgrade>;
INSTANTIATE_TEST_SUITE_P(RoundTrips, CustomIdleUpgradeFaults, ::testing::ValuesIn(kOperationRoundTrips),
                         RoundTripParamNamer());

TEST_P(CustomIdleUpgradeFaults, AFailedUpgradeLeavesTheImageAsItWasAndSaysSo) {
    OpenEditable();
    services.prompter.AnswerWhen(kQuestionPart, MsgAnswer::OK);
    const QByteArray before = Fuel().GetImage();
    // Half-way through the area the box stops confirming (the PEM takes the
    // bytes all the same): the undo cannot put the PEM back, and says so.
    services.progress.OnUpdate([this] {
        if (services.progress.Updates() == 40)
            box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)), BoxFault::WrongStatus, -1);
    });
    Click(page->cmdUpgradeSoftware);
    EXPECT_EQ(Fuel().GetImage(), before);
    EXPECT_NE(box.PEM(1).content, before);
    EXPECT_TRUE(Fuel().PEMHoldsPartialChange());
    ASSERT_FALSE(services.prompter.Texts().isEmpty());
    EXPECT_TRUE(services.prompter.Texts().last().startsWith(
        "Update failed. The PEM of the LH (fuel) ECU may hold part of the change"));
    EXPECT_EQ(Text("lblSoftwareVersion"), "v4");
}

// ---------------------------------------------------------------- the feed-forward auto-calibration

// The breakpoints at 700, 800, 900, 1000, 1200, 1500 and 2000 rpm, and
// settings the sweep changes in forms their accessors would not give back:
// the fixed idle valve switched on in the code with a width other than the
// stored one, a stored width beyond 100 % (read as 1920), and only the
// second of the two cut-off flags set.
class FeedForwardCalibration : public CustomIdleTab {
protected:
    FeedForwardCalibration()
        : CustomIdleTab(7, [](QByteArray& b) {
              CustomIdle_Put(b, 0x176A, {4, 4, 4, 8, 12, 20, 176});
              CustomIdle_Put(b, 0x1771, {10, 20, 30, 40, 50, 60, 70});
          }) {
        flags = Fuel().GetEPROMAddress(4);
        QByteArray bytes = Fuel().GetImage();
        bytes[flags] = static_cast<char>((static_cast<uint8_t>(bytes[flags]) & 0xFC) | 0x02);
        CustomIdle_Put(bytes, 0x0454, {0x74, 0x10, 0xFA, 0x74, 0x08});  // fixed at 0x0810 = 2064
        CustomIdle_Put(bytes, 0x3FE9, {0x0F, 0x10});                    // 3856: reads as 1920
        auto image = std::make_shared<EPROM>();
        image->LoadFromArray(bytes);
        Use(image);
        saved = Settings();
        table = Fuel().GetImage().mid(0x1771, 7);
        engine.Start();
        // The timer ticks that the progress updates let run.
        services.progress.OnUpdate([this] {
            Tick();
            if (onUpdate) onUpdate();
        });
    }
    static constexpr const char* kQuestionPart = "Make sure that the following pre-requisites are met";

    // The raw bytes the sweep changes, in the image and in the PEM.
    QByteArray Settings(bool pem = false) const {
        auto at = [&](int32_t a) { return pem ? static_cast<char>(PemByte(a)) : static_cast<char>(Byte(a)); };
        QByteArray b;
        for (int32_t a : {0x0454, 0x0455, 0x0456, 0x0457, 0x0458, 0x3FE9, 0x3FEA, flags}) b.append(at(a));
        return b;
    }
    void Run() {
        services.prompter.AnswerWhen(QString::fromLatin1(kQuestionPart), MsgAnswer::OK);
        OpenEditable();
        Click(page->cmdCalibrateFeedForward);
    }
    QByteArray Table(bool pem = false) const {
        return pem ? box.PEM(1).content.mid(0x1771, 7) : Fuel().GetImage().mid(0x1771, 7);
    }
    // The feed-forward value the engine's curve gives a breakpoint speed.
    int Expected(double rpm) const {
        const double pw = engine.Curve().PulseWidthFor(rpm);
        return std::clamp(static_cast<int>(std::nearbyint((pw - 1536) / 4)), 0, 255);
    }
    ::testing::AssertionResult TableFitsTheEngine(int tolerance) const {
        const int rpm[] = {700, 800, 900, 1000, 1200, 1500, 2000};
        for (int i = 0; i < 7; ++i) {
            const int got = static_cast<uint8_t>(Table().at(i));
            if (std::abs(got - Expected(rpm[i])) > tolerance)
                return ::testing::AssertionFailure() << "breakpoint " << i << ": " << got << ", the engine needs "
                                                     << Expected(rpm[i]);
        }
        return ::testing::AssertionSuccess();
    }
    QStringList Messages() const {
        QStringList texts = services.prompter.Texts();
        texts.removeFirst();  // the question
        return texts;
    }

    int32_t flags = 0;
    QByteArray saved, table;
    IdleEngine engine{box, services.clock};
    std::function<void()> onUpdate;
};

TEST_F(FeedForwardCalibration, TheSweepFitsTheTableToTheEngineAndPutsTheSettingsBackByteForByte) {
    QStringList speedsShown;
    onUpdate = [&] { speedsShown << page->lblRPM->text(); };
    Run();
    ASSERT_FALSE(services.prompter.Messages().empty());
    EXPECT_EQ(services.prompter.Texts().first(), QString::fromLatin1(FFCAL_QUESTION));
    EXPECT_EQ(services.prompter.Messages().front().title, "Feed forward auto-calibration");
    EXPECT_EQ(Messages(), QStringList({QString::fromLatin1(FFCAL_DONE)}));
    // The table is written before the message: it only tells, it asks nothing.
    EXPECT_EQ(services.prompter.Messages().back().buttons, MsgButtons::OKOnly);
    EXPECT_TRUE(TableFitsTheEngine(2));
    EXPECT_EQ(Table(true), Table());
    // The page shows the new values, written once (by the calibration, not again by the page).
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(page->txtFeedForward[static_cast<size_t>(i)]->text(),
                  CustomIdleParameters::FeedForwardText(static_cast<uint8_t>(Table().at(i))));
    EXPECT_EQ(box.CountRequests(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)) + char(BOX_TARGET_FUEL) +
                                QByteArray::fromHex("1771")),
              1);
    EXPECT_EQ(Settings(), saved);
    EXPECT_EQ(Settings(true), saved);
    // The sweep went down to the speed where it stops, under the progress display with its Cancel.
    EXPECT_EQ(services.progress.Captions(), QStringList({"Idle calibration running"}));
    EXPECT_EQ(services.progress.Total(), 260);
    EXPECT_TRUE(services.progress.CancelShown());
    EXPECT_EQ(services.progress.Ends(), 1);
    EXPECT_LT(services.progress.LastCount(), 260);
    EXPECT_GT(services.progress.LastCount(), 150);
    // The monitor kept showing the engine between the steps, slowing down.
    ASSERT_GT(speedsShown.size(), 100);
    EXPECT_GE(speedsShown[10].toInt(), 1900);
    EXPECT_LE(speedsShown.last().toInt(), 650);
    EXPECT_FALSE(speedsShown.contains("-"));
    EXPECT_TRUE(engine.Running());
}

TEST_F(FeedForwardCalibration, AnEngineThatNeverFallsTo600RpmIsMeasuredAtEveryPoint) {
    engine.SetCurve({1536, 700, 2560, 2000});
    Run();
    EXPECT_EQ(Messages(), QStringList({QString::fromLatin1(FFCAL_DONE)}));
    // 257 widths from 2560 down to 1536: 4 settling steps and 256 sweep steps.
    EXPECT_EQ(services.progress.LastCount(), 260);
    EXPECT_EQ(services.progress.Updates(), 260);
    EXPECT_EQ(Fuel().LH23_GetFixedISVPW(), 1920);  // the raw stored bytes back, not a width
    EXPECT_EQ(Byte(0x3FE9), 0x0F);
    EXPECT_TRUE(TableFitsTheEngine(2));
    EXPECT_LE(static_cast<uint8_t>(Table().at(0)), 2);  // 700 rpm: about the lowest width
    EXPECT_EQ(Settings(true), saved);
}

TEST_F(FeedForwardCalibration, AStallStopsTheSweepWritesNothingAndSaysSo) {
    engine.SetStallRpm(1200);
    Run();
    EXPECT_TRUE(engine.Stalled());
    EXPECT_EQ(Table(), table);
    EXPECT_EQ(Table(true), table);
    EXPECT_EQ(Messages(), QStringList({QString::fromLatin1(FFCAL_MSG_STALLED) + " " +
                                       QString::fromLatin1(FFCAL_MSG_RESTORED)}));
    EXPECT_EQ(Settings(), saved);
    EXPECT_EQ(Settings(true), saved);
    EXPECT_EQ(services.progress.Ends(), 1);
    EXPECT_LT(services.progress.LastCount(), 200);
}

TEST_F(FeedForwardCalibration, CancelStopsTheSweepAfterItsMeasurementAndPutsTheSettingsBack) {
    services.progress.CancelAtUpdate(40);
    Run();
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(services.progress.Updates(), 40);  // no step after the one under way
    EXPECT_EQ(services.progress.Ends(), 1);
    EXPECT_EQ(Table(), table);
    EXPECT_EQ(Table(true), table);
    EXPECT_EQ(Settings(), saved);
    EXPECT_EQ(Settings(true), saved);
    // The engine is held at the width it was held at before.
    services.clock.Advance(3.0);
    EXPECT_EQ(engine.FixedPW(), 0x0810);
}

TEST_F(FeedForwardCalibration, ALostBoxStopsTheSweepAndTheImageGetsItsSettingsBack) {
    onUpdate = [this] {
        if (services.progress.Updates() == 30) box.Unplug();
    };
    Run();
    EXPECT_EQ(Table(), table);
    EXPECT_EQ(Settings(), saved);
    ASSERT_EQ(Messages().size(), 1);
    // The box is gone: the running ECU still holds the sweep's settings, and the message says so.
    EXPECT_EQ(Messages()[0], QString::fromLatin1(FFCAL_MSG_NOT_CONFIRMED) + " " +
                                 QString::fromLatin1(FFCAL_MSG_NOT_RESTORED) + " " + CodeChange_PartialText(&Fuel()));
    EXPECT_TRUE(Fuel().PEMHoldsPartialChange());
    EXPECT_FALSE(Messages()[0].contains(QString::fromLatin1(FFCAL_DONE)));
    EXPECT_NE(Settings(true), saved);
    EXPECT_EQ(services.progress.Ends(), 1);
    Tick();
    EXPECT_EQ(page->lblRPM->text(), "-");
}

// The box drops off the link for good just as the user clicks Cancel: the
// waits for it (the failed write's undo, then the settings put back) borrow
// the sweep's progress window and give it back as it was, with its caption,
// its Cancel button and the Cancel clicked.
TEST_F(FeedForwardCalibration, TheWaitsForALostBoxGiveTheSweepsWindowBack) {
    services.progress.CancelAtUpdate(30);
    onUpdate = [this] {
        if (services.progress.Updates() == 30) box.Unplug();
    };
    Run();
    EXPECT_TRUE(services.progress.Captions().contains(QString::fromLatin1(CODECHANGE_WAIT_CAPTION)));
    ASSERT_FALSE(services.progress.Captions().isEmpty());
    EXPECT_EQ(services.progress.Captions().last(), QString::fromLatin1(FFCAL_PROGRESS_CAPTION));
    EXPECT_TRUE(services.progress.CancelShown());
    EXPECT_TRUE(services.progress.Cancelled());
    EXPECT_EQ(services.progress.Starts(), 1 + services.progress.Captions().count(CODECHANGE_WAIT_CAPTION));
    EXPECT_EQ(services.progress.Ends(), 1);
    EXPECT_TRUE(Fuel().PEMHoldsPartialChange());
    EXPECT_EQ(Settings(), saved);
}

// The settings go back after a stall through a box that drops off the link
// at one of their writes, or that answers a write as done without storing
// it. The restore waits for a box that comes back and reads the PEM back:
// "restored" only for a PEM that reads as the image, and otherwise what the
// running ECU may still do and the words that name its PEM.
namespace {

struct RestoreFault {
    const char* what;
    int32_t at;  // the image address of the restore's write that gets the fault (its second write there)
    BoxFault fault;
    double back;  // an unplug: seconds until the box is back, 0 for good
    bool restored;
};

void PrintTo(const RestoreFault& c, std::ostream* os) { *os << c.what; }

constexpr int32_t kFlags = -1;  // the cut-off flags' address, known once the image is loaded

const RestoreFault kRestoreFaults[] = {
    {"UnpluggedAtTheSwitchBackSoon", 0x0457, BoxFault::Unplug, 0.5, true},
    {"UnpluggedAtTheSwitchForGood", 0x0457, BoxFault::Unplug, 0, false},
    {"UnpluggedAtTheFlagsBackSoon", kFlags, BoxFault::Unplug, 0.5, true},
    {"UnpluggedAtTheFlagsForGood", kFlags, BoxFault::Unplug, 0, false},
    {"FlagsNotStored", kFlags, BoxFault::NotStored, 0, false},
};

}  // namespace

// A row of a fault table of the calibration, the box answering after each of
// the round trips it may take.
template <class Row>
class FeedForwardFaults : public FeedForwardCalibration, public ::testing::WithParamInterface<std::tuple<Row, double>> {
public:
    static auto AtEveryRoundTrip(const auto& rows) {
        return ::testing::Combine(rows, ::testing::ValuesIn(kOperationRoundTrips));
    }
    static std::string Name(const ::testing::TestParamInfo<std::tuple<Row, double>>& info) {
        return std::string(std::get<0>(info.param).what) + "_" +
               SimulatedBox_RoundTripParamName(std::get<1>(info.param));
    }

protected:
    FeedForwardFaults() { box.SetRoundTrip(std::get<1>(this->GetParam())); }
    static const Row& Fault() { return std::get<0>(FeedForwardFaults::GetParam()); }
};

using FeedForwardRestore = FeedForwardFaults<RestoreFault>;

TEST_P(FeedForwardRestore, RestoredOnlyWhenThePEMReadsBackAsTheImage) {
    const RestoreFault& c = Fault();
    const int32_t at = c.at == kFlags ? flags : c.at;
    // The sweep writes each place once before the restore writes it again.
    RunningPemWrites_InjectFault(box, {2, c.fault, c.back, Fuel().GetPEMOffset() + at});
    engine.SetStallRpm(1200);
    const QByteArray readRequest(1, static_cast<char>(BOX_CMD_READ_RUNNING_PEM));
    int readsAtMessage = -1;
    services.prompter.OnMessage(QString::fromLatin1(FFCAL_MSG_STALLED),
                                [&] { readsAtMessage = box.CountRequests(readRequest); });
    Run();
    ASSERT_TRUE(engine.Stalled());
    EXPECT_EQ(Settings(), saved) << "the image holds its settings either way";
    ASSERT_EQ(Messages().size(), 1);
    const QString text = Messages()[0];
    if (c.restored) {
        EXPECT_EQ(text, QString::fromLatin1(FFCAL_MSG_STALLED) + " " + QString::fromLatin1(FFCAL_MSG_RESTORED));
        EXPECT_GE(readsAtMessage, 1) << "the PEM was read back before the user was told";
        EXPECT_EQ(Settings(true), saved);
        EXPECT_FALSE(Fuel().PEMHoldsPartialChange());
    } else {
        EXPECT_EQ(text,
                  QString::fromLatin1(FFCAL_MSG_STALLED) +
                      " The running ECU may still hold the idle air valve fixed and not cut off fuel under "
                      "deceleration. The PEM of the LH (fuel) ECU may hold part of the change: the Brightmoor device "
                      "could not confirm that it was put back as it was. The EPROM image is as it was before the "
                      "change.\r\n\r\nBefore starting the engine, load the LH (fuel) image into its PEM again: save "
                      "it with File > Save LH (fuel) EPROM, then open the saved file with File > Open.");
        EXPECT_FALSE(text.contains("restored"));
        EXPECT_TRUE(Fuel().PEMHoldsPartialChange());
        // A box that answers and does not store is caught by the read-back alone.
        if (c.fault == BoxFault::NotStored) {
            EXPECT_NE(Settings(true), saved);
        }
    }
    EXPECT_EQ(Table(), table);
    EXPECT_EQ(services.progress.Ends(), 1);
    EXPECT_FALSE(services.progress.Active());
}

INSTANTIATE_TEST_SUITE_P(EveryWay, FeedForwardRestore,
                         FeedForwardRestore::AtEveryRoundTrip(::testing::ValuesIn(kRestoreFaults)),
                         FeedForwardRestore::Name);

// The new values go in as one change of the running ECU: "Calibration done"
// only when it went through whole; otherwise the message says what the image
// and the PEM hold in the common words, then what became of the settings.
namespace {

QByteArray TableWrite() {
    return QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)) + char(BOX_TARGET_FUEL) +
           QByteArray::fromHex("1771");
}

}  // namespace

TEST_F(FeedForwardCalibration, NewValuesStoredAndTheBoxGoneForGoodAreNamedAsPartOfTheChange) {
    // The box takes the new values and drops off the link before it answers.
    box.OnRequest(TableWrite(), [this] { box.Unplug(); });
    Run();
    EXPECT_EQ(Table(), table) << "the image keeps the old values";
    EXPECT_NE(Table(true), table) << "the PEM took the new ones";
    EXPECT_TRUE(Fuel().PEMHoldsPartialChange());
    EXPECT_EQ(Messages(),
              QStringList({"The Brightmoor device did not confirm the new feed forward values in the running ECU. The "
                           "PEM of the LH (fuel) ECU may hold part of the change: the Brightmoor device could not "
                           "confirm that it was put back as it was. The EPROM image is as it was before the "
                           "change.\r\n\r\nBefore starting the engine, load the LH (fuel) image into its PEM again: "
                           "save it with File > Save LH (fuel) EPROM, then open the saved file with File > "
                           "Open.\r\n\r\nThe idle air valve and fuel cut-off settings in use before the calibration "
                           "have been restored."}));
    EXPECT_EQ(Settings(), saved);
    EXPECT_EQ(Settings(true), saved) << "the settings went back before the new values";
    EXPECT_EQ(services.progress.Ends(), 1);
    EXPECT_FALSE(services.progress.Active());
}

// New values that every try loses on the way, or that the box answers as
// done and does not store (only the read-back tells): never "Calibration
// done", and both image and PEM keep the old values.
namespace {

struct NewValuesNotTaken {
    const char* what;
    BoxFault fault;
    int times;
};
void PrintTo(const NewValuesNotTaken& c, std::ostream* os) { *os << c.what; }

}  // namespace

using FeedForwardNewValuesNotTaken = FeedForwardFaults<NewValuesNotTaken>;

TEST_P(FeedForwardNewValuesNotTaken, LeaveImageAndPEMAsTheyWere) {
    box.InjectFault(TableWrite(), Fault().fault, Fault().times);
    Run();
    EXPECT_EQ(Table(), table);
    EXPECT_EQ(Table(true), table);
    EXPECT_FALSE(Fuel().PEMHoldsPartialChange());
    EXPECT_EQ(Messages(), QStringList({"The Brightmoor device did not confirm the new feed forward values in the "
                                       "running ECU. The EPROM image and the PEM of the LH (fuel) ECU are as they "
                                       "were before the change. The idle air valve and fuel cut-off settings in use "
                                       "before the calibration have been restored."}));
    EXPECT_EQ(Settings(true), saved);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, FeedForwardNewValuesNotTaken,
                         FeedForwardNewValuesNotTaken::AtEveryRoundTrip(::testing::Values(
                             NewValuesNotTaken{"EveryTryLost", BoxFault::LostRequest, FFCAL_WRITE_ATTEMPTS},
                             NewValuesNotTaken{"AnsweredNotStored", BoxFault::NotStored, 1})),
                         FeedForwardNewValuesNotTaken::Name);

TEST_F(FeedForwardCalibration, ALostTryOfTheNewValuesIsMadeAgain) {
    box.InjectFault(TableWrite(), BoxFault::LostRequest, 1);
    Run();
    EXPECT_EQ(Messages(), QStringList({QString::fromLatin1(FFCAL_DONE)}));
    EXPECT_NE(Table(), table);
    EXPECT_EQ(Table(true), Table());
    EXPECT_FALSE(Fuel().PEMHoldsPartialChange());
}

TEST_F(FeedForwardCalibration, ACutOffThePEMNeverTakesStopsTheRunBeforeTheSweep) {
    // The first write of the run, the cut-off flags, never reads back from
    // the PEM, written again as often as it may be: the run puts the saved
    // byte back (the PEM holds it still) and says which setting failed.
    services.prompter.AnswerWhen(QString::fromLatin1(kQuestionPart), MsgAnswer::OK);
    OpenEditable();
    RunningPemWrites_InjectFault(box, {1, BoxFault::NotStored, 0, Fuel().GetPEMOffset() + flags, CODECHANGE_ATTEMPTS});
    Click(page->cmdCalibrateFeedForward);
    EXPECT_EQ(Messages(), QStringList({QString::fromLatin1(FFCAL_MSG_CUT_OFF_NOT_CONFIRMED) + " " +
                                       QString::fromLatin1(FFCAL_MSG_RESTORED)}));
    EXPECT_FALSE(Fuel().PEMHoldsPartialChange());
    EXPECT_EQ(services.progress.Updates(), 0);
    EXPECT_EQ(services.progress.Ends(), 1);
    EXPECT_EQ(Table(), table);
    EXPECT_EQ(Settings(), saved);
    EXPECT_EQ(Settings(true), saved);
}

// The run's first change of the running ECU, the cut-off switched off, with
// a fault at its write: read back before the sweep relies on it, and written
// again where the PEM did not take it. A cut-off that reads back runs the
// whole calibration; one that does not stops the run before the sweep, puts
// the settings back, and says which setting failed: "restored" only for a
// PEM that reads back as the image (an ECU still booting after the ignition
// blip answers no read: its PEM is marked).
namespace {

struct CutOffFault {
    const char* what;
    BoxFault fault;  // at the write; none: the ignition off for 0.05 s as it is sent
    bool blip;
    bool runs;      // the sweep runs to its end
    bool restored;  // the settings read back from the PEM at the end
};
void PrintTo(const CutOffFault& c, std::ostream* os) { *os << c.what; }

const CutOffFault kCutOffFaults[] = {
    {"NotKept", BoxFault::NotStored, false, true, true},
    {"LostReply", BoxFault::NoReply, false, true, true},
    {"LostRequest", BoxFault::LostRequest, false, true, true},
    {"AnsweredAsFailedButTaken", BoxFault::WrongStatus, false, true, true},
    {"IgnitionBlip", BoxFault::NoReply, true, false, false},
};

}  // namespace

using FeedForwardCutOff = FeedForwardFaults<CutOffFault>;

TEST_P(FeedForwardCutOff, TheSweepBeginsOnlyOnACutOffThatReadsBackAsOff) {
    const CutOffFault& c = Fault();
    services.prompter.AnswerWhen(QString::fromLatin1(kQuestionPart), MsgAnswer::OK);
    OpenEditable();
    if (c.blip)
        RunningPemWrites_IgnitionBlipAt(services, 1);
    else
        RunningPemWrites_InjectFault(box, {1, c.fault});
    // What the running ECU holds while the sweep runs.
    bool cutOffInPEMDuringSweep = true;
    onUpdate = [&] {
        if (services.progress.Updates() == 1) cutOffInPEMDuringSweep = (PemByte(flags) & 0x03) != 0;
    };
    Click(page->cmdCalibrateFeedForward);
    if (c.runs) {
        EXPECT_FALSE(cutOffInPEMDuringSweep) << "the running ECU cuts no fuel while the sweep runs";
        EXPECT_EQ(Messages(), QStringList({QString::fromLatin1(FFCAL_DONE)}));
        EXPECT_NE(Table(), table);
        EXPECT_TRUE(TableFitsTheEngine(2));
    } else {
        const QString stopped = QString::fromLatin1(FFCAL_MSG_CUT_OFF_NOT_CONFIRMED) + " ";
        EXPECT_EQ(Messages(), QStringList({stopped + (c.restored ? QString::fromLatin1(FFCAL_MSG_RESTORED)
                                                                 : QString::fromLatin1(FFCAL_MSG_NOT_RESTORED) + " " +
                                                                       CodeChange_PartialText(&Fuel()))}));
        EXPECT_EQ(services.progress.Updates(), 0);
        EXPECT_EQ(Table(), table);
    }
    EXPECT_EQ(Table(true), Table());
    EXPECT_EQ(Settings(), saved);
    EXPECT_EQ(Settings(true), saved) << "the cut-off the PEM did not take, the rest put back";
    EXPECT_EQ(Fuel().PEMHoldsPartialChange(), !c.restored);
    EXPECT_EQ(services.progress.Ends(), 1);
}

INSTANTIATE_TEST_SUITE_P(FirstWrite, FeedForwardCutOff,
                         FeedForwardCutOff::AtEveryRoundTrip(::testing::ValuesIn(kCutOffFaults)),
                         FeedForwardCutOff::Name);

TEST_F(FeedForwardCalibration, LiveDataThatStopsComingStopsTheSweep) {
    // The box stays, but the ECU gives no data: no write fails, the readings do.
    onUpdate = [this] {
        if (services.progress.Updates() == 30) box.InjectFault("lo", BoxFault::NoReply, -1);
    };
    Run();
    EXPECT_EQ(Messages(), QStringList({QString::fromLatin1(FFCAL_MSG_NO_DATA) + " " +
                                       QString::fromLatin1(FFCAL_MSG_RESTORED)}));
    EXPECT_EQ(Table(), table);
    EXPECT_EQ(Table(true), table);
    EXPECT_EQ(Settings(true), saved);
}

TEST_F(FeedForwardCalibration, ClosingTheProgressWindowCancelsAndPutsTheSettingsBack) {
    // The production progress dialog over a main window, closed by its
    // window's close button (which the dialog takes as Cancel).
    struct ProductionProgress {
        ProductionProgress(Progress* fake) : fake(fake) {
            main.setGeometry(100, 100, 800, 600);
            main.show();
            Module1_SetMainForm(&main);
            Services().progress = &progress;
        }
        ~ProductionProgress() {
            Services().progress = fake;
            Module1_SetMainForm(nullptr);
        }
        Progress* fake;
        QWidget main;
        QtProgress progress;
    } production(&services.progress);
    QtProgress& progress = production.progress;
    int ticks = 0;
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (++ticks == 30 && progress.Dialog()) progress.Dialog()->close();
    });
    closer.start();
    Run();
    closer.stop();
    EXPECT_GE(ticks, 30);
    EXPECT_FALSE(progress.Active());
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(Table(), table);
    EXPECT_EQ(Settings(), saved);
    EXPECT_EQ(Settings(true), saved);
}

TEST_F(FeedForwardCalibration, CancelInTheQuestionChangesNothing) {
    services.prompter.AnswerWhen(QString::fromLatin1(kQuestionPart), MsgAnswer::Cancel);
    OpenEditable();
    const QByteArray before = Fuel().GetImage();
    Click(page->cmdCalibrateFeedForward);
    EXPECT_EQ(services.prompter.Messages().size(), 1u);
    EXPECT_EQ(Fuel().GetImage(), before);
    EXPECT_EQ(PemWrites(), 0);
    EXPECT_EQ(services.progress.Starts(), 0);
}

// ---------------------------------------------------------------- the live-page cases

namespace {

// The page under the live-page cases (support/live_page_cases.h): its 50 ms
// monitor sends its list, reads one record per tick and gates the editing
// controls by the ignition alone.
struct CustomIdleLivePage {
    static constexpr bool kSendsList = true;
    static constexpr bool kRearms = false;
    explicit CustomIdleLivePage(SimulatedBoxServices& services) : engine(services.box, services.clock) {
        EPROM_static_Reset();
        EPROM_static_Init();
        // Version 5: the upgrade is offered, so every gated control is usable.
        Module1_FuelEPROM = CustomIdle_Image(5);
        services.box.PEM(1).content = Module1_FuelEPROM->GetImage();
        engine.Start();
        page = std::make_unique<frmTabCustomIdleLH23>();
    }
    ~CustomIdleLivePage() {
        page.reset();
        EPROM_static_Reset();
    }
    ITabForm& Tab() { return *page; }
    void Tick() { page->tmrMonitor_Timer(); }
    QTimer* Timer() { return page->tmrMonitor; }
    QList<QWidget*> GatedControls() {
        QList<QWidget*> controls;
        for (const QString& name : GatedNames()) controls << page->findChild<QWidget*>(name);
        return controls;
    }
    bool MonitoringConfigured() { return page->MonitoringConfigured(); }
    QStringList LiveTexts() {
        QStringList texts;
        for (QLabel* l : {page->lblRPM, page->lblISVPW, page->lblTargetRPM, page->lblProportionalContribution,
                          page->lblIntegratorContribution, page->lblFeedForwardContribution,
                          page->lblDerivativeContribution, page->lblAirTempContribution, page->lblAFR, page->lblO2})
            texts << l->text();
        return texts;
    }
    bool ShowsNoData() {
        const QStringList texts = LiveTexts();
        return std::all_of(texts.begin(), texts.end(), [](const QString& t) { return t == QLatin1String("-"); });
    }
    IdleEngine engine;
    std::unique_ptr<frmTabCustomIdleLH23> page;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(CustomIdle, LivePage, CustomIdleLivePage);

namespace {

// At both sizes every frame is whole across the page's view: at the main
// window's smallest size the live data go under the target speeds rather than
// off the right edge, and the page scrolls only up and down.
TEST_F(CustomIdleTab, EveryFrameIsWholeAcrossTheViewAtEveryWindowSize) {
    auto* scroll = page->picTab->findChild<QScrollArea*>(QStringLiteral("scrParameters"));
    ASSERT_NE(scroll, nullptr);
    Layout_AtWindowSizes(page.get(), page->picTab, [this] { OpenPage(); }, [this] { page->CloseTab(); },
                         [&](QSize) {
                             Layout_ExpectPageWhole(page->picTab);
                             EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
                             const int viewWidth = scroll->viewport()->width();
                             for (const QGroupBox* frame : scroll->widget()->findChildren<QGroupBox*>(
                                      Qt::FindDirectChildrenOnly)) {
                                 if (!frame->isVisible()) continue;
                                 EXPECT_LE(frame->geometry().right(), viewWidth) << frame->objectName().toStdString();
                             }
                             EXPECT_TRUE(page->fraLiveData->isVisible());
                         });
}

}  // namespace

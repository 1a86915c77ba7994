// The demo car: its engine's timeline, the driver who does what the program
// asks, so that an upload started from the demo finishes, and a recording
// of its loop. On the
// simulated box and the fake clock; the program's progress captions are
// what the driver reads.

#include "demo_box.h"
#include "demo_screen.h"

#include "datalog/autotune.h"
#include "datalog/datalog_catalogue.h"
#include "datalog/datalog_recorder.h"
#include "datalog/datalog_runs.h"
#include "datalog/datalog_settings.h"
#include "datalog/datalog_state.h"
#include "datalog/frm_autotune.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "device/live_stream.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/idle_controller_exchange.h"
#include "image/running_pem_port.h"
#include "maps/frm_tab_fuel_map.h"
#include "maps/fuel_map_autotune.h"
#include "maps/table_editor.h"
#include "parameters/feed_forward_calibration.h"
#include "parameters/frm_tab_parameters_lh23.h"
#include "parameters/idle_monitor.h"
#include "shared/frm_progress_indicator.h"
#include "shared/misc_resources.h"
#include "shared/tab_host.h"
#include "support/fuel_engine.h"
#include "support/qt_print.h"
#include "support/simulated_box.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

TEST(DemoEngine, TheLoopRunsIgnitionOnIdleRevAndOff) {
    struct Moment {
        double seconds;
        bool ignition;
        int32_t lowRpm, highRpm;
    };
    const Moment timeline[] = {
        {0.0, false, 0, 0},       {2.9, false, 0, 0},       {3.0, true, 0, 0},      {3.9, true, 0, 0},
        {4.5, true, 250, 1100},   {8.0, true, 800, 1150},   {16.0, true, 3400, 3600}, {24.0, true, 800, 900},
        {27.5, true, 0, 0},       {28.0, false, 0, 0},      {29.9, false, 0, 0},    {33.0, true, 0, 0},
        {46.0, true, 3400, 3600},
    };
    for (const Moment& m : timeline) {
        SCOPED_TRACE(m.seconds);
        EXPECT_EQ(EngineScript::IgnitionAt(m.seconds), m.ignition);
        EXPECT_GE(EngineScript::RpmAt(m.seconds), m.lowRpm);
        EXPECT_LE(EngineScript::RpmAt(m.seconds), m.highRpm);
    }
}

// The demo car on the demo's box (both PEMs hold the built-in base images,
// and it answers as a real box does), the engine script follows the fake
// clock, and the driver reads the program's progress captions.
class DemoCarTest : public ::testing::Test {
protected:
    DemoCarTest() {
        EPROM_static_Reset();
        Comms_ResetLongOperation();
        DemoBox_Prepare(box);
        clock.OnTimeChanged([this](double) { engine.Step(); });
        engine.Start();
    }
    ~DemoCarTest() override { EPROM_static_Reset(); }

    // Time passes as the demo's engine timer sees it, in steps of 50 ms.
    void Drive(double seconds) {
        for (double done = 0; done < seconds - 1e-9; done += 0.05) clock.Advance(0.05);
    }
    QString Asked() const { return asked.isEmpty() && progress.Active() ? progress.Captions().last() : asked; }

    SimulatedBoxServices services;
    SimulatedBox& box = services.box;
    FakeClock& clock = services.clock;
    ProgressRecorder& progress = services.progress;
    QString asked;  // set by a test in place of the program's captions
    bool reading = true;
    bool fromScreen = false;  // the driver reads the progress window on the screen, as in the demo
    EngineScript engine{box, clock, [this] {
        if (!reading) return QString();
        return fromScreen ? DemoScreen_ProgramAsks() : Asked();
    }};
};

TEST_F(DemoCarTest, AnUploadFinishesWithTheDriverSwitchingAsAsked) {
    Drive(10.0);  // idling
    ASSERT_TRUE(engine.Ignition());
    ASSERT_TRUE(Comms_Init());
    EPROM image;
    image.LoadFromArray(box.PEM(1).content);
    ASSERT_TRUE(image.WriteByte(0x3400, static_cast<uint8_t>(image.ReadByte(0x3400) ^ 0x5A)));
    ASSERT_NE(box.PEM(1).content, image.GetImage());
    EPROM_static_SetLiveUpdate(true);
    const double started = clock.Elapsed();

    EXPECT_EQ(image.LoadToEmulator(), QString());
    EXPECT_EQ(progress.Captions().mid(0, 3),
              (QStringList{EngineScript::kAskOff, EngineScript::kAskPowerDown, EngineScript::kAskOn}));
    EXPECT_TRUE(progress.Captions().contains(QStringLiteral("Loading")));
    EXPECT_EQ(box.PEM(1).content, image.GetImage());
    EXPECT_LT(clock.Elapsed() - started, 20.0) << "a driver's seconds, not a wait for the loop";
    EXPECT_TRUE(engine.Ignition()) << "the engine starts again";
}

// As in the demo: the program's own progress window on the screen, the
// driver reading its caption there.
TEST_F(DemoCarTest, TheDriverReadsTheProgressWindowOnTheScreen) {
    QtProgress screen;
    struct Back {
        Progress* was;
        ~Back() { Services().progress = was; }
    } back{std::exchange(Services().progress, &screen)};
    fromScreen = true;
    Drive(10.0);
    ASSERT_TRUE(Comms_Init());
    EPROM image;
    image.LoadFromArray(box.PEM(1).content);
    ASSERT_TRUE(image.WriteByte(0x3400, static_cast<uint8_t>(image.ReadByte(0x3400) ^ 0x5A)));
    EPROM_static_SetLiveUpdate(true);
    const double started = clock.Elapsed();
    EXPECT_EQ(DemoScreen_ProgramAsks(), QString());
    EXPECT_EQ(image.LoadToEmulator(), QString());
    EXPECT_EQ(box.PEM(1).content, image.GetImage());
    EXPECT_LT(clock.Elapsed() - started, 20.0) << "the driver switched as the window asked";
    EXPECT_EQ(DemoScreen_ProgramAsks(), QString()) << "the window is gone";
}

TEST_F(DemoCarTest, WithoutTheDriverTheLoopsIgnitionOffIsTooShortForAnUpload) {
    // What the demo did before it had a driver: the loop's 5 s off never
    // covers the power-down wait, and the upload waits until cancelled.
    reading = false;
    Drive(10.0);
    ASSERT_TRUE(Comms_Init());
    EPROM_static_SetLiveUpdate(true);
    EPROM image;
    image.LoadFromArray(box.PEM(1).content);
    progress.CancelAtUpdate(3000);  // five minutes of waits
    EXPECT_EQ(image.LoadToEmulator(), QStringLiteral("Cancelled by user"));
    EXPECT_GE(progress.Captions().count(EngineScript::kAskPowerDown), 5);
}

TEST_F(DemoCarTest, TheKeyStaysPutWhileTheProgramIsBusyWithTheBox) {
    Drive(20.0);
    asked = QStringLiteral("Loading");
    Drive(12.0);  // past the loop's ignition-off at 28 s
    EXPECT_TRUE(engine.Ignition());
    asked.clear();
    Drive(0.1);
    EXPECT_FALSE(engine.Ignition()) << "the loop goes on where it is";
}

TEST_F(DemoCarTest, AWaitTheUserCancelsEndsWithTheEngineStartedAgain) {
    Drive(10.0);
    asked = EngineScript::kAskOff;
    Drive(0.5);
    EXPECT_TRUE(engine.Ignition()) << "the driver takes a moment to read";
    Drive(1.0);
    EXPECT_FALSE(engine.Ignition());
    Drive(30.0);
    EXPECT_FALSE(engine.Ignition()) << "held off while the program waits";
    asked.clear();
    Drive(2.0);
    EXPECT_FALSE(engine.Ignition());
    Drive(2.0);
    EXPECT_TRUE(engine.Ignition());
}

TEST_F(DemoCarTest, TheCarIdlesWhileTheIdleControllerIsWorkedOnSoTheCalibrationRunsToItsEnd) {
    box.PEM(1).content = Misc_LoadBaseImage(QStringLiteral("QVL_D-ISV"));
    Drive(10.0);
    ASSERT_TRUE(Comms_Init());
    EPROM fuel;
    fuel.LoadFromArray(box.PEM(1).content);
    // The "Idle control" page sends its list: the car idles with the ignition on, past the loop's off.
    ASSERT_TRUE(DataLog_Configure(IdleMonitor_List(fuel)));
    Drive(30.0);
    EXPECT_TRUE(engine.Idling());
    EXPECT_TRUE(engine.Ignition());
    EXPECT_NEAR(engine.Idle().Rpm(), 850, 30);

    RunningPEMPort_InstallLink();
    EPROM_static_SetLiveUpdate(true);
    services.prompter.AnswerWhen(QStringLiteral("Make sure that the following"), MsgAnswer::OK);
    const QByteArray before = box.PEM(1).content;
    const FeedForwardRun run = FeedForward_Calibrate(fuel, {});
    RunningPEMPort_Reset();
    EXPECT_EQ(run.outcome, FeedForwardOutcome::Done);
    EXPECT_TRUE(run.restored);
    ASSERT_FALSE(run.rpm.empty());
    EXPECT_GE(run.rpm.front(), 1900);  // the valve at 2560 counts
    EXPECT_LE(run.rpm.back(), 600);    // down to where the sweep stops
    ASSERT_FALSE(services.prompter.Texts().isEmpty());
    EXPECT_EQ(services.prompter.Texts().last(), QString::fromLatin1(FFCAL_DONE));
    QByteArray expected = before;
    expected.replace(0x1771, 7, fuel.GetImage().mid(0x1771, 7));
    EXPECT_EQ(box.PEM(1).content, expected);  // the new table, the settings as they were
    EXPECT_TRUE(engine.Ignition());

    // Another page's list: the loop takes the car back at idle and goes on.
    LiveVariableList other;
    other.Add(0x11, 1);
    ASSERT_TRUE(DataLog_Configure(other));
    Drive(0.1);
    EXPECT_FALSE(engine.Idling());
    Drive(8.0);
    EXPECT_FALSE(engine.Ignition()) << "the loop's off, 7 s after its idle";
}

// The shell's part of the idle-controller button: the exchange on the fuel image.
class ExchangingHost : public NullShellHost {
public:
    bool GUI_ChangeIdleController(bool enhanced, bool keepParameters) override {
        return IdleController_Exchange(*Module1_FuelEPROM, enhanced, keepParameters);
    }
};

// A fresh demo car for each press.
struct CarForOnePress : DemoCarTest {
    enum class Outcome { NotPressable, Changed, IgnitionOffNamed };
    void TestBody() override {}
    Outcome PressAt(double phase);
};

// "Change to Harrowdale idle controller" pressed as a new user at the demo car
// presses it, at every second of the car's loop: the "Fuel parameters" page
// open, the button clicked when the page lets it be clicked, and the
// question read for two seconds while the car goes on. Either the change is
// made, or nothing was written and the message says why: the ignition went
// off while the question stood open (the loop's own ignition-off at 28 s).
TEST(IdleControllerAtEveryPhase, TheChangeIsMadeOrTheMessageNamesTheCause) {
    int named = 0;
    for (int phase = 0; phase < 30; ++phase) {
        SCOPED_TRACE(testing::Message() << "pressed at " << phase << " s into the loop");
        if (CarForOnePress().PressAt(phase) == CarForOnePress::Outcome::IgnitionOffNamed) ++named;
    }
    EXPECT_GE(named, 1) << "the presses the loop's ignition-off cuts short";
}

CarForOnePress::Outcome CarForOnePress::PressAt(double phase) {
    // Half a second at a time up to the last second before the press, where
    // the car's state counts (the loop began at the clock's start).
    while (clock.Elapsed() + 0.5 <= phase - 1.0 + 1e-9) clock.Advance(0.5);
    Drive(phase - clock.Elapsed());
    EXPECT_TRUE(Comms_Init());
    RunningPEMPort_InstallLink();
    EPROM_static_SetLiveUpdate(true);
    Module1_FuelEPROM = std::make_shared<EPROM>();
    Module1_FuelEPROM->LoadFromArray(box.PEM(1).content);
    Module1_IgnitionEPROM = std::make_shared<EPROM>();
    const QByteArray before = Module1_FuelEPROM->GetImage();
    const QByteArray pemBefore = box.PEM(1).content;
    ExchangingHost host;
    GUI_SetHost(&host);
    services.prompter.OnMessage(QStringLiteral("Click OK to proceed"), [this] { Drive(2.0); });
    services.prompter.AnswerWhen(QStringLiteral("Click OK to proceed"), MsgAnswer::OK);

    auto page = std::make_unique<frmTabParametersLH23>();
    page->show();
    Module1_TabOpening = true;
    page->OpenTab();
    Module1_TabOpening = false;
    const bool pressed = page->cmdChangeIdleController->isEnabled();
    if (pressed) QTest::mouseClick(page->cmdChangeIdleController, Qt::LeftButton);
    page->CloseTab();
    page.reset();
    GUI_SetHost(nullptr);
    RunningPEMPort_Reset();

    const QStringList shown = services.prompter.Texts();
    Outcome outcome = Outcome::NotPressable;
    if (pressed && shown.size() < 2) {
        ADD_FAILURE() << "the question and an answer to it: " << shown.join('|').toStdString();
    } else if (!pressed) {
        EXPECT_FALSE(EngineScript::IgnitionAt(phase)) << "the page lets the button be clicked with the ignition on";
        EXPECT_TRUE(shown.isEmpty());
    } else if (Module1_FuelEPROM->LH23_HasCustomIdleController()) {
        outcome = Outcome::Changed;
        // The controller area and the bytes of its detour, as in the image.
        const auto area = [](const QByteArray& bytes) { return bytes.mid(0x1188, 0x1780 - 0x1188); };
        EXPECT_EQ(area(box.PEM(1).content), area(Module1_FuelEPROM->GetImage()));
        EXPECT_EQ(shown.last(), "The idle controller parameters can be edited on the 'Idle control' tab.");
    } else {
        outcome = Outcome::IgnitionOffNamed;
        EXPECT_EQ(shown.size(), 2) << shown.join('|').toStdString();
        EXPECT_EQ(shown.last(), QString::fromLatin1(IDLE_EXCHANGE_IGNITION_OFF));
        EXPECT_FALSE(engine.Ignition());
        EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);
        EXPECT_EQ(box.PEM(1).content, pemBefore);
        // Only where the loop's ignition-off came while the question stood open.
        EXPECT_GE(phase, 25.5);
    }
    Module1_FuelEPROM.reset();
    Module1_IgnitionEPROM.reset();
    return outcome;
}

// A recording of the demo car through a whole loop: the rev, its knocks
// and the ignition-off at the end of the loop, with the time going on.
TEST_F(DemoCarTest, ARecordingFollowsTheCarThroughItsLoop) {
    DataLog_ResetState();
    Drive(4.0);  // the ignition on for a second
    ASSERT_TRUE(Comms_Init());
    for (auto [image, target] : {std::pair{&Module1_FuelEPROM, 1}, std::pair{&Module1_IgnitionEPROM, 2}}) {
        *image = std::make_shared<EPROM>();
        (*image)->LoadFromArray(box.PEM(target).content);
    }
    DataLog_Init();
    DataLog_InitVariableList(QStringLiteral("LH"));
    DataLog_InitVariableList(QStringLiteral("EZK"));
    for (const int16_t box : {0, 10, 29, 32}) DataLog_Variables().SetTicked(box, true);  // RPM, throttle, EZK RPM, knocks
    DataLog_RebuildRateList();  // 10 samples per second
    DataLog_StartStop();
    ASSERT_EQ(DataLog_Recorder().State(), DATALOG_RUNNING);
    const double started = clock.Elapsed();

    // The page's timer every 100 ms for 40 s: to the end of the loop and
    // 12 s into the next (the ignition off from 28 s to 33 s).
    for (int tick = 0; tick < 400; ++tick) {
        Drive(0.1);
        DataLog_Timer();
    }
    const RunTable& run = DataLog_Runs().Model(DataLog_Recorder().Slot())->Table();
    EXPECT_EQ(run.Header(), (QStringList{"Time [s]", "RPM", "Throttle pos (1=idle, 2=cruise, 3=WOT)", "RPM", "Knock count"}));
    ASSERT_GT(run.Rows(), 300);
    double fastest = 0, longestStep = 0;
    for (int32_t r = 0; r < run.Rows(); ++r) {
        fastest = std::max(fastest, run.Number(r, 1).value_or(0));
        if (r > 0) {
            const double step = run.Number(r, 0).value() - run.Number(r - 1, 0).value();
            EXPECT_GT(step, 0) << r;
            longestStep = std::max(longestStep, step);
        }
    }
    EXPECT_GT(fastest, 3300);                  // the rev
    EXPECT_GT(longestStep, 5.0);               // the ignition-off gap
    // No time lost or made up: the last row is as far from the start as the
    // clock (the ticks' own box traffic included), give or take a tick.
    EXPECT_NEAR(run.Number(run.Rows() - 1, 0).value(), clock.Elapsed() - started, 0.15);
    EXPECT_GT(DataLog_Recorder().Knock().Total(), 0);
    DataLog_StopRecording();
    DataLog_ResetState();
}

// The shell as the fuel-map tab sees it: that tab in front.
class FuelMapInFront : public NullShellHost {
public:
    QString GUI_SelectedTabKey() override { return QStringLiteral("FuelMap"); }
};

// Live auto-tune on the demo car, as a user at the car runs it: the Fuel
// maps tab open on the cat base map, the auto-tune window opened with its
// button and started, the car driven through its loops while the trace
// ticks, then stopped. The engine runs lean on the built-in map; auto-tune
// moves every cell it settles on toward its region's target, and every
// change reaches the running PEM.
TEST_F(DemoCarTest, LiveAutotuneDrivesTheLeanCatMapTowardItsTargetsAndStops) {
    DataLog_ResetState();
    Drive(4.0);
    EXPECT_TRUE(Comms_Init());
    RunningPEMPort_InstallLink();
    EPROM_static_SetLiveUpdate(true);
    Module1_FuelEPROM = std::make_shared<EPROM>();
    Module1_FuelEPROM->LoadFromArray(box.PEM(1).content);
    const QByteArray before = box.PEM(1).content;
    FuelMapInFront host;
    GUI_SetHost(&host);
    Autotune_InstallHooks();

    auto page = std::make_unique<frmTabFuelMap>();
    page->resize(1100, 760);
    page->picTab->setGeometry(0, 0, 1100, 760);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    Module1_TabOpening = true;
    page->OpenTab();
    Module1_TabOpening = false;
    ASSERT_EQ(page->WhichFuelMapIsSelected(), QStringLiteral("Base fuel map (cat)"));
    for (int tick = 0; tick < 10 && !page->cmdAutotune->isEnabled(); ++tick) {
        Drive(0.1);
        page->tmrFuelMapTrace_Timer();
    }
    ASSERT_TRUE(page->cmdAutotune->isEnabled());
    QTest::mouseClick(page->cmdAutotune, Qt::LeftButton);
    frmAutotune* window = Autotune_Window();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window->cmdStartStop, Qt::LeftButton);
    ASSERT_TRUE(Autotune_Module().Running());

    TableEditor& editor = *page->fuelmapeditor();
    const int16_t rows = editor.GetYAxisSize(), cols = editor.GetXAxisSize();
    std::vector<int32_t> start;
    for (int16_t r = 0; r < rows; ++r)
        for (int16_t c = 0; c < cols; ++c) start.push_back(editor.GetCellValue(r, c));
    // The ECU runs open loop on the map under tuning.
    const auto running = [&] {
        EPROM pem;
        pem.LoadFromArray(box.PEM(1).content);
        return pem;
    };
    EXPECT_EQ(FuelEngine::MapInUse(running(), true), 1);
    EXPECT_FALSE(FuelEngine::O2LoopClosed(running(), FuelEngine::Point{}));

    // Three loops of the car, the trace every 100 ms.
    for (int tick = 0; tick < 900; ++tick) {
        Drive(0.1);
        page->tmrFuelMapTrace_Timer();
    }
    const int32_t map = Module1_FuelEPROM->GetMapAddr(1);
    EXPECT_EQ(box.PEM(1).content.mid(map, 256), Module1_FuelEPROM->GetImage().mid(map, 256))
        << "every change reached the running PEM";
    // The map was lean wherever the car went: every cell auto-tune changed
    // got more fuel, and none more than its region's target asks for (full
    // throttle, at the top of the rev, asks for the most). A cell marked
    // tuned runs within its band.
    int changed = 0, tuned = 0;
    int16_t tunedRow = -1, tunedCol = -1;
    for (int16_t r = 0; r < rows; ++r) {
        for (int16_t c = 0; c < cols; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            const int32_t now = editor.GetCellValue(r, c), was = start[static_cast<size_t>(r * cols + c)];
            int16_t x = 0, y = 0;
            editor.GridToMap(r + editor.Grid()->FixedRows(), c + editor.Grid()->FixedCols(), x, y);
            const double need = engine.Fuel().Need(1, x, y);
            const double cruise = FuelEngine::Ratio(14.7, need, now);
            const double wot = FuelEngine::Ratio(12.6, need, now);
            if (now != was) {
                ++changed;
                EXPECT_GT(now, was);
                EXPECT_GT(wot, 11.9) << "never richer than a target asks";
            }
            if (editor.GetCellColor(r, c) == AUTOTUNE_COLOR_TUNED) {
                ++tuned;
                tunedRow = r;
                tunedCol = c;
                // Within the band of 0.1, give or take the sensor's noise.
                EXPECT_TRUE(std::abs(cruise - 14.7) <= 0.14 || std::abs(wot - 12.0) <= 0.14) << cruise << " " << wot;
            }
        }
    }
    EXPECT_GE(changed, 15);
    EXPECT_GE(tuned, 4);

    // Stopped: the O2 loop as it was, the PEM holding the tuned map and
    // otherwise what it held before; the colours stay.
    QTest::mouseClick(window->cmdStartStop, Qt::LeftButton);
    EXPECT_FALSE(Autotune_Module().Running());
    const QByteArray after = box.PEM(1).content;
    for (int32_t a = 0; a < after.size(); ++a) {
        if (a < map || a >= map + 256) {
            ASSERT_EQ(after.at(a), before.at(a)) << std::hex << a;
        }
    }
    EXPECT_NE(after.mid(map, 256), before.mid(map, 256));
    EXPECT_EQ(FuelEngine::MapInUse(running(), true), 1) << "the cat mode again, on the cat map";
    EXPECT_EQ(editor.GetCellColor(tunedRow, tunedCol), AUTOTUNE_COLOR_TUNED);
    QTest::mouseClick(window->cmdClose, Qt::LeftButton);
    EXPECT_EQ(editor.GetCellColor(tunedRow, tunedCol), AUTOTUNE_COLOR_NOT_VISITED) << "closing the window clears the marks";
    EXPECT_TRUE(page->MapSel->isEnabled());

    page->CloseTab();
    page.reset();
    GUI_SetHost(nullptr);
    RunningPEMPort_Reset();
    FuelMap_AutotuneHooks() = {};
    DataLog_ResetState();
}

}  // namespace

// The demo car: its engine's timeline, the driver who does what the program
// asks, so that an upload started from the demo finishes, and a recording
// of its loop. On the
// simulated box and the fake clock; the program's progress captions are
// what the driver reads.

#include "demo_box.h"

#include "datalog/datalog_catalogue.h"
#include "datalog/datalog_recorder.h"
#include "datalog/datalog_runs.h"
#include "datalog/datalog_settings.h"
#include "datalog/datalog_state.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "device/live_stream.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/running_pem_port.h"
#include "parameters/feed_forward_calibration.h"
#include "parameters/idle_monitor.h"
#include "shared/misc_resources.h"
#include "support/simulated_box.h"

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

// The demo car on the simulated box: both PEMs hold the built-in base
// images, the engine script follows the fake clock, and the driver reads the
// program's progress captions.
class DemoCarTest : public ::testing::Test {
protected:
    DemoCarTest() {
        EPROM_static_Reset();
        Comms_ResetLongOperation();
        box.PEM(1).content = Misc_LoadBaseImage(QStringLiteral("QVL_D"));
        box.PEM(2).content = Misc_LoadBaseImage(QStringLiteral("EZK_D-S4"));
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
    EngineScript engine{box, clock, [this] { return reading ? Asked() : QString(); }};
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

    RunningPEMPort_Install([](int32_t target, int32_t address, const QByteArray& bytes) {
        return Comms_WriteRunningPEM(static_cast<int16_t>(target), address, bytes);
    });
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

}  // namespace

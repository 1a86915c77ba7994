// Recording on the simulated box: the checks of a start and their messages,
// the box commands of a start and a stop, the trigger, and the "Time [s]"
// column across trigger pauses, ignition gaps, midnight and the roll-over to
// a new run at 10,000 rows; the knock count across restarts; the records
// that arrive at ignition-off; batches that do not fit their records; the
// recording's own run while a file is loaded.

#include "recording_fixture.h"

#include "shared/misc_rpm.h"
#include "support/image_builder.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QString kRunsLimit = QStringLiteral(
    "Maximum number of simultaneously open data logging runs is 10. You must close one or more old runs before you can record a new one.");
const QString kCommsError = QStringLiteral("Error communicating with Brightmoor device");
const QString kIgnitionUnanswered = QStringLiteral(
    "Data logging could not start: the Brightmoor device did not answer whether the ignition is on. Check the "
    "connection to the Brightmoor device and try again.");

// The requests the box received, in short: "l0", "lc", "lr 100", "lq",
// "lk", "f" (an aux filter), "ign" (ignition query), "read", "analog", "period".
QStringList Commands(const SimulatedBox& box) {
    QStringList out;
    for (const BoxRequest& r : box.Journal()) {
        const QByteArray& b = r.bytes;
        if (b.isEmpty()) continue;
        const uint8_t c = static_cast<uint8_t>(b.at(0));
        if (c == 'l' && b.size() >= 2) {
            QString s = QStringLiteral("l") + QChar(b.at(1));
            if (b.at(1) == 'r' && b.size() >= 3) s += QStringLiteral(" %1").arg(static_cast<uint8_t>(b.at(2)));
            out << s;
        } else if (c == 'f') {
            out << QStringLiteral("f");
        } else if (c == 0x81) {
            out << QStringLiteral("ign");
        } else if (c == 0x84) {
            out << QStringLiteral("read");
        } else if (c == 'a') {
            out << QStringLiteral("analog");
        } else if (c == 'p') {
            out << QStringLiteral("period");
        } else {
            out << QString::fromLatin1(b.left(1).toHex());
        }
    }
    return out;
}

// The commands without the keep-alives and ignition queries of every tick.
QStringList Essential(QStringList commands) {
    commands.removeAll(QStringLiteral("lk"));
    commands.removeAll(QStringLiteral("ign"));
    return commands;
}

class RecordingBoxTest : public RecordingTest {
protected:
    RecordingBoxTest() {
        box.SetKeepAliveTimeout(0);
        LoadFuel();
        box.OnStreamSample([this](double at) { sampled.push_back(at); });
    }
    ~RecordingBoxTest() override { box.OnStreamSample(nullptr); }
    // Starts with these boxes ticked; the run opened for it.
    void Start(std::initializer_list<int> boxes, int16_t trigger = DATALOG_TRIGGER_NONE, const char* rate = "10") {
        Tick(boxes);
        Rate(rate);
        Trigger(trigger);
        box.ClearJournal();
        DataLog_StartStop();
    }
    double Seconds(int32_t row) { return Cells().Number(row, 0).value_or(-1); }
    // A recorder as the program starts it, the ignition on and settled, the
    // fuel image loaded and nothing said yet: one case of a table each.
    void FreshRecorder() {
        DataLog_ResetState();
        DataLog_Init();
        DataLog_RebuildRateList();
        box.SetIgnition(true);
        clock.Advance(1.0);
        LoadFuel();
        prompter.Clear();
    }
    // When the box sampled each record it streamed, in order: where every
    // record became a row, the real time between two rows.
    std::vector<double> sampled;
    double RealStep(int32_t row) const { return sampled.at(static_cast<size_t>(row)) - sampled.at(static_cast<size_t>(row - 1)); }
    // One tick just after the box's `records`-th streamed record (counted
    // from 1) came, a round trip after the box sent it: that tick collects it
    // and none after it (its keep-alive and ignition question take their
    // round trips before it collects, less than a period).
    void TickOnceTheBoxSent(size_t records, double roundTrip = SimulatedBox::kDefaultRoundTrip) {
        const double until = clock.Elapsed() + 10.0;
        while (sampled.size() < records && clock.Elapsed() < until) clock.Advance(0.0005);
        ASSERT_GE(sampled.size(), records) << "the box streams no more";
        clock.Advance(std::max(0.0, sampled[records - 1] + roundTrip + 0.001 - clock.Elapsed()));
        DataLog_Timer();
    }
    // Started with the engine-speed trigger, the engine at 3000 rpm: the
    // first tick finds the condition and starts the stream.
    void StartTriggeredAt3000Rpm(const char* rate) {
        FuelRpm(3000);
        Start({0}, DATALOG_TRIGGER_RPM, rate);
        RunFor(0.1);
        ASSERT_EQ(Recorder().State(), DATALOG_RUNNING);
    }
};

// ---------------------------------------------------------------- starting

TEST_F(RecordingBoxTest, StartChecksAndTheirMessages) {
    struct Case {
        const char* name;
        std::function<void(SimulatedBox&)> setup;
        std::initializer_list<int> boxes;
        int16_t trigger;
        QString message;
    };
    const Case cases[] = {
        {"nothing ticked", [](SimulatedBox&) {}, {}, DATALOG_TRIGGER_NONE, "You must select at least one variable to be logged."},
        {"no rate", [](SimulatedBox&) { DataLog_Settings().SetRateItems({}, -1); }, {0}, DATALOG_TRIGGER_NONE,
         "No data logging rate selected"},
        {"trigger without images",
         [](SimulatedBox&) { Module1_FuelEPROM = std::make_shared<EPROM>(); },
         {47},
         DATALOG_TRIGGER_WOT,
         "Trigger must be set to 'None (start immediately)' because no EPROM is loaded."},
        {"trigger with only aux inputs", [](SimulatedBox&) {}, {47, 48}, DATALOG_TRIGGER_RPM, "Error determining trigger condition"},
        {"ignition off", [](SimulatedBox& b) { b.SetIgnition(false); }, {0}, DATALOG_TRIGGER_NONE,
         "Please turn ignition on before starting data logging"},
        // With the ignition on: no answer is no ignition-off.
        {"ignition question unanswered", [](SimulatedBox& b) { b.InjectFault(Bytes({BOX_CMD_IGNITION}), BoxFault::NoReply); },
         {0}, DATALOG_TRIGGER_NONE, kIgnitionUnanswered},
        {"box away", [](SimulatedBox& b) { b.Unplug(); }, {0}, DATALOG_TRIGGER_NONE, kIgnitionUnanswered},
        {"fuel image without its variables' addresses",
         [](SimulatedBox&) { Module1_FuelEPROM = TestImage_Built(ImageBuilder().LH23().DebugMark()); },
         {0},
         DATALOG_TRIGGER_NONE,
         "The fuel EPROM does not say where its ECU keeps the variables to be logged, so they cannot be logged."},
        {"list not taken", [](SimulatedBox& b) { b.InjectFault("lc", BoxFault::WrongStatus); }, {0}, DATALOG_TRIGGER_NONE,
         kCommsError},
        {"rate not taken", [](SimulatedBox& b) { b.InjectFault("lr", BoxFault::NoReply); }, {0}, DATALOG_TRIGGER_NONE,
         kCommsError},
        {"stream does not start", [](SimulatedBox& b) { b.InjectFault("lq", BoxFault::WrongStatus); }, {0},
         DATALOG_TRIGGER_NONE, kCommsError},
    };
    for (const double roundTrip : kRecordingRoundTrips) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", round trip " << roundTrip * 1000 << " ms");
            FreshRecorder();
            box.SetRoundTrip(roundTrip);
            c.setup(box);
            Start(c.boxes, c.trigger);
            EXPECT_EQ(prompter.Texts(), QStringList{c.message});
            EXPECT_EQ(Recorder().State(), DATALOG_STOPPED);
            EXPECT_EQ(Recorder().Status(), "Stopped");
            EXPECT_EQ(DataLog_Runs().TabCount(), 0);  // the run opened for it is closed again
            EXPECT_FALSE(box.Streaming());
            box.ClearFaults();
            box.Replug();
        }
    }
}

// The ignition goes off as the box takes a command of the first start's
// set-up, or the start itself, which the box takes also then (it streams
// what it reads of ECUs that do not run, its first record at once with a
// start offset of 0). The start asks just before the start and again once
// the box took it: it says the ignition is off, a stream the box took is
// ended, and no row comes.
TEST_F(RecordingBoxTest, TheIgnitionGoingOffDuringTheFirstStartStartsNothing) {
    for (const double roundTrip : kRecordingRoundTrips) {
        for (const char* command : {"l0", "lc", "lr", "lq"}) {
            for (const uint8_t offset : {0, 1}) {
                for (const char* rate : {"5", "10", "20"}) {
                    SCOPED_TRACE(testing::Message() << "off as the box takes " << command << ", start offset "
                                                    << int(offset) << ", " << rate << " a second, round trip "
                                                    << roundTrip * 1000 << " ms");
                    FreshRecorder();
                    box.SetRoundTrip(roundTrip);
                    box.SetStartOffset(offset);
                    box.OnRequest(command, [this, once = std::make_shared<bool>(true)] {
                        if (std::exchange(*once, false)) box.SetIgnition(false);
                    });
                    Start({0}, DATALOG_TRIGGER_NONE, rate);
                    EXPECT_EQ(prompter.Texts(), QStringList{"Please turn ignition on before starting data logging"});
                    EXPECT_EQ(Recorder().State(), DATALOG_STOPPED);
                    EXPECT_EQ(DataLog_Runs().TabCount(), 0);
                    EXPECT_FALSE(box.Streaming());
                    EXPECT_EQ(Commands(box).contains("lq"), QByteArray(command) == "lq");
                }
            }
        }
    }
}

TEST_F(RecordingBoxTest, TheIgnitionIsAskedBeforeAnyOtherCommand) {
    box.SetIgnition(false);
    Start({0});
    EXPECT_EQ(Commands(box), QStringList{"ign"});
}

TEST_F(RecordingBoxTest, TenOpenRunsLeaveNoRoomForARecording) {
    OpenRunsUpToTen();
    Start({0});
    EXPECT_EQ(prompter.Texts(), QStringList{kRunsLimit});
    EXPECT_EQ(DataLog_Runs().TabCount(), DATALOG_MAX_RUNS);
    EXPECT_FALSE(Recorder().Recording());
    EXPECT_TRUE(Commands(box).isEmpty());
}

TEST_F(RecordingBoxTest, StartWithoutTriggerConfiguresTheBoxAndStreams) {
    Start({0, 5}, DATALOG_TRIGGER_NONE, "20");
    // The ignition is asked again just before the start and once the box
    // took it, as for every later start of the stream.
    EXPECT_EQ(Commands(box), (QStringList{"ign", "l0", "lc", "f", "f", "f", "f", "lr 50", "ign", "lq", "ign"}));
    EXPECT_EQ(Recorder().State(), DATALOG_RUNNING);
    EXPECT_EQ(Recorder().Status(), "Running");
    EXPECT_TRUE(box.Streaming());
    EXPECT_EQ(box.Rate(), 50);  // the sampling period in milliseconds
    EXPECT_EQ(Run().Table().Header(), (QStringList{"Time [s]", "RPM", "A/F ratio"}));
    EXPECT_EQ(Run().ColumnWidth(1), 600);
    EXPECT_EQ(DataLog_Runs().Caption(0), "Run 1*");
    // Without an EZK image the knock count shows "-", enabled while running.
    EXPECT_FALSE(Recorder().KnockShown());
    EXPECT_TRUE(Recorder().KnockEnabled());
}

TEST_F(RecordingBoxTest, StartWithATriggerWaitsWithoutStreaming) {
    LoadIgnition();
    Start({0}, DATALOG_TRIGGER_WOT, "5");
    EXPECT_EQ(Commands(box), (QStringList{"ign", "l0", "lc", "f", "f", "f", "f", "lr 200"}));
    EXPECT_EQ(Recorder().State(), DATALOG_WAITING);
    EXPECT_EQ(Recorder().Status(), "Waiting for trigger condition");
    EXPECT_EQ(Recorder().TriggerSource(), DATALOG_SOURCE_LH23);
    EXPECT_TRUE(Recorder().KnockShown());  // an EZK image: the count starts at 0
    EXPECT_EQ(Recorder().Knock().Total(), 0);
    EXPECT_FALSE(Recorder().KnockEnabled());

    // Stopping while waiting sends nothing.
    box.ClearJournal();
    DataLog_StartStop();
    EXPECT_TRUE(Commands(box).isEmpty());
    EXPECT_EQ(Recorder().Status(), "Stopped");
    EXPECT_EQ(DataLog_Runs().TabCount(), 1);  // the run stays, unsaved
}

TEST_F(RecordingBoxTest, AnEZKTriggerSourceOnlyWithoutFuelVariables) {
    LoadIgnition();
    Start({0, 29}, DATALOG_TRIGGER_RPM);
    EXPECT_EQ(Recorder().TriggerSource(), DATALOG_SOURCE_LH23);
    DataLog_StartStop();
    Start({29, 47}, DATALOG_TRIGGER_RPM);
    EXPECT_EQ(Recorder().TriggerSource(), DATALOG_SOURCE_EZK);
}

// ---------------------------------------------------------------- the time column

TEST_F(RecordingBoxTest, RowsTakeTheirTimeFromTheSampleCounter) {
    box.SetStartOffset(3);
    FuelRpm(1500);
    Start({0});
    clock.Advance(0.05);  // ticks half-way between records
    RunFor(1.0);
    // The first record comes 3 periods after the start and says so; the
    // others follow one period apart. (Eight records by 1.05 s; the ticks'
    // own exchanges with the box, a round trip each, let one more come.)
    ASSERT_GE(Cells().Rows(), 8);
    EXPECT_EQ(Time(0), "0.30");
    EXPECT_EQ(Time(1), "0.40");
    EXPECT_EQ(Time(7), "1.00");
    for (int32_t r = 1; r < Cells().Rows(); ++r) EXPECT_NEAR(Seconds(r) - Seconds(r - 1), 0.1, 1e-9) << r;
    EXPECT_EQ(Cell(7, 1), "1500");
    EXPECT_EQ(Recorder().NextRow(), Cells().Rows() + 1);
    EXPECT_EQ(Commands(box).count("lk"), 10);  // a keep-alive on every tick

    // Records the box lost show as a longer step, never a shorter one.
    const int32_t rows = Cells().Rows();
    box.InjectStreamFault(BoxFault::NoReply, 2);
    RunFor(0.5);
    ASSERT_GT(Cells().Rows(), rows);
    for (int32_t r = rows; r < Cells().Rows(); ++r) EXPECT_GE(Seconds(r) - Seconds(r - 1), 0.1 - 1e-9) << r;
    EXPECT_NEAR(Seconds(Cells().Rows() - 1) - Seconds(rows - 1), (Cells().Rows() - rows + 2) * 0.1, 1e-9);
}

TEST_F(RecordingBoxTest, TheCounterWrapsAfter24Bits) {
    box.SetSampleCounter(0xFFFFFA);
    Start({0});
    clock.Advance(0.05);
    RunFor(1.0);
    ASSERT_GE(Cells().Rows(), 10);
    for (int32_t r = 1; r < Cells().Rows(); ++r) EXPECT_NEAR(Seconds(r) - Seconds(r - 1), 0.1, 1e-9) << r;
}

TEST_F(RecordingBoxTest, ATriggerPauseAddsItsWallClockLength) {
    StartTriggeredAt3000Rpm("10");
    RunFor(1.0);
    ASSERT_GT(Cells().Rows(), 5);

    // Below 2000 rpm the stream stops and the recording waits.
    FuelRpm(1000);
    RunFor(0.1);
    EXPECT_EQ(Recorder().State(), DATALOG_WAITING);
    EXPECT_EQ(Recorder().Status(), "Waiting for trigger condition");
    EXPECT_FALSE(box.Streaming());
    const int32_t paused = Cells().Rows();
    const double lastTime = Seconds(paused - 1);
    const double pauseStart = clock.Elapsed();

    const size_t requestsBefore = box.Journal().size();
    RunFor(4.0);
    EXPECT_EQ(Cells().Rows(), paused);  // a waiting tick collects nothing
    FuelRpm(3000);
    RunFor(0.1);
    EXPECT_EQ(Recorder().State(), DATALOG_RUNNING);
    // The ticks' own box traffic takes a little time too: each request its
    // round trip and the millisecond the link waits for a stale answer
    // before it.
    const double pause = clock.Elapsed() - pauseStart;
    const double traffic = static_cast<double>(box.Journal().size() - requestsBefore) * (SimulatedBox::kDefaultRoundTrip + 0.001);
    EXPECT_GE(pause, 4.1);
    EXPECT_LT(pause, 4.1 + traffic + 0.005);
    RunFor(0.3);
    ASSERT_GT(Cells().Rows(), paused);
    // The pause from when the last row was sampled, then one period (the
    // box's start offset) to the first record: the real time between them.
    ASSERT_EQ(sampled.size(), static_cast<size_t>(Cells().Rows()));
    EXPECT_GT(Seconds(paused) - lastTime, pause + 0.1);
    EXPECT_NEAR(Seconds(paused) - lastTime, RealStep(paused), 0.006);
}

TEST_F(RecordingBoxTest, AReTriggerNeverJumpsByTheCounterOfAnEarlierStream) {
    // A first stream that gave a single record whose start offset was 0,
    // so the time column still stands at 0 when the condition goes; the
    // box's counter starts again from 0 at the next start.
    box.SetStartOffset(0);
    box.SetSampleCounter(5000);
    FuelRpm(3000);
    Start({0}, DATALOG_TRIGGER_RPM, "20");
    // The engine speed drops just as the stream starts.
    bool dropped = false;
    box.OnRequest("lq", [&] {
        if (!dropped) FuelRpm(1000);
        dropped = true;
    });
    RunFor(0.1);  // the condition holds: the stream starts
    clock.Advance(0.01);  // one record, at once
    DataLog_Timer();
    ASSERT_EQ(Cells().Rows(), 1);
    EXPECT_EQ(Time(0), "0.00");
    ASSERT_EQ(Recorder().State(), DATALOG_WAITING);
    const double pauseStart = clock.Elapsed();

    box.SetSampleCounter(0);
    box.SetStartOffset(1);
    RunFor(2.0);
    FuelRpm(3000);
    RunFor(0.1);
    const double pause = clock.Elapsed() - pauseStart;
    RunFor(0.2);
    ASSERT_GT(Cells().Rows(), 1);
    // The pause and the start offset: the real time between the records.
    EXPECT_GT(Seconds(1), pause + 0.05 - 0.006);
    EXPECT_NEAR(Seconds(1) - Seconds(0), RealStep(1), 0.006);
}

TEST_F(RecordingBoxTest, AnIgnitionGapOf12AndAHalfSeconds) {
    LoadIgnition();
    IgnRam(7, Bytes({10}));  // the knock counter
    Start({0, 32}, DATALOG_TRIGGER_NONE, "20");
    RunFor(1.0, 0.5);
    IgnRam(7, Bytes({12}));  // two knocks
    RunFor(0.5, 0.5);
    EXPECT_EQ(Recorder().Knock().Total(), 2);
    const int32_t sent = static_cast<int32_t>(box.SampleCounter());

    // The ignition goes off 0.32 s after a tick: six records arrived before.
    box.ScheduleIgnition(clock.Elapsed() + 0.32, false);
    clock.Advance(0.5);
    DataLog_Timer();
    const double offSeen = clock.Elapsed();
    EXPECT_FALSE(Recorder().DeviceLogActive());
    // What arrived before the ignition went off is written, not flushed away.
    EXPECT_EQ(Cells().Rows(), static_cast<int32_t>(box.SampleCounter()));
    EXPECT_EQ(static_cast<int32_t>(box.SampleCounter()), sent + 6);
    const int32_t before = Cells().Rows();
    const double lastTime = Seconds(before - 1);

    // Knocks during the gap are not counted: the base comes from the first
    // record after the restart, and the total stays.
    IgnRam(7, Bytes({40}));
    box.ScheduleIgnition(offSeen + 11.9, true);
    RunFor(11.5, 0.5);
    clock.Advance(offSeen + 12.0 - clock.Elapsed());
    DataLog_Timer();  // sees the ignition on; the watcher settles half a second later
    EXPECT_EQ(Cells().Rows(), before);
    EXPECT_FALSE(Recorder().DeviceLogActive());
    clock.Advance(offSeen + 12.5 - clock.Elapsed());
    DataLog_Timer();  // the log is set up again and the stream restarted
    EXPECT_TRUE(Recorder().DeviceLogActive());
    RunFor(0.5, 0.5);
    ASSERT_GT(Cells().Rows(), before);
    // The gap runs from when the last record before the ignition-off was
    // sampled, 0.2 s before the tick that saw it off and 12.5 s before the
    // one that restarted the log, to the first record of the new stream: as
    // far as ticks half a second apart tell it, never beyond it.
    ASSERT_EQ(sampled.size(), static_cast<size_t>(Cells().Rows()));
    EXPECT_GT(Seconds(before) - lastTime, 12.5 + 0.05 - 0.01);
    EXPECT_LE(Seconds(before) - lastTime, RealStep(before) + 0.01);
    EXPECT_EQ(Cell(before, 2), "0");
    EXPECT_EQ(Recorder().Knock().Total(), 2);
    IgnRam(7, Bytes({41}));
    RunFor(0.5, 0.5);
    EXPECT_EQ(Recorder().Knock().Total(), 3);
}

TEST_F(RecordingBoxTest, AnIgnitionGapOverMidnight) {
    // The clock 12 s before midnight before anything streams.
    clock.Advance(86388.0 - clock.SecondsSinceMidnight());
    Start({0});
    RunFor(8.5);  // (and the ticks' own exchanges with the box)
    const double toOff = 86399.0 - clock.SecondsSinceMidnight();
    ASSERT_GT(toOff, 0.1);
    box.ScheduleIgnition(clock.Elapsed() + toOff - 0.05, false);
    clock.Advance(toOff);
    DataLog_Timer();  // sees the ignition off at 86399.0
    EXPECT_FALSE(Recorder().DeviceLogActive());
    const int32_t before = Cells().Rows();
    const double lastTime = Seconds(before - 1);
    const double offSeen = clock.Elapsed() - (clock.SecondsSinceMidnight() - 86399.0);
    box.ScheduleIgnition(offSeen + 1.0, true);
    clock.Advance(offSeen + 2.5 - clock.Elapsed());  // 1.5 after midnight: the ignition seen on
    DataLog_Timer();
    clock.Advance(0.5);  // 2.0: on for half a second
    EXPECT_NEAR(clock.SecondsSinceMidnight(), 2.0, 0.01);
    DataLog_Timer();
    EXPECT_TRUE(Recorder().DeviceLogActive());
    RunFor(0.3);
    ASSERT_GT(Cells().Rows(), before);
    // Three seconds and more across midnight: the real time between the records.
    ASSERT_EQ(sampled.size(), static_cast<size_t>(Cells().Rows()));
    EXPECT_GT(Seconds(before) - lastTime, 3.0 + 0.1 - 0.015);
    EXPECT_NEAR(Seconds(before) - lastTime, RealStep(before), 0.015);
}

// The ignition watcher's pace and settling time run on the steady clock: the
// time of day set back by 0.3 to 0.6 s, 0.2 s after the ignition came back
// on, restarts the stream just when it would have without the step.
TEST_F(RecordingBoxTest, TheTimeOfDaySetBackAfterAnIgnitionOnLeavesTheRestartOnTime) {
    Start({0});
    RunFor(1.0);
    std::vector<double> delays;
    for (const double back : {0.0, 0.3, 0.45, 0.6}) {
        SCOPED_TRACE(back);
        box.SetIgnition(false);
        RunFor(1.0);
        ASSERT_FALSE(Recorder().DeviceLogActive());
        box.ClearJournal();
        const double on = clock.Elapsed() + 0.05;
        box.ScheduleIgnition(on, true);
        bool stepped = false;
        for (int tick = 0; tick < 30 && box.CountRequests("lq") == 0; ++tick) {
            RunFor(0.1);
            if (!stepped && clock.Elapsed() >= on + 0.2 - 1e-9) {
                clock.StepWallClock(-back);
                stepped = true;
            }
        }
        ASSERT_EQ(box.CountRequests("lq"), 1);
        for (const BoxRequest& r : box.Journal())
            if (r.bytes.startsWith("lq")) delays.push_back(r.time - on);
        EXPECT_LE(delays.back(), 0.5 + 2 * 0.1 + 0.01);
        EXPECT_NEAR(delays.back(), delays.front(), 1e-6);
    }
}

TEST_F(RecordingBoxTest, IgnitionOffWhileWaitingSetsTheLogUpAgainWhenTheTriggerHolds) {
    FuelRpm(1000);
    Start({0}, DATALOG_TRIGGER_RPM);
    box.SetIgnition(false);
    RunFor(1.0);
    EXPECT_FALSE(Recorder().DeviceLogActive());
    box.SetIgnition(true);
    FuelRpm(3000);
    box.ClearJournal();
    RunFor(1.0);
    EXPECT_EQ(Recorder().State(), DATALOG_RUNNING);
    const QStringList commands = Essential(Commands(box));
    EXPECT_EQ(commands.mid(commands.indexOf("l0"), 8), (QStringList{"l0", "lc", "f", "f", "f", "f", "lr 100", "lq"}));
    // At the first start of a recording the wait is not counted.
    EXPECT_LT(Seconds(0), 0.15);
}

TEST_F(RecordingBoxTest, TheConditionOfTheLastRecordOfABatchDecides) {
    StartTriggeredAt3000Rpm("20");
    // Below 2000 rpm for the first records of a batch, above for the last.
    FuelRpm(1000);
    clock.Advance(0.12);
    FuelRpm(3000);
    clock.Advance(0.08);
    DataLog_Timer();
    EXPECT_EQ(Recorder().State(), DATALOG_RUNNING);
    // Gone in the last record: the stream stops, however the batch began.
    clock.Advance(0.12);
    FuelRpm(1000);
    clock.Advance(0.06);
    DataLog_Timer();
    EXPECT_EQ(Recorder().State(), DATALOG_WAITING);
}

TEST_F(RecordingBoxTest, AnEmptyDownloadNeverStopsTheStream) {
    StartTriggeredAt3000Rpm("5");
    FuelRpm(1000);
    clock.Advance(0.05);  // no record yet
    DataLog_Timer();
    EXPECT_EQ(Recorder().State(), DATALOG_RUNNING);
}

TEST_F(RecordingBoxTest, TriggerReads) {
    LoadIgnition();
    // The full-throttle bit of the LH 2.3 throttle variable, the EZK's bit
    // variable 2, the box's input 4 below 2.5 V; engine speeds of 2000 rpm.
    FuelRam(7, Bytes({0x02}));
    EXPECT_TRUE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_WOT, DATALOG_SOURCE_LH23));
    FuelRam(7, Bytes({0x01}));
    EXPECT_FALSE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_WOT, DATALOG_SOURCE_LH23));
    IgnBit(2, true);
    EXPECT_TRUE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_WOT, DATALOG_SOURCE_EZK));
    IgnBit(2, false);
    EXPECT_FALSE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_WOT, DATALOG_SOURCE_EZK));
    box.SetAnalog(4, 32767);
    EXPECT_TRUE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_WOT, DATALOG_SOURCE_LH22));
    EXPECT_TRUE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_WOT, DATALOG_SOURCE_EZF));
    box.SetAnalog(4, 32768);
    EXPECT_FALSE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_WOT, DATALOG_SOURCE_LH22));
    // A reading that failed is no closed switch (it would read as 0 V).
    box.SetAnalog(4, 0);
    box.InjectFault("a", BoxFault::NoReply, 2);
    EXPECT_FALSE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_WOT, DATALOG_SOURCE_LH22));
    EXPECT_FALSE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_WOT, DATALOG_SOURCE_EZF));

    FuelRam(1, EcuRam_Value(Fuel(), 7499, 3));
    EXPECT_TRUE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_RPM, DATALOG_SOURCE_LH23));
    FuelRam(1, EcuRam_Value(Fuel(), 7500, 3));
    EXPECT_FALSE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_RPM, DATALOG_SOURCE_LH23));
    FuelRam(1, EcuRam_Value(Fuel(), 0, 3));  // engine stopped
    EXPECT_FALSE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_RPM, DATALOG_SOURCE_LH23));
    IgnRam(1, EcuRam_Value(Ignition(), 500));
    EXPECT_EQ(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_RPM, DATALOG_SOURCE_EZK), Misc_PeriodToRPM(500) >= 2000);
    IgnRam(1, EcuRam_Value(Ignition(), 5000));
    EXPECT_FALSE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_RPM, DATALOG_SOURCE_EZK));
    box.SetPeriod(10000);  // 2250 rpm by the LH 2.2 measure, 360 by the EZF's
    EXPECT_TRUE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_RPM, DATALOG_SOURCE_LH22));
    EXPECT_FALSE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_RPM, DATALOG_SOURCE_EZF));
    box.SetPeriod(1000);
    EXPECT_TRUE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_RPM, DATALOG_SOURCE_EZF));
    box.InjectFault("p", BoxFault::NoReply);
    EXPECT_FALSE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_RPM, DATALOG_SOURCE_LH22));
    EXPECT_FALSE(DataLog_ReadTriggerCondition(DATALOG_TRIGGER_NONE, DATALOG_SOURCE_LH23));
}

// ---------------------------------------------------------------- the roll-over

// At each round trip of the recording's fault tables.
class RollOverTest : public RecordingBoxTest, public ::testing::WithParamInterface<double> {
protected:
    RollOverTest() { box.SetRoundTrip(GetParam()); }
    // Starts at 20 samples per second and fills the run up to `rows` rows.
    void StartAndFill(int32_t rows, int16_t trigger = DATALOG_TRIGGER_NONE) {
        FuelRpm(3000);
        Start({0}, trigger, "20");
        if (trigger != DATALOG_TRIGGER_NONE) RunFor(0.05, 0.05);
        Tick(10);
        ASSERT_EQ(Cells().Rows(), 10);
        for (int32_t r = Cells().Rows(); r < rows; ++r) Run().BeginRow();
        Run().CommitRows();
        first = Recorder().Slot();
    }
    // The tick that collects the box's records up to its `records`-th.
    void Tick(size_t records) { TickOnceTheBoxSent(records, GetParam()); }
    // The records the box sampled before it took the last stop of its
    // stream: at a round trip of 15 ms the tick's keep-alive, ignition
    // question and the stop take about a period, and the box samples one more
    // record first, which is a row too.
    int32_t SampledBeforeTheStop() const {
        double stop = -1;
        for (const BoxRequest& r : box.Journal())
            if (r.complete && r.bytes.startsWith("l0")) stop = r.time;
        return static_cast<int32_t>(std::count_if(sampled.begin(), sampled.end(), [stop](double at) { return at <= stop; }));
    }
    // The first run (an empty table, and a failure, when none was filled).
    const RunTable& FirstRun() const {
        static const RunTable none;
        if (first < 0) ADD_FAILURE() << "no run was filled";
        return first < 0 ? none : DataLog_Runs().Model(first)->Table();
    }
    int32_t first = -1;
};

TEST_P(RollOverTest, ABatchAtRow9990FillsTheRunToExactly10000AndGoesOnInANewRun) {
    ASSERT_NO_FATAL_FAILURE(StartAndFill(9989));
    EXPECT_EQ(Recorder().NextRow(), 9990);
    const double lastTime = FirstRun().Number(9, 0).value_or(-1);
    // The box is slow to start the new stream: 0.15 s between stop and start.
    box.InjectFault("lq", BoxFault::LateReply, 1, 0.15);
    box.ClearJournal();
    Tick(31);  // 21 records
    const int32_t sent = SampledBeforeTheStop();
    ASSERT_GE(sent, 31);

    EXPECT_EQ(FirstRun().Rows(), DATALOG_MAX_ROWS);
    EXPECT_NE(Recorder().Slot(), first);
    EXPECT_EQ(Cells().Rows(), sent - 21);  // the rest of the batch
    EXPECT_EQ(Cells().Header(), FirstRun().Header());
    EXPECT_EQ(DataLog_Runs().TabCount(), 2);
    EXPECT_EQ(DataLog_Runs().Caption(1), "Run 2*");
    EXPECT_EQ(DataLog_CurrentRun(), Recorder().Slot());
    EXPECT_EQ(Recorder().State(), DATALOG_RUNNING);
    // The time goes on across both runs, one period a record.
    const double firstNew = FirstRun().Number(9989, 0).value_or(-1);
    EXPECT_NEAR(firstNew, lastTime + 0.05, 1e-6);
    EXPECT_NEAR(FirstRun().Number(9999, 0).value_or(-1), firstNew + 10 * 0.05, 1e-6);
    EXPECT_NEAR(Seconds(0), firstNew + 11 * 0.05, 1e-6);
    EXPECT_NEAR(Seconds(9), firstNew + 20 * 0.05, 1e-6);
    // The stream was stopped and started again.
    EXPECT_EQ(Essential(Commands(box)), (QStringList{"l0", "lq"}));

    // The new stream's first record: the gap from when the last record was
    // sampled to the start (the box starts when asked, however late it
    // answers), then its start offset; as far as ticks a second apart tell
    // it, never beyond the real gap.
    const int32_t newStream = Cells().Rows();
    RunFor(0.5, 0.5);
    ASSERT_GT(Cells().Rows(), newStream);
    ASSERT_GT(sampled.size(), static_cast<size_t>(sent));
    const double real = sampled.at(static_cast<size_t>(sent)) - sampled.at(static_cast<size_t>(sent - 1));
    EXPECT_LE(Seconds(newStream) - Seconds(newStream - 1), real + 0.006);
    EXPECT_GE(Seconds(newStream) - Seconds(newStream - 1), real - 0.05);
}

TEST_P(RollOverTest, ABatchEndingExactlyAtTheFullRunRollsOverAfterIt) {
    ASSERT_NO_FATAL_FAILURE(StartAndFill(9990));
    Tick(20);  // 10 records
    EXPECT_EQ(FirstRun().Rows(), DATALOG_MAX_ROWS);
    EXPECT_EQ(Cells().Rows(), SampledBeforeTheStop() - 20);
    EXPECT_EQ(Recorder().NextRow(), Cells().Rows() + 1);
    EXPECT_TRUE(box.Streaming());
}

TEST_P(RollOverTest, WithATriggerTheNewRunWaitsForTheCondition) {
    ASSERT_NO_FATAL_FAILURE(StartAndFill(9995, DATALOG_TRIGGER_RPM));
    Tick(20);
    const int32_t sent = SampledBeforeTheStop();
    EXPECT_EQ(FirstRun().Rows(), DATALOG_MAX_ROWS);
    ASSERT_EQ(Cells().Rows(), sent - 15);
    EXPECT_EQ(Recorder().State(), DATALOG_WAITING);
    EXPECT_FALSE(box.Streaming());
    ASSERT_EQ(sampled.size(), static_cast<size_t>(sent));
    const double last = Seconds(sent - 16);
    RunFor(0.05, 0.05);  // the condition still holds: the stream starts again
    EXPECT_EQ(Recorder().State(), DATALOG_RUNNING);
    RunFor(0.5, 0.5);
    ASSERT_GT(Cells().Rows(), sent - 15);
    // The pause and the start offset: the real time between the records, as
    // far as the box's answer to the start tells when it began (a round trip
    // after it took it).
    const double real = sampled.at(static_cast<size_t>(sent)) - sampled.at(static_cast<size_t>(sent - 1));
    EXPECT_LE(Seconds(sent - 15) - last, real + 0.006);
    EXPECT_GE(Seconds(sent - 15) - last, real - GetParam() - 0.006);
}

TEST_P(RollOverTest, WithTenRunsOpenTheRecordingStopsAndKeepsItsRows) {
    ASSERT_NO_FATAL_FAILURE(StartAndFill(9995));
    OpenRunsUpToTen();
    Tick(20);
    EXPECT_EQ(prompter.Texts(), QStringList{kRunsLimit});
    EXPECT_FALSE(Recorder().Recording());
    EXPECT_EQ(Recorder().Status(), "Stopped");
    EXPECT_FALSE(box.Streaming());
    EXPECT_EQ(FirstRun().Rows(), DATALOG_MAX_ROWS);
    EXPECT_EQ(Recorder().DroppedRecords(), SampledBeforeTheStop() - 15);
}

INSTANTIATE_TEST_SUITE_P(Recording, RollOverTest, ::testing::ValuesIn(kRecordingRoundTrips),
                         [](const ::testing::TestParamInfo<double>& info) { return RoundTripName(info.param); });

// ---------------------------------------------------------------- the recording's own run, odd batches

TEST_F(RecordingBoxTest, RowsNeverLandInARunLoadedMeanwhile) {
    Start({0});
    RunFor(0.5);
    const int32_t recording = Recorder().Slot();
    const int32_t rows = Cells().Rows();
    // A load makes a run of its own and shows it.
    int32_t tab = -1, slot = -1;
    ASSERT_TRUE(DataLog_NewRun(tab, slot));
    RunTable loaded;
    loaded.SetHeader({"Time [s]", "Boost"});
    loaded.SetText(loaded.AppendRow(), 0, "1.5", u'.');
    DataLog_Runs().Model(slot)->SetTable(loaded);
    EXPECT_EQ(DataLog_CurrentRun(), slot);
    RunFor(0.5);
    EXPECT_EQ(Recorder().Slot(), recording);
    EXPECT_GT(Cells().Rows(), rows);
    EXPECT_EQ(DataLog_Runs().Model(slot)->Table().Rows(), 1);
    EXPECT_EQ(DataLog_Runs().Model(slot)->Table().Header(), (QStringList{"Time [s]", "Boost"}));
}

TEST_F(RecordingBoxTest, ABatchThatDoesNotFitItsRecordsIsNeverReadPastItsEnd) {
    Start({0});
    RunFor(0.3);
    const int32_t rows = Cells().Rows();
    // The box streams records of another length (the link was told of a
    // longer list): 4 + 1 + 4 = 9 bytes each, where the recording's are 8.
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11, 0x1D, 0x29}), Bytes({1, 3, 1})));
    RunFor(0.3);
    EXPECT_GT(Recorder().DroppedRecords(), 0);
    EXPECT_GE(Cells().Rows(), rows);
}

TEST_F(RecordingBoxTest, NoBoxTrafficWhileALongBoxOperationRuns) {
    Start({0});
    RunFor(0.3);
    box.ClearJournal();
    {
        LongBoxOperationGuard busy;
        RunFor(0.5);
        EXPECT_TRUE(Commands(box).isEmpty());
    }
    RunFor(0.1);
    EXPECT_FALSE(Commands(box).isEmpty());
}

TEST_F(RecordingBoxTest, EveryRecordReachesTheRecordHook) {
    std::vector<std::pair<int32_t, double>> seen;
    Recorder().SetRecordHook([&seen](const DataLogValues& v, double time) { seen.emplace_back(v.lhRpm, time); });
    FuelRpm(2500);
    Start({0});
    RunFor(0.5);
    ASSERT_EQ(static_cast<int32_t>(seen.size()), Cells().Rows());
    EXPECT_EQ(seen.back().first, 2500);
    EXPECT_DOUBLE_EQ(seen.back().second, Seconds(Cells().Rows() - 1));
}

TEST_F(RecordingBoxTest, StopEndsTheStreamAndKeepsTheRows) {
    Start({0});
    RunFor(0.5);
    const int32_t rows = Cells().Rows();
    box.ClearJournal();
    DataLog_StopRecording();
    EXPECT_EQ(Commands(box), QStringList{"l0"});
    EXPECT_FALSE(box.Streaming());
    EXPECT_EQ(Cells().Rows(), rows);
    EXPECT_TRUE(DataLog_HasUnsavedRuns());
    // Nothing more happens on a stopped recording.
    box.ClearJournal();
    DataLog_StopRecording();
    DataLog_Timer();
    EXPECT_TRUE(Commands(box).isEmpty());
}

}  // namespace

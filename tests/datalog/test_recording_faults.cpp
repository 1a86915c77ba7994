// A recording as a hostile or flaky box makes it: the stream stops (ticks
// held up, keep-alives lost, the box unplugged, the ignition off), reports
// come cut short or stray, the sample counter steps back or wraps. Every
// case is held to the same promises:
// - every record that arrived whole is a row, once, in order: a record
//   missing between two rows is one the box broke, or one lost to a restart
//   of the stream between them;
// - no row comes from a broken or stray report;
// - the time column never steps by more than the real gap plus one period
//   (nor falls far behind it);
// - the status never says "Running" while no row has come for 1.5 s;
// - the recording resumes by itself once the box is back.
// Every record the box streams carries a number of its own in its MAF
// signal, so each row tells which record it came from.

#include "recording_fixture.h"

#include <QByteArray>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

constexpr int kStrayMarker = 50000;  // the MAF signal of every stray report

class StreamFaultTest;

struct StreamFault {
    const char* name;
    const char* rate;
    // Before the recording starts.
    std::function<void(StreamFaultTest&)> setup;
    // After 2 s of recording; then `seconds` of ticks, then `end`.
    std::function<void(StreamFaultTest&)> begin;
    double seconds;
    std::function<void(StreamFaultTest&)> end;
    // Records dropped and counted (-1: any number).
    int32_t dropped;
};

void nothing(StreamFaultTest&) {}

void PrintTo(const StreamFault& f, std::ostream* os) { *os << f.name; }

class StreamFaultTest : public RecordingTest, public ::testing::WithParamInterface<StreamFault> {
public:
    StreamFaultTest() {
        LoadFuel();
        box.OnStreamSample([this](double at) {
            ++streamed_;
            FuelRam(2, EcuRam_Value(Fuel(), streamed_));
            samples_[streamed_] = at;
        });
    }
    ~StreamFaultTest() override { box.OnStreamSample(nullptr); }

    // A report of type 0x20 that the box did not stream, now: the list's
    // values with a marker of its own, and the trailer when one is given
    // (the box's padding fills the report otherwise); `length` cuts it short.
    void PushStray(std::optional<int32_t> counter, int32_t length = HID_REPORT_SIZE) {
        FuelRam(2, EcuRam_Value(Fuel(), kStrayMarker + ++strays_));
        QByteArray bytes = box.SampleNow();
        if (counter) bytes += Bytes({0, *counter & 0xFF, (*counter >> 8) & 0xFF, (*counter >> 16) & 0xFF});
        box.PushReportLater(0, BOX_DATALOG_FIRST, bytes, length);
    }
    // The counter of the next record the box streams.
    int32_t NextCounter() const { return static_cast<int32_t>(box.SampleCounter()); }
    // The next record the box streams is cut short.
    void CutNextRecord() {
        box.InjectStreamFault(BoxFault::ShortReply);
        broken_.insert(streamed_ + 1);
    }
    // Ticks at the recording's rate for `seconds`, the status watched.
    void TicksFor(double seconds) {
        const double until = clock.Elapsed() + seconds - 1e-9;
        while (clock.Elapsed() < until) {
            clock.Advance(period_);
            const int32_t before = Cells().Rows();
            DataLog_Timer();
            if (Comms_LongOperationActive()) continue;  // the tick did nothing
            ASSERT_EQ(Recorder().State(), DATALOG_RUNNING);
            if (Cells().Rows() > before) lastRows_ = clock.Elapsed();
            if (clock.Elapsed() - lastRows_ > 1.5) {
                EXPECT_NE(Recorder().Status(), "Running") << "no row since " << lastRows_ << " s, now " << clock.Elapsed();
            }
        }
    }
    SimulatedBox& Box() { return box; }
    FakeClock& Clock() { return clock; }
    std::unique_ptr<LongBoxOperationGuard> longOperation;

protected:
    void Record(const StreamFault& f) {
        f.setup(*this);
        Tick({1});  // "MAF signal": 3 value bytes and the trailer
        Rate(f.rate);
        period_ = 1.0 / QByteArray(f.rate).toDouble();
        started_ = clock.Elapsed();
        DataLog_StartStop();
        ASSERT_EQ(Recorder().State(), DATALOG_RUNNING);
        ASSERT_EQ(Recorder().Decoder().RecordLength(), 7);
        lastRows_ = clock.Elapsed();
        TicksFor(2.0);
        f.begin(*this);
        TicksFor(f.seconds);
        f.end(*this);
        TicksFor(4.0);
    }

    // The record each row came from.
    std::vector<int32_t> RowMarkers() {
        std::vector<int32_t> out;
        for (int32_t r = 0; r < Cells().Rows(); ++r) out.push_back(Cell(r, 1).toInt());
        return out;
    }
    // A restart of the stream ("lq") between the box's times a and b.
    bool RestartBetween(double a, double b) const {
        for (const BoxRequest& r : box.Journal())
            if (r.complete && r.bytes.startsWith("lq") && r.time > a && r.time <= b) return true;
        return false;
    }

    double period_ = 0.1;
    double started_ = 0;
    double lastRows_ = 0;
    int32_t streamed_ = 0;
    int32_t strays_ = 0;
    std::map<int32_t, double> samples_;  // record number -> when the box sampled it
    std::set<int32_t> broken_;           // records the box sent broken
};

TEST_P(StreamFaultTest, EveryWholeRecordIsARowAtItsTimeAndTheRecordingResumes) {
    const StreamFault& f = GetParam();
    Record(f);
    const std::vector<int32_t> markers = RowMarkers();
    ASSERT_GT(markers.size(), 10u);

    for (size_t i = 0; i < markers.size(); ++i) {
        const int32_t m = markers[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ", record " << m);
        // No row from a broken or stray report.
        ASSERT_TRUE(samples_.count(m)) << "a row from no record the box streamed";
        EXPECT_FALSE(broken_.count(m)) << "a row from a broken record";
        const double time = Cells().Number(static_cast<int32_t>(i), 0).value_or(-1);
        if (i == 0) {
            EXPECT_NEAR(time, samples_[m] - started_, period_ + 0.01);
            continue;
        }
        const int32_t before = markers[i - 1];
        // Once each, in order; a record missing between two rows was broken
        // or lost to a restart of the stream.
        ASSERT_GT(m, before);
        bool explained = true;
        for (int32_t k = before + 1; k < m; ++k)
            if (!broken_.count(k)) explained = false;
        EXPECT_TRUE(explained || RestartBetween(samples_[before], samples_[m]))
            << "records " << before + 1 << " to " << m - 1 << " were lost without a restart";
        // The time column follows the real time between the samples.
        const double step = time - Cells().Number(static_cast<int32_t>(i - 1), 0).value_or(-1);
        const double real = samples_[m] - samples_[before];
        EXPECT_LE(step, real + period_ + 0.01);
        EXPECT_GE(step, real - 0.3);
        EXPECT_GT(step, 0);
    }
    if (f.dropped >= 0) {
        EXPECT_EQ(Recorder().DroppedRecords(), f.dropped);
    }
    // The recording runs again: rows in its last second, and it says so.
    EXPECT_GT(samples_[markers.back()], clock.Elapsed() - 0.5);
    EXPECT_EQ(Recorder().Status(), "Running");
}

const StreamFault kStreamFaults[] = {
    {"LongBoxOperation", "10", nothing,
     [](StreamFaultTest& t) { t.longOperation = std::make_unique<LongBoxOperationGuard>(); }, 3.0,
     [](StreamFaultTest& t) { t.longOperation.reset(); }, 0},
    {"TenUnansweredKeepAlives", "5", nothing,
     [](StreamFaultTest& t) { t.Box().InjectFault("lk", BoxFault::LostRequest, 10); }, 3.0, nothing, 0},
    {"Unplugged", "20", nothing, [](StreamFaultTest& t) { t.Box().Unplug(); }, 3.0,
     [](StreamFaultTest& t) { t.Box().Replug(); }, 0},
    // Cut short, though it holds every byte of a record with the next counter.
    {"ShortFirstReport", "10", nothing, [](StreamFaultTest& t) { t.PushStray(t.NextCounter(), 2 + 7); }, 1.0, nothing, 1},
    {"RecordCutShortByTheBox", "10", nothing, [](StreamFaultTest& t) { t.CutNextRecord(); }, 1.0, nothing, 1},
    {"StrayFullLengthReport", "10", nothing, [](StreamFaultTest& t) { t.PushStray(std::nullopt); }, 1.0, nothing, 1},
    {"CounterBackBy5ThenOn", "10", nothing,
     [](StreamFaultTest& t) { t.Box().SetSampleCounter(t.NextCounter() - 5); }, 2.0, nothing, 0},
    {"CounterBackTo0ThenOn", "20", nothing, [](StreamFaultTest& t) { t.Box().SetSampleCounter(0); }, 2.0, nothing, 0},
    {"StrayCounterOutOfLineTheOldOneGoingOn", "10", nothing,
     [](StreamFaultTest& t) { t.PushStray(t.NextCounter() + 5000); }, 1.0, nothing, 1},
    {"GenuineWrapOf24Bits", "10", [](StreamFaultTest& t) { t.Box().SetSampleCounter(0xFFFFE8); }, nothing, 1.0,
     [](StreamFaultTest& t) { EXPECT_LT(t.NextCounter(), 0x100) << "the counter has wrapped"; }, 0},
    {"IgnitionOffInTheMiddleOfABatch", "5",
     nothing, [](StreamFaultTest& t) { t.Box().ScheduleIgnition(t.Clock().Elapsed() + 0.13, false); }, 3.0,
     [](StreamFaultTest& t) { t.Box().SetIgnition(true); }, 0},
};

INSTANTIATE_TEST_SUITE_P(Recording, StreamFaultTest, ::testing::ValuesIn(kStreamFaults),
                         [](const ::testing::TestParamInfo<StreamFault>& info) { return std::string(info.param.name); });

}  // namespace

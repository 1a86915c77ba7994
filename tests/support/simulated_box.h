#pragma once
// A model of the box behind HidTransport, speaking 33-byte reports on both
// channels, so that the real link, command and stream code runs in tests.
//
// Time: the box lives on the fake clock's timeline (FakeClock::Elapsed). A
// read that finds no report waits by advancing the fake clock, up to its
// timeout or until the box sends something; everything scheduled (replies,
// streamed records, ignition changes, PEM boots, re-enumeration) happens when
// the clock passes its time, whoever moves it.
//
// What the box models:
// - box memory (64 kB, "w"/"r"), firmware version, mode letter ("m");
// - two PEMs (fuel = 1, ignition = 2): present or absent, firmware version,
//   16 kB content, held / selected state, boot (scan) delay;
// - each ECU's RAM (256 bytes addressed by the one-byte address the box
//   receives; bit variables live from address 0x20 on), and bytes of it that
//   start afresh at every power-up where a test says so;
// - ignition on/off, now or on the timeline; an ECU runs once its PEM has
//   booted (scan delay after ignition-on) unless the box holds the PEM;
// - the PEM scan: a PEM wanted by an active scan that boots while the scan
//   runs reports to it and is held (its ECU does not run) until released;
// - analog inputs (16-bit, 65536 = 5 V), filters, engine period;
// - the live list, record size, rate, stream with 24-bit sample counter,
//   keep-alive timeout;
// - firmware loader mode ("F" + guard detaches the box; it comes back in its
//   loader, takes the handshake, which starts a transfer, 256-byte blocks in
//   order and the restart command);
// - the input buffer of the host's open device (64 reports; more are
//   dropped); a read tells whether its report was already waiting there.
//
// Live list entries: the box reads them in list order with an ECU context
// that starts as "box". Address 0x11 (1 byte, 1 while the fuel ECU runs)
// switches the context to the fuel ECU, 0x12 to the ignition ECU. In the box
// context every address is a box source; in an ECU context the aux inputs
// (5..8) and the wide-band input (11) stay box sources and every other
// address is RAM of that ECU. Box sources: 1 validity (1 while the ignition
// is on), 3 the engine period (three bytes, low first, as "p" reads it),
// 5..8 analog channels 2..5, 11 analog channel 0 (two bytes, low first);
// any source can be given fixed bytes with SetBoxSource.
//
// The data-log stream: "lr" sets the sampling period in milliseconds; "lq"
// starts the stream (the first record after `start offset` periods, trailer
// byte 0 telling that offset), "l0" stops it, and so does a missing
// keep-alive and the ignition going off (the ECUs power down); the records
// already sent stay in the host's buffer. "lk" is confirmed only while the
// stream runs. A streamed record's reports go all at once, or one USB frame
// (1 ms) apart as the box's interrupt endpoint sends them (SetStreamFrameGap):
// queued together, nothing the box queues meanwhile goes between them. The
// 24-bit sample counter goes on across stops (SetSampleCounter sets it, to
// test its wrap).
//
// Requests are answered in their order, one at a time: the box starts on a
// request once it has answered the one before, after the time its work
// takes (a running-PEM read or write: 2 or 3 ms a byte) and the round trip
// (SetRoundTrip). A late fault holds up the one answer on its way only.
//
// Every complete request is journaled; faults can be injected per request
// prefix.
//
// Typical use:
//   SimulatedBoxServices s;            // fakes installed, box as HID transport
//   s.box.SetIgnition(true);
//   s.clock.Advance(0.5);              // both PEMs boot, both ECUs run
//   ASSERT_TRUE(Comms_Init());
//   s.box.SetRam(1, 0x31, "\x40");     // fuel ECU RAM at address byte 0x31
//   s.box.InjectFault("\x84", BoxFault::NoReply);

#include "device/box_protocol.h"
#include "shared/hid_transport.h"
#include "support/fakes.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

enum class BoxFault {
    NoReply,           // the box does not answer
    WrongStatus,       // the last reply byte becomes '0'
    ShortReply,        // the reply ends one byte early (its last report is cut short)
    BadCrc,            // a reply CRC is corrupted; a request CRC counts as corrupted
    LateContinuation,  // continuation reports come `seconds` after the first
    LateReply,         // the whole reply comes `seconds` late
    Unplug,            // USB is lost when the request's first report arrives
    LostRequest,       // the request never reaches the box: no effect, no reply (journaled all the same)
    NotStored,         // a PEM write (block or running PEM) is answered as done, but the PEM keeps its old bytes
};

struct BoxRequest {
    double time = 0;  // fake-clock elapsed seconds when it was complete
    QByteArray bytes;
    bool complete = true;  // false: a new message began before this one ended
};

class SimulatedBox : public HidTransport {
public:
    explicit SimulatedBox(FakeClock& clock);
    ~SimulatedBox() override;
    SimulatedBox(const SimulatedBox&) = delete;
    SimulatedBox& operator=(const SimulatedBox&) = delete;

    // HidTransport
    HidStatus Open(uint16_t vendorId, uint16_t productId) override;
    void Close() override;
    HidStatus Write(const HidReport& report, int32_t timeoutMs) override;
    HidReadResult Read(HidReport& report, int32_t timeoutMs) override;
    // The input buffer of one open handle, in reports (SetInputBufferReports).
    int32_t InputBufferReports() const override { return inputCapacity_; }

    struct Pem {
        bool present = true;
        QByteArray firmwareVersion = QByteArray("1.00\0", 5);  // 5 bytes as sent
        QByteArray content = QByteArray(16384, char(0xFF));
        double scanDelay = 0.2;  // boot time after power-up
        // After an armed firmware update: the firmware taken and the version then reported.
        QByteArray firmware;
        QByteArray versionAfterFirmwareUpdate = QByteArray("1.00\0", 5);
        double flashTime = 1.0;
    };

    // ---- Box
    QByteArray& Memory() { return memory_; }
    void SetFirmwareVersion(const QByteArray& eightBytes) { version_ = eightBytes; }
    QByteArray FirmwareVersion() const { return version_; }
    uint8_t ModeLetter() const { return modeLetter_; }

    // ---- PEMs and ECUs (target 1 fuel, 2 ignition)
    Pem& PEM(int target);
    void SetRam(int target, uint8_t address, const QByteArray& bytes);
    QByteArray Ram(int target, uint8_t address, int count) const;
    // Bit `bit` of the bit-addressable RAM (address 0x20 + bit / 8).
    void SetBit(int target, int bit, bool on);
    bool EcuRunning(int target) const;
    // Bytes the ECU's RAM takes at every power-up, as a real ECU's RAM
    // starts afresh and its program sets it while it boots (a counter back
    // at 0); the other bytes keep what they held.
    void SetRamAtPowerUp(int target, uint8_t address, const QByteArray& bytes);
    bool PemHeld(int target) const;
    int SelectedPem() const { return selected_; }
    int O2AdaptationResets() const { return o2Resets_; }

    // ---- Ignition
    void SetIgnition(bool on);
    // At fake-clock elapsed time `at` (seconds).
    void ScheduleIgnition(double at, bool on);
    bool IgnitionOn() const { return ignitionOn_; }
    bool ScanActive() const { return scanActive_; }
    uint8_t ScanResult() const { return scanResult_; }

    // ---- Analog inputs and period
    void SetAnalog(int channel, uint16_t value);
    uint8_t ChannelFilter(int channel) const;
    void SetPeriod(uint32_t period) { period_ = period & 0xFFFFFF; }
    void SetBoxSource(uint8_t code, const QByteArray& bytes) { boxSources_[code] = bytes; }

    // ---- Live list and stream
    QByteArray LiveAddresses() const { return liveAddresses_; }
    QByteArray LiveSizes() const { return liveSizes_; }
    int32_t RecordSize() const;
    // The sampling period in milliseconds, as "lr" set it.
    uint8_t Rate() const { return rate_; }
    bool Streaming() const { return streaming_; }
    uint32_t SampleCounter() const { return counter_; }
    void SetSampleCounter(uint32_t value) { counter_ = value & 0xFFFFFF; }
    // Periods between "lq" and the first record (trailer byte 0 of that record).
    void SetStartOffset(uint8_t periods) { startOffset_ = periods; }
    // The time between one report of a streamed record and the next (0, as
    // at first: all of them at once; 0.001: one USB frame).
    void SetStreamFrameGap(double seconds) { streamFrameGap_ = seconds; }
    // The stream stops when no keep-alive came for this long (0: never;
    // BOX_STREAM_KEEPALIVE_SECONDS at first).
    void SetKeepAliveTimeout(double seconds) { keepAliveTimeout_ = seconds; }
    // The LiveRecord the box would send now.
    QByteArray SampleNow() const;
    // Runs `action` with the box's time just before it samples each streamed
    // record (a test giving every record values of its own).
    void OnStreamSample(std::function<void(double at)> action) { onStreamSample_ = std::move(action); }
    // Whether the ignition was on when the box took its streamed sample
    // `sample` (counted from 1 in the order OnStreamSample sees them, samples
    // it leaves out included). "lq" starts a stream also while the ignition
    // is off (nothing in the protocol says a box refuses one): its records
    // then hold what the box reads of ECUs that do not run.
    bool SampledWithIgnitionOn(int32_t sample) const;

    // ---- Replies
    // The time from a request's last report to its reply on the host:
    // kDefaultRoundTrip at first, as a real box on full-speed USB answers
    // (the request taken on the next 1 ms frame, the answer sent on the one
    // after). 0 makes the box answer at the instant it takes a request: a
    // test that needs that says why.
    static constexpr double kDefaultRoundTrip = 0.002;
    void SetRoundTrip(double seconds) { roundTrip_ = seconds; }
    double RoundTrip() const { return roundTrip_; }
    // A round trip that varies as a real box's does: each answer to a
    // request comes up to `spread` later than the round trip (in whole 1 ms
    // frames), and about one in `slowOneIn` comes after a slow round trip of
    // `slowMin` to `slowMax` instead (a hub, a busy host). The box takes the
    // next request only once it answered the one before, so the answers stay
    // in order. Drawn from a generator seeded with `seed`: the same seed and
    // the same requests give the same times. Off at first; streamed records
    // keep the plain round trip.
    struct RoundTripJitter {
        uint32_t seed = 1;
        double spread = 0.001;
        int slowOneIn = 50;
        double slowMin = 0.010, slowMax = 0.020;
    };
    void SetRoundTripJitter(std::optional<RoundTripJitter> jitter);
    // What the round trip added to the time of the requests in the journal:
    // the box takes one request at a time, and each waits a round trip for
    // its answer (a bound: a request given up on waits less).
    double JournalRoundTrips() const { return roundTrip_ * CountRequests(QByteArray()); }

    // ---- Firmware loader
    bool InLoader() const { return loader_; }
    // The blocks the loader took since its last handshake, in their order.
    const std::vector<QByteArray>& FirmwareBlocks() const { return firmwareBlocks_; }
    // The same blocks joined: what the loader would flash at its restart.
    QByteArray LoaderContent() const;
    void SetVersionAfterUpgrade(const QByteArray& eightBytes) { versionAfterUpgrade_ = eightBytes; }
    void SetReenumerationTime(double seconds) { reenumerationTime_ = seconds; }
    void SetRestartTime(double seconds) { restartTime_ = seconds; }

    // ---- USB connection
    void Unplug();
    void Replug();
    bool Plugged() const { return plugged_; }
    bool HostOpen() const { return hostOpen_; }
    // The host's open device takes what the box sends now (plugged, opened
    // again after a replug, not enumerating anew).
    bool Listening() const { return usable(); }
    int OpenAttempts() const { return openAttempts_; }
    // The input buffer of one open handle, in reports.
    void SetInputBufferReports(int reports) { inputCapacity_ = reports; }
    // Reports in it that the host has not read yet.
    int ReportsWaiting() const { return static_cast<int>(arrived_.size()); }
    int ReportsDropped() const { return dropped_; }

    // Hands the host one report of any type now, as if the box sent it
    // (payload bytes from byte 2 on; the rest is padding). Like every report
    // the box queues on its endpoint, it goes out after the reports queued
    // before it: while a streamed record's reports go one frame apart
    // (SetStreamFrameGap), after the record's last, a late one included.
    void PushReport(uint8_t type, const QByteArray& payload);
    // The same `delay` seconds from now (or after the record then being
    // sent); `length` (1..33) cuts the report short as a faulty device would.
    void PushReportLater(double delay, uint8_t type, const QByteArray& payload, int32_t length = HID_REPORT_SIZE);
    // From now on the box sends a report of `type` every `interval` seconds
    // (at least 1 ms apart), without end, as a box stuck in a send loop
    // would: endless reply continuations (0x11), endless first reports
    // (0x10), endless data-log continuations (0x21). Several streams can
    // run at once; StopStuckStream ends them all, and so does unplugging.
    void StartStuckStream(uint8_t type, double interval = 0.001, const QByteArray& payload = QByteArray());
    void StopStuckStream();

    // ---- Journal
    const std::vector<BoxRequest>& Journal() const { return journal_; }
    QByteArray LastRequest() const;
    // Complete requests that begin with `prefix`.
    int CountRequests(const QByteArray& prefix) const;
    const std::vector<HidReport>& ReportsWritten() const { return reportsWritten_; }
    // Reports handed to the host's open device since the journal was cleared.
    int ReportsSent() const { return reportsSent_; }
    void ClearJournal();
    // Runs `action` whenever a request beginning with `prefix` arrives,
    // before the box acts on it (a test changing what the ECUs hold at
    // that very moment).
    void OnRequest(const QByteArray& prefix, std::function<void()> action);

    // ---- Faults
    // The next `times` requests beginning with `prefix` get the fault (times
    // < 0: every one). `seconds` is the delay of the late faults, or the time
    // after which an unplugged box comes back (0: stays unplugged).
    void InjectFault(const QByteArray& prefix, BoxFault fault, int times = 1, double seconds = 0.5);
    // The next `times` streamed records get the fault (NoReply: the record is
    // skipped and its counter value lost; ShortReply: its last report is cut
    // short; LateContinuation).
    void InjectStreamFault(BoxFault fault, int times = 1, double seconds = 0.5);
    void ClearFaults();

private:
    struct Outgoing {
        HidReport report{};
        int32_t length = HID_REPORT_SIZE;
    };
    struct FaultRule {
        QByteArray prefix;
        BoxFault fault;
        int times;
        double seconds;
    };

    double now() const;
    void schedule(double when, std::function<void()> action);
    void runUntil(double t);
    void onTimeChanged(double t);
    bool usable() const;

    static Outgoing makeReport(uint8_t type, const QByteArray& payload, int32_t length = HID_REPORT_SIZE);
    void deliver(const Outgoing& report);
    // A pushed report, after the reports the endpoint is sending.
    void deliverPushed(const Outgoing& report);
    // Report r of the message goes `delay` from now, a continuation
    // `continuationDelay` later and `frameGap` after the report before it.
    void sendFrames(const QByteArray& bytes, uint8_t firstType, double delay, double continuationDelay, bool cutShort,
                    double frameGap = 0);
    // `toRequest`: the answer to a request (false: a streamed record).
    void reply(QByteArray bytes, uint8_t firstType = BOX_REPLY_FIRST, bool toRequest = true);
    static std::optional<FaultRule> takeFault(std::vector<FaultRule>& rules, const QByteArray& bytes, bool unplugOnly);
    // The request now handled may change a PEM (no NotStored fault).
    bool stored() const;
    bool crcCorrupted() const;

    int expectedLength(const QByteArray& message) const;
    void receiveReport(const HidReport& report);
    void finishMessage(const QByteArray& message);
    void handleNormal(const QByteArray& message);
    void handleLoader(const QByteArray& message);
    void handleLive(const QByteArray& message);
    // Target, address and count of a running-PEM request, and whether the box can serve it.
    struct RunningPemRequest {
        int target = 0, address = 0, count = 0;
        bool ok = false;
    };
    RunningPemRequest runningPemRequest(const QByteArray& message) const;

    void powerUpPem(int target, double bootAt);
    void applyIgnition(bool on);
    QByteArray sourceBytes(uint8_t code, int size) const;
    void streamTick(uint64_t generation);
    void stuckTick(uint64_t generation, Outgoing report, double interval);
    void detach(double comeBackAfter, std::function<void()> onReturn, bool toLoader);

    FakeClock& clock_;
    std::shared_ptr<bool> alive_;
    bool running_ = false;  // inside runUntil
    double simTime_ = 0;
    uint64_t sequence_ = 0;
    std::map<std::pair<double, uint64_t>, std::function<void()>> events_;

    // USB side
    bool plugged_ = true;
    bool detached_ = false;  // re-enumerating
    bool hostOpen_ = false;
    uint64_t handle_ = 0;       // current handle generation
    uint64_t validHandle_ = 0;  // the generation that still works
    int openAttempts_ = 0;
    int inputCapacity_ = 64;
    int dropped_ = 0;
    std::deque<Outgoing> arrived_;
    QByteArray pending_;
    bool pendingActive_ = false;

    // Box state
    QByteArray memory_ = QByteArray(65536, char(0xFF));
    QByteArray version_ = QByteArray("6.004\0\0\0", 8);
    QByteArray versionAfterUpgrade_ = QByteArray("6.004\0\0\0", 8);
    uint8_t modeLetter_ = 0;
    bool loader_ = false;
    std::vector<QByteArray> firmwareBlocks_;
    double reenumerationTime_ = 0.5;
    double restartTime_ = 3.0;

    std::array<Pem, 2> pems_;
    std::array<std::array<uint8_t, 256>, 2> ram_{};
    std::array<bool, 2> held_{{false, false}};
    std::array<bool, 2> booted_{{false, false}};
    std::array<uint64_t, 2> bootGeneration_{{0, 0}};
    int selected_ = 0;
    int o2Resets_ = 0;

    bool ignitionOn_ = false;
    bool scanActive_ = false;
    uint8_t scanMask_ = 0;
    uint8_t scanResult_ = 0;

    std::array<uint16_t, 8> analog_{};
    std::array<uint8_t, 8> filters_{};
    uint32_t period_ = 0xFFFFFF;
    std::map<uint8_t, QByteArray> boxSources_;

    QByteArray liveAddresses_, liveSizes_;
    double samplePeriod() const { return rate_ / 1000.0; }
    uint8_t rate_ = 100;
    bool streaming_ = false;
    uint64_t streamGeneration_ = 0;
    bool firstRecordSent_ = false;
    uint32_t ticksDone_ = 0;
    uint32_t counter_ = 0;
    uint8_t startOffset_ = 1;
    double streamFrameGap_ = 0;
    double replyFrameGap_ = 0;
    // The messages whose reports the endpoint is sending one frame apart,
    // each with the time its last report goes.
    uint64_t messages_ = 0;
    std::map<uint64_t, double> sending_;
    uint64_t stuckGeneration_ = 0;
    double keepAliveTimeout_ = BOX_STREAM_KEEPALIVE_SECONDS;
    double lastKeepAlive_ = 0;
    std::function<void(double)> onStreamSample_;
    std::vector<bool> sampledWithIgnitionOn_;

    std::vector<BoxRequest> journal_;
    std::vector<HidReport> reportsWritten_;
    int reportsSent_ = 0;
    std::vector<std::pair<QByteArray, std::function<void()>>> requestActions_;
    std::vector<FaultRule> faults_;
    std::vector<FaultRule> streamFaults_;
    std::optional<FaultRule> activeFault_;
    double replyDelay_ = 0;
    double roundTrip_ = kDefaultRoundTrip;
    std::optional<RoundTripJitter> jitter_;
    std::mt19937 jitterDraws_;
    // The time the answer to the request now handled takes beyond the round trip.
    double jitterNow();
    double answeredAt_ = 0;  // when the box has done the work of the last request
    uint64_t powerUps_ = 0;  // unplugging powers the box down: what it had to send is lost
    std::array<std::map<uint8_t, QByteArray>, 2> ramAtPowerUp_;
};

// The round trips the fault tables of the operations (upload, Load from PEM,
// the code changes, map and parameter write-through) run at: the default, a
// box a little slower, and one behind a hub or on a busy host.
inline constexpr std::array<double, 3> kOperationRoundTrips = {SimulatedBox::kDefaultRoundTrip, 0.003, 0.015};
// "round trip 3 ms", for a trace; "RoundTrip3ms", for a test's name.
std::string SimulatedBox_RoundTripName(double seconds);
std::string SimulatedBox_RoundTripParamName(double seconds);
// The name of a test whose parameter is the round trip alone, for
// INSTANTIATE_TEST_SUITE_P.
struct RoundTripParamNamer {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return SimulatedBox_RoundTripParamName(info.param);
    }
};

// The fewest reports, both ways, that an upload of `blocks` PEM blocks can
// take when the ignition is off at the start and the PEM reports to the first
// poll of the scan: the ignition query, the scan (start, one poll, end), the
// PEM select, its firmware version, each block written with its status reply,
// each block read back with its data, CRC and status (unless `readBack` is
// false: the upload as it was before it verified what it wrote), and the
// release.
int32_t Box_MinimumUploadReports(int32_t blocks, bool readBack = true);

// Fake services with a simulated box installed as the HID transport. The
// link's state is reset when it is created and again when it goes, so every
// test starts with a closed link (Comms_Init opens it).
class SimulatedBoxServices : public FakeServices {
public:
    SimulatedBoxServices();
    ~SimulatedBoxServices();

    SimulatedBox box;
};

// The simulated box as later tests rely on it: live-list sources, the
// ignition timeline, ECU RAM at power-up, the PEM scan and hold, PEM and box firmware updates,
// keep-alive and the host's input buffer.

#include "device/box_protocol.h"
#include "device_fixture.h"
#include "shared/misc_sleep.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

class SimulatedBoxTest : public DeviceTest {};

TEST_F(SimulatedBoxTest, LiveListReadsBoxSourcesAndTheRamOfTheNamedEcu) {
    box.SetAnalog(0, 0x0B0A);
    box.SetAnalog(2, 0x0201);
    box.SetAnalog(3, 0x0403);
    box.SetRam(1, 0x48, Bytes({0x48, 0x49}));
    box.SetRam(1, 0x01, Bytes({0x77}));
    box.SetRam(2, 0x54, Bytes({0x54}));
    box.SetBoxSource(0x03, Bytes({0x31, 0x32, 0x33}));
    ASSERT_TRUE(DataLog_Configure(Bytes({0x01, 0x05, 0x03, 0x11, 0x48, 0x0B, 0x01, 0x12, 0x54, 0x06}),
                                  Bytes({1, 2, 3, 1, 2, 2, 1, 1, 1, 2})));
    const QByteArray expected = Bytes({1, 0x01, 0x02, 0x31, 0x32, 0x33,  // box context: validity, aux 1, source 3
                                       1, 0x48, 0x49, 0x0A, 0x0B, 0x77,  // fuel ECU: head, RAM, wide-band, RAM 0x01
                                       1, 0x54, 0x03, 0x04});            // ignition ECU: head, RAM, aux 2
    EXPECT_EQ(DataLog_ReadSample(), expected);
    box.SetIgnition(false);
    EXPECT_EQ(DataLog_ReadSample().at(6), 0);  // the head byte tells that the ECU does not run
}

TEST_F(SimulatedBoxTest, IgnitionFollowsTheTimeline) {
    box.SetIgnition(false);
    const double t0 = clock.Elapsed();
    box.ScheduleIgnition(t0 + 1.0, true);
    box.ScheduleIgnition(t0 + 3.0, false);
    EXPECT_FALSE(Comms_IsIgnitionOn());
    clock.Advance(1.1);
    EXPECT_TRUE(Comms_IsIgnitionOn());
    EXPECT_FALSE(Comms_CheckECU(1));  // its PEM is still booting
    Misc_Sleep(0.2f);
    EXPECT_TRUE(Comms_CheckECU(1));
    clock.Advance(2.0);
    EXPECT_FALSE(Comms_IsIgnitionOn());
    EXPECT_FALSE(Comms_CheckECU(1));
}

TEST_F(SimulatedBoxTest, AnEcusRamStartsAfreshAtEveryPowerUpWhereATestSaysSo) {
    box.SetRam(1, 0x45, Bytes({9}));
    box.SetRam(2, 0x45, Bytes({100, 7}));
    box.SetRamAtPowerUp(2, 0x45, Bytes({0}));
    EXPECT_EQ(box.Ram(2, 0x45, 2), Bytes({100, 7})) << "only at a power-up";
    // Off for a moment between two questions: the ECU starts again.
    const double t0 = clock.Elapsed();
    box.ScheduleIgnition(t0 + 0.01, false);
    box.ScheduleIgnition(t0 + 0.06, true);
    clock.Advance(0.1);
    EXPECT_EQ(box.Ram(2, 0x45, 2), Bytes({0, 7}));
    EXPECT_FALSE(box.EcuRunning(2)) << "booting";
    box.SetRam(2, 0x45, Bytes({3}));
    box.SetIgnition(false);
    EXPECT_EQ(box.Ram(2, 0x45, 1), Bytes({3}));
    box.SetIgnition(true);
    EXPECT_EQ(box.Ram(2, 0x45, 1), Bytes({0}));
    EXPECT_EQ(box.Ram(1, 0x45, 1), Bytes({9}));  // the other ECU's RAM as it was
}

TEST_F(SimulatedBoxTest, ScanAtIgnitionOnHoldsThePemsUntilReleased) {
    box.SetIgnition(false);
    box.PEM(2).scanDelay = 0.5;
    box.PEM(1).content.replace(0, 64, Pattern(64, 3));
    ASSERT_TRUE(Comms_StartPEMScan(PEM_SCAN_FUEL | PEM_SCAN_IGNITION));
    const double on = clock.Elapsed() + 0.3;
    box.ScheduleIgnition(on, true);
    // Polls 0.1 s apart and a round trip each: the fuel PEM reports from
    // 0.2 s after the ignition-on, the ignition PEM from 0.5 s after.
    std::vector<int16_t> polls, expected;
    while (polls.size() < 20 && (polls.empty() || polls.back() != 3)) {
        const double asked = clock.Elapsed() - on;
        expected.push_back(asked < 0.2 - 1e-9 ? 0 : asked < 0.5 - 1e-9 ? 1 : 3);
        polls.push_back(Comms_GetPEMScanResult());
        Misc_Sleep(0.1f);
    }
    EXPECT_EQ(polls, expected);
    EXPECT_GE(std::count(polls.begin(), polls.end(), 1), 2) << "the fuel PEM alone for 0.3 s";
    EXPECT_EQ(polls.back(), 3);
    ASSERT_TRUE(Comms_EndPEMScan());
    EXPECT_FALSE(Comms_CheckECU(1));  // held: the ECU does not run

    ASSERT_TRUE(Comms_SelectPEM(1));
    EXPECT_EQ(Comms_ReadPEMBlock(0), Pattern(64, 3));
    ASSERT_TRUE(Comms_ReleasePEM());
    EXPECT_TRUE(Comms_CheckECU(1));
    EXPECT_FALSE(Comms_CheckECU(2));
    EXPECT_EQ(Comms_ReadPEMBlock(0), QByteArray());  // nothing selected any more
    ASSERT_TRUE(Comms_SelectPEM(2));
    ASSERT_TRUE(Comms_ReleasePEM());
    EXPECT_TRUE(Comms_CheckECU(2));
}

TEST_F(SimulatedBoxTest, AbsentPemOrIgnitionAlreadyOnReportsNothing) {
    box.PEM(2).present = false;
    ASSERT_TRUE(Comms_StartPEMScan(3));
    clock.Advance(1.0);
    EXPECT_EQ(Comms_GetPEMScanResult(), 0);  // both ECUs were running before the scan
    box.SetIgnition(false);
    ASSERT_TRUE(Comms_StartPEMScan(3));
    box.SetIgnition(true);
    clock.Advance(1.0);
    EXPECT_EQ(Comms_GetPEMScanResult(), 1);
    EXPECT_FALSE(Comms_SelectPEM(2));
    ASSERT_TRUE(Comms_EndPEMScan());
}

TEST_F(SimulatedBoxTest, PemFirmwareUpdate) {
    box.PEM(1).firmwareVersion = QByteArray("0.99\0", 5);
    bench.HoldPems(PEM_TARGET_FUEL);
    EXPECT_EQ(Comms_GetPEMFirmwareVersion(), "0.99");
    const QByteArray firmware = Pattern(16256, 11);
    for (int address = 0; address < 16256; address += 64)
        ASSERT_TRUE(Comms_WritePEMBlock(address, firmware.mid(address, 64))) << address;
    ASSERT_TRUE(Comms_ArmPEMFirmwareUpdate());
    ASSERT_TRUE(Comms_StartPEMScan(PEM_SCAN_FUEL));
    int polls = 0;
    while (polls < 22 && Comms_GetPEMScanResult() <= 0) {
        ++polls;
        Misc_Sleep(0.33f);
    }
    EXPECT_EQ(polls, 4);  // flash 1.0 s plus boot 0.2 s
    ASSERT_TRUE(Comms_EndPEMScan());
    ASSERT_TRUE(Comms_SelectPEM(PEM_TARGET_FUEL));
    EXPECT_EQ(Comms_GetPEMFirmwareVersion(), "1.00");
    EXPECT_EQ(box.PEM(1).firmware, firmware);
}

TEST_F(SimulatedBoxTest, BoxFirmwareUpdateThroughTheLoader) {
    box.SetVersionAfterUpgrade(QByteArray("6.005\0\0\0", 8));
    ASSERT_TRUE(Comms_EnterLoader());
    EXPECT_TRUE(box.InLoader());
    EXPECT_FALSE(Comms_QuickPing());  // the loader answers nothing else
    for (int i = 0; i < 43; ++i) ASSERT_TRUE(Comms_SendFirmwareBlock(Pattern(256, i)));
    ASSERT_EQ(box.FirmwareBlocks().size(), 43u);
    EXPECT_EQ(box.FirmwareBlocks().back(), Pattern(256, 42));
    EXPECT_TRUE(Comms_RestartFirmware());
    // The box drops off the bus while it restarts, then comes back.
    int step = 0;
    for (; step <= 10; ++step) {
        Comms_ShutDown();
        Misc_Sleep(1.0f);
        if (step >= 5 && Comms_Init() && Comms_Ping() && !Comms_GetFirmwareVersion().isEmpty()) break;
    }
    EXPECT_EQ(step, 5);
    EXPECT_FALSE(box.InLoader());
    EXPECT_EQ(Comms_GetFirmwareVersion(), "6.005");
}

TEST_F(SimulatedBoxTest, LoaderEntryNeedsItsGuard) {
    Comms_SendMessage(Bytes({'F', 0x00, 0x00}));
    clock.Advance(1.0);
    EXPECT_FALSE(box.InLoader());
    EXPECT_TRUE(Comms_Ping());
}

TEST_F(SimulatedBoxTest, StreamStopsWithoutKeepAlive) {
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
    ASSERT_TRUE(DataLog_StartStreaming());
    for (int i = 0; i < 6; ++i) {
        clock.Advance(0.5);
        ASSERT_TRUE(DataLog_KeepAlive());
        EXPECT_FALSE(DataLog_Download().isEmpty());
    }
    clock.Advance(3.0);
    EXPECT_FALSE(box.Streaming());
    // A stream that ended is not kept alive: the keep-alive says so.
    EXPECT_FALSE(DataLog_KeepAlive());
}

TEST_F(SimulatedBoxTest, StreamTakesItsPeriodInMillisecondsAndEndsWithTheIgnition) {
    box.SetPeriod(0x123456);
    ASSERT_TRUE(DataLog_Configure(Bytes({0x03, 0x11}), Bytes({3, 1})));
    ASSERT_TRUE(DataLog_SetRate(200));
    EXPECT_EQ(box.Rate(), 200);
    const double start = clock.Elapsed();
    ASSERT_TRUE(DataLog_StartStreaming());
    clock.Advance(1.05);
    ASSERT_TRUE(DataLog_KeepAlive());
    const QByteArray first = DataLog_Download();
    ASSERT_EQ(first.size(), 5 * 8);  // one record every 200 ms, the first after one period
    EXPECT_EQ(first.left(4), Bytes({0x56, 0x34, 0x12, 1}));  // the engine period, then the fuel ECU's head byte

    // The ignition goes off at 1.5 s: the records sent before stay, the stream ends.
    box.ScheduleIgnition(start + 1.5, false);
    clock.Advance(1.0);
    EXPECT_FALSE(box.Streaming());
    const QByteArray rest = DataLog_Download();
    ASSERT_EQ(rest.size(), 2 * 8);
    EXPECT_EQ(LowFirstAt(rest, 8 + 5, 3), 6u);  // the counter goes on from the first download
    box.SetIgnition(true);
    clock.Advance(1.0);
    EXPECT_EQ(DataLog_Download(), QByteArray());
}

TEST_F(SimulatedBoxTest, InputBufferOfTheHostDropsWhatDoesNotFit) {
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
    box.SetKeepAliveTimeout(0);
    ASSERT_TRUE(DataLog_SetRate(10));
    ASSERT_TRUE(DataLog_StartStreaming());
    clock.Advance(1.0);
    EXPECT_EQ(box.ReportsDropped(), 36);
    EXPECT_EQ(DataLog_Download().size(), 64 * 5);
}

// The box queues a streamed record's reports on its endpoint together, one
// frame apart: a report it queues meanwhile goes out after the record's last,
// never between them, also when the record's continuations come late.
TEST_F(SimulatedBoxTest, ReportsPushedWhileARecordIsSentGoAfterItsLastReport) {
    box.SetStreamFrameGap(0.001);
    box.SetKeepAliveTimeout(0);
    ASSERT_TRUE(DataLog_Configure(Bytes({0x03}), Bytes({60})));  // 64 bytes with the trailer: three reports
    std::vector<std::pair<double, uint8_t>> pushes;
    box.OnStreamSample([&](double) {
        for (const auto& [delay, type] : pushes) box.PushReportLater(delay, type, Bytes({type}));
        pushes.clear();
    });
    const auto reportTypes = [&] {
        std::vector<int> types;
        HidReport report{};
        while (box.Read(report, 0).status == HidStatus::Ok) types.push_back(report[1]);
        return types;
    };
    ASSERT_TRUE(DataLog_StartStreaming());
    reportTypes();
    // The record is sampled 0.1 s after the start and its first report goes
    // a round trip later (`sent` after the sample), its continuations 1 and
    // 2 ms after that.
    const double sent = box.RoundTrip();
    pushes = {{sent, 0x40}, {sent + 0.0005, 0x41}, {sent + 0.0015, 0x42}, {sent + 0.0025, 0x43}};
    clock.Advance(0.15);
    EXPECT_EQ(reportTypes(), std::vector<int>({0x40, 0x20, 0x21, 0x21, 0x41, 0x42, 0x43}));
    // The next one's continuations 11 and 12 ms after its first report.
    box.InjectStreamFault(BoxFault::LateContinuation, 1, 0.01);
    pushes = {{sent + 0.0005, 0x44}, {sent + 0.0115, 0x45}, {sent + 0.013, 0x46}};
    clock.Advance(0.1);
    EXPECT_EQ(reportTypes(), std::vector<int>({0x20, 0x21, 0x21, 0x44, 0x45, 0x46}));
    box.OnStreamSample(nullptr);
}

// The round trip of a box that answers as a real one does: off at first,
// every answer exactly the round trip after its request; with the jitter on,
// a frame or so later, now and then 10-20 ms, the same times for the same
// seed, and the answers in the order of their requests however they vary.
TEST_F(SimulatedBoxTest, ARoundTripThatVariesKeepsItsOrderAndFollowsItsSeed) {
    // The box's memory byte k holds k, so that each answer names its request.
    for (int k = 0; k < 256; ++k) box.Memory()[k] = static_cast<char>(k);
    const auto request = [&](int k) {
        HidReport report{};
        report[1] = BOX_CMD_READ_MEMORY;
        report[3] = static_cast<uint8_t>(k);
        report[5] = 1;
        ASSERT_EQ(box.Write(report, 100), HidStatus::Ok);
    };
    const auto answer = [&]() -> int {
        HidReport report{};
        if (box.Read(report, 1000).status != HidStatus::Ok || report[1] != BOX_REPLY_FIRST) return -1;
        return report[2];
    };
    // The time each of `n` requests took to be answered, one after another.
    const auto times = [&](int n) {
        std::vector<double> took;
        for (int k = 0; k < n; ++k) {
            const double sent = clock.Elapsed();
            request(k);
            EXPECT_EQ(answer(), k);
            took.push_back(clock.Elapsed() - sent);
        }
        return took;
    };
    const double roundTrip = box.RoundTrip();
    for (const double t : times(100)) EXPECT_NEAR(t, roundTrip, 1e-9);

    const SimulatedBox::RoundTripJitter jitter{7, 0.001, 10, 0.010, 0.020};
    box.SetRoundTripJitter(jitter);
    const std::vector<double> seven = times(200);
    int slow = 0, late = 0;
    for (const double t : seven) {
        if (t > 0.0095) {
            ++slow;
            EXPECT_LE(t, 0.020 + 1e-9);
        } else {
            EXPECT_TRUE(std::abs(t - roundTrip) < 1e-9 || std::abs(t - roundTrip - 0.001) < 1e-9) << t;
            late += t > roundTrip + 1e-6;
        }
    }
    EXPECT_GT(slow, 5) << "about one in ten";
    EXPECT_LT(slow, 50);
    EXPECT_GT(late, 20) << "a frame later now and then";
    const auto same = [&](const std::vector<double>& a) {
        return std::equal(a.begin(), a.end(), seven.begin(), seven.end(),
                          [](double x, double y) { return std::abs(x - y) < 1e-9; });
    };
    box.SetRoundTripJitter(jitter);
    EXPECT_TRUE(same(times(200))) << "the same seed, the same times";
    box.SetRoundTripJitter(SimulatedBox::RoundTripJitter{8, 0.001, 10, 0.010, 0.020});
    EXPECT_FALSE(same(times(200)));

    // Requests sent together: answered in their order, the slow ones holding
    // up those after them.
    for (int k = 0; k < 40; ++k) request(k);
    for (int k = 0; k < 40; ++k) EXPECT_EQ(answer(), k);

    box.SetRoundTripJitter(std::nullopt);
    for (const double t : times(20)) EXPECT_NEAR(t, roundTrip, 1e-9);
}

TEST_F(SimulatedBoxTest, JournalKeepsAMessageCutShortByTheNext) {
    Comms_SendMessage(Bytes({'w', 0, 0, 0, 100}) + Pattern(30));
    EXPECT_TRUE(Comms_Ping());
    ASSERT_EQ(box.Journal().size(), 2u);
    EXPECT_FALSE(box.Journal()[0].complete);
    EXPECT_EQ(box.Journal()[1].bytes, QByteArray("t"));
}

}  // namespace

namespace {

// The hostile shapes the link tests script: raw reports at a time of their
// own, streams without end, requests that never arrive, writes not kept.
TEST_F(SimulatedBoxTest, ScriptsRawReportsStuckStreamsLostRequestsAndUnkeptWrites) {
    HidReport report{};
    box.PushReportLater(0.05, 0x42, Bytes({1, 2, 3}), 4);
    EXPECT_EQ(box.Read(report, 10).status, HidStatus::Timeout);
    const HidReadResult late = box.Read(report, 100);
    ASSERT_EQ(late.status, HidStatus::Ok);
    EXPECT_EQ(late.length, 4);
    EXPECT_EQ(report[1], 0x42);
    EXPECT_EQ(report[3], 2);
    EXPECT_EQ(report[5], 0) << "nothing beyond the report's length";

    box.StartStuckStream(0x11, 0.002);
    box.StartStuckStream(0x21, 0.004);
    int continuations = 0, logContinuations = 0;
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(box.Read(report, 10).status, HidStatus::Ok);
        continuations += report[1] == 0x11;
        logContinuations += report[1] == 0x21;
    }
    EXPECT_EQ(continuations, 2 * logContinuations);
    box.StopStuckStream();
    while (box.Read(report, 0).status == HidStatus::Ok) {
    }
    EXPECT_EQ(box.Read(report, 50).status, HidStatus::Timeout) << "the streams end";

    box.InjectFault(Bytes({'w'}), BoxFault::LostRequest);
    EXPECT_FALSE(Comms_WriteEmulatorMemory(0x10, Bytes({7})));
    EXPECT_EQ(box.CountRequests("w"), 1) << "journaled all the same";
    EXPECT_EQ(static_cast<uint8_t>(box.Memory().at(0x10)), 0xFF);

    bench.HoldPems(1);
    box.InjectFault(Bytes({0x91}), BoxFault::NotStored);
    EXPECT_TRUE(Comms_WritePEMBlock(0, Pattern(64)));
    EXPECT_EQ(box.PEM(1).content.left(64), QByteArray(64, char(0xFF)));
    EXPECT_TRUE(Comms_WritePEMBlock(0, Pattern(64)));
    EXPECT_EQ(box.PEM(1).content.left(64), Pattern(64));
}

}  // namespace

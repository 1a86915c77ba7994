// Box firmware files and the built-in firmware: opening, verification, the
// flash through the loader and the restart; PEM firmware; the long-operation
// flag that tab timers check.

#include "device_fixture.h"

#include "device/comms_long_operation.h"
#include "device/firmware.h"
#include "support/built_in.h"
#include "support/image_builder.h"

#include <QTemporaryDir>
#include <functional>
#include <optional>

namespace {

QByteArray PemFirmware() { return BuiltInResource("NVRAM-FIRMWARE"); }

// Writes the value lowest byte first, as the header stores its lengths and offsets: 10801 is
// 0x2A31 and goes in as 31 2A 00 00. The callers pass offsets inside the 33-byte header, so the
// four bytes already exist.
void SetLe32(QByteArray& file, int at, uint32_t value) {
    for (int k = 0; k < 4; ++k) file[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

// Makes the stored CRC right again after a header change, so that only the
// test under study can fail.
QByteArray WithGoodCrc(QByteArray file) {
    // The CRC is taken over the whole file with the four bytes at 12 read as zero, so they are
    // cleared in a copy first. Bytes 14 and 15 of the returned file stay as they were, because
    // only 12 and 13 hold the CRC.
    QByteArray covered = file;
    covered.replace(12, 4, QByteArray(4, '\0'));
    const uint16_t crc = DirectCrc(covered);
    file[12] = static_cast<char>(crc & 0xFF);
    file[13] = static_cast<char>(crc >> 8);
    return file;
}

// 33 header bytes and 10800 payload bytes make up the 10833-byte file, so this slice runs exactly
// to its end.
QByteArray Payload() { return BuiltInFirmwareFile().mid(33, 10800); }

// A box bench whose "tab timer" runs at every progress update, as pending
// events would: it must find the box taken by the operation every time.
struct FirmwareBench : DeviceBench {
    // The opened firmware and the long-operation flag live outside the bench, so whatever an
    // earlier test left behind is cleared before this one starts.
    FirmwareBench() {
        Firmware_Close();
        Comms_ResetLongOperation();
        // The handler only counts, and the destructor turns the count into a test failure. It
        // captures this, so the bench must stay at its address while the handler is set.
        services.progress.OnUpdate([this] {
            if (!Comms_LongOperationActive()) ++unguardedTicks;
        });
    }
    // These checks run for each test that uses the bench, also when a failed ASSERT left the test
    // before its own Firmware_Close. A long operation still marked active here means that some
    // path ended without releasing its guard.
    ~FirmwareBench() {
        Firmware_Close();
        EXPECT_EQ(unguardedTicks, 0);
        EXPECT_FALSE(Comms_LongOperationActive());
    }
    QString WriteFile(const QByteArray& content, const QString& name = "fw.dat") {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(ImageBuilder::WriteFile(path, content));
        return path;
    }
    // Verifies only if the open succeeded. True means the firmware is ready for Firmware_Upgrade,
    // which refuses anything not verified.
    bool OpenVerified(const QString& source) { return Firmware_Open(source) && Firmware_Verify(); }

    ProgressRecorder& progress = services.progress;
    QTemporaryDir dir;
    int unguardedTicks = 0;
};

class FirmwareTest : public ::testing::Test {
protected:
    QString WriteFile(const QByteArray& content, const QString& name = "fw.dat") { return bench.WriteFile(content, name); }
    // Must stay the first member: the references below bind to its parts, and members are
    // initialised in the order of their declaration.
    FirmwareBench bench;
    SimulatedBox& box = bench.box;
    FakeClock& clock = bench.clock;
    ProgressRecorder& progress = bench.progress;
};

// ---------------------------------------------------------------- opening and verifying

TEST_F(FirmwareTest, BuiltInFirmwareOpensVerifiesAndNamesItsVersion) {
    ASSERT_TRUE(Firmware_Open(FIRMWARE_BUILTIN_SOURCE));
    EXPECT_TRUE(Firmware_Verify());
    EXPECT_EQ(Firmware_GetVersion(), "6.004");
    EXPECT_EQ(progress.Captions(), QStringList{"Checking"});
    EXPECT_EQ(progress.Updates(), 11);  // 1024-byte chunks of 10833 bytes
    // Ten full chunks cover 10240 bytes and the eleventh takes the remaining 593. The last count
    // is 10 although there are 11 updates.
    EXPECT_EQ(progress.LastCount(), 10);
    EXPECT_EQ(progress.Ends(), 1);
    Firmware_Close();
    EXPECT_EQ(Firmware_GetVersion(), "");
    EXPECT_FALSE(Firmware_Verify());
}

TEST_F(FirmwareTest, VerificationOfFirmwareFiles) {
    const QByteArray good = BuiltInFirmwareFile();
    // Works on a copy of the good file, so no case sees the change made by another.
    auto edited = [&](const std::function<void(QByteArray&)>& change) {
        QByteArray f = good;
        change(f);
        return f;
    };
    struct Case {
        const char* name;
        QByteArray file;
        bool verifies;
    };
    // Cases aimed at a header field get a fresh CRC, otherwise the CRC would fail first and hide
    // the check being tested. A payload of 10801 bytes from offset 33 ends at 10834, one past the
    // file. Offset 0xFFFFFFF0 plus length 0x20 gives 0x10 in 32-bit arithmetic, which looks like
    // an end inside the file, so a sum that wraps would let it through.
    const Case cases[] = {
        {"as shipped", good, true},
        {"one byte appended", good + QByteArray(1, '\0'), false},
        {"a payload byte changed", edited([](QByteArray& f) { f[5000] = static_cast<char>(f[5000] ^ 1); }), false},
        {"CRC bytes 14 and 15 changed", edited([](QByteArray& f) { f[14] = 'x', f[15] = 'y'; }), true},
        {"stored CRC changed", edited([](QByteArray& f) { f[12] = static_cast<char>(f[12] ^ 1); }), false},
        {"wrong magic", WithGoodCrc(edited([](QByteArray& f) { f[6] = 0; })), false},
        {"type 2", WithGoodCrc(edited([](QByteArray& f) { f[16] = 2; })), true},
        {"type 3", WithGoodCrc(edited([](QByteArray& f) { f[16] = 3; })), false},
        {"type 0", WithGoodCrc(edited([](QByteArray& f) { f[16] = 0; })), false},
        {"payload runs past the end", WithGoodCrc(edited([](QByteArray& f) { SetLe32(f, 29, 10801); })), false},
        {"payload offset past the end", WithGoodCrc(edited([](QByteArray& f) { SetLe32(f, 25, 20000); })), false},
        {"payload offset and length wrap around 32 bits",
         WithGoodCrc(edited([](QByteArray& f) { SetLe32(f, 25, 0xFFFFFFF0u), SetLe32(f, 29, 0x20); })), false},
        {"empty payload", WithGoodCrc(edited([](QByteArray& f) { SetLe32(f, 29, 0); })), false},
        {"payload inside the header", WithGoodCrc(edited([](QByteArray& f) { SetLe32(f, 25, 20); })), false},
        {"total length says one byte less", WithGoodCrc(edited([](QByteArray& f) { SetLe32(f, 8, 10832); })), false},
        {"shorter payload inside the file", WithGoodCrc(edited([](QByteArray& f) { SetLe32(f, 29, 100); })), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening has to succeed for the bad files too: it leaves the contents to Firmware_Verify,
        // whose answer is what the case compares.
        ASSERT_TRUE(Firmware_Open(WriteFile(c.file)));
        EXPECT_EQ(Firmware_Verify(), c.verifies);
        Firmware_Close();
    }
}

TEST_F(FirmwareTest, SourcesThatCannotBeOpened) {
    EXPECT_FALSE(Firmware_Open(bench.dir.filePath("missing.dat")));
    EXPECT_FALSE(Firmware_Open(""));
    // The header is 33 bytes long, so 32 bytes cannot be opened, while 33 can be opened but not
    // verified.
    EXPECT_FALSE(Firmware_Open(WriteFile(BuiltInFirmwareFile().left(32), "short.dat")));
    EXPECT_TRUE(Firmware_Open(WriteFile(BuiltInFirmwareFile().left(33), "header.dat")));
    EXPECT_FALSE(Firmware_Verify()) << "a header without its file";
    EXPECT_FALSE(Firmware_OpenResourceBytes(BuiltInFirmwareFile().left(32)));
    EXPECT_FALSE(Firmware_OpenResourceBytes(QByteArray()));
    // The test never closes header.dat itself, so the empty version also shows that nothing
    // remains of that earlier open.
    EXPECT_EQ(Firmware_GetVersion(), "") << "a failed open leaves nothing open";
    EXPECT_FALSE(Firmware_Verify());
}

TEST_F(FirmwareTest, ResourceMayRunPastItsTotalLengthButNotFallShort) {
    // A resource may carry extra bytes at its end, unlike a file, where a single appended byte
    // makes verification fail. The second open below replaces the first without a close in
    // between.
    ASSERT_TRUE(Firmware_OpenResourceBytes(BuiltInFirmwareFile() + QByteArray(3, '\0')));
    EXPECT_TRUE(Firmware_Verify());
    ASSERT_TRUE(Firmware_OpenResourceBytes(BuiltInFirmwareFile().left(10832)));
    EXPECT_FALSE(Firmware_Verify());
}

// ---------------------------------------------------------------- flashing the box

void ExpectUpgradeFrom(FirmwareBench& b, const QString& source) {
    // The explicit size of 8 keeps the trailing zero bytes, which a plain C string conversion
    // would cut off.
    b.box.SetVersionAfterUpgrade(QByteArray("6.005\0\0\0", 8));
    ASSERT_TRUE(b.OpenVerified(source));
    EXPECT_TRUE(Firmware_Upgrade());
    Firmware_Close();

    const std::vector<QByteArray>& blocks = b.box.FirmwareBlocks();
    // 10800 payload bytes fill 42 blocks of 256 and leave 48 bytes for a 43rd.
    ASSERT_EQ(blocks.size(), 43u);
    const QByteArray payload = Payload();
    for (size_t i = 0; i + 1 < blocks.size(); ++i) EXPECT_EQ(blocks[i], payload.mid(static_cast<int>(i) * 256, 256));
    // The last block holds the remaining 48 bytes and is filled up to 256 with 208 bytes of 0xFF.
    EXPECT_EQ(blocks.back(), payload.mid(42 * 256) + QByteArray(208, static_cast<char>(0xFF)));
    EXPECT_EQ(b.box.CountRequests(Bytes({0xD1, 0xE0})), 1);
    EXPECT_EQ(b.progress.Captions(),
              (QStringList{"Checking", "Starting firmware upgrade", "Loading firmware", "Restarting firmware"}));
    EXPECT_FALSE(b.progress.Active());
    // The box came back in its new firmware and the link is open again.
    EXPECT_FALSE(b.box.InLoader());
    EXPECT_TRUE(Comms_IsConnected());
    EXPECT_EQ(Comms_GetFirmwareVersion(), "6.005");
}

TEST_F(FirmwareTest, UpgradeFromTheBuiltInFirmware) { ExpectUpgradeFrom(bench, FIRMWARE_BUILTIN_SOURCE); }

TEST_F(FirmwareTest, UpgradeFromAFile) { ExpectUpgradeFrom(bench, WriteFile(BuiltInFirmwareFile())); }

// Each case builds its own bench, because injected faults and the request journal would otherwise
// carry over to the next case.
TEST(Firmware, UpgradeFailures) {
    struct Case {
        const char* name;
        std::function<void(FirmwareBench&)> fault;
        QStringList captions;
        int blockRequests;  // 4 attempts for a failing block
    };
    const QStringList loading{"Checking", "Starting firmware upgrade", "Loading firmware"};
    const Case cases[] = {
        {"loader does not answer",
         [](FirmwareBench& b) { b.box.InjectFault("BMLD", BoxFault::NoReply, -1); },
         {"Checking", "Starting firmware upgrade"}, 0},
        {"first block refused four times",
         [](FirmwareBench& b) { b.box.InjectFault(Bytes({0x12, 0x34}), BoxFault::WrongStatus, 4); }, loading, 4},
        // The loader may hold a block whose answer never came: not sent again.
        {"tenth block never answered",
         [](FirmwareBench& b) {
             // This replaces the handler set by the bench, so it has to repeat the check for
             // unguarded ticks. The fault waits until nine blocks have arrived; injected before
             // the upgrade it would already hit the first block. Nine accepted blocks and one
             // unanswered make the 10 expected requests.
             b.progress.OnUpdate([&b] {
                 if (b.box.FirmwareBlocks().size() == 9) b.box.InjectFault(Bytes({0x12, 0x34}), BoxFault::NoReply, -1);
                 if (!Comms_LongOperationActive()) ++b.unguardedTicks;
             });
         },
         loading, 9 + 1},
        {"box unplugged", [](FirmwareBench& b) { b.box.Unplug(); }, {"Checking", "Starting firmware upgrade"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareBench b;
        // Firmware is opened and verified before the fault is set, so the failure can only come
        // from the upgrade itself.
        ASSERT_TRUE(b.OpenVerified(FIRMWARE_BUILTIN_SOURCE));
        c.fault(b);
        EXPECT_FALSE(Firmware_Upgrade());
        EXPECT_EQ(b.progress.Captions(), c.captions);
        EXPECT_FALSE(b.progress.Active());
        EXPECT_EQ(b.box.CountRequests(Bytes({0x12, 0x34})), c.blockRequests);
        EXPECT_EQ(b.box.CountRequests(Bytes({0xD1, 0xE0})), 0) << "no restart after a failed block";
    }
}

TEST_F(FirmwareTest, LoaderThatNeverAnswersCostsTheFourAttempts) {
    box.InjectFault("BMLD", BoxFault::NoReply, -1);
    ASSERT_TRUE(Firmware_Open(FIRMWARE_BUILTIN_SOURCE));
    ASSERT_TRUE(Firmware_Verify());
    const double start = clock.Elapsed();
    EXPECT_FALSE(Firmware_Upgrade());
    EXPECT_EQ(box.CountRequests("BMLD"), 4);
    // The four waits add up to 10 s, and anything else that takes time comes on top, hence a lower
    // bound instead of an exact value.
    EXPECT_GE(clock.Elapsed() - start, 10.0);  // waits of 1, 2, 3 and 4 s
    EXPECT_TRUE(box.FirmwareBlocks().empty());
}

// Once all the blocks are loaded the upgrade counts as successful, even if the box does not
// return. Callers therefore cannot take a true result as proof of an open link and have to ask
// Comms_IsConnected.
TEST_F(FirmwareTest, BoxThatNeverComesBackStillEndsAfterElevenSteps) {
    // Far longer than the upgrade waits, so the box stays away for the whole test.
    box.SetRestartTime(1.0e6);
    ASSERT_TRUE(Firmware_Open(FIRMWARE_BUILTIN_SOURCE));
    ASSERT_TRUE(Firmware_Verify());
    EXPECT_TRUE(Firmware_Upgrade());
    EXPECT_EQ(box.FirmwareBlocks().size(), 43u);
    double restartAt = 0;
    for (const BoxRequest& r : box.Journal())
        if (r.bytes.startsWith(Bytes({0xD1, 0xE0}))) restartAt = r.time;
    // Measured from the restart command in the journal, so the time spent on loading the blocks
    // does not count.
    EXPECT_NEAR(clock.Elapsed() - restartAt, 11.0, 0.9);
    EXPECT_FALSE(Comms_IsConnected());
    EXPECT_FALSE(progress.Active());
}

// Verification belongs to the firmware that is open at that moment: a failed check, a new open or
// a close leaves nothing that may be flashed. The empty journal at the end shows that the refusals
// came before any request to the box.
TEST_F(FirmwareTest, NothingIsFlashedThatWasNotVerified) {
    ASSERT_TRUE(Firmware_Open(FIRMWARE_BUILTIN_SOURCE));
    EXPECT_FALSE(Firmware_Upgrade()) << "not verified yet";
    QByteArray bad = BuiltInFirmwareFile();
    // Byte 100 lies in the payload, which starts at 33, so the header stays intact and the stored
    // CRC no longer fits.
    bad[100] = static_cast<char>(bad[100] ^ 0x10);
    ASSERT_TRUE(Firmware_Open(WriteFile(bad)));
    EXPECT_FALSE(Firmware_Verify());
    EXPECT_FALSE(Firmware_Upgrade());
    ASSERT_TRUE(Firmware_Open(FIRMWARE_BUILTIN_SOURCE));
    ASSERT_TRUE(Firmware_Verify());
    Firmware_Close();
    EXPECT_FALSE(Firmware_Upgrade()) << "closed";
    EXPECT_TRUE(box.Journal().empty());
}

// ---------------------------------------------------------------- PEM firmware

// The fuel PEM runs firmware 0.99 and is held and selected after a scan.
void HoldOldPem(FirmwareBench& b) {
    // Size 5 keeps one terminating zero byte in the version text. The second version is what the
    // simulated PEM reports after it has taken new firmware.
    b.box.PEM(1).firmwareVersion = QByteArray("0.99\0", 5);
    b.box.PEM(1).versionAfterFirmwareUpdate = QByteArray("1.00\0", 5);
    b.HoldPems(PEM_TARGET_FUEL);
}

class PemFirmwareTest : public FirmwareTest {
protected:
    // The base fixture has built the bench by now, so each test body starts with the old PEM
    // already held.
    PemFirmwareTest() { HoldOldPem(bench); }
};

TEST_F(PemFirmwareTest, BuiltInFirmwareGoesIntoThePemWhichIsSelectedAgain) {
    EXPECT_TRUE(Firmware_UpdatePEM(PEM_TARGET_FUEL));
    // Only the first FIRMWARE_PEM_SIZE bytes of the resource are compared, since that is the part
    // which goes into the PEM.
    EXPECT_EQ(box.PEM(1).firmware, PemFirmware().left(FIRMWARE_PEM_SIZE));
    EXPECT_EQ(box.CountRequests(Bytes({0x91})), 254);
    EXPECT_EQ(box.SelectedPem(), 1);
    EXPECT_EQ(Comms_GetPEMFirmwareVersion(), "1.00");
    EXPECT_EQ(progress.Captions(), (QStringList{"Loading EPROM Module firmware", "Verifying", "Updating firmware"}));
    EXPECT_EQ(box.CountRequests(Bytes({0x92})), 254) << "every block read back before the arm";
    EXPECT_FALSE(progress.Active());
    EXPECT_EQ(box.PEM(2).firmware, QByteArray()) << "the other PEM is untouched";
}

TEST_F(PemFirmwareTest, PemThatReportsOnTheFifthPollEndsTheScanThere) {
    box.PEM(1).flashTime = 1.0;  // boots 1.2 s after the arm command
    EXPECT_TRUE(Firmware_UpdatePEM(PEM_TARGET_FUEL));
    // Polls come 0.33 s apart, the first right after the arm, so they fall at about 0, 0.33, 0.66,
    // 0.99 and 1.32 s. A PEM that is back at 1.2 s is missed by the fourth and seen by the fifth.
    EXPECT_EQ(box.CountRequests(Bytes({0x8B})), 5);
    double armedAt = 0, endedAt = 0;
    for (const BoxRequest& r : box.Journal()) {
        if (r.bytes.startsWith(Bytes({0x94}))) armedAt = r.time;
        if (r.bytes.startsWith(Bytes({0x8C}))) endedAt = r.time;
    }
    // The scan end follows the successful poll at once, without waiting out another interval.
    EXPECT_NEAR(endedAt - armedAt, 1.32, 0.05);
}

TEST(PemFirmware, Failures) {
    struct Case {
        const char* name;
        std::function<void(SimulatedBox&)> fault;
        // Block writes expected, including refused ones. A block gets 8 attempts in all, so 8
        // refusals stop the update at its first block.
        int writes;
        // Polls expected while waiting for the PEM to restart; -1 leaves them unchecked.
        int polls;
    };
    const Case cases[] = {
        {"a block refused 8 times", [](SimulatedBox& b) { b.InjectFault(Bytes({0x91}), BoxFault::WrongStatus, 8); }, 8,
         0},
        {"arm refused", [](SimulatedBox& b) { b.InjectFault(Bytes({0x94}), BoxFault::WrongStatus); }, 254, 0},
        {"PEM never reports", [](SimulatedBox& b) { b.PEM(1).flashTime = 1000; }, 254, 22},
        {"PEM cannot be selected afterwards",
         [](SimulatedBox& b) { b.InjectFault(Bytes({0x95}), BoxFault::NoReply, COMMS_CONFIRM_ATTEMPTS); }, 254, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareBench b;
        HoldOldPem(b);
        c.fault(b.box);
        EXPECT_FALSE(Firmware_UpdatePEM(PEM_TARGET_FUEL));
        EXPECT_EQ(b.box.CountRequests(Bytes({0x91})), c.writes);
        if (c.polls >= 0) {
            EXPECT_EQ(b.box.CountRequests(Bytes({0x8B})), c.polls);
        }
        EXPECT_FALSE(b.progress.Active());
        // Whichever step failed, the update must not leave the box scanning.
        EXPECT_FALSE(b.box.ScanActive());
    }
}

// The scan the update runs for the restarting PEM is ended, and the PEM
// selected again, each sent until the box confirms it: a command whose
// answer got lost may have been carried out, one whose request got lost was
// not. A scan end the box never confirms fails the update, and the scan is
// left for the caller to end.
TEST(PemFirmware, ScanEndAndSelectAreSentUntilConfirmed) {
    struct Case {
        const char* name;
        QByteArray prefix;
        BoxFault fault;
        // How many matching requests the fault hits; -1 keeps it in force for all of them.
        int times;
        bool result;
        int sent;       // requests of that command
        bool scanning;  // the scan goes on afterwards
    };
    const QByteArray end = Bytes({0x8C});
    const QByteArray select = Bytes({0x95});
    // One lost answer or request costs one repeat, so 2 are sent. With COMMS_CONFIRM_ATTEMPTS - 1
    // losses the last permitted attempt gets through and the update still succeeds; with every
    // attempt lost it gives up after COMMS_CONFIRM_ATTEMPTS.
    const Case cases[] = {
        {"scan end answer lost", end, BoxFault::NoReply, 1, true, 2, false},
        {"scan end request lost", end, BoxFault::LostRequest, 1, true, 2, false},
        {"scan end request lost but once", end, BoxFault::LostRequest, COMMS_CONFIRM_ATTEMPTS - 1, true,
         COMMS_CONFIRM_ATTEMPTS, false},
        {"scan end request always lost", end, BoxFault::LostRequest, -1, false, COMMS_CONFIRM_ATTEMPTS, true},
        {"select answer lost", select, BoxFault::NoReply, 1, true, 2, false},
        {"select request lost", select, BoxFault::LostRequest, 1, true, 2, false},
        {"select request always lost", select, BoxFault::LostRequest, -1, false, COMMS_CONFIRM_ATTEMPTS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareBench b;
        HoldOldPem(b);
        // Set after the PEM is held, so that the fault can only meet commands sent by the update.
        b.box.InjectFault(c.prefix, c.fault, c.times);
        EXPECT_EQ(Firmware_UpdatePEM(PEM_TARGET_FUEL), c.result);
        EXPECT_EQ(b.box.CountRequests(c.prefix), c.sent);
        EXPECT_EQ(b.box.ScanActive(), c.scanning);
        // Both commands come after the loading, so the new firmware is in the PEM even where the
        // update reports failure.
        EXPECT_EQ(b.box.PEM(1).firmware, PemFirmware().left(FIRMWARE_PEM_SIZE)) << "the PEM took it";
        EXPECT_TRUE(b.box.PemHeld(1));
        if (c.result) {
            EXPECT_EQ(b.box.SelectedPem(), 1) << "for the upload that goes on";
        }
    }
}

// The update polls 22 times, 0.33 s apart, and ends the scan after the
// pause that follows the last poll: a PEM that restarts after the last poll
// and before the box ends the scan is taken all the same. Once the box
// confirmed the end, it is asked whether it holds the PEM: the update is
// done, the PEM selected; a PEM that restarts after the end is not held,
// and its ECU runs. Round trips 0 and 2 ms.
TEST(PemFirmware, APemRestartingAfterTheLastPollIsFoundOnceTheScanEnded) {
    // A first run measures when the poll and the scan end happen, and the cases then place the
    // restart around those moments. The times are measured again for each round trip, because the
    // delay shifts them.
    for (const double roundTrip : {0.0, 0.002}) {
        SCOPED_TRACE("round trip " + std::to_string(roundTrip));
        // When the box saw the arm, the last poll and the scan end, for a
        // PEM that never restarts during the scan.
        double armedAt = 0, lastPoll = 0, endedAt = 0;
        {
            FirmwareBench b;
            HoldOldPem(b);
            b.box.SetRoundTrip(roundTrip);
            b.box.PEM(1).flashTime = 1000;
            EXPECT_FALSE(Firmware_UpdatePEM(PEM_TARGET_FUEL));
            for (const BoxRequest& r : b.box.Journal()) {
                if (r.bytes.startsWith(Bytes({0x94}))) armedAt = r.time;
                if (r.bytes.startsWith(Bytes({0x8B}))) lastPoll = r.time;
                // Zero means not seen yet, so the time of the first scan end is kept.
                if (r.bytes.startsWith(Bytes({0x8C})) && endedAt == 0) endedAt = r.time;
            }
            // The cases below need a gap between these two moments. With 22 polls 0.33 s apart,
            // the last comes about 21 * 0.33 = 6.93 s after the first, and the end roughly 0.33 s
            // later.
            ASSERT_GT(endedAt, lastPoll);
        }
        struct Case {
            const char* name;
            double restart;  // after the arm
            bool found;
        };
        const Case cases[] = {
            {"just after the last poll", lastPoll - armedAt + 1e-4, true},
            {"between the last poll and the scan end", (lastPoll + endedAt) / 2 - armedAt, true},
            {"just before the scan end", endedAt - armedAt - 1e-4, true},
            {"just after the scan end", endedAt - armedAt + 1e-4, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FirmwareBench b;
            HoldOldPem(b);
            b.box.SetRoundTrip(roundTrip);
            // The simulated PEM shows up after its flash time plus its scan delay, so the delay is
            // taken off to make it restart exactly at the chosen moment.
            b.box.PEM(1).flashTime = c.restart - b.box.PEM(1).scanDelay;
            EXPECT_EQ(Firmware_UpdatePEM(PEM_TARGET_FUEL), c.found);
            // None of the four restarts comes early enough for a poll to see it, so the full
            // number of polls is used in each case, found or not.
            EXPECT_EQ(b.box.CountRequests(Bytes({0x8B})), 22);
            EXPECT_EQ(b.box.CountRequests(Bytes({0x95})), 1) << "asked once";
            EXPECT_FALSE(b.box.ScanActive());
            EXPECT_EQ(b.box.PemHeld(1), c.found);
            EXPECT_EQ(b.box.SelectedPem(), c.found ? 1 : 0);
            // Gives a PEM that restarted just after the scan end time to start its ECU. One that
            // is held must still not run it.
            b.services.clock.Advance(0.1);
            EXPECT_EQ(b.box.EcuRunning(1), !c.found);
        }
    }
}

TEST_F(PemFirmwareTest, BlockThatFailsSevenTimesStillGoesIn) {
    // Seven refusals and one success use up the 8 attempts for a block; one more refusal would
    // fail the update. The repeats add 7 to the 254 regular writes.
    box.InjectFault(Bytes({0x91}), BoxFault::WrongStatus, 7);
    EXPECT_TRUE(Firmware_UpdatePEM(PEM_TARGET_FUEL));
    EXPECT_EQ(box.CountRequests(Bytes({0x91})), 254 + 7);
    EXPECT_EQ(box.PEM(1).firmware, PemFirmware().left(FIRMWARE_PEM_SIZE));
}

TEST_F(PemFirmwareTest, ShortFirmwareIsRefusedBeforeAnythingIsSent) {
    const QByteArray full = PemFirmware();
    // One byte short is enough to be refused, while exactly FIRMWARE_PEM_SIZE bytes are accepted
    // at the end of the test.
    EXPECT_FALSE(Firmware_UpdatePEMFrom(PEM_TARGET_FUEL, full.left(FIRMWARE_PEM_SIZE - 1)));
    EXPECT_FALSE(Firmware_UpdatePEMFrom(PEM_TARGET_FUEL, QByteArray()));
    // The fixture has already held the PEM, so this also relies on that setup leaving no entries
    // in the journal.
    EXPECT_TRUE(box.Journal().empty());
    EXPECT_EQ(progress.Starts(), 0);
    EXPECT_TRUE(Firmware_UpdatePEMFrom(PEM_TARGET_FUEL, full.left(FIRMWARE_PEM_SIZE)));
}

// ---------------------------------------------------------------- the long-operation flag

TEST(LongBoxOperation, FlagHoldsWhileAnyGuardLives) {
    // The flag is shared by the whole test program, so the test clears it before relying on its
    // value.
    Comms_ResetLongOperation();
    EXPECT_FALSE(Comms_LongOperationActive());
    {
        LongBoxOperationGuard outer;
        EXPECT_TRUE(Comms_LongOperationActive());
        {
            LongBoxOperationGuard inner;
            EXPECT_TRUE(Comms_LongOperationActive());
        }
        EXPECT_TRUE(Comms_LongOperationActive()) << "the outer operation still runs";
    }
    EXPECT_FALSE(Comms_LongOperationActive());
    {
        // The reset happens while this guard is alive, so its destructor later finds nothing left
        // to release.
        LongBoxOperationGuard stray;
        Comms_ResetLongOperation();
        EXPECT_FALSE(Comms_LongOperationActive());
    }
    EXPECT_FALSE(Comms_LongOperationActive()) << "a guard outliving a reset does not go below zero";
    // Shows why the count must stop at zero: had the stray guard taken it to -1, this guard would
    // only bring it back to 0 and the running operation would go unnoticed.
    LongBoxOperationGuard again;
    EXPECT_TRUE(Comms_LongOperationActive());
}

}  // namespace

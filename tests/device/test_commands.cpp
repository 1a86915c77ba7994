// Every box command and live-data command: the request bytes the box gets,
// the result of a good reply, and the failure value under each reply fault.

#include "device_fixture.h"

#include "device/pem_block_transfer.h"

#include <QList>
#include <functional>
#include <memory>

namespace {

using Setup = std::function<void(DeviceBench&)>;
using Call = std::function<QString()>;

// Entering the loader takes two requests in this order, the entry bytes and then the handshake.
// The fault table further down targets the handshake, so the entry request gets through there and
// the failure arises in the second step.
const QByteArray kLoaderEntry = Bytes({'F', 0xA7, 0x5C});
const QByteArray kHandshake = "BMLD";

// For commands that a newly built bench already answers with the result the tables expect.
void noSetup(DeviceBench&) {}

// The values differ from byte to byte so that a swapped or shifted byte changes the result. The
// analog value 0x1234 reads as 4660 and the period 0x123456 as 1193046. The tables below depend on
// these numbers, so a change here must be carried into their result columns.
void fillBox(DeviceBench& b) {
    b.box.Memory().replace(0x1234, 3, Bytes({0xA1, 0xA2, 0xA3}));
    b.box.SetAnalog(2, 0x1234);
    b.box.SetPeriod(0x123456);
    b.box.SetRam(1, 0xC6, Bytes({0x5A}));
    b.box.SetRam(1, 0x1D, Bytes({1, 2, 3}));
    b.box.SetRam(1, 0x29, Bytes({0x40}));
    b.box.SetRam(1, 0x48, Bytes({0x10, 0x20}));
    // The test reads bit 13 with a one-byte request at address 0x21: 13 / 8 gives byte 1 counted
    // from 0x20, and the rest, 5, is the bit within that byte.
    b.box.SetBit(1, 13, true);
    // Stored low byte first: the caller that names that order gets 0x1234, which is 4660.
    b.box.SetRam(2, 0x54, Bytes({0x34, 0x12}));
    b.box.PEM(1).content.replace(0x0140, 64, Pattern(64, 9));
    b.box.PEM(2).content.replace(0x0100, 4, Bytes({1, 2, 3, 4}));
}

// Both PEMs are with the box but the command under test has to select one itself, as SelectPEM
// does. The scan result expected in this state is 3.
void holdPems(DeviceBench& b) {
    fillBox(b);
    b.HoldPems();
}

// Block reads and writes, the release, the version and the arming carry no target in their
// request. They act on the PEM the box has selected, so the fuel ECU's must be selected
// beforehand.
void selectFuelPem(DeviceBench& b) {
    fillBox(b);
    b.HoldPems(PEM_TARGET_FUEL);
}

// A list of two variables, one byte at 0x11 and two bytes at 0x48, makes a sample of three bytes:
// 01 from 0x11, which fillBox leaves alone, then the 10 20 it puts at 0x48.
void configureList(DeviceBench& b) {
    fillBox(b);
    EXPECT_TRUE(DataLog_Configure(Bytes({0x11, 0x48}), Bytes({1, 2})));
    // The configure request belongs to the setup. Left in the journal it would show up among the
    // requests of the command under test.
    b.box.ClearJournal();
}

// The box streams (a keep-alive is confirmed only then).
void streaming(DeviceBench& b) {
    // The start is checked here because a keep-alive refused for want of a stream would otherwise
    // look like a failure of the keep-alive itself.
    EXPECT_TRUE(DataLog_StartStreaming());
    b.box.ClearJournal();
}

// The list has to be configured before the stream starts, as the records carry its variables. The
// journal is cleared last, so a download that sends nothing can be told by an empty request list.
void streamTwoRecords(DeviceBench& b) {
    configureList(b);
    EXPECT_TRUE(DataLog_StartStreaming());
    // The next record would be due at 0.3 s, so 0.25 s stands clear of both neighbours and gives
    // exactly two.
    b.clock.Advance(0.25);  // rate 10: records at 0.1 s and 0.2 s
    b.box.ClearJournal();
}

// The firmware block and the restart are meant for the loader; the normal firmware leaves the
// restart unanswered.
void enterLoader(DeviceBench& b) { b.EnterLoader(); }

// One row of the request table. The call runs after the setup and turns its result into text with
// Show, so that booleans, numbers, bytes and versions can be compared in one column. The requests
// are listed whole and in the order sent; an empty list says that the command sends nothing.
struct CommandCase {
    const char* name;
    Setup setup;
    Call call;
    QList<QByteArray> requests;
    QString result;
};

// Journal entries that never became a whole request are left out. A request that a fault makes the
// box lose is still counted, which the tests of repeated questions depend on when they count
// attempts.
QList<QByteArray> completeRequests(const SimulatedBox& box) {
    QList<QByteArray> out;
    for (const BoxRequest& r : box.Journal())
        if (r.complete) out << r.bytes;
    return out;
}

// Besides the result, each row pins the exact bytes, as a wrong address or count could still earn
// a good status from the box. Rows whose data comes from Pattern use different seeds, so one block
// cannot pass for another.
TEST(Commands, RequestBytesAndResultOfEveryCommand) {
    const QByteArray block = Pattern(256, 4);
    const QByteArray pemData = Pattern(64, 5);
    // Byte order differs between commands: block address 0x0140 goes out as 40 01 in a PEM write
    // but as 01 40 in a PEM read. The checksum of a PEM write covers the address and the data but
    // not the leading 0x91; that of a firmware block covers the data without the two bytes before
    // it. The ECU address 0xF746 is sent as 0xC6, which is 0x46 plus 0x80. A downloaded record is
    // the three sample bytes followed by four more.
    const std::vector<CommandCase> cases = {
        {"Ping", noSetup, [] { return Show(Comms_Ping()); }, {"t"}, "true"},
        {"QuickPing", noSetup, [] { return Show(Comms_QuickPing()); }, {"t"}, "true"},
        {"WriteEmulatorMemory", noSetup, [] { return Show(Comms_WriteEmulatorMemory(0x1234, Bytes({1, 2, 3}))); },
         {Bytes({'w', 0x12, 0x34, 0x00, 0x03, 1, 2, 3})}, "true"},
        {"ReadEmulatorMemory", fillBox, [] { return Show(Comms_ReadEmulatorMemory(0x1234, 3)); },
         {Bytes({'r', 0x12, 0x34, 0x00, 0x03})}, "a1 a2 a3"},
        {"EnterLoader", noSetup, [] { return Show(Comms_EnterLoader()); }, {kLoaderEntry, kHandshake}, "true"},
        {"SendFirmwareBlock", enterLoader, [block] { return Show(Comms_SendFirmwareBlock(block)); },
         {WithCrc(block, Bytes({0x12, 0x34}) + block)}, "true"},
        {"RestartFirmware", enterLoader, [] { return Show(Comms_RestartFirmware()); }, {Bytes({0xD1, 0xE0})}, "true"},
        {"GetFirmwareVersion", noSetup, [] { return Show(Comms_GetFirmwareVersion()); }, {"v"}, "\"6.004\""},
        {"ReadAnalog", fillBox, [] { return Show(Comms_ReadAnalog(2)); }, {Bytes({'a', 2})}, "4660"},
        {"ReadPeriod", fillBox, [] { return Show(Comms_ReadPeriod()); }, {"p"}, "1193046"},
        {"SetChannelFilter", noSetup, [] { return Show(Comms_SetChannelFilter(3, 4)); }, {Bytes({'f', 3, 4})}, "true"},
        {"SetModeL", noSetup, [] { return Show(Comms_SetModeL()); }, {"mL"}, "true"},
        {"SetModeE", noSetup, [] { return Show(Comms_SetModeE()); }, {"mE"}, "true"},
        {"IsIgnitionOn", noSetup, [] { return Show(Comms_IsIgnitionOn()); }, {Bytes({0x81})}, "true"},
        {"StartPEMScan", noSetup, [] { return Show(Comms_StartPEMScan(3)); }, {Bytes({0x82, 3})}, "true"},
        {"GetPEMScanResult", holdPems, [] { return Show(Comms_GetPEMScanResult()); }, {Bytes({0x8B})}, "3"},
        {"EndPEMScan", noSetup, [] { return Show(Comms_EndPEMScan()); }, {Bytes({0x8C})}, "true"},
        {"SelectPEM", holdPems, [] { return Show(Comms_SelectPEM(2)); }, {Bytes({0x95, 'E'})}, "true"},
        {"ReleasePEM", selectFuelPem, [] { return Show(Comms_ReleasePEM()); }, {Bytes({0x93, 0xBE, 0xEF})}, "true"},
        {"WritePEMBlock", selectFuelPem, [pemData] { return Show(Comms_WritePEMBlock(0x0140, pemData)); },
         {WithCrc(Bytes({0x40, 0x01}) + pemData, Bytes({0x91, 0x40, 0x01}) + pemData)}, "true"},
        {"ReadPEMBlock", selectFuelPem, [] { return Show(Comms_ReadPEMBlock(0x0140)); }, {Bytes({0x92, 0x01, 0x40})},
         Show(Pattern(64, 9))},
        {"GetPEMFirmwareVersion", selectFuelPem, [] { return Show(Comms_GetPEMFirmwareVersion()); }, {Bytes({0x96})},
         "\"1.00\""},
        {"ArmPEMFirmwareUpdate", selectFuelPem, [] { return Show(Comms_ArmPEMFirmwareUpdate()); },
         {Bytes({0x94, 0xC3, 0x3C})}, "true"},
        {"WriteRunningPEM", noSetup, [] { return Show(Comms_WriteRunningPEM(1, 0x3210, Bytes({0xAA, 0xBB}))); },
         {Bytes({0x86, 'L', 0x32, 0x10, 2, 0xAA, 0xBB})}, "true"},
        {"ReadRunningPEM", fillBox, [] { return Show(Comms_ReadRunningPEM(2, 0x0100, 4)); },
         {Bytes({0x85, 'E', 0x01, 0x00, 4})}, "01 02 03 04"},
        {"ReadECUVariable8", fillBox, [] { return Show(Comms_ReadECUVariable8(1, 0xF746)); },
         {Bytes({0x84, 'L', 0xC6, 1})}, "90"},
        {"ReadECUVariable16", fillBox, [] { return Show(Comms_ReadECUVariable16(2, 0x54, true)); },
         {Bytes({0x84, 'E', 0x54, 2})}, "4660"},
        {"ReadECUVariable24", fillBox, [] { return Show(Comms_ReadECUVariable24(1, 0x1D, true)); },
         {Bytes({0x84, 'L', 0x1D, 3})}, "197121"},
        {"ReadBitVariable", fillBox, [] { return Show(Comms_ReadBitVariable(1, 13)); }, {Bytes({0x84, 'L', 0x21, 1})},
         "true"},
        {"CheckECU", noSetup, [] { return Show(Comms_CheckECU(2)); }, {Bytes({0x88, 'E'})}, "true"},
        {"ResetO2Adaptation", noSetup, [] { return Show(Comms_ResetO2Adaptation()); }, {Bytes({0x89})}, "true"},
        // An ECU that does not run leaves the variable unasked.
        {"IsCatModeActive", fillBox, [] { return Show(Comms_IsCatModeActive(0x00, 0x29)); },
         {Bytes({0x88, 'L'}), Bytes({0x84, 'L', 0x29, 1})}, "true"},
        {"DataLog_Configure", noSetup,
         [] { return Show(DataLog_Configure(Bytes({0x11, 0x48, 0x0B}), Bytes({1, 2, 2}))); },
         {Bytes({'l', 'c', 3, 0x11, 1, 0x48, 2, 0x0B, 2})}, "true"},
        {"DataLog_SetRate", noSetup, [] { return Show(DataLog_SetRate(20)); }, {Bytes({'l', 'r', 20})}, "true"},
        {"DataLog_StartStreaming", noSetup, [] { return Show(DataLog_StartStreaming()); }, {"lq"}, "true"},
        {"DataLog_StopStreaming", noSetup, [] { return Show(DataLog_StopStreaming()); }, {"l0"}, "true"},
        {"DataLog_KeepAlive", streaming, [] { return Show(DataLog_KeepAlive()); }, {"lk"}, "true"},
        {"DataLog_ReadSample", configureList, [] { return Show(DataLog_ReadSample()); }, {"lo"}, "01 10 20"},
        {"DataLog_Download", streamTwoRecords, [] { return Show(DataLog_Download()); }, {},
         "01 10 20 01 00 00 00 01 10 20 00 01 00 00"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each row keeps loader mode, a selected PEM or a running stream from
        // reaching the next row.
        auto bench = std::make_unique<DeviceBench>();
        c.setup(*bench);
        EXPECT_EQ(c.call(), c.result);
        // The whole list is compared, so a needless repeat or an extra question before the command
        // fails the row even when the result is right. It must come after the call, which fills
        // the journal.
        EXPECT_EQ(completeRequests(bench->box), c.requests);
    }
}

// A good status says only that the box accepted a request. Here the box's own memory, filter and
// mode are looked at to see that the data arrived where it was meant to.
TEST(Commands, WritesReachTheBox) {
    DeviceBench b;
    // Three bytes from 0xFFFE run one past the last 16-bit address, 0xFFFF. The write is still
    // accepted, and the two bytes that fit are the ones compared.
    ASSERT_TRUE(Comms_WriteEmulatorMemory(0xFFFE, Bytes({7, 8, 9})));
    EXPECT_EQ(b.box.Memory().mid(0xFFFE, 2), Bytes({7, 8}));
    ASSERT_TRUE(Comms_WriteRunningPEM(1, 0x3210, Bytes({0xAA, 0xBB})));
    EXPECT_EQ(b.box.PEM(1).content.mid(0x3210, 2), Bytes({0xAA, 0xBB}));
    ASSERT_TRUE(Comms_SetChannelFilter(3, 4));
    EXPECT_EQ(b.box.ChannelFilter(3), 4);
    ASSERT_TRUE(Comms_SetModeE());
    EXPECT_EQ(b.box.ModeLetter(), 'E');
    b.HoldPems(PEM_TARGET_IGNITION);
    // The block covers 0x3FC0 to 0x3FFF, as 0x3FC0 + 64 is 0x4000. It is looked up in the box
    // first and then read back through the link, so that a write and a read sharing the same
    // address error could not hide it.
    ASSERT_TRUE(Comms_WritePEMBlock(0x3FC0, Pattern(64, 2)));
    EXPECT_EQ(b.box.PEM(2).content.mid(0x3FC0, 64), Pattern(64, 2));
    EXPECT_EQ(Comms_ReadPEMBlock(0x3FC0), Pattern(64, 2));
}

// ---------------------------------------------------------------- faults

struct FaultCase {
    const char* name;
    // The first bytes of the request whose reply is spoilt. It is kept short enough to match
    // whatever arguments the call sends.
    QByteArray prefix;
    Setup setup;
    Call call;
    // The expected texts, one for each fault. A bad checksum makes a difference to three commands,
    // the firmware block and the PEM block write and read; the others give their normal result
    // under it.
    QString noReply, wrongStatus, shortReply, badCrc;
};

// Callers of these commands rely on the failure values, some of which look like real readings: an
// unanswered analog read gives 0 and a period read 16777215, which is 0xFFFFFF. Restart gives true
// under each fault, as its result does not depend on the reply.
TEST(Commands, FailureValueOfEveryCommandUnderEachReplyFault) {
    const QByteArray block = Pattern(256, 4);
    // Where a reply has no status byte, the wrong one lands in the value: analog 0x1234 becomes
    // 0x3034, which is 12340, and period 0x123456 becomes 0x303456, which is 3159126. A one-byte
    // answer becomes 0x30, which is 48. These readings are not recognised as failures.
    const std::vector<FaultCase> cases = {
        {"Ping", "t", noSetup, [] { return Show(Comms_Ping()); }, "false", "false", "false", "true"},
        {"QuickPing", "t", noSetup, [] { return Show(Comms_QuickPing()); }, "false", "false", "false", "true"},
        {"WriteEmulatorMemory", "w", noSetup, [] { return Show(Comms_WriteEmulatorMemory(0, "abc")); }, "false",
         "false", "false", "true"},
        {"ReadEmulatorMemory", "r", fillBox, [] { return Show(Comms_ReadEmulatorMemory(0x1234, 3)); }, "nothing",
         "nothing", "nothing", "a1 a2 a3"},
        {"EnterLoader", kHandshake, noSetup, [] { return Show(Comms_EnterLoader()); }, "false", "false", "false",
         "true"},
        {"SendFirmwareBlock", Bytes({0x12}), enterLoader, [block] { return Show(Comms_SendFirmwareBlock(block)); },
         "false", "false", "false", "false"},
        {"RestartFirmware", Bytes({0xD1}), enterLoader, [] { return Show(Comms_RestartFirmware()); }, "true", "true",
         "true", "true"},
        {"GetFirmwareVersion", "v", noSetup, [] { return Show(Comms_GetFirmwareVersion()); }, "\"\"", "\"6.004\"",
         "\"\"", "\"6.004\""},
        {"ReadAnalog", "a", fillBox, [] { return Show(Comms_ReadAnalog(2)); }, "0", "12340", "0", "4660"},
        {"ReadPeriod", "p", fillBox, [] { return Show(Comms_ReadPeriod()); }, "16777215", "3159126", "16777215",
         "1193046"},
        {"SetChannelFilter", "f", noSetup, [] { return Show(Comms_SetChannelFilter(1, 2)); }, "false", "false", "false",
         "true"},
        {"SetMode", "m", noSetup, [] { return Show(Comms_SetModeL()); }, "false", "false", "false", "true"},
        {"IsIgnitionOn", Bytes({0x81}), noSetup, [] { return Show(Comms_IsIgnitionOn()); }, "false", "false", "false",
         "true"},
        {"StartPEMScan", Bytes({0x82}), noSetup, [] { return Show(Comms_StartPEMScan(1)); }, "false", "false", "false",
         "true"},
        {"GetPEMScanResult", Bytes({0x8B}), holdPems, [] { return Show(Comms_GetPEMScanResult()); }, "-1", "48", "-1",
         "3"},
        {"EndPEMScan", Bytes({0x8C}), noSetup, [] { return Show(Comms_EndPEMScan()); }, "false", "false", "false",
         "true"},
        {"SelectPEM", Bytes({0x95}), holdPems, [] { return Show(Comms_SelectPEM(1)); }, "false", "false", "false",
         "true"},
        {"ReleasePEM", Bytes({0x93}), selectFuelPem, [] { return Show(Comms_ReleasePEM()); }, "false", "false", "false",
         "true"},
        {"WritePEMBlock", Bytes({0x91}), selectFuelPem, [] { return Show(Comms_WritePEMBlock(0, Pattern(64))); },
         "false", "false", "false", "false"},
        {"ReadPEMBlock", Bytes({0x92}), selectFuelPem, [] { return Show(Comms_ReadPEMBlock(0x0140)); }, "nothing",
         "nothing", "nothing", "nothing"},
        {"GetPEMFirmwareVersion", Bytes({0x96}), selectFuelPem, [] { return Show(Comms_GetPEMFirmwareVersion()); },
         "\"\"", "\"1.000\"", "\"\"", "\"1.00\""},
        {"ArmPEMFirmwareUpdate", Bytes({0x94}), selectFuelPem, [] { return Show(Comms_ArmPEMFirmwareUpdate()); },
         "false", "false", "false", "true"},
        {"WriteRunningPEM", Bytes({0x86}), noSetup, [] { return Show(Comms_WriteRunningPEM(1, 0, "ab")); }, "false",
         "false", "false", "true"},
        {"ReadRunningPEM", Bytes({0x85}), fillBox, [] { return Show(Comms_ReadRunningPEM(2, 0x0100, 4)); }, "nothing",
         "nothing", "nothing", "01 02 03 04"},
        {"ReadECUVariable", Bytes({0x84}), fillBox, [] { return Show(Comms_ReadECUVariable8(1, 0xF746)); }, "0", "48",
         "0", "90"},
        {"CheckECU", Bytes({0x88}), noSetup, [] { return Show(Comms_CheckECU(1)); }, "false", "false", "false",
         "true"},
        {"ResetO2Adaptation", Bytes({0x89}), noSetup, [] { return Show(Comms_ResetO2Adaptation()); }, "false", "false",
         "false", "true"},
        {"DataLog_Configure", "lc", noSetup, [] { return Show(DataLog_Configure(Bytes({0x11}), Bytes({1}))); },
         "false", "false", "false", "true"},
        {"DataLog_SetRate", "lr", noSetup, [] { return Show(DataLog_SetRate(5)); }, "false", "false", "false", "true"},
        {"DataLog_StartStreaming", "lq", noSetup, [] { return Show(DataLog_StartStreaming()); }, "false", "false",
         "false", "true"},
        {"DataLog_StopStreaming", "l0", noSetup, [] { return Show(DataLog_StopStreaming()); }, "false", "false",
         "false", "true"},
        {"DataLog_KeepAlive", "lk", streaming, [] { return Show(DataLog_KeepAlive()); }, "false", "false", "false",
         "true"},
        // What the box made of a start or a keep-alive: a reply that never
        // came, or came cut, tells nothing; a "0" that it did not.
        {"DataLog_TryStartStreaming", "lq", noSetup, [] { return Show(DataLog_TryStartStreaming()); }, "nothing",
         "false", "nothing", "true"},
        {"DataLog_TryKeepAlive", "lk", streaming, [] { return Show(DataLog_TryKeepAlive()); }, "nothing", "false",
         "nothing", "true"},
        // A sample has no status byte: a wrong one is not seen, a missing or
        // cut report is.
        {"DataLog_ReadSample", "lo", configureList, [] { return Show(DataLog_ReadSample()); }, "nothing", "01 10 30",
         "nothing", "01 10 20"},
    };
    // The order must match that of the expected texts in the loop below, since both are indexed by
    // the same number.
    const std::pair<BoxFault, const char*> faults[] = {{BoxFault::NoReply, "no reply"},
                                                       {BoxFault::WrongStatus, "wrong status"},
                                                       {BoxFault::ShortReply, "short reply"},
                                                       {BoxFault::BadCrc, "bad CRC"}};
    for (const FaultCase& c : cases) {
        const QString expected[] = {c.noReply, c.wrongStatus, c.shortReply, c.badCrc};
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(std::string(c.name) + ", " + faults[f].second);
            auto bench = std::make_unique<DeviceBench>();
            // The setup runs before the fault is set. Some setups send requests of their own, and
            // a fault already in force could spoil those instead of the command.
            c.setup(*bench);
            // With -1 the fault never runs out. A command that repeats its request, as Ping does,
            // would otherwise recover and show no failure value.
            bench->box.InjectFault(c.prefix, faults[f].first, -1);
            EXPECT_EQ(c.call(), expected[f]);
            // A failed reply leaves the link open (a restarting box drops off the bus).
            if (c.prefix != Bytes({0xD1})) {
                EXPECT_TRUE(Comms_IsConnected());
            }
        }
    }
}

// ---------------------------------------------------------------- single commands

class CommandTest : public DeviceTest {};

// Three lost replies are made good by the fourth request, while four use up the attempts. The
// count is taken before the second ping because the journal keeps adding up.
TEST_F(CommandTest, PingTriesFourTimes) {
    box.InjectFault("t", BoxFault::NoReply, 3);
    EXPECT_TRUE(Comms_Ping());
    EXPECT_EQ(box.CountRequests("t"), 4);
    box.InjectFault("t", BoxFault::NoReply, 4);
    EXPECT_FALSE(Comms_Ping());
}

// An answer 0.15 s late falls between the quick ping's limit of 0.1 s and the usual 0.2 s, so it
// tells the two apart.
TEST_F(CommandTest, QuickPingWaitsOnlyATenthOfASecond) {
    box.InjectFault("t", BoxFault::LateReply, 1, 0.15);
    EXPECT_FALSE(Comms_QuickPing());
    // The quick ping shortens the shared read timeout for its own question and has to put it back
    // even when it fails; otherwise the commands after it would give up too early.
    EXPECT_DOUBLE_EQ(Comms_GetReadTimeout(), 0.2);
    box.InjectFault("t", BoxFault::LateReply, 1, 0.15);
    EXPECT_TRUE(Comms_Ping());
}

// The result is true with or without a reply, so the attempts show only in the request count and
// the time spent. Nothing was given up on before the first attempt, hence three waits for a late
// answer and not four.
TEST_F(CommandTest, RestartOnASilentBoxStillSucceedsAfterFourAttempts) {
    const double start = clock.Elapsed();
    EXPECT_TRUE(Comms_RestartFirmware());  // the normal firmware ignores the command
    EXPECT_EQ(box.CountRequests(Bytes({0xD1, 0xE0})), 4);
    // Each attempt waits 0.2 s, and the one after it first for a late answer.
    EXPECT_NEAR(clock.Elapsed() - start, 4 * 0.2 + 3 * COMMS_LATE_REPLY_SECONDS, 0.02);
}

// The text of the firmware version ends at the first zero byte, and spaces at the start and
// control bytes are dropped: in the second row the z behind the zero is gone and 0x01 leaves no
// gap. Eight zeros give an empty text, the same value as a failed read.
TEST_F(CommandTest, VersionTexts) {
    struct Case {
        QByteArray box;
        QString text;
    };
    for (const Case& c : {Case{Bytes({0x36, 0x2E, 0x30, 0x30, 0x34, 0, 0, 0}), "6.004"},
                          Case{Bytes({' ', '6', '.', '1', 0x01, 'x', 0, 'z'}), "6.1x"},
                          Case{QByteArray(8, '\0'), ""}}) {
        box.SetFirmwareVersion(c.box);
        EXPECT_EQ(Comms_GetFirmwareVersion(), c.text);
    }
    bench.HoldPems(PEM_TARGET_FUEL);
    // The PEM's version is five bytes and a zero inside it is skipped, not taken as the end: 31 00
    // 2E 30 32 reads as 1.02.
    for (const Case& c : {Case{Bytes({0x31, 0x00, 0x2E, 0x30, 0x32}), "1.02"}, Case{Bytes({' ', '1', '.', '1', ' '}), "1.1"}}) {
        box.PEM(1).firmwareVersion = c.box;
        EXPECT_EQ(Comms_GetPEMFirmwareVersion(), c.text);
    }
}

TEST_F(CommandTest, EcuVariableSizesAndAddresses) {
    struct Case {
        int16_t target;
        int32_t address, size;
        QByteArray request;
    };
    // The size is held between 1 and 3: 0 is asked as 1 and 5 as 3. An unknown target, 7, is sent
    // as a question mark rather than as one of the two ECUs. A short address such as 0x0B goes out
    // unchanged, unlike 0xF746.
    for (const Case& c : {Case{1, 0xF746, 1, Bytes({0x84, 'L', 0xC6, 1})}, Case{1, 0x0B, 1, Bytes({0x84, 'L', 0x0B, 1})},
                          Case{2, 0xF746, 1, Bytes({0x84, 'E', 0xC6, 1})}, Case{1, 0x10, 0, Bytes({0x84, 'L', 0x10, 1})},
                          Case{1, 0x10, 5, Bytes({0x84, 'L', 0x10, 3})}, Case{7, 0x10, 2, Bytes({0x84, '?', 0x10, 2})}}) {
        // The value read does not matter here; the request is what each row checks.
        Comms_ReadECUVariable(c.target, c.address, c.size, true);
        EXPECT_EQ(box.LastRequest(), c.request);
    }
}

// With 34 12 56 in memory, low byte first gives 0x1234 and 0x561234, high byte first 0x3412 and
// 0x341256. The expected values are the same in both passes, so the module-wide order has no say
// in them.
TEST_F(CommandTest, EcuWordsFollowTheOrderTheCallerNamesWhateverWasLoadedLast) {
    box.SetRam(1, 0x48, Bytes({0x34, 0x12, 0x56}));
    for (const bool moduleWide : {true, false}) {
        SCOPED_TRACE(moduleWide);
        Misc_SetByteOrder(moduleWide);
        EXPECT_EQ(Comms_ReadECUVariable16(1, 0x48, true), 0x1234);
        EXPECT_EQ(Comms_ReadECUVariable24(1, 0x48, true), 0x561234);
        EXPECT_EQ(Comms_ReadECUVariable16(1, 0x48, false), 0x3412);
        EXPECT_EQ(Comms_ReadECUVariable24(1, 0x48, false), 0x341256);
        EXPECT_EQ(Comms_ReadECUVariable8(1, 0x48), 0x34);
    }
    // The loop ends with the module-wide order set to false. It is a setting outside this test's
    // calls, so it is put back to true.
    Misc_SetByteOrder(true);
}

// The memory is filled with 0xFF so that a zero cannot come from the stored byte: bit 3 is set
// there, yet it reads as false while the ignition is off.
TEST_F(CommandTest, EcuThatDoesNotRunGivesZero) {
    box.SetRam(2, 0x20, Bytes({0xFF}));
    box.SetIgnition(false);
    EXPECT_EQ(Comms_ReadECUVariable8(2, 0x20), 0);
    EXPECT_FALSE(Comms_ReadBitVariable(2, 3));
    EXPECT_FALSE(Comms_CheckECU(2));
}

// The image byte decides alone where it can: 0x02 and 0xFE give true and 0x01 gives false. For
// 0x03 and 0x00 the box is asked for the variable at 0x29, where bit 0x40 counts.
TEST_F(CommandTest, CatModeFromTheImageByteNeedsNoBox) {
    box.SetRam(1, 0x29, Bytes({0x40}));
    EXPECT_TRUE(Comms_IsCatModeActive(0x02, 0x29));
    EXPECT_TRUE(Comms_IsCatModeActive(0xFE, 0x29));
    EXPECT_FALSE(Comms_IsCatModeActive(0x01, 0x29));
    // This has to stand before the call with 0x03, the first one here that sends a request.
    EXPECT_TRUE(box.Journal().empty());
    EXPECT_TRUE(Comms_IsCatModeActive(0x03, 0x29));
    // 0xBF is each bit except 0x40, so a check that took any nonzero byte for active would fail
    // here.
    box.SetRam(1, 0x29, Bytes({0xBF}));
    EXPECT_FALSE(Comms_IsCatModeActive(0x03, 0x29));
    box.SetIgnition(false);
    box.SetRam(1, 0x29, Bytes({0x40}));
    box.ClearJournal();
    EXPECT_FALSE(Comms_IsCatModeActive(0x00, 0x29));  // no answer counts as 0
    // The optional form keeps apart what the plain one merges: false can mean that the mode is off
    // or that nothing could be learnt, an empty optional only the latter.
    EXPECT_EQ(Comms_TryIsCatModeActive(0x00, 0x29), std::nullopt);
    EXPECT_EQ(box.CountRequests(Bytes({0x84})), 0) << "the ECU that does not run is not asked";
    EXPECT_FALSE(Comms_LateReplyAwaited());
}

TEST_F(CommandTest, RunningPemWritesScaleTheirTimeouts) {
    // The box needs 3 ms per byte: 255 bytes take 0.77 s, far beyond 0.2 s.
    EXPECT_TRUE(Comms_WriteRunningPEM(1, 0x1000, Pattern(255)));
    EXPECT_EQ(box.PEM(1).content.mid(0x1000, 255), Pattern(255));
    // The longer timeouts last for the one command. Left in place, they would make a later
    // question to a silent box wait far beyond its usual 0.2 s.
    EXPECT_DOUBLE_EQ(Comms_GetReadTimeout(), 0.2);
    EXPECT_DOUBLE_EQ(Comms_GetWriteTimeout(), 0.2);
    EXPECT_EQ(Comms_ReadRunningPEM(1, 0x1000, 255), Pattern(255));
}

// Counts and addresses travel in fields of fixed width: a count of 256 would become 0 in one byte,
// and a length or address of 0x10000 would become 0 in two. The box would then carry out a valid
// but different request, so the check has to come before anything is sent.
TEST_F(CommandTest, RequestsThatCannotBeSentFaithfullyAreRefusedWithoutTraffic) {
    // A count that would wrap, blocks of the wrong length, addresses beyond
    // 16 bits: none of these may reach the box as a different request.
    EXPECT_FALSE(Comms_WriteRunningPEM(1, 0x1000, Pattern(256)));
    EXPECT_EQ(Comms_ReadRunningPEM(1, 0x1000, 256), QByteArray());
    EXPECT_EQ(Comms_ReadRunningPEM(1, 0x1000, 0), QByteArray());
    EXPECT_FALSE(Comms_SendFirmwareBlock(Pattern(255)));
    EXPECT_FALSE(Comms_SendFirmwareBlock(Pattern(257)));
    EXPECT_FALSE(Comms_WritePEMBlock(0, Pattern(63)));
    EXPECT_FALSE(Comms_WritePEMBlock(0, Pattern(65)));
    EXPECT_FALSE(Comms_WritePEMBlock(0x10000, Pattern(64)));
    EXPECT_EQ(Comms_ReadPEMBlock(-64), QByteArray());
    EXPECT_FALSE(Comms_WriteEmulatorMemory(0x10000, "a"));
    EXPECT_FALSE(Comms_WriteEmulatorMemory(0, QByteArray(65536, 'a')));
    EXPECT_EQ(Comms_ReadEmulatorMemory(0, 0x10000), QByteArray());
    // Each variable in the list needs its size, so lists of different lengths cannot be paired.
    // The next call has matching lists but 256 entries, one more than its one-byte count can hold.
    EXPECT_FALSE(DataLog_Configure(Bytes({1, 2}), Bytes({1})));
    EXPECT_FALSE(DataLog_Configure(QByteArray(256, 1), QByteArray(256, 1)));
    // The raw reports are checked, not the journal's requests, so even the start of a request
    // would be noticed. One check at the end covers the whole series because none of the calls may
    // write.
    EXPECT_TRUE(box.ReportsWritten().empty());
}

// A question without an answer (a reply lost or cut short, a request that
// never arrived) is no answer: "off", "not running", 0 V or an empty version
// are what a lost reply used to read as.
TEST(Commands, AQuestionLeftUnansweredIsAskedAgainAndNeverTakenAsAnAnswer) {
    struct Question {
        const char* name;
        QByteArray prefix;
        Call ask;  // asks until answered
        QString answer;
    };
    // The first three questions are repeated by Comms_AskUntilAnswered, while the version read
    // repeats by itself. It returns plain text, so its missing answer is the empty text where the
    // others give nothing.
    const std::vector<Question> questions = {
        {"ignition", Bytes({0x81}), [] { return Show(Comms_AskUntilAnswered(Comms_TryIsIgnitionOn)); }, "true"},
        {"ECU check", Bytes({0x88}), [] { return Show(Comms_AskUntilAnswered([] { return Comms_TryCheckECU(2); })); },
         "true"},
        {"analog", "a", [] { return Show(Comms_AskUntilAnswered([] { return Comms_TryReadAnalog(2); })); }, "4660"},
        {"version", "v", [] { return Show(Comms_GetFirmwareVersion()); }, "\"6.004\""},
    };
    const std::pair<BoxFault, const char*> faults[] = {{BoxFault::NoReply, "no reply"},
                                                       {BoxFault::ShortReply, "short reply"},
                                                       {BoxFault::LostRequest, "lost request"}};
    for (const Question& q : questions) {
        for (const auto& [fault, faultName] : faults) {
            // Unanswered once or twice the question still gets its answer;
            // unanswered COMMS_QUESTION_ATTEMPTS times it has none.
            for (const int times : {1, COMMS_QUESTION_ATTEMPTS - 1, COMMS_QUESTION_ATTEMPTS}) {
                SCOPED_TRACE(std::string(q.name) + ", " + faultName + " x" + std::to_string(times));
                auto bench = std::make_unique<DeviceBench>();
                fillBox(*bench);
                bench->box.ClearJournal();
                bench->box.InjectFault(q.prefix, fault, times);
                // With COMMS_QUESTION_ATTEMPTS - 1 faults the last attempt still succeeds; one
                // more fault leaves no attempt over.
                const bool answered = times < COMMS_QUESTION_ATTEMPTS;
                const QString shown = q.ask();
                if (answered)
                    EXPECT_EQ(shown, q.answer);
                else
                    EXPECT_TRUE(shown == "nothing" || shown == "\"\"") << shown.toStdString();
                // One lost answer makes two requests. When the attempts run out the count stops at
                // the limit, so a silent box cannot keep the caller asking for ever.
                EXPECT_EQ(completeRequests(bench->box).size(), answered ? times + 1 : COMMS_QUESTION_ATTEMPTS);
                // Each unanswered request may still be answered late: the
                // next one waits for that answer first, as long as it can be.
                EXPECT_LT(bench->clock.Elapsed(), 0.6 + (times + 1) * (0.2 + COMMS_LATE_REPLY_SECONDS));
            }
        }
    }
    // "0" is an answer, and is not asked again.
    DeviceBench bench;
    bench.box.SetIgnition(false);
    bench.box.ClearJournal();
    // The comparison is with an optional holding false, which differs from an empty one. Treating
    // the two alike would repeat a question the box has already answered.
    EXPECT_EQ(Comms_AskUntilAnswered(Comms_TryIsIgnitionOn), std::optional<bool>(false));
    EXPECT_EQ(Comms_AskUntilAnswered([] { return Comms_TryCheckECU(1); }), std::optional<bool>(false));
    EXPECT_EQ(completeRequests(bench.box).size(), 2);
}

// A command whose repeat does no harm is sent again while no confirmation
// came, whether its request or its answer got lost, up to
// COMMS_CONFIRM_ATTEMPTS times.
TEST(Commands, ACommandWhoseRepeatDoesNoHarmIsSentUntilTheBoxConfirmsIt) {
    struct Case {
        const char* name;
        BoxFault fault;
        // How many requests the fault spoils: 0 leaves them alone and -1 spoils them without end.
        int times;
        bool confirmed;
        int sent;
    };
    // A refusal is repeated like a lost answer, up to the same limit. This differs from a
    // question, where a zero from the box is an answer and ends the asking.
    const Case cases[] = {
        {"confirmed at once", BoxFault::NoReply, 0, true, 1},
        {"its answer lost", BoxFault::NoReply, 1, true, 2},
        {"its request lost", BoxFault::LostRequest, 1, true, 2},
        {"lost but once", BoxFault::LostRequest, COMMS_CONFIRM_ATTEMPTS - 1, true, COMMS_CONFIRM_ATTEMPTS},
        {"always lost", BoxFault::LostRequest, -1, false, COMMS_CONFIRM_ATTEMPTS},
        {"always refused", BoxFault::WrongStatus, -1, false, COMMS_CONFIRM_ATTEMPTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench b;
        b.box.InjectFault(Bytes({0x8C}), c.fault, c.times);
        // Ending a scan stands in for the commands that may be repeated: a second one after a lost
        // answer changes nothing at the box and is confirmed again.
        EXPECT_EQ(Comms_SendUntilConfirmed(Comms_EndPEMScan), c.confirmed);
        EXPECT_EQ(b.box.CountRequests(Bytes({0x8C})), c.sent);
    }
}

// Both PEMs are held and the ignition ECU's is selected (a download of it
// has just ended) when the fuel ECU's PEM is handed back. The box releases
// whichever PEM it has selected: the release goes only after the box
// confirmed the select of the fuel ECU's, so the ignition ECU's PEM is
// never let go by mistake.
TEST(Commands, AHandBackReleasesOnlyThePemItSelected) {
    struct Case {
        const char* name;
        QByteArray prefix;
        BoxFault fault;
        int times;
        bool confirmed;
        bool fuelHeld;
        int releases;
    };
    const QByteArray select = Bytes({0x95});
    const QByteArray release = Bytes({0x93});
    // A lost select is repeated until it is confirmed, and one release then follows. If it is
    // never confirmed, no release goes out and the fuel ECU's PEM stays held. In the last row the
    // first release already worked, so the repeats are refused up to the limit before the box is
    // asked whether it still holds the PEM.
    const Case cases[] = {
        {"nothing lost", select, BoxFault::NoReply, 0, true, false, 1},
        {"the select's request lost", select, BoxFault::LostRequest, 1, true, false, 1},
        {"the select's answer lost", select, BoxFault::NoReply, 1, true, false, 1},
        {"the select never confirmed", select, BoxFault::LostRequest, -1, false, true, 0},
        {"the release's request lost", release, BoxFault::LostRequest, 1, true, false, 2},
        // The box let the PEM go and refuses the release sent again (nothing
        // selected): asked, it answers that it no longer holds the PEM.
        {"the release's answer lost", release, BoxFault::NoReply, 1, true, false, COMMS_CONFIRM_ATTEMPTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench b;
        // Starting with the other PEM selected is what gives the test its force: a release sent
        // too early would let go of the ignition ECU's PEM.
        b.HoldPems(PEM_TARGET_IGNITION);
        b.box.InjectFault(c.prefix, c.fault, c.times);
        EXPECT_EQ(PEM_HandBack(PEM_TARGET_FUEL), c.confirmed);
        // The box's own state is checked next to the returned value, since a hand-back may report
        // success only when the PEM has really gone.
        EXPECT_EQ(b.box.PemHeld(1), c.fuelHeld);
        EXPECT_TRUE(b.box.PemHeld(2)) << "the ignition ECU's PEM stays with the box";
        EXPECT_EQ(b.box.CountRequests(release), c.releases);
    }
}

// The box selects only a PEM it holds: a PEM it answers that it does not
// hold needs no release, and its hand-back counts as done; the select is
// asked again while the box leaves it unanswered.
TEST(Commands, AHandBackOfAPemTheBoxDoesNotHoldSendsNoRelease) {
    struct Case {
        const char* name;
        BoxFault fault;
        int times;
        std::optional<bool> held;  // what the select tells
        int selects;
    };
    // A select refused because the PEM is not held is an answer, so it is not repeated: one
    // request with nothing lost, two after one loss. Only silence uses up the attempts, and it
    // leaves the optional empty.
    const Case cases[] = {
        {"nothing lost", BoxFault::NoReply, 0, false, 1},
        {"the select's request lost", BoxFault::LostRequest, 1, false, 2},
        {"the select's answer lost", BoxFault::NoReply, 1, false, 2},
        {"the select never answered", BoxFault::LostRequest, -1, std::nullopt, COMMS_QUESTION_ATTEMPTS},
    };
    // The target letter is part of the prefix, so the faults and the count concern selects of the
    // fuel ECU's PEM alone.
    const QByteArray select = Bytes({0x95, 'L'});
    const QByteArray release = Bytes({0x93});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench b;
        b.HoldPems();
        // The fuel ECU's PEM is given back first to reach the state under test. That hand-back
        // does send a release, so the journal is cleared before counting.
        ASSERT_TRUE(PEM_HandBack(PEM_TARGET_FUEL));
        b.box.ClearJournal();
        b.box.InjectFault(select, c.fault, c.times);
        EXPECT_EQ(PEM_SelectIfHeld(PEM_TARGET_FUEL), c.held);
        // The first call may have used up its faults. Clearing and setting them again lets the
        // hand-back meet the same losses as the plain select did.
        b.box.ClearFaults();
        b.box.InjectFault(select, c.fault, c.times);
        // Not held counts as handed back, while no answer does not: the box might still hold the
        // PEM, and the caller must not be told that it is gone.
        EXPECT_EQ(PEM_HandBack(PEM_TARGET_FUEL), c.held.has_value());
        // The journal runs on over both calls, and each asks the same number of times, hence the
        // factor of two.
        EXPECT_EQ(b.box.CountRequests(select), 2 * c.selects);
        EXPECT_EQ(b.box.CountRequests(release), 0);
        EXPECT_TRUE(b.box.PemHeld(2)) << "the ignition ECU's PEM stays with the box";
        EXPECT_TRUE(b.box.EcuRunning(1));
    }
}

// The data of a block with a wrong checksum is dropped whole rather than passed on in part. The
// second read, with the fault used up, gives the 64 bytes of 0xFF the PEM holds, so the refusal
// leaves nothing behind that disturbs the next read.
TEST_F(CommandTest, PemBlockWithCorruptedCrcIsRefusedEvenWithGoodStatus) {
    bench.HoldPems(PEM_TARGET_FUEL);
    box.InjectFault(Bytes({0x92}), BoxFault::BadCrc);
    EXPECT_EQ(Comms_ReadPEMBlock(0), QByteArray());
    EXPECT_EQ(Comms_ReadPEMBlock(0), QByteArray(64, char(0xFF)));
}

TEST_F(CommandTest, CommandsOnAClosedLinkFailWithoutTraffic) {
    // Unplugging comes before the shutdown so that an attempt to open the link again finds no box.
    box.Unplug();
    Comms_ShutDown();
    EXPECT_FALSE(Comms_Ping());
    clock.Advance(0.1);
    EXPECT_EQ(Comms_GetFirmwareVersion(), "");
    // The values are those of an unanswered request in the fault table, so a caller needs no
    // separate handling for a closed link. Restart, which succeeds on a silent box, is the
    // exception: without a link it fails.
    EXPECT_EQ(Comms_ReadAnalog(1), 0);
    EXPECT_EQ(Comms_ReadPeriod(), 0xFFFFFF);
    EXPECT_EQ(Comms_GetPEMScanResult(), -1);
    EXPECT_EQ(Comms_ReadECUVariable16(1, 0x10, true), 0);
    EXPECT_EQ(Comms_ReadPEMBlock(0), QByteArray());
    EXPECT_FALSE(Comms_EnterLoader());
    EXPECT_FALSE(Comms_RestartFirmware());
    EXPECT_TRUE(box.ReportsWritten().empty());
    EXPECT_EQ(box.OpenAttempts(), 2);  // Comms_Init, then one paced attempt
}

}  // namespace

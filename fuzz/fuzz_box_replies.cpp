// Hostile report sequences from the box, through the simulated box: reports
// of any type, length and payload at any time, endless streams, faults on
// the requests, unplugging. Every command must end within a bounded time on
// the fake clock with a result of its own shape, and the receive rings must
// stay whole.
//
// With its first byte's bits 0-2 all set the input runs a box that answers
// every request by the protocol, but for the faults on its requests, late
// answers among them (up to 3.1 s, within the time the link waits for an
// answer to come late): then every question, read and confirmation must be
// the request's own answer or its failure value, never another reply's.
//
// The input:
//   byte 0     a stuck stream: bits 0-2 its type (none, 0x10, 0x11, 0x20,
//              0x21, 0x42, 0x10 and 0x21, or 7: the box keeps its protocol),
//              bits 3-7 its interval in ms
//   then steps of 4 bytes and a tail:
//     command   which command runs (and how it is parameterised)
//     fault     bits 0-2 the fault injected on the command's request (none,
//               NoReply, WrongStatus, ShortReply, BadCrc, LateContinuation,
//               LateReply, LostRequest), bits 3-7 its delay in 20 ms (in
//               100 ms where the box keeps its protocol)
//     reports   how many raw reports the box sends before and during the
//               command (0..7), each 3 bytes: delay in 10 ms, type (bits
//               0-1 pick 0x10, 0x11, 0x20, 0x21; otherwise the byte itself
//               when bit 2 is set), length 1..33; the payload is the input
//               that follows, as far as it goes (none where the box keeps
//               its protocol)
//     argument  an address, count or channel for the command

#include "device/box_protocol.h"
#include "device/comms.h"
#include "device/comms_link.h"
#include "device/live_stream.h"
#include "support/simulated_box.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

// No command, however hostile the box, may wait longer than this on the fake
// clock: the longest legitimate wait (a full running-PEM read of 255 bytes at
// its slowest timeout, nine reports) is well below it.
constexpr double kLongestCommand = 300.0;

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    QByteArray Bytes(qsizetype n) {
        QByteArray out;
        while (n-- > 0 && !Empty()) out.append(static_cast<char>(Byte()));
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void RunCommand(int command, uint8_t argument, SimulatedBox& box);

// The box's answers where it keeps its protocol: each question's own answer
// differs from every other's.
constexpr uint8_t kVariableAt = 0x40;
constexpr uint32_t kPeriod = 0x554433;
uint16_t AnalogOf(int channel) { return static_cast<uint16_t>(0x1101 * (channel + 1) + 0x20); }

void KeepProtocol(SimulatedBox& box) {
    for (int channel = 0; channel < 8; ++channel) box.SetAnalog(channel, AnalogOf(channel));
    box.SetPeriod(kPeriod);
    for (int a = 0; a < 65536; ++a) box.Memory()[a] = static_cast<char>((a * 7 + a / 256 + 3) & 0xFF);
    for (int a = 0; a < 16384; ++a) box.PEM(1).content[a] = static_cast<char>((a * 13 + a / 256 + 5) & 0xFF);
    box.SetRam(1, kVariableAt, QByteArray("\x66\x77\x88", 3));
}

// A command's result where the box keeps its protocol: its own answer, or
// the failure value of a reply that never came whole.
void CheckOwnAnswer(int command, uint8_t argument, SimulatedBox& box) {
    switch (command) {
    case 1: {
        const std::optional<QString> version = Comms_TryGetFirmwareVersion();
        Check(!version || *version == "6.004");
        break;
    }
    case 2: {
        const std::optional<bool> on = Comms_TryIsIgnitionOn();
        Check(!on || *on);
        break;
    }
    case 3: {
        const int32_t address = argument * 97, count = argument * 3;
        const QByteArray data = Comms_ReadEmulatorMemory(address, count);
        Check(data.isEmpty() || data == box.Memory().mid(address, count));
        break;
    }
    case 4: {
        const QByteArray data(argument, static_cast<char>('x' + (argument & 3)));
        // A write confirmed is a write the box took.
        if (Comms_WriteEmulatorMemory(argument, data)) Check(box.Memory().mid(argument, argument) == data);
        break;
    }
    case 5: {
        const std::optional<int32_t> v = Comms_TryReadAnalog(argument & 7);
        Check(!v || *v == AnalogOf(argument & 7));
        break;
    }
    case 6: {
        const int32_t v = Comms_ReadPeriod();
        Check(v == 0xFFFFFF || v == static_cast<int32_t>(kPeriod));
        break;
    }
    case 7: Check(Comms_ReadPEMBlock(argument * 64).isEmpty()); break;  // no PEM is held
    case 8: Check(!Comms_WritePEMBlock(argument * 64, QByteArray(BOX_PEM_BLOCK_SIZE, char(argument)))); break;
    case 9: {
        const int16_t mask = Comms_GetPEMScanResult();
        Check(mask == -1 || mask == 0);
        break;
    }
    case 10: {
        const int32_t address = argument * 61, count = 1 + argument % 255;
        const QByteArray data = Comms_ReadRunningPEM(PEM_TARGET_FUEL, address, count);
        Check(data.isEmpty() || data == box.PEM(1).content.mid(address, count));
        break;
    }
    case 11: {
        const int32_t size = 1 + argument % 3;
        const std::optional<int32_t> v = Comms_TryReadECUVariable(PEM_TARGET_FUEL, kVariableAt, size, true);
        Check(!v || *v == (0x887766 & ((1 << (8 * size)) - 1)));
        break;
    }
    default: RunCommand(command, argument, box); break;
    }
}

void CheckRings() {
    for (int32_t ring : {0, 1}) {
        const int32_t count = Comms_RingCount(ring);
        Check(count >= 0 && count <= Comms_RingCapacity(ring) && count % HID_REPORT_SIZE == 0);
    }
}

const QByteArray kRequestOf[] = {
    QByteArray(1, 't'),   QByteArray(1, 'v'),   QByteArray(1, char(0x81)), QByteArray(1, 'r'),
    QByteArray(1, 'w'),   QByteArray(1, 'a'),   QByteArray(1, 'p'),        QByteArray(1, char(0x92)),
    QByteArray(1, char(0x91)), QByteArray(1, char(0x8B)), QByteArray(1, char(0x85)), QByteArray(1, char(0x84)),
    QByteArray("lo"),     QByteArray("lq"),     QByteArray("lc"),          QByteArray("lk"),
};
constexpr int kCommands = 20;

void RunCommand(int command, uint8_t argument, SimulatedBox& box) {
    switch (command) {
    case 0: Comms_Ping(); break;
    case 1: Check(Comms_GetFirmwareVersion().size() <= 8); break;
    case 2: Comms_IsIgnitionOn(); break;
    case 3: {
        const int32_t count = argument * 3;
        const QByteArray data = Comms_ReadEmulatorMemory(argument * 97, count);
        Check(data.isEmpty() || data.size() == count);
        break;
    }
    case 4: Comms_WriteEmulatorMemory(argument, QByteArray(argument, 'x')); break;
    case 5: {
        const int32_t v = Comms_ReadAnalog(argument & 7);
        Check(v >= 0 && v <= 0xFFFF);
        break;
    }
    case 6: {
        const int32_t v = Comms_ReadPeriod();
        Check(v >= 0 && v <= 0xFFFFFF);
        break;
    }
    case 7: {
        const QByteArray block = Comms_ReadPEMBlock(argument * 64);
        Check(block.isEmpty() || block.size() == BOX_PEM_BLOCK_SIZE);
        break;
    }
    case 8: Comms_WritePEMBlock(argument * 64, QByteArray(BOX_PEM_BLOCK_SIZE, char(argument))); break;
    case 9: {
        const int16_t mask = Comms_GetPEMScanResult();
        Check(mask >= -1 && mask <= 255);
        break;
    }
    case 10: {
        const int32_t count = 1 + argument % 255;
        const QByteArray data = Comms_ReadRunningPEM(PEM_TARGET_FUEL, argument * 61, count);
        Check(data.isEmpty() || data.size() == count);
        break;
    }
    case 11: {
        const int32_t v = Comms_ReadECUVariable(PEM_TARGET_FUEL, argument, 1 + argument % 3, true);
        Check(v >= 0 && v <= 0xFFFFFF);
        break;
    }
    case 12: {
        const QByteArray sample = DataLog_ReadSample();
        Check(sample.isEmpty() || sample.size() == DataLog_GetRecordSize());
        break;
    }
    case 13: DataLog_StartStreaming(); break;
    case 14: {
        QByteArray addresses, sizes;
        for (int i = 0; i < 1 + argument % 12; ++i) {
            addresses.append(static_cast<char>(0x11 + i));
            sizes.append(static_cast<char>(1 + (argument >> 4) % 3));
        }
        DataLog_Configure(addresses, sizes);
        break;
    }
    case 15: DataLog_KeepAlive(); break;
    case 16: {
        const QByteArray records = DataLog_Download();
        Check(records.size() % (DataLog_GetRecordSize() + DATALOG_TRAILER_SIZE) == 0);
        break;
    }
    case 17: Comms_DrainReplies(); break;
    case 18:
        // The box goes away; the next command reopens it when it is back.
        box.Unplug();
        if (argument & 1) box.Replug();
        break;
    default:
        box.Replug();
        Comms_ShutDown();
        Comms_Init();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    SimulatedBoxServices services;
    SimulatedBox& box = services.box;
    box.SetIgnition(true);
    services.clock.Advance(0.5);
    if (!Comms_Init()) __builtin_trap();
    DataLog_Configure(QByteArray(1, 0x11), QByteArray(1, 1));

    const uint8_t stream = in.Byte();
    const double interval = (1 + (stream >> 3)) / 1000.0;
    const bool keepsProtocol = (stream & 7) == 7;
    static const uint8_t kStreamTypes[][2] = {{0, 0}, {0x10, 0}, {0x11, 0}, {0x20, 0}, {0x21, 0}, {0x42, 0}, {0x10, 0x21}, {0, 0}};
    for (const uint8_t type : kStreamTypes[stream & 7])
        if (type != 0) box.StartStuckStream(type, interval);
    if (keepsProtocol) KeepProtocol(box);

    static const BoxFault kFaults[] = {BoxFault::NoReply,   BoxFault::WrongStatus,      BoxFault::ShortReply,
                                       BoxFault::BadCrc,    BoxFault::LateContinuation, BoxFault::LateReply,
                                       BoxFault::LostRequest};
    static const uint8_t kTypes[] = {0x10, 0x11, 0x20, 0x21};
    for (int steps = 0; !in.Empty() && steps < 64; ++steps) {
        const int command = in.Byte() % kCommands;
        const uint8_t fault = in.Byte();
        const int reports = keepsProtocol ? 0 : in.Byte() & 7;
        const double delay = (fault >> 3) * (keepsProtocol ? 0.1 : 0.02);
        // A reply that is all answer (no status byte after it) made to end
        // in "0" is a wrong answer of its own, not another reply's.
        const bool ownWrongAnswer = keepsProtocol && (fault & 7) == 2 &&
                                    (command == 1 || command == 2 || command == 5 || command == 6 || command == 9 ||
                                     command == 11);
        if ((fault & 7) != 0 && !ownWrongAnswer && command < static_cast<int>(std::size(kRequestOf)))
            box.InjectFault(kRequestOf[command], kFaults[(fault & 7) - 1], 1 + (fault >> 6), delay);
        for (int r = 0; r < reports; ++r) {
            const double delay = in.Byte() * 0.01;
            const uint8_t typeByte = in.Byte();
            const uint8_t type = (typeByte & 4) ? typeByte : kTypes[typeByte & 3];
            const int32_t length = 1 + in.Byte() % HID_REPORT_SIZE;
            box.PushReportLater(delay, type, in.Bytes(std::max(0, length - 2)), length);
        }
        const uint8_t argument = in.Byte();
        const double start = services.clock.Elapsed();
        if (keepsProtocol)
            CheckOwnAnswer(command, argument, box);
        else
            RunCommand(command, argument, box);
        Check(services.clock.Elapsed() - start <= kLongestCommand);
        CheckRings();
        box.ClearFaults();
    }
    box.StopStuckStream();
    return 0;
}

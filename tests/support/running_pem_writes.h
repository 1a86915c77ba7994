#pragma once
// The writes a running PEM received, read back from the simulated box's
// journal, and the writes a code change sends when one of them is not
// confirmed: the tests of every multi-write change of a running ECU compare
// the two. And a fault at a chosen running-PEM write.

#include "device/box_protocol.h"
#include "device/comms.h"
#include "image/running_pem_port.h"
#include "support/bytes.h"
#include "support/simulated_box.h"

#include <QByteArray>
#include <cstdint>
#include <ostream>
#include <vector>

// One write: the image address (the PEM address less the image's PEM offset) and the bytes.
struct RunningPemWrite {
    int32_t address;
    QByteArray bytes;
    bool operator==(const RunningPemWrite&) const = default;
};

inline void PrintTo(const RunningPemWrite& w, std::ostream* os) {
    *os << std::hex << "0x" << w.address << ":" << w.bytes.toHex().toStdString();
}

// The running-PEM writes of the journal, in order; every one must go to the
// PEM of `targetLetter` (BOX_TARGET_FUEL or BOX_TARGET_IGNITION).
inline std::vector<RunningPemWrite> RunningPemWrites(const SimulatedBox& box, uint8_t targetLetter, int32_t pemOffset) {
    std::vector<RunningPemWrite> out;
    for (const BoxRequest& r : box.Journal()) {
        const QByteArray& m = r.bytes;
        if (m.size() < 5 || static_cast<uint8_t>(m[0]) != BOX_CMD_WRITE_RUNNING_PEM) continue;
        EXPECT_EQ(static_cast<uint8_t>(m[1]), targetLetter);
        out.push_back({WordAt(m, 2) - pemOffset, m.mid(5, static_cast<uint8_t>(m[4]))});
    }
    return out;
}

// The writes of a change whose write `failing` (from 0) was not confirmed:
// those up to it, then the bytes of `original` back, newest first.
inline std::vector<RunningPemWrite> RunningPemWrites_Undone(const std::vector<RunningPemWrite>& change, size_t failing,
                                                            const QByteArray& original) {
    std::vector<RunningPemWrite> out(change.begin(), change.begin() + static_cast<ptrdiff_t>(failing) + 1);
    for (size_t k = failing + 1; k-- > 0;)
        out.push_back({change[k].address, original.mid(change[k].address, change[k].bytes.size())});
    return out;
}

// Image writes go to the running PEMs through the link, and the `nth`
// running-PEM write from now (from 1) that begins at PEM address `at` (any
// write when -1) gets `fault`, and so do the `times` - 1 running-PEM writes
// after it (every one when times < 0): for an unplug the box comes back
// `seconds` later (0: it stays unplugged).
struct RunningPemFault {
    int nth;
    BoxFault fault;
    double seconds = 0;
    int32_t at = -1;
    int times = 1;
};
inline void RunningPemWrites_InjectFault(SimulatedBox& box, RunningPemFault f) {
    RunningPEMPort_InstallLink();
    RunningPEMPort_Install([&box, f, seen = 0](int32_t target, int32_t address, const QByteArray& bytes) mutable {
        if ((f.at < 0 || address == f.at) && ++seen == f.nth)
            box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)), f.fault, f.times, f.seconds);
        return Comms_WriteRunningPEM(static_cast<int16_t>(target), address, bytes);
    });
}

// The ignition goes off just as the `nth` running-PEM write from now (from
// 1) is sent, and on again `seconds` later; the ECUs then boot again.
inline void RunningPemWrites_IgnitionBlipAt(SimulatedBoxServices& s, int nth, double seconds = 0.05) {
    RunningPEMPort_InstallLink();
    RunningPEMPort_Install([&s, nth, seconds, seen = 0](int32_t target, int32_t address,
                                                          const QByteArray& bytes) mutable {
        if (++seen == nth) {
            s.box.SetIgnition(false);
            s.box.ScheduleIgnition(s.clock.Elapsed() + seconds, true);
        }
        return Comms_WriteRunningPEM(static_cast<int16_t>(target), address, bytes);
    });
}

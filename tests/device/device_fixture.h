#pragma once

#include <optional>
// A simulated box on fake services with the link opened, plus small helpers
// for writing request bytes and reading results in test tables.

#include "device/comms.h"
#include "device/comms_link.h"
#include "device/live_stream.h"
#include "shared/misc_byteorder.h"
#include "support/bytes.h"
#include "support/simulated_box.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

inline QByteArray Pattern(int n, int seed = 1) {
    QByteArray out;
    for (int i = 0; i < n; ++i) out.append(static_cast<char>((i * 7 + seed) & 0xFF));
    return out;
}

// The prefix followed by the CRC of the covered bytes, low byte first.
inline QByteArray WithCrc(const QByteArray& covered, const QByteArray& prefix) {
    const uint16_t crc = DirectCrc(covered);
    return prefix + Bytes({crc & 0xFF, crc >> 8});
}

// Results of every kind as text, so one table column holds them all.
inline QString Show(bool v) { return v ? "true" : "false"; }
inline QString Show(int32_t v) { return QString::number(v); }
inline QString Show(int16_t v) { return QString::number(v); }
inline QString Show(const QString& v) { return '"' + v + '"'; }
inline QString Show(const QByteArray& v) { return v.isEmpty() ? QString("nothing") : QString::fromLatin1(v.toHex(' ')); }
template <class T>
QString Show(const std::optional<T>& v) {
    return v ? Show(*v) : QString("nothing");
}

// One test bench: fresh fakes, a box with the ignition on and both ECUs
// running, and an open link.
struct DeviceBench {
    DeviceBench() {
        box.SetIgnition(true);
        services.clock.Advance(0.5);
        EXPECT_TRUE(Comms_Init());
        box.ClearJournal();
    }
    ~DeviceBench() { Misc_SetByteOrder(true); }

    // Holds both PEMs the way the ignition-on scan does, and selects one.
    void HoldPems(int16_t select = 0) {
        box.SetIgnition(false);
        EXPECT_TRUE(Comms_StartPEMScan(PEM_SCAN_FUEL | PEM_SCAN_IGNITION));
        box.SetIgnition(true);
        services.clock.Advance(0.5);
        EXPECT_EQ(Comms_GetPEMScanResult(), 3);
        EXPECT_TRUE(Comms_EndPEMScan());
        if (select) {
            EXPECT_TRUE(Comms_SelectPEM(select));
        }
        box.ClearJournal();
    }

    // Puts the box into its loader, ready for firmware blocks.
    void EnterLoader() {
        EXPECT_TRUE(Comms_EnterLoader());
        box.ClearJournal();
    }

    SimulatedBoxServices services;
    SimulatedBox& box = services.box;
    FakeClock& clock = services.clock;
};

class DeviceTest : public ::testing::Test {
protected:
    DeviceBench bench;
    SimulatedBox& box = bench.box;
    FakeClock& clock = bench.clock;
};

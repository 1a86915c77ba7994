#pragma once
// The live monitor of the enhanced idle controller: the list of values the
// "Idle control" page asks of the box, and the decoding of one record into
// the texts it shows.
//
// The list (16 bytes per record): validity (0x11, 1), engine speed in steps
// of 25 rpm (0x43, 1), the ISV pulse width the controller puts out (0x34, 2),
// the target speed (0xF707, 2: its high byte in steps of 25 rpm), the
// proportional term (0x3F, 1, signed), the integrator (0x3D, 2, offset by
// 0x8000, in 1/256 steps), the feed-forward base (0x39, 1), the derivative
// term (0x36, 1; signed from version 5), the air-temperature compensation
// (0x40, 1), the box's wide-band input (source 11, 2) and the O2 correction
// word (the image's RAM variable 12, 2). Terms are in steps of 4 ISV counts.
// ECU words follow the fuel image's byte order; the wide-band value is the
// box's own, low byte first.

#include "device/live_stream.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

class EPROM;

inline constexpr int32_t IDLEMONITOR_ENTRIES = 11;
inline constexpr int32_t IDLEMONITOR_RECORD_SIZE = 16;

LiveVariableList IdleMonitor_List(const EPROM& image);

// What the page shows of one record; every text "-" without data, and for a
// term the controller's version does not have.
struct IdleMonitorView {
    QString rpm;
    QString isvPW;
    QString targetRpm;
    QString proportional;
    QString integrator;
    QString feedForward;
    QString derivative;
    QString airTemp;
    QString afr;
    QString o2;
    bool operator==(const IdleMonitorView&) const = default;
};

// The view of a record of IdleMonitor_List(image); an empty record (nothing
// came) and a record whose first byte is 0 show no data; a record shorter
// than the list shows "-" for the values it lacks.
IdleMonitorView IdleMonitor_Decode(const EPROM& image, const QByteArray& record);

// The engine speed of a record: nothing when the record gives no data (the
// box gave none, or the ECU does not run), else its speed, 0 for an engine
// that stands still.
std::optional<int32_t> IdleMonitor_Rpm(const QByteArray& record);

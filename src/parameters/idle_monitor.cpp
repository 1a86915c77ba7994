/*
 * Builds the list of ECU variables an idle display needs, and turns a record of their values into
 * text, mostly percentages of the idle valve's range. Decoding takes fields from the record one
 * after another, so sizes and statement order decide which bytes each value gets. The image
 * supplies the byte order, the controller version and one of the addresses, so it has to be the
 * image the running ECU uses.
 */
#include "parameters/idle_monitor.h"

#include "device/live_record.h"
#include "device/live_texts.h"
#include "image/eprom.h"
#include "parameters/custom_idle_parameters.h"
#include "shared/misc_byteorder.h"
#include "shared/numbers.h"

namespace {

constexpr int16_t VARIABLE_O2_CORRECTION = 12;
constexpr int32_t SOURCE_WIDEBAND = 11;

// A term in steps of 4 ISV counts as a percentage of the valve's range.
double Percent(double counts) { return counts / CUSTOMIDLE_ISV_FULL * 100.0; }

QString Dash() { return QStringLiteral("-"); }

// Three sections: positive, negative and zero, so a gain carries an explicit plus and zero carries
// no sign.
const QString SIGNED_1 = QStringLiteral("+0.0;-0.0;0.0");
const QString SIGNED_2 = QStringLiteral("+0.00;-0.00;0.00");
const QString PLAIN_2 = QStringLiteral("0.00");

// Two's complement of one byte: 127 stays 127, 128 becomes -128 and 255 becomes -1.
int32_t Signed(int32_t byte) { return byte >= 128 ? byte - 256 : byte; }

}  // namespace

LiveVariableList IdleMonitor_List(const EPROM& image) {
    const int32_t entries[IDLEMONITOR_ENTRIES][2] = {
        {0x11, 1},   {0x43, 1}, {0x34, 2}, {0xF707, 2}, {0x3F, 1},
        {0x3D, 2},   {0x39, 1}, {0x36, 1}, {0x40, 1},   {SOURCE_WIDEBAND, 2},
        {image.GetVariableAddress(VARIABLE_O2_CORRECTION), 2},
    };
    LiveVariableList list;
    for (const auto& [address, size] : entries) list.Add(Misc_LHRamAddress(address), size);
    return list;
}

IdleMonitorView IdleMonitor_Decode(const EPROM& image, const QByteArray& record) {
    LiveRecordReader r(record);
    const bool order = image.GetByteOrder();
    const int32_t version = image.LH23_GetCustomIdleControllerVersion();
    // A field of the record, shown through `text`; "-" when the record lacks it.
    auto field = [&r](int32_t size, const auto& text) -> QString {
        const std::optional<LiveField> f = r.Next(size);
        return f ? text(*f) : Dash();
    };
    IdleMonitorView v;
    v.rpm = field(1, [](const LiveField& f) { return Num_Format(f.Byte() * CUSTOMIDLE_RPM_STEP, QStringLiteral("0")); });
    v.isvPW = field(2, [&](const LiveField& f) { return Num_Format(Percent(f.EcuWord(order)), PLAIN_2); });
    // Only the target's high byte counts; the low byte is the ECU's fraction.
    v.targetRpm = field(2, [&](const LiveField& f) {
        return Num_Format((f.EcuWord(order) / 256) * CUSTOMIDLE_RPM_STEP, QStringLiteral("0"));
    });
    // The byte is consumed even when the version has no proportional term; skipping the read would
    // shift all later fields.
    v.proportional = field(1, [&](const LiveField& f) {
        return CustomIdleParameters::HasProportional(version)
                   ? Num_Format(Percent(Signed(f.Byte()) * 4.0), SIGNED_1)
                   : Dash();
    });
    // The word is offset by 32768, which means zero, and its high byte counts whole steps: 33024
    // gives 256 / 256 * 4 = 4 counts.
    v.integrator = field(2, [&](const LiveField& f) {
        return Num_Format(Percent((f.EcuWord(order) - 32768) / 256.0 * 4.0), SIGNED_2);
    });
    v.feedForward = field(1, [](const LiveField& f) {
        return Num_Format(Percent(f.Byte() * 4.0 + CUSTOMIDLE_FF_BASE_PW), PLAIN_2);
    });
    // The version decides the sign: byte 255 is -4 counts from the signed version on, 1020 before
    // it.
    v.derivative = field(1, [&](const LiveField& f) {
        const int32_t d = version >= CUSTOMIDLE_VERSION_SIGNED_DERIVATIVE ? Signed(f.Byte()) : f.Byte();
        return Num_Format(Percent(d * 4.0), SIGNED_2);
    });
    v.airTemp = field(1, [&](const LiveField& f) {
        return version >= CUSTOMIDLE_VERSION_AIR_TEMP ? Num_Format(Percent(f.Byte() * 4.0), PLAIN_2) : Dash();
    });
    v.afr = field(2, [](const LiveField& f) { return LiveText_AFR(f.BoxValue()); });
    v.o2 = field(2, [&](const LiveField& f) { return LiveText_O2Trim(f.EcuWord(order), image.GetCreator()); });
    return v;
}

// Needs just the first byte, so a record too short for the full view still gives a speed; an empty
// one gives nullopt.
std::optional<int32_t> IdleMonitor_Rpm(const QByteArray& record) {
    LiveRecordReader r(record);
    const std::optional<LiveField> f = r.Next(1);
    if (!f) return std::nullopt;
    return f->Byte() * CUSTOMIDLE_RPM_STEP;
}

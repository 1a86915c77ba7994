/*
 * Builds the list of live variables to request for an ignition image, and turns the record that
 * comes back into texts, bar position, highlights and lamps. List and decoders are two halves of
 * one contract: fields are identified only by their position, so each decoder must take them in
 * the order and sizes in which IgnMonitor_List adds them. The list's leading validity entry is not
 * decoded here; the first field a decoder takes is the engine period. A field that yields nothing
 * leaves its part of the view at the dash text or the default, independently of the others.
 */
#include "monitor/ign_monitor.h"

#include "device/aux_inputs.h"
#include "device/live_texts.h"
#include "image/eprom.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_ignition.h"
#include "shared/misc_rpm.h"
#include "shared/misc_sensors.h"
#include "shared/numbers.h"
#include "shared/throttle_state.h"

#include <algorithm>

namespace {

constexpr int32_t SRC_IGN_VALID = 0x12;  // 0 while the ignition ECU gives no data
constexpr int32_t SRC_WIDEBAND = 11;
// The ECU's knock-retard block, and the byte that stands in for it before revision 2.
constexpr int32_t RAM_KNOCK_RETARD = 0x02;
// One leading byte followed by one value for each of the eight cylinders.
constexpr int32_t KNOCK_RETARD_SIZE = 9;
constexpr int32_t RAM_RETARD_PLACEHOLDER = 0x7F;
// The EZF list: box sources only.
constexpr int32_t SRC_VALID = 1;
constexpr int32_t SRC_COOLANT = 5;
constexpr int32_t SRC_THROTTLE1 = 6;
constexpr int32_t SRC_THROTTLE2 = 7;
constexpr int32_t SRC_AIR_TEMP = 8;
constexpr int32_t SRC_VACUUM = 9;
constexpr int32_t SRC_PERIOD_DELAY = 15;

// The bit variables of the fault lamps, in lamp order.
constexpr int16_t FAULT_BITS[IGN_MONITOR_FAULT_LAMPS] = {3, 4, 5, 6, 7, 8, 14};

// The EZF's vacuum calibration byte, which shifts its vacuum sensor's words.
constexpr int16_t ENTRY_EZF_VACUUM_CALIBRATION = 57;

// Only the bar is limited: at 7400 rpm the text still reads 7400 while the bar stops at 7000.
void ShowSpeed(int32_t rpm, IgnMonitorView& v) {
    v.rpm = Num_Format(rpm, QStringLiteral("0"));
    v.rpmBar = std::clamp(rpm, 0, IGN_MONITOR_RPM_MAX);
}

void ShowMixture(const std::optional<LiveField>& f, IgnMonitorView& v) {
    v.eqr = f ? LiveText_EquivalenceRatio(f->BoxValue()) : Monitor_Dash();
    v.afr = f ? LiveText_AFR(f->BoxValue()) : Monitor_Dash();
}

// Shared by the list, the warning and the decoder, which must agree: if they differed, the decoder
// would take 9 bytes where 1 was requested, or the reverse, and misread the lamps and aux inputs.
bool HasRetardBlock(const EPROM& image) { return image.GetRevision() >= IGN_MONITOR_RETARD_REVISION; }

int32_t EzkAddress(int32_t address) { return Misc_EZKRamAddress(static_cast<uint8_t>(address & 0xFF)); }

}  // namespace

// Built on the first call and kept for the life of the program, so callers may hold the reference.
// The order must match FAULT_BITS.
const std::array<QString, IGN_MONITOR_FAULT_LAMPS>& IgnMonitor_FaultCaptions() {
    static const std::array<QString, IGN_MONITOR_FAULT_LAMPS> captions{
        QStringLiteral("Knock sensor signal absent (front knock sensor)"),
        QStringLiteral("Knock sensor signal absent (rear knock sensor)"),
        QStringLiteral("Coolant temperature sensor failure (short circuit)"),
        QStringLiteral("Coolant temperature sensor failure (open circuit)"),
        QStringLiteral("Hall sensor signal absent"),
        QStringLiteral("Hall sensor signal erroneous"),
        QStringLiteral("Ignition retarded"),
    };
    return captions;
}

LiveVariableList IgnMonitor_List(const EPROM& image) {
    MonitorListBuilder list(image, EzkAddress);
    switch (image.GetECUType()) {
    case ECUTYPE_EZK:
        list.Add(SRC_IGN_VALID, 1);
        list.Ram(1, 2);  // engine period
        list.Ram(2, 1);  // ignition code
        list.Ram(3, 1);  // load
        list.Ram(5, 1);  // coding plug
        list.Bit(1);     // idle switch
        list.Bit(2);     // full-load switch
        list.Ram(6, 1);  // coolant temperature
        list.Ram(7, 1);  // knock counter
        list.Add(SRC_WIDEBAND, 2);
        list.Bit(15);    // automatic gearbox
        list.Bit(16);    // gear selector
        list.Ram(8, 1);  // battery voltage
        // Either branch adds exactly one entry, so the number of entries does not depend on the
        // revision, only the record's length does.
        if (HasRetardBlock(image)) list.Add(RAM_KNOCK_RETARD, KNOCK_RETARD_SIZE);
        else list.Add(RAM_RETARD_PLACEHOLDER, 1);
        for (const int16_t id : FAULT_BITS) list.Bit(id);
        break;
    case ECUTYPE_EZF:
        list.Sources({{SRC_VALID, 1}, {SRC_PERIOD_DELAY, 5}, {SRC_VACUUM, 2}, {SRC_THROTTLE1, 2}, {SRC_THROTTLE2, 2},
                      {SRC_COOLANT, 2}, {SRC_AIR_TEMP, 2}, {SRC_WIDEBAND, 2}});
        break;
    // Returns before the aux inputs are appended, so the list for other image types is really
    // empty.
    default: return {};
    }
    return list.WithAuxInputs();
}

bool IgnMonitor_SendFilters(const EPROM& image) {
    return Monitor_SendFilters(image.GetECUType() == ECUTYPE_EZF ? AUX_PRESETS_EZF : 0);
}

QString IgnMonitor_RevisionWarning(const EPROM& image) {
    if (image.GetECUType() != ECUTYPE_EZK || HasRetardBlock(image)) return QString();
    return QStringLiteral(
        "Knock retard display is supported on revision 2 and newer EPROMs. The current EPROM revision is an older "
        "revision. You can use File - New to create a new EPROM.");
}

IgnMonitorView IgnMonitor_Decode(const EPROM& image, const QByteArray& record) {
    if (image.GetECUType() == ECUTYPE_EZF) return IgnMonitor_DecodeEZF(image, record);
    return IgnMonitor_DecodeEZK(image, record);
}

IgnMonitorView IgnMonitor_DecodeEZK(const EPROM& image, const QByteArray& record) {
    IgnMonitorView v;
    LiveRecordReader r(record);
    const bool order = image.GetByteOrder();

    // Stays 0 without a period; the ignition code below is then converted with a speed of 0.
    int32_t rpm = 0;
    if (const auto f = r.Next(2)) {
        rpm = Misc_PeriodToRPM(f->EcuWord(order));
        ShowSpeed(rpm, v);
    } else {
        v.rpm = Monitor_Dash();
    }
    // Converting the ignition code needs the speed, hence the period is decoded first.
    if (const auto f = r.Next(1)) v.advance = LiveText_Degrees(Misc_IgnCodeToDegreesRPM(static_cast<uint8_t>(f->Byte()), rpm));
    else v.advance = Monitor_Dash();
    // Full scale is 255, so a byte of 51 shows as 20 %.
    if (const auto f = r.Next(1)) v.load = Monitor_Text(f->Byte() / 255.0 * 100, QStringLiteral("0"), QStringLiteral(" %"));
    else v.load = Monitor_Dash();
    if (const auto f = r.Next(1)) {
        // Values other than 0, 4 and 8 leave no label highlighted.
        switch (f->Byte()) {
        case 0: v.coding = 0; break;
        case 4: v.coding = 1; break;
        case 8: v.coding = 2; break;
        default: break;
        }
    }

    // Both fields are taken before either is tested. Joining the two calls with && would skip the
    // second when the first is absent and shift the fields after it.
    const auto idle = r.Next(1);
    const auto full = r.Next(1);
    if (idle && full) {
        const bool a = idle->Has(Monitor_BitMask(image, 1));
        const bool b = full->Has(Monitor_BitMask(image, 2));
        // Idle bit alone is idle, neither bit is cruise, full-load bit alone is wide open. Both
        // set at once is contradictory and highlights nothing.
        if (a && !b) v.throttle = THROTTLE_IDLE;
        else if (!a && !b) v.throttle = THROTTLE_CRUISE;
        else if (!a && b) v.throttle = THROTTLE_WOT;
    }

    Monitor_Temperature(r.Next(1), 0, Misc_ADCToTempCurveB, v.coolantC, v.coolantF);

    if (const auto f = r.Next(1)) v.knockCounter = f->Byte();

    ShowMixture(r.Next(2), v);

    const auto gearbox = r.Next(1);
    const auto selector = r.Next(1);
    if (gearbox && selector) {
        // The selector byte counts only with an automatic gearbox; for a manual one it is still
        // consumed, but no selector position is highlighted.
        if (gearbox->Has(Monitor_BitMask(image, 15))) {
            v.gearbox = GEARBOX_AUTO;
            v.gearSelector = selector->Has(Monitor_BitMask(image, 16)) ? GEAR_DRIVE : GEAR_PARK_NEUTRAL;
        } else {
            v.gearbox = GEARBOX_MANUAL;
        }
    }

    // The byte is first scaled to 0 to 5 V, then divided by 0.268: 184 gives 3.59 V and shows as
    // 13.4 V.
    if (const auto f = r.Next(1)) v.batt = Monitor_Text(f->Byte() / 256.0 * 5 / 0.268, QStringLiteral("0.0"), QStringLiteral(" V"));
    else v.batt = QStringLiteral("- V");

    const bool block = HasRetardBlock(image);
    // The placeholder is taken too, though its value is not used, so that the lamp bytes that
    // follow stay aligned.
    const auto retard = r.Next(block ? KNOCK_RETARD_SIZE : 1);
    if (block && retard) {
        std::array<uint8_t, 9> frame{};
        for (int32_t k = 0; k < KNOCK_RETARD_SIZE; ++k) frame[static_cast<size_t>(k)] = static_cast<uint8_t>(retard->Byte(k));
        // Decodes the array in place, so it must run before the values are read. Cylinder values
        // start at index 1; a decoded 8 gives 8 * 6 / 16 = 3 degrees.
        Misc_DecodeFrame8(frame);
        // One step is 0.375 degrees of retard.
        for (size_t c = 0; c < v.knockRetard.size(); ++c) v.knockRetard[c] = LiveText_Degrees(frame[c + 1] * 6 / 16.0);
    } else {
        v.knockRetard.fill(Monitor_Dash());
    }

    // Lamp k tests the bit of FAULT_BITS[k], the same table the list was built from. A missing
    // byte leaves the lamp off rather than green.
    for (size_t k = 0; k < v.lamps.size(); ++k) {
        if (const auto f = r.Next(1)) v.lamps[k] = f->Has(Monitor_BitMask(image, FAULT_BITS[k])) ? FaultLamp::Red : FaultLamp::Green;
    }

    v.aux = Monitor_ReadAux(r);
    v.airTempC = Monitor_Dash();
    v.airTempF = Monitor_Dash();
    return v;
}

IgnMonitorView IgnMonitor_DecodeEZF(const EPROM& image, const QByteArray& record) {
    IgnMonitorView v;
    LiveRecordReader r(record);

    if (const auto f = r.Next(5)) {
        // Low byte first: bytes 0x10, 0x27 give 16 + 256 * 39 = 10000 ticks. The replacement of 0
        // comes before both the speed and the angle are computed, so neither gets a zero period.
        int32_t period = f->Byte(0) + 256 * f->Byte(1);
        if (period == 0) period = 0xFFFF;
        const int32_t delay = f->Byte(2) + 256 * f->Byte(3) + 65536 * f->Byte(4);
        ShowSpeed(Misc_TicksToRPM8(period), v);
        // The angle depends on period and delay together, which is why both travel in one
        // five-byte entry and are shown or dashed together.
        v.advance = LiveText_Degrees(Misc_IgnitionAngleFromDelay(period, delay));
    } else {
        v.rpm = Monitor_Dash();
        v.advance = Monitor_Dash();
    }

    if (const auto f = r.Next(2)) {
        const uint8_t calibration = image.ReadByte(image.GetEPROMAddress(ENTRY_EZF_VACUUM_CALIBRATION));
        // The image's calibration byte is applied to the raw word before its conversion to
        // pressure.
        const int32_t vacuum = Misc_LHSignedWord(f->BoxValue(), calibration);
        v.load = Monitor_Text(Misc_EZFBaroRawToValue(vacuum), QStringLiteral("0.0"), QStringLiteral(" inHg"));
    } else {
        v.load = Monitor_Dash();
    }

    const auto switch1 = r.Next(2);
    const auto switch2 = r.Next(2);
    // Only the high byte of each switch signal is used, and without both signals no throttle label
    // is highlighted.
    if (switch1 && switch2) v.throttle = Monitor_ThrottleFromSwitches(switch1->Byte(1), switch2->Byte(1));

    // The temperature signals' high bytes are 8-bit readings of their 0 to 5 V.
    Monitor_Temperature(r.Next(2), 1, Misc_ADCToTempCurveD, v.coolantC, v.coolantF);
    // Read as the coolant is, with the 1 selecting the high byte, but through a different sensor
    // curve; swapping the two calls would swap the temperatures.
    Monitor_Temperature(r.Next(2), 1, Misc_ADCToTempCurveE, v.airTempC, v.airTempF);
    ShowMixture(r.Next(2), v);
    v.aux = Monitor_ReadAux(r);

    // What only an EZK gives: no coding plug, gearbox or lamps (the view's
    // defaults), no knock count.
    v.knockCountText = Monitor_Dash();
    v.batt = QStringLiteral("- V");
    v.knockRetard.fill(Monitor_Dash());
    return v;
}

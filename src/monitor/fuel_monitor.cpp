#include "monitor/fuel_monitor.h"

#include "device/aux_inputs.h"
#include "device/live_texts.h"
#include "image/eprom.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_rpm.h"
#include "shared/misc_sensors.h"
#include "shared/numbers.h"
#include "shared/throttle_state.h"

#include <algorithm>
#include <cmath>

namespace {

// Box sources and fixed RAM addresses of the list.
constexpr int32_t SRC_FUEL_VALID = 0x11;  // 0 while the fuel ECU gives no data
constexpr int32_t SRC_WIDEBAND = 11;
constexpr int32_t RAM_REFERENCE_VOLTAGE = 0xF77F;
constexpr int32_t RAM_O2_SENSOR = 0xF746;
// The LH 2.2 list: box sources only.
constexpr int32_t SRC_VALID = 1;
constexpr int32_t SRC_PERIOD = 3;
constexpr int32_t SRC_AIRFLOW = 4;
constexpr int32_t SRC_COOLANT = 5;
constexpr int32_t SRC_THROTTLE1 = 6;
constexpr int32_t SRC_THROTTLE2 = 7;
constexpr int32_t SRC_INJECTION = 12;
constexpr int32_t SRC_DUTY_MODE = 13;

// Image parameters: the CO pot's centre and its scale, the switch of the
// O2 adaptation values.
constexpr int16_t ENTRY_CO_CENTRE = 7;
constexpr int16_t ENTRY_CO_SCALE = 8;
constexpr int16_t ENTRY_O2_ADAPTATION = 28;

// The O2 adaptation value of no correction.
constexpr double O2_ADAPTATION_CENTRE = 8421376.0;

bool MapOrTps(const QString& mafType) {
    return mafType == QLatin1String("MAP") || mafType == QLatin1String("TPS");
}

void ShowSpeed(int32_t rpm, FuelMonitorView& v) {
    v.rpm = Num_Format(rpm, QStringLiteral("0"));
    v.rpmBar = std::clamp(rpm, 0, FUEL_MONITOR_RPM_MAX);
}

// The air-flow frame: the signal as shown, its load fraction in percent (red
// at full load) and the sensor's voltage.
void ShowAirflow(const QString& signal, double fraction, const QString& mafType, double volts, FuelMonitorView& v) {
    v.maf = signal;
    v.mafPercent = Monitor_Text(fraction * 100, QStringLiteral("0"), QStringLiteral(" %"));
    v.mafFullLoad = Misc_IsFullLoad(fraction, mafType);
    v.mafVoltage = Monitor_Text(volts, QStringLiteral("0.00"), QStringLiteral(" V"));
}

void ShowNoAirflow(FuelMonitorView& v) {
    v.maf = Monitor_Dash();
    v.mafPercent = Monitor_Dash();
    v.mafVoltage = QStringLiteral("- V");
}

// The air/fuel and equivalence ratio of the box's wide-band input, and the
// A/F bar (which stays at its neutral place without a ratio).
void ShowMixture(const std::optional<LiveField>& f, FuelMonitorView& v) {
    if (!f) {
        v.eqr = Monitor_Dash();
        v.afr = Monitor_Dash();
        return;
    }
    const int32_t raw = f->BoxValue();
    v.eqr = LiveText_EquivalenceRatio(raw);
    v.afr = LiveText_AFR(raw);
    if (const std::optional<float> afr = Live_AFR(raw)) {
        const float limited = std::clamp(*afr, FUEL_MONITOR_AFR_MIN / 100.0F, FUEL_MONITOR_AFR_MAX / 100.0F);
        v.afrBar = static_cast<int32_t>(std::floor(100.0F * limited));
    }
}

}  // namespace

LiveVariableList FuelMonitor_List(const EPROM& image) {
    MonitorListBuilder list(image, Misc_LHRamAddress);
    switch (image.GetECUType()) {
    case ECUTYPE_LH23: {
        const bool mux = MapOrTps(image.LH23EZK_GetMAFType());
        list.Add(SRC_FUEL_VALID, 1);
        list.Ram(1, 3);             // engine period
        list.Ram(2, 2);             // air-flow signal word
        list.Ram(6, 1);             // air-flow signal converter byte
        list.Ram(mux ? 19 : 5, 1);  // coolant temperature
        if (mux) {
            list.Ram(18, 1);  // barometric pressure
            list.Ram(17, 1);  // intake air temperature
            list.Add(RAM_REFERENCE_VOLTAGE, 1);
        }
        list.Bit(1);  // injection status flags
        list.Bit(2);
        list.Bit(3);
        list.Bit(5);     // duty-cycle mode
        list.Ram(3, 2);  // injection pulse width
        list.Ram(8, 1);  // battery voltage
        list.Add(SRC_WIDEBAND, 2);
        list.Ram(7, 1);   // throttle switches
        list.Bit(4);      // flappy valve
        list.Ram(9, 1);   // CO pot
        list.Ram(12, 2);  // O2 correction
        list.Add(RAM_O2_SENSOR, 1);
        list.Ram(13, 2);  // idle stabilizer
        list.Ram(15, 3);  // O2 adaptation values
        list.Ram(16, 3);
        break;
    }
    case ECUTYPE_LH22:
        list.Sources({{SRC_VALID, 1}, {SRC_PERIOD, 3}, {SRC_INJECTION, 3}, {SRC_DUTY_MODE, 1}, {SRC_AIRFLOW, 2},
                      {SRC_COOLANT, 2}, {SRC_WIDEBAND, 2}, {SRC_THROTTLE1, 2}, {SRC_THROTTLE2, 2}});
        break;
    default: return {};
    }
    return list.WithAuxInputs();
}

bool FuelMonitor_SendFilters(const EPROM& image) {
    return Monitor_SendFilters(image.GetECUType() == ECUTYPE_LH22 ? AUX_PRESETS_LH22 : 0);
}

bool FuelMonitor_O2AdaptationEnabled(const EPROM& image) {
    return (image.ReadByte(image.GetEPROMAddress(ENTRY_O2_ADAPTATION)) & 0x80) == 0;
}

FuelMonitorFrames FuelMonitor_Frames(const QString& mafType) {
    if (mafType == QLatin1String("TPS")) return {QStringLiteral("TPS signal"), true, true};
    if (mafType == QLatin1String("MAP")) return {QStringLiteral("MAP signal"), false, true};
    return {QStringLiteral("MAF signal"), false, false};
}

float FuelMonitor_PeriodSeconds(int32_t period) {
    if (period == 0) period = 0xFFFFFF;
    return static_cast<float>(period * 2e-06 * 2);
}

int32_t FuelMonitor_PeriodToRPM(int32_t period) {
    if (period == 0 || period >= 0x7FFFF) return 0;
    // The quotient in single precision too, so that a period of exactly 5000
    // rpm shows 5000.
    return static_cast<int32_t>(std::floor(60.0F / FuelMonitor_PeriodSeconds(period)));
}

double FuelMonitor_COPotFraction(int32_t value, int32_t centre) {
    if (value == centre) return 0;
    if (value < centre) return static_cast<double>(value - centre) / centre;
    return static_cast<double>(value - centre) / (255 - centre);
}

FuelMonitorView FuelMonitor_Decode(const EPROM& image, const QByteArray& record) {
    if (image.GetECUType() == ECUTYPE_LH22) return FuelMonitor_DecodeLH22(image, record);
    return FuelMonitor_DecodeLH23(image, record);
}

FuelMonitorView FuelMonitor_DecodeLH23(const EPROM& image, const QByteArray& record) {
    FuelMonitorView v;
    LiveRecordReader r(record);
    const bool order = image.GetByteOrder();
    const QString mafType = image.LH23EZK_GetMAFType();

    // Engine period: the revolution time t feeds the load and the duty cycle.
    float t = 0;
    if (const auto f = r.Next(3)) {
        const int32_t p = f->Ecu24(order);
        t = FuelMonitor_PeriodSeconds(p);
        ShowSpeed(FuelMonitor_PeriodToRPM(p), v);
    } else {
        v.rpm = Monitor_Dash();
    }

    // Air-flow signal: a manifold pressure for "MAP", the raw word otherwise.
    int32_t w = 0;
    const auto signal = r.Next(2);
    const auto adc = r.Next(1);
    if (signal && adc) {
        w = signal->EcuWord(order);
        const int32_t s = adc->Byte();
        if (mafType == QLatin1String("MAP")) {
            const double kPa = Misc_MAPFromSignal(w, s);
            ShowAirflow(Monitor_Text(kPa, QStringLiteral("0.0"), QStringLiteral(" kPa")), kPa / 250, mafType,
                        Misc_ADCToVoltsOffset(s), v);
        } else {
            ShowAirflow(Num_Format(w, QStringLiteral("0")), Misc_LoadFromSignal(w, t, mafType), mafType,
                        Misc_ADCToVoltsOffset(s), v);
        }
    } else {
        ShowNoAirflow(v);
    }

    Monitor_Temperature(r.Next(1), 0, Misc_ADCToTempCurveA, v.coolantC, v.coolantF);

    if (MapOrTps(mafType)) {
        if (const auto f = r.Next(1)) {
            v.baro = Monitor_Text(Misc_ADCToPressure(static_cast<int16_t>(f->Byte())), QStringLiteral("0"), QStringLiteral(" kPa"));
        } else {
            v.baro = Monitor_Dash();
        }
        if (const auto f = r.Next(1)) {
            const int32_t c = Misc_ADCToTempCurveF(static_cast<int16_t>(f->Byte()));
            v.airTempC = Monitor_CelsiusText(c);
            v.airTempF = Monitor_FahrenheitText(c);
        } else {
            v.airTempC = Monitor_Dash();
            v.airTempF = Monitor_Dash();
        }
        if (const auto f = r.Next(1)) {
            v.vref = QStringLiteral("Vref=") + Num_Format(f->Byte() / 256.0 * 5, QStringLiteral("0.00")) +
                     QStringLiteral(" V, MAF=") + Num_Format(w, QStringLiteral("0"));
        } else {
            v.vref = Monitor_Dash();
        }
    }

    const auto status1 = r.Next(1);
    const auto status2 = r.Next(1);
    const auto status3 = r.Next(1);
    const bool flag1 = status1 && status1->Has(Monitor_BitMask(image, 1));
    const bool flag2 = status2 && status2->Has(Monitor_BitMask(image, 2));
    const bool flag3 = status3 && status3->Has(Monitor_BitMask(image, 3));
    if (const auto f = r.Next(1)) v.injInterval = LiveText_DutyCycleMode(f->Has(Monitor_BitMask(image, 5)));
    else v.injInterval = Monitor_Dash();

    if (const auto f = r.Next(2)) {
        // The ECU injects nothing while it cuts fuel (flag 1) or while flags 2
        // and 3 say so together; the word then holds a stale width.
        const int32_t raw = flag1 || (flag2 && flag3) ? 0 : f->EcuWord(order);
        v.injPW = LiveText_PulseWidth(raw);
        const float pw = LiveText_PulseWidthMs(raw);
        v.injDC = t > 0 ? Monitor_Text(pw / 1000.0 / t * 100, QStringLiteral("0"), QStringLiteral(" %")) : Monitor_Dash();
    } else {
        v.injPW = QStringLiteral("- ms");
        v.injDC = Monitor_Dash();
    }

    if (const auto f = r.Next(1)) v.batt = Monitor_Text((f->Byte() + 0.5) / 15.83333, QStringLiteral("0.0"), QStringLiteral(" V"));
    else v.batt = QStringLiteral("- V");

    ShowMixture(r.Next(2), v);

    if (const auto f = r.Next(1)) {
        switch (f->Byte() & 3) {
        case 1: v.throttle = THROTTLE_IDLE; break;
        case 0: v.throttle = THROTTLE_CRUISE; break;
        case 2: v.throttle = THROTTLE_WOT; break;
        default: break;  // both switches closed: no state
        }
    }
    if (const auto f = r.Next(1)) v.flappy = f->Has(Monitor_BitMask(image, 4)) ? FLAPPY_OPEN : FLAPPY_CLOSED;

    if (const auto f = r.Next(1)) {
        const int32_t c = f->Byte();
        const int32_t centre = image.ReadByte(image.GetEPROMAddress(ENTRY_CO_CENTRE));
        const int32_t scale = image.ReadByte(image.GetEPROMAddress(ENTRY_CO_SCALE));
        const double ms = (60.0 / 700.0) * 0.0006357837 * (c - centre) * scale;
        v.coPot = Monitor_Text(ms, QStringLiteral("0.00;-0.00;0.00"), QStringLiteral(" ms"));
        v.coPotPercent = Monitor_Text(FuelMonitor_COPotFraction(c, centre) * 100, QStringLiteral("+0.0;-0.0;0"), QStringLiteral(" %"));
    } else {
        v.coPot = QStringLiteral("- ms");
        v.coPotPercent = Monitor_Dash();
    }

    if (const auto f = r.Next(2)) v.o2Trim = LiveText_O2Trim(f->EcuWord(order), image.GetCreator());
    else v.o2Trim = Monitor_Dash();

    if (const auto f = r.Next(1)) {
        const int32_t b = f->Byte();
        v.o2Sensor = b < 0x40 ? QStringLiteral("RICH") : (b < 0xF5 ? QString() : QStringLiteral("LEAN"));
    } else {
        v.o2Sensor = Monitor_Dash();
    }

    if (const auto f = r.Next(2)) {
        v.idleStabilizer = Monitor_Text(f->EcuWord(order) * 2.666667 / 10240 * 100, QStringLiteral("0.0"), QStringLiteral(" %"));
    } else {
        v.idleStabilizer = Monitor_Dash();
    }

    bool adaptation = true;
    for (QString& text : v.o2Adapt) {
        if (const auto f = r.Next(3)) {
            // Middle byte lowest, then the first, then the last.
            const int32_t raw = 256 * f->Byte(0) + f->Byte(1) + 65536 * f->Byte(2);
            text = Monitor_Text(((raw / O2_ADAPTATION_CENTRE + 1) / 2 - 1) * 100, QStringLiteral("+0.0;-0.0;0.0"), QStringLiteral(" %"));
        } else {
            text = Monitor_Dash();
            adaptation = false;
        }
    }
    v.resetEnabled = adaptation;

    v.aux = Monitor_ReadAux(r);
    return v;
}

FuelMonitorView FuelMonitor_DecodeLH22(const EPROM& image, const QByteArray& record) {
    FuelMonitorView v;
    LiveRecordReader r(record);
    const QString mafType = image.LH23EZK_GetMAFType();

    // Engine period in box ticks; no pulse seen (0) counts as the longest.
    // t is the time of two revolutions, held in single precision.
    int32_t p = 0xFFFFFF;
    float t = 0;
    if (const auto f = r.Next(3)) {
        if (f->BoxValue() != 0) p = f->BoxValue();
        t = static_cast<float>(2 * Misc_TicksToSeconds(p));
        ShowSpeed(Misc_TicksToRPM(p), v);
    } else {
        v.rpm = Monitor_Dash();
    }

    // Injection time: a pulse never lasts longer than the two revolutions it belongs to.
    if (const auto f = r.Next(3)) {
        const double seconds = std::min(Misc_TicksToSeconds(f->BoxValue()), 2.0 * static_cast<double>(t));
        const auto pw = static_cast<float>(seconds * 1000);
        v.injPW = Monitor_Text(pw, QStringLiteral("0.00"), QStringLiteral(" ms"));
        v.injDC = t > 0 ? Monitor_Text(std::min(pw / 1000.0 / static_cast<double>(t) * 100, 200.0), QStringLiteral("0"),
                                       QStringLiteral(" %"))
                        : Monitor_Dash();
    } else {
        v.injPW = QStringLiteral("- ms");
        v.injDC = Monitor_Dash();
    }

    if (const auto f = r.Next(1); f && f->Byte() <= 4) v.injInterval = LiveText_DutyCycleMode(f->Byte() >= 3);
    else v.injInterval = Monitor_Dash();

    if (const auto f = r.Next(2)) {
        const int32_t w = f->BoxValue();
        const int32_t airflow = Misc_AirflowFromSignal(w, p);
        ShowAirflow(Num_Format(airflow, QStringLiteral("0")), Misc_LoadFromSignalHalf(airflow, t, mafType), mafType,
                    Misc_RawToCurveQ(w), v);
    } else {
        ShowNoAirflow(v);
    }

    // The coolant signal's high byte is an 8-bit reading of its 0 to 5 V.
    Monitor_Temperature(r.Next(2), 1, Misc_ADCToTempCurveC, v.coolantC, v.coolantF);

    ShowMixture(r.Next(2), v);

    const auto switch1 = r.Next(2);
    const auto switch2 = r.Next(2);
    if (switch1 && switch2) v.throttle = Monitor_ThrottleFromSwitches(switch1->Byte(1), switch2->Byte(1));

    v.aux = Monitor_ReadAux(r);

    // What only an LH 2.3 ECU gives.
    v.batt = QStringLiteral("- V");
    v.coPot = QStringLiteral("- ms");
    v.coPotPercent = Monitor_Dash();
    v.o2Trim = Monitor_Dash();
    v.idleStabilizer = Monitor_Dash();
    v.o2Adapt.fill(Monitor_Dash());
    v.resetEnabled = false;
    return v;
}

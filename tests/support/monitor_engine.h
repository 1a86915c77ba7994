#pragma once
// Running engines whose every monitored quantity is known, set up in the
// simulated box's ECU RAM and inputs as the monitor pages read them (the
// monitor tests and the monitor benchmark share them). With the wide-band
// law of Monitor_WidebandLaw the A/F ratio is the raw reading / 1000.

#include "device/aux_inputs.h"
#include "image/eprom.h"
#include "shared/misc_sensors.h"
#include "support/ecu_ram.h"

#include <gtest/gtest.h>

// The wide-band law straight from 0 V to 5 V, from `atZero` to `atFive`.
inline void Monitor_WidebandLaw(double atZero = 0, double atFive = 65.536) {
    AuxInputs_SetLawOut(AUX_INPUT_WIDEBAND, 0, atZero);
    AuxInputs_SetLawOut(AUX_INPUT_WIDEBAND, 1, atFive);
}

// The converter byte that a temperature curve turns into `celsius`.
inline uint8_t Monitor_ByteFor(int16_t (*curve)(int16_t), int32_t celsius) {
    for (int adc = 0; adc < 256; ++adc) {
        if (curve(static_cast<int16_t>(adc)) == celsius) return static_cast<uint8_t>(adc);
    }
    ADD_FAILURE() << "no converter byte gives " << celsius;
    return 0;
}

// An LH 2.3 engine at 2000 rpm: air-flow word 1000 at 3.87 V, coolant -21 ºC
// (MAP and TPS images: barometric byte 150, air 20 ºC, reference 2.50 V),
// flappy valve open, enhanced duty cycle, 1.60 ms, 12.7 V, A/F 14.70 (with
// Monitor_WidebandLaw), idle switch, CO pot 10 above its centre, O2
// correction +0.8 %, O2 sensor rich, idle stabilizer 26.7 %, adaptation 0.0
// and +6.3 %.
inline void Monitor_FuelEngine(SimulatedBox& box, const EPROM& e) {
    const QString maf = e.LH23EZK_GetMAFType();
    const bool mux = maf == QLatin1String("MAP") || maf == QLatin1String("TPS");
    EcuRam_Set(box, 1, e, 1, EcuRam_Value(e, 7500, 3));
    EcuRam_Set(box, 1, e, 2, EcuRam_Value(e, 1000));
    EcuRam_SetByte(box, 1, e, 6, 128);
    EcuRam_SetByte(box, 1, e, mux ? 19 : 5, Monitor_ByteFor(Misc_ADCToTempCurveA, -21));
    EcuRam_SetByte(box, 1, e, 18, 150);
    EcuRam_SetByte(box, 1, e, 17, Monitor_ByteFor(Misc_ADCToTempCurveF, 20));
    box.SetRam(1, 0xFF, QByteArray(1, char(128)));  // reference voltage at 0xF77F
    for (const int16_t id : {1, 2, 3}) EcuRam_SetBit(box, 1, e, id, false);
    EcuRam_SetBit(box, 1, e, 4, true);
    EcuRam_SetBit(box, 1, e, 5, true);
    EcuRam_Set(box, 1, e, 3, EcuRam_Value(e, 600));
    EcuRam_SetByte(box, 1, e, 8, 200);
    box.SetAnalog(0, 14700);
    EcuRam_SetByte(box, 1, e, 7, 0x41);  // idle switch (bit 6: cat mode)
    EcuRam_SetByte(box, 1, e, 9, e.ReadByte(e.GetEPROMAddress(7)) + 10);
    EcuRam_Set(box, 1, e, 12, EcuRam_Value(e, 0x8200));
    box.SetRam(1, 0xC6, QByteArray(1, char(0x20)));  // O2 sensor at 0xF746
    EcuRam_Set(box, 1, e, 13, EcuRam_Value(e, 1024));
    EcuRam_Set(box, 1, e, 15, QByteArray("\x80\x00\x80", 3));
    EcuRam_Set(box, 1, e, 16, QByteArray("\x90\x00\x90", 3));
}

// An EZK at 2667 rpm: ignition code 100 (21.1 º at that speed), load 50 %,
// the 98 octane cat plug, part load, coolant 80 ºC, knock counter 42, A/F
// 14.70, an automatic gearbox in drive, 12.8 V, knock retard of 8, 16 .. 64
// steps at positions 1..8 of the ECU's block, no faults.
inline void Monitor_IgnEngine(SimulatedBox& box, const EPROM& e) {
    EcuRam_Set(box, 2, e, 1, EcuRam_Value(e, 1000));
    EcuRam_SetByte(box, 2, e, 2, 100);
    EcuRam_SetByte(box, 2, e, 3, 128);
    EcuRam_SetByte(box, 2, e, 5, 4);
    EcuRam_SetBit(box, 2, e, 1, false);
    EcuRam_SetBit(box, 2, e, 2, false);
    EcuRam_SetByte(box, 2, e, 6, Monitor_ByteFor(Misc_ADCToTempCurveB, 80));
    EcuRam_SetByte(box, 2, e, 7, 42);
    box.SetAnalog(0, 14700);
    EcuRam_SetBit(box, 2, e, 15, true);
    EcuRam_SetBit(box, 2, e, 16, true);
    EcuRam_SetByte(box, 2, e, 8, 176);
    box.SetRam(2, 0x02, QByteArray::fromHex("63 08 10 18 20 28 30 38 40"));
    for (const int16_t id : {3, 4, 5, 6, 7, 8, 14}) EcuRam_SetBit(box, 2, e, id, false);
}

// A value of the box's own measuring, least significant byte first.
inline QByteArray Monitor_BoxValue(uint32_t value, int bytes) {
    QByteArray out;
    for (int k = 0; k < bytes; ++k) out.append(static_cast<char>((value >> (8 * k)) & 0xFF));
    return out;
}

// An LH 2.2 engine as the box measures it on the ECU's wires: 1250 rpm
// (period 18000 ticks), injection 2000 ticks (2.67 ms, 6 %), normal duty
// cycle, air-flow signal 30000 (683, 15 %, 4.30 V), coolant 39 ºC (high byte
// 0x50), throttle at idle, A/F 14.70 (with Monitor_WidebandLaw).
inline void Monitor_LH22Engine(SimulatedBox& box) {
    box.SetBoxSource(3, Monitor_BoxValue(18000, 3));
    box.SetBoxSource(12, Monitor_BoxValue(2000, 3));
    box.SetBoxSource(13, Monitor_BoxValue(2, 1));
    box.SetBoxSource(4, Monitor_BoxValue(30000, 2));
    box.SetBoxSource(5, Monitor_BoxValue(0x5000, 2));
    box.SetBoxSource(6, Monitor_BoxValue(0x7F00, 2));
    box.SetBoxSource(7, Monitor_BoxValue(0x8000, 2));
    box.SetAnalog(0, 14700);
}

// An EZF engine as the box measures it: 1000 rpm (period 3600 ticks) with an
// ignition delay of 2000 ticks (52.4 º), vacuum sensor 0x9000, part load,
// coolant 41 ºC (high byte 0x50), intake air 14 ºC (0x90), A/F 14.70.
inline void Monitor_EZFEngine(SimulatedBox& box) {
    box.SetBoxSource(15, Monitor_BoxValue(3600, 2) + Monitor_BoxValue(2000, 3));
    box.SetBoxSource(9, Monitor_BoxValue(0x9000, 2));
    box.SetBoxSource(6, Monitor_BoxValue(0x8000, 2));
    box.SetBoxSource(7, Monitor_BoxValue(0x8000, 2));
    box.SetBoxSource(5, Monitor_BoxValue(0x5000, 2));
    box.SetBoxSource(8, Monitor_BoxValue(0x9000, 2));
    box.SetAnalog(0, 14700);
}

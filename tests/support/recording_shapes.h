#pragma once
// Recordings whose records tell where their rows came from, for the
// recording tests and the recording fuzz target: the catalogue boxes that
// make records of one, two or three reports with the fuel ECU's MAF signal
// in the first report and aux input 4 in the last, aux input 4 read as the
// box's raw value. A test that writes a record's own number into both (the
// MAF signal's RAM and the box's analog channel of aux input 4) finds it in
// the row's "MAF signal" column and in its last column.

#include "device/aux_inputs.h"
#include "support/ecu_ram.h"

#include <cstdint>
#include <vector>

inline constexpr int16_t RECORDING_MARKER_AUX_INPUT = 4;
// The simulated box's analog channel behind aux input 4 (box source 8).
inline constexpr int RECORDING_MARKER_AUX_CHANNEL = 5;

// The boxes to tick for records of `reports` reports (1, 2 or 3) with the
// built-in LH 2.3 image.
inline std::vector<int16_t> Recording_MarkedBoxes(int reports) {
    std::vector<int16_t> boxes;
    if (reports <= 1) return {1, 50};
    if (reports == 2) {
        boxes = {1};
        for (int16_t b = 19; b <= 28; ++b) boxes.push_back(b);  // LH 2.2
        for (int16_t b = 38; b <= 46; ++b) boxes.push_back(b);  // EZF
    } else {
        for (int16_t b = 0; b <= 49; ++b)
            if (b < 29 || b > 37) boxes.push_back(b);  // all but EZK
    }
    boxes.push_back(50);
    return boxes;
}

// Aux input 4 reads as the box's raw value (0 V -> 0, 5 V -> 65536).
inline void Recording_AuxMarkerReadsRaw() {
    AuxInputs_InsertLawRow(RECORDING_MARKER_AUX_INPUT, 0.0, 0.0);
    AuxInputs_InsertLawRow(RECORDING_MARKER_AUX_INPUT, 5.0, 65536.0);
}

// The record the box samples now carries `number` in both markers.
inline void Recording_MarkRecord(SimulatedBox& box, const EPROM& fuel, int32_t number) {
    EcuRam_Set(box, 1, fuel, 2, EcuRam_Value(fuel, number));  // the MAF signal
    box.SetAnalog(RECORDING_MARKER_AUX_CHANNEL, static_cast<uint16_t>(number));
}

#pragma once
// A device bench with the aux inputs reset before and after each test, and
// the law and settings helpers of the aux-input tests.

#include "device/aux_inputs.h"
#include "device_fixture.h"

#include <utility>
#include <vector>

// A conversion law as (volts, value) points.
using Law = std::vector<std::pair<double, double>>;

inline Law lawOf(int16_t input) {
    Law law;
    for (int32_t r = 0; r < AuxInputs_GetLawSize(input); ++r)
        law.emplace_back(AuxInputs_GetLawIn(input, r), AuxInputs_GetLawOut(input, r));
    return law;
}

class AuxInputsBench : public DeviceTest {
protected:
    void SetUp() override { AuxInputs_ResetState(); }
    void TearDown() override { AuxInputs_ResetState(); }

    // The record of an input in the settings store.
    void store(int input, const QString& record) {
        bench.services.settings.SaveSetting("AuxInputs", QString::number(input), record);
    }
    QString stored(int input) const { return bench.services.settings.Value("AuxInputs", QString::number(input)); }
};

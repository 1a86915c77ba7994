/*
 * Converts between the raw numbers of the image or the live record and what the fuel test page
 * shows, and picks the page's message and control state for the MAF filter. TestFuel_List and
 * TestFuel_Decode belong together: the order and sizes of the entries must match the reads. The
 * pulse-width functions link steps, image units and milliseconds through one shared factor. No
 * state is kept between calls.
 */
#include "monitor/test_fuel.h"

#include "device/live_record.h"
#include "device/live_texts.h"
#include "image/eprom.h"
#include "monitor/monitor_common.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_rpm.h"
#include "shared/numbers.h"

namespace {

// The list: the fuel ECU's validity byte, its engine speed byte, the box's
// wide-band input.
constexpr int32_t SRC_FUEL_VALID = 0x11;
constexpr int32_t RAM_RPM = 0x43;
constexpr int32_t SRC_WIDEBAND = 0x0B;
constexpr int32_t RPM_UNIT = 25;
// Microseconds per ECU injection time unit.
constexpr double PW_UNIT_US = 2.66666666666667;

}  // namespace

bool TestFuel_FixedPWAvailable(const EPROM& image) {
    return image.GetECUType() == ECUTYPE_LH23 && image.GetCreator() == IMAGECREATOR_STOCK;
}

bool TestFuel_FixedPWOn(const EPROM* image) {
    // The order matters: the null test guards the calls after it, and the switch is read only from
    // an image that has the fixed pulse width code.
    return image && !image->IsEmptyImage() && TestFuel_FixedPWAvailable(*image) && image->LH23_IsFixedInjPWEnabled();
}

LiveVariableList TestFuel_List(const EPROM& image) {
    MonitorListBuilder list(image, Misc_LHRamAddress);
    list.Add(SRC_FUEL_VALID, 1);
    list.Add(RAM_RPM, 1);
    list.Add(SRC_WIDEBAND, 2);
    return list.List();
}

TestFuelView TestFuel_Decode(const QByteArray& record) {
    LiveRecordReader reader(record);
    // The validity byte, first in the list, has no Next call here. A new list entry needs a read
    // at the matching place.
    const std::optional<LiveField> rpm = reader.Next(1);
    const std::optional<LiveField> afr = reader.Next(2);
    TestFuelView v;
    // A byte of 40 shows 1000, and the largest, 255, shows 6375.
    v.rpm = rpm ? Num_Format(rpm->Byte() * RPM_UNIT, QStringLiteral("0")) : Monitor_Dash();
    v.afr = afr ? LiveText_AFR(afr->BoxValue()) : Monitor_Dash();
    return v;
}

int32_t TestFuel_PulseWidthRaw(int32_t steps) { return Num_ToInt32(steps * TESTFUEL_PW_UNITS_PER_STEP); }

// Undoes TestFuel_PulseWidthRaw: 2 steps are stored as 38, and 38 / 18.75 = 2.03 rounds back to 2.
int32_t TestFuel_PulseWidthSteps(int32_t raw) { return Num_ToInt32(raw / TESTFUEL_PW_UNITS_PER_STEP); }

QString TestFuel_PulseWidthText(int32_t steps) {
    // 20 steps are 375 units, or 1000 us, shown as "1.00". The product is not rounded to whole
    // units first, so 2 steps show "0.10" although the image holds 38 units.
    return Num_Format(steps * TESTFUEL_PW_UNITS_PER_STEP * PW_UNIT_US / 1000.0, QStringLiteral("0.00"));
}

QString TestFuel_IntervalText(int32_t halfRevolutions) {
    if (halfRevolutions % 2 == 0) return Num_Format(halfRevolutions / 2, QStringLiteral("0"));
    // Dividing by 2.0 keeps the half: 3 gives 1.5, where whole-number division would give 1.
    return Num_Format(halfRevolutions / 2.0, QStringLiteral("0.0"));
}

QString TestFuel_RpmCodeText(int32_t code) {
    return Misc_RPMText(Misc_LH23RPMCodeToRPM(code));
}

QString TestFuel_MafFilterStatus(MafFilterState state) {
    switch (state) {
    case MafFilterState::Absent:
        return QStringLiteral("This EPROM image has no MAF signal filtering; the values below go into the image with it "
                              "when it is added.");
    case MafFilterState::Present: return QStringLiteral("MAF signal filtering is in use.");
    case MafFilterState::NotInUse:
        return QStringLiteral("MAF signal filtering is missing: its code is in the EPROM image, but the program no "
                              "longer runs it (a version upgrade puts the standard code back). Click \"Add MAF signal "
                              "filtering\" to use it again with the values below.");
    case MafFilterState::AreaInUse: return QString::fromLatin1(TESTFUEL_MSG_AREA_IN_USE);
    case MafFilterState::CodeMissing: return QString::fromLatin1(TESTFUEL_MSG_CODE_MISSING);
    case MafFilterState::NoLH23Image: return QString::fromLatin1(TESTFUEL_MSG_NOT_STOCK);
    }
    // Reached only by a state without a case above. As there is no default label, a compiler can
    // warn when a new state is not handled.
    return QString();
}

bool TestFuel_MafControlsUsable(MafFilterState state) {
    // Names the usable states, so a state added later starts with its controls off.
    return state == MafFilterState::Present || state == MafFilterState::Absent;
}

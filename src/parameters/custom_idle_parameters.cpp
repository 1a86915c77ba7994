/*
 * Reads and writes single parameter bytes of the idle controller in a fuel image, and converts raw
 * bytes into the speeds and percentages shown beside them. The object keeps no copy of the data:
 * each read goes to the image it refers to, so an edit shows at once in the next call. Writes pass
 * through SetByte, while the text functions are static and depend only on the value given.
 */
#include "parameters/custom_idle_parameters.h"

#include "image/eprom.h"
#include "shared/numbers.h"

namespace {

// A value in steps of 4 ISV counts as a percentage of the valve's range.
double Percent(double counts) { return counts / CUSTOMIDLE_ISV_FULL * 100.0; }

}  // namespace

int32_t CustomIdleParameters::Version() const { return image_.LH23_GetCustomIdleControllerVersion(); }

int32_t CustomIdleParameters::HysteresisAddress() const {
    // The version is read from the image on each call, so ask for the address again after the
    // controller has been changed.
    return Version() == 1 ? CUSTOMIDLE_HYSTERESIS_V1 : CUSTOMIDLE_HYSTERESIS;
}

QString CustomIdleParameters::VersionText(int32_t version) { return QStringLiteral("v") + PlainText(version); }

QString CustomIdleParameters::UpgradeCaption() {
    return QStringLiteral("Upgrade to v") + PlainText(CUSTOMIDLE_LATEST_VERSION);
}

bool CustomIdleParameters::Editable() const { return image_.HasStockLH23Code(); }

bool CustomIdleParameters::FixedISVEnabled() const { return image_.LH23_IsFixedISVPWEnabled(); }

uint8_t CustomIdleParameters::Byte(int32_t address) const { return image_.ReadByte(address); }

bool CustomIdleParameters::SetByte(int32_t address, int32_t value) {
    // The value comes as a wide integer so that 256 or -1 is refused here and does not wrap into a
    // valid byte.
    if (!Editable() || value < 0 || value > 255) return false;
    return image_.WriteByte(address, static_cast<uint8_t>(value));
}

int32_t CustomIdleParameters::GetFeedForwardRPM(int32_t i) const {
    if (i < 0 || i >= CUSTOMIDLE_FF_POINTS) return 0;
    int32_t acc = 256;
    // Subtracts the steps from breakpoint 6 down to i. With step 6 = 216 and step 5 = 8,
    // breakpoint 6 lies at 40 x 25 = 1000 rpm and breakpoint 5 at 32 x 25 = 800 rpm.
    for (int32_t j = CUSTOMIDLE_FF_POINTS - 1; j >= i; --j) acc -= Byte(CUSTOMIDLE_FF_RPM_STEPS + j);
    return acc * CUSTOMIDLE_RPM_STEP;
}

std::array<int32_t, CUSTOMIDLE_FF_POINTS> CustomIdleParameters::FeedForwardRPMs() const {
    std::array<int32_t, CUSTOMIDLE_FF_POINTS> rpm{};
    for (int32_t i = 0; i < CUSTOMIDLE_FF_POINTS; ++i) rpm[static_cast<size_t>(i)] = GetFeedForwardRPM(i);
    return rpm;
}

QString CustomIdleParameters::PlainText(int32_t value) { return Num_Format(value, QStringLiteral("0")); }

QString CustomIdleParameters::RpmText(int32_t value) { return PlainText(value * CUSTOMIDLE_RPM_STEP); }

QString CustomIdleParameters::DerivativeThresholdText(int32_t value) {
    return PlainText((value + 1) * CUSTOMIDLE_RPM_STEP);
}

QString CustomIdleParameters::ProportionalLimitText(int32_t value) {
    return Num_Format(Percent(value * 4.0), QStringLiteral("#.0")) + QStringLiteral(" %");
}

QString CustomIdleParameters::IntegratorLimitText(int32_t value) {
    // The offset of 512 puts zero at byte 128, so a limit can lie on either side: 0 gives -13.3 %
    // and 255 gives 13.2 %.
    return Num_Format(Percent(value * 4.0 - 512.0), QStringLiteral("0.0")) + QStringLiteral(" %");
}

QString CustomIdleParameters::FeedForwardText(int32_t value) {
    return Num_Format(Percent(value * 4.0 + CUSTOMIDLE_FF_BASE_PW), QStringLiteral("#.00"));
}

QString CustomIdleParameters::IncreaseText(int32_t value) {
    return Num_Format(Percent(value * 4.0), QStringLiteral("#.00"));
}

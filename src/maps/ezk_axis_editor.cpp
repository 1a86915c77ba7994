#include "maps/ezk_axis_editor.h"

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "shared/misc_rpm.h"
#include "shared/numbers.h"

#include <utility>

namespace {

// Address-table entry of RPM axis 1 and its number for EZK_GetRPMAxisPoint.
constexpr int16_t ENTRY_RPM_AXIS_1 = 31;
constexpr int16_t RPM_AXIS_1 = 1;
// Offset of the base byte in the axis; gap j (0..14) is at +j.
constexpr int32_t BASE_BYTE = 15;

constexpr int32_t LAST = AXIS_POINTS - 1;

}  // namespace

EZKRpmAxisEditor::EZKRpmAxisEditor(std::shared_ptr<EPROM> image)
    : AxisPointEditor(std::move(image), ECUTYPE_EZK, PEM_TARGET_IGNITION) {
    if (!Editable()) return;
    const int32_t axis = image_->GetEPROMAddress(ENTRY_RPM_AXIS_1);
    // Only the stock layout keeps the axis as gaps and a base byte there; an
    // image without the entry would be written at address 0.
    const bool stockLayout = image_->GetECUType() == ECUTYPE_EZK && image_->GetCreator() == IMAGECREATOR_STOCK &&
                             axis > 0 && axis + BASE_BYTE < image_->GetImageSize();
    if (!stockLayout) {
        Refuse(AXISEDIT_MSG_NOT_EDITABLE);
        return;
    }
    axis_ = axis;
    LoadPoints();
    for (size_t i = 0; i < mRawPoints.size(); ++i) mRpmPoints[i] = Misc_PeriodToRPM(mRawPoints[i]);
}

int32_t EZKRpmAxisEditor::ImagePoint(int32_t i) const {
    return image_->EZK_GetRPMAxisPoint(RPM_AXIS_1, static_cast<int16_t>(LAST - i));
}

int32_t EZKRpmAxisEditor::RpmPoint(int32_t i) const { return ValidIndex(i) ? mRpmPoints[static_cast<size_t>(i)] : 0; }

QString EZKRpmAxisEditor::PointText(int32_t i) const { return AxisEdit_RpmText(RpmPoint(i)); }

bool EZKRpmAxisEditor::Step(int32_t i, int32_t direction) {
    if (!Editable() || !ValidIndex(i) || (direction != 1 && direction != -1)) return false;
    const auto k = static_cast<size_t>(i);
    // Up is a higher speed, a shorter period.
    const int32_t period = mRawPoints[k] - direction * PERIOD_STEP;
    const int32_t rpm = Misc_PeriodToRPM(period);
    if (period < MIN_PERIOD || period > MAX_PERIOD) return false;
    if (i > 0 && (rpm <= mRpmPoints[k - 1] || mRawPoints[k - 1] - period > MAX_GAP)) return false;
    if (i < LAST && (rpm >= mRpmPoints[k + 1] || period - mRawPoints[k + 1] > MAX_GAP)) return false;
    if (i == LAST && (period < MIN_POINT0 || period > MAX_POINT0)) return false;
    mRawPoints[k] = period;
    mRpmPoints[k] = rpm;
    return true;
}

void EZKRpmAxisEditor::WriteAxis(EPROMCodeChange& change) { WriteRpmAxis(change); }

void EZKRpmAxisEditor::WriteRpmAxis(EPROMCodeChange& change) {
    // Axis point j is display point 15 - j.
    auto point = [this](int32_t j) { return mRawPoints[static_cast<size_t>(LAST - j)]; };
    change.Byte(axis_ + BASE_BYTE, static_cast<uint8_t>((point(0) + 1) & 0xFF));
    for (int32_t j = 0; j < LAST; ++j) {
        const double quarter = static_cast<double>(point(j + 1) - point(j)) / PERIOD_STEP;
        change.Byte(axis_ + j, static_cast<uint8_t>(Num_ToInt32(quarter) & 0xFF));
    }
}

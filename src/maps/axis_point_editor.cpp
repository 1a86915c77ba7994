/*
 * Keeps an edited copy of the points beside the image and finds what moved by comparing the two,
 * so a point stepped away and back counts as unmoved. Derived classes supply the image reading,
 * the step rules and the byte layout. Their constructors have to call LoadPoints, because it uses
 * the virtual ImagePoint, which the base constructor cannot reach. Commit goes through refusal,
 * comparison, connection check and writing in that order.
 */
#include "maps/axis_point_editor.h"

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "shared/ecu_enabled.h"
#include "shared/misc_rpm.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <algorithm>
#include <utility>

QString AxisEdit_RpmText(int32_t rpm) { return Misc_RPMText(rpm); }

AxisPointEditor::AxisPointEditor(std::shared_ptr<EPROM> image, int16_t ecuType, int16_t pemTarget)
    : image_(std::move(image)), ecuType_(ecuType), pemTarget_(pemTarget) {
    if (!image_) Refuse(AXISEDIT_MSG_NOT_EDITABLE);
}

void AxisPointEditor::Refuse(const char* why) {
    // The first reason found is the one told.
    if (refusal_.isEmpty()) refusal_ = QString::fromLatin1(why);
}

void AxisPointEditor::LoadPoints() {
    for (int32_t i = 0; i < AXIS_POINTS; ++i) mRawPoints[static_cast<size_t>(i)] = ImagePoint(i);
}

int32_t AxisPointEditor::RawPoint(int32_t i) const { return ValidIndex(i) ? mRawPoints[static_cast<size_t>(i)] : 0; }

std::array<bool, AXIS_POINTS> AxisPointEditor::Moved() const {
    std::array<bool, AXIS_POINTS> moved{};
    // A refused editor may hold no image at all, so ImagePoint must not be reached; nothing then
    // counts as moved.
    if (!Editable()) return moved;
    for (int32_t i = 0; i < AXIS_POINTS; ++i) {
        moved[static_cast<size_t>(i)] = mRawPoints[static_cast<size_t>(i)] != ImagePoint(i);
    }
    return moved;
}

int32_t AxisPointEditor::ChangedCount() const {
    const std::array<bool, AXIS_POINTS> moved = Moved();
    return static_cast<int32_t>(std::count(moved.begin(), moved.end(), true));
}

void AxisPointEditor::WriteMovedPoints(EPROMCodeChange&, const std::array<bool, AXIS_POINTS>&) {}

AxisCommit AxisPointEditor::Commit() {
    if (!Editable()) {
        Misc_MsgBox(refusal_, MsgButtons::OKOnly, QString::fromLatin1(APP_TITLE));
        return AxisCommit::Refused;
    }
    // Taken once, before any write: Moved compares with the image, and the writes below change
    // that image.
    const std::array<bool, AXIS_POINTS> moved = Moved();
    const auto n = static_cast<int32_t>(std::count(moved.begin(), moved.end(), true));
    if (n == 0) return AxisCommit::Unchanged;

    if (Misc_IsECUEnabled(ecuType_) == ECU_VIA_PEM && !Comms_CheckECU(pemTarget_)) {
        Misc_MsgBox(QString::fromLatin1(AXISEDIT_MSG_IGNITION_OFF), MsgButtons::OKOnly,
                    QString::fromLatin1(APP_TITLE));
        return AxisCommit::NotConnected;
    }

    // One step per moved point and one more that never comes: the axis is
    // written after the last step.
    Misc_ProgressStart(QStringLiteral("Applying changes"), n + 1);
    Misc_SetBusyCursor(true);
    bool written = false;
    {
        // Both writers share one change, so the single Finish below answers for the extra data and
        // the axis together.
        EPROMCodeChange change(*image_);
        WriteMovedPoints(change, moved);
        WriteAxis(change);
        written = change.Finish();
    }
    Misc_ProgressEnd();
    Misc_SetBusyCursor(false);
    if (!written) {
        Misc_MsgBox(CodeChange_FailureText(QString::fromLatin1(AXISEDIT_MSG_WRITE_FAILED), QString(), image_.get()),
                    MsgButtons::OKOnly, QStringLiteral("Error"));
        return AxisCommit::WriteFailed;
    }
    return AxisCommit::Written;
}

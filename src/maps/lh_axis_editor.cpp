/*
 * Lets the user shift the 16 RPM or MAF points of an LH 2.3 fuel image and turns the result into
 * image bytes. The shared constructor refuses images whose layout or load sensor it does not know
 * and keeps the two addresses that all later writes use. Each click goes through Step, which
 * changes only the points held in memory. When a commit runs, the primary load cells of moved
 * points are recomputed first, taking the edited axis from memory and the other from the image,
 * and then the whole edited axis is stored as differences.
 */
#include "maps/lh_axis_editor.h"

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "shared/misc_interpolate.h"
#include "shared/misc_reftables.h"
#include "shared/misc_rpm.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <algorithm>
#include <utility>

namespace {

// Address-table entry of the LH axis block and the map id of the primary load map.
constexpr int16_t ENTRY_LH_AXES = 100;
constexpr int16_t MAP_PRIMARY_LOAD = 3;

// Offsets in the axis block: MAF steps at +2..+16, the word 65536 - top MAF
// point at +17, RPM code steps at +21..+35 and the negated top code at +36.
constexpr int32_t MAF_STEPS = 1;  // step k (1..15) at +1 + k
constexpr int32_t MAF_TOP_WORD = 17;
constexpr int32_t RPM_STEPS = 21;  // step j (0..14) at +21 + j
constexpr int32_t RPM_TOP = 36;
// The primary load map: 16 rows of 16 words.
constexpr int32_t LOAD_MAP_BYTES = 2 * AXIS_POINTS * AXIS_POINTS;

constexpr int32_t LAST = AXIS_POINTS - 1;

}  // namespace

// ---------------------------------------------------------------- common

LHAxisEditor::LHAxisEditor(std::shared_ptr<EPROM> image)
    : AxisPointEditor(std::move(image), ECUTYPE_LH23, PEM_TARGET_FUEL) {
    // A refusal by the base class ends construction here, so both addresses stay 0 and the derived
    // constructors load no points.
    if (!Editable()) return;
    mMAFType = image_->LH23EZK_GetMAFType();
    const int32_t axes = image_->GetEPROMAddress(ENTRY_LH_AXES);
    const int32_t map = image_->GetMapAddr(MAP_PRIMARY_LOAD);
    // The bounds differ because axes + 36 is the last byte used and must lie below the size, while
    // map + 512 is the first byte after the map and may equal it.
    const int32_t size = image_->GetImageSize();
    // Only the stock layout keeps the axes as steps in this block; an image
    // without the block or the map would be written at address 0.
    const bool stockLayout = image_->GetECUType() == ECUTYPE_LH23 && image_->GetCreator() == IMAGECREATOR_STOCK &&
                             axes > 0 && axes + RPM_TOP < size && map > 0 && map + LOAD_MAP_BYTES <= size;
    if (!stockLayout) {
        Refuse(AXISEDIT_MSG_NOT_EDITABLE);
        return;
    }
    const bool known = mMAFType == QLatin1String(MAFTYPE_STANDARD) || mMAFType == QLatin1String(MAFTYPE_RANGEMAF) ||
                       mMAFType == QLatin1String(MAFTYPE_TPS) || mMAFType == QLatin1String(MAFTYPE_MAP);
    if (!known) {
        Refuse(AXISEDIT_MSG_UNKNOWN_SENSOR);
        return;
    }
    axisBlock_ = axes;
    loadMap_ = map;
}

// Runs through the moved points in display order and stops at the first failed change. "TPS" and
// "MAP" images keep their load cells, yet their moved points still count as progress.
void LHAxisEditor::WriteMovedPoints(EPROMCodeChange& change, const std::array<bool, AXIS_POINTS>& moved) {
    const bool recalc = mMAFType == QLatin1String(MAFTYPE_STANDARD) || IsRangeMAF();
    int32_t count = 0;
    for (int32_t i = 0; i < AXIS_POINTS && !change.Failed(); ++i) {
        if (!moved[static_cast<size_t>(i)]) continue;
        if (recalc) RecalcCells(change, i);
        // Lets pending events run (the map tab's trace ticks) between points.
        Misc_ProgressUpdate(++count);
    }
}

bool LHAxisEditor::IsRangeMAF() const { return mMAFType == QLatin1String(MAFTYPE_RANGEMAF); }

// RangeMAF has its own load axis and table, while the speed axis is shared.
double LHAxisEditor::ReferenceLoad(int32_t rpm, int32_t maf) const {
    if (IsRangeMAF()) return Misc_Interpolate2D(Misc_RefMapRPM(), Misc_RefMAFAxis(), Misc_RefMAFMap(), rpm, maf);
    return Misc_Interpolate2D(Misc_RefMapRPM(), Misc_RefMapLoad(), Misc_RefMap(), rpm, maf);
}

// Each MAF point owns a row of 32 bytes, so m = 2 and j = 3 give offset 64 + 6 = 70. Clamping to
// 0..65535 keeps an out-of-range result from wrapping in the unsigned word.
void LHAxisEditor::WriteLoadCell(EPROMCodeChange& change, int32_t m, int32_t j, double value) const {
    const int32_t word = std::clamp(Num_ToInt32(value), 0, 0xFFFF);
    change.Word(loadMap_ + 2 * AXIS_POINTS * m + 2 * j, word);
}

// ---------------------------------------------------------------- RPM axis

LHRpmAxisEditor::LHRpmAxisEditor(std::shared_ptr<EPROM> image) : LHAxisEditor(std::move(image)) {
    if (!Editable()) return;
    LoadPoints();
    // The speeds are derived from the codes, so this must follow LoadPoints; from then on Step
    // updates both arrays together.
    for (size_t i = 0; i < mRawPoints.size(); ++i) mRpmPoints[i] = Misc_LH23RPMCodeToRPM(mRawPoints[i]);
}

int32_t LHRpmAxisEditor::ImagePoint(int32_t i) const { return image_->LH_GetRPMAxisPoint(static_cast<int16_t>(LAST - i)); }

int32_t LHRpmAxisEditor::RpmPoint(int32_t i) const { return ValidIndex(i) ? mRpmPoints[static_cast<size_t>(i)] : 0; }

QString LHRpmAxisEditor::PointText(int32_t i) const { return AxisEdit_RpmText(RpmPoint(i)); }

int32_t LHRpmAxisEditor::PrevRawValue(int32_t raw) {
    // Neighbouring codes may stand for the same speed; a click always moves
    // the shown speed. The conversion reads only the low byte, so raw - 2
    // wraps modulo 256 there.
    if (Misc_LH23RPMCodeToRPM(raw - 1) == Misc_LH23RPMCodeToRPM(raw)) return raw - 2;
    // When the next two codes share a speed, the smaller is taken. If c and c + 1 are such a pair,
    // a click from c + 2 lands on c, and NextRawValue leads from c back to c + 2.
    if (Misc_LH23RPMCodeToRPM(raw - 1) == Misc_LH23RPMCodeToRPM(raw - 2)) return raw - 2;
    return raw - 1;
}

int32_t LHRpmAxisEditor::NextRawValue(int32_t raw) {
    if (Misc_LH23RPMCodeToRPM(raw + 1) == Misc_LH23RPMCodeToRPM(raw)) return raw + 2;
    return raw + 1;
}

// Direction 1 raises the speed and therefore lowers the code. Nothing is stored until every test
// has passed, so a refused click leaves the point as it was.
bool LHRpmAxisEditor::Step(int32_t i, int32_t direction) {
    if (!Editable() || !ValidIndex(i) || (direction != 1 && direction != -1)) return false;
    const auto k = static_cast<size_t>(i);
    const int32_t code = direction == 1 ? PrevRawValue(mRawPoints[k]) : NextRawValue(mRawPoints[k]);
    const int32_t rpm = Misc_LH23RPMCodeToRPM(code);
    if (code < MIN_CODE || code > MAX_CODE) return false;
    // Neighbours are compared by speed rather than code, because two different codes can show the
    // same speed.
    if (i > 0 && rpm <= mRpmPoints[k - 1]) return false;
    if (i < LAST && rpm >= mRpmPoints[k + 1]) return false;
    mRawPoints[k] = code;
    mRpmPoints[k] = rpm;
    return true;
}

void LHRpmAxisEditor::RecalcCells(EPROMCodeChange& change, int32_t i) {
    RecalcPrimaryLoadColumn(change, i, mRawPoints[static_cast<size_t>(i)]);
}

// Display point i is column 15 - i in the image, so the lowest speed fills the last word of each
// row. The MAF points come from the image, as this editor leaves that axis alone.
void LHRpmAxisEditor::RecalcPrimaryLoadColumn(EPROMCodeChange& change, int32_t i, int32_t code) {
    const int32_t rpm = Misc_LH23RPMCodeToRPM(code);
    for (int32_t m = 0; m < AXIS_POINTS; ++m) {
        const int32_t maf = image_->LH_GetMAFAxisPoint(static_cast<int16_t>(m));
        // The RangeMAF image is told apart by a 0 in the lowest cell of its
        // lowest-speed column; it must stay 0.
        const double value = IsRangeMAF() && i == 0 && m == 0 ? 0.0 : ReferenceLoad(rpm, maf);
        WriteLoadCell(change, m, LAST - i, value);
    }
}

void LHRpmAxisEditor::WriteAxis(EPROMCodeChange& change) { WriteRpmAxis(change); }

void LHRpmAxisEditor::WriteRpmAxis(EPROMCodeChange& change) {
    // Axis point j is display point 15 - j.
    auto point = [this](int32_t j) { return mRawPoints[static_cast<size_t>(LAST - j)]; };
    // The largest code, that of the lowest speed, is the anchor, and the others follow as
    // differences. With codes 156 and 150 at axis points 15 and 14, +36 receives 256 - 156 = 100
    // and +35 receives 6.
    change.Byte(axisBlock_ + RPM_TOP, static_cast<uint8_t>((256 - point(LAST)) & 0xFF));
    for (int32_t j = LAST - 1; j >= 0; --j) {
        change.Byte(axisBlock_ + RPM_STEPS + j, static_cast<uint8_t>((point(j + 1) - point(j)) & 0xFF));
    }
}

// ---------------------------------------------------------------- MAF axis

LHMafAxisEditor::LHMafAxisEditor(std::shared_ptr<EPROM> image) : LHAxisEditor(std::move(image)) {
    if (!Editable()) return;
    mStep = mMAFType == QLatin1String(MAFTYPE_MAP) || mMAFType == QLatin1String(MAFTYPE_TPS) ? 4 : 1;
    LoadPoints();
}

int32_t LHMafAxisEditor::ImagePoint(int32_t i) const { return image_->LH_GetMAFAxisPoint(static_cast<int16_t>(i)); }

QString LHMafAxisEditor::PointText(int32_t i) const { return Num_Format(RawPoint(i), QStringLiteral("0")); }

int32_t LHMafAxisEditor::MaxPoint() const {
    if (mMAFType == QLatin1String(MAFTYPE_STANDARD)) return 612;
    if (mMAFType == QLatin1String(MAFTYPE_RANGEMAF)) return 400;
    if (mMAFType == QLatin1String(MAFTYPE_TPS)) return 1972;
    return 2047;
}

bool LHMafAxisEditor::Step(int32_t i, int32_t direction) {
    if (!Editable() || !ValidIndex(i) || (direction != 1 && direction != -1)) return false;
    const auto k = static_cast<size_t>(i);
    const int32_t v = mRawPoints[k] + direction * mStep;
    // A gap is stored as a count of steps in one byte, so it may reach 255 at step 1 and 1020 at
    // step 4.
    const int32_t widest = 255 * mStep;
    if (v < MIN_POINT || v > MaxPoint()) return false;
    // Both neighbours are checked, since moving a point narrows one gap and widens the other.
    if (i > 0 && (v <= mRawPoints[k - 1] || v - mRawPoints[k - 1] > widest)) return false;
    if (i < LAST && (v >= mRawPoints[k + 1] || mRawPoints[k + 1] - v > widest)) return false;
    mRawPoints[k] = v;
    return true;
}

void LHMafAxisEditor::RecalcCells(EPROMCodeChange& change, int32_t i) {
    RecalcPrimaryLoadRow(change, i, mRawPoints[static_cast<size_t>(i)]);
}

// Takes the new load value from the caller and the speeds from the image. Column c = 0 is the
// lowest speed, so the RangeMAF mark in row 0 stays 0 here too.
void LHMafAxisEditor::RecalcPrimaryLoadRow(EPROMCodeChange& change, int32_t m, int32_t maf) {
    for (int32_t c = 0; c < AXIS_POINTS; ++c) {
        const int32_t rpm = Misc_LH23RPMCodeToRPM(image_->LH_GetRPMAxisPoint(static_cast<int16_t>(LAST - c)));
        const double value = IsRangeMAF() && m == 0 && c == 0 ? 0.0 : ReferenceLoad(rpm, maf);
        WriteLoadCell(change, m, LAST - c, value);
    }
}

void LHMafAxisEditor::WriteAxis(EPROMCodeChange& change) { WriteMafAxis(change); }

void LHMafAxisEditor::WriteMafAxis(EPROMCodeChange& change) {
    // A top point of 612 is stored as 65536 - 612 = 64924.
    change.Word(axisBlock_ + MAF_TOP_WORD, (65536 - mRawPoints[LAST]) & 0xFFFF);
    for (int32_t k = LAST; k >= 1; --k) {
        const int32_t gap = mRawPoints[static_cast<size_t>(k)] - mRawPoints[static_cast<size_t>(k - 1)];
        // Dividing by mStep turns the gap into steps: points 100 and 140 at step 4 give 10. The
        // byte for point k lies at +1 + k, so k = 15 ends at +16, just before the top word.
        change.Byte(axisBlock_ + MAF_STEPS + k, static_cast<uint8_t>(Num_ToInt32(static_cast<double>(gap) / mStep) & 0xFF));
    }
}

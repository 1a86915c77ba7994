#pragma once
// Editing RPM axis 1 of an EZK ignition image, the speed axis of its cruise
// and WOT maps. The points are ignition periods (they fall as speed rises);
// a click moves one by 4 period units, within 334..4855, strictly between the
// speeds of its neighbours and never more than 1016 from a neighbour's
// period. No map is recomputed: Commit writes the 16 axis bytes alone.
//
// The image keeps the axis as 15 gap bytes, each gap divided by 4, followed
// by a base byte: axis point 0 (the highest speed) is the base byte + 255,
// every later point the base byte + 256 + 4 × the gaps below it. So a gap
// can be at most 255 × 4 (the editor stops at 254 × 4 = 1016) and point 0 can
// only be 255..510; a click that would take point 0 above 510 is refused,
// so nothing ever wraps.
//
// EZKRpmAxisEditor is the logic of the dialog frmRpmEditorEZK; it touches no
// widget.

#include "maps/axis_point_editor.h"

#include <array>
#include <cstdint>
#include <memory>

class EZKRpmAxisEditor : public AxisPointEditor {
public:
    // Refuses an image that is not a stock EZK image or whose axis entry is
    // missing or out of the image.
    explicit EZKRpmAxisEditor(std::shared_ptr<EPROM> image);

    // The point's speed (AxisEdit_RpmText).
    QString PointText(int32_t i) const override;
    bool Step(int32_t i, int32_t direction) override;
    // Point i's speed; index 0 is the lowest (axis point 15, the longest period).
    int32_t RpmPoint(int32_t i) const;

    static constexpr int32_t PERIOD_STEP = 4;
    static constexpr int32_t MIN_PERIOD = 334;
    static constexpr int32_t MAX_PERIOD = 4855;
    static constexpr int32_t MAX_GAP = 1016;
    // What the base byte can hold of axis point 0.
    static constexpr int32_t MIN_POINT0 = 255;
    static constexpr int32_t MAX_POINT0 = 510;

protected:
    int32_t ImagePoint(int32_t i) const override;
    void WriteAxis(EPROMCodeChange& change) override;

private:
    void WriteRpmAxis(EPROMCodeChange& change);
    // Image address of the axis (address-table entry 31); 0 when the image
    // cannot be edited.
    int32_t axis_ = 0;
    std::array<int32_t, AXIS_POINTS> mRpmPoints{};
};

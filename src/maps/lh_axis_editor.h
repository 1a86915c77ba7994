#pragma once
// Editing the RPM axis and the MAF (load) axis of an LH 2.3 fuel image: the
// 16 points of an axis move one click at a time, within fixed bounds and never
// onto or past a neighbour. On a MAF system the ECU turns air flow into load
// through the primary load map, whose cells belong to the axis points: Commit
// recomputes the cells of every moved point from the built-in reference tables
// before it writes the axis. The commit itself, all or nothing, is that of
// every axis editor (axis_point_editor.h).
//
// LHRpmAxisEditor and LHMafAxisEditor are the logic of the dialogs
// frmRpmEditor and frmMafPointsEditor; they touch no widget.

#include "maps/axis_point_editor.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

// The MAF types whose axes the editors know.
inline constexpr const char* MAFTYPE_STANDARD = "Standard MAF";
inline constexpr const char* MAFTYPE_RANGEMAF = "RangeMAF";
inline constexpr const char* MAFTYPE_TPS = "TPS";
inline constexpr const char* MAFTYPE_MAP = "MAP";

inline constexpr const char* AXISEDIT_MSG_UNKNOWN_SENSOR =
    "The axis points of this EPROM image cannot be edited: its load sensor type is not known, so the Primary load "
    "map cannot be recalculated for new axis points.";

class LHAxisEditor : public AxisPointEditor {
public:
    // The image's MAF type as read at loading.
    const QString& MAFType() const { return mMAFType; }

protected:
    // Refuses an image without the stock LH 2.3 axis block and primary load
    // map, and one whose load sensor type is unknown, so that no reference
    // map applies.
    explicit LHAxisEditor(std::shared_ptr<EPROM> image);

    // The primary load map cells that point i carries.
    virtual void RecalcCells(EPROMCodeChange& change, int32_t i) = 0;
    // On a MAF system, the cells of each moved point; the progress display
    // steps after each moved point.
    void WriteMovedPoints(EPROMCodeChange& change, const std::array<bool, AXIS_POINTS>& moved) override;

    bool IsRangeMAF() const;
    // The reference load at (rpm, maf) for this image's sensor.
    double ReferenceLoad(int32_t rpm, int32_t maf) const;
    // Writes the primary load map cell of MAF axis point m and RPM axis point j.
    void WriteLoadCell(EPROMCodeChange& change, int32_t m, int32_t j, double value) const;

    QString mMAFType;
    // Image address of the LH axis block (address-table entry 100) and of the
    // primary load map (map 3); 0 when the image cannot be edited.
    int32_t axisBlock_ = 0;
    int32_t loadMap_ = 0;
};

// The RPM axis: mRawPoints holds LH 2.3 RPM codes, index 0 the lowest speed
// (axis point 15, the largest code). A click moves a point to the next code
// of a different speed; codes stay within 19..156.
//
// The image keeps the top code negated in a byte and the code steps in
// bytes. Codes read from the image fall with rising speed and the top one is
// at least 1; a click keeps both true, so the stored form never wraps.
class LHRpmAxisEditor : public LHAxisEditor {
public:
    explicit LHRpmAxisEditor(std::shared_ptr<EPROM> image);

    // The point's speed (AxisEdit_RpmText).
    QString PointText(int32_t i) const override;
    bool Step(int32_t i, int32_t direction) override;
    int32_t RpmPoint(int32_t i) const;

    // The code of the next higher speed (a smaller code).
    static int32_t PrevRawValue(int32_t raw);
    // The code of the next lower speed (a larger code).
    static int32_t NextRawValue(int32_t raw);

    static constexpr int32_t MIN_CODE = 19;
    static constexpr int32_t MAX_CODE = 156;

protected:
    int32_t ImagePoint(int32_t i) const override;
    void RecalcCells(EPROMCodeChange& change, int32_t i) override;
    void WriteAxis(EPROMCodeChange& change) override;

private:
    void RecalcPrimaryLoadColumn(EPROMCodeChange& change, int32_t i, int32_t code);
    void WriteRpmAxis(EPROMCodeChange& change);
    std::array<int32_t, AXIS_POINTS> mRpmPoints{};
};

// The MAF axis: mRawPoints holds the raw load points, ascending. A click moves
// a point by mStep (4 for "MAP" and "TPS", else 1), between 20 and the
// sensor's maximum, and never more than 255 steps from a neighbour.
//
// The image keeps 65536 less the top point in a word and each gap in a byte
// counting steps. Points read from the image fit that form; a click that
// would open a gap of more than 255 steps is refused, so nothing ever wraps.
class LHMafAxisEditor : public LHAxisEditor {
public:
    explicit LHMafAxisEditor(std::shared_ptr<EPROM> image);

    QString PointText(int32_t i) const override;
    bool Step(int32_t i, int32_t direction) override;
    int32_t StepSize() const { return mStep; }
    // The highest point of the sensor: 612 "Standard MAF", 400 "RangeMAF",
    // 1972 "TPS", 2047 otherwise.
    int32_t MaxPoint() const;

    static constexpr int32_t MIN_POINT = 20;

protected:
    int32_t ImagePoint(int32_t i) const override;
    void RecalcCells(EPROMCodeChange& change, int32_t i) override;
    void WriteAxis(EPROMCodeChange& change) override;

private:
    void RecalcPrimaryLoadRow(EPROMCodeChange& change, int32_t m, int32_t maf);
    void WriteMafAxis(EPROMCodeChange& change);
    int32_t mStep = 1;
};

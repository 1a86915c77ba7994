#pragma once
// Editing the RPM axis and the MAF (load) axis of an LH 2.3 fuel image: the
// 16 points of an axis move one click at a time, within fixed bounds and never
// onto or past a neighbour. The edits stay in the editor until Commit, which
// writes them into the image (and so into the running ECU's PEM). On a MAF
// system the ECU turns air flow into load through the primary load map, whose
// cells belong to the axis points: Commit recomputes the cells of every moved
// point from the built-in reference tables before it writes the axis.
//
// A commit is all or nothing: when the box does not confirm a write, every
// byte already written is put back and the user is told.
//
// LHRpmAxisEditor and LHMafAxisEditor are the logic of the dialogs
// frmRpmEditor and frmMafPointsEditor; they touch no widget.

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class EPROM;
class EPROMCodeChange;

inline constexpr int32_t LH_AXIS_POINTS = 16;

// The MAF types whose axes the editors know.
inline constexpr const char* MAFTYPE_STANDARD = "Standard MAF";
inline constexpr const char* MAFTYPE_RANGEMAF = "RangeMAF";
inline constexpr const char* MAFTYPE_TPS = "TPS";
inline constexpr const char* MAFTYPE_MAP = "MAP";

// Messages of the editors.
inline constexpr const char* AXISEDIT_MSG_IGNITION_OFF =
    "Ignition must be on in order for the changes to be saved in the PEM. Please turn ignition on, then try again.";
inline constexpr const char* AXISEDIT_MSG_NOT_EDITABLE = "The axis points of this EPROM image cannot be edited.";
inline constexpr const char* AXISEDIT_MSG_UNKNOWN_SENSOR =
    "The axis points of this EPROM image cannot be edited: its load sensor type is not known, so the Primary load "
    "map cannot be recalculated for new axis points.";
inline constexpr const char* AXISEDIT_MSG_WRITE_FAILED =
    "Failed to save the axis points: the Brightmoor device did not confirm a write to the EPROM Module. The EPROM "
    "image has been left unchanged.";

// What Commit did.
enum class AxisCommit {
    Unchanged,     // no point moved: nothing written, no box traffic
    Written,       // the axis (and the recomputed cells) are in the image
    Refused,       // the image's axis cannot be edited; told, nothing written
    NotConnected,  // the fuel ECU's PEM does not answer; told, nothing written
    WriteFailed,   // a write failed; the image is as before, told
};

class LHAxisEditor {
public:
    virtual ~LHAxisEditor() = default;
    LHAxisEditor(const LHAxisEditor&) = delete;
    LHAxisEditor& operator=(const LHAxisEditor&) = delete;

    // "" when the image's axis can be edited; otherwise why not (an image
    // without the stock LH 2.3 axis block and primary load map, or one whose
    // load sensor type is unknown, so that no reference map applies).
    const QString& Refusal() const { return refusal_; }
    // The image's MAF type as read at loading.
    const QString& MAFType() const { return mMAFType; }
    // Point i (0..15, ascending speed or load) as the editor holds it.
    int32_t RawPoint(int32_t i) const;
    // The text the point's box shows.
    virtual QString PointText(int32_t i) const = 0;
    // One click on point i: direction 1 up, -1 down. False (point unchanged)
    // when the step is refused or the arguments are out of range.
    virtual bool Step(int32_t i, int32_t direction) = 0;
    // Points that differ from the image.
    int32_t ChangedCount() const;

    // The OK button: checks that the points can be stored and that the fuel
    // ECU's PEM answers, then writes the recomputed load-map cells and the
    // axis under the progress display ("Applying changes"). Shows every
    // refusal and failure itself.
    AxisCommit Commit();

protected:
    explicit LHAxisEditor(std::shared_ptr<EPROM> image);

    // The image's own point i, to tell the moved points.
    virtual int32_t ImagePoint(int32_t i) const = 0;
    // The primary load map cells that point i carries.
    virtual void RecalcCells(EPROMCodeChange& change, int32_t i) = 0;
    virtual void WriteAxis(EPROMCodeChange& change) = 0;

    bool Editable() const { return refusal_.isEmpty(); }
    bool IsRangeMAF() const;
    // The reference load at (rpm, maf) for this image's sensor.
    double ReferenceLoad(int32_t rpm, int32_t maf) const;
    // Writes the primary load map cell of MAF axis point m and RPM axis point j.
    void WriteLoadCell(EPROMCodeChange& change, int32_t m, int32_t j, double value) const;

    std::shared_ptr<EPROM> image_;
    QString mMAFType;
    // Image address of the LH axis block (address-table entry 100) and of the
    // primary load map (map 3); 0 when the image cannot be edited.
    int32_t axisBlock_ = 0;
    int32_t loadMap_ = 0;
    std::array<int32_t, LH_AXIS_POINTS> mRawPoints{};

private:
    // Which points differ from the image.
    std::array<bool, LH_AXIS_POINTS> Moved() const;
    QString refusal_;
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

    // The point's speed, rounded to 3 significant digits (5734 shows "5730").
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
    std::array<int32_t, LH_AXIS_POINTS> mRpmPoints{};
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

#pragma once
// Editing the 16 points of a map axis kept in an ECU image: the points move
// one click at a time under rules each axis sets (bounds, neighbours, what the
// stored form can hold). The edits stay in the editor until Commit, which
// writes them into the image and so, while live update is on, into the
// running ECU's PEM.
//
// A commit is all or nothing: when the box does not confirm a write, every
// byte already written is put back and the user is told.
//
// AxisPointEditor is what every axis editor shares; the LH editors
// (lh_axis_editor.h) and the EZK RPM axis editor (ezk_axis_editor.h) add their
// axis's rules and layout. None of them touches a widget.

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class EPROM;
class EPROMCodeChange;

inline constexpr int32_t AXIS_POINTS = 16;

// Messages of the editors.
inline constexpr const char* AXISEDIT_MSG_IGNITION_OFF =
    "Ignition must be on in order for the changes to be saved in the PEM. Please turn ignition on, then try again.";
inline constexpr const char* AXISEDIT_MSG_NOT_EDITABLE = "The axis points of this EPROM image cannot be edited.";
// A failed save: this, then what the change left (image and PEM as they
// were, or the PEM that may hold part of it).
inline constexpr const char* AXISEDIT_MSG_WRITE_FAILED =
    "Failed to save the axis points: the Brightmoor device did not confirm a write to the EPROM Module.";

// What Commit did.
enum class AxisCommit {
    Unchanged,     // no point moved: nothing written, no box traffic
    Written,       // the axis (and whatever goes with it) is in the image
    Refused,       // the image's axis cannot be edited; told, nothing written
    NotConnected,  // the ECU's PEM does not answer; told, nothing written
    WriteFailed,   // a write failed; the image is as before, told
};

// The text of a speed point: rounded to 3 significant digits (5734 shows "5730").
QString AxisEdit_RpmText(int32_t rpm);

class AxisPointEditor {
public:
    virtual ~AxisPointEditor() = default;
    AxisPointEditor(const AxisPointEditor&) = delete;
    AxisPointEditor& operator=(const AxisPointEditor&) = delete;

    // "" when the image's axis can be edited; otherwise why not.
    const QString& Refusal() const { return refusal_; }
    // Point i (0..15, in display order) as the editor holds it.
    int32_t RawPoint(int32_t i) const;
    // The text the point's box shows.
    virtual QString PointText(int32_t i) const = 0;
    // One click on point i: direction 1 up, -1 down. False (point unchanged)
    // when the step is refused or the arguments are out of range.
    virtual bool Step(int32_t i, int32_t direction) = 0;
    // Points that differ from the image.
    int32_t ChangedCount() const;

    // The OK button: when points moved, checks that the ECU's PEM answers,
    // then writes under the progress display ("Applying changes", one step
    // more than the moved points). Shows every refusal and failure itself.
    AxisCommit Commit();

protected:
    // `ecuType` is the ECU whose image holds the axis (Misc_IsECUEnabled);
    // while it runs from its PEM, `pemTarget` must answer (Comms_CheckECU)
    // before anything is written.
    AxisPointEditor(std::shared_ptr<EPROM> image, int16_t ecuType, int16_t pemTarget);

    // The axis of this image cannot be edited, for the reason given.
    void Refuse(const char* why);
    bool Editable() const { return refusal_.isEmpty(); }
    static bool ValidIndex(int32_t i) { return i >= 0 && i < AXIS_POINTS; }
    // The image's own point i, to tell the moved points.
    virtual int32_t ImagePoint(int32_t i) const = 0;
    // Writes what the moved points carry besides the axis, before the axis is
    // written. The default writes nothing.
    virtual void WriteMovedPoints(EPROMCodeChange& change, const std::array<bool, AXIS_POINTS>& moved);
    virtual void WriteAxis(EPROMCodeChange& change) = 0;
    // Reads the points from the image; for editors that can edit it.
    void LoadPoints();

    std::shared_ptr<EPROM> image_;
    std::array<int32_t, AXIS_POINTS> mRawPoints{};

private:
    // Which points differ from the image.
    std::array<bool, AXIS_POINTS> Moved() const;
    int16_t ecuType_;
    int16_t pemTarget_;
    QString refusal_;
};

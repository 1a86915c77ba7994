#pragma once
// The modal dialogs that edit map axes: the two axes of the LH 2.3 fuel maps,
// frmRpmEditor ("Edit RPM axis points") and frmMafPointsEditor ("Edit MAF axis
// points"), and RPM axis 1 of the EZK ignition maps, frmRpmEditorEZK ("Edit
// RPM axis points"). Each shows the 16 points of its axis in read-only text
// boxes, each with an up/down control beside it (the Up and Down keys in a box
// do the same); OK commits the points through the editor logic
// (lh_axis_editor.h, ezk_axis_editor.h), Cancel closes without writing.
//
// The fuel-map tab opens the LH dialogs with frmRpmEditor_ShowModal and
// frmMafPointsEditor_ShowModal, the ignition-map tab the EZK one with
// frmRpmEditorEZK_ShowModal; each tab then shows its selected map again.

#include "maps/axis_point_editor.h"
#include "shared/up_down_control.h"

#include <QDialog>
#include <array>
#include <memory>

class EPROM;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the dialogs share: the frame of point boxes, the notes and the
// buttons, and the handlers that drive the editor.
class AxisEditorDialog : public QDialog {
    Q_OBJECT
public:
    // Puts the points into their boxes. False when the image's axis cannot be
    // edited: then every point and OK stay disabled, and Editor().Refusal()
    // tells why.
    bool Form_Load();
    // Commits; closes the dialog unless the commit was refused or failed,
    // which leaves the dialog open with the points as edited.
    void cmdOK_Click();
    // Closes; nothing is written.
    void cmdCancel_Click();

    const AxisPointEditor& Editor() const { return *editor_; }
    // True once OK has written the points into the image.
    bool Written() const { return written_; }

    QGroupBox* fraPoints = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    struct Captions {
        const char* title;
        const char* frame;
        const char* textBoxName;  // object names are <name>_<index>
        const char* upDownName;
        const char* label1;  // nullptr: no such note, Label1 stays empty and hidden
        const char* label2;
    };
    AxisEditorDialog(std::unique_ptr<AxisPointEditor> editor, const Captions& captions, QWidget* owner);

    // The change handler of up/down control Index: a click steps the point and
    // the control goes back to 0; every call shows the point's current value.
    void upDown_Change(int32_t Index);

    std::array<QLineEdit*, AXIS_POINTS> txt_{};
    std::array<UpDownControl*, AXIS_POINTS> ud_{};

    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setEditing(bool on);
    std::unique_ptr<AxisPointEditor> editor_;
    bool committing_ = false;
    bool written_ = false;
};

// The dialogs whose points are speeds.
class RpmAxisEditorDialog : public AxisEditorDialog {
    Q_OBJECT
public:
    void udRpm_Change(int32_t Index) { upDown_Change(Index); }

    // Index 0 is the lowest speed.
    const std::array<QLineEdit*, AXIS_POINTS>& txtRpm = txt_;
    const std::array<UpDownControl*, AXIS_POINTS>& udRpm = ud_;

protected:
    using AxisEditorDialog::AxisEditorDialog;
};

class frmRpmEditor : public RpmAxisEditorDialog {
    Q_OBJECT
public:
    explicit frmRpmEditor(std::shared_ptr<EPROM> image, QWidget* owner = nullptr);
};

class frmMafPointsEditor : public AxisEditorDialog {
    Q_OBJECT
public:
    explicit frmMafPointsEditor(std::shared_ptr<EPROM> image, QWidget* owner = nullptr);

    void udMaf_Change(int32_t Index) { upDown_Change(Index); }

    // Index 0 is the lowest load.
    const std::array<QLineEdit*, AXIS_POINTS>& txtMaf = txt_;
    const std::array<UpDownControl*, AXIS_POINTS>& udMaf = ud_;
};

class frmRpmEditorEZK : public RpmAxisEditorDialog {
    Q_OBJECT
public:
    explicit frmRpmEditorEZK(std::shared_ptr<EPROM> image, QWidget* owner = nullptr);
};

// Shows the dialog modally for the axis of `image` (the fuel image,
// Module1_FuelEPROM, for the LH dialogs and the ignition image,
// Module1_IgnitionEPROM, for the EZK one, when none is given), owned by
// `owner` (the window in front when none). An image whose axis cannot be
// edited gets a message and no dialog. True when OK wrote new points into the
// image.
bool frmRpmEditor_ShowModal(QWidget* owner = nullptr, std::shared_ptr<EPROM> image = nullptr);
bool frmMafPointsEditor_ShowModal(QWidget* owner = nullptr, std::shared_ptr<EPROM> image = nullptr);
bool frmRpmEditorEZK_ShowModal(QWidget* owner = nullptr, std::shared_ptr<EPROM> image = nullptr);

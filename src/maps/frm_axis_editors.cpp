/*
 * Puts an AxisPointEditor on screen as read-only boxes with up-down controls and leaves the step
 * rules and the writing to it. A click or an arrow key moves a control off 0; upDown_Change passes
 * that to Step, sets the control back to 0 and shows the point's text. OK runs Commit with the
 * dialog locked. The dialogs differ in their editor and captions, and the functions at the end
 * choose the image, run Form_Load and only then show the dialog.
 */
#include "maps/frm_axis_editors.h"

#include "image/eprom_static.h"
#include "maps/ezk_axis_editor.h"
#include "maps/lh_axis_editor.h"
#include "shared/main_window_ref.h"
#include "shared/services.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Points per row of the frame.
constexpr int32_t POINTS_PER_ROW = 8;
// The text width of a point box: the widest speed shown ("9770") or load ("2047"), with room.
const QString kWidestPoint = QStringLiteral("000000");

}  // namespace

AxisEditorDialog::AxisEditorDialog(std::unique_ptr<AxisPointEditor> editor, const Captions& captions, QWidget* owner)
    : QDialog(owner), editor_(std::move(editor)) {
    setWindowTitle(QString::fromLatin1(captions.title));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    fraPoints = new QGroupBox(QString::fromLatin1(captions.frame), this);
    fraPoints->setObjectName("fraPoints");
    auto* grid = new QGridLayout(fraPoints);
    grid->setContentsMargins(12, 10, 12, 12);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    for (int32_t i = 0; i < AXIS_POINTS; ++i) {
        // The text is a placeholder until Form_Load replaces it with the point's own or clears it.
        auto* txt = new QLineEdit(QStringLiteral("6500"), fraPoints);
        txt->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(captions.textBoxName)).arg(i));
        txt->setReadOnly(true);
        txt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        txt->setFixedWidth(txt->fontMetrics().horizontalAdvance(kWidestPoint) + 12);
        // The box takes no typing; the filter turns its Up and Down keys into steps of the control
        // beside it.
        txt->installEventFilter(this);
        auto* ud = new UpDownControl(fraPoints);
        ud->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(captions.upDownName)).arg(i));
        ud->setFixedHeight(txt->sizeHint().height());
        // The index is captured by value, so each control keeps reporting its own point after the
        // loop has moved on.
        connect(ud, &UpDownControl::Change, this, [this, i] { upDown_Change(i); });

        auto* pair = new QHBoxLayout;
        pair->setSpacing(1);
        pair->addWidget(txt);
        pair->addWidget(ud);
        // Points run left to right, then down: point 11 lands in row 1, column 3.
        grid->addLayout(pair, i / POINTS_PER_ROW, i % POINTS_PER_ROW);
        txt_[static_cast<size_t>(i)] = txt;
        ud_[static_cast<size_t>(i)] = ud;
    }

    Label1 = new QLabel(captions.label1 ? QString::fromLatin1(captions.label1) : QString(), this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    // A null first note hides the label, and a hidden widget takes no room in the layout.
    Label1->setVisible(captions.label1 != nullptr);
    Label2 = new QLabel(QString::fromLatin1(captions.label2), this);
    Label2->setObjectName("Label2");
    Label2->setWordWrap(true);
    // The notes wrap at the width of the frame above them.
    const int32_t noteWidth = fraPoints->sizeHint().width();
    Label1->setFixedWidth(noteWidth);
    Label2->setFixedWidth(noteWidth);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName("cmdCancel");
    // Without this, Cancel would become the default button when focused; now Enter still means OK
    // there.
    cmdCancel->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(fraPoints);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    // Ties the dialog to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool AxisEditorDialog::Form_Load() {
    for (int32_t i = 0; i < AXIS_POINTS; ++i) {
        UpDownControl* ud = ud_[static_cast<size_t>(i)];
        // The control rests at 0 and is set back after each step, so the limits only have to leave
        // room for one step either way.
        ud->SetMin(-1000);
        ud->SetMax(1000);
        ud->SetValue(0);
        // Setting the value it already has raises no change; the box is filled all the same.
        upDown_Change(i);
    }
    if (editor_->Refusal().isEmpty()) return true;
    // upDown_Change writes no text for a refused image, so the placeholders are still in the boxes
    // and would pass for real points.
    for (QLineEdit* txt : txt_) txt->clear();
    setEditing(false);
    return false;
}

void AxisEditorDialog::upDown_Change(int32_t Index) {
    if (Index < 0 || Index >= AXIS_POINTS) return;
    UpDownControl* ud = ud_[static_cast<size_t>(Index)];
    const int32_t value = ud->Value();
    // Only single steps are passed on. A value of 0 is let through as well, because Form_Load uses
    // it to fill the box without moving the point.
    if (value != 0 && value != 1 && value != -1) return;
    if (value != 0) {
        // The result can be ignored: a refused step leaves the point as it was, and the text set
        // below shows the same value again.
        editor_->Step(Index, value);
        // Setting 0 can raise Change and enter this method again; that inner call sees 0, skips
        // Step and ends, so there is no endless loop.
        ud->SetValue(0);
    }
    if (editor_->Refusal().isEmpty()) txt_[static_cast<size_t>(Index)]->setText(editor_->PointText(Index));
}

void AxisEditorDialog::cmdOK_Click() {
    if (committing_) return;
    // The progress display lets events run while the points are written: the
    // dialog takes no clicks meanwhile.
    committing_ = true;
    // Cancel is disabled separately because setEditing covers only the points and OK.
    setEditing(false);
    cmdCancel->setEnabled(false);
    const AxisCommit result = editor_->Commit();
    committing_ = false;
    // This does not unlock a refused axis, since setEditing checks the refusal again.
    setEditing(true);
    cmdCancel->setEnabled(true);
    // After the other results the dialog stays open with the edits still in the editor, so the
    // user can turn the ignition on, for example, and press OK again.
    if (result == AxisCommit::Written || result == AxisCommit::Unchanged) {
        // Unchanged also closes as accepted but leaves written_ false, so the caller can tell that
        // the image is as before.
        written_ = result == AxisCommit::Written;
        done(QDialog::Accepted);
    }
}

void AxisEditorDialog::cmdCancel_Click() {
    // Closing now would let the dialog go while Commit is still running inside cmdOK_Click.
    if (committing_) return;
    done(QDialog::Rejected);
}

// Escape and the window's close button arrive here in a QDialog, so they meet the same committing_
// check as the Cancel button. cmdCancel_Click ends with done rather than reject, which would call
// back into this method.
void AxisEditorDialog::reject() { cmdCancel_Click(); }

void AxisEditorDialog::setEditing(bool on) {
    const bool editable = on && editor_->Refusal().isEmpty();
    fraPoints->setEnabled(editable);
    cmdOK->setEnabled(editable);
}

bool AxisEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        for (size_t i = 0; i < txt_.size(); ++i) {
            if (watched != txt_[i]) continue;
            // Stepping the control, not the editor, sends keys down the same path as clicks,
            // through Change and upDown_Change.
            if (key == Qt::Key_Up) ud_[i]->StepUp();
            if (key == Qt::Key_Down) ud_[i]->StepDown();
            // Reporting the key as handled keeps it from also reaching the text box.
            if (key == Qt::Key_Up || key == Qt::Key_Down) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the dialogs

frmRpmEditor::frmRpmEditor(std::shared_ptr<EPROM> image, QWidget* owner)
    : RpmAxisEditorDialog(std::make_unique<LHRpmAxisEditor>(std::move(image)),
                          {"Edit RPM axis points", "RPM axis points", "txtRpm", "udRpm",
                           "These RPM axis points are used by the Base fuel maps (cat and non-cat).",
                           "Note that if you change the values, you will have to manually adjust the maps accordingly. "
                           "For example, if you change the axis point 5600 rpm to be 5000 rpm, the map values that "
                           "were assigned to 5600 rpm will now be used at 5000 rpm. Fuelling will be incorrect unless "
                           "you manually adjust the maps."},
                          owner) {
    setObjectName("frmRpmEditor");
}

frmMafPointsEditor::frmMafPointsEditor(std::shared_ptr<EPROM> image, QWidget* owner)
    : AxisEditorDialog(std::make_unique<LHMafAxisEditor>(std::move(image)),
                       {"Edit MAF axis points", "MAF axis points", "txtMaf", "udMaf",
                        "These MAF axis points are used by the Base fuel maps (cat and non-cat) and the Primary load "
                        "map on Alpha (TPS) systems.",
                        "Note that if you change the values, you will have to manually adjust the maps accordingly."},
                       owner) {
    setObjectName("frmMafPointsEditor");
}

frmRpmEditorEZK::frmRpmEditorEZK(std::shared_ptr<EPROM> image, QWidget* owner)
    : RpmAxisEditorDialog(std::make_unique<EZKRpmAxisEditor>(std::move(image)),
                          {"Edit RPM axis points", "RPM axis points", "txtRpm", "udRpm", nullptr,
                           "Note that if you change the values, you will have to manually adjust the maps accordingly."},
                          owner) {
    setObjectName("frmRpmEditorEZK");
}

namespace {

// Returns true only when an axis was written; cancelling, a refusal and OK without moved points
// all give false. A refused image gets the message alone, and the dialog is never shown.
bool ShowModal(AxisEditorDialog& dialog) {
    if (!dialog.Form_Load()) {
        Misc_MsgBox(dialog.Editor().Refusal(), MsgButtons::OKOnly, QString::fromLatin1(APP_TITLE));
        return false;
    }
    // The size has to be settled before centring, which would otherwise work from the size before
    // the layout was applied.
    dialog.adjustSize();
    Misc_CenterOverMainForm(&dialog);
    dialog.exec();
    return dialog.Written();
}

}  // namespace

bool frmRpmEditor_ShowModal(QWidget* owner, std::shared_ptr<EPROM> image) {
    // A caller's image takes precedence; a null one means the fuel image currently held in the
    // global.
    frmRpmEditor dialog(image ? std::move(image) : Module1_FuelEPROM, owner ? owner : Misc_DialogOwner());
    return ShowModal(dialog);
}

bool frmMafPointsEditor_ShowModal(QWidget* owner, std::shared_ptr<EPROM> image) {
    frmMafPointsEditor dialog(image ? std::move(image) : Module1_FuelEPROM, owner ? owner : Misc_DialogOwner());
    return ShowModal(dialog);
}

bool frmRpmEditorEZK_ShowModal(QWidget* owner, std::shared_ptr<EPROM> image) {
    // If the global is null as well, the AxisPointEditor constructor refuses, Form_Load returns
    // false, and the user sees the reason instead of a dialog.
    frmRpmEditorEZK dialog(image ? std::move(image) : Module1_IgnitionEPROM, owner ? owner : Misc_DialogOwner());
    return ShowModal(dialog);
}

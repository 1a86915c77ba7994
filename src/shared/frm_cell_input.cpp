/*
 * Runs the cell dialog from opening to result. CellInput_Edit fills in the text and limits,
 * centres the dialog and blocks in exec() until OK accepts a value or the user cancels. The text
 * box itself carries the result: cancelling empties it, and an empty text is returned as nothing.
 * One locale serves both the limit texts and the check of what was typed.
 */
#include "shared/frm_cell_input.h"

#include "shared/main_window_ref.h"
#include "shared/services.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmCellInput::frmCellInput(QWidget* owner, const QLocale& locale) : QDialog(owner), locale_(locale) {
    setObjectName("frmCellInput");
    setWindowTitle(QStringLiteral("Edit cell"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    lblLabel = new QLabel(QStringLiteral("Enter value for cell:"), this);
    lblLabel->setObjectName("lblLabel");
    txtInput = new QLineEdit(this);
    txtInput->setObjectName("txtInput");
    txtInput->setMinimumWidth(220);
    lblLabel->setBuddy(txtInput);

    lblMin = new QLabel(QStringLiteral("min"), this);
    lblMin->setObjectName("lblMin");
    lblMax = new QLabel(QStringLiteral("max"), this);
    lblMax->setObjectName("lblMax");
    auto* minCaption = new QLabel(QStringLiteral("Min:"), this);
    auto* maxCaption = new QLabel(QStringLiteral("Max:"), this);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName("cmdCancel");
    // Otherwise Enter would press Cancel while Cancel has the focus; now it goes to OK, the
    // default button.
    cmdCancel->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    auto* limits = new QHBoxLayout;
    limits->addWidget(minCaption);
    limits->addWidget(lblMin);
    limits->addStretch();
    limits->addWidget(maxCaption);
    limits->addWidget(lblMax);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(8);
    layout->addWidget(lblLabel);
    layout->addWidget(txtInput);
    layout->addLayout(limits);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // The dialog keeps to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void frmCellInput::SetInput(const QString& text) {
    txtInput->setText(text);
    placeCaret();
}

void frmCellInput::SetLimits(double minimum, double maximum) {
    limits_ = CellInput_MakeLimits(minimum, maximum, locale_);
    lblMin->setText(limits_.minText);
    lblMax->setText(limits_.maxText);
}

void frmCellInput::Form_Load() {
    // Centring needs the final size, so this runs after the limit texts are set.
    adjustSize();
    Misc_CenterOverMainForm(this);
}

void frmCellInput::cmdOK_Click() {
    // An empty refusal means the text is valid.
    const QString refusal = CellInput_Check(txtInput->text(), limits_, locale_);
    if (refusal.isEmpty()) {
        done(QDialog::Accepted);
        return;
    }
    Misc_MsgBox(refusal);
    txtInput->setFocus();
    placeCaret();
}

void frmCellInput::cmdCancel_Click() {
    // The empty text is what tells CellInput_Edit of the cancel. The next line calls done()
    // because reject() is overridden to come back here and would recurse without end.
    txtInput->clear();
    done(QDialog::Rejected);
}

void frmCellInput::setVisible(bool visible) {
    // The base class goes first, since showing the dialog is what selects the text that placeCaret
    // then deselects.
    QDialog::setVisible(visible);
    if (!visible) return;
    txtInput->setFocus();
    placeCaret();
}

void frmCellInput::placeCaret() {
    // The text that opened the edit (a typed digit) must not be selected, or
    // the next key would replace it.
    txtInput->deselect();
    txtInput->setCursorPosition(static_cast<int>(txtInput->text().size()));
}

std::optional<QString> CellInput_Edit(const QString& initialText, double minimum, double maximum, QWidget* owner) {
    frmCellInput dialog(owner ? owner : Misc_DialogOwner());
    dialog.SetInput(initialText);
    dialog.SetLimits(minimum, maximum);
    dialog.Form_Load();
    dialog.exec();
    // The result of exec() is not used; the text alone decides.
    const QString text = dialog.txtInput->text();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

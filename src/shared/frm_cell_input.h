#pragma once
// The modal dialog in which the user types one number for a grid cell (a map
// cell, a point of an aux input's conversion law). It refuses a text that is
// no number or a value outside the caller's limits and stays open until the
// user gives a valid value or cancels.

#include "shared/cell_input_rules.h"

#include <QDialog>
#include <QLocale>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class frmCellInput : public QDialog {
    Q_OBJECT
public:
    explicit frmCellInput(QWidget* owner = nullptr, const QLocale& locale = QLocale());

    // The text to start from, with the caret after it.
    void SetInput(const QString& text);
    // Shows the limits as decimal texts; values are checked against them.
    void SetLimits(double minimum, double maximum);
    const CellLimits& Limits() const { return limits_; }

    // Centres the dialog over the main window.
    void Form_Load();
    // Checks the text; a valid value closes the dialog (accepted), anything
    // else shows why and keeps it open with the text unchanged.
    void cmdOK_Click();
    // Closes the dialog with an empty text (also Escape and the close button).
    void cmdCancel_Click();

    QLabel* lblLabel = nullptr;
    QLineEdit* txtInput = nullptr;
    QLabel* lblMin = nullptr;
    QLabel* lblMax = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Showing a dialog hands the focus to the text box as if tabbed into,
    // which selects its text; the caret goes back after the text.
    void setVisible(bool visible) override;

protected:
    void reject() override { cmdCancel_Click(); }

private:
    void placeCaret();
    QLocale locale_;
    CellLimits limits_;
};

// Asks for a cell value between minimum and maximum, starting from initialText.
// Returns the text as typed (a number within the limits), or nothing when the
// user cancelled. The owner defaults to the window in front.
std::optional<QString> CellInput_Edit(const QString& initialText, double minimum, double maximum,
                                      QWidget* owner = nullptr);

#pragma once
// The modal "Configure aux inputs" dialog: one tab per aux input (the fifth,
// "WBO2", is the wide-band air/fuel input), the input's identification,
// display settings and filter, its conversion law in a grid, and a live
// reading of the input from the box. Edits go into the aux-input settings at
// once (a filter tried into the box too); Save stores them, Cancel (and
// Escape) reloads the stored settings, both sending the stored filters to the
// box again, and the window's close button leaves the edits in effect
// without storing them. A filter the box never confirms is told.

#include "device/comms_long_operation.h"

#include <QDialog>
#include <QString>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabBar;
class QTableWidget;
class QTimer;

class frmAuxInputs : public QDialog {
    Q_OBJECT
public:
    // Builds the dialog and runs Form_Load: the first tab (input 1) is
    // selected, the live test runs once and its timer starts.
    explicit frmAuxInputs(QWidget* owner = nullptr);

    // The input all change handlers write to (1..5; 0 before a tab was selected).
    int16_t CurrentInput() const { return currentInput_; }

    // Event handlers, callable from tests as the widgets call them.
    void Form_Load();
    void tbsInputSelect_Click();
    // A character typed into the law grid: "0".."9" or "-" open the cell
    // editor, 3 (Ctrl+C) copies the selected block, 22 (Ctrl+V) pastes.
    void ConversionLaw_KeyPress(int keyAscii);
    void cmdAddRow_Click();
    void cmdDeleteRow_Click();
    void chkEnabled_Click();
    void txtName_Change();
    void txtUnit_Change();
    void udDecimals_Change();
    void udFilter_Change();
    void tmrTestSignal_Timer();
    void cmdOK_Click();
    void cmdCancel_Click();

    // Writes the current input's law into the grid's rows (the grid keeps its
    // row count; it grows when the law has more rows).
    void RefreshGrid();
    // Takes the grid's current row into the law once both its cells hold a value.
    void ApplyGridRow();
    // Asks for a cell value between minimum and maximum; empty when cancelled.
    QString EditCell(const QString& initialText, double minimum, double maximum);

    QTabBar* tbsInputSelect = nullptr;
    QGroupBox* fraIdentification = nullptr;
    QCheckBox* chkEnabled = nullptr;
    QLineEdit* txtName = nullptr;
    QLabel* lblWarning = nullptr;
    QGroupBox* fraDisplay = nullptr;
    QLineEdit* txtUnit = nullptr;
    QSpinBox* udDecimals = nullptr;
    QLineEdit* txtDecimals = nullptr;  // the text part of udDecimals
    QSpinBox* udFilter = nullptr;
    QLineEdit* txtFilter = nullptr;  // the text part of udFilter
    QGroupBox* fraConversionLaw = nullptr;
    // The law grid: row r of the table is data row r + 1 below the header,
    // law row r while r < the law's size.
    QTableWidget* ConversionLaw = nullptr;
    QPushButton* cmdAddRow = nullptr;
    QPushButton* cmdDeleteRow = nullptr;
    QGroupBox* fraTest = nullptr;
    QWidget* fraTestValues = nullptr;  // holds the four value labels
    QLabel* lblTestInputVoltageCaption = nullptr;
    QLabel* lblTestInputVoltageValue = nullptr;
    QLabel* lblTestInputDisplayCaption = nullptr;
    QLabel* lblTestInputDisplayValue = nullptr;
    QLabel* lblTestInputError = nullptr;
    // Live test: property "Tag" "W" while waiting for the box (every
    // 2500 ms), "U" while updating (every 100 ms).
    QTimer* tmrTestSignal = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void setGridRows(int32_t dataRows);
    QString cellText(int32_t tableRow, int32_t col) const;
    void setCellText(int32_t tableRow, int32_t col, const QString& text);
    void sizeColumns();
    void showTestValues(bool visible);
    void fitLeastHeight();
    void copySelection();
    void pasteClipboard();

    int16_t currentInput_ = 0;
    UnansweredTicks unanswered_;
};

// Shows the dialog modally, opened on `input` (1..5; 5 is the wide-band
// input), and returns once it has closed. The owner defaults to the window in
// front.
void AuxInputs_ShowDialog(int16_t input = 1, QWidget* owner = nullptr);

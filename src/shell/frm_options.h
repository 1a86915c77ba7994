#pragma once
// The Options window: which ECUs of the car carry a PEM (settings section
// "ECUs"), and a reconnect of the box when a change is applied.

#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

class frmOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmOptions(QWidget* owner = nullptr);
    // Ticks the boxes from the settings.
    void Form_Load();
    // Stores the boxes and reconnects the box.
    void cmdApply_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    // chkNVRAM_0 .. chkNVRAM_3; each box's "Tag" is its settings key.
    std::array<QCheckBox*, 4> chkNVRAM{};
    QGroupBox* fraBMModel = nullptr;
    // radioBMModel_0 (serial) and radioBMModel_1 (USB).
    std::array<QRadioButton*, 2> radioBMModel{};
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdApply = nullptr;
};

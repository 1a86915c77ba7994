#pragma once
// The "New EPROM" wizard window: shows the pages of NewEPROMWizard and hands
// the user's clicks to it. File > New runs it through NewEPROM_ShowWizard.

#include "image/new_eprom_wizard.h"

#include <QDialog>
#include <array>

class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;

class frmFileNew : public QDialog {
    Q_OBJECT
public:
    explicit frmFileNew(QWidget* owner = nullptr);

    // Reads the stored choices, shows page 1 and centres the window over the main window.
    void Form_Load();

    // "" unless the wizard finished; see NewEPROMWizard.
    QString ResourceName() const { return wizard_.ResourceName(); }
    bool debugmode() const { return wizard_.debugmode(); }
    const NewEPROMWizard& Wizard() const { return wizard_; }

    void radio_Click(int index);
    void cmdNext_Click();
    void cmdPrev_Click();
    void cmdCancel_Click();

    QLabel* lblPrompt = nullptr;
    // objectNames "radio_0" .. "radio_3" and "lblRadio_0" .. "lblRadio_3".
    std::array<QRadioButton*, NEWEPROM_BUTTONS> radio{};
    std::array<QLabel*, NEWEPROM_BUTTONS> lblRadio{};
    QPushButton* cmdPrev = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdNext = nullptr;

protected:
    // Escape and the window's close button cancel.
    void reject() override { cmdCancel_Click(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the wizard's page into the controls; hides the window once the wizard has closed.
    void ShowPage();
    void ShowOptions(int32_t page);
    // One size for every page, so the buttons do not move between pages.
    void FixSizeForAllPages();

    NewEPROMWizard wizard_;
    QGridLayout* options_ = nullptr;
};

// Runs the "New EPROM" wizard modally over owner (by default the window in
// front) and returns the chosen base image. The settings keep the choices for
// the next run.
NewEPROMWizardResult NewEPROM_ShowWizard(QWidget* owner = nullptr);

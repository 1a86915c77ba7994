#pragma once
// The "Auto tune" window: per throttle region (IDLE, CRUISE, WOT) an enable
// box, a target A/F ratio and the half-width of the band around it; three
// buttons that mark the cells selected in the fuel-map grid as tuned, not
// visited or not to be tuned; the start/stop button with a status line, and
// Close. Modeless, owned by the main window, placed at its bottom right.
//
// The window shows the auto-tune module's state (autotune.h) and hands the
// user's edits and clicks to it. It refuses to close while a run is on;
// closing it otherwise turns every cell of the grid white and stores the
// settings.

#include <QDialog>
#include <array>
#include <cstdint>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmAutotune : public QDialog {
    Q_OBJECT
public:
    explicit frmAutotune(QWidget* owner);
    ~frmAutotune() override;

    // Moves the window to the owner's bottom right corner (outer frames).
    void Form_Load();

    // ---- handlers
    void cmdClose_Click();
    void cmdStartStop_Click();
    void cmdMarkAsTuned_Click();
    void cmdMarkAsNotVisited_Click();
    void cmdMarkForbidden_Click();
    // The key filter of the six boxes: KeyAscii set to 0 discards the key.
    void txtTargetAFR_KeyPress(int16_t Index, int32_t& KeyAscii);
    void txtTargetAFRError_KeyPress(int16_t Index, int32_t& KeyAscii);

    // ---- controls
    QGroupBox* Frame1 = nullptr;
    std::array<QCheckBox*, 3> chkEnableAutotune{};
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    std::array<QLineEdit*, 3> txtTargetAFR{};
    QLabel* Label4 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    std::array<QLineEdit*, 3> txtTargetAFRError{};
    QGroupBox* Frame2 = nullptr;
    QPushButton* cmdMarkAsTuned = nullptr;
    QPushButton* cmdMarkAsNotVisited = nullptr;
    QPushButton* cmdMarkForbidden = nullptr;
    QFrame* Shape1 = nullptr;
    QFrame* Shape2 = nullptr;
    QFrame* Shape3 = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdStartStop = nullptr;

protected:
    // Form_Unload: refused while a run is on.
    void closeEvent(QCloseEvent* event) override;
    // Escape would close the dialog past closeEvent.
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    // The module's state shown.
    void ShowState();
};

// The fuel-map tab's auto-tune button: for a base fuel map the window is
// shown (created first when it is not open) and set up; for any other map a
// message says that only the base maps can be auto-tuned.
void Autotune_Open();
// The open window; null while none is.
frmAutotune* Autotune_Window();
// Closes the open window as its Close button does (the program's end,
// after any run has been stopped).
void Autotune_CloseWindow();
// Installs live auto-tune into the fuel-map tab (its button and its trace)
// and fills the gains: start-up.
void Autotune_InstallHooks();

#pragma once
// The developer tab page "TEST" (tab key "TEST"), which the tab strip never
// shows: a watch list of eight fuel-ECU RAM values and eight bit variables
// read from the running ECU every 100 ms once the user starts it, a peek and
// poke of one to three bytes of the fuel image, and two buttons that convert
// the fuel image for the RangeMAF sensor or the SurgeMAF map. It works
// whatever the ignition does; while a long box operation runs the watch
// ticks leave the box alone. What each row does is test_tab.h's. A poke or a
// conversion is one change of the running ECU: one that did not go through
// is put back whole and told, with what the image and its PEM hold.

#include "device/comms_long_operation.h"
#include "monitor/test_tab.h"
#include "shared/tab_host.h"

#include <QWidget>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class frmTabTest : public QWidget, public ITabForm {
    Q_OBJECT
public:
    frmTabTest();
    ~frmTabTest() override;

    // ---- ITabForm
    void OpenTab() override {}
    void CloseTab() override;
    QWidget* Form() override { return this; }

    // ---- handlers
    void cmdTestStartStop_Click();
    void tmrTestMonitor_Timer();
    void cmdPeek_Click();
    void cmdPoke_Click();
    void cmdRangeMAF_Click();
    void cmdSurgeMAF_Click();

    // ---- controls
    QWidget* picTab = nullptr;
    QPushButton* cmdTestStartStop = nullptr;
    QLabel* lblTestMonitorEnabled = nullptr;
    QTimer* tmrTestMonitor = nullptr;
    std::array<QLineEdit*, TESTTAB_ROWS> txtTestVarAddr{};
    std::array<QLineEdit*, TESTTAB_ROWS> txtTestVarSize{};
    std::array<QLabel*, TESTTAB_ROWS> lblTestVarResult{};
    std::array<QLineEdit*, TESTTAB_ROWS> txtTestBitNum{};
    std::array<QLabel*, TESTTAB_ROWS> lblTestBitValue{};
    QLineEdit* txtPokePeekAddr = nullptr;
    QLineEdit* txtPokePeekSize = nullptr;
    QLineEdit* txtPokePeekValue = nullptr;
    QPushButton* cmdPeek = nullptr;
    QPushButton* cmdPoke = nullptr;
    QPushButton* cmdRangeMAF = nullptr;
    QPushButton* cmdSurgeMAF = nullptr;

private:
    void BuildControls();
    UnansweredTicks unanswered_;
};

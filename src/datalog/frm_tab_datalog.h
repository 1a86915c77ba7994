#pragma once
// The "Data logging" tab page: the logged variables ticked in three frames
// (fuel, ignition, aux inputs), the rate and the trigger, the Start/Stop
// button with its status line and the knock counter, up to ten runs behind
// a strip of run tabs, one grid each, and the run buttons with the run
// tabs' pop-up menu.
//
// The page shows the data logger's module state (datalog_catalogue.h,
// datalog_settings.h, datalog_runs.h) and hands the user's actions to it;
// every change of that state, whoever made it, reaches the controls
// through the state's `changed` signals.
//
// Recording (datalog_recorder.h) reaches the page the same way: its state
// decides the Start/Stop caption, the status line, the lock and the timer,
// and its knock counter the knock label. Saving, loading, the chart and
// auto-tune from a run have their controls here and their handlers below.

#include "datalog/run_table.h"
#include "shared/tab_host.h"

#include <QWidget>
#include <array>
#include <cstdint>

class LogRunView;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTimer;

inline constexpr int16_t DATALOG_CHECKBOXES = 51;
inline constexpr int16_t DATALOG_GRIDS = 10;

// The page's parts follow the window's size through their layouts, so the
// page needs no call of its own when the main window is resized.
class frmTabDataLog : public QWidget, public ITabForm, public IEditMenuTarget {
    Q_OBJECT
public:
    frmTabDataLog();
    ~frmTabDataLog() override;

    // ---- ITabForm
    // The rate list rebuilt as "5", "10", "20", the selected run shown, the
    // Autotune and Trim buttons hidden.
    void OpenTab() override;
    // The selection, rate and trigger stored.
    void CloseTab() override;
    QWidget* Form() override { return this; }

    // The Edit menu's Copy while a run grid has the focus.
    void EditKeyPress(const QString& gridName, int16_t keyCode) override;

    // ---- the lock of a recording: the main menus and tab strip, the variable
    // boxes, rate, trigger, run strip and run buttons; Start/Stop, Load and
    // the grids stay usable.
    void DataLog_DisableControls();
    void DataLog_EnableControls();
    bool ControlsLocked() const { return locked_; }

    // ---- handlers (public so that the program's other parts and tests reach them)
    void chkDataLog_Click(int16_t Index);
    void cmbDataLogRate_Click();
    void cmdConfigAuxInputs_Click();
    // Recording: starts or stops a recording.
    void cmdDataLogStartStop_Click();
    // Recording: one tick of a recording (running or waiting for its trigger).
    void tmrDataLog_Timer();
    // A character typed in run grid Index: 3 (Ctrl+C) copies its selection.
    void LogData_KeyPress(int16_t Index, int16_t& KeyAscii);
    void LogData_GotFocus(int16_t Index);
    void LogData_LostFocus(int16_t Index);
    void tbsDataLog_Click();
    // Button 2 (right) on a run tab selects it and opens the run pop-up
    // menu; `position` is in the strip's coordinates.
    void tbsDataLog_MouseDown(int Button, const QPoint& position);
    void cmdDataLogCopy_Click();
    void cmdDataLogDeleteRows_Click();
    void cmdDataLogTrim_Click();
    void cmdDataLogClose_Click();
    // Data-log files: save the selected run, load a file into a new run.
    void cmdDataLogSave_Click();
    void cmdDataLogLoad_Click();
    // The log chart: opens one more chart window of the selected run.
    void cmdDataLogPlot_Click();
    // Auto-tune from the selected run (the button is hidden each time the page opens).
    void cmdDataLogAutotune_Click();
    // A wheel turn over the focused run grid scrolls it by 3 rows.
    void MouseWheel(int32_t& KeyState, int32_t& Rotation, int32_t& X, int32_t& Y);

    // The selected block of a run's grid, in grid rows (0 = the header).
    GridBlock SelectedBlock(int32_t slot) const;

    // ---- controls
    QWidget* picTab = nullptr;
    QGroupBox* fraDataLogFuelVars = nullptr;
    QGroupBox* fraDataLogIgnVars = nullptr;
    QGroupBox* fraDataLogAux = nullptr;
    std::array<QCheckBox*, DATALOG_CHECKBOXES> chkDataLog{};
    QPushButton* cmdConfigAuxInputs = nullptr;
    QGroupBox* fraDataLogTrigger = nullptr;
    std::array<QRadioButton*, 3> radioDataLogTrigger{};
    QGroupBox* fraDataLogRate = nullptr;
    QComboBox* cmbDataLogRate = nullptr;
    QLabel* lblDataLogRate = nullptr;
    QGroupBox* fraDataLogKnockCount = nullptr;
    QLabel* lblDataLogKnockCount = nullptr;
    QPushButton* cmdDataLogStartStop = nullptr;
    QLabel* lblDataLogStatus = nullptr;
    // Under the status: how many records of the recording were dropped
    // (hidden while none was).
    QLabel* lblDataLogDropped = nullptr;
    QTabBar* tbsDataLog = nullptr;
    std::array<QFrame*, DATALOG_GRIDS> fraDataLog{};
    std::array<LogRunView*, DATALOG_GRIDS> LogData{};
    QWidget* fraDataLogButtons = nullptr;
    QPushButton* cmdDataLogCopy = nullptr;
    QPushButton* cmdDataLogDeleteRows = nullptr;
    QPushButton* cmdDataLogPlot = nullptr;
    QPushButton* cmdDataLogSave = nullptr;
    QPushButton* cmdDataLogLoad = nullptr;
    QPushButton* cmdDataLogClose = nullptr;
    QPushButton* cmdDataLogTrim = nullptr;
    QPushButton* cmdDataLogAutotune = nullptr;
    QMenu* mnuPopupDataLogTab = nullptr;
    QAction* mnuPopupDataLogTabCopy = nullptr;
    QAction* mnuPopupDataLogTabSave = nullptr;
    QAction* mnuPopupDataLogTabClose = nullptr;
    QAction* mnuPopupDataLogTabPlot = nullptr;
    QTimer* tmrDataLog = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    // The state's changes shown.
    void ShowVariables(bool knockCounterReset);
    void ShowSettings();
    void ShowRuns();
    void ShowRecording();
    void ShowKnockCount();
    // The run buttons: enabled while a run is shown and no recording holds them.
    void EnableRunButtons();
    // Every control the recording lock holds, in its order.
    QList<QWidget*> LockedControls() const;

    std::array<QGridLayout*, 3> frameLayouts_{};
    bool locked_ = false;
};

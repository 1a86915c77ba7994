#pragma once
// The developer tab page "TEST ISV" (tab key "TEST ISV"), which the tab strip
// never shows: every 50 ms, while the ignition has been on for half a
// second, twelve live values of the stock LH 2.3 idle controller; a
// recording of them into a tab-separated text file the user chooses; and
// the load-signal scaling byte of the fuel image.
//
// The page stands on the live-page frame like the monitors: its list goes to
// the box at the first tick with the ignition settled and again after every
// ignition-off, so the values come back after the ignition was cycled. A
// recording writes a line at every tick, with "-" while no data comes; a
// line that cannot be written ends the recording and the user is told why.
// The scaling byte is edited whatever the ignition does; a stored byte
// outside 1..63 shows clamped and is not written until the user changes it.

#include "device/live_page_frame.h"
#include "monitor/test_isv.h"
#include "shared/tab_host.h"

#include <QWidget>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class UpDownControl;

inline constexpr int32_t TESTISV_TICK_MS = 50;
inline constexpr const char* TESTISV_SAVE_TITLE = "Save ISV test log";
inline constexpr const char* TESTISV_SAVE_FILTER = "Text files (*.txt)|*.txt";
inline constexpr const char* TESTISV_DEFAULT_FILE = "isvlog.txt";

class frmTabTestISV : public QWidget, public ITabForm {
    Q_OBJECT
public:
    frmTabTestISV();
    ~frmTabTestISV() override;

    // ---- ITabForm
    void OpenTab() override;
    void CloseTab() override;
    QWidget* Form() override { return this; }

    // ---- handlers
    void tmrTestMonitor_Timer();
    void cmdStartStopLogging_Click();
    void udLoadSignalScaling_Change();

    bool MonitoringConfigured() const { return frame_.MonitoringConfigured(); }
    bool Logging() const { return mLogging; }

    // ---- controls
    QWidget* picTab = nullptr;
    QTimer* tmrTestMonitor = nullptr;
    // lblRPM, lblISVPW, lblTargetRPM, lbl3D3E, lbl3F40, lblF705F706,
    // lblF701F702, lblF703F704, lbl39, lbl3637, lbl5A5B, lblThrottlePos.
    std::array<QLabel*, TESTISV_VALUES> lblValue{};
    QPushButton* cmdStartStopLogging = nullptr;
    QLabel* lblLoggingStatus = nullptr;
    UpDownControl* udLoadSignalScaling = nullptr;
    QLineEdit* txtLoadSignalScaling = nullptr;

private:
    void BuildControls();
    bool InitMonitoring();
    void InitLoadSignalScaling();
    void StartLogging();
    void StopLogging();

    LivePageFrame frame_;
    bool mLogging = false;
    TestISVLog mLogFile;
    // The file the user chose last, offered again.
    QString logPath_;
};

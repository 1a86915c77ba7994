#pragma once
// The "Fuel system monitor" tab page (tab key "Monitor"): every 100 ms, while
// the ignition has been on for half a second, one record of the fuel ECU's
// live values, decoded and shown: engine speed with its bar, air-flow or
// manifold-pressure signal and load, coolant temperature, injection pulse
// width and duty cycle, battery, air/fuel and equivalence ratio with their
// bar, throttle switches, flappy valve, CO pot, O2 sensor and correction,
// idle stabilizer, the two O2 adaptation values (with their reset) and the
// four aux inputs. Without data every value shows its "-" text.
//
// The page sends its live list at the first tick after every opening and
// whenever the ignition was off; its only command to the ECU is the O2
// adaptation reset, offered only while live data is on the screen.

#include "device/live_page_frame.h"
#include "monitor/fuel_monitor.h"
#include "shared/tab_host.h"

#include <QWidget>
#include <array>
#include <cstdint>

class MonitorIndicator;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

class frmTabMonitorFuel : public QWidget, public ITabForm {
    Q_OBJECT
public:
    frmTabMonitorFuel();
    ~frmTabMonitorFuel() override;

    // ---- ITabForm
    void OpenTab() override;
    void CloseTab() override;
    QWidget* Form() override { return this; }

    // ---- handlers
    // The monitor tick; also run once by OpenTab.
    void tmrMonitor_Timer();
    void cmdConfigAuxInputs_Click();
    void cmdO2AdaptReset_Click();

    bool MonitoringConfigured() const { return frame_.MonitoringConfigured(); }
    // Shows a decoded record (the tick's last step).
    void ShowView(const FuelMonitorView& view);

    // ---- controls
    QWidget* picTab = nullptr;
    QTimer* tmrMonitor = nullptr;
    // Frames 0 to 11 and 25 by their design index; the others stay empty.
    std::array<QGroupBox*, 26> frmMonitor{};
    QLabel* lblMonitorRPM = nullptr;
    QSlider* sldMonitorRPM = nullptr;
    QLabel* lblO2Sensor = nullptr;
    std::array<QLabel*, 2> lblMonitorCoolant{};
    QLabel* lblMonitorInjPW = nullptr;
    QLabel* lblMonitorInjDC = nullptr;
    QLabel* lblMonitorInjInterval = nullptr;
    QLabel* lblMonitorBatt = nullptr;
    QGroupBox* fraMAFSignal = nullptr;
    QLabel* lblMonitorMAF = nullptr;
    QLabel* lblMonitorMAFpercent = nullptr;
    QLabel* lblMonitorMAFVoltage = nullptr;
    QGroupBox* fraBaro = nullptr;
    QLabel* lblMuxBaro = nullptr;
    QGroupBox* fraAirTemp = nullptr;
    QLabel* lblMuxAirTempC = nullptr;
    QLabel* lblMuxAirTempF = nullptr;
    QLabel* lblMuxVref = nullptr;
    QLabel* lblMonitorAFR = nullptr;
    QLabel* lblMonitorEqR = nullptr;
    QSlider* sldMonitorAFR = nullptr;
    std::array<MonitorIndicator*, 3> lblMonitorThrottlePos{};
    MonitorIndicator* lblMonitorFlappyClosed = nullptr;
    MonitorIndicator* lblMonitorFlappyOpen = nullptr;
    QLabel* lblMonitorCOpot = nullptr;
    QLabel* lblMonitorCOpotPercent = nullptr;
    QLabel* lblMonitorO2 = nullptr;
    QLabel* lblMonitorIdleStabilizer = nullptr;
    std::array<QLabel*, 2> lblMonitorO2Adapt{};
    QPushButton* cmdO2AdaptReset = nullptr;
    std::array<QGroupBox*, MONITOR_AUX_INPUTS> frmAux{};
    std::array<QLabel*, MONITOR_AUX_INPUTS> lblAux{};
    QPushButton* cmdConfigAuxInputs = nullptr;

private:
    void BuildControls();
    // Builds and sends the list; true when the box took it.
    bool InitMonitoring();

    LivePageFrame frame_{LivePageFrame::Gating::IgnitionAndList};
};

#pragma once
// The "Ignition system monitor" tab page (tab key "MonitorEZK"): every 100
// ms, while the ignition has been on for half a second, one record of the
// ignition ECU's live values, decoded and shown: engine speed with its bar,
// ignition advance, load, coding plug, throttle switches, coolant
// temperature, the knock count (with its sound and reset), air/fuel and
// equivalence ratio, gearbox type and gear selector, battery, the knock
// retard of each cylinder, seven fault lamps and the four aux inputs. Without
// data every value shows its "-" text and every lamp is off.
//
// An EZF image has a layout of its own (IgnMonitor_DecodeEZF): speed and
// advance from the measured period and delay, the vacuum in the load frame,
// the intake air temperature, read only while the box reports the ignition
// on at that tick; the EZK-only values show "-" and the lamps stay off.
//
// The knock count starts at 0 at every opening; each time the page sends its
// list it takes the ECU's counter of the first record that comes as its
// base, so knocks from before, and a counter that could not be read, add
// nothing.

#include "device/live_page_frame.h"
#include "monitor/ign_monitor.h"
#include "shared/knock_counter_display.h"
#include "shared/tab_host.h"

#include <QWidget>
#include <array>
#include <cstdint>

class MonitorFaultLamp;
class MonitorIndicator;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

class frmTabMonitorIgn : public QWidget, public ITabForm {
    Q_OBJECT
public:
    frmTabMonitorIgn();
    ~frmTabMonitorIgn() override;

    // ---- ITabForm
    void OpenTab() override;
    void CloseTab() override;
    QWidget* Form() override { return this; }

    // ---- handlers
    // The monitor tick; also run once by OpenTab.
    void tmrMonitorEZK_Timer();
    void cmdMonitorEZKKnockCountReset_Click();
    void cmdConfigAuxInputs_Click();

    bool MonitoringConfigured() const { return frame_.MonitoringConfigured(); }
    const KnockCounterDisplay& KnockCounter() const { return mKnockCounter; }
    // Shows a decoded record (the tick's last step).
    void ShowView(const IgnMonitorView& view);

    // ---- controls
    QWidget* picTab = nullptr;
    QTimer* tmrMonitorEZK = nullptr;
    QLabel* lblMonitorEZKRPM = nullptr;
    QSlider* sldMonitorEZKRPM = nullptr;
    QLabel* lblMonitorEZKIgnAdv = nullptr;
    QLabel* lblMonitorEZKLoad = nullptr;
    std::array<MonitorIndicator*, 3> lblMonitorEZKCoding{};
    std::array<MonitorIndicator*, 3> lblMonitorEZKThrottlePos{};
    QLabel* lblMonitorEZKCoolantC = nullptr;
    QLabel* lblMonitorEZKCoolantF = nullptr;
    QLabel* lblMonitorEZKKnockCount = nullptr;
    QPushButton* cmdMonitorEZKKnockCountReset = nullptr;
    QLabel* lblMonitorEZKAFR = nullptr;
    QLabel* lblMonitorEZKEqR = nullptr;
    std::array<MonitorFaultLamp*, IGN_MONITOR_FAULT_LAMPS> shpEZKFault{};
    std::array<QLabel*, IGN_MONITOR_FAULT_LAMPS> lblFaultEZKDescription{};
    std::array<MonitorIndicator*, 2> lblMonitorEZKTransmissionType{};
    std::array<MonitorIndicator*, 2> lblMonitorEZKGearSelector{};
    QLabel* lblMonitorEZKBatt = nullptr;
    std::array<QLabel*, IGN_MONITOR_CYLINDERS> lblMonitorEZKKnockRetard{};
    QLabel* lblMonitorEZFAirTempF = nullptr;
    QLabel* lblMonitorEZFAirTempC = nullptr;
    std::array<QGroupBox*, MONITOR_AUX_INPUTS> frmAuxEZK{};
    std::array<QLabel*, MONITOR_AUX_INPUTS> lblAuxEZK{};
    QPushButton* cmdConfigAuxInputs = nullptr;
    QLabel* lblMonitorEZKRevWarning = nullptr;

private:
    void BuildControls();
    // Builds and sends the list; true when the box took it.
    bool InitMonitoring();

    // The page gates none of its controls: the knock-count reset and the aux
    // configuration work whatever the ignition does.
    LivePageFrame frame_;
    KnockCounterDisplay mKnockCounter;
};

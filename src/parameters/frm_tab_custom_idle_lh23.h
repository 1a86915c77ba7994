#pragma once
// The "Idle control" tab page of an LH 2.3 fuel image that carries the
// enhanced idle controller: its parameters by controller version, the
// upgrade of its code, a live monitor of the controller every 50 ms, and the
// feed-forward auto-calibration.
//
// Every parameter is one byte of Module1_FuelEPROM at a fixed address; a
// change goes at once into the image and, through live update, into the
// running ECU. The page frame (loading without writing, the ignition gate, a
// failed write told once) is ParameterPage's; the page has no 1000 ms check:
// its 50 ms monitor tick takes the gate's decision (Gate().Begin), whether or
// not live data can be read. The upgrade and the calibration rewrite the
// running ECU's settings, so both are gated like every other writing control.
// An image that is not in the stock LH 2.3 layout takes no edit: its controls
// stay disabled.

#include "parameters/custom_idle_parameters.h"
#include "parameters/idle_monitor.h"
#include "parameters/parameter_page.h"

#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QGridLayout;

inline constexpr int32_t CUSTOMIDLE_MONITOR_INTERVAL_MS = 50;

class frmTabCustomIdleLH23 : public ParameterPage {
    Q_OBJECT
public:
    frmTabCustomIdleLH23();
    ~frmTabCustomIdleLH23() override;

    // ---- ITabForm (the frame's, with the monitor)
    void OpenTab() override;
    void CloseTab() override;

    // ---- loaders (run by OpenTab; they write nothing)
    void InitVersion();
    void InitTargetSpeed();
    void InitAirConComp();
    void InitProportional();
    void InitIntegrator();
    void InitDerivative();
    void InitFeedForward();

    // ---- handlers
    void udTargetIdleSpeed_Change(int Index);
    void udInitialRpmIncrease_Change();
    void udTargetRpmChangeRate_Change();
    void udHysteresis_Change();
    void udAirConComp_Change();
    void udProportionalRateUp_Change();
    void udProportionalRateDown_Change();
    void udProportionalLimit_Change();
    void udIntegratorAdjRatePos_Change();
    void udIntegratorAdjRateNeg_Change();
    void udIntegratorMin_Change();
    void udIntegratorMax_Change();
    void udIntegratorActiveBand_Change();
    void udDerivativeThreshold_Change();
    void udDerivativeRate_Change();
    void udDerivativeDecayRate_Change();
    void udFeedForward_Change(int Index);
    void udAirConCompFF_Change();
    void udGearCompFF_Change();
    void cmdUpgradeSoftware_Click();
    void cmdCalibrateFeedForward_Click();
    // The monitor tick: the ignition gate, then one record shown.
    void tmrMonitor_Timer();

    int32_t GetFeedForwardRPM(int32_t i) const;
    bool MonitoringConfigured() const;

    // ---- controls
    QLabel* lblFixedISVWarning = nullptr;

    QGroupBox* fraTargetIdleSpeed = nullptr;
    std::array<QLineEdit*, CUSTOMIDLE_TARGET_SPEEDS> txtTargetIdleSpeed{};
    std::array<UpDownControl*, CUSTOMIDLE_TARGET_SPEEDS> udTargetIdleSpeed{};
    QLineEdit* txtInitialRpmIncrease = nullptr;
    UpDownControl* udInitialRpmIncrease = nullptr;
    QLineEdit* txtTargetRpmChangeRate = nullptr;
    UpDownControl* udTargetRpmChangeRate = nullptr;
    QLineEdit* txtAirConComp = nullptr;
    UpDownControl* udAirConComp = nullptr;
    QLineEdit* txtHysteresis = nullptr;
    UpDownControl* udHysteresis = nullptr;

    QGroupBox* fraProportional = nullptr;
    QLineEdit* txtProportionalRateUp = nullptr;
    UpDownControl* udProportionalRateUp = nullptr;
    QLineEdit* txtProportionalRateDown = nullptr;
    UpDownControl* udProportionalRateDown = nullptr;
    QLabel* lblProportionalLimit = nullptr;  // "Max value:", shown with the frame
    QLineEdit* txtProportionalLimit = nullptr;
    UpDownControl* udProportionalLimit = nullptr;

    QGroupBox* fraIntegrator = nullptr;
    QLineEdit* txtIntegratorAdjRatePos = nullptr;
    UpDownControl* udIntegratorAdjRatePos = nullptr;
    QLineEdit* txtIntegratorAdjRateNeg = nullptr;
    UpDownControl* udIntegratorAdjRateNeg = nullptr;
    QLineEdit* txtIntegratorMin = nullptr;
    UpDownControl* udIntegratorMin = nullptr;
    QLineEdit* txtIntegratorMax = nullptr;
    UpDownControl* udIntegratorMax = nullptr;
    QLineEdit* txtIntegratorActiveBand = nullptr;
    UpDownControl* udIntegratorActiveBand = nullptr;

    QGroupBox* fraDerivative = nullptr;
    QLineEdit* txtDerivativeThreshold = nullptr;
    UpDownControl* udDerivativeThreshold = nullptr;
    QLineEdit* txtDerivativeRate = nullptr;
    UpDownControl* udDerivativeRate = nullptr;
    QLineEdit* txtDerivativeDecayRate = nullptr;
    UpDownControl* udDerivativeDecayRate = nullptr;

    QGroupBox* fraFeedForward = nullptr;
    std::array<QLabel*, CUSTOMIDLE_FF_POINTS> lblFeedForward{};
    std::array<QLineEdit*, CUSTOMIDLE_FF_POINTS> txtFeedForward{};
    std::array<UpDownControl*, CUSTOMIDLE_FF_POINTS> udFeedForward{};
    QLineEdit* txtAirConCompFF = nullptr;
    UpDownControl* udAirConCompFF = nullptr;
    QLabel* lblGearCompFF1 = nullptr;
    QLineEdit* txtGearCompFF = nullptr;
    UpDownControl* udGearCompFF = nullptr;
    QLabel* lblGearCompFF2 = nullptr;
    QPushButton* cmdCalibrateFeedForward = nullptr;

    QGroupBox* fraSoftwareVersion = nullptr;
    QLabel* lblSoftwareVersion = nullptr;
    QPushButton* cmdUpgradeSoftware = nullptr;

    QGroupBox* fraLiveData = nullptr;
    QLabel* lblRPM = nullptr;
    QLabel* lblISVPW = nullptr;
    QLabel* lblTargetRPM = nullptr;
    QLabel* lblProportionalContribution = nullptr;
    QLabel* lblIntegratorContribution = nullptr;
    QLabel* lblFeedForwardContribution = nullptr;
    QLabel* lblDerivativeContribution = nullptr;
    QLabel* lblAirTempContribution = nullptr;
    QGroupBox* fraAFR = nullptr;
    QLabel* lblAFR = nullptr;
    QGroupBox* fraO2 = nullptr;
    QLabel* lblO2 = nullptr;

    QTimer* tmrMonitor = nullptr;

protected:
    void LoadControls() override;
    QList<QWidget*> GateControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTargetSpeed(QWidget* parent);
    void BuildControllerTerms(QWidget* parent);
    void BuildFeedForward(QWidget* parent);
    void BuildVersion(QWidget* parent);
    void BuildLiveData(QWidget* parent);
    // The live data beside the parameter columns when the page has the room
    // for all three, else under the target speeds, so that no frame is cut
    // at the window's right edge.
    void FitColumns();
    void ShowView(const IdleMonitorView& view);
    // Writes a parameter byte from a change handler (not while the page is filled).
    void Save(int32_t address, int32_t value);
    // The parameters of the fuel image as it stands (a load replaces the image).
    CustomIdleParameters Params() const;

    int32_t mHysteresisAddress = CUSTOMIDLE_HYSTERESIS;
    ParamSpinRow rowProportionalLimit_, rowGearCompFF_;
    QGridLayout* columns_ = nullptr;
    QVBoxLayout* left_ = nullptr;
    QLayout* middle_ = nullptr;
    QLayout* live_ = nullptr;
    bool liveBeside_ = true;
};

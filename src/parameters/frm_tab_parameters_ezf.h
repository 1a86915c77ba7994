#pragma once
// The "Ignition parameters" tab page of an EZF ignition image (tab key
// "ParametersEZF"): the calibration of the EZF's vacuum sensor for the
// altitude the car is used at, measured on aux input 3 with the box or set by
// hand; the high-load cruise threshold; the advance change interval and step.
//
// Every change goes at once into Module1_IgnitionEPROM; the page frame
// (loading without writing, the ignition gate, a failed write told once) is
// ParameterPage's, the values and writes EZFIgnitionParameters'. The altitude
// is the program's setting: changing it shows the calibration's voltage anew
// and writes nothing to the image; closing the page stores it. A successful
// measurement writes its calibration every time, also when it equals the one
// shown, and the threshold's vacuum follows every change of the calibration.

#include "parameters/ezf_ignition_parameters.h"
#include "parameters/parameter_page.h"

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmTabParametersEZF : public ParameterPage {
    Q_OBJECT
public:
    frmTabParametersEZF();
    ~frmTabParametersEZF() override;

    void CloseTab() override;

    // ---- handlers
    void udVacSensorCal_Change();
    void udVacSensorAltitude_Change();
    void cmdVacSensorCal_Click();
    void udHighLoadCruiseThreshold_Change();
    void udEZFAdvChangeInterval_Change();
    void udEZFAdvChangeStep_Change();

    // ---- controls
    QGroupBox* fraVacSensorCal = nullptr;
    UpDownControl* udVacSensorAltitude = nullptr;
    std::array<QLineEdit*, 2> txtVacSensorAltitude{};  // feet, metres
    QLineEdit* txtVacSensorCal = nullptr;
    UpDownControl* udVacSensorCal = nullptr;
    QLabel* lblVacSensorCalByte = nullptr;
    QPushButton* cmdVacSensorCal = nullptr;

    QGroupBox* fraHighLoad = nullptr;
    QLineEdit* txtHighLoadCruiseThreshold = nullptr;
    UpDownControl* udHighLoadCruiseThreshold = nullptr;

    QGroupBox* fraTransient = nullptr;
    QLineEdit* txtEZFAdvChangeInterval = nullptr;
    UpDownControl* udEZFAdvChangeInterval = nullptr;
    QLineEdit* txtEZFAdvChangeStep = nullptr;
    UpDownControl* udEZFAdvChangeStep = nullptr;

protected:
    void LoadControls() override;
    QList<QWidget*> GateControls() override;

private:
    // The parameters of the ignition image as it stands (a load replaces the image).
    EZFIgnitionParameters Params() const;
    int16_t Altitude() const;
    void ShowCalibration();
    void ShowThreshold();

    ParamSpinRow rowCalibration_, rowThreshold_, rowInterval_, rowStep_;
    // The image has every address the calibration is written to.
    bool calibrationAvailable_ = true;
};

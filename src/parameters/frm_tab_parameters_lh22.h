#pragma once
// The "Fuel parameters" tab page of an LH 2.2 fuel image (tab key
// "ParametersLH22"): the fuel cut-off speed, the injector size (a preset or
// a custom size, which also sets the cranking pulse width and the injector
// correction table that suit it), the cranking pulse width on a warm engine,
// the injector opening time, 2:1 pulsing and the oxygen-sensor loop.
//
// Every change goes at once into Module1_FuelEPROM; the page frame (loading
// without writing, the ignition gate, a failed write told once) is
// ParameterPage's, the values and writes LH22FuelParameters'. Values stored
// outside a spinner's range show clamped and stay in the image until the user
// changes that spinner; a control whose address-table entries the image
// lacks is disabled.

#include "parameters/lh22_fuel_parameters.h"
#include "parameters/parameter_page.h"
#include "shared/option_group.h"

#include <array>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class frmTabParametersLH22 : public ParameterPage {
    Q_OBJECT
public:
    frmTabParametersLH22();
    ~frmTabParametersLH22() override;

    // ---- loaders (run by OpenTab; they write nothing)
    void GUI_ParametersLH22_InitRevLimiter();
    void GUI_ParametersLH22_InitInjector();

    // ---- handlers
    void udLH22RevLimiter_Change();
    void radioInjectorSizeLH22_Click(int Index);
    void udInjectorSizeLH22Custom_Change();
    void udCrankingPWLH22_Change();
    void udInjectorOpeningTimeLH22_Change();
    void radioLH22O2Enable_Click(int Index);
    void chkEnable21PulsingLH22_Click();

    // ---- controls
    QGroupBox* fraRevLimiter = nullptr;
    QLineEdit* txtLH22RevLimiter = nullptr;
    UpDownControl* udLH22RevLimiter = nullptr;
    QLabel* lblLH22RevLimiterByte = nullptr;

    QGroupBox* fraInjectors = nullptr;
    std::array<QAbstractButton*, 5> radioInjectorSizeLH22{};
    QLabel* lblInjectorSizeLH22Custom = nullptr;
    QLineEdit* txtInjectorSizeLH22Custom = nullptr;
    UpDownControl* udInjectorSizeLH22Custom = nullptr;
    QLabel* lblInjectorSizeLH22CustomByte = nullptr;
    QLineEdit* txtCrankingPWLH22 = nullptr;
    UpDownControl* udCrankingPWLH22 = nullptr;
    QLabel* lblCrankingPWLH22 = nullptr;
    QLineEdit* txtInjectorOpeningTimeLH22 = nullptr;
    UpDownControl* udInjectorOpeningTimeLH22 = nullptr;
    QLabel* lblInjOpeningTimeLH22 = nullptr;
    QCheckBox* chkEnable21PulsingLH22 = nullptr;

    QGroupBox* fraO2 = nullptr;
    std::array<QAbstractButton*, 2> radioLH22O2Enable{};

    OptionGroup optInjectorSizeLH22, optLH22O2Enable;

protected:
    void LoadControls() override;
    QList<QWidget*> GateControls() override;

private:
    // The parameters of the fuel image as it stands (a load replaces the image).
    LH22FuelParameters Params() const;

    ParamSpinRow rowRevLimiter_, rowInjectorSizeCustom_, rowCranking_, rowOpeningTime_;
    // The injector size can be stored: its entries (and those the size sets) exist.
    bool injectorSizeEditable_ = true;
};

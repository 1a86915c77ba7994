#pragma once
// The "Fuel parameters" tab page of an LH 2.3 fuel image: rev limiter and
// 2:1 pulsing, injectors and cranking, deceleration cut-off, flappy valve,
// coding plug and O2 sensor, idle speed with the fixed idle air valve and the
// idle-controller switch, the idle valve's share of the TPS signal, and the
// acceleration and inverse deceleration enrichments.
//
// Every change goes at once into Module1_FuelEPROM and, through live update,
// into the running ECU; there is no apply step. The page frame (loading
// without writing, the ignition gate, a failed write told once) is
// ParameterPage's; the values and writes are LH23FuelParameters'.
//
// Controls the image cannot take are disabled when the page opens: those
// whose address-table entry the image lacks, the code switches on an image
// not in the stock code layout, the CO pot and the adaptation where the
// image's revision fixes them, and the inverse deceleration enrichment on an
// image without its code.

#include "parameters/lh23_fuel_parameters.h"
#include "parameters/parameter_page.h"
#include "shared/option_group.h"

#include <array>
#include <cstdint>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmTabParametersLH23 : public ParameterPage {
    Q_OBJECT
public:
    frmTabParametersLH23();
    ~frmTabParametersLH23() override;

    // ---- loaders (run by OpenTab; they write nothing)
    void InitRevLimiter();
    void InitInjector();
    void InitFlappy();
    void InitCodingPlug();
    void InitIdleSpeed();
    void InitIdleControllerTypeDisplay();
    void InitAccEnrich();

    // ---- handlers
    void udRevLimiter_Change();
    void udRevLimiterCancel_Change();
    void ud21PulsingRPM_Change();
    void chkEnableDecelCutoff_Click();
    void radioInjectorSize_Click(int Index);
    void udInjectorSizeCustom_Change();
    void udCrankingPW_Change();
    void udInjectorOpeningTime_Change();
    void udFlappyOpenRPM_Change();
    void udFlappyCloseRPM_Change();
    void udFlappyLoadThreshold_Change();
    void radioCodingPlugO2_Click(int Index);
    void radioCOpotEnable_Click(int Index);
    void radioO2AdaptEnable_Click(int Index);
    void radioO2_Click(int Index);
    void cmdO2AdaptReset_Click(int Index);
    void radioIdleSpeed_Click(int Index);
    void chkDefeatISV_Click();
    void udFixedISV_Change();
    // Any character typed into the fixed idle-valve box asks for a new
    // percentage; the character itself is discarded (KeyAscii becomes 0).
    void txtFixedISV_KeyPress(int16_t& KeyAscii);
    void cmdChangeIdleController_Click();
    void udISVTPSZeroPoint_Change();
    void udISVTPSRate_Change();
    void udAccEnrichZeroOffset_Change();
    void udAccEnrichScaling_Change(int Index);
    void udAccEnrichDecay_Change();
    void udIDEDuration_Change();
    void udIDEAmount_Change(int Index);

    // ---- controls
    QGroupBox* fraRevLimiter = nullptr;
    QLineEdit* txtRevLimiter = nullptr;
    UpDownControl* udRevLimiter = nullptr;
    QLabel* lblRevLimiterByte = nullptr;
    QLabel* lblRevLimiterCancel = nullptr;
    QLineEdit* txtRevLimiterCancel = nullptr;
    UpDownControl* udRevLimiterCancel = nullptr;
    QLabel* lblRevLimiterCancelByte = nullptr;

    QGroupBox* fraInjectors = nullptr;
    std::array<QAbstractButton*, 6> radioInjectorSize{};
    QLabel* lblInjectorSizeCustom = nullptr;
    QLineEdit* txtInjectorSizeCustom = nullptr;
    UpDownControl* udInjectorSizeCustom = nullptr;
    QLabel* lblInjectorSizeCustomByte = nullptr;
    QLineEdit* txtInjectorOpeningTime = nullptr;
    UpDownControl* udInjectorOpeningTime = nullptr;
    QLineEdit* txt21PulsingRPM = nullptr;
    UpDownControl* ud21PulsingRPM = nullptr;
    QLabel* lbl21PulsingRPMByte = nullptr;
    QLineEdit* txtCrankingPW = nullptr;
    UpDownControl* udCrankingPW = nullptr;
    QLabel* lblCrankingPW = nullptr;
    QCheckBox* chkEnableDecelCutoff = nullptr;

    QGroupBox* fraFlappy = nullptr;
    QLineEdit* txtFlappyOpenRPM = nullptr;
    UpDownControl* udFlappyOpenRPM = nullptr;
    QLabel* lblFlappyOpenRPMByte = nullptr;
    QLineEdit* txtFlappyCloseRPM = nullptr;
    UpDownControl* udFlappyCloseRPM = nullptr;
    QLabel* lblFlappyCloseRPMByte = nullptr;
    QLineEdit* txtFlappyLoadThreshold = nullptr;
    UpDownControl* udFlappyLoadThreshold = nullptr;

    QGroupBox* fraCodingPlug = nullptr;
    std::array<QAbstractButton*, 3> radioCodingPlugO2{};
    QGroupBox* fraCOpot = nullptr;
    std::array<QAbstractButton*, 2> radioCOpotEnable{};
    QGroupBox* fraO2 = nullptr;
    std::array<QAbstractButton*, 3> radioO2{};
    QGroupBox* fraO2Adapt = nullptr;
    std::array<QAbstractButton*, 2> radioO2AdaptEnable{};
    std::array<QPushButton*, 1> cmdO2AdaptReset{};

    QGroupBox* fraIdleSpeed = nullptr;
    std::array<QAbstractButton*, 2> radioIdleSpeed{};
    QCheckBox* chkDefeatISV = nullptr;
    QLineEdit* txtFixedISV = nullptr;
    UpDownControl* udFixedISV = nullptr;
    QLabel* lblIdleControllerType = nullptr;
    QPushButton* cmdChangeIdleController = nullptr;

    QGroupBox* fraISVTPSCompensation = nullptr;
    QLineEdit* txtISVTPSZeroPoint = nullptr;
    UpDownControl* udISVTPSZeroPoint = nullptr;
    QLineEdit* txtISVTPSRate = nullptr;
    UpDownControl* udISVTPSRate = nullptr;

    QGroupBox* fraAccEnrich = nullptr;
    QLineEdit* txtAccEnrichZeroOffset = nullptr;
    UpDownControl* udAccEnrichZeroOffset = nullptr;
    std::array<QLineEdit*, 4> txtAccEnrichScaling{};
    std::array<UpDownControl*, 4> udAccEnrichScaling{};
    QLineEdit* txtAccEnrichDecay = nullptr;
    UpDownControl* udAccEnrichDecay = nullptr;

    QGroupBox* fraIDE = nullptr;
    QLineEdit* txtIDEDuration = nullptr;
    UpDownControl* udIDEDuration = nullptr;
    std::array<QLineEdit*, 10> txtIDEAmount{};
    std::array<UpDownControl*, 10> udIDEAmount{};

    OptionGroup optInjectorSize, optCodingPlugO2, optCOpotEnable, optO2, optO2AdaptEnable, optIdleSpeed;

protected:
    void LoadControls() override;
    QList<QWidget*> GateControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildRevLimiter(QWidget* parent);
    void BuildInjectors(QWidget* parent);
    void BuildFlappy(QWidget* parent);
    void BuildCodingPlug(QWidget* parent);
    void BuildIdle(QWidget* parent);
    void BuildEnrichment(QWidget* parent);
    void InitISVTPSCompensation();
    void InitIDE();
    void SaveFlappy();
    // The parameters of the fuel image as it stands (a load replaces the image).
    LH23FuelParameters Params() const;

    // Rows whose caption, text and arrows are enabled and disabled together.
    ParamSpinRow rowRevLimiter_, rowRevLimiterCancel_, rowInjectorSizeCustom_, rowOpeningTime_, rowPulsing_,
        rowCranking_, rowFlappyOpen_, rowFlappyClose_, rowFlappyThreshold_, rowISVTPSZero_, rowISVTPSRate_, rowAccBase_,
        rowAccSustain_, rowIDEDuration_;
    std::array<ParamSpinRow, 4> rowAccWidth_;
    std::array<ParamSpinRow, 10> rowIDEAmount_;
    QLabel* lblAccEnrichScaling_ = nullptr;
    QLabel* lblIDEAmount_ = nullptr;
    // The injector size options the image can take (its size entries exist).
    bool injectorSizeEditable_ = true;
    // While a size change is being written: the one change of the running
    // ECU that the cranking width it proposes joins, and whether that width
    // went in.
    EPROMCodeChange* injectorChange_ = nullptr;
    bool injectorCrankingWritten_ = true;
};

#pragma once
// The "Ignition parameters" tab page of an EZK ignition image: knock control,
// transient retard, the retard while an automatic transmission shifts, the
// cruise map at wide-open throttle, the scale of the engine-load axis (shared
// with the fuel image) and the coding-plug override.
//
// Every change goes at once into Module1_IgnitionEPROM and, through live
// update, into the running ECU; only the load-axis scale waits for Apply,
// because it changes both images (and, when asked, recalculates the three
// cruise ignition maps) as one operation of the image model. The page frame
// (loading without writing, the ignition gate, a failed write told once) is
// ParameterPage's; the values and writes are EZKIgnitionParameters'.
//
// Controls the image cannot take are disabled when the page opens: those
// whose address-table entry the image lacks, the settings at fixed places in
// the program on an image not in the stock code layout, the full-throttle
// option when its byte holds neither known value, and the load-axis scale
// while no fuel image can take it (the page says why).

#include "parameters/ezk_ignition_parameters.h"
#include "parameters/parameter_page.h"
#include "shared/option_group.h"

#include <array>
#include <cstdint>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Texts of the load-axis scale group.
inline constexpr const char* EZKPARAM_MSG_CONFIRM_APPLY = "Are you sure you want to apply this change?";
inline constexpr const char* EZKPARAM_MSG_NO_FUEL_IMAGE =
    "You must load a fuel injection (LH) EPROM in order to be able to change this setting.";
inline constexpr const char* EZKPARAM_MSG_FUEL_WITHOUT_TABLE =
    "The loaded fuel injection (LH) EPROM has no address table, so it has no place for this setting and it cannot "
    "be changed here.";
inline constexpr const char* EZKPARAM_MSG_NO_EZK_IMAGE =
    "An ignition (EZK) EPROM must be loaded in order to be able to change this setting.";
inline constexpr const char* EZKPARAM_MSG_NO_RATIO =
    " The ignition (EZK) EPROM's present setting reads 0%, so its ignition maps cannot be recalculated for a new "
    "setting; Apply sets the chosen value in both EPROMs.";
// A failed apply: this, then what the change left (both images and PEMs as
// they were, or the PEMs that may hold part of it), then, only when nothing
// is left of it, the advice to try again (CODECHANGE_MSG_TRY_AGAIN).
inline constexpr const char* EZKPARAM_MSG_APPLY_FAILED =
    "The change could not be applied: the Brightmoor device did not confirm a write to the running ECU.";

class frmTabParametersEZK : public ParameterPage {
    Q_OBJECT
public:
    frmTabParametersEZK();
    ~frmTabParametersEZK() override;

    // The percentage a load-signal scaling value stands for (22 = 100 %).
    int32_t LoadSignalScalingByte2Percentage(uint8_t value) const;

    // ---- loaders (run by OpenTab; they write nothing)
    void InitKnockControl();
    void InitTransientConditions();
    void InitTransmissionProtection();
    void InitLoadSignalScaling();
    void InitCodingPlugOverride();

    // ---- handlers
    void udKnockRetardStepSize_Change();
    void udKnockRecoveryTime_Change();
    void udThrottleOpenedRetard_Change(int Index);
    void udLoadIncreasedRetard_Change();
    void udAdvanceIncreaseRate_Change();
    void udTransProtRetard_Change();
    void udTransProtDurUpshift_Change();
    void udTransProtDurDownshift_Change();
    void chkEZKIgnoreWOT_Click();
    void udLoadSignalScaling_Change();
    void cmdChangeLoadSignalScaling_Click();
    void radioCodingPlugOverride_Click(int Index);

    // ---- controls
    QGroupBox* fraKnockControl = nullptr;
    QLineEdit* txtKnockRetardStepSize = nullptr;
    UpDownControl* udKnockRetardStepSize = nullptr;
    QLineEdit* txtKnockRecoveryTime = nullptr;
    UpDownControl* udKnockRecoveryTime = nullptr;

    QGroupBox* fraTransientConditions = nullptr;
    std::array<QLineEdit*, 2> txtThrottleOpenedRetard{};
    std::array<UpDownControl*, 2> udThrottleOpenedRetard{};
    QLineEdit* txtLoadIncreasedRetard = nullptr;
    UpDownControl* udLoadIncreasedRetard = nullptr;
    QLineEdit* txtAdvanceIncreaseRate = nullptr;
    UpDownControl* udAdvanceIncreaseRate = nullptr;
    QLineEdit* txtTransProtRetard = nullptr;
    UpDownControl* udTransProtRetard = nullptr;
    QLineEdit* txtTransProtDurUpshift = nullptr;
    UpDownControl* udTransProtDurUpshift = nullptr;
    QLineEdit* txtTransProtDurDownshift = nullptr;
    UpDownControl* udTransProtDurDownshift = nullptr;

    QCheckBox* chkEZKIgnoreWOT = nullptr;

    QGroupBox* fraLoadSignalScaling = nullptr;
    QLabel* lblLoadSignalScalingCurrent = nullptr;
    QLineEdit* txtLoadSignalScaling = nullptr;
    UpDownControl* udLoadSignalScaling = nullptr;
    QPushButton* cmdChangeLoadSignalScaling = nullptr;
    QLabel* lblLoadSignalScalingHelp = nullptr;

    QGroupBox* fraCodingPlugOverride = nullptr;
    std::array<QAbstractButton*, EZKPARAM_CODING_PLUG_OPTIONS> radioCodingPlugOverride{};
    OptionGroup optCodingPlugOverride;

protected:
    void LoadControls() override;
    QList<QWidget*> GateControls() override;

private:
    void BuildKnockControl(QWidget* parent);
    void BuildTransientConditions(QWidget* parent);
    void BuildLoadSignalScaling(QWidget* parent);
    void BuildCodingPlugOverride(QWidget* parent);
    // The parameters of the ignition image as it stands (a load replaces the image).
    EZKIgnitionParameters Params() const;
    // The help text in red (a warning) or in the window-text colour.
    void ShowScalingHelp(const QString& text, bool warning);

    ParamSpinRow rowKnockStep_, rowKnockRecovery_, rowLoadRetard_, rowAdvanceRate_, rowShiftRetard_, rowUpshift_,
        rowDownshift_;
    std::array<ParamSpinRow, 2> rowThrottleRetard_;
};

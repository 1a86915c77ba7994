/*
 * Shows and edits the vacuum sensor calibration, the high load threshold and the advance change
 * settings of the ignition image. LoadControls fills the spinners, and their change handlers set
 * the texts and write to the image unless the page is being filled. The displays form a chain: the
 * calibration voltage depends on the altitude, and the threshold's vacuum depends on the
 * calibration in the image, so a change must be passed on in that order. The altitude itself is
 * kept in the program's settings, not in the image.
 */
#include "parameters/frm_tab_parameters_ezf.h"

#include "device/aux_inputs.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "shared/services.h"
#include "shared/up_down_control.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmTabParametersEZF::frmTabParametersEZF()
    : ParameterPage(QStringLiteral("frmTabParametersEZF"), QStringLiteral("ParametersEZF")) {
    QWidget* page = Content();

    fraVacSensorCal =
        ParamPage_Frame(page, QStringLiteral("fraVacSensorCal"), QStringLiteral("Vacuum sensor calibration"));
    QGridLayout* cal = ParamPage_Grid(fraVacSensorCal);
    // The altitude in feet beside its arrows, in metres below.
    const ParamSpinRow altitude =
        ParamPage_SpinRow(*cal, 0, QStringLiteral("Current altitude (above sea level):"),
                          QStringLiteral("txtVacSensorAltitude_0"), QStringLiteral("udVacSensorAltitude"),
                          EZFIgnitionParameters::ALTITUDE, QStringLiteral("ft"));
    udVacSensorAltitude = altitude.ud;
    txtVacSensorAltitude[0] = altitude.text;
    txtVacSensorAltitude[1] = ParamPage_ValueBox(fraVacSensorCal, QStringLiteral("txtVacSensorAltitude_1"));
    txtVacSensorAltitude[1]->setFixedWidth(altitude.text->width());
    // Both boxes show one altitude, so the arrow keys in the metres box drive the same spinner,
    // which counts in feet.
    ParamPage_ArrowKeys(txtVacSensorAltitude[1], udVacSensorAltitude);
    auto* metres = new QLabel(QStringLiteral("m"), fraVacSensorCal);
    metres->setObjectName(QStringLiteral("lblVacSensorAltitudeMetres"));
    cal->addWidget(txtVacSensorAltitude[1], 1, 1);
    cal->addWidget(metres, 1, 3);
    // The row is kept besides the two control pointers because LoadControls later makes it
    // available or not as a whole.
    rowCalibration_ =
        ParamPage_SpinRow(*cal, 2,
                          QStringLiteral("Vacuum sensor voltage at atmospheric pressure at specified altitude:"),
                          QStringLiteral("txtVacSensorCal"), QStringLiteral("udVacSensorCal"),
                          EZFIgnitionParameters::CALIBRATION, QStringLiteral("V"))
            .Bind(txtVacSensorCal, udVacSensorCal);
    cmdVacSensorCal = new QPushButton(QStringLiteral("Measure now on aux 3"), fraVacSensorCal);
    cmdVacSensorCal->setObjectName(QStringLiteral("cmdVacSensorCal"));
    cal->addWidget(cmdVacSensorCal, 3, 0, 1, 4, Qt::AlignLeft);
    lblVacSensorCalByte = ParamPage_HiddenLabel(fraVacSensorCal, QStringLiteral("lblVacSensorCalByte"));
    OnChange(udVacSensorAltitude, [this] { udVacSensorAltitude_Change(); });
    OnChange(udVacSensorCal, [this] { udVacSensorCal_Change(); });
    OnClick(cmdVacSensorCal, [this] { cmdVacSensorCal_Click(); });

    fraHighLoad = ParamPage_Frame(page, QStringLiteral("fraHighLoad"), QStringLiteral("High load threshold"));
    QGridLayout* high = ParamPage_Grid(fraHighLoad);
    rowThreshold_ = ParamPage_SpinRow(*high, 0, QStringLiteral("Vacuum threshold (inHg):"),
                                      QStringLiteral("txtHighLoadCruiseThreshold"),
                                      QStringLiteral("udHighLoadCruiseThreshold"), EZFIgnitionParameters::THRESHOLD)
                        .Bind(txtHighLoadCruiseThreshold, udHighLoadCruiseThreshold);
    high->addWidget(ParamPage_Label(fraHighLoad, QStringLiteral("lblHighLoadCruiseThresholdNote"),
                                    QStringLiteral("At cruise air temperature compensation is applied only if vacuum "
                                                   "is below this threshold"),
                                    true),
                    1, 0, 1, 4);
    OnChange(udHighLoadCruiseThreshold, [this] { udHighLoadCruiseThreshold_Change(); });

    fraTransient = ParamPage_Frame(page, QStringLiteral("fraTransient"), QStringLiteral("Transient conditions"));
    QGridLayout* transient = ParamPage_Grid(fraTransient);
    rowInterval_ = ParamPage_SpinRow(*transient, 0,
                                     QStringLiteral("Ignition advance change interval (sparks) at low load:"),
                                     QStringLiteral("txtEZFAdvChangeInterval"), QStringLiteral("udEZFAdvChangeInterval"),
                                     EZFIgnitionParameters::ADVANCE_INTERVAL)
                       .Bind(txtEZFAdvChangeInterval, udEZFAdvChangeInterval);
    rowStep_ = ParamPage_SpinRow(*transient, 1,
                                 QStringLiteral("Ignition advance change rate (\u00B0 per spark) at high load:"),
                                 QStringLiteral("txtEZFAdvChangeStep"), QStringLiteral("udEZFAdvChangeStep"),
                                 EZFIgnitionParameters::ADVANCE_STEP)
                   .Bind(txtEZFAdvChangeStep, udEZFAdvChangeStep);
    OnChange(udEZFAdvChangeInterval, [this] { udEZFAdvChangeInterval_Change(); });
    OnChange(udEZFAdvChangeStep, [this] { udEZFAdvChangeStep_Change(); });

    ParamPage_Columns(page, {{fraVacSensorCal}, {fraHighLoad, fraTransient}});
}

frmTabParametersEZF::~frmTabParametersEZF() = default;

// Made anew for each use, so that the handlers read and write the ignition image as it is now.
EZFIgnitionParameters frmTabParametersEZF::Params() const {
    return EZFIgnitionParameters(Param_IgnitionImage());
}

// In feet. The cast to 16 bits is lossless only while the spinner's range stays within 32767.
int16_t frmTabParametersEZF::Altitude() const { return static_cast<int16_t>(udVacSensorAltitude->Value()); }

// The measure button belongs here too, since a successful measurement ends in a write to the
// image.
QList<QWidget*> frmTabParametersEZF::GateControls() {
    return {udVacSensorAltitude,       txtVacSensorAltitude[0],    txtVacSensorAltitude[1], udVacSensorCal,
            txtVacSensorCal,           cmdVacSensorCal,            udHighLoadCruiseThreshold,
            txtHighLoadCruiseThreshold, udEZFAdvChangeInterval,    txtEZFAdvChangeInterval, udEZFAdvChangeStep,
            txtEZFAdvChangeStep};
}

// ---------------------------------------------------------------- opening and closing

void frmTabParametersEZF::LoadControls() {
    const EZFIgnitionParameters p = Params();
    // Set before the first Load, because the handlers that Load runs already test this flag.
    calibrationAvailable_ = p.HasEntries(
        {EZFPARAM_ENTRY_CALIBRATION, EZFPARAM_ENTRY_CALIBRATION_SIGN, EZFPARAM_ENTRY_CALIBRATION_FILL});
    lblVacSensorCalByte->hide();
    // The calibration goes in before the altitude. Its text is first worked out with the altitude
    // the spinner had before; loading the altitude then runs the altitude handler, which compares
    // the calibration spinner with the image and works the voltage out again. In the reverse order
    // that comparison would meet the calibration of the previous load. The threshold text is
    // likewise settled only by its own Load further down.
    udVacSensorCal->Load(p.Calibration());
    // Without a saved altitude the page starts at 0 ft, sea level.
    const QString stored = Services().settings->GetSetting(QString::fromLatin1(EZFPARAM_SETTINGS_SECTION),
                                                           QString::fromLatin1(EZFPARAM_SETTINGS_ALTITUDE),
                                                           QStringLiteral("0"));
    udVacSensorAltitude->Load(EZFIgnitionParameters::AltitudeFromSetting(stored));
    udHighLoadCruiseThreshold->Load(p.Threshold());
    udEZFAdvChangeInterval->Load(p.AdvanceInterval());
    udEZFAdvChangeStep->Load(p.AdvanceStep());

    // Availability is decided row by row: an image without the advance step entry loses that row
    // only. The measure button follows the calibration row, as it has no other place to put its
    // result.
    rowCalibration_.SetAvailable(calibrationAvailable_);
    cmdVacSensorCal->setEnabled(calibrationAvailable_);
    rowThreshold_.SetAvailable(p.HasEntries({EZFPARAM_ENTRY_THRESHOLD, EZFPARAM_ENTRY_THRESHOLD_COPY}));
    rowInterval_.SetAvailable(p.HasEntries({EZFPARAM_ENTRY_ADVANCE_INTERVAL}));
    rowStep_.SetAvailable(p.HasEntries({EZFPARAM_ENTRY_ADVANCE_STEP}));
}

// Saves the altitude in feet, the spinner's own unit, for LoadControls to restore at the next
// opening. No setter of the image takes it, so it would otherwise be lost.
void frmTabParametersEZF::CloseTab() {
    ParameterPage::CloseTab();
    Services().settings->SaveSetting(QString::fromLatin1(EZFPARAM_SETTINGS_SECTION),
                                     QString::fromLatin1(EZFPARAM_SETTINGS_ALTITUDE),
                                     QString::number(udVacSensorAltitude->Value()));
}

// ---------------------------------------------------------------- handlers

void frmTabParametersEZF::ShowCalibration() {
    const int32_t v = udVacSensorCal->Value();
    if (calibrationAvailable_) txtVacSensorCal->setText(EZFIgnitionParameters::CalibrationText(v, Altitude()));
    lblVacSensorCalByte->setText(Param_PlainText(EZFIgnitionParameters::CalibrationByte(v)));
}

void frmTabParametersEZF::ShowThreshold() {
    // The vacuum the threshold stands for depends on the calibration the image holds.
    txtHighLoadCruiseThreshold->setText(Params().ThresholdText(udHighLoadCruiseThreshold->Value()));
}

// The write stands between the two displays on purpose: ShowThreshold takes the calibration from
// the image, so calling it earlier would show the threshold's vacuum for the old calibration.
// While the page is being filled nothing is written, and the image already holds the value.
void frmTabParametersEZF::udVacSensorCal_Change() {
    ShowCalibration();
    if (Writing()) Wrote(Params().SetCalibration(udVacSensorCal->Value()));
    ShowThreshold();
}

// Calls the calibration handler directly, because the calibration spinner's own value has not
// changed and it would not report anything. As an example of the clamped case, if the image held
// 130 and the spinner stopped at 120, the two would differ and only the voltage text would be
// renewed.
void frmTabParametersEZF::udVacSensorAltitude_Change() {
    const int32_t feet = udVacSensorAltitude->Value();
    txtVacSensorAltitude[0]->setText(EZFIgnitionParameters::AltitudeFeetText(feet));
    txtVacSensorAltitude[1]->setText(EZFIgnitionParameters::AltitudeMetresText(feet));
    // The voltage follows the altitude, and the calibration shown goes to the
    // image and the running ECU again; a stored value outside the control's
    // range is only shown clamped, never written.
    if (calibrationAvailable_ && udVacSensorCal->Value() == Params().Calibration())
        udVacSensorCal_Change();
    else
        ShowCalibration();
}

// Measures the sensor and turns the average into a calibration for the altitude now on the page,
// so the altitude has to be right before the click. The result is put into the spinner with Load,
// whose change handler then shows and writes it: Load does not hold back writing by itself, only
// Writing() does, while the page is being filled.
void frmTabParametersEZF::cmdVacSensorCal_Click() {
    if (Misc_MsgBox(QString::fromLatin1(EZFPARAM_MSG_MEASURE), MsgButtons::OKCancel,
                    QString::fromLatin1(EZFPARAM_MEASURE_TITLE)) != MsgAnswer::OK)
        return;
    Misc_SetBusyCursor(true);
    // A reading the box never answered leaves nothing to go by: the same
    // message as a signal out of range.
    bool filterBack = true;
    const std::optional<double> average = EZF_ReadVacuumSensor(filterBack);
    // Empty in two cases, no average at all or an average that gives no calibration; both end in
    // the same message and leave the spinner and the image as they were.
    const std::optional<int32_t> value =
        average ? EZFIgnitionParameters::CalibrationFromReading(*average, Altitude()) : std::nullopt;
    // Restored before any message box opens, so that the user does not answer it under a busy
    // cursor.
    Misc_SetBusyCursor(false);
    if (!value) {
        Misc_MsgBox(QString::fromLatin1(EZFPARAM_MSG_NO_SIGNAL), MsgButtons::OKOnly, QStringLiteral("Error"),
                    MsgIcon::Exclamation);
    } else {
        // Written also when it equals the value shown: the image may hold another.
        udVacSensorCal->Load(*value);
    }
    // After either, the input may be left unfiltered.
    AuxInputs_TellUnlessConfirmed(filterBack);
}

// The text can be set before the write here: it is worked out from the spinner's threshold and the
// image's calibration, and this write changes only the threshold.
void frmTabParametersEZF::udHighLoadCruiseThreshold_Change() {
    ShowThreshold();
    if (Writing()) Wrote(Params().SetThreshold(udHighLoadCruiseThreshold->Value()));
}

// The interval counts sparks between changes, so a larger value makes the advance change more
// slowly; for the step below, in degrees per spark, a larger value makes it change faster.
void frmTabParametersEZF::udEZFAdvChangeInterval_Change() {
    const int32_t v = udEZFAdvChangeInterval->Value();
    txtEZFAdvChangeInterval->setText(EZFIgnitionParameters::AdvanceIntervalText(v));
    if (Writing()) Wrote(Params().SetAdvanceInterval(v));
}

// No other display depends on the step, so its own text is all there is to renew.
void frmTabParametersEZF::udEZFAdvChangeStep_Change() {
    const int32_t v = udEZFAdvChangeStep->Value();
    txtEZFAdvChangeStep->setText(EZFIgnitionParameters::AdvanceStepText(v));
    if (Writing()) Wrote(Params().SetAdvanceStep(v));
}

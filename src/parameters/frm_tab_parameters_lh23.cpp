/*
 * Builds a tabbed page of fuel parameters, loads it from the current image and stores edits as
 * they are made. Control passes through one set of handlers for loading and editing: they refresh
 * text boxes and raw-value labels, and store a value only while Writing() is true. Several
 * handlers move other spinners or options, so one edit can store more than one value, and the
 * loaders must run in an order that leaves the stored values on display. An injector-size edit is
 * special: injectorChange_ makes the cranking handler join the size's own change. Typed input, the
 * adaptation reset and the idle controller exchange take separate routes.
 */
#include "parameters/frm_tab_parameters_lh23.h"

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/eprom_static.h"
#include "shared/services.h"
#include "shared/up_down_control.h"
#include "shared/wrapping_button.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString RPM_UNIT = QStringLiteral("rpm");

// Names the members of a control array by position: ("udIDEAmount", 4) becomes "udIDEAmount_4".
QString Indexed(const char* name, int index) {
    return QString::fromLatin1(name) + QLatin1Char('_') + QString::number(index);
}

// A control's own enabled flag, whatever its frame's.
bool OwnEnabled(const QWidget* w) { return w->isEnabledTo(w->parentWidget()); }

// The parameter type lets one braced list mix labels, boxes and buttons, since each pointer
// converts to QWidget*.
void SetEnabled(std::initializer_list<QWidget*> widgets, bool on) {
    for (QWidget* w : widgets) w->setEnabled(on);
}

// The characters that ask for a typed value: printable ones and Enter.
bool AsksForValue(const QKeyEvent& key) {
    // Enter is tested by key code because its text is a carriage return, which is not a printable
    // character.
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) return true;
    const QString text = key.text();
    // Up, Down and other keys without text fail here, as do Tab and Backspace, whose characters
    // are not printable. They keep their usual effect in the box.
    return !text.isEmpty() && text.at(0).isPrint();
}

}  // namespace

frmTabParametersLH23::frmTabParametersLH23()
    : ParameterPage(QStringLiteral("frmTabParametersLH23"), QStringLiteral("Parameters")) {
    BuildControls();
}

frmTabParametersLH23::~frmTabParametersLH23() = default;

LH23FuelParameters frmTabParametersLH23::Params() const {
    // Before any image is loaded the page works on an empty one, which every write refuses.
    static EPROM none;
    // Chooses the image at the time of the call. Handlers therefore fetch the parameters again for
    // each edit, and a newly loaded image is picked up without rebuilding the page.
    return LH23FuelParameters(Module1_FuelEPROM ? *Module1_FuelEPROM : none);
}

// ---------------------------------------------------------------- building the page

void frmTabParametersLH23::BuildControls() {
    // The builders fill in the frame pointers that ParamPage_Columns arranges at the end, so they
    // have to run first.
    QWidget* page = Content();
    BuildRevLimiter(page);
    BuildInjectors(page);
    // This box is a child of the page itself and stands in the column like a frame, although
    // InitInjector loads it.
    chkEnableDecelCutoff = new QCheckBox(QStringLiteral("Cut off fuel under deceleration"), page);
    chkEnableDecelCutoff->setObjectName(QStringLiteral("chkEnableDecelCutoff"));
    OnClick(chkEnableDecelCutoff, [this] { chkEnableDecelCutoff_Click(); });
    BuildFlappy(page);
    BuildCodingPlug(page);
    BuildIdle(page);
    BuildEnrichment(page);

    ParamPage_Columns(page, {{fraRevLimiter, fraInjectors, chkEnableDecelCutoff, fraFlappy},
                             {fraCodingPlug, fraO2, fraO2Adapt, fraIdleSpeed},
                             {fraISVTPSCompensation, fraAccEnrich, fraIDE}});
}

void frmTabParametersLH23::BuildRevLimiter(QWidget* parent) {
    fraRevLimiter = ParamPage_Frame(parent, QStringLiteral("fraRevLimiter"), QStringLiteral("Rev. limiter"));
    QGridLayout* grid = ParamPage_Grid(fraRevLimiter);
    // Bind hands the text box and the spinner to the public members; the row object stays behind
    // for switching the whole row. The handlers are connected only after that, when the spinner
    // pointers are set.
    rowRevLimiter_ = ParamPage_SpinRow(*grid, 0, QStringLiteral("Fuel cut off RPM:"), QStringLiteral("txtRevLimiter"),
                                       QStringLiteral("udRevLimiter"), LH23FuelParameters::CUTOFF, RPM_UNIT)
                         .Bind(txtRevLimiter, udRevLimiter);
    // The range given here is only the starting one: the cut-off handler later replaces its Max
    // with the current cut-off.
    rowRevLimiterCancel_ =
        ParamPage_SpinRow(*grid, 1, QStringLiteral("Fuel restore RPM:"), QStringLiteral("txtRevLimiterCancel"),
                          QStringLiteral("udRevLimiterCancel"), LH23FuelParameters::RESTORE, RPM_UNIT)
            .Bind(txtRevLimiterCancel, udRevLimiterCancel);
    lblRevLimiterCancel = rowRevLimiterCancel_.label;
    // Holds the raw byte of the spinner next to it as text. The loaders hide such labels, so they
    // take no part in what the user sees.
    lblRevLimiterByte = ParamPage_HiddenLabel(fraRevLimiter, QStringLiteral("lblRevLimiterByte"));
    lblRevLimiterCancelByte = ParamPage_HiddenLabel(fraRevLimiter, QStringLiteral("lblRevLimiterCancelByte"));
    OnChange(udRevLimiter, [this] { udRevLimiter_Change(); });
    OnChange(udRevLimiterCancel, [this] { udRevLimiterCancel_Change(); });
}

void frmTabParametersLH23::BuildInjectors(QWidget* parent) {
    fraInjectors = ParamPage_Frame(parent, QStringLiteral("fraInjectors"), QStringLiteral("Injectors"));
    QGridLayout* grid = ParamPage_Grid(fraInjectors);
    auto* sizes = new QGridLayout;
    sizes->setHorizontalSpacing(12);
    sizes->setVerticalSpacing(2);
    // The captions stand in the order of LH23PARAM_INJECTOR_PRESETS, with Custom last. Moving one
    // without the other would make a button set a size it does not name.
    const char* captions[6] = {"19 lb/hr (stock)", "24 lb/hr", "30 lb/hr", "36 lb/hr", "42 lb/hr", "Custom"};
    for (int i = 0; i < 6; ++i) {
        QAbstractButton* b = ParamPage_Option(fraInjectors, optInjectorSize, Indexed("radioInjectorSize", i),
                                              QString::fromLatin1(captions[i]));
        // The sixth button has no preset, so its Tag is empty and the table is not read beyond
        // index 4.
        b->setProperty("Tag", i < 5 ? QString::number(LH23PARAM_INJECTOR_PRESETS[static_cast<size_t>(i)]) : QString());
        radioInjectorSize[static_cast<size_t>(i)] = b;
        // Three buttons to a column: option 4 lands in row 1 of column 1, since 4 % 3 is 1 and 4 /
        // 3 is 1.
        sizes->addWidget(b, i % 3, i / 3);
    }
    OnClick(optInjectorSize, [this](int i) { radioInjectorSize_Click(i); });
    grid->addLayout(sizes, 0, 0, 1, 4);

    rowInjectorSizeCustom_ =
        ParamPage_SpinRow(*grid, 1, QStringLiteral("Custom size (lb/hr):"), QStringLiteral("txtInjectorSizeCustom"),
                          QStringLiteral("udInjectorSizeCustom"), LH23FuelParameters::INJECTOR_SIZE)
            .Bind(txtInjectorSizeCustom, udInjectorSizeCustom);
    rowOpeningTime_ = ParamPage_SpinRow(*grid, 2, QStringLiteral("Injector opening time (msec) @ 13.1 V:"),
                                        QStringLiteral("txtInjectorOpeningTime"),
                                        QStringLiteral("udInjectorOpeningTime"), LH23FuelParameters::OPENING_TIME)
                          .Bind(txtInjectorOpeningTime, udInjectorOpeningTime);
    rowPulsing_ = ParamPage_SpinRow(*grid, 3, QStringLiteral("Halve injection pulse rate above RPM:"),
                                    QStringLiteral("txt21PulsingRPM"), QStringLiteral("ud21PulsingRPM"),
                                    LH23FuelParameters::PULSING, RPM_UNIT)
                      .Bind(txt21PulsingRPM, ud21PulsingRPM);
    // The caption is named explicitly because the hidden label with the raw cranking word is
    // called lblCrankingPW.
    rowCranking_ = ParamPage_SpinRow(*grid, 4, QStringLiteral("Cranking pulse width (msec) on warm engine:"),
                                     QStringLiteral("txtCrankingPW"), QStringLiteral("udCrankingPW"),
                                     LH23FuelParameters::CRANKING, QString(), 6, QStringLiteral("lblCrankingPWCaption"))
                       .Bind(txtCrankingPW, udCrankingPW);
    // Kept apart from the row because a preset or custom selection enables the caption, box and
    // arrows individually.
    lblInjectorSizeCustom = rowInjectorSizeCustom_.label;
    lblInjectorSizeCustomByte = ParamPage_HiddenLabel(fraInjectors, QStringLiteral("lblInjectorSizeCustomByte"));
    lbl21PulsingRPMByte = ParamPage_HiddenLabel(fraInjectors, QStringLiteral("lbl21PulsingRPMByte"));
    lblCrankingPW = ParamPage_HiddenLabel(fraInjectors, QStringLiteral("lblCrankingPW"));
    OnChange(udInjectorSizeCustom, [this] { udInjectorSizeCustom_Change(); });
    OnChange(udInjectorOpeningTime, [this] { udInjectorOpeningTime_Change(); });
    OnChange(ud21PulsingRPM, [this] { ud21PulsingRPM_Change(); });
    OnChange(udCrankingPW, [this] { udCrankingPW_Change(); });
}

void frmTabParametersLH23::BuildFlappy(QWidget* parent) {
    fraFlappy = ParamPage_Frame(parent, QStringLiteral("fraFlappy"), QStringLiteral("Flappy valve"));
    QGridLayout* grid = ParamPage_Grid(fraFlappy);
    // Both speeds start from the same range. The open handler then raises the Min of the close
    // spinner, and InitFlappy puts the full range back before each load.
    rowFlappyOpen_ = ParamPage_SpinRow(*grid, 0, QStringLiteral("Open RPM:"), QStringLiteral("txtFlappyOpenRPM"),
                                       QStringLiteral("udFlappyOpenRPM"), LH23FuelParameters::FLAPPY_RPM, RPM_UNIT)
                         .Bind(txtFlappyOpenRPM, udFlappyOpenRPM);
    rowFlappyClose_ = ParamPage_SpinRow(*grid, 1, QStringLiteral("Close RPM:"), QStringLiteral("txtFlappyCloseRPM"),
                                        QStringLiteral("udFlappyCloseRPM"), LH23FuelParameters::FLAPPY_RPM, RPM_UNIT)
                          .Bind(txtFlappyCloseRPM, udFlappyCloseRPM);
    rowFlappyThreshold_ =
        ParamPage_SpinRow(*grid, 2, QStringLiteral("Load threshold (1-255):"), QStringLiteral("txtFlappyLoadThreshold"),
                          QStringLiteral("udFlappyLoadThreshold"), LH23FuelParameters::FLAPPY_THRESHOLD)
            .Bind(txtFlappyLoadThreshold, udFlappyLoadThreshold);
    lblFlappyOpenRPMByte = ParamPage_HiddenLabel(fraFlappy, QStringLiteral("lblFlappyOpenRPMByte"));
    lblFlappyCloseRPMByte = ParamPage_HiddenLabel(fraFlappy, QStringLiteral("lblFlappyCloseRPMByte"));
    OnChange(udFlappyOpenRPM, [this] { udFlappyOpenRPM_Change(); });
    OnChange(udFlappyCloseRPM, [this] { udFlappyCloseRPM_Change(); });
    OnChange(udFlappyLoadThreshold, [this] { udFlappyLoadThreshold_Change(); });
}

void frmTabParametersLH23::BuildCodingPlug(QWidget* parent) {
    fraCodingPlug = ParamPage_Frame(parent, QStringLiteral("fraCodingPlug"),
                                    QStringLiteral("Coding plug (cat vs. non-cat) override on LH"));
    auto* plug = new QVBoxLayout(fraCodingPlug);
    plug->setSpacing(2);
    // The index of a button is passed on as the option number, so the order is fixed: 0 obeys the
    // plug, 1 forces non-cat, 2 forces cat.
    const char* plugCaptions[3] = {"Obey coding plug", "Force non-cat mode", "Force cat mode"};
    for (int i = 0; i < 3; ++i) {
        radioCodingPlugO2[static_cast<size_t>(i)] = ParamPage_Option(
            fraCodingPlug, optCodingPlugO2, Indexed("radioCodingPlugO2", i), QString::fromLatin1(plugCaptions[i]));
        plug->addWidget(radioCodingPlugO2[static_cast<size_t>(i)]);
    }
    OnClick(optCodingPlugO2, [this](int i) { radioCodingPlugO2_Click(i); });
    // Nested in the coding plug frame, because choosing a plug mode can also switch the CO pot.
    fraCOpot = ParamPage_Frame(fraCodingPlug, QStringLiteral("fraCOpot"), QStringLiteral("CO pot in non-cat mode:"));
    auto* pot = new QHBoxLayout(fraCOpot);
    const char* onOff[2] = {"Disabled", "Enabled"};
    for (int i = 0; i < 2; ++i) {
        radioCOpotEnable[static_cast<size_t>(i)] =
            ParamPage_Option(fraCOpot, optCOpotEnable, Indexed("radioCOpotEnable", i), QString::fromLatin1(onOff[i]));
        pot->addWidget(radioCOpotEnable[static_cast<size_t>(i)]);
    }
    pot->addStretch(1);
    OnClick(optCOpotEnable, [this](int i) { radioCOpotEnable_Click(i); });
    plug->addWidget(fraCOpot);

    fraO2 = ParamPage_Frame(parent, QStringLiteral("fraO2"), QStringLiteral("Oxygen (O2) sensor mode"));
    auto* o2 = new QVBoxLayout(fraO2);
    o2->setSpacing(2);
    // As with the plug modes, the position is the value handed to SetO2Option; here Enabled is 1
    // and Disabled is 2, the reverse of the two-button groups.
    const char* o2Captions[3] = {"Default (based on coding plug: enable on cars with cat, disable on cars without cat)",
                                 "Force enabled", "Force disabled"};
    for (int i = 0; i < 3; ++i) {
        radioO2[static_cast<size_t>(i)] =
            ParamPage_Option(fraO2, optO2, Indexed("radioO2", i), QString::fromLatin1(o2Captions[i]));
        o2->addWidget(radioO2[static_cast<size_t>(i)]);
    }
    OnClick(optO2, [this](int i) { radioO2_Click(i); });

    fraO2Adapt = ParamPage_Frame(parent, QStringLiteral("fraO2Adapt"), QStringLiteral("Oxygen sensor adaptation"));
    auto* adapt = new QHBoxLayout(fraO2Adapt);
    // Reuses the Disabled and Enabled captions of the CO pot, so index 1 again means enabled.
    for (int i = 0; i < 2; ++i) {
        radioO2AdaptEnable[static_cast<size_t>(i)] = ParamPage_Option(
            fraO2Adapt, optO2AdaptEnable, Indexed("radioO2AdaptEnable", i), QString::fromLatin1(onOff[i]));
        adapt->addWidget(radioO2AdaptEnable[static_cast<size_t>(i)]);
    }
    OnClick(optO2AdaptEnable, [this](int i) { radioO2AdaptEnable_Click(i); });
    adapt->addStretch(1);
    cmdO2AdaptReset[0] = new QPushButton(QStringLiteral("Reset values"), fraO2Adapt);
    cmdO2AdaptReset[0]->setObjectName(Indexed("cmdO2AdaptReset", 0));
    OnClick(cmdO2AdaptReset[0], [this] { cmdO2AdaptReset_Click(0); });
    adapt->addWidget(cmdO2AdaptReset[0]);
}

void frmTabParametersLH23::BuildIdle(QWidget* parent) {
    fraIdleSpeed = ParamPage_Frame(parent, QStringLiteral("fraIdleSpeed"), QStringLiteral("Idle speed"));
    QGridLayout* grid = ParamPage_Grid(fraIdleSpeed);
    // Position 0 or 1 is the preset number that IdleSpeedPreset returns and SetIdleSpeedPreset
    // takes.
    const char* speedCaptions[2] = {"675 RPM (S4, GTS)", "775 RPM (GT)"};
    for (int i = 0; i < 2; ++i) {
        radioIdleSpeed[static_cast<size_t>(i)] = ParamPage_Option(
            fraIdleSpeed, optIdleSpeed, Indexed("radioIdleSpeed", i), QString::fromLatin1(speedCaptions[i]));
        grid->addWidget(radioIdleSpeed[static_cast<size_t>(i)], i, 0, 1, 4);
    }
    OnClick(optIdleSpeed, [this](int i) { radioIdleSpeed_Click(i); });

    chkDefeatISV = new WrappingCheckBox(
        QStringLiteral("Disable idle speed controller and use fixed idle air valve position:"), fraIdleSpeed);
    chkDefeatISV->setObjectName(QStringLiteral("chkDefeatISV"));
    OnClick(chkDefeatISV, [this] { chkDefeatISV_Click(); });
    // A pair without a caption of its own: the check box to its left already says what the number
    // is.
    ParamSpinRow fixed = ParamPage_SpinPair(fraIdleSpeed, QStringLiteral("txtFixedISV"), QStringLiteral("udFixedISV"),
                                            LH23FuelParameters::FIXED_ISV);
    txtFixedISV = fixed.text;
    udFixedISV = fixed.ud;
    // The one value box whose keys ask for a value.
    ParamPage_TakesTyping(txtFixedISV);
    // The filter sees key presses before the box does, so a typed character can open the input
    // prompt instead of landing in the text.
    txtFixedISV->installEventFilter(this);
    OnChange(udFixedISV, [this] { udFixedISV_Change(); });
    grid->addWidget(chkDefeatISV, 2, 0);
    grid->addWidget(txtFixedISV, 2, 1, Qt::AlignTop);
    grid->addWidget(udFixedISV, 2, 2, Qt::AlignTop);

    // Created with empty text, as is the button below; InitIdleControllerTypeDisplay fills both in
    // once the image is known.
    lblIdleControllerType = ParamPage_Label(fraIdleSpeed, QStringLiteral("lblIdleControllerType"), QString(), true);
    grid->addWidget(lblIdleControllerType, 3, 0, 1, 4);
    cmdChangeIdleController = new QPushButton(fraIdleSpeed);
    cmdChangeIdleController->setObjectName(QStringLiteral("cmdChangeIdleController"));
    OnClick(cmdChangeIdleController, [this] { cmdChangeIdleController_Click(); });
    grid->addWidget(cmdChangeIdleController, 4, 0, 1, 4, Qt::AlignLeft);

    // These two rows have a frame of their own so that they can be hidden as a whole for an image
    // without this compensation.
    fraISVTPSCompensation = ParamPage_Frame(parent, QStringLiteral("fraISVTPSCompensation"),
                                            QStringLiteral("Idle valve (ISV) contribution to TPS signal"));
    QGridLayout* tps = ParamPage_Grid(fraISVTPSCompensation);
    rowISVTPSZero_ =
        ParamPage_SpinRow(*tps, 0, QStringLiteral("ISV fully closed position:"), QStringLiteral("txtISVTPSZeroPoint"),
                          QStringLiteral("udISVTPSZeroPoint"), LH23FuelParameters::ISV_TPS_ZERO, QString(), 7)
            .Bind(txtISVTPSZeroPoint, udISVTPSZeroPoint);
    rowISVTPSRate_ =
        ParamPage_SpinRow(*tps, 1,
                          QStringLiteral("TPS signal rate of increase: 1% increase of ISV% increases MAF signal by:"),
                          QStringLiteral("txtISVTPSRate"), QStringLiteral("udISVTPSRate"),
                          LH23FuelParameters::ISV_TPS_RATE, QString(), 7)
            .Bind(txtISVTPSRate, udISVTPSRate);
    OnChange(udISVTPSZeroPoint, [this] { udISVTPSZeroPoint_Change(); });
    OnChange(udISVTPSRate, [this] { udISVTPSRate_Change(); });
}

void frmTabParametersLH23::BuildEnrichment(QWidget* parent) {
    fraAccEnrich = ParamPage_Frame(parent, QStringLiteral("fraAccEnrich"), QStringLiteral("Acceleration enrichment"));
    QGridLayout* grid = ParamPage_Grid(fraAccEnrich);
    rowAccBase_ = ParamPage_SpinRow(*grid, 0, QStringLiteral("Base setting:"), QStringLiteral("txtAccEnrichZeroOffset"),
                                    QStringLiteral("udAccEnrichZeroOffset"), LH23FuelParameters::ACC_BASE, QString(), 4)
                      .Bind(txtAccEnrichZeroOffset, udAccEnrichZeroOffset);
    OnChange(udAccEnrichZeroOffset, [this] { udAccEnrichZeroOffset_Change(); });

    lblAccEnrichScaling_ = ParamPage_Label(
        fraAccEnrich, QStringLiteral("lblAccEnrichScaling"),
        QStringLiteral(
            "Width of enrichment in first 4 injection pulses fired after acceleration enrichment triggered:"),
        true);
    grid->addWidget(lblAccEnrichScaling_, 1, 0, 1, 4);
    auto* widths = new QHBoxLayout;
    widths->setSpacing(2);
    for (int i = 0; i < LH23PARAM_ACC_WIDTHS; ++i) {
        // A reference into the member array, so the assignment below stores the row where
        // InitAccEnrich later finds it.
        ParamSpinRow& row = rowAccWidth_[static_cast<size_t>(i)];
        row = ParamPage_SpinPair(fraAccEnrich, Indexed("txtAccEnrichScaling", i), Indexed("udAccEnrichScaling", i),
                                 LH23FuelParameters::ACC_WIDTH, 5)
                  .Bind(txtAccEnrichScaling[static_cast<size_t>(i)], udAccEnrichScaling[static_cast<size_t>(i)]);
        // The four pairs share one caption, so each spinner is given that caption's text as the
        // name of its setting.
        ParamPage_NameSetting(row.ud, lblAccEnrichScaling_->text());
        widths->addWidget(row.text);
        widths->addWidget(row.ud);
        // The gap goes between pairs only; the stretch after the loop takes up the rest of the
        // line.
        if (i + 1 < LH23PARAM_ACC_WIDTHS) widths->addSpacing(6);
        // The index is captured by value because the handler runs long after the loop variable is
        // gone.
        OnChange(row.ud, [this, i] { udAccEnrichScaling_Change(i); });
    }
    widths->addStretch(1);
    grid->addLayout(widths, 2, 0, 1, 4);
    rowAccSustain_ =
        ParamPage_SpinRow(*grid, 3, QStringLiteral("Enrichment sustain:"), QStringLiteral("txtAccEnrichDecay"),
                          QStringLiteral("udAccEnrichDecay"), LH23FuelParameters::ACC_SUSTAIN, QString(), 4)
            .Bind(txtAccEnrichDecay, udAccEnrichDecay);
    OnChange(udAccEnrichDecay, [this] { udAccEnrichDecay_Change(); });

    fraIDE = ParamPage_Frame(parent, QStringLiteral("fraIDE"), QStringLiteral("Inverse deceleration enrichment (IDE)"));
    QGridLayout* ide = ParamPage_Grid(fraIDE);
    rowIDEDuration_ = ParamPage_SpinRow(*ide, 0, QStringLiteral("Duration:"), QStringLiteral("txtIDEDuration"),
                                        QStringLiteral("udIDEDuration"), LH23FuelParameters::IDE_DURATION, QString(), 4)
                          .Bind(txtIDEDuration, udIDEDuration);
    OnChange(udIDEDuration, [this] { udIDEDuration_Change(); });
    lblIDEAmount_ = ParamPage_Label(fraIDE, QStringLiteral("lblIDEAmount"), QStringLiteral("Amount [%]:"));
    ide->addWidget(lblIDEAmount_, 1, 0, 1, 4);
    // Ten amounts in two columns of five, the first column first.
    auto* amounts = new QGridLayout;
    amounts->setHorizontalSpacing(2);
    amounts->setVerticalSpacing(4);
    // Half the rows go into each column, so the split follows the constant if it changes to
    // another even number.
    constexpr int ROWS = LH23PARAM_IDE_ROWS / 2;
    for (int i = 0; i < LH23PARAM_IDE_ROWS; ++i) {
        ParamSpinRow& row = rowIDEAmount_[static_cast<size_t>(i)];
        row = ParamPage_SpinPair(fraIDE, Indexed("txtIDEAmount", i), Indexed("udIDEAmount", i),
                                 LH23FuelParameters::IDE_AMOUNT, 5)
                  .Bind(txtIDEAmount[static_cast<size_t>(i)], udIDEAmount[static_cast<size_t>(i)]);
        ParamPage_NameSetting(row.ud, lblIDEAmount_->text());
        // A column of pairs takes three grid columns: box, arrows and gap. Amount 7 gives 7 / 5 =
        // 1, so its box is in grid column 3, its arrows in column 4, and its row is 7 % 5 = 2.
        const int column = (i / ROWS) * 3;
        amounts->addWidget(row.text, i % ROWS, column);
        amounts->addWidget(row.ud, i % ROWS, column + 1);
        OnChange(row.ud, [this, i] { udIDEAmount_Change(i); });
    }
    // Grid column 2 is the gap between the two halves. Column 5 is empty and takes the spare
    // width, which keeps the pairs together on the left.
    amounts->setColumnMinimumWidth(2, 12);
    amounts->setColumnStretch(5, 1);
    ide->addLayout(amounts, 2, 0, 1, 4);
}

// Collects the boxes, arrows, buttons and options that can change the image or the ECU, for the
// base page to gate. Text boxes belong here as well as spinners. A control that is added to a
// builder but not to this list stays outside the gate.
QList<QWidget*> frmTabParametersLH23::GateControls() {
    QList<QWidget*> list = {txtRevLimiter, udRevLimiter, txtRevLimiterCancel, udRevLimiterCancel};
    for (QAbstractButton* b : radioInjectorSize) list << b;
    list << txtInjectorSizeCustom << udInjectorSizeCustom << txtInjectorOpeningTime << udInjectorOpeningTime
         << txt21PulsingRPM << ud21PulsingRPM << txtCrankingPW << udCrankingPW << chkEnableDecelCutoff
         << radioCOpotEnable[0] << radioCOpotEnable[1] << txtFlappyOpenRPM << udFlappyOpenRPM << txtFlappyCloseRPM
         << udFlappyCloseRPM << txtFlappyLoadThreshold << udFlappyLoadThreshold;
    for (QAbstractButton* b : radioCodingPlugO2) list << b;
    list << radioO2AdaptEnable[0] << radioO2AdaptEnable[1];
    for (QAbstractButton* b : radioO2) list << b;
    list << cmdO2AdaptReset[0] << radioIdleSpeed[0] << radioIdleSpeed[1] << chkDefeatISV << txtFixedISV << udFixedISV
         << cmdChangeIdleController << txtAccEnrichZeroOffset << udAccEnrichZeroOffset;
    for (size_t i = 0; i < txtAccEnrichScaling.size(); ++i) list << txtAccEnrichScaling[i] << udAccEnrichScaling[i];
    list << txtAccEnrichDecay << udAccEnrichDecay << udISVTPSZeroPoint << txtISVTPSZeroPoint << udISVTPSRate
         << txtISVTPSRate << txtIDEDuration << udIDEDuration;
    for (size_t i = 0; i < txtIDEAmount.size(); ++i) list << txtIDEAmount[i] << udIDEAmount[i];
    return list;
}

// ---------------------------------------------------------------- opening

void frmTabParametersLH23::LoadControls() {
    // The cut-off before the restore speed, whose Max follows it; the
    // injector size before the cranking width, which the size proposes.
    InitRevLimiter();
    InitInjector();
    InitFlappy();
    InitCodingPlug();
    InitIdleSpeed();
    // Separate from InitIdleSpeed because the exchange button also calls it, to refresh the
    // caption without reloading the other idle controls.
    InitIdleControllerTypeDisplay();
    InitAccEnrich();
    InitISVTPSCompensation();
    InitIDE();
}

void frmTabParametersLH23::InitRevLimiter() {
    const LH23FuelParameters p = Params();
    lblRevLimiterByte->hide();
    // Runs udRevLimiter_Change, which fills the text box and sets the Max of the restore spinner.
    // Nothing is stored, since the page is loading.
    udRevLimiter->Load(p.CutOff());
    lblRevLimiterCancelByte->hide();
    rowRevLimiterCancel_.SetVisible(true);
    // Loaded under the Max just set. With a cut-off of -20 on the spinner, a stored restore value
    // of -18 would show as -20, while the image keeps what it has.
    udRevLimiterCancel->Load(p.Restore());
    rowRevLimiter_.SetAvailable(p.HasEntries({LH23PARAM_ENTRY_CUTOFF}));
    rowRevLimiterCancel_.SetAvailable(p.HasEntries({LH23PARAM_ENTRY_RESTORE}));
}

void frmTabParametersLH23::InitInjector() {
    const LH23FuelParameters p = Params();
    lblInjectorSizeCustomByte->hide();
    lbl21PulsingRPMByte->hide();
    lblCrankingPW->hide();

    // Set before the option is selected, because radioInjectorSize_Click reads it. It asks for the
    // scaling and both cranking entries too, as a size edit stores those along with the size byte.
    injectorSizeEditable_ = p.HasEntries({LH23PARAM_ENTRY_INJECTOR_SIZE, LH23PARAM_ENTRY_INJECTOR_SCALING,
                                          LH23PARAM_ENTRY_CRANKING, LH23PARAM_ENTRY_CRANKING_COPY});
    for (QAbstractButton* b : radioInjectorSize) b->setEnabled(injectorSizeEditable_);
    const uint8_t b = p.InjectorSizeByte();
    // Translates the stored byte into a button: a byte that matches a preset gives its index,
    // another byte the custom option.
    const int32_t option = LH23FuelParameters::InjectorPresetOption(b);
    optInjectorSize.Select(option);
    // The spinner counts in negated bytes, so a stored 100 is loaded as -100. For a preset the
    // option's handler has already moved the spinner.
    if (option == LH23PARAM_INJECTOR_CUSTOM) udInjectorSizeCustom->Load(-b);

    chkEnableDecelCutoff->setChecked(p.DecelCutOff());
    chkEnableDecelCutoff->setEnabled(p.HasEntries({LH23PARAM_ENTRY_DECEL_FLAGS}));
    udInjectorOpeningTime->Load(p.OpeningTime());
    ud21PulsingRPM->Load(p.Pulsing());
    // The size proposed a cranking width; the page shows the stored one.
    udCrankingPW->Load(p.Cranking());

    // Only switches the row off. An editable image needs nothing here, because the option's
    // handler has enabled the row for a custom size and disabled it for a preset.
    if (!injectorSizeEditable_) rowInjectorSizeCustom_.SetAvailable(false);
    rowOpeningTime_.SetAvailable(p.HasEntries({LH23PARAM_ENTRY_OPENING_TIME}));
    rowPulsing_.SetAvailable(p.HasEntries({LH23PARAM_ENTRY_PULSING}));
    // The width is kept in two places, and the row is offered only if the image has both.
    rowCranking_.SetAvailable(p.HasEntries({LH23PARAM_ENTRY_CRANKING, LH23PARAM_ENTRY_CRANKING_COPY}));
}

void frmTabParametersLH23::InitFlappy() {
    const LH23FuelParameters p = Params();
    lblFlappyOpenRPMByte->hide();
    lblFlappyCloseRPMByte->hide();
    const SpinRange& r = LH23FuelParameters::FLAPPY_RPM;
    // An earlier load or edit may have raised the Min of the close spinner. Without this reset, a
    // lower close speed in the new image would be shown clamped to the old limit.
    udFlappyOpenRPM->SetRange(r.min, r.max);
    udFlappyCloseRPM->SetRange(r.min, r.max);
    // The open spinner sets the close spinner's Min; the close value comes
    // from the stored open byte, also where the open spinner shows it clamped.
    udFlappyOpenRPM->Load(p.FlappyOpen());
    udFlappyCloseRPM->Load(p.FlappyClose());
    udFlappyLoadThreshold->Load(p.FlappyThreshold());
    // The two speeds are saved together by SaveFlappy, so a missing entry for either one disables
    // both rows.
    const bool rpm = p.HasEntries({LH23PARAM_ENTRY_FLAPPY_OPEN, LH23PARAM_ENTRY_FLAPPY_CLOSE});
    rowFlappyOpen_.SetAvailable(rpm);
    rowFlappyClose_.SetAvailable(rpm);
    rowFlappyThreshold_.SetAvailable(p.HasEntries({LH23PARAM_ENTRY_FLAPPY_THRESHOLD}));
}

void frmTabParametersLH23::InitCodingPlug() {
    const LH23FuelParameters p = Params();
    const bool options = p.HasEntries({LH23PARAM_ENTRY_OPTIONS});
    for (QAbstractButton* b : radioCodingPlugO2) b->setEnabled(options);
    // While loading, the handler returns at once, so this selection does not switch the CO pot as
    // a click would.
    optCodingPlugO2.Select(p.CodingPlugOption());

    // A fixed CO pot is shown as enabled with both buttons locked. The lock also tells
    // radioCodingPlugO2_Click to leave the setting alone.
    if (p.COPotFixed()) {
        optCOpotEnable.Select(1);
        SetEnabled({radioCOpotEnable[0], radioCOpotEnable[1]}, false);
    } else {
        // The CO pot depends on the same options entry as the coding plug, so one check serves
        // both groups.
        SetEnabled({radioCOpotEnable[0], radioCOpotEnable[1]}, options);
        optCOpotEnable.Select(p.COPotEnabled() ? 1 : 0);
    }

    // Same pattern as the CO pot: a fixed adaptation shows Enabled and is locked, otherwise the
    // stored flag is shown and its own entry decides on editing.
    if (p.O2AdaptationFixed()) {
        optO2AdaptEnable.Select(1);
        SetEnabled({radioO2AdaptEnable[0], radioO2AdaptEnable[1]}, false);
    } else {
        SetEnabled({radioO2AdaptEnable[0], radioO2AdaptEnable[1]}, p.HasEntries({LH23PARAM_ENTRY_O2_ADAPTATION}));
        optO2AdaptEnable.Select(p.O2AdaptationEnabled() ? 1 : 0);
    }

    // A negative result means the stored state matches none of the three modes. No button is
    // marked then, so the page does not claim a mode the image does not have.
    const int32_t o2 = p.O2Option();
    if (o2 >= 0)
        optO2.Select(o2);
    else
        optO2.Clear();
    // This group depends on the stock code being present, not on an address-table entry.
    for (QAbstractButton* b : radioO2) b->setEnabled(p.HasStockCode());
}

void frmTabParametersLH23::InitIdleSpeed() {
    const LH23FuelParameters p = Params();
    // A stored idle speed that is neither preset comes back negative and leaves both buttons
    // unmarked; it stays in the image until one is clicked.
    const int32_t preset = p.IdleSpeedPreset();
    if (preset >= 0)
        optIdleSpeed.Select(preset);
    else
        optIdleSpeed.Clear();
    SetEnabled({radioIdleSpeed[0], radioIdleSpeed[1]}, p.HasEntries({LH23PARAM_ENTRY_IDLE_SPEED}));

    chkDefeatISV->setChecked(p.FixedISVEnabled());
    udFixedISV->SetRange(LH23FuelParameters::FIXED_ISV.min, LH23FuelParameters::FIXED_ISV.max);
    udFixedISV->Load(p.FixedISV());
    SetEnabled({chkDefeatISV, txtFixedISV, udFixedISV}, p.HasStockCode());
    // Must come after the Load above, whose handler has just written a text into the box. Without
    // the stock code that number would mean nothing.
    if (!p.HasStockCode()) txtFixedISV->clear();
}

void frmTabParametersLH23::InitIdleControllerTypeDisplay() {
    const LH23FuelParameters p = Params();
    // One flag drives both texts: the label names the controller in the image, and the button
    // offers the exchange that fits it.
    const bool enhanced = p.HasEnhancedIdleController();
    lblIdleControllerType->setText(LH23FuelParameters::IdleControllerCaption(enhanced));
    cmdChangeIdleController->setText(LH23FuelParameters::IdleControllerButtonCaption(enhanced));
    cmdChangeIdleController->setEnabled(p.HasStockCode());
}

void frmTabParametersLH23::InitAccEnrich() {
    const LH23FuelParameters p = Params();
    udAccEnrichZeroOffset->Load(p.AccBase());
    // Each Load runs the handler for its own index, so the four text boxes are filled without
    // further code here.
    for (int i = 0; i < LH23PARAM_ACC_WIDTHS; ++i) udAccEnrichScaling[static_cast<size_t>(i)]->Load(p.AccWidth(i));
    udAccEnrichDecay->Load(p.AccSustain());
    rowAccBase_.SetAvailable(p.HasEntries({LH23PARAM_ENTRY_ACC_BASE}));
    // A single entry covers the four widths, so they and their shared caption are switched
    // together.
    const bool widths = p.HasEntries({LH23PARAM_ENTRY_ACC_WIDTHS});
    lblAccEnrichScaling_->setEnabled(widths);
    for (const ParamSpinRow& row : rowAccWidth_) row.SetAvailable(widths);
    // Sustain is offered only when both of its entries exist, the normal and the long one.
    rowAccSustain_.SetAvailable(p.HasEntries({LH23PARAM_ENTRY_ACC_SUSTAIN, LH23PARAM_ENTRY_ACC_SUSTAIN_LONG}));
}

void frmTabParametersLH23::InitISVTPSCompensation() {
    const LH23FuelParameters p = Params();
    // Leaves before the two values are read. The rows are also made unavailable, because hiding a
    // frame does not disable what is inside it.
    if (!p.HasISVTPS()) {
        fraISVTPSCompensation->hide();
        rowISVTPSZero_.SetAvailable(false);
        rowISVTPSRate_.SetAvailable(false);
        return;
    }
    // The page object is used again for other images, so a frame hidden for an earlier one has to
    // be brought back.
    fraISVTPSCompensation->show();
    udISVTPSZeroPoint->Load(p.ISVTPSZero());
    udISVTPSRate->Load(p.ISVTPSRate());
    rowISVTPSZero_.SetAvailable(p.HasStockCode());
    rowISVTPSRate_.SetAvailable(p.HasStockCode());
}

void frmTabParametersLH23::InitIDE() {
    const LH23FuelParameters p = Params();
    // Its handler also decides how many amount rows are visible.
    udIDEDuration->Load(p.IDEDuration());
    // Loads the hidden amounts as well. If the user raises the duration later, the newly shown
    // rows already hold the stored values.
    for (int i = 0; i < LH23PARAM_IDE_ROWS; ++i) udIDEAmount[static_cast<size_t>(i)]->Load(p.IDEAmount(i));
    // Without the enrichment's code nothing here would be stored: the frame takes no edits.
    fraIDE->setEnabled(p.IDEPresent() && p.HasStockCode());
}

// ---------------------------------------------------------------- rev limiter, 2:1 pulsing, cut-off

void frmTabParametersLH23::udRevLimiter_Change() {
    const int32_t v = udRevLimiter->Value();
    txtRevLimiter->setText(LH23FuelParameters::CutOffText(v));
    lblRevLimiterByte->setText(LH23FuelParameters::PlainText(Param_NegatedByte(v)));
    // The cut-off is stored before the limit moves, so a restore value that has to follow is
    // written after the cut-off it depends on.
    if (Writing()) Wrote(Params().SetCutOff(v));
    // The restore speed never lies above the cut-off: a restore value beyond
    // the new limit moves to it, and its handler writes it.
    udRevLimiterCancel->SetMax(v);
}

// Also runs when a lower cut-off pushes the restore value down, which is how that forced change
// reaches the image.
void frmTabParametersLH23::udRevLimiterCancel_Change() {
    const int32_t v = udRevLimiterCancel->Value();
    txtRevLimiterCancel->setText(LH23FuelParameters::RestoreText(v));
    lblRevLimiterCancelByte->setText(LH23FuelParameters::PlainText(Param_NegatedByte(v)));
    if (Writing()) Wrote(Params().SetRestore(v));
}

void frmTabParametersLH23::ud21PulsingRPM_Change() {
    const int32_t v = ud21PulsingRPM->Value();
    txt21PulsingRPM->setText(LH23FuelParameters::PulsingText(v));
    // The spinner holds the negated byte, so it is turned back before it is shown as the raw
    // number.
    lbl21PulsingRPMByte->setText(LH23FuelParameters::PlainText(Param_NegatedByte(v)));
    if (Writing()) Wrote(Params().SetPulsing(v));
}

void frmTabParametersLH23::chkEnableDecelCutoff_Click() {
    if (Writing()) Wrote(Params().SetDecelCutOff(chkEnableDecelCutoff->isChecked()));
}

// ---------------------------------------------------------------- injectors and cranking

void frmTabParametersLH23::radioInjectorSize_Click(int) {
    // Takes the selection from the group, not from the argument. With nothing selected the value
    // is negative, no preset is looked up and the custom row is disabled.
    const int selected = optInjectorSize.Selected();
    const bool custom = selected == LH23PARAM_INJECTOR_CUSTOM;
    if (selected >= 0 && !custom) {
        // Used for loading and editing alike: whether the size is stored is decided in the
        // spinner's handler, by Writing().
        udInjectorSizeCustom->SetValue(-LH23PARAM_INJECTOR_PRESETS[static_cast<size_t>(selected)]);
    }
    // The custom row opens only for the custom option, and only if the image has the entries that
    // a size edit needs. For a preset it still shows the size, but greyed out.
    SetEnabled({lblInjectorSizeCustom, txtInjectorSizeCustom}, custom && injectorSizeEditable_);
    udInjectorSizeCustom->setEnabled(custom && injectorSizeEditable_);
}

void frmTabParametersLH23::udInjectorSizeCustom_Change() {
    Misc_SetBusyCursor(true);
    const int32_t v = udInjectorSizeCustom->Value();
    txtInjectorSizeCustom->setText(LH23FuelParameters::InjectorSizeText(v));
    lblInjectorSizeCustomByte->setText(LH23FuelParameters::PlainText(Param_NegatedByte(v)));
    // The cranking width that suits the injector; its handler writes it when it changes.
    const auto proposeCranking = [&] { udCrankingPW->SetValue(LH23FuelParameters::ProposedCranking(v)); };
    if (Writing()) {
        // The size byte, the cranking width and the scaling block all follow
        // the size: the running ECU takes all three or none.
        LH23FuelParameters p = Params();
        // The callback makes its edits through one shared change object and returns whether they
        // succeeded. Wrote then gets a single result for the whole group.
        Wrote(Param_OneChange(p.Image(), [&](EPROMCodeChange& change) {
            // The result is kept for the end instead of returning at once, so the cranking spinner
            // still moves to suit the size on display.
            const bool size = p.SetInjectorSize(v, change);
            // Tells udCrankingPW_Change, which runs inside proposeCranking, to put its edit into
            // this change. Without it the handler would start a write of its own in the middle of
            // this one.
            injectorChange_ = &change;
            // Starts as true because the handler does not run if the proposed width is already on
            // the spinner. Nothing needs writing then, and that must count as success.
            injectorCrankingWritten_ = true;
            proposeCranking();
            // The change object belongs to this call only. A pointer left behind would send the
            // user's next cranking edit to an object that no longer exists.
            injectorChange_ = nullptr;
            // The scaling is attempted only if the size and the cranking width went in; a false
            // result from one of the three makes the group fail.
            return size && injectorCrankingWritten_ && p.SetInjectorScaling(v, change);
        }));
    } else {
        // While loading, the proposal is for display only, and InitInjector replaces it with the
        // stored width afterwards.
        proposeCranking();
    }
    Misc_SetBusyCursor(false);
}

void frmTabParametersLH23::udCrankingPW_Change() {
    const int32_t v = udCrankingPW->Value();
    txtCrankingPW->setText(LH23FuelParameters::CrankingText(v));
    lblCrankingPW->setText(LH23FuelParameters::PlainText(LH23FuelParameters::CrankingWord(v)));
    if (!Writing()) return;
    // Two routes: inside an injector-size edit, the width joins the open change and its result is
    // left for the callback to read. On its own, it is written and reported directly.
    if (injectorChange_)
        injectorCrankingWritten_ = Params().SetCranking(v, *injectorChange_);
    else
        Wrote(Params().SetCranking(v));
}

void frmTabParametersLH23::udInjectorOpeningTime_Change() {
    // The busy cursor spans the whole handler and is taken off again on its single way out.
    Misc_SetBusyCursor(true);
    const int32_t v = udInjectorOpeningTime->Value();
    txtInjectorOpeningTime->setText(LH23FuelParameters::OpeningTimeText(v));
    if (Writing()) Wrote(Params().SetOpeningTime(v));
    Misc_SetBusyCursor(false);
}

// ---------------------------------------------------------------- flappy valve

void frmTabParametersLH23::udFlappyOpenRPM_Change() {
    const int32_t v = udFlappyOpenRPM->Value();
    txtFlappyOpenRPM->setText(LH23FuelParameters::FlappyRpmText(v));
    lblFlappyOpenRPMByte->setText(LH23FuelParameters::PlainText(Param_NegatedByte(v)));
    // The valve closes at least three codes above where it opens: a close
    // value below the new limit moves up to it, and its handler saves both
    // bytes; otherwise they are saved here.
    const int32_t close = udFlappyCloseRPM->Value();
    // With the open value at -40 and a gap of 3, Min becomes -37. A close value of -30 stays, but
    // one of -38 moves to -37 and runs udFlappyCloseRPM_Change inside this call.
    udFlappyCloseRPM->SetMin(v + LH23PARAM_FLAPPY_GAP);
    // Comparing with the value from before the limit moved shows whether the close handler has
    // already saved, which avoids storing the same pair twice.
    if (Writing() && udFlappyCloseRPM->Value() == close) SaveFlappy();
}

void frmTabParametersLH23::udFlappyCloseRPM_Change() {
    const int32_t v = udFlappyCloseRPM->Value();
    txtFlappyCloseRPM->setText(LH23FuelParameters::FlappyRpmText(v));
    lblFlappyCloseRPMByte->setText(LH23FuelParameters::PlainText(Param_NegatedByte(v)));
    if (Writing()) SaveFlappy();
}

// Passes both speeds on together, read from the spinners at this moment. Whichever spinner was
// moved, the stored pair is the one on display.
void frmTabParametersLH23::SaveFlappy() {
    Wrote(Params().SetFlappy(udFlappyOpenRPM->Value(), udFlappyCloseRPM->Value()));
}

void frmTabParametersLH23::udFlappyLoadThreshold_Change() {
    const int32_t v = udFlappyLoadThreshold->Value();
    // This row works on the plain number, so neither negation nor unit conversion is needed for
    // the text.
    txtFlappyLoadThreshold->setText(LH23FuelParameters::PlainText(v));
    if (Writing()) Wrote(Params().SetFlappyThreshold(v));
}

// ---------------------------------------------------------------- coding plug, CO pot, O2

void frmTabParametersLH23::radioCodingPlugO2_Click(int Index) {
    // Stops here while loading, which matters for the lines below: the CO pot must then show its
    // stored state, not the one that goes with the plug mode.
    if (!Writing()) return;
    Wrote(Params().SetCodingPlugOption(Index));
    // Obeying the plug uses the CO pot, forcing non-cat mode does not; an
    // option the image fixes is left alone.
    if (Index == 0 && OwnEnabled(radioCOpotEnable[1])) optCOpotEnable.Select(1);
    // Index 2, forced cat mode, matches neither test and leaves the CO pot as it is. The buttons'
    // own flag is used, so a disabled frame around them is not mistaken for a fixed option.
    if (Index == 1 && OwnEnabled(radioCOpotEnable[0])) optCOpotEnable.Select(0);
}

void frmTabParametersLH23::radioCOpotEnable_Click(int Index) {
    // Runs for a click and also when a plug mode selects the other button, so the CO pot is stored
    // here in both cases.
    if (Writing()) Wrote(Params().SetCOPotEnabled(Index == 1));
}

void frmTabParametersLH23::radioO2AdaptEnable_Click(int Index) {
    if (Writing()) Wrote(Params().SetO2AdaptationEnabled(Index == 1));
}

void frmTabParametersLH23::radioO2_Click(int Index) {
    if (Writing()) Wrote(Params().SetO2Option(Index));
}

void frmTabParametersLH23::cmdO2AdaptReset_Click(int) {
    // Does nothing without an image or with one for another ECU type, so the reset is sent only
    // when LH 2.3 fuel is loaded.
    if (!Module1_FuelEPROM || Module1_FuelEPROM->GetECUType() != ECUTYPE_LH23) return;
    Misc_SetBusyCursor(true);
    // Goes to the communication code directly instead of through Params() and Wrote() like the
    // settings on this page.
    Comms_ResetO2Adaptation();
    Misc_SetBusyCursor(false);
}

// ---------------------------------------------------------------- idle

void frmTabParametersLH23::radioIdleSpeed_Click(int Index) {
    // Returning first keeps the busy cursor from appearing while the page is merely being loaded.
    if (!Writing()) return;
    Misc_SetBusyCursor(true);
    Wrote(Params().SetIdleSpeedPreset(Index));
    Misc_SetBusyCursor(false);
}

void frmTabParametersLH23::chkDefeatISV_Click() {
    if (Writing()) Wrote(Params().SetFixedISVEnabled(chkDefeatISV->isChecked()));
}

void frmTabParametersLH23::udFixedISV_Change() {
    const int32_t v = udFixedISV->Value();
    txtFixedISV->setText(LH23FuelParameters::FixedISVText(v));
    // Values from the arrows and from the input prompt both end up here, so this is the one place
    // where the fixed position is stored.
    if (Writing()) Wrote(Params().SetFixedISV(v));
}

void frmTabParametersLH23::txtFixedISV_KeyPress(int16_t& KeyAscii) {
    // Cancels the key. The character that opened the prompt is dropped and has to be typed again
    // there.
    KeyAscii = 0;
    const std::optional<QString> typed = Services().prompter->InputBox(
        QString::fromLatin1(LH23PARAM_FIXED_ISV_PROMPT), QString::fromLatin1(LH23PARAM_FIXED_ISV_TITLE), QString());
    if (!typed) return;  // cancelled
    const std::optional<int32_t> v = LH23FuelParameters::FixedISVFromTyped(*typed);
    // Input that cannot be turned into a position brings up a message and leaves the spinner and
    // the image unchanged.
    if (!v) {
        Misc_MsgBox(QString::fromLatin1(LH23PARAM_MSG_INVALID_VALUE), MsgButtons::OKOnly,
                    QString::fromLatin1(APP_TITLE));
        return;
    }
    // Moving the spinner is enough: its handler updates the text and stores the value, and does so
    // only if the value changes.
    udFixedISV->SetValue(*v);
}

bool frmTabParametersLH23::eventFilter(QObject* watched, QEvent* event) {
    // Events of other objects, and other events of this box, go to the base page, which has
    // filtering of its own.
    if (watched != txtFixedISV || event->type() != QEvent::KeyPress) return ParameterPage::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // False lets the box handle the key itself, so the Up and Down keys go on working the arrows.
    if (!AsksForValue(*key)) return false;
    // An empty text can only come from Enter at this point, because other keys without text were
    // turned away above; it is passed on as a carriage return.
    auto keyAscii = static_cast<int16_t>(key->text().isEmpty() ? '\r' : key->text().at(0).unicode());
    Edit([&] { txtFixedISV_KeyPress(keyAscii); }, txtFixedISV);
    // The key counts as handled, so the box does not insert the character after the prompt closes.
    return true;
}

void frmTabParametersLH23::cmdChangeIdleController_Click() {
    // Read before the exchange, because afterwards the image may already hold the other
    // controller. The request is for the opposite of this state.
    const bool had = Params().HasEnhancedIdleController();
    const bool ok = GUI_ChangeIdleController(!had, false);
    // Done whatever the outcome: the caption is taken from the image again, so it is right after a
    // success, a failure or a cancel.
    InitIdleControllerTypeDisplay();
    // The exchange is all or nothing: after a Cancel or a failure the tabs
    // stay as they are, and so does the user's place among them.
    if (ok) GUI_UpdateTabs(QStringLiteral("LH"));
    // The hint appears only when the enhanced controller has just been put in, not when it was
    // removed.
    if (ok && !had) {
        Misc_MsgBox(QString::fromLatin1(LH23PARAM_MSG_IDLE_TAB_HINT), MsgButtons::OKOnly,
                    QString::fromLatin1(APP_TITLE));
    }
}

void frmTabParametersLH23::udISVTPSZeroPoint_Change() {
    LH23FuelParameters p = Params();
    // An image without the compensation has nothing to show or store here, so the handler leaves
    // before it touches the text box.
    if (!p.HasISVTPS()) return;
    const int32_t v = udISVTPSZeroPoint->Value();
    txtISVTPSZeroPoint->setText(LH23FuelParameters::ISVTPSZeroText(v));
    // Uses the parameters fetched for the check above, so the test and the write concern the same
    // image.
    if (Writing()) Wrote(p.SetISVTPSZero(v));
}

void frmTabParametersLH23::udISVTPSRate_Change() {
    LH23FuelParameters p = Params();
    // The same guard as for the zero point; the two settings exist together or not at all.
    if (!p.HasISVTPS()) return;
    const int32_t v = udISVTPSRate->Value();
    txtISVTPSRate->setText(LH23FuelParameters::ISVTPSRateText(v));
    if (Writing()) Wrote(p.SetISVTPSRate(v));
}

// ---------------------------------------------------------------- acceleration and deceleration enrichment

void frmTabParametersLH23::udAccEnrichZeroOffset_Change() {
    const int32_t v = udAccEnrichZeroOffset->Value();
    txtAccEnrichZeroOffset->setText(LH23FuelParameters::AccBaseText(v));
    if (Writing()) Wrote(Params().SetAccBase(v));
}

void frmTabParametersLH23::udAccEnrichScaling_Change(int Index) {
    // Index is the pulse number from 0, captured when the spinner was connected. It picks the
    // spinner, the text box and the stored width alike.
    const int32_t v = udAccEnrichScaling[static_cast<size_t>(Index)]->Value();
    txtAccEnrichScaling[static_cast<size_t>(Index)]->setText(LH23FuelParameters::AccWidthText(v));
    if (Writing()) Wrote(Params().SetAccWidth(Index, v));
}

void frmTabParametersLH23::udAccEnrichDecay_Change() {
    const int32_t v = udAccEnrichDecay->Value();
    // Sustain is shown as the bare number, while the base setting and the widths have text
    // conversions of their own.
    txtAccEnrichDecay->setText(LH23FuelParameters::PlainText(v));
    if (Writing()) Wrote(Params().SetAccSustain(v));
}

void frmTabParametersLH23::udIDEDuration_Change() {
    const int32_t v = udIDEDuration->Value();
    // Only the amounts the duration uses are shown, also while the page opens.
    for (int i = 0; i < LH23PARAM_IDE_ROWS; ++i) rowIDEAmount_[static_cast<size_t>(i)].SetVisible(i < v);
    txtIDEDuration->setText(LH23FuelParameters::PlainText(v));
    if (Writing()) Wrote(Params().SetIDEDuration(v));
}

void frmTabParametersLH23::udIDEAmount_Change(int Index) {
    const int32_t v = udIDEAmount[static_cast<size_t>(Index)]->Value();
    txtIDEAmount[static_cast<size_t>(Index)]->setText(LH23FuelParameters::IDEAmountText(v));
    // The row index goes along with the value, so an edit stores this one amount and leaves the
    // others alone.
    if (Writing()) Wrote(Params().SetIDEAmount(Index, v));
}

/*
 * Builds and runs the page on which the idle speed controller's settings, single bytes in the
 * loaded fuel image, are shown and edited. The constructor builds the frames and wires each
 * up-down control to a _Change handler. LoadControls later fills the controls from the image
 * through the Init methods, InitVersion first because it finds an address that a later one needs.
 * A handler turns the control's raw value into text and hands it to Save, which writes to the
 * image only while Writing() allows it. Between OpenTab and CloseTab a timer also fetches live
 * records from the controller and shows them beside the settings.
 */
#include "parameters/frm_tab_custom_idle_lh23.h"

#include "device/comms_long_operation.h"
#include "device/live_stream.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "parameters/feed_forward_calibration.h"
#include "shared/up_down_control.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString RPM_UNIT = QStringLiteral("rpm");

// Gives the members of a control array distinct object names: "txtFeedForward" with index 3
// becomes "txtFeedForward_3".
QString Indexed(const char* name, int index) {
    return QString::fromLatin1(name) + QLatin1Char('_') + QString::number(index);
}

// A plain container for a grid of rows inside a frame.
QWidget* Rows(QWidget* frame) {
    // The frame must already have a layout, because the new widget is added to it without a check.
    // Frames from StackFrame meet this; a second layout could not be set on the frame itself,
    // hence the container.
    auto* w = new QWidget(frame);
    frame->layout()->addWidget(w);
    return w;
}

// The margins are cleared because the frame's own layout already keeps the rows away from its
// border.
QGridLayout* RowGrid(QWidget* frame) {
    QGridLayout* grid = ParamPage_Grid(Rows(frame));
    grid->setContentsMargins(0, 0, 0, 0);
    return grid;
}

// A frame whose contents stack from the top.
QGroupBox* StackFrame(QWidget* parent, const QString& name, const QString& caption) {
    // The QVBoxLayout installed here is what Rows adds to and what BuildFeedForward casts back to,
    // so its type must not change without changing that cast.
    QGroupBox* frame = ParamPage_Frame(parent, name, caption);
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(6);
    return frame;
}

// A live value: a sunken box with the text at its right edge, "-" until data come.
QLabel* LiveValue(QWidget* parent, const QString& name, int chars = 6) {
    auto* label = new QLabel(QStringLiteral("-"), parent);
    label->setObjectName(name);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The width is reserved for the given number of digits plus 12 pixels, so the box does not
    // jump as values change. With a digit 7 pixels wide, the default 6 characters give 6 * 7 + 12
    // = 54. It is only a minimum: a longer text still widens the box.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + 12);
    return label;
}

}  // namespace

// The Build methods must run before the layouts are put together, since they create the frames the
// layouts take in. No image is read here; the controls get their values in LoadControls. The timer
// is made but not started, so nothing is polled until OpenTab.
frmTabCustomIdleLH23::frmTabCustomIdleLH23()
    : ParameterPage(QStringLiteral("frmTabCustomIdleLH23"), QStringLiteral("CustomIdle"), ParamGateTick::PageTick) {
    QWidget* page = Content();
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(6);

    lblFixedISVWarning = ParamPage_Label(page, QStringLiteral("lblFixedISVWarning"),
                                         QString::fromLatin1(CUSTOMIDLE_FIXED_ISV_WARNING), true);
    lblFixedISVWarning->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0); font-weight: bold;"));
    // Starts hidden because it depends on the image; OpenTab decides at each opening whether it is
    // shown.
    lblFixedISVWarning->hide();
    outer->addWidget(lblFixedISVWarning);

    BuildTargetSpeed(page);
    BuildControllerTerms(page);
    BuildFeedForward(page);
    BuildVersion(page);
    BuildLiveData(page);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(fraTargetIdleSpeed);
    // This stretch holds index 1 in the left column. FitColumns inserts the live data at that
    // index, which puts it right under the target speeds with the stretch still last.
    left->addStretch(1);
    auto* middle = new QVBoxLayout;
    middle->setSpacing(6);
    for (QWidget* w : {fraProportional, fraIntegrator, fraDerivative}) middle->addWidget(w);
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(fraLiveData);
    auto* afrO2 = new QHBoxLayout;
    afrO2->setSpacing(8);
    afrO2->addWidget(fraAFR);
    afrO2->addWidget(fraO2);
    right->addLayout(afrO2);
    right->addWidget(fraSoftwareVersion);
    right->addStretch(1);
    grid->addLayout(left, 0, 0);
    grid->addLayout(middle, 0, 1);
    // Feed forward spans the two parameter columns in row 1, while the live data column spans rows
    // 0 and 1 in column 2. FitColumns puts the live column back with these same positions, so the
    // two places must agree.
    grid->addWidget(fraFeedForward, 1, 0, 1, 2);
    grid->addLayout(right, 0, 2, 2, 1);
    // Row 2 holds nothing and takes the spare height, which keeps the two rows above it at the
    // top.
    grid->setRowStretch(2, 1);
    // The layouts are kept for FitColumns, which moves the live column between them. The page
    // starts with that column beside the parameters, so liveBeside_ has to start out saying the
    // same, or the first move would look for it in the wrong layout.
    columns_ = grid;
    left_ = left;
    middle_ = middle;
    live_ = right;
    // Installed only once the layouts are stored, because a resize of picTab leads straight to
    // FitColumns, which uses them unchecked.
    picTab->installEventFilter(this);
    // Room to spare goes to the parameter columns, whose captions wrap when short of it.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    outer->addLayout(grid, 1);

    tmrMonitor = new QTimer(this);
    tmrMonitor->setObjectName(QStringLiteral("tmrMonitor"));
    tmrMonitor->setInterval(CUSTOMIDLE_MONITOR_INTERVAL_MS);
    connect(tmrMonitor, &QTimer::timeout, this, [this] { tmrMonitor_Timer(); });
}

frmTabCustomIdleLH23::~frmTabCustomIdleLH23() = default;

CustomIdleParameters frmTabCustomIdleLH23::Params() const {
    // Before any image is loaded the page works on an empty one, which takes no edit.
    static EPROM none;
    // The image is looked up at each call, so no method keeps working on an image that has since
    // been replaced. Methods that read several bytes take one object and use it for all of them.
    return CustomIdleParameters(Module1_FuelEPROM ? *Module1_FuelEPROM : none);
}

// ---------------------------------------------------------------- building the page

void frmTabCustomIdleLH23::BuildTargetSpeed(QWidget* parent) {
    fraTargetIdleSpeed = StackFrame(parent, QStringLiteral("fraTargetIdleSpeed"), QStringLiteral("Target idle speed"));
    // Two rows of four, the index rising from the warm engine to the cold one.
    auto* speeds = new QGridLayout(Rows(fraTargetIdleSpeed));
    speeds->setContentsMargins(0, 0, 0, 0);
    speeds->setHorizontalSpacing(4);
    speeds->setVerticalSpacing(4);
    // Each caption spans four columns, the width of two text and up-down pairs, so one stands over
    // the warm half of the table and the other over the cold half.
    speeds->addWidget(ParamPage_Label(fraTargetIdleSpeed, QStringLiteral("lblWarmEngine"), QStringLiteral("Warm engine")),
                      0, 1, 1, 4, Qt::AlignLeft);
    speeds->addWidget(ParamPage_Label(fraTargetIdleSpeed, QStringLiteral("lblColdEngine"), QStringLiteral("Cold engine")),
                      0, 5, 1, 4, Qt::AlignRight);
    speeds->addWidget(ParamPage_Label(fraTargetIdleSpeed, QStringLiteral("lblNeutral"), QStringLiteral("Neutral:")), 1, 0);
    speeds->addWidget(ParamPage_Label(fraTargetIdleSpeed, QStringLiteral("lblDrive"), QStringLiteral("Drive:")), 2, 0);
    for (int i = 0; i < CUSTOMIDLE_TARGET_SPEEDS; ++i) {
        const auto k = static_cast<size_t>(i);
        // Bind stores the new widgets in the member arrays, so it has to come before the lines
        // that place them and connect the handler.
        ParamPage_SpinPair(fraTargetIdleSpeed, Indexed("txtTargetIdleSpeed", i), Indexed("udTargetIdleSpeed", i),
                           CustomIdleParameters::BYTE, 4)
            .Bind(txtTargetIdleSpeed[k], udTargetIdleSpeed[k]);
        // Each value takes two grid columns, text then up-down, after the row caption in column 0.
        // Index 5 gives column 1 + 2 * 1 = 3 and row 1 + 5 / 4 = 2, the second value of the
        // "Drive:" row.
        const int column = 1 + 2 * (i % 4);
        speeds->addWidget(txtTargetIdleSpeed[k], 1 + i / 4, column);
        speeds->addWidget(udTargetIdleSpeed[k], 1 + i / 4, column + 1);
        // The index is captured by value, since the loop variable is gone by the time the control
        // changes.
        OnChange(udTargetIdleSpeed[k], [this, i] { udTargetIdleSpeed_Change(i); });
    }
    // The four pairs fill columns 1 to 8, which makes column 9 the first free one for the unit.
    // Column 10 then takes the spare width, so the pairs stay close together.
    speeds->addWidget(new QLabel(RPM_UNIT, fraTargetIdleSpeed), 1, 9);
    speeds->addWidget(new QLabel(RPM_UNIT, fraTargetIdleSpeed), 2, 9);
    speeds->setColumnStretch(10, 1);

    // A second container in the same frame: these single settings get columns of their own,
    // independent of the narrow ones in the table above.
    QGridLayout* rows = RowGrid(fraTargetIdleSpeed);
    const SpinRange& range = CustomIdleParameters::BYTE;
    ParamPage_SpinRow(*rows, 0, QStringLiteral("Settle first to target speed +"), QStringLiteral("txtInitialRpmIncrease"),
                      QStringLiteral("udInitialRpmIncrease"), range, RPM_UNIT, 5)
        .Bind(txtInitialRpmIncrease, udInitialRpmIncrease);
    ParamPage_SpinRow(*rows, 1, QStringLiteral("Rate at which target speed changes:"),
                      QStringLiteral("txtTargetRpmChangeRate"), QStringLiteral("udTargetRpmChangeRate"), range,
                      QString(), 5)
        .Bind(txtTargetRpmChangeRate, udTargetRpmChangeRate);
    ParamPage_SpinRow(*rows, 2, QStringLiteral("Increase rpm if aircon on:"), QStringLiteral("txtAirConComp"),
                      QStringLiteral("udAirConComp"), range, RPM_UNIT, 5)
        .Bind(txtAirConComp, udAirConComp);
    ParamPage_SpinRow(*rows, 3, QStringLiteral("Hysteresis:"), QStringLiteral("txtHysteresis"),
                      QStringLiteral("udHysteresis"), range, RPM_UNIT, 5)
        .Bind(txtHysteresis, udHysteresis);
    // Connected after the rows are built, because the up-down pointers are set by the Bind calls
    // above.
    OnChange(udInitialRpmIncrease, [this] { udInitialRpmIncrease_Change(); });
    OnChange(udTargetRpmChangeRate, [this] { udTargetRpmChangeRate_Change(); });
    OnChange(udAirConComp, [this] { udAirConComp_Change(); });
    OnChange(udHysteresis, [this] { udHysteresis_Change(); });
}

void frmTabCustomIdleLH23::BuildControllerTerms(QWidget* parent) {
    const SpinRange& range = CustomIdleParameters::BYTE;
    // These three frames hold one grid each, so the grid is set on the frame directly and no
    // stacking layout is needed.
    fraProportional = ParamPage_Frame(parent, QStringLiteral("fraProportional"), QStringLiteral("Proportional parameters"));
    QGridLayout* p = ParamPage_Grid(fraProportional);
    ParamPage_SpinRow(*p, 0, QStringLiteral("Rate when rpm < target:"), QStringLiteral("txtProportionalRateUp"),
                      QStringLiteral("udProportionalRateUp"), range, QString(), 7)
        .Bind(txtProportionalRateUp, udProportionalRateUp);
    ParamPage_SpinRow(*p, 1, QStringLiteral("Rate when rpm > target:"), QStringLiteral("txtProportionalRateDown"),
                      QStringLiteral("udProportionalRateDown"), range, QString(), 7)
        .Bind(txtProportionalRateDown, udProportionalRateDown);
    // The row is kept for its label pointer. This is also the one setting in these frames with a
    // range narrower than its byte may hold, which is why InitProportional limits the value before
    // loading it.
    rowProportionalLimit_ =
        ParamPage_SpinRow(*p, 2, QStringLiteral("Max value:"), QStringLiteral("txtProportionalLimit"),
                          QStringLiteral("udProportionalLimit"), CustomIdleParameters::PROPORTIONAL_LIMIT, QString(), 7)
            .Bind(txtProportionalLimit, udProportionalLimit);
    lblProportionalLimit = rowProportionalLimit_.label;
    OnChange(udProportionalRateUp, [this] { udProportionalRateUp_Change(); });
    OnChange(udProportionalRateDown, [this] { udProportionalRateDown_Change(); });
    OnChange(udProportionalLimit, [this] { udProportionalLimit_Change(); });

    fraIntegrator = ParamPage_Frame(parent, QStringLiteral("fraIntegrator"), QStringLiteral("Integrator parameters"));
    QGridLayout* in = ParamPage_Grid(fraIntegrator);
    ParamPage_SpinRow(*in, 0, QStringLiteral("Adjustment rate (+):"), QStringLiteral("txtIntegratorAdjRatePos"),
                      QStringLiteral("udIntegratorAdjRatePos"), range, QString(), 7)
        .Bind(txtIntegratorAdjRatePos, udIntegratorAdjRatePos);
    ParamPage_SpinRow(*in, 1, QStringLiteral("Adjustment rate (-):"), QStringLiteral("txtIntegratorAdjRateNeg"),
                      QStringLiteral("udIntegratorAdjRateNeg"), range, QString(), 7)
        .Bind(txtIntegratorAdjRateNeg, udIntegratorAdjRateNeg);
    ParamPage_SpinRow(*in, 2, QStringLiteral("Min value:"), QStringLiteral("txtIntegratorMin"),
                      QStringLiteral("udIntegratorMin"), range, QString(), 7)
        .Bind(txtIntegratorMin, udIntegratorMin);
    ParamPage_SpinRow(*in, 3, QStringLiteral("Max value:"), QStringLiteral("txtIntegratorMax"),
                      QStringLiteral("udIntegratorMax"), range, QString(), 7)
        .Bind(txtIntegratorMax, udIntegratorMax);
    // This value is an rpm difference, hence the unit here and RpmText in its handler, unlike the
    // plain numbers of the adjustment rates.
    ParamPage_SpinRow(*in, 4, QStringLiteral("Freeze if rpm error >"), QStringLiteral("txtIntegratorActiveBand"),
                      QStringLiteral("udIntegratorActiveBand"), range, RPM_UNIT, 7)
        .Bind(txtIntegratorActiveBand, udIntegratorActiveBand);
    OnChange(udIntegratorAdjRatePos, [this] { udIntegratorAdjRatePos_Change(); });
    OnChange(udIntegratorAdjRateNeg, [this] { udIntegratorAdjRateNeg_Change(); });
    OnChange(udIntegratorMin, [this] { udIntegratorMin_Change(); });
    OnChange(udIntegratorMax, [this] { udIntegratorMax_Change(); });
    OnChange(udIntegratorActiveBand, [this] { udIntegratorActiveBand_Change(); });

    fraDerivative = ParamPage_Frame(parent, QStringLiteral("fraDerivative"), QStringLiteral("Derivative parameters"));
    QGridLayout* d = ParamPage_Grid(fraDerivative);
    ParamPage_SpinRow(*d, 0, QStringLiteral("Threshold (rpm change):"), QStringLiteral("txtDerivativeThreshold"),
                      QStringLiteral("udDerivativeThreshold"), range, QString(), 7)
        .Bind(txtDerivativeThreshold, udDerivativeThreshold);
    ParamPage_SpinRow(*d, 1, QStringLiteral("Rate:"), QStringLiteral("txtDerivativeRate"),
                      QStringLiteral("udDerivativeRate"), range, QString(), 7)
        .Bind(txtDerivativeRate, udDerivativeRate);
    ParamPage_SpinRow(*d, 2, QStringLiteral("Decay rate:"), QStringLiteral("txtDerivativeDecayRate"),
                      QStringLiteral("udDerivativeDecayRate"), range, QString(), 7)
        .Bind(txtDerivativeDecayRate, udDerivativeDecayRate);
    OnChange(udDerivativeThreshold, [this] { udDerivativeThreshold_Change(); });
    OnChange(udDerivativeRate, [this] { udDerivativeRate_Change(); });
    OnChange(udDerivativeDecayRate, [this] { udDerivativeDecayRate_Change(); });
}

void frmTabCustomIdleLH23::BuildFeedForward(QWidget* parent) {
    // The frame stacks three parts from the top: the table of points, the two increases and the
    // calibration button. The first two have separate grids so that their column widths do not
    // affect each other.
    fraFeedForward = StackFrame(parent, QStringLiteral("fraFeedForward"),
                                QStringLiteral("Base ISV% as function of target rpm"));
    // The breakpoints' speeds above their values.
    auto* points = new QGridLayout(Rows(fraFeedForward));
    points->setContentsMargins(0, 0, 0, 0);
    points->setHorizontalSpacing(4);
    points->setVerticalSpacing(2);
    points->addWidget(ParamPage_Label(fraFeedForward, QStringLiteral("lblFeedForwardRPMCaption"),
                                      QStringLiteral("Target rpm:")),
                      0, 0);
    points->addWidget(ParamPage_Label(fraFeedForward, QStringLiteral("lblFeedForwardValueCaption"),
                                      QStringLiteral("Base ISV%:")),
                      1, 0);
    for (int i = 0; i < CUSTOMIDLE_FF_POINTS; ++i) {
        const auto k = static_cast<size_t>(i);
        // The "600" only stands in until InitFeedForward sets the speed from the image. The speeds
        // are labels because they cannot be edited here; only the values below them can.
        lblFeedForward[k] = ParamPage_Label(fraFeedForward, Indexed("lblFeedForward", i), QStringLiteral("600"));
        ParamPage_SpinPair(fraFeedForward, Indexed("txtFeedForward", i), Indexed("udFeedForward", i),
                           CustomIdleParameters::BYTE, 5)
            .Bind(txtFeedForward[k], udFeedForward[k]);
        // Point i uses columns 1 + 2i and 2 + 2i, with its speed label across both. Point 3, for
        // instance, has its text in column 7 and its up-down in column 8.
        const int column = 1 + 2 * i;
        points->addWidget(lblFeedForward[k], 0, column, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
        points->addWidget(txtFeedForward[k], 1, column);
        points->addWidget(udFeedForward[k], 1, column + 1);
        points->setColumnMinimumWidth(column + 1, 0);
        OnChange(udFeedForward[k], [this, i] { udFeedForward_Change(i); });
    }
    // With n points the last pair ends at column 2n, so 1 + 2n is the first free column; it takes
    // the spare width and keeps the points packed to the left.
    points->setColumnStretch(1 + 2 * CUSTOMIDLE_FF_POINTS, 1);

    // "Increase the above by [x] when aircon is on", "and by [x] when automatic transmission is in gear".
    auto* increases = new QGridLayout(Rows(fraFeedForward));
    increases->setContentsMargins(0, 0, 0, 0);
    increases->setHorizontalSpacing(4);
    increases->setVerticalSpacing(4);
    // The controls are made as children of the container that owns this grid, not of the frame, so
    // that they live in the widget whose layout places them.
    QWidget* host = increases->parentWidget();
    ParamSpinRow aircon = ParamPage_SpinPair(host, QStringLiteral("txtAirConCompFF"), QStringLiteral("udAirConCompFF"),
                                             CustomIdleParameters::BYTE, 5)
                              .Bind(txtAirConCompFF, udAirConCompFF);
    increases->addWidget(ParamPage_Label(host, QStringLiteral("lblAirConCompFF1"), QStringLiteral("Increase the above by")),
                         0, 0);
    increases->addWidget(aircon.text, 0, 1);
    increases->addWidget(aircon.ud, 0, 2);
    increases->addWidget(ParamPage_Label(host, QStringLiteral("lblAirConCompFF2"), QStringLiteral("when aircon is on")),
                         0, 3);
    // Kept as a member because InitVersion shows or hides it as a whole, according to whether the
    // controller version has this increase.
    rowGearCompFF_ = ParamPage_SpinPair(host, QStringLiteral("txtGearCompFF"), QStringLiteral("udGearCompFF"),
                                        CustomIdleParameters::BYTE, 5)
                         .Bind(txtGearCompFF, udGearCompFF);
    lblGearCompFF1 = ParamPage_Label(host, QStringLiteral("lblGearCompFF1"), QStringLiteral("and by"));
    lblGearCompFF2 =
        ParamPage_Label(host, QStringLiteral("lblGearCompFF2"), QStringLiteral("when automatic transmission is in gear"));
    // The pair was made without captions, so the words around it are entered in the row by hand.
    // Left out, they would not belong to the row when InitVersion changes its visibility.
    rowGearCompFF_.label = lblGearCompFF1;
    rowGearCompFF_.unit = lblGearCompFF2;
    increases->addWidget(lblGearCompFF1, 1, 0, Qt::AlignRight);
    increases->addWidget(txtGearCompFF, 1, 1);
    increases->addWidget(udGearCompFF, 1, 2);
    increases->addWidget(lblGearCompFF2, 1, 3);
    increases->setColumnStretch(4, 1);
    OnChange(udAirConCompFF, [this] { udAirConCompFF_Change(); });
    OnChange(udGearCompFF, [this] { udGearCompFF_Change(); });

    cmdCalibrateFeedForward = new QPushButton(QStringLiteral("Run auto-calibration"), fraFeedForward);
    cmdCalibrateFeedForward->setObjectName(QStringLiteral("cmdCalibrateFeedForward"));
    OnClick(cmdCalibrateFeedForward, [this] { cmdCalibrateFeedForward_Click(); });
    fraFeedForward->layout()->addWidget(cmdCalibrateFeedForward);
    // The cast relies on StackFrame having installed a QVBoxLayout. Left alignment keeps the
    // button at its natural width; without it the layout would stretch it across the frame.
    static_cast<QVBoxLayout*>(fraFeedForward->layout())->setAlignment(cmdCalibrateFeedForward, Qt::AlignLeft);
}

void frmTabCustomIdleLH23::BuildVersion(QWidget* parent) {
    fraSoftwareVersion =
        ParamPage_Frame(parent, QStringLiteral("fraSoftwareVersion"), QStringLiteral("Controller software version"));
    auto* row = new QHBoxLayout(fraSoftwareVersion);
    // The "v1" is a placeholder that InitVersion replaces with the version read from the image.
    lblSoftwareVersion = ParamPage_Label(fraSoftwareVersion, QStringLiteral("lblSoftwareVersion"), QStringLiteral("v1"));
    cmdUpgradeSoftware = new QPushButton(CustomIdleParameters::UpgradeCaption(), fraSoftwareVersion);
    cmdUpgradeSoftware->setObjectName(QStringLiteral("cmdUpgradeSoftware"));
    OnClick(cmdUpgradeSoftware, [this] { cmdUpgradeSoftware_Click(); });
    row->addWidget(lblSoftwareVersion);
    row->addStretch(1);
    row->addWidget(cmdUpgradeSoftware);
}

void frmTabCustomIdleLH23::BuildLiveData(QWidget* parent) {
    // Laid out as the sum the controller makes: base + proportional +
    // integrator + derivative + air temperature = the pulse width it puts out.
    fraLiveData = ParamPage_Frame(parent, QStringLiteral("fraLiveData"), QStringLiteral("Idle controller live data"));
    auto* grid = new QGridLayout(fraLiveData);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    // Both helpers create children of fraLiveData, so that frame must be set before either is
    // called.
    auto caption = [this](const QString& name, const QString& text) {
        return ParamPage_Label(fraLiveData, name, text);
    };
    auto sign = [this](const QString& text) {
        auto* l = new QLabel(text, fraLiveData);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    lblFeedForwardContribution = LiveValue(fraLiveData, QStringLiteral("lblFeedForwardContribution"));
    lblProportionalContribution = LiveValue(fraLiveData, QStringLiteral("lblProportionalContribution"));
    lblIntegratorContribution = LiveValue(fraLiveData, QStringLiteral("lblIntegratorContribution"));
    lblDerivativeContribution = LiveValue(fraLiveData, QStringLiteral("lblDerivativeContribution"));
    lblAirTempContribution = LiveValue(fraLiveData, QStringLiteral("lblAirTempContribution"));
    lblISVPW = LiveValue(fraLiveData, QStringLiteral("lblISVPW"));
    lblRPM = LiveValue(fraLiveData, QStringLiteral("lblRPM"));
    lblTargetRPM = LiveValue(fraLiveData, QStringLiteral("lblTargetRPM"));

    // Values stand in columns 1, 3 and 5 with the signs between them. The sum breaks after the
    // integrator and goes on in row 3, which is why that row opens with a plus in column 0.
    grid->addWidget(caption(QStringLiteral("lblFeedForwardCaption"), QStringLiteral("Base ISV%")), 0, 1);
    grid->addWidget(caption(QStringLiteral("lblProportionalCaption"), QStringLiteral("Proportional")), 0, 3);
    grid->addWidget(caption(QStringLiteral("lblIntegratorCaption"), QStringLiteral("Integrator")), 0, 5);
    grid->addWidget(lblFeedForwardContribution, 1, 1);
    grid->addWidget(sign(QStringLiteral("+")), 1, 2);
    grid->addWidget(lblProportionalContribution, 1, 3);
    grid->addWidget(sign(QStringLiteral("+")), 1, 4);
    grid->addWidget(lblIntegratorContribution, 1, 5);
    grid->addWidget(caption(QStringLiteral("lblDerivativeCaption"), QStringLiteral("Derivative")), 2, 1);
    grid->addWidget(caption(QStringLiteral("lblAirTempCaption"), QStringLiteral("Air temp comp.")), 2, 3);
    grid->addWidget(caption(QStringLiteral("lblISVPWCaption"), QStringLiteral("ISV%")), 2, 5);
    grid->addWidget(sign(QStringLiteral("+")), 3, 0);
    grid->addWidget(lblDerivativeContribution, 3, 1);
    grid->addWidget(sign(QStringLiteral("+")), 3, 2);
    grid->addWidget(lblAirTempContribution, 3, 3);
    grid->addWidget(sign(QStringLiteral("=")), 3, 4);
    grid->addWidget(lblISVPW, 3, 5);
    // Row 4 is left empty and 6 pixels high, to set the speeds apart from the sum.
    grid->setRowMinimumHeight(4, 6);
    grid->addWidget(caption(QStringLiteral("lblRPMCaption"), QStringLiteral("Current RPM:")), 5, 1, Qt::AlignRight);
    grid->addWidget(lblRPM, 5, 3);
    grid->addWidget(caption(QStringLiteral("lblTargetRPMCaption"), QStringLiteral("Target RPM:")), 6, 1, Qt::AlignRight);
    grid->addWidget(lblTargetRPM, 6, 3);

    // These two frames are children of the page and not of fraLiveData, since the constructor
    // places them side by side below it.
    fraAFR = ParamPage_Frame(parent, QStringLiteral("fraAFR"), QStringLiteral("A/F ratio"));
    lblAFR = LiveValue(fraAFR, QStringLiteral("lblAFR"));
    (new QHBoxLayout(fraAFR))->addWidget(lblAFR);
    fraO2 = ParamPage_Frame(parent, QStringLiteral("fraO2"), QStringLiteral("O2 sensor adj"));
    lblO2 = LiveValue(fraO2, QStringLiteral("lblO2"), 8);
    (new QHBoxLayout(fraO2))->addWidget(lblO2);
}

// LoadControls enables or disables what is listed here, so a new setting has to be added, or it
// would stay open to edits on an image that is not editable. Text boxes and up-downs are both
// listed. The live labels are left out because they take no input.
QList<QWidget*> frmTabCustomIdleLH23::GateControls() {
    QList<QWidget*> list;
    for (size_t i = 0; i < txtTargetIdleSpeed.size(); ++i) list << txtTargetIdleSpeed[i] << udTargetIdleSpeed[i];
    list << udInitialRpmIncrease << txtInitialRpmIncrease << txtTargetRpmChangeRate << udTargetRpmChangeRate
         << txtAirConComp << udAirConComp << txtAirConCompFF << udAirConCompFF << txtProportionalRateUp
         << txtProportionalRateDown << udProportionalRateUp << udProportionalRateDown << txtProportionalLimit
         << udProportionalLimit << txtIntegratorAdjRatePos << udIntegratorAdjRatePos << txtIntegratorAdjRateNeg
         << udIntegratorAdjRateNeg << txtIntegratorMin << udIntegratorMin << txtIntegratorMax << udIntegratorMax
         << udIntegratorActiveBand << txtIntegratorActiveBand << txtDerivativeRate << udDerivativeRate
         << txtDerivativeThreshold << udDerivativeThreshold << txtDerivativeDecayRate << udDerivativeDecayRate;
    for (size_t i = 0; i < txtFeedForward.size(); ++i) list << txtFeedForward[i] << udFeedForward[i];
    list << cmdCalibrateFeedForward << txtHysteresis << udHysteresis << txtGearCompFF << udGearCompFF
         << cmdUpgradeSoftware;
    return list;
}

// ---------------------------------------------------------------- opening and closing

bool frmTabCustomIdleLH23::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed: it goes on to the base class, whose answer is returned, so
    // picTab still handles its own resize.
    if (watched == picTab && event->type() == QEvent::Resize) FitColumns();
    return ParameterPage::eventFilter(watched, event);
}

// Puts the live data beside the parameters if the window is wide enough for both, otherwise under
// the target speeds. Say the target speeds need 300, the middle column 250, feed forward 520 and
// the live data 260. With margins and spacing of 8, the parameters need max(300 + 8 + 250, 520) =
// 558, and the whole 8 + 558 + 8 + 260 + 8 = 842. A picTab 860 wide with a 16 pixel scroll bar
// leaves 844, so they stand side by side; at 850 only 834 is left, and the live data goes below.
void frmTabCustomIdleLH23::FitColumns() {
    const int spacing = columns_->horizontalSpacing();
    const QMargins margins = Content()->layout()->contentsMargins();
    // The target speed frame is measured, not the left column, because that column may hold the
    // live data at this moment. The result would then depend on the present arrangement instead of
    // the room alone. Feed forward runs under both columns, so the larger need counts.
    const int parameters = std::max(fraTargetIdleSpeed->minimumSizeHint().width() + spacing + middle_->minimumSize().width(),
                                    fraFeedForward->minimumSizeHint().width());
    const int wide = margins.left() + parameters + spacing + live_->minimumSize().width() + margins.right();
    // A page taller than the window scrolls; the scroll bar takes from the width.
    const int room = picTab->width() - picTab->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const bool beside = wide <= room;
    // Most resizes do not cross the limit, and then the layouts are left untouched.
    if (beside == liveBeside_) return;
    liveBeside_ = beside;
    // The source is the opposite of the target: if the live data is to stand beside, it is now in
    // the left column, and the other way round. The casts give the two layout classes a common
    // type.
    QLayout* holder = beside ? static_cast<QLayout*>(left_) : static_cast<QLayout*>(columns_);
    holder->removeItem(live_);
    // Qt turns away a layout that still has a parent. Removing the item does not delete it, so
    // live_ and its widgets survive the move.
    live_->setParent(nullptr);  // taken in again below
    if (beside)
        columns_->addLayout(live_, 0, 2, 2, 1);
    else
        left_->insertLayout(1, live_);
}

// The first reading is made at once, because the timer alone would leave the old values standing
// for a full interval. FitColumns comes after the base class has opened the page, so that it
// measures the page in its opened state.
void frmTabCustomIdleLH23::OpenTab() {
    ParameterPage::OpenTab();
    FitColumns();
    lblFixedISVWarning->setVisible(Params().FixedISVEnabled());
    tmrMonitor_Timer();
    tmrMonitor->start();
}

void frmTabCustomIdleLH23::CloseTab() {
    // Stopped before the base class closes the page, so that no further tick reads for a page that
    // is closing.
    tmrMonitor->stop();
    ParameterPage::CloseTab();
}

// InitVersion must stay first: it sets mHysteresisAddress, which InitTargetSpeed reads. The
// enabling comes last and overrides what InitVersion set on the upgrade button.
void frmTabCustomIdleLH23::LoadControls() {
    InitVersion();
    InitTargetSpeed();
    InitAirConComp();
    InitProportional();
    InitIntegrator();
    InitDerivative();
    InitFeedForward();
    // Only an image in the stock layout holds these parameters at these places.
    const bool editable = Params().Editable();
    for (QWidget* w : GateControls()) w->setEnabled(editable);
    // The loop has just enabled this button along with the rest, so it is narrowed again here: it
    // needs both an editable image and a version that can be upgraded.
    cmdUpgradeSoftware->setEnabled(editable && CustomIdleParameters::CanUpgrade(Params().Version()));
}

void frmTabCustomIdleLH23::InitVersion() {
    const int32_t v = Params().Version();
    lblSoftwareVersion->setText(CustomIdleParameters::VersionText(v));
    cmdUpgradeSoftware->setText(CustomIdleParameters::UpgradeCaption());
    cmdUpgradeSoftware->setEnabled(CustomIdleParameters::CanUpgrade(v));
    // Asked of the image and not taken from a constant like the other addresses. Keeping it in one
    // field makes InitTargetSpeed load, and udHysteresis_Change save, the same byte.
    mHysteresisAddress = Params().HysteresisAddress();
    rowGearCompFF_.SetVisible(CustomIdleParameters::HasGearIncrease(v));
    fraProportional->setVisible(CustomIdleParameters::HasProportional(v));
    // The frame keeps its "Max value:" caption without the limit.
    txtProportionalLimit->setVisible(CustomIdleParameters::HasProportionalLimit(v));
    udProportionalLimit->setVisible(CustomIdleParameters::HasProportionalLimit(v));
}

void frmTabCustomIdleLH23::InitTargetSpeed() {
    const CustomIdleParameters p = Params();
    // The speeds are consecutive bytes in index order, the same order udTargetIdleSpeed_Change
    // uses when it saves.
    for (int32_t i = 0; i < CUSTOMIDLE_TARGET_SPEEDS; ++i)
        udTargetIdleSpeed[static_cast<size_t>(i)]->Load(p.Byte(CUSTOMIDLE_TARGET_SPEED + i));
    udInitialRpmIncrease->Load(p.Byte(CUSTOMIDLE_INITIAL_RPM_INCREASE));
    udTargetRpmChangeRate->Load(p.Byte(CUSTOMIDLE_TARGET_RPM_CHANGE_RATE));
    udHysteresis->Load(p.Byte(mHysteresisAddress));
}

// This is the increase of the target speed with aircon on. The increase of the base ISV% for the
// same case is a different byte, loaded by InitFeedForward.
void frmTabCustomIdleLH23::InitAirConComp() { udAirConComp->Load(Params().Byte(CUSTOMIDLE_AIRCON_RPM)); }

// Loads all three values whatever the version, including controls that InitVersion has hidden.
void frmTabCustomIdleLH23::InitProportional() {
    const CustomIdleParameters p = Params();
    udProportionalRateUp->Load(p.Byte(CUSTOMIDLE_PROPORTIONAL_RATE_UP));
    udProportionalRateDown->Load(p.Byte(CUSTOMIDLE_PROPORTIONAL_RATE_DOWN));
    // Shown limited to the control's range; the image keeps its byte until the control changes.
    udProportionalLimit->Load(Param_ClampForDisplay(p.Byte(CUSTOMIDLE_PROPORTIONAL_LIMIT),
                                                    CustomIdleParameters::PROPORTIONAL_LIMIT));
}

// The controls are given the bytes as they are; turning them into displayed units is left to the
// _Change handlers, so loading and saving need no conversion.
void frmTabCustomIdleLH23::InitIntegrator() {
    const CustomIdleParameters p = Params();
    udIntegratorAdjRatePos->Load(p.Byte(CUSTOMIDLE_INTEGRATOR_RATE_POS));
    udIntegratorAdjRateNeg->Load(p.Byte(CUSTOMIDLE_INTEGRATOR_RATE_NEG));
    udIntegratorMin->Load(p.Byte(CUSTOMIDLE_INTEGRATOR_MIN));
    udIntegratorMax->Load(p.Byte(CUSTOMIDLE_INTEGRATOR_MAX));
    udIntegratorActiveBand->Load(p.Byte(CUSTOMIDLE_INTEGRATOR_BAND));
}

void frmTabCustomIdleLH23::InitDerivative() {
    const CustomIdleParameters p = Params();
    udDerivativeThreshold->Load(p.Byte(CUSTOMIDLE_DERIVATIVE_THRESHOLD));
    udDerivativeRate->Load(p.Byte(CUSTOMIDLE_DERIVATIVE_RATE));
    udDerivativeDecayRate->Load(p.Byte(CUSTOMIDLE_DERIVATIVE_DECAY));
}

// Also called by itself once a calibration is done, so it must refresh everything in the frame
// that comes from the image without relying on the other Init methods.
void frmTabCustomIdleLH23::InitFeedForward() {
    const CustomIdleParameters p = Params();
    for (int32_t i = 0; i < CUSTOMIDLE_FF_POINTS; ++i) {
        const auto k = static_cast<size_t>(i);
        // The speed is worked out by GetFeedForwardRPM and not read as a plain byte, so it cannot
        // be loaded in the way of the value below.
        lblFeedForward[k]->setText(CustomIdleParameters::PlainText(p.GetFeedForwardRPM(i)));
        udFeedForward[k]->Load(p.Byte(CUSTOMIDLE_FF_VALUES + i));
    }
    udAirConCompFF->Load(p.Byte(CUSTOMIDLE_FF_AIRCON));
    udGearCompFF->Load(p.Byte(CUSTOMIDLE_FF_GEAR));
}

int32_t frmTabCustomIdleLH23::GetFeedForwardRPM(int32_t i) const { return Params().GetFeedForwardRPM(i); }

// ---------------------------------------------------------------- change handlers

void frmTabCustomIdleLH23::Save(int32_t address, int32_t value) {
    // The common end of the change handlers. They set their text before calling it, so the display
    // follows the control even when Writing() is false and the image stays as it is. SetByte is
    // not called at all in that case; otherwise its result goes to Wrote.
    if (Writing()) Wrote(Params().SetByte(address, value));
}

void frmTabCustomIdleLH23::udTargetIdleSpeed_Change(int Index) {
    // The control holds the raw byte and only the text is converted, so v is saved unchanged.
    // Index 5 writes to CUSTOMIDLE_TARGET_SPEED + 5.
    const int32_t v = udTargetIdleSpeed[static_cast<size_t>(Index)]->Value();
    txtTargetIdleSpeed[static_cast<size_t>(Index)]->setText(CustomIdleParameters::RpmText(v));
    Save(CUSTOMIDLE_TARGET_SPEED + Index, v);
}

void frmTabCustomIdleLH23::udInitialRpmIncrease_Change() {
    txtInitialRpmIncrease->setText(CustomIdleParameters::RpmText(udInitialRpmIncrease->Value()));
    Save(CUSTOMIDLE_INITIAL_RPM_INCREASE, udInitialRpmIncrease->Value());
}

void frmTabCustomIdleLH23::udTargetRpmChangeRate_Change() {
    txtTargetRpmChangeRate->setText(CustomIdleParameters::PlainText(udTargetRpmChangeRate->Value()));
    Save(CUSTOMIDLE_TARGET_RPM_CHANGE_RATE, udTargetRpmChangeRate->Value());
}

void frmTabCustomIdleLH23::udHysteresis_Change() {
    txtHysteresis->setText(CustomIdleParameters::RpmText(udHysteresis->Value()));
    // Uses the address InitVersion found for the loaded image; a fixed address here could differ
    // from the byte that was loaded.
    Save(mHysteresisAddress, udHysteresis->Value());
}

void frmTabCustomIdleLH23::udAirConComp_Change() {
    txtAirConComp->setText(CustomIdleParameters::RpmText(udAirConComp->Value()));
    Save(CUSTOMIDLE_AIRCON_RPM, udAirConComp->Value());
}

void frmTabCustomIdleLH23::udProportionalRateUp_Change() {
    txtProportionalRateUp->setText(CustomIdleParameters::PlainText(udProportionalRateUp->Value()));
    Save(CUSTOMIDLE_PROPORTIONAL_RATE_UP, udProportionalRateUp->Value());
}

void frmTabCustomIdleLH23::udProportionalRateDown_Change() {
    txtProportionalRateDown->setText(CustomIdleParameters::PlainText(udProportionalRateDown->Value()));
    Save(CUSTOMIDLE_PROPORTIONAL_RATE_DOWN, udProportionalRateDown->Value());
}

void frmTabCustomIdleLH23::udProportionalLimit_Change() {
    txtProportionalLimit->setText(CustomIdleParameters::ProportionalLimitText(udProportionalLimit->Value()));
    // If the image held a byte outside the control's range, the control shows the limited value.
    // The first change saved from there replaces that byte with one inside the range.
    Save(CUSTOMIDLE_PROPORTIONAL_LIMIT, udProportionalLimit->Value());
}

void frmTabCustomIdleLH23::udIntegratorAdjRatePos_Change() {
    txtIntegratorAdjRatePos->setText(CustomIdleParameters::PlainText(udIntegratorAdjRatePos->Value()));
    Save(CUSTOMIDLE_INTEGRATOR_RATE_POS, udIntegratorAdjRatePos->Value());
}

void frmTabCustomIdleLH23::udIntegratorAdjRateNeg_Change() {
    txtIntegratorAdjRateNeg->setText(CustomIdleParameters::PlainText(udIntegratorAdjRateNeg->Value()));
    Save(CUSTOMIDLE_INTEGRATOR_RATE_NEG, udIntegratorAdjRateNeg->Value());
}

void frmTabCustomIdleLH23::udIntegratorMin_Change() {
    // The minimum and maximum share one text conversion, so the two limits can be compared on
    // screen.
    txtIntegratorMin->setText(CustomIdleParameters::IntegratorLimitText(udIntegratorMin->Value()));
    Save(CUSTOMIDLE_INTEGRATOR_MIN, udIntegratorMin->Value());
}

void frmTabCustomIdleLH23::udIntegratorMax_Change() {
    txtIntegratorMax->setText(CustomIdleParameters::IntegratorLimitText(udIntegratorMax->Value()));
    Save(CUSTOMIDLE_INTEGRATOR_MAX, udIntegratorMax->Value());
}

void frmTabCustomIdleLH23::udIntegratorActiveBand_Change() {
    txtIntegratorActiveBand->setText(CustomIdleParameters::RpmText(udIntegratorActiveBand->Value()));
    Save(CUSTOMIDLE_INTEGRATOR_BAND, udIntegratorActiveBand->Value());
}

void frmTabCustomIdleLH23::udDerivativeThreshold_Change() {
    // Has its own conversion, unlike the rate and decay rate, which are shown as plain numbers.
    txtDerivativeThreshold->setText(CustomIdleParameters::DerivativeThresholdText(udDerivativeThreshold->Value()));
    Save(CUSTOMIDLE_DERIVATIVE_THRESHOLD, udDerivativeThreshold->Value());
}

void frmTabCustomIdleLH23::udDerivativeRate_Change() {
    txtDerivativeRate->setText(CustomIdleParameters::PlainText(udDerivativeRate->Value()));
    Save(CUSTOMIDLE_DERIVATIVE_RATE, udDerivativeRate->Value());
}

void frmTabCustomIdleLH23::udDerivativeDecayRate_Change() {
    txtDerivativeDecayRate->setText(CustomIdleParameters::PlainText(udDerivativeDecayRate->Value()));
    Save(CUSTOMIDLE_DERIVATIVE_DECAY, udDerivativeDecayRate->Value());
}

void frmTabCustomIdleLH23::udFeedForward_Change(int Index) {
    // The offset from CUSTOMIDLE_FF_VALUES must match the one in InitFeedForward, so that a point
    // is saved to the byte it was loaded from.
    const int32_t v = udFeedForward[static_cast<size_t>(Index)]->Value();
    txtFeedForward[static_cast<size_t>(Index)]->setText(CustomIdleParameters::FeedForwardText(v));
    Save(CUSTOMIDLE_FF_VALUES + Index, v);
}

void frmTabCustomIdleLH23::udAirConCompFF_Change() {
    // Shown with IncreaseText because the value is added to the points above; the points
    // themselves use FeedForwardText.
    txtAirConCompFF->setText(CustomIdleParameters::IncreaseText(udAirConCompFF->Value()));
    Save(CUSTOMIDLE_FF_AIRCON, udAirConCompFF->Value());
}

void frmTabCustomIdleLH23::udGearCompFF_Change() {
    txtGearCompFF->setText(CustomIdleParameters::IncreaseText(udGearCompFF->Value()));
    Save(CUSTOMIDLE_FF_GEAR, udGearCompFF->Value());
}

// ---------------------------------------------------------------- upgrade and calibration

void frmTabCustomIdleLH23::cmdUpgradeSoftware_Click() {
    // The exchange asks first, and reports its own failure with the image as it was.
    GUI_ChangeIdleController(true, true);
    // The page shows the version and the parameters as they now stand, writing nothing.
    const bool opening = Module1_TabOpening;
    // Raised for the whole reload, so that controls changing as they are loaded are not taken for
    // edits by the user.
    Module1_TabOpening = true;
    // Closing first stops the monitor timer; OpenTab then starts it again and also checks the
    // fixed ISV warning against the changed image.
    CloseTab();
    OpenTab();
    // Put back to its earlier value and not simply to false, so that an opening already under way
    // keeps its flag.
    Module1_TabOpening = opening;
}

void frmTabCustomIdleLH23::cmdCalibrateFeedForward_Click() {
    // The run lets events in at every step: it holds on to the image it began with.
    const std::shared_ptr<EPROM> fuel = Module1_FuelEPROM;
    // Without an image there is nothing to calibrate, and the pointer is dereferenced on the next
    // line.
    if (!fuel) return;
    FeedForward_Calibrate(*fuel, [this] {
        // The new values are in the image already: shown, not written again.
        const bool opening = Module1_TabOpening;
        Module1_TabOpening = true;
        // Only the feed forward frame is reloaded, which leaves the other controls and the running
        // monitor alone.
        InitFeedForward();
        Module1_TabOpening = opening;
    });
}

// ---------------------------------------------------------------- monitor

bool frmTabCustomIdleLH23::MonitoringConfigured() const {
    return Gate().MonitoringConfigured();
}

// One round of the monitor, run by the timer and once directly from OpenTab. The same image serves
// to choose what is logged and to decode the record, so both go by the same list of values.
void frmTabCustomIdleLH23::tmrMonitor_Timer() {
    // Given a name so that it lasts until the handler returns; an unnamed object would be
    // destroyed at the end of its own statement.
    const CommsTick commsTick;
    static EPROM none;
    const EPROM& fuel = Module1_FuelEPROM ? *Module1_FuelEPROM : none;
    QByteArray record;
    // The lambda sets up the log for the values this page shows, and Begin may fill record. The
    // returned tick says whether there is a record to decode.
    const LivePageFrame::Tick tick =
        Gate().Begin([&fuel] { return DataLog_Configure(IdleMonitor_List(fuel)); }, record);
    // A skipped tick leaves the last values on screen.
    if (tick == LivePageFrame::Tick::Skip) return;
    // Record is read only if the tick says it holds one. In the remaining cases an empty array is
    // decoded, so the labels are still rewritten and do not go on showing old readings.
    ShowView(IdleMonitor_Decode(fuel, tick == LivePageFrame::Tick::Record ? record : QByteArray()));
}

// The view already holds finished texts, so units, rounding and the display for absent data are
// settled in IdleMonitor_Decode and not here.
void frmTabCustomIdleLH23::ShowView(const IdleMonitorView& v) {
    lblRPM->setText(v.rpm);
    lblISVPW->setText(v.isvPW);
    lblTargetRPM->setText(v.targetRpm);
    lblProportionalContribution->setText(v.proportional);
    lblIntegratorContribution->setText(v.integrator);
    lblFeedForwardContribution->setText(v.feedForward);
    lblDerivativeContribution->setText(v.derivative);
    lblAirTempContribution->setText(v.airTemp);
    lblAFR->setText(v.afr);
    lblO2->setText(v.o2);
}

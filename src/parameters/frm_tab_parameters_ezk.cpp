/*
 * Builds the page's controls once in the constructor, then carries values between them and the
 * ignition image. LoadControls reads the image through Params() and loads the spin controls, whose
 * change handlers fill in the texts; the same handlers run when the user changes a value and then
 * also write it, so Writing() is what separates showing from storing. The engine-load scale takes
 * a path of its own: its spin control only previews, and the Apply handler writes both the fuel
 * and the ignition image and reloads that group. The Build functions must run before anything uses
 * the control pointers, because they are what sets them.
 */
#include "parameters/frm_tab_parameters_ezk.h"

#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/eprom_static.h"
#include "image/load_signal_scaling.h"
#include "shared/numbers.h"
#include "shared/services.h"
#include "shared/up_down_control.h"
#include "shared/wrapping_button.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString DEGREES = QStringLiteral("°");
// Serves both as the unit of the advance rate row and as the width AlignUnits measures, so a
// change of wording moves both frames together.
const QString PER_SPARK = QStringLiteral("° per spark");

// The knock and transient frames stand one above the other: with units of
// one width their values line up.
void AlignUnits(QGridLayout* grid) {
    // Column 3 is widened to the longest unit text in the font of the frame. The grid must already
    // be installed on its frame, or parentWidget() is null here.
    grid->setColumnMinimumWidth(3, grid->parentWidget()->fontMetrics().horizontalAdvance(PER_SPARK));
}

// Makes the object name of one control of an array: "udThrottleOpenedRetard" with index 1 gives
// "udThrottleOpenedRetard_1".
QString Indexed(const char* name, int index) {
    return QString::fromLatin1(name) + QLatin1Char('_') + QString::number(index);
}

// Expects a percentage, not the raw scaling value: 22 must first go through
// LoadSignalScalingByte2Percentage, which gives 100, and then reads "100%".
QString Percent(int32_t percentage) { return Num_Format(percentage, QStringLiteral("0")) + QLatin1Char('%'); }

// A borrowed pointer, null while no fuel image is loaded; LoadSignalScaling_State turns that into
// a state of its own. It is fetched anew for each use because a load can replace the image.
const EPROM* FuelImage() { return Module1_FuelEPROM.get(); }

}  // namespace

// Puts the page together in two columns of equal width. The controls are created in reading order,
// left column first, which is also the order in which Qt moves the focus with the Tab key unless
// told otherwise. No values are read from an image here; that is left to LoadControls.
frmTabParametersEZK::frmTabParametersEZK()
    : ParameterPage(QStringLiteral("frmTabParametersEZK"), QStringLiteral("ParametersEZK")) {
    QWidget* page = Content();
    auto* columns = new QHBoxLayout(page);
    columns->setContentsMargins(8, 8, 8, 8);
    columns->setSpacing(8);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    for (QVBoxLayout* c : {left, right}) {
        c->setSpacing(6);
        // The outer layout takes ownership of both columns, and the equal stretch of 1 shares the
        // width evenly between them.
        columns->addLayout(c, 1);
    }

    BuildKnockControl(page);
    BuildTransientConditions(page);
    chkEZKIgnoreWOT =
        new WrappingCheckBox(QStringLiteral("Use cruise map also at WOT (do not use WOT map at all)"), page);
    chkEZKIgnoreWOT->setObjectName(QStringLiteral("chkEZKIgnoreWOT"));
    OnClick(chkEZKIgnoreWOT, [this] { chkEZKIgnoreWOT_Click(); });
    BuildLoadSignalScaling(page);
    BuildCodingPlugOverride(page);

    // The frame pointers are null until the Build functions above have run, so the placing has to
    // come after them.
    left->addWidget(fraKnockControl);
    left->addWidget(fraTransientConditions);
    left->addWidget(chkEZKIgnoreWOT);
    right->addWidget(fraLoadSignalScaling);
    right->addWidget(fraCodingPlugOverride);
    // The stretch goes in last, so that spare height collects below the frames and does not pull
    // them apart.
    left->addStretch(1);
    right->addStretch(1);
}

frmTabParametersEZK::~frmTabParametersEZK() = default;

// Wraps the current image for one use. Both branches name an existing EPROM, so the choice itself
// copies nothing, and callers ask again rather than keep the result beyond a load. The empty image
// is static because it has to outlive the object returned.
EZKIgnitionParameters frmTabParametersEZK::Params() const {
    // Before any image is loaded the page works on an empty one, which every write refuses.
    static EPROM none;
    return EZKIgnitionParameters(Module1_IgnitionEPROM ? *Module1_IgnitionEPROM : none);
}

// The argument is a single byte, so callers holding an int32_t cast it first; a number above 255
// would lose its upper bits there and show a wrong percentage.
int32_t frmTabParametersEZK::LoadSignalScalingByte2Percentage(uint8_t value) const {
    return LoadSignalScaling_Percentage(value);
}

// ---------------------------------------------------------------- building the page

void frmTabParametersEZK::BuildKnockControl(QWidget* parent) {
    // Bind puts the new text field and spin control into the page's own pointers and hands back
    // the row, which is kept so that InitKnockControl can switch the whole row on or off. The
    // change handlers are connected last, once those pointers are set.
    fraKnockControl = ParamPage_Frame(parent, QStringLiteral("fraKnockControl"), QStringLiteral("Knock control"));
    QGridLayout* grid = ParamPage_Grid(fraKnockControl);
    rowKnockStep_ = ParamPage_SpinRow(*grid, 0, QStringLiteral("Retard step size when knock detected (°):"),
                                      QStringLiteral("txtKnockRetardStepSize"), QStringLiteral("udKnockRetardStepSize"),
                                      EZKIgnitionParameters::KNOCK_STEP, DEGREES, 5)
                        .Bind(txtKnockRetardStepSize, udKnockRetardStepSize);
    rowKnockRecovery_ = ParamPage_SpinRow(*grid, 1, QStringLiteral("Recovery time after knock (sec):"),
                                          QStringLiteral("txtKnockRecoveryTime"), QStringLiteral("udKnockRecoveryTime"),
                                          EZKIgnitionParameters::KNOCK_RECOVERY, QStringLiteral("sec"), 5)
                            .Bind(txtKnockRecoveryTime, udKnockRecoveryTime);
    AlignUnits(grid);
    OnChange(udKnockRetardStepSize, [this] { udKnockRetardStepSize_Change(); });
    OnChange(udKnockRecoveryTime, [this] { udKnockRecoveryTime_Change(); });
}

// Lays out engine transients in grid rows 0 to 3 and the transmission's settings in rows 5 to 7,
// with row 4 left as a gap. The two groups share this frame but are loaded by separate functions,
// as their availability depends on different things.
void frmTabParametersEZK::BuildTransientConditions(QWidget* parent) {
    fraTransientConditions = ParamPage_Frame(parent, QStringLiteral("fraTransientConditions"),
                                             QStringLiteral("Transient conditions"));
    QGridLayout* grid = ParamPage_Grid(fraTransientConditions);
    // The order fixes the meaning of the index: 0 is opening the throttle at idle, 1 after
    // deceleration. The same index picks the control, the address-table entry and the value
    // written.
    const char* throttleCaptions[2] = {"Retard (°) when throttle opened at idle:",
                                       "Retard (°) when throttle opened after deceleration:"};
    for (int i = 0; i < 2; ++i) {
        const auto at = static_cast<size_t>(i);
        // The captions hold a degree sign in plain char strings, hence fromUtf8; read as Latin-1,
        // its two bytes would show as two characters.
        rowThrottleRetard_[at] =
            ParamPage_SpinRow(*grid, i, QString::fromUtf8(throttleCaptions[i]), Indexed("txtThrottleOpenedRetard", i),
                              Indexed("udThrottleOpenedRetard", i), EZKIgnitionParameters::RETARD, DEGREES, 5)
                .Bind(txtThrottleOpenedRetard[at], udThrottleOpenedRetard[at]);
        // The index is captured by value, so each handler keeps its own number after the loop has
        // moved on.
        OnChange(udThrottleOpenedRetard[at], [this, i] { udThrottleOpenedRetard_Change(i); });
    }
    rowLoadRetard_ = ParamPage_SpinRow(*grid, 2, QStringLiteral("Retard (°) when sudden increase of load:"),
                                       QStringLiteral("txtLoadIncreasedRetard"), QStringLiteral("udLoadIncreasedRetard"),
                                       EZKIgnitionParameters::RETARD, DEGREES, 5)
                         .Bind(txtLoadIncreasedRetard, udLoadIncreasedRetard);
    rowAdvanceRate_ = ParamPage_SpinRow(*grid, 3, QStringLiteral("Max advance increase rate (° per spark):"),
                                        QStringLiteral("txtAdvanceIncreaseRate"),
                                        QStringLiteral("udAdvanceIncreaseRate"), EZKIgnitionParameters::ADVANCE_RATE,
                                        PER_SPARK, 5)
                          .Bind(txtAdvanceIncreaseRate, udAdvanceIncreaseRate);
    // A little room between the engine's transients and the transmission's.
    grid->setRowMinimumHeight(4, 6);
    rowShiftRetard_ = ParamPage_SpinRow(*grid, 5, QStringLiteral("Automatic transmission: Retard when shifting (°):"),
                                        QStringLiteral("txtTransProtRetard"), QStringLiteral("udTransProtRetard"),
                                        EZKIgnitionParameters::SHIFT_RETARD, DEGREES, 5)
                          .Bind(txtTransProtRetard, udTransProtRetard);
    rowUpshift_ = ParamPage_SpinRow(*grid, 6, QStringLiteral("Retard duration on upshift (msec):"),
                                    QStringLiteral("txtTransProtDurUpshift"), QStringLiteral("udTransProtDurUpshift"),
                                    EZKIgnitionParameters::SHIFT_DURATION, QStringLiteral("msec"), 5)
                      .Bind(txtTransProtDurUpshift, udTransProtDurUpshift);
    rowDownshift_ = ParamPage_SpinRow(*grid, 7, QStringLiteral("Retard duration on downshift (msec):"),
                                      QStringLiteral("txtTransProtDurDownshift"),
                                      QStringLiteral("udTransProtDurDownshift"), EZKIgnitionParameters::SHIFT_DURATION,
                                      QStringLiteral("msec"), 5)
                        .Bind(txtTransProtDurDownshift, udTransProtDurDownshift);
    AlignUnits(grid);
    OnChange(udLoadIncreasedRetard, [this] { udLoadIncreasedRetard_Change(); });
    OnChange(udAdvanceIncreaseRate, [this] { udAdvanceIncreaseRate_Change(); });
    OnChange(udTransProtRetard, [this] { udTransProtRetard_Change(); });
    OnChange(udTransProtDurUpshift, [this] { udTransProtDurUpshift_Change(); });
    OnChange(udTransProtDurDownshift, [this] { udTransProtDurDownshift_Change(); });
}

// Builds three parts: a line with the scale in force, a line for choosing a new one with its Apply
// button, and a help text. The value label and the help text start empty and are filled by
// InitLoadSignalScaling.
void frmTabParametersEZK::BuildLoadSignalScaling(QWidget* parent) {
    fraLoadSignalScaling =
        ParamPage_Frame(parent, QStringLiteral("fraLoadSignalScaling"), QStringLiteral("Engine load axis scale"));
    auto* box = new QVBoxLayout(fraLoadSignalScaling);
    box->setSpacing(6);

    auto* current = new QHBoxLayout;
    current->setSpacing(4);
    current->addWidget(ParamPage_Label(fraLoadSignalScaling, QStringLiteral("lblLoadSignalScalingCurrentCaption"),
                                       QStringLiteral("Load axis is compressed to")));
    lblLoadSignalScalingCurrent = ParamPage_Label(fraLoadSignalScaling, QStringLiteral("lblLoadSignalScalingCurrent"),
                                                  QString());
    QFont bold = lblLoadSignalScalingCurrent->font();
    bold.setBold(true);
    lblLoadSignalScalingCurrent->setFont(bold);
    current->addWidget(lblLoadSignalScalingCurrent);
    current->addWidget(ParamPage_Label(fraLoadSignalScaling, QStringLiteral("lblLoadSignalScalingOfStock"),
                                       QStringLiteral("of stock (standard MAF)")));
    current->addStretch(1);
    box->addLayout(current);

    auto* change = new QHBoxLayout;
    change->setSpacing(6);
    QLabel* caption = ParamPage_Label(fraLoadSignalScaling, QStringLiteral("lblLoadSignalScalingChange"),
                                      QStringLiteral("Change scaling to:"));
    change->addWidget(caption);
    // This row is not kept as a member, unlike the others: InitLoadSignalScaling enables the two
    // controls together with the Apply button instead of through SetAvailable.
    const ParamSpinRow scaling =
        ParamPage_SpinPair(fraLoadSignalScaling, QStringLiteral("txtLoadSignalScaling"),
                           QStringLiteral("udLoadSignalScaling"), EZKIgnitionParameters::LOAD_SCALING, 5)
            .Bind(txtLoadSignalScaling, udLoadSignalScaling);
    // ParamPage_SpinPair takes no caption, so the label made above is tied to the text field by
    // hand.
    caption->setBuddy(scaling.text);
    change->addWidget(txtLoadSignalScaling);
    change->addWidget(udLoadSignalScaling);
    change->addSpacing(6);
    cmdChangeLoadSignalScaling = new QPushButton(QStringLiteral("Apply"), fraLoadSignalScaling);
    cmdChangeLoadSignalScaling->setObjectName(QStringLiteral("cmdChangeLoadSignalScaling"));
    change->addWidget(cmdChangeLoadSignalScaling);
    change->addStretch(1);
    box->addLayout(change);

    lblLoadSignalScalingHelp =
        ParamPage_Label(fraLoadSignalScaling, QStringLiteral("lblLoadSignalScalingHelp"), QString(), true);
    box->addWidget(lblLoadSignalScalingHelp);

    OnChange(udLoadSignalScaling, [this] { udLoadSignalScaling_Change(); });
    OnClick(cmdChangeLoadSignalScaling, [this] { cmdChangeLoadSignalScaling_Click(); });
}

void frmTabParametersEZK::BuildCodingPlugOverride(QWidget* parent) {
    fraCodingPlugOverride = ParamPage_Frame(parent, QStringLiteral("fraCodingPlugOverride"),
                                            QStringLiteral("Coding plug override on EZK"));
    auto* box = new QVBoxLayout(fraCodingPlugOverride);
    box->setSpacing(2);
    // The position in this list is the option number that is read from and written to the image.
    // Reordering the captions alone would make a button set a different option from the one it
    // names.
    const char* captions[EZKPARAM_CODING_PLUG_OPTIONS] = {"Obey coding plug", "Force 98 octane non-cat",
                                                          "Force 98 octane cat", "Force 91 octane"};
    for (int i = 0; i < EZKPARAM_CODING_PLUG_OPTIONS; ++i) {
        QAbstractButton* b = ParamPage_Option(fraCodingPlugOverride, optCodingPlugOverride,
                                              Indexed("radioCodingPlugOverride", i), QString::fromLatin1(captions[i]));
        radioCodingPlugOverride[static_cast<size_t>(i)] = b;
        box->addWidget(b);
    }
    OnClick(optCodingPlugOverride, [this](int i) { radioCodingPlugOverride_Click(i); });
}

// Lists the controls the ignition gate holds, text fields and buttons included; frames and labels
// are left out. A new control that can change the image has to be added here as well, or the gate
// does not know of it.
QList<QWidget*> frmTabParametersEZK::GateControls() {
    QList<QWidget*> list = {txtKnockRetardStepSize, udKnockRetardStepSize, txtKnockRecoveryTime, udKnockRecoveryTime};
    for (size_t i = 0; i < txtThrottleOpenedRetard.size(); ++i)
        list << txtThrottleOpenedRetard[i] << udThrottleOpenedRetard[i];
    list << txtLoadIncreasedRetard << udLoadIncreasedRetard << txtAdvanceIncreaseRate << udAdvanceIncreaseRate
         << udTransProtDurDownshift << udTransProtDurUpshift << udTransProtRetard << txtTransProtDurDownshift
         << txtTransProtDurUpshift << txtTransProtRetard << chkEZKIgnoreWOT << txtLoadSignalScaling
         << udLoadSignalScaling << cmdChangeLoadSignalScaling;
    for (QAbstractButton* b : radioCodingPlugOverride) list << b;
    return list;
}

// ---------------------------------------------------------------- opening

void frmTabParametersEZK::LoadControls() {
    // Each group reads the image for itself, so the groups do not depend on the order of these
    // calls. Inside a group the order can matter, as in InitLoadSignalScaling.
    InitKnockControl();
    InitTransientConditions();
    InitTransmissionProtection();
    const EZKIgnitionParameters p = Params();
    chkEZKIgnoreWOT->setChecked(p.WOTIgnored());
    // An option byte of neither known value cannot be switched: nothing is offered.
    chkEZKIgnoreWOT->setEnabled(p.WOTSwitchable());
    InitLoadSignalScaling();
    InitCodingPlugOverride();
}

// The step is loaded first. Its handler also rewrites the recovery text, at that moment still from
// the spin control's previous value; loading the recovery time next puts the text right.
void frmTabParametersEZK::InitKnockControl() {
    const EZKIgnitionParameters p = Params();
    udKnockRetardStepSize->Load(p.KnockStep());
    udKnockRecoveryTime->Load(p.KnockRecovery());
    rowKnockStep_.SetAvailable(p.HasEntries({EZKPARAM_ENTRY_KNOCK_STEP}));
    // The step's entry is required here too, because the recovery time is worked out from the step
    // as well as from the three recovery tables. An image without it loses both rows.
    rowKnockRecovery_.SetAvailable(p.HasEntries({EZKPARAM_ENTRY_KNOCK_STEP, EZKPARAM_ENTRY_KNOCK_RECOVERY[0],
                                                 EZKPARAM_ENTRY_KNOCK_RECOVERY[1], EZKPARAM_ENTRY_KNOCK_RECOVERY[2]}));
}

// Rows are switched one by one, each by its own address-table entry, so an image lacking one entry
// still offers the other settings.
void frmTabParametersEZK::InitTransientConditions() {
    const EZKIgnitionParameters p = Params();
    for (size_t i = 0; i < udThrottleOpenedRetard.size(); ++i) {
        udThrottleOpenedRetard[i]->Load(p.ThrottleOpenedRetard(static_cast<int32_t>(i)));
        rowThrottleRetard_[i].SetAvailable(p.HasEntries({EZKPARAM_ENTRY_THROTTLE_RETARD[i]}));
    }
    udLoadIncreasedRetard->Load(p.LoadIncreasedRetard());
    udAdvanceIncreaseRate->Load(p.AdvanceIncreaseRate());
    rowLoadRetard_.SetAvailable(p.HasEntries({EZKPARAM_ENTRY_LOAD_RETARD}));
    rowAdvanceRate_.SetAvailable(p.HasEntries({EZKPARAM_ENTRY_ADVANCE_RATE}));
}

// One test decides for all three rows, since none of these settings is found through the address
// table: they are available together or not at all.
void frmTabParametersEZK::InitTransmissionProtection() {
    const EZKIgnitionParameters p = Params();
    udTransProtRetard->Load(p.ShiftRetard());
    udTransProtDurDownshift->Load(p.DownshiftDuration());
    udTransProtDurUpshift->Load(p.UpshiftDuration());
    for (const ParamSpinRow* row : {&rowShiftRetard_, &rowUpshift_, &rowDownshift_})
        row->SetAvailable(p.HasStockCode());
}

// Runs when the page opens and again after Apply, so it has to set every label and enabled state
// afresh. It first shows the ignition image's scale as if all were well, then replaces the texts
// if the scale cannot be changed or the two images disagree.
void frmTabParametersEZK::InitLoadSignalScaling() {
    const LoadScalingState state = LoadSignalScaling_State(FuelImage(), Module1_IgnitionEPROM.get());
    const int32_t e = state.ignition;
    lblLoadSignalScalingCurrent->setText(Percent(LoadSignalScalingByte2Percentage(static_cast<uint8_t>(e))));
    // Shows the chosen percentage and explains it, also when the value stands.
    udLoadSignalScaling->Load(e);

    // Text field, spin control and button follow the same answer, so a value cannot be chosen that
    // Apply would then turn down.
    const bool changeable = state.Changeable();
    for (QWidget* w : std::initializer_list<QWidget*>{udLoadSignalScaling, txtLoadSignalScaling,
                                                      cmdChangeLoadSignalScaling})
        w->setEnabled(changeable);
    // This has to come after the Load above, whose change handler writes the ordinary explanation
    // into the same help label; the reason for a block then replaces it. The blocked cases return,
    // so the comparison below sees only a state in which both images can take the scale.
    switch (state.block) {
    case LoadScalingBlock::None: break;
    case LoadScalingBlock::NoFuelImage: ShowScalingHelp(QString::fromLatin1(EZKPARAM_MSG_NO_FUEL_IMAGE), false); return;
    case LoadScalingBlock::FuelWithoutTable:
        ShowScalingHelp(QString::fromLatin1(EZKPARAM_MSG_FUEL_WITHOUT_TABLE), false);
        return;
    case LoadScalingBlock::NoIgnitionImage:
        ShowScalingHelp(QString::fromLatin1(EZKPARAM_MSG_NO_EZK_IMAGE), false);
        return;
    }
    if (state.Mismatched()) {
        // With 22 in the fuel image and 0 in the ignition image, the help text reads "LH = 100%"
        // and "EZK = 0%", and the label on top becomes "100% / 0%", fuel first.
        const int32_t l = state.fuel;
        const QString lPercent = Percent(LoadSignalScalingByte2Percentage(static_cast<uint8_t>(l)));
        const QString ePercent = Percent(LoadSignalScalingByte2Percentage(static_cast<uint8_t>(e)));
        QString text = QStringLiteral("Mismatched settings on fuel injection (LH = ") + lPercent + QStringLiteral(") ") +
                       QStringLiteral("vs. ignition (EZK = ") + ePercent + QStringLiteral(") EPROMs! ") +
                       QStringLiteral("Change the setting below to the desired value to apply this same value to "
                                      "both EPROMs.");
        // The change handler has already added this note for a scale of 0, but the warning
        // replaces its whole text, so it is added again.
        if (e == 0) text += QString::fromLatin1(EZKPARAM_MSG_NO_RATIO);
        ShowScalingHelp(text, true);
        lblLoadSignalScalingCurrent->setText(lPercent + QStringLiteral(" / ") + ePercent);
    }
}

// Selects the button whose index equals the option read from the image. The buttons can be used
// only with the stock code layout.
void frmTabParametersEZK::InitCodingPlugOverride() {
    const EZKIgnitionParameters p = Params();
    optCodingPlugOverride.Select(p.CodingPlugOption());
    for (QAbstractButton* b : radioCodingPlugOverride) b->setEnabled(p.HasStockCode());
}

// ---------------------------------------------------------------- knock control

void frmTabParametersEZK::udKnockRetardStepSize_Change() {
    // The write comes before the recovery text, which takes the step back out of the image and not
    // from v. In the other order the recovery time would still be worked out with the old step.
    const int32_t v = udKnockRetardStepSize->Value();
    txtKnockRetardStepSize->setText(EZKIgnitionParameters::AngleText(v));
    if (Writing()) Wrote(Params().SetKnockStep(v));
    // The recovery time follows the new step; the recovery tables themselves
    // do not depend on it and stay as they are.
    txtKnockRecoveryTime->setText(
        EZKIgnitionParameters::KnockRecoveryText(udKnockRecoveryTime->Value(), Params().KnockStep()));
}

// The time shown depends on two values: the spin control's own and the step now in the image.
// While the page loads, only the text is set.
void frmTabParametersEZK::udKnockRecoveryTime_Change() {
    const int32_t v = udKnockRecoveryTime->Value();
    txtKnockRecoveryTime->setText(EZKIgnitionParameters::KnockRecoveryText(v, Params().KnockStep()));
    if (!Writing()) return;
    // The early return stands before this line, so that switching the busy cursor on is always
    // followed by switching it off.
    Misc_SetBusyCursor(true);
    Wrote(Params().SetKnockRecovery(v));
    Misc_SetBusyCursor(false);
}

// ---------------------------------------------------------------- transient conditions

void frmTabParametersEZK::udThrottleOpenedRetard_Change(int Index) {
    // Index must be 0 or 1, as the array access does not check it; the connections made in
    // BuildTransientConditions pass nothing else.
    const int32_t v = udThrottleOpenedRetard[static_cast<size_t>(Index)]->Value();
    txtThrottleOpenedRetard[static_cast<size_t>(Index)]->setText(EZKIgnitionParameters::AngleText(v));
    if (Writing()) Wrote(Params().SetThrottleOpenedRetard(Index, v));
}

// The text is set in both cases, when loading and when the user changes the value; only the latter
// reaches the setter, whose result goes to Wrote so that a failure is reported.
void frmTabParametersEZK::udLoadIncreasedRetard_Change() {
    const int32_t v = udLoadIncreasedRetard->Value();
    txtLoadIncreasedRetard->setText(EZKIgnitionParameters::AngleText(v));
    if (Writing()) Wrote(Params().SetLoadIncreasedRetard(v));
}

// The rate uses the same text conversion as the plain angles; "per spark" appears only in the unit
// beside the field.
void frmTabParametersEZK::udAdvanceIncreaseRate_Change() {
    const int32_t v = udAdvanceIncreaseRate->Value();
    txtAdvanceIncreaseRate->setText(EZKIgnitionParameters::AngleText(v));
    if (Writing()) Wrote(Params().SetAdvanceIncreaseRate(v));
}

void frmTabParametersEZK::udTransProtRetard_Change() {
    const int32_t v = udTransProtRetard->Value();
    txtTransProtRetard->setText(EZKIgnitionParameters::AngleText(v));
    if (Writing()) Wrote(Params().SetShiftRetard(v));
}

// Upshift and downshift share one range and one text conversion but have separate setters, so
// changing one leaves the other as it is.
void frmTabParametersEZK::udTransProtDurUpshift_Change() {
    const int32_t v = udTransProtDurUpshift->Value();
    txtTransProtDurUpshift->setText(EZKIgnitionParameters::DurationText(v));
    if (Writing()) Wrote(Params().SetUpshiftDuration(v));
}

void frmTabParametersEZK::udTransProtDurDownshift_Change() {
    const int32_t v = udTransProtDurDownshift->Value();
    txtTransProtDurDownshift->setText(EZKIgnitionParameters::DurationText(v));
    if (Writing()) Wrote(Params().SetDownshiftDuration(v));
}

// Qt has already toggled the box when a click is signalled, so isChecked() gives the new state.
// Checked means that the cruise map is used at full throttle too.
void frmTabParametersEZK::chkEZKIgnoreWOT_Click() {
    if (Writing()) Wrote(Params().SetWOTIgnored(chkEZKIgnoreWOT->isChecked()));
}

// ---------------------------------------------------------------- engine load axis scale

void frmTabParametersEZK::ShowScalingHelp(const QString& text, bool warning) {
    // Starts from the parent's palette rather than the label's own, so that red left from an
    // earlier warning is gone when an ordinary text follows.
    QPalette palette = lblLoadSignalScalingHelp->parentWidget()->palette();
    if (warning) palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    lblLoadSignalScalingHelp->setPalette(palette);
    lblLoadSignalScalingHelp->setText(text);
}

// Runs for the user's changes and for the Load in InitLoadSignalScaling alike. It needs no
// Writing() test, as it touches no image.
void frmTabParametersEZK::udLoadSignalScaling_Change() {
    // Display only: the scale is written by Apply.
    const QString chosen =
        Percent(LoadSignalScalingByte2Percentage(static_cast<uint8_t>(udLoadSignalScaling->Value())));
    txtLoadSignalScaling->setText(chosen);
    QString text = QStringLiteral("This means that the engine load which used to correspond to 100% load on the "
                                  "ignition map on a standard MAF will now result in ") +
                   chosen + QStringLiteral(" load on the ignition map instead.");
    // The state is read again here because the note depends on the scale now in the ignition
    // image, not on the value being chosen. It appears only while Apply can be used.
    const LoadScalingState state = LoadSignalScaling_State(FuelImage(), Module1_IgnitionEPROM.get());
    if (state.Changeable() && state.ignition == 0) text += QString::fromLatin1(EZKPARAM_MSG_NO_RATIO);
    // As an ordinary text this also takes the place of a red mismatch warning once the user starts
    // choosing a value.
    ShowScalingHelp(text, false);
}

// Asks for confirmation, checks the images, offers to recalculate the maps where that is possible,
// and only then writes. Up to the call of LoadSignalScaling_Apply nothing has been changed, so
// each earlier return leaves both images as they were.
void frmTabParametersEZK::cmdChangeLoadSignalScaling_Click() {
    if (Misc_MsgBox(QString::fromLatin1(EZKPARAM_MSG_CONFIRM_APPLY), MsgButtons::YesNo,
                    QString::fromLatin1(APP_TITLE)) != MsgAnswer::Yes)
        return;
    const LoadScalingState state = LoadSignalScaling_State(FuelImage(), Module1_IgnitionEPROM.get());
    // Both image pointers are dereferenced further down, so this test has to stay ahead of that;
    // it also covers images that cannot take the scale.
    if (!state.Changeable()) return;
    const int32_t n = udLoadSignalScaling->Value();
    // Stays false when the question below is not asked, as with differing scales or an ignition
    // scale of 0: the new scale is then set and the maps keep their values.
    bool recalculate = false;
    // Only from one scale both images hold, and one a ratio can be taken from.
    if (state.CanRecalculate()) {
        // The number is formatted without Percent because the sentence supplies the sign itself: a
        // chosen value of 22 gives "on the 100% row".
        const QString question =
            QStringLiteral("Do you also want to recalculate the ignition maps so that the advance value that was "
                           "previously on the 100% row will now be on the ") +
            Num_Format(LoadSignalScalingByte2Percentage(static_cast<uint8_t>(n)), QStringLiteral("0")) +
            QStringLiteral("% row?\r\n\r\nNote that repeated recalculation of maps will lead to loss of precision so "
                           "it is recommended to do this only once.");
        // Three outcomes: Yes sets the scale and recalculates the maps, No sets the scale alone,
        // Cancel drops the whole change although it was confirmed before.
        const MsgAnswer answer = Misc_MsgBox(question, MsgButtons::YesNoCancel, QString::fromLatin1(APP_TITLE));
        if (answer == MsgAnswer::Cancel) return;
        recalculate = answer == MsgAnswer::Yes;
    }
    // The result is kept and looked at only after the page has been refreshed, so that the display
    // matches the images whether or not the change went through.
    const LoadScalingResult result =
        LoadSignalScaling_Apply(*Module1_FuelEPROM, *Module1_IgnitionEPROM, n, recalculate);
    // Shown as the images now hold it, with the gate's hold on the controls as it stands.
    Gate().GrayOut().ChangeBeneath([this] { InitLoadSignalScaling(); });
    GUI_Host().UpdateEPROMInfo();
    if (result == LoadScalingResult::Failed) {
        // The message is put together from both images after the attempt, because what it says
        // depends on what the failed change left in them.
        Misc_MsgBox(CodeChange_FailureText(QString::fromLatin1(EZKPARAM_MSG_APPLY_FAILED),
                                           QString::fromLatin1(CODECHANGE_MSG_TRY_AGAIN), Module1_FuelEPROM.get(),
                                           Module1_IgnitionEPROM.get()),
                    MsgButtons::OKOnly, QStringLiteral("Error"), MsgIcon::Exclamation);
    }
}

// ---------------------------------------------------------------- coding-plug override

void frmTabParametersEZK::radioCodingPlugOverride_Click(int Index) {
    // Index is the button's place in the group, the same number InitCodingPlugOverride selects by,
    // and goes to the image unchanged.
    if (Writing()) Wrote(Params().SetCodingPlugOption(Index));
}

/*
 * Builds the page's controls, fills them from the loaded fuel image and stores the user's edits
 * back into it. Loading and editing share the same handlers: a spinner or option that is set runs
 * its handler, which refreshes what is shown and stores the value if Writing() is true. The
 * loaders can therefore reuse the display code without changing the image. The injector part is a
 * chain: a preset button moves the custom-size spinner, whose handler stores the size, moves the
 * cranking spinner and stores the correction.
 */
#include "parameters/frm_tab_parameters_lh22.h"

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "shared/up_down_control.h"
#include "shared/wrapping_button.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Gives the buttons of one array distinct object names: ("radioInjectorSizeLH22", 3) becomes
// "radioInjectorSizeLH22_3".
QString Indexed(const char* name, int index) {
    return QString::fromLatin1(name) + QLatin1Char('_') + QString::number(index);
}

}  // namespace

frmTabParametersLH22::frmTabParametersLH22()
    : ParameterPage(QStringLiteral("frmTabParametersLH22"), QStringLiteral("ParametersLH22")) {
    // Each section creates its controls before it connects their handlers, because OnChange and
    // OnClick need the pointers that Bind and the option helper fill in.
    QWidget* page = Content();

    fraRevLimiter = ParamPage_Frame(page, QStringLiteral("fraRevLimiter"), QStringLiteral("Rev. limiter"));
    QGridLayout* rev = ParamPage_Grid(fraRevLimiter);
    // Bind puts the row's text box and spinner into the two public members. The row itself is kept
    // so that the loader can switch it on or off as a unit.
    rowRevLimiter_ = ParamPage_SpinRow(*rev, 0, QStringLiteral("Fuel cut off RPM:"), QStringLiteral("txtLH22RevLimiter"),
                                       QStringLiteral("udLH22RevLimiter"), LH22FuelParameters::CUTOFF, QStringLiteral("rpm"))
                         .Bind(txtLH22RevLimiter, udLH22RevLimiter);
    lblLH22RevLimiterByte = ParamPage_HiddenLabel(fraRevLimiter, QStringLiteral("lblLH22RevLimiterByte"));
    OnChange(udLH22RevLimiter, [this] { udLH22RevLimiter_Change(); });

    fraInjectors = ParamPage_Frame(page, QStringLiteral("fraInjectors"), QStringLiteral("Injectors"));
    QGridLayout* inj = ParamPage_Grid(fraInjectors);
    auto* sizes = new QGridLayout;
    sizes->setHorizontalSpacing(12);
    sizes->setVerticalSpacing(2);
    const char* captions[5] = {"19 lb/hr", "24 lb/hr (stock)", "30 lb/hr", "36 lb/hr", "Custom"};
    for (int i = 0; i < 5; ++i) {
        QAbstractButton* b = ParamPage_Option(fraInjectors, optInjectorSizeLH22, Indexed("radioInjectorSizeLH22", i),
                                              QString::fromLatin1(captions[i]));
        // The custom option has no preset byte, so its Tag stays empty. The same test keeps its
        // index from being used on the preset table.
        const bool preset = i < LH22PARAM_INJECTOR_CUSTOM;
        b->setProperty("Tag", preset ? QString::number(LH22PARAM_INJECTOR_PRESETS[static_cast<size_t>(i)]) : QString());
        radioInjectorSizeLH22[static_cast<size_t>(i)] = b;
        // Fills the grid column by column, three to a column: options 0 to 2 go into column 0, and
        // options 3 and 4 into rows 0 and 1 of column 1.
        sizes->addWidget(b, i % 3, i / 3);
    }
    OnClick(optInjectorSizeLH22, [this](int i) { radioInjectorSizeLH22_Click(i); });
    inj->addLayout(sizes, 0, 0, 1, 4);
    rowInjectorSizeCustom_ =
        ParamPage_SpinRow(*inj, 1, QStringLiteral("Custom size (lb/hr):"), QStringLiteral("txtInjectorSizeLH22Custom"),
                          QStringLiteral("udInjectorSizeLH22Custom"), LH22FuelParameters::INJECTOR_SIZE)
            .Bind(txtInjectorSizeLH22Custom, udInjectorSizeLH22Custom);
    // The preset handler enables the custom row's caption, box and arrows itself, so it needs the
    // caption as a separate pointer.
    lblInjectorSizeLH22Custom = rowInjectorSizeCustom_.label;
    // The caption gets its own object name to keep it apart from the hidden label
    // lblCrankingPWLH22 created below.
    rowCranking_ = ParamPage_SpinRow(*inj, 2, QStringLiteral("Cranking pulse width (msec) on warm engine:"),
                                     QStringLiteral("txtCrankingPWLH22"), QStringLiteral("udCrankingPWLH22"),
                                     LH22FuelParameters::CRANKING, QString(), 6, QStringLiteral("lblCrankingPWLH22Caption"))
                       .Bind(txtCrankingPWLH22, udCrankingPWLH22);
    rowOpeningTime_ = ParamPage_SpinRow(*inj, 3, QStringLiteral("Injector opening time (msec) @ 13.1 V:"),
                                        QStringLiteral("txtInjectorOpeningTimeLH22"),
                                        QStringLiteral("udInjectorOpeningTimeLH22"), LH22FuelParameters::OPENING_TIME)
                          .Bind(txtInjectorOpeningTimeLH22, udInjectorOpeningTimeLH22);
    chkEnable21PulsingLH22 =
        new WrappingCheckBox(QStringLiteral("Halve injection pulse rate under high load and RPM"), fraInjectors);
    chkEnable21PulsingLH22->setObjectName(QStringLiteral("chkEnable21PulsingLH22"));
    inj->addWidget(chkEnable21PulsingLH22, 4, 0, 1, 4);
    // These labels carry the raw number behind a spinner, while the text box beside it shows the
    // converted value. The loaders hide them again on every load.
    lblInjectorSizeLH22CustomByte = ParamPage_HiddenLabel(fraInjectors, QStringLiteral("lblInjectorSizeLH22CustomByte"));
    lblCrankingPWLH22 = ParamPage_HiddenLabel(fraInjectors, QStringLiteral("lblCrankingPWLH22"));
    lblInjOpeningTimeLH22 = ParamPage_HiddenLabel(fraInjectors, QStringLiteral("lblInjOpeningTimeLH22"));
    OnChange(udInjectorSizeLH22Custom, [this] { udInjectorSizeLH22Custom_Change(); });
    OnChange(udCrankingPWLH22, [this] { udCrankingPWLH22_Change(); });
    OnChange(udInjectorOpeningTimeLH22, [this] { udInjectorOpeningTimeLH22_Change(); });
    OnClick(chkEnable21PulsingLH22, [this] { chkEnable21PulsingLH22_Click(); });

    fraO2 = ParamPage_Frame(page, QStringLiteral("fraO2"), QStringLiteral("Oxygen sensor"));
    auto* o2 = new QHBoxLayout(fraO2);
    const char* onOff[2] = {"Disabled", "Enabled"};
    for (int i = 0; i < 2; ++i) {
        // The position in the array is the meaning: index 0 is Disabled and 1 is Enabled. The
        // loader's Select and the click handler both rely on this order.
        radioLH22O2Enable[static_cast<size_t>(i)] =
            ParamPage_Option(fraO2, optLH22O2Enable, Indexed("radioLH22O2Enable", i), QString::fromLatin1(onOff[i]));
        o2->addWidget(radioLH22O2Enable[static_cast<size_t>(i)]);
    }
    o2->addStretch(1);
    OnClick(optLH22O2Enable, [this](int i) { radioLH22O2Enable_Click(i); });

    ParamPage_Columns(page, {{fraRevLimiter, fraInjectors}, {fraO2}});
}

frmTabParametersLH22::~frmTabParametersLH22() = default;

// Handlers ask for this anew for each write instead of keeping a copy, so an edit made after
// another image was loaded goes to the new one.
LH22FuelParameters frmTabParametersLH22::Params() const {
    return LH22FuelParameters(Param_FuelImage());
}

// Lists the controls through which the user can edit the image; captions, frames and hidden labels
// are left out. A new editable control has to be added here too, or the base page cannot gate it.
QList<QWidget*> frmTabParametersLH22::GateControls() {
    // The text boxes work their arrows with the Up and Down keys: gated with them.
    QList<QWidget*> list = {udLH22RevLimiter, txtLH22RevLimiter};
    for (QAbstractButton* b : radioInjectorSizeLH22) list << b;
    list << udInjectorSizeLH22Custom << txtInjectorSizeLH22Custom << udInjectorOpeningTimeLH22
         << txtInjectorOpeningTimeLH22 << udCrankingPWLH22 << txtCrankingPWLH22 << chkEnable21PulsingLH22
         << radioLH22O2Enable[0] << radioLH22O2Enable[1];
    return list;
}

// ---------------------------------------------------------------- opening

void frmTabParametersLH22::LoadControls() {
    const LH22FuelParameters p = Params();
    GUI_ParametersLH22_InitRevLimiter();
    GUI_ParametersLH22_InitInjector();
    chkEnable21PulsingLH22->setChecked(p.Pulsing());
    // The tick is set whether or not the entry exists; the entry decides only whether the user may
    // change it.
    chkEnable21PulsingLH22->setEnabled(p.HasEntries({LH22PARAM_ENTRY_PULSING}));
    optLH22O2Enable.Select(p.O2LoopEnabled() ? 1 : 0);
    for (QAbstractButton* b : radioLH22O2Enable) b->setEnabled(p.HasEntries({LH22PARAM_ENTRY_O2_LOOP}));
}

void frmTabParametersLH22::GUI_ParametersLH22_InitRevLimiter() {
    const LH22FuelParameters p = Params();
    lblLH22RevLimiterByte->hide();
    // Load runs udLH22RevLimiter_Change, which fills the text box; with Writing() false nothing is
    // stored.
    udLH22RevLimiter->Load(p.CutOff());
    rowRevLimiter_.SetAvailable(p.HasEntries({LH22PARAM_ENTRY_CUTOFF}));
}

void frmTabParametersLH22::GUI_ParametersLH22_InitInjector() {
    const LH22FuelParameters p = Params();
    lblInjectorSizeLH22CustomByte->hide();
    lblCrankingPWLH22->hide();
    lblInjOpeningTimeLH22->hide();

    // Must be set before the Select below, since the option's handler reads it to decide on the
    // custom row. A size change also stores the cranking width and the correction, so their
    // entries are required along with the size's own.
    injectorSizeEditable_ =
        p.HasEntries({LH22PARAM_ENTRY_INJECTOR_SIZE, LH22PARAM_ENTRY_CRANKING_HIGH, LH22PARAM_ENTRY_CRANKING_LOW,
                      LH22PARAM_ENTRY_CRANKING_LOW_COPY, LH22PARAM_ENTRY_CORRECTION});
    for (QAbstractButton* b : radioInjectorSizeLH22) b->setEnabled(injectorSizeEditable_);
    // A preset's handler shows its size in the custom row; any other byte is a custom size.
    const uint8_t b = p.InjectorSizeByte();
    const int32_t option = LH22FuelParameters::InjectorPresetOption(b);
    optInjectorSizeLH22.Select(option);
    // The spinner works on the negated byte: a stored 100 loads as -100. The byte is promoted to
    // int before the minus, so it cannot wrap.
    if (option == LH22PARAM_INJECTOR_CUSTOM) udInjectorSizeLH22Custom->Load(-b);
    // Only the "off" case is handled here. Switching the row on would also open it for a preset,
    // and the option's handler has already enabled it where a custom size is selected.
    if (!injectorSizeEditable_) rowInjectorSizeCustom_.SetAvailable(false);

    udInjectorOpeningTimeLH22->Load(p.OpeningTime());
    // Comes from the image, not from the size: while loading, the size handler returns before it
    // proposes a cranking width.
    udCrankingPWLH22->Load(p.Cranking());
    rowOpeningTime_.SetAvailable(p.HasEntries({LH22PARAM_ENTRY_OPENING_HIGH, LH22PARAM_ENTRY_OPENING_LOW}));
    rowCranking_.SetAvailable(p.HasEntries(
        {LH22PARAM_ENTRY_CRANKING_HIGH, LH22PARAM_ENTRY_CRANKING_LOW, LH22PARAM_ENTRY_CRANKING_LOW_COPY}));
}

// ---------------------------------------------------------------- handlers

void frmTabParametersLH22::udLH22RevLimiter_Change() {
    const int32_t v = udLH22RevLimiter->Value();
    txtLH22RevLimiter->setText(LH22FuelParameters::CutOffText(v));
    // This row's spinner value is shown as it is, unlike the injector size, which is negated
    // first.
    lblLH22RevLimiterByte->setText(Param_PlainText(v));
    if (Writing()) Wrote(Params().SetCutOff(v));
}

void frmTabParametersLH22::radioInjectorSizeLH22_Click(int) {
    // Reads the selection from the group instead of the argument. A negative result means no
    // option is selected; then no preset is looked up and the custom row is disabled.
    const int selected = optInjectorSizeLH22.Selected();
    const bool custom = selected == LH22PARAM_INJECTOR_CUSTOM;
    if (selected >= 0 && !custom) {
        // The custom spinner takes the preset; its handler writes when the size changes.
        const int32_t v = -LH22PARAM_INJECTOR_PRESETS[static_cast<size_t>(selected)];
        // During an edit the spinner must move as if the user had turned it, so that its handler
        // stores the size. During a load it only has to show the preset.
        if (Writing()) udInjectorSizeLH22Custom->SetValue(v);
        else udInjectorSizeLH22Custom->Load(v);
    }
    const bool editable = custom && injectorSizeEditable_;
    // The casts give the list one element type; three different pointer types would not compile in
    // a braced loop.
    for (QWidget* w : {static_cast<QWidget*>(lblInjectorSizeLH22Custom), static_cast<QWidget*>(txtInjectorSizeLH22Custom),
                       static_cast<QWidget*>(udInjectorSizeLH22Custom)})
        w->setEnabled(editable);
}

void frmTabParametersLH22::udInjectorSizeLH22Custom_Change() {
    const int32_t v = udInjectorSizeLH22Custom->Value();
    txtInjectorSizeLH22Custom->setText(LH22FuelParameters::InjectorSizeText(v));
    lblInjectorSizeLH22CustomByte->setText(Param_PlainText(Param_NegatedByte(v)));
    // Nothing below may run while loading, or the proposal would replace the stored cranking width
    // on the page.
    if (!Writing()) return;
    LH22FuelParameters p = Params();
    Wrote(p.SetInjectorSize(v));
    // The cranking width that suits the injector; its handler writes it when it changes.
    udCrankingPWLH22->SetValue(LH22FuelParameters::ProposedCranking(v));
    // The correction follows the same size value v that was stored above, so both describe one
    // injector.
    Wrote(p.SetCorrection(v));
}

void frmTabParametersLH22::udCrankingPWLH22_Change() {
    // Runs for the user's own edits and also when a new injector size moves this spinner.
    const int32_t v = udCrankingPWLH22->Value();
    txtCrankingPWLH22->setText(LH22FuelParameters::CrankingText(v));
    lblCrankingPWLH22->setText(Param_PlainText(LH22FuelParameters::CrankingWord(v)));
    if (Writing()) Wrote(Params().SetCranking(v));
}

void frmTabParametersLH22::udInjectorOpeningTimeLH22_Change() {
    const int32_t v = udInjectorOpeningTimeLH22->Value();
    lblInjOpeningTimeLH22->setText(Param_PlainText(LH22FuelParameters::OpeningTimeWord(v)));
    txtInjectorOpeningTimeLH22->setText(LH22FuelParameters::OpeningTimeText(v));
    if (Writing()) Wrote(Params().SetOpeningTime(v));
}

void frmTabParametersLH22::radioLH22O2Enable_Click(int Index) {
    // Index 1 is the Enabled button, so the comparison yields the flag to store.
    if (Writing()) Wrote(Params().SetO2LoopEnabled(Index == 1));
}

void frmTabParametersLH22::chkEnable21PulsingLH22_Click() {
    if (Writing()) Wrote(Params().SetPulsing(chkEnable21PulsingLH22->isChecked()));
}

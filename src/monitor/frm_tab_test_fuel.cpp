/*
 * Edits a fixed injection pulse width and the MAF filtering patch in the fuel image while showing
 * live engine speed and air/fuel ratio. OpenTab fills the controls from the image, hands them to
 * frame_ for graying out, and starts the timer whose ticks decode one record each. An edit runs
 * from an arrow, radio button or check box to its handler and through Write into the image; when
 * the write fails, Reload sets the controls from the image again. While Module1_TabOpening is set,
 * the change handlers refresh their text but write nothing. Until the patch is in the image, its
 * values live only in the arrow controls, and pendingFor_ tells which image they belong to.
 */
#include "monitor/frm_tab_test_fuel.h"

#include "device/comms_long_operation.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/eprom_static.h"
#include "monitor/monitor_widgets.h"
#include "shared/numbers.h"
#include "shared/option_group.h"
#include "shared/services.h"
#include "shared/up_down_control.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kTitle = QString::fromLatin1(APP_TITLE);
const QString kError = QStringLiteral("Error");

// A read-only text box showing a value, wide enough for `widest`.
QLineEdit* ValueBox(const QString& name, const QString& widest, QWidget* parent) {
    // The box is display only. The number itself lives in the UpDownControl beside it, whose
    // Change handler writes the text, and without focus the box leaves the keys to the arrows.
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(widest) + 16);
    return box;
}

// The arrow pair of a value box; it takes the focus, and with it the Up and
// Down keys. Its range starts as 0..0, the design value of a row never set up.
UpDownControl* Arrows(const QString& name, const QLineEdit* box, QWidget* parent) {
    auto* ud = new UpDownControl(parent);
    ud->setObjectName(name);
    ud->SetRange(0, 0);
    ud->setFocusPolicy(Qt::StrongFocus);
    // Taken from the box, which therefore has to exist before its arrows.
    ud->setFixedHeight(box->sizeHint().height());
    return ud;
}

QLabel* Caption(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Indexed("udFixedPW", 2) gives "udFixedPW_2".
QString Indexed(const char* name, size_t index) { return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index); }

// Sets Module1_TabOpening for a reload of the page and puts it back after.
class Loading {
public:
    // Keeps the value found instead of assuming false, so a reload that happens during an opening
    // leaves the flag set for the rest of that opening.
    Loading() : was_(Module1_TabOpening) { Module1_TabOpening = true; }
    ~Loading() { Module1_TabOpening = was_; }
    // A copy would put the flag back a second time, when the copy ends, possibly in the middle of
    // a reload.
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;

private:
    bool was_;
};

}  // namespace

frmTabTestFuel::frmTabTestFuel() {
    setObjectName(QStringLiteral("frmTabTestFuel"));
    BuildControls();
}

frmTabTestFuel::~frmTabTestFuel() = default;

// ---------------------------------------------------------------- controls

void frmTabTestFuel::BuildControls() {
    // Comes first because the frames built below take picTab as their parent.
    picTab = Monitor_PicTab(this, QStringLiteral("TestFuel"));
    tmrMonitor = Monitor_Timer(this, QStringLiteral("tmrMonitor"), [this] { tmrMonitor_Timer(); });
    tmrMonitor->setInterval(TESTFUEL_TICK_MS);

    QGroupBox* fixed = BuildFixedPW();
    QGroupBox* rpm = Monitor_Frame(QStringLiteral("RPM"), QStringLiteral("fraRPM"), picTab);
    Monitor_ValueColumn<1>(rpm, {QStringLiteral("lblRPM")}, QStringLiteral("00000"), {&lblRPM});
    QGroupBox* afr = Monitor_Frame(QStringLiteral("A/F ratio"), QStringLiteral("fraAFR"), picTab);
    Monitor_ValueColumn<1>(afr, {QStringLiteral("lblAFR")}, QStringLiteral("000.00"), {&lblAFR});
    QGroupBox* maf = BuildMafFilter();

    // The test on the left with what it is watched by beside it; the patch below.
    auto* watch = new QVBoxLayout;
    watch->addWidget(rpm);
    watch->addWidget(afr);
    watch->addStretch();
    auto* grid = new QGridLayout(picTab);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(8);
    grid->addWidget(fixed, 0, 0, Qt::AlignTop);
    grid->addLayout(watch, 0, 1);
    grid->addWidget(maf, 1, 0, 1, 2, Qt::AlignTop | Qt::AlignLeft);
    // Row 2 and column 2 are empty and take the spare room, which keeps the frames together at the
    // top left.
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(2, 1);
}

QGroupBox* frmTabTestFuel::BuildFixedPW() {
    frmFixedPW = Monitor_Frame(QStringLiteral("Fixed injection pulse width"), QStringLiteral("frmFixedPW"), picTab);
    auto* grid = new QGridLayout(frmFixedPW);
    grid->setHorizontalSpacing(6);
    chkEnableFixedPW = new QCheckBox(QStringLiteral("Enable fixed pulse width"), frmFixedPW);
    chkEnableFixedPW->setObjectName(QStringLiteral("chkEnableFixedPW"));
    connect(chkEnableFixedPW, &QCheckBox::clicked, this, [this] { chkEnableFixedPW_Click(); });
    grid->addWidget(chkEnableFixedPW, 0, 0, 1, 5);
    grid->addWidget(Caption(QStringLiteral("lblPulseWidthCaption"), QStringLiteral("Pulse width [msec]"), frmFixedPW),
                    1, 1, 1, 2);
    grid->addWidget(Caption(QStringLiteral("lblPulseIntervalCaption"),
                            QStringLiteral("Pulse interval (engine revolutions)"), frmFixedPW),
                    1, 3, 1, 2);

    rows_ = new OptionGroup(this);
    for (size_t i = 0; i < TESTFUEL_ROWS; ++i) {
        // The handlers capture this copy by value; they run long after the loop and its counter
        // are gone.
        const auto index = static_cast<int32_t>(i);
        // Rows 0 and 1 hold the check box and the captions, so option 0 starts at grid row 2.
        const int row = 2 + index;
        radioFixedPWOption[i] = new QRadioButton(frmFixedPW);
        radioFixedPWOption[i]->setObjectName(Indexed("radioFixedPWOption", i));
        // Added in array order, because the index that Click hands over and SelectedRow returns is
        // used to pick the arrows of that row.
        rows_->Add(radioFixedPWOption[i]);
        txtFixedPW[i] = ValueBox(Indexed("txtFixedPW", i), QStringLiteral("00.00"), frmFixedPW);
        udFixedPW[i] = Arrows(Indexed("udFixedPW", i), txtFixedPW[i], frmFixedPW);
        txtPulseInterval[i] = ValueBox(Indexed("txtPulseInterval", i), QStringLiteral("0.0"), frmFixedPW);
        udPulseInterval[i] = Arrows(Indexed("udPulseInterval", i), txtPulseInterval[i], frmFixedPW);
        // These handlers are the only place that fills the two text boxes, so a value and its text
        // stay in step only through Change.
        connect(udFixedPW[i], &UpDownControl::Change, this, [this, index] { udFixedPW_Change(index); });
        connect(udPulseInterval[i], &UpDownControl::Change, this, [this, index] { udPulseInterval_Change(index); });
        grid->addWidget(radioFixedPWOption[i], row, 0);
        grid->addWidget(txtFixedPW[i], row, 1);
        grid->addWidget(udFixedPW[i], row, 2, Qt::AlignLeft);
        grid->addWidget(txtPulseInterval[i], row, 3);
        grid->addWidget(udPulseInterval[i], row, 4, Qt::AlignLeft);
    }
    rows_->Click = [this](int index) { radioFixedPWOption_Click(index); };
    grid->setColumnStretch(5, 1);
    return frmFixedPW;
}

QGroupBox* frmTabTestFuel::BuildMafFilter() {
    fraMafFilter = Monitor_Frame(QStringLiteral("MAF signal filtering"), QStringLiteral("fraMafFilter"), picTab);
    auto* column = new QVBoxLayout(fraMafFilter);
    cmdMafFilteringPatch =
        Monitor_Button(QStringLiteral("cmdMafFilteringPatch"), QStringLiteral("Add MAF signal filtering"), fraMafFilter);
    connect(cmdMafFilteringPatch, &QPushButton::clicked, this, [this] { cmdMafFilteringPatch_Click(); });
    column->addWidget(cmdMafFilteringPatch, 0, Qt::AlignLeft);
    lblMafFilterStatus = new QLabel(fraMafFilter);
    lblMafFilterStatus->setObjectName(QStringLiteral("lblMafFilterStatus"));
    lblMafFilterStatus->setWordWrap(true);
    // Room for the longest status in three lines, so the frame never moves.
    lblMafFilterStatus->setFixedWidth(520);
    lblMafFilterStatus->setMinimumHeight(3 * lblMafFilterStatus->fontMetrics().lineSpacing());
    lblMafFilterStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(lblMafFilterStatus);

    // Rows from the top: the band above RPM #1, the threshold, the band
    // between, the threshold, the band below.
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    auto addRow = [&](int row, const QString& captionName, const QString& caption, QLineEdit* box, UpDownControl* ud) {
        grid->addWidget(Caption(captionName, caption, fraMafFilter), row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(ud, row, 2, Qt::AlignLeft);
    };
    for (size_t i = 0; i < MAFFILTER_FILTERS; ++i) {
        const auto index = static_cast<int32_t>(i);
        txtMafFilter[i] = ValueBox(Indexed("txtMafFilter", i), QStringLiteral("00000"), fraMafFilter);
        udMafFilter[i] = Arrows(Indexed("udMafFilter", i), txtMafFilter[i], fraMafFilter);
        udMafFilter[i]->SetRange(0, MAFFILTER_FILTER_MAX);
        connect(udMafFilter[i], &UpDownControl::Change, this, [this, index] { udMafFilter_Change(index); });
    }
    for (size_t i = 0; i < MAFFILTER_THRESHOLDS; ++i) {
        const auto index = static_cast<int32_t>(i);
        txtMafRpm[i] = ValueBox(Indexed("txtMafRpm", i), QStringLiteral("00000"), fraMafFilter);
        udMafRpm[i] = Arrows(Indexed("udMafRpm", i), txtMafRpm[i], fraMafFilter);
        // The negated speed code: the up arrow raises the engine speed.
        udMafRpm[i]->SetRange(-255, 0);
        connect(udMafRpm[i], &UpDownControl::Change, this, [this, index] { udMafRpm_Change(index); });
    }
    // Filters and thresholds alternate, so the grid row is not the array index: row 2 shows filter
    // 1 and row 3 threshold 1. The indices are written out here, so a larger MAFFILTER_FILTERS or
    // MAFFILTER_THRESHOLDS needs further rows.
    addRow(0, Indexed("lblMafFilter", 0), QStringLiteral("Filter when rpm > RPM #1:"), txtMafFilter[0], udMafFilter[0]);
    addRow(1, Indexed("lblMafRpm", 0), QStringLiteral("RPM threshold #1:"), txtMafRpm[0], udMafRpm[0]);
    addRow(2, Indexed("lblMafFilter", 1), QStringLiteral("Filter when RPM #2 < rpm < RPM #1:"), txtMafFilter[1],
           udMafFilter[1]);
    addRow(3, Indexed("lblMafRpm", 1), QStringLiteral("RPM threshold #2:"), txtMafRpm[1], udMafRpm[1]);
    addRow(4, Indexed("lblMafFilter", 2), QStringLiteral("Filter when rpm < RPM #2:"), txtMafFilter[2], udMafFilter[2]);
    grid->setColumnStretch(3, 1);
    return fraMafFilter;
}

QList<QWidget*> frmTabTestFuel::GrayOutList() const {
    // The controls that frame_ grays out together. frmFixedPW is not among them: OpenTab switches
    // the frame itself, and Qt keeps the children of a disabled widget disabled whatever their own
    // state.
    QList<QWidget*> list{chkEnableFixedPW};
    for (size_t i = 0; i < TESTFUEL_ROWS; ++i)
        list << radioFixedPWOption[i] << txtFixedPW[i] << udFixedPW[i] << udPulseInterval[i] << txtPulseInterval[i];
    list << lblRPM << lblAFR;
    // The patch and its parameters reach the running ECU as well.
    list << cmdMafFilteringPatch;
    for (size_t i = 0; i < MAFFILTER_FILTERS; ++i) list << txtMafFilter[i] << udMafFilter[i];
    for (size_t i = 0; i < MAFFILTER_THRESHOLDS; ++i) list << txtMafRpm[i] << udMafRpm[i];
    return list;
}

// ---------------------------------------------------------------- opening and closing

void frmTabTestFuel::OpenTab() {
    // Only the stock program has the code the fixed pulse width changes.
    frmFixedPW->setEnabled(TestFuel_FixedPWAvailable(*Module1_FuelEPROM));
    // Like the line above, this needs a loaded image: Module1_FuelEPROM is dereferenced without a
    // test throughout the opening.
    InitFixedPW();
    frame_.SetControls(GrayOutList());
    frame_.Open();
    // One tick at once, so the live values do not wait for the first timer interval.
    tmrMonitor_Timer();
    tmrMonitor->start();
    // Runs after frame_ has its controls, because it changes their enabled state through
    // frame_.GrayOut().
    LoadMafFilter();
}

void frmTabTestFuel::CloseTab() {
    // Stopped before the frame closes, so no tick can reach a closed frame.
    tmrMonitor->stop();
    frame_.Close();
}

void frmTabTestFuel::InitFixedPW() {
    const EPROM& image = *Module1_FuelEPROM;
    // A value of 0 marks rows never set up: Arrows leaves them at 0..0, and from here on the
    // minimum is 1. The block thus runs at the first opening, and later openings keep what the
    // user set.
    if (udFixedPW[0]->Value() == 0) {
        for (size_t i = 0; i < TESTFUEL_ROWS; ++i) {
            // The range has to be widened first, since the start values lie outside 0..0. The rows
            // start at 20, 40, 60 and so on, in steps of the arrows.
            udFixedPW[i]->SetRange(1, TESTFUEL_PW_MAX);
            udFixedPW[i]->SetValue(20 * static_cast<int32_t>(i + 1));
            udPulseInterval[i]->SetRange(1, TESTFUEL_INTERVAL_MAX);
            udPulseInterval[i]->SetValue(2);
        }
        rows_->Select(0);
    }
    // The handler is connected to clicked, which setChecked does not emit, so showing the image's
    // state here writes nothing back.
    chkEnableFixedPW->setChecked(image.LH23_IsFixedInjPWEnabled());
    if (!chkEnableFixedPW->isChecked()) return;
    // The image is asked for one pulse width and one interval, not for a row, so they go into the
    // selected row, or into row 0 when none is selected.
    const auto row = static_cast<size_t>(SelectedRow());
    UpDownControl* pw = udFixedPW[row];
    UpDownControl* interval = udPulseInterval[row];
    // Held to the arrows' range, whose minimum is 1: an image value that comes to 0 steps is shown
    // as 1, and one above the maximum as the maximum.
    pw->Load(std::max(pw->Min(), std::min(TestFuel_PulseWidthSteps(image.LH23_GetFixedInjPW()), pw->Max())));
    interval->Load(std::max(interval->Min(), std::min(image.LH23_GetFixedInjInterval(), interval->Max())));
}

void frmTabTestFuel::LoadMafFilter() {
    const EPROM& image = *Module1_FuelEPROM;
    // Kept in a member because the filter and threshold handlers check and write the patch with
    // the same code bytes.
    mafCode_ = MafFilter_LoadCode();
    mafState_ = MafFilter_Check(&image, mafCode_);
    // An image without the patch shows the values it will go in with: its
    // own at first, then what the user set, until another image comes.
    if (mafState_ != MafFilterState::Absent) pendingFor_.reset();
    // lock() gives null once the remembered image is gone, and null cannot equal the image
    // dereferenced above. A newly loaded image therefore starts from the defaults even after the
    // old one was freed.
    const bool pending = mafState_ == MafFilterState::Absent && pendingFor_.lock() == Module1_FuelEPROM;
    if (!pending) {
        const MafFilterParams params = mafState_ == MafFilterState::Absent ? MafFilter_DefaultParams(mafCode_)
                                                                           : MafFilter_GetParams(image);
        for (size_t i = 0; i < MAFFILTER_FILTERS; ++i)
            udMafFilter[i]->Load(std::min<int32_t>(params.filters[i], MAFFILTER_FILTER_MAX));
        // Negated to suit the arrows' range of -255 to 0: a speed code of 40 is loaded as -40.
        for (size_t i = 0; i < MAFFILTER_THRESHOLDS; ++i) udMafRpm[i]->Load(-params.rpmCodes[i]);
        if (mafState_ == MafFilterState::Absent) pendingFor_ = Module1_FuelEPROM;
    }
    // An image whose area holds anything but the patch, or whose patch is not
    // in use, shows its bytes but takes no edit there. The ignition gate
    // stays over what this gives.
    const bool usable = TestFuel_MafControlsUsable(mafState_);
    frame_.GrayOut().ChangeBeneath([&] {
        for (QLabel* label : fraMafFilter->findChildren<QLabel*>()) {
            // The status line stays enabled since it tells why the rest is off. The patch button
            // is not switched here either, so that a click can still explain a refusal.
            if (label != lblMafFilterStatus) label->setEnabled(usable);
        }
        for (QLineEdit* box : txtMafFilter) box->setEnabled(usable);
        for (UpDownControl* ud : udMafFilter) ud->setEnabled(usable);
        for (QLineEdit* box : txtMafRpm) box->setEnabled(usable);
        for (UpDownControl* ud : udMafRpm) ud->setEnabled(usable);
    });
    lblMafFilterStatus->setText(TestFuel_MafFilterStatus(mafState_));
}

MafFilterParams frmTabTestFuel::MafParamsShown() const {
    MafFilterParams params;
    // The reverse of the loading above: a threshold at -40 gives code 40. The arrows' range of
    // -255 to 0 guarantees that the negated value fits a byte.
    for (size_t i = 0; i < MAFFILTER_FILTERS; ++i) params.filters[i] = static_cast<uint8_t>(udMafFilter[i]->Value());
    for (size_t i = 0; i < MAFFILTER_THRESHOLDS; ++i)
        params.rpmCodes[i] = static_cast<uint8_t>(-udMafRpm[i]->Value());
    return params;
}

void frmTabTestFuel::Reload() {
    // Lives to the end of the function, so both loads run with the flag set and their handlers do
    // not write the values straight back. Timer and frame keep running, unlike in a full OpenTab.
    const Loading loading;
    InitFixedPW();
    LoadMafFilter();
}

// ---------------------------------------------------------------- the tick

bool frmTabTestFuel::SetupMonitorVariables() { return DataLog_Configure(TestFuel_List(*Module1_FuelEPROM)); }

void frmTabTestFuel::tmrMonitor_Timer() {
    const CommsTick commsTick;
    QByteArray record;
    // The list is passed as a callback, which leaves it to the frame when it is sent. Skip leaves
    // both labels as they are; an outcome other than Skip or Record is decoded from an empty
    // record, so the labels are still rewritten.
    const LivePageFrame::Tick tick = frame_.Begin([this] { return SetupMonitorVariables(); }, record);
    if (tick == LivePageFrame::Tick::Skip) return;
    // A fixed 50 ms page: the timer keeps its interval.
    const TestFuelView view = TestFuel_Decode(tick == LivePageFrame::Tick::Record ? record : QByteArray());
    Monitor_SetText(lblRPM, view.rpm);
    Monitor_SetText(lblAFR, view.afr);
}

// ---------------------------------------------------------------- fixed pulse width

int32_t frmTabTestFuel::SelectedRow() const { return std::max(0, rows_->Selected()); }

// The common path of the edits: it runs the change at once, which is why callers may capture
// locals by reference, and expects true when it went through. On failure the message is composed
// before Reload, which then replaces the value the user tried with what the image holds.
void frmTabTestFuel::Write(const std::function<bool()>& write) {
    Misc_SetBusyCursor(true);
    const bool ok = write();
    // Put back before a message can open, or the busy cursor would stay over a box that waits for
    // the user.
    Misc_SetBusyCursor(false);
    if (ok) return;
    Misc_MsgBox(CodeChange_EditFailedText(QString::fromLatin1(TESTFUEL_MSG_WRITE_FAILED), Module1_FuelEPROM.get()),
                MsgButtons::OKOnly, kError);
    Reload();
}

void frmTabTestFuel::chkEnableFixedPW_Click() {
    if (Module1_TabOpening) return;
    EPROM& image = *Module1_FuelEPROM;
    const auto row = static_cast<size_t>(SelectedRow());
    // Qt changes the check mark before it emits clicked, so this is already the state the user
    // asked for.
    if (chkEnableFixedPW->isChecked()) {
        const int32_t pw = TestFuel_PulseWidthRaw(udFixedPW[row]->Value());
        const auto interval = static_cast<uint8_t>(udPulseInterval[row]->Value());
        // Switching on takes the width and interval of the selected row in one call, converted
        // from arrow steps to the raw value first.
        Write([&] { return image.LH23_EnableFixedInjPW(true, pw, interval); });
    } else {
        // Off is written with width 0 and interval 2, the interval that InitFixedPW also gives new
        // rows.
        Write([&] { return image.LH23_EnableFixedInjPW(false, 0, 2); });
    }
}

void frmTabTestFuel::radioFixedPWOption_Click(int32_t index) {
    // While the fixed width is off, choosing a row writes nothing; the choice counts when the box
    // is ticked, since that handler reads SelectedRow.
    if (Module1_TabOpening || !chkEnableFixedPW->isChecked()) return;
    EPROM& image = *Module1_FuelEPROM;
    const auto i = static_cast<size_t>(index);
    const int32_t pw = TestFuel_PulseWidthRaw(udFixedPW[i]->Value());
    const auto interval = static_cast<uint8_t>(udPulseInterval[i]->Value());
    // The interval is tried only after the width went through. If either fails, Write reloads the
    // controls from the image.
    Write([&] { return image.LH23_SetFixedInjPW(pw) && image.LH23_SetFixedInjInterval(interval); });
}

void frmTabTestFuel::udFixedPW_Change(int32_t index) {
    const auto i = static_cast<size_t>(index);
    // The text comes before the tests because it has to follow the arrows during loading and in
    // rows that are not in use.
    txtFixedPW[i]->setText(TestFuel_PulseWidthText(udFixedPW[i]->Value()));
    // Only the selected row stands for what the image holds. With row 0 selected, a click on the
    // arrows of row 2 changes that row's text and nothing else.
    if (Module1_TabOpening || !chkEnableFixedPW->isChecked() || SelectedRow() != index) return;
    const int32_t pw = TestFuel_PulseWidthRaw(udFixedPW[i]->Value());
    Write([pw] { return Module1_FuelEPROM->LH23_SetFixedInjPW(pw); });
}

void frmTabTestFuel::udPulseInterval_Change(int32_t index) {
    const auto i = static_cast<size_t>(index);
    txtPulseInterval[i]->setText(TestFuel_IntervalText(udPulseInterval[i]->Value()));
    if (Module1_TabOpening || !chkEnableFixedPW->isChecked() || SelectedRow() != index) return;
    // Only the interval goes out here; the pulse width already in the image is left as it is.
    const auto interval = static_cast<uint8_t>(udPulseInterval[i]->Value());
    Write([interval] { return Module1_FuelEPROM->LH23_SetFixedInjInterval(interval); });
}

// ---------------------------------------------------------------- MAF signal filtering

void frmTabTestFuel::cmdMafFilteringPatch_Click() {
    // A shared pointer of its own keeps this image alive while the message boxes below run their
    // event loop, and makes the check, the patch and the failure text speak of the same image.
    const std::shared_ptr<EPROM> image = Module1_FuelEPROM;
    const QByteArray code = MafFilter_LoadCode();
    // Checked afresh instead of relying on mafState_, which dates from the last load. Absent and
    // NotInUse go on to the question; the other states end here with their reason.
    switch (MafFilter_Check(image.get(), code)) {
    case MafFilterState::Absent:
    case MafFilterState::NotInUse: break;
    case MafFilterState::Present:
        Misc_MsgBox(QString::fromLatin1(TESTFUEL_MSG_ALREADY_APPLIED), MsgButtons::OKOnly, kTitle);
        return;
    case MafFilterState::AreaInUse:
        Misc_MsgBox(QString::fromLatin1(TESTFUEL_MSG_AREA_IN_USE), MsgButtons::OKOnly, kTitle, MsgIcon::Exclamation);
        return;
    case MafFilterState::NoLH23Image:
        Misc_MsgBox(QString::fromLatin1(TESTFUEL_MSG_NOT_STOCK), MsgButtons::OKOnly, kTitle, MsgIcon::Exclamation);
        return;
    case MafFilterState::CodeMissing:
        Misc_MsgBox(QString::fromLatin1(TESTFUEL_MSG_CODE_MISSING), MsgButtons::OKOnly, kError);
        return;
    }
    // Anything but Yes leaves before the image is touched.
    if (Misc_MsgBox(QString::fromLatin1(TESTFUEL_MSG_IRREVERSIBLE), MsgButtons::YesNo, kTitle) != MsgAnswer::Yes)
        return;
    Misc_SetBusyCursor(true);
    // In with the values shown: the patch's own or what the user set.
    const bool done = MafFilter_Apply(*image, code, MafParamsShown());
    Misc_SetBusyCursor(false);
    // A failure does not return: the controls are reloaded below in either case.
    if (!done) {
        Misc_MsgBox(CodeChange_FailureText(QString::fromLatin1(TESTFUEL_MSG_PATCH_FAILED),
                                           QString::fromLatin1(TESTFUEL_MSG_TRY_AGAIN), image.get()),
                    MsgButtons::OKOnly, kError);
    }
    // The whole opening again: the controls show what the image holds now.
    const Loading loading;
    // Runs with the flag set, so filling the controls writes nothing. After a successful patch the
    // values come from the image; if the patch is still absent, pendingFor_ still matches and the
    // user's values stay for another try.
    OpenTab();
}

void frmTabTestFuel::udMafFilter_Change(int32_t index) {
    const auto i = static_cast<size_t>(index);
    // Without the patch this arrow value is the sole record of the user's choice; MafParamsShown
    // collects it when the patch is applied.
    const int32_t value = udMafFilter[i]->Value();
    txtMafFilter[i]->setText(Num_Format(value, QStringLiteral("0")));
    if (Module1_TabOpening) return;
    // Written only into a patch in use; on an image without it only the text changes.
    if (MafFilter_Check(Module1_FuelEPROM.get(), mafCode_) != MafFilterState::Present) return;
    // The index counts filters from the top band down: 0 is the one above RPM #1, 2 the one below
    // RPM #2.
    Write([index, value, this] { return MafFilter_SetFilter(*Module1_FuelEPROM, mafCode_, index, value); });
}

void frmTabTestFuel::udMafRpm_Change(int32_t index) {
    const auto i = static_cast<size_t>(index);
    // Undoes the negation of the arrows: -40 is code 40, and one step up gives -39 and so code 39,
    // a higher engine speed.
    const int32_t code = -udMafRpm[i]->Value();
    txtMafRpm[i]->setText(TestFuel_RpmCodeText(code));
    if (Module1_TabOpening) return;
    // Asks the image itself at each step, so the write depends on the patch being in use now and
    // not on what the last load found.
    if (MafFilter_Check(Module1_FuelEPROM.get(), mafCode_) != MafFilterState::Present) return;
    Write([index, code, this] { return MafFilter_SetRpmCode(*Module1_FuelEPROM, mafCode_, index, code); });
}

/*
 * Builds the data logging page and keeps it in step with four shared objects: the variables, the
 * settings, the runs and the recorder. Their change signals lead to the Show methods, which copy
 * the state into the controls, while the click handlers pass the user's actions to those objects
 * or to DataLog functions and mostly change no control themselves. ShowRecording also drives the
 * page's timer and its lock, and locked_ is the flag the other methods consult before enabling
 * anything. Signals are blocked wherever the program fills a control whose signal would otherwise
 * count as a user action.
 */
#include "datalog/frm_tab_datalog.h"

#include "datalog/datalog_autotune.h"
#include "datalog/datalog_catalogue.h"
#include "datalog/frm_datalog_chart.h"
#include "datalog/datalog_file.h"
#include "datalog/datalog_recorder.h"
#include "datalog/datalog_runs.h"
#include "datalog/datalog_settings.h"
#include "datalog/log_run_model.h"
#include "datalog/log_run_view.h"
#include "shared/knock_counter_display.h"
#include "shared/numbers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The character code that Ctrl+C produces.
constexpr int16_t KEYASCII_COPY = 3;
constexpr int32_t WHEEL_ROWS = 3;

// Pixels of a length in twips on this widget's screen.
int twipsX(const QWidget& w, int twips) { return twips * w.logicalDpiX() / 1440; }

// With auto default off, a button does not become the one that Enter presses when the page sits
// inside a dialog.
QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QGroupBox* frame(const QString& name, const QString& caption, QWidget* parent) {
    auto* f = new QGroupBox(caption, parent);
    f->setObjectName(name);
    return f;
}

// Captions are the user's texts (aux names, file names): an "&" shows as itself.
QString literal(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

// The upper part of the page (the variables, aux inputs, trigger, start row):
// as high as its contents need, and scrolled sideways when the page is
// narrower than they need, so that no caption is ever cut or covered.
class SettingsArea : public QScrollArea {
public:
    // The vertical bar can stay off because the height is fixed to what the contents need, with
    // the horizontal bar's height added when that bar is shown.
    explicit SettingsArea(QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("DataLogSettingsArea"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The controls inside take the focus, not the area.
        setFocusPolicy(Qt::NoFocus);
    }
    // The scroll area takes ownership of the contents. The filter is needed to hear of layout
    // changes inside them, which do not resize the area itself.
    void SetContents(QWidget* contents) {
        setWidget(contents);
        contents->installEventFilter(this);
    }
    QSize sizeHint() const override { return {content().width(), neededHeight()}; }
    // A least width of 0 lets the page become narrower than the contents, which is when sideways
    // scrolling starts. The height is not negotiable.
    QSize minimumSizeHint() const override { return {0, neededHeight()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        followContents();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            // A longer caption or status text: the contents' least size changed.
            QMetaObject::invokeMethod(this, [this] { followContents(); }, Qt::QueuedConnection);
            // Tells the surrounding layout at once that the hints changed. The check for the
            // scroll bar is queued instead, so it runs after the current event and sees the
            // contents' new least size.
            updateGeometry();
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    QSize content() const { return widget() ? widget()->minimumSizeHint() : QSize(0, 0); }
    // With contents 300 pixels high and a bar of 17 the area asks for 317 while it scrolls.
    // Without the addition the bar would cover the lowest row, as the vertical bar is off.
    int neededHeight() const {
        return content().height() + (scrolls_ ? horizontalScrollBar()->sizeHint().height() : 0);
    }
    // Acts just on a change between scrolling and not scrolling. The bar alters the needed height
    // but not the width compared here, so the resize that follows finds the same answer and ends
    // there instead of looping.
    void followContents() {
        const bool scrolls = content().width() > width();
        if (scrolls == scrolls_) return;
        scrolls_ = scrolls;
        updateGeometry();
    }
    bool scrolls_ = false;
};

}  // namespace

// The connections report later changes only, so the four Show calls at the end bring in the state
// that exists already. The controls must be built before either, as the slots use them without a
// null test.
frmTabDataLog::frmTabDataLog() {
    setObjectName(QStringLiteral("frmTabDataLog"));
    BuildControls();
    connect(&DataLog_Variables(), &DataLogVariables::changed, this, &frmTabDataLog::ShowVariables);
    connect(&DataLog_Settings(), &DataLogSettings::changed, this, &frmTabDataLog::ShowSettings);
    connect(&DataLog_Runs(), &DataLogRuns::changed, this, &frmTabDataLog::ShowRuns);
    connect(&DataLog_Recorder(), &DataLogRecorder::changed, this, &frmTabDataLog::ShowRecording);
    connect(&DataLog_Recorder(), &DataLogRecorder::knockChanged, this, &frmTabDataLog::ShowKnockCount);
    ShowVariables(false);
    ShowSettings();
    ShowRuns();
    ShowRecording();
}

frmTabDataLog::~frmTabDataLog() {
    // A page that goes during a recording ends it: nothing would tick it.
    DataLog_StopRecording();
    // The chart windows have no owner; they end with the page.
    DataLogChart_CloseAll();
    // The grids go after this part of the page: a focus they lose meanwhile
    // must not reach it.
    for (LogRunView* grid : LogData) {
        grid->onKeyPress = nullptr;
        grid->onGotFocus = nullptr;
        grid->onLostFocus = nullptr;
    }
}

void frmTabDataLog::BuildControls() {
    picTab = new QWidget(this);
    picTab->setObjectName(QStringLiteral("picTab"));
    picTab->setProperty("Tag", QStringLiteral("DataLogging"));

    // The upper part first, so that the focus goes through it before the runs.
    auto* settings = new SettingsArea(picTab);
    // Created without a parent, since SetContents gives it to the scroll area.
    auto* upper = new QWidget;
    upper->setObjectName(QStringLiteral("DataLogSettings"));
    settings->SetContents(upper);

    // ---- the variables to log
    fraDataLogFuelVars = frame(QStringLiteral("fraDataLogFuelVars"), QStringLiteral("Fuel variables to log"), upper);
    fraDataLogIgnVars = frame(QStringLiteral("fraDataLogIgnVars"), QStringLiteral("Ignition variables to log"), upper);
    fraDataLogAux = frame(QStringLiteral("fraDataLogAux"), QStringLiteral("Aux inputs to log"), upper);
    // The order is fixed: index 0 is fuel, 1 ignition and 2 aux. ShowVariables works out the same
    // index to find a box's layout.
    const std::array<QGroupBox*, 3> frames{fraDataLogFuelVars, fraDataLogIgnVars, fraDataLogAux};
    for (size_t f = 0; f < frames.size(); ++f) {
        frameLayouts_[f] = new QGridLayout(frames[f]);
        frameLayouts_[f]->setVerticalSpacing(0);
        frameLayouts_[f]->setHorizontalSpacing(twipsX(*this, 105));
        frameLayouts_[f]->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    }
    for (int16_t i = 0; i < DATALOG_CHECKBOXES; ++i) {
        // The variable's index alone decides its frame: from DATALOG_AUX_FIRST on it is aux, from
        // DATALOG_EZK_FIRST up to there ignition, below that fuel. The higher limit has to be
        // tested first.
        QGroupBox* holder = i >= DATALOG_AUX_FIRST ? fraDataLogAux : i >= DATALOG_EZK_FIRST ? fraDataLogIgnVars : fraDataLogFuelVars;
        auto* box = new QCheckBox(holder);
        box->setObjectName(QStringLiteral("chkDataLog_%1").arg(i));
        // The boxes have no cell in a layout yet; ShowVariables places and shows those that are
        // offered.
        box->hide();
        chkDataLog[static_cast<size_t>(i)] = box;
        // `clicked` does not fire on setChecked, so restoring ticks never looks like a user's
        // click. The index is captured by value because the loop variable is gone when the click
        // comes.
        connect(box, &QCheckBox::clicked, this, [this, i] { chkDataLog_Click(i); });
    }
    // Room for two columns of boxes in the engine frames, as the images may
    // offer them, so that loading an image never shifts the page.
    const int boxWidth = twipsX(*this, 1935);
    // At 96 dpi 240 twips are 240 * 96 / 1440 = 16 pixels, the least row height; a style with
    // taller check boxes raises it.
    const int boxHeight = std::max(chkDataLog[0]->sizeHint().height(), twipsX(*this, 240));
    // The ignition frame's second column takes room only when an image
    // fills it, so that the page fits the smallest window beside it.
    for (size_t f = 0; f < 2; ++f) {
        frameLayouts_[f]->setColumnMinimumWidth(0, boxWidth);
        if (f == 0) frameLayouts_[f]->setColumnMinimumWidth(1, boxWidth);
        for (int r = 0; r < DATALOG_ROWS_PER_COLUMN; ++r) frameLayouts_[f]->setRowMinimumHeight(r, boxHeight);
    }
    frameLayouts_[2]->setColumnMinimumWidth(0, boxWidth);
    // Rows 0 to 3 keep their height even when empty, so the configure button in row 4 stays where
    // it is when aux inputs come and go.
    for (int r = 0; r < 4; ++r) frameLayouts_[2]->setRowMinimumHeight(r, boxHeight);
    cmdConfigAuxInputs = button(QStringLiteral("cmdConfigAuxInputs"), QStringLiteral("Configure aux inputs..."), fraDataLogAux);
    frameLayouts_[2]->addWidget(cmdConfigAuxInputs, 4, 0);
    frameLayouts_[2]->setRowMinimumHeight(4, cmdConfigAuxInputs->sizeHint().height() + 6);
    connect(cmdConfigAuxInputs, &QPushButton::clicked, this, [this] { cmdConfigAuxInputs_Click(); });

    // ---- trigger and rate
    fraDataLogTrigger = frame(QStringLiteral("fraDataLogTrigger"), QStringLiteral("Trigger"), upper);
    auto* triggerLayout = new QVBoxLayout(fraDataLogTrigger);
    for (int16_t t = 0; t < DATALOG_TRIGGER_COUNT; ++t) {
        auto* r = new QRadioButton(DataLog_TriggerCaption(t), fraDataLogTrigger);
        r->setObjectName(QStringLiteral("radioDataLogTrigger_%1").arg(t));
        r->setProperty("Tag", DataLog_TriggerTag(t));
        triggerLayout->addWidget(r);
        radioDataLogTrigger[static_cast<size_t>(t)] = r;
        connect(r, &QRadioButton::clicked, this, [t] { DataLog_Settings().SetTrigger(t); });
    }
    radioDataLogTrigger[0]->setChecked(true);

    fraDataLogRate = frame(QStringLiteral("fraDataLogRate"), QStringLiteral("Logging rate"), upper);
    cmbDataLogRate = new QComboBox(fraDataLogRate);
    cmbDataLogRate->setObjectName(QStringLiteral("cmbDataLogRate"));
    cmbDataLogRate->setMinimumWidth(twipsX(*this, 1335));
    lblDataLogRate = new QLabel(QStringLiteral("samples per sec"), fraDataLogRate);
    lblDataLogRate->setObjectName(QStringLiteral("lblDataLogRate"));
    auto* rateLayout = new QVBoxLayout(fraDataLogRate);
    rateLayout->addWidget(cmbDataLogRate);
    rateLayout->addWidget(lblDataLogRate);
    // The choice is stored before the timer's interval is taken from the box's text. This signal
    // comes from the user's choice; one made by the program gets its interval through
    // ShowSettings.
    connect(cmbDataLogRate, &QComboBox::activated, this, [this](int index) {
        DataLog_Settings().ChooseRate(index);
        cmbDataLogRate_Click();
    });

    fraDataLogKnockCount = frame(QStringLiteral("fraDataLogKnockCount"), QStringLiteral("Knock counter"), upper);
    lblDataLogKnockCount = new QLabel(QStringLiteral("-"), fraDataLogKnockCount);
    lblDataLogKnockCount->setObjectName(QStringLiteral("lblDataLogKnockCount"));
    QFont knockFont(QStringLiteral("Arial"));
    knockFont.setPointSize(12);
    knockFont.setBold(true);
    lblDataLogKnockCount->setFont(knockFont);
    lblDataLogKnockCount->setAlignment(Qt::AlignCenter);
    lblDataLogKnockCount->setMinimumWidth(twipsX(*this, 1215));
    (new QVBoxLayout(fraDataLogKnockCount))->addWidget(lblDataLogKnockCount);
    fraDataLogKnockCount->hide();

    cmdDataLogStartStop = button(QStringLiteral("cmdDataLogStartStop"), QStringLiteral("&Start logging"), upper);
    cmdDataLogStartStop->setMinimumWidth(twipsX(*this, 1815));
    cmdDataLogStartStop->setMinimumHeight(twipsX(*this, 375));
    connect(cmdDataLogStartStop, &QPushButton::clicked, this, [this] { cmdDataLogStartStop_Click(); });
    lblDataLogStatus = new QLabel(QStringLiteral("Stopped"), upper);
    lblDataLogStatus->setObjectName(QStringLiteral("lblDataLogStatus"));
    lblDataLogStatus->setMinimumWidth(twipsX(*this, 2400));
    lblDataLogDropped = new QLabel(upper);
    lblDataLogDropped->setObjectName(QStringLiteral("lblDataLogDropped"));
    lblDataLogDropped->hide();

    // ---- the runs
    tbsDataLog = new QTabBar(picTab);
    tbsDataLog->setObjectName(QStringLiteral("tbsDataLog"));
    tbsDataLog->setExpanding(false);
    tbsDataLog->setUsesScrollButtons(true);
    tbsDataLog->setDrawBase(false);
    // The filter catches the presses on the strip, from which the popup menu is opened.
    tbsDataLog->installEventFilter(this);
    connect(tbsDataLog, &QTabBar::currentChanged, this, [this] { tbsDataLog_Click(); });
    // Without a tab the strip keeps its height, so the grids never jump.
    {
        // A throwaway tab bar with one sample tab supplies the height, as an empty strip would
        // report less than it needs later.
        QTabBar probe;
        probe.addTab(QStringLiteral("Run 1*"));
        tbsDataLog->setMinimumHeight(probe.sizeHint().height());
    }

    auto* runArea = new QFrame(picTab);
    runArea->setObjectName(QStringLiteral("DataLogRunArea"));
    runArea->setFrameShape(QFrame::StyledPanel);
    auto* runLayout = new QGridLayout(runArea);
    const int inset = twipsX(*this, 120);
    runLayout->setContentsMargins(inset, inset, inset, inset);
    // All grids lie in the same layout cell, one per run slot, and ShowRuns makes the current one
    // visible. Grid i stays tied to the model of slot i, so switching runs moves no data.
    for (int16_t i = 0; i < DATALOG_GRIDS; ++i) {
        auto* f = new QFrame(runArea);
        f->setObjectName(QStringLiteral("fraDataLog_%1").arg(i));
        f->setFrameShape(QFrame::NoFrame);
        auto* grid = new LogRunView(i, f);
        grid->SetRunModel(DataLog_Runs().Model(i));
        // The key arrives as a copy, so a change the handler made to it would not reach the grid.
        grid->onKeyPress = [this](int16_t index, int16_t keyAscii) { LogData_KeyPress(index, keyAscii); };
        grid->onGotFocus = [this](int16_t index) { LogData_GotFocus(index); };
        grid->onLostFocus = [this](int16_t index) { LogData_LostFocus(index); };
        auto* l = new QVBoxLayout(f);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(grid);
        runLayout->addWidget(f, 0, 0);
        f->hide();
        f->setEnabled(false);
        fraDataLog[static_cast<size_t>(i)] = f;
        LogData[static_cast<size_t>(i)] = grid;
    }

    fraDataLogButtons = new QWidget(picTab);
    fraDataLogButtons->setObjectName(QStringLiteral("fraDataLogButtons"));
    cmdDataLogCopy = button(QStringLiteral("cmdDataLogCopy"), QStringLiteral("&Copy all run data"), fraDataLogButtons);
    cmdDataLogDeleteRows = button(QStringLiteral("cmdDataLogDeleteRows"), QStringLiteral("&Delete rows"), fraDataLogButtons);
    cmdDataLogPlot = button(QStringLiteral("cmdDataLogPlot"), QStringLiteral("&Plot chart"), fraDataLogButtons);
    cmdDataLogSave = button(QStringLiteral("cmdDataLogSave"), QStringLiteral("S&ave run..."), fraDataLogButtons);
    cmdDataLogLoad = button(QStringLiteral("cmdDataLogLoad"), QStringLiteral("&Load run..."), fraDataLogButtons);
    cmdDataLogClose = button(QStringLiteral("cmdDataLogClose"), QStringLiteral("Cl&ose run"), fraDataLogButtons);
    cmdDataLogTrim = button(QStringLiteral("cmdDataLogTrim"), QStringLiteral("Trim"), fraDataLogButtons);
    cmdDataLogAutotune = button(QStringLiteral("cmdDataLogAutotune"), QStringLiteral("Autotune"), fraDataLogButtons);
    auto* buttons = new QHBoxLayout(fraDataLogButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : {cmdDataLogCopy, cmdDataLogDeleteRows, cmdDataLogPlot, cmdDataLogSave, cmdDataLogLoad, cmdDataLogClose})
        b->setMinimumWidth(twipsX(*this, 1335));
    for (QPushButton* b : {cmdDataLogCopy, cmdDataLogDeleteRows, cmdDataLogPlot, cmdDataLogSave, cmdDataLogLoad, cmdDataLogClose,
                           cmdDataLogTrim, cmdDataLogAutotune})
        buttons->addWidget(b);
    buttons->addStretch(1);
    connect(cmdDataLogCopy, &QPushButton::clicked, this, [this] { cmdDataLogCopy_Click(); });
    connect(cmdDataLogDeleteRows, &QPushButton::clicked, this, [this] { cmdDataLogDeleteRows_Click(); });
    connect(cmdDataLogPlot, &QPushButton::clicked, this, [this] { cmdDataLogPlot_Click(); });
    connect(cmdDataLogSave, &QPushButton::clicked, this, [this] { cmdDataLogSave_Click(); });
    connect(cmdDataLogLoad, &QPushButton::clicked, this, [this] { cmdDataLogLoad_Click(); });
    connect(cmdDataLogClose, &QPushButton::clicked, this, [this] { cmdDataLogClose_Click(); });
    connect(cmdDataLogTrim, &QPushButton::clicked, this, [this] { cmdDataLogTrim_Click(); });
    connect(cmdDataLogAutotune, &QPushButton::clicked, this, [this] { cmdDataLogAutotune_Click(); });

    mnuPopupDataLogTab = new QMenu(QStringLiteral("Data log"), this);
    mnuPopupDataLogTab->setObjectName(QStringLiteral("mnuPopupDataLogTab"));
    // The menu entries call the same handlers as the buttons. These work on the current run, which
    // is why a right click selects its tab before the menu opens.
    const auto item = [this](const QString& name, const QString& caption, void (frmTabDataLog::*handler)()) {
        QAction* a = mnuPopupDataLogTab->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    mnuPopupDataLogTabCopy = item(QStringLiteral("mnuPopupDataLogTabCopy"), QStringLiteral("Copy all run data"),
                                  &frmTabDataLog::cmdDataLogCopy_Click);
    mnuPopupDataLogTabSave =
        item(QStringLiteral("mnuPopupDataLogTabSave"), QStringLiteral("Save"), &frmTabDataLog::cmdDataLogSave_Click);
    mnuPopupDataLogTabClose =
        item(QStringLiteral("mnuPopupDataLogTabClose"), QStringLiteral("Close"), &frmTabDataLog::cmdDataLogClose_Click);
    mnuPopupDataLogTabPlot =
        item(QStringLiteral("mnuPopupDataLogTabPlot"), QStringLiteral("Plot chart"), &frmTabDataLog::cmdDataLogPlot_Click);

    tmrDataLog = new QTimer(this);
    tmrDataLog->setObjectName(QStringLiteral("tmrDataLog"));
    // A starting value; ShowSettings replaces it as soon as a rate is selected. The timer itself
    // is started by ShowRecording.
    tmrDataLog->setInterval(100);
    connect(tmrDataLog, &QTimer::timeout, this, [this] { tmrDataLog_Timer(); });

    // ---- the page: the variable frames beside the aux and trigger frames,
    // the start row under them, then the runs and their buttons.
    // The status line under the button, where its longest text ("Waiting
    // for trigger condition") has room beside the knock counter even in the
    // smallest window.
    auto* startColumn = new QVBoxLayout;
    // The equal stretches above and below keep the button and its status lines centred in the
    // height of the frames beside them.
    startColumn->addStretch(1);
    startColumn->addWidget(cmdDataLogStartStop, 0, Qt::AlignLeft);
    startColumn->addWidget(lblDataLogStatus);
    startColumn->addWidget(lblDataLogDropped);
    startColumn->addStretch(1);
    auto* startRow = new QHBoxLayout;
    startRow->addLayout(startColumn, 1);
    startRow->addSpacing(twipsX(*this, 345));
    startRow->addWidget(fraDataLogKnockCount);
    startRow->addWidget(fraDataLogRate);
    auto* left = new QVBoxLayout;
    auto* varRow = new QHBoxLayout;
    varRow->addWidget(fraDataLogFuelVars);
    varRow->addWidget(fraDataLogIgnVars);
    left->addLayout(varRow);
    left->addLayout(startRow);
    auto* right = new QVBoxLayout;
    right->addWidget(fraDataLogAux);
    right->addWidget(fraDataLogTrigger);
    right->addStretch(1);
    auto* top = new QHBoxLayout(upper);
    top->setContentsMargins(0, 0, 0, 0);
    top->addLayout(left);
    top->addLayout(right);
    top->addStretch(1);

    auto* page = new QVBoxLayout(picTab);
    const int margin = twipsX(*this, 120);
    page->setContentsMargins(margin * 2, margin, margin * 2, margin);
    page->addWidget(settings);
    page->addSpacing(margin);
    page->addWidget(tbsDataLog);
    // The spacing between the rows is half the margin. At 96 dpi the margin is 8 pixels, which
    // gives 4 between rows and 16 at the left and right.
    page->setSpacing(margin / 2);
    auto* runs = new QVBoxLayout;
    runs->setSpacing(0);
    runs->addWidget(runArea, 1);
    page->addLayout(runs, 1);
    page->addWidget(fraDataLogButtons);
}

// ---------------------------------------------------------------- the state shown

void frmTabDataLog::ShowVariables(bool knockCounterReset) {
    // Runs on each change of the variables, when captions, offers and cells may all differ, so
    // every box is set up again from scratch.
    const DataLogVariables& vars = DataLog_Variables();
    for (int16_t i = 0; i < DATALOG_CHECKBOXES; ++i) {
        QCheckBox* box = chkDataLog[static_cast<size_t>(i)];
        const LoggedVariable& v = vars.Variable(i);
        const size_t f = i >= DATALOG_AUX_FIRST ? 2 : i >= DATALOG_EZK_FIRST ? 1 : 0;
        QGridLayout* layout = frameLayouts_[f];
        // Taken out of its old cell before it gets a new one. A box that is no longer offered
        // stays out of the layout, so it keeps no space.
        layout->removeWidget(box);
        box->setText(literal(v.caption));
        box->setProperty("Tag", v.key);
        {
            const QSignalBlocker quiet(box);
            box->setChecked(v.ticked);
        }
        // A change during a recording must not unlock a box, hence the test of locked_.
        // DataLog_EnableControls restores the offered ones when the recording ends.
        box->setEnabled(v.offered && !locked_);
        if (v.offered) layout->addWidget(box, v.row, v.column);
        box->setVisible(v.offered);
    }
    fraDataLogKnockCount->setVisible(vars.KnockCounterShown());
    // Back to the dash and greyed, so a count from before the reset does not stay on view.
    if (knockCounterReset) {
        lblDataLogKnockCount->setText(QStringLiteral("-"));
        lblDataLogKnockCount->setEnabled(false);
    }
}

void frmTabDataLog::ShowSettings() {
    const DataLogSettings& s = DataLog_Settings();
    {
        // Clearing and refilling moves the current index, which must not pass for a choice.
        const QSignalBlocker quiet(cmbDataLogRate);
        cmbDataLogRate->clear();
        cmbDataLogRate->addItems(s.RateItems());
        cmbDataLogRate->setCurrentIndex(s.RateIndex());
    }
    // A choice made by the program sets the interval as the user's does.
    if (s.RateIndex() >= 0) cmbDataLogRate_Click();
    // The buttons share one parent and so exclude each other: checking the one that matches the
    // setting releases the one checked before.
    for (int16_t t = 0; t < DATALOG_TRIGGER_COUNT; ++t) {
        const QSignalBlocker quiet(radioDataLogTrigger[static_cast<size_t>(t)]);
        radioDataLogTrigger[static_cast<size_t>(t)]->setChecked(s.Trigger() == t);
    }
}

void frmTabDataLog::ShowRuns() {
    const DataLogRuns& runs = DataLog_Runs();
    {
        // Adding or removing tabs can change the current one. Unblocked, that would reach
        // tbsDataLog_Click and select a run while the strip is half built.
        const QSignalBlocker quiet(tbsDataLog);
        while (tbsDataLog->count() > runs.TabCount()) tbsDataLog->removeTab(tbsDataLog->count() - 1);
        while (tbsDataLog->count() < runs.TabCount()) tbsDataLog->addTab(QString());
        // Existing tabs are reused: the loops above only adjust their number at the end of the
        // strip, and each tab then gets its caption and slot anew. With 4 tabs shown and 3 runs,
        // the last tab goes and the other three are relabelled.
        for (int32_t t = 0; t < runs.TabCount(); ++t) {
            tbsDataLog->setTabText(t, literal(runs.Caption(t)));
            // A tab's position and its run slot are separate numbers; the slot is kept with the
            // tab.
            tbsDataLog->setTabData(t, runs.SlotOf(t));
        }
        if (runs.SelectedTab() >= 0) tbsDataLog->setCurrentIndex(runs.SelectedTab());
    }
    // The grids go by slot, not by tab position. If no slot equals the current run, all of them
    // end up hidden and disabled.
    for (int16_t i = 0; i < DATALOG_GRIDS; ++i) {
        const bool shown = i == runs.CurrentRun();
        QFrame* f = fraDataLog[static_cast<size_t>(i)];
        f->setVisible(shown);
        f->setEnabled(shown);
    }
    EnableRunButtons();
}

void frmTabDataLog::ShowRecording() {
    // Called on each change of the recorder, possibly many times in one recording. The comparisons
    // with locked_ and the timer's state make the lock and the timer switch once at each end.
    const DataLogRecorder& r = DataLog_Recorder();
    cmdDataLogStartStop->setText(r.Recording() ? QStringLiteral("&Stop logging") : QStringLiteral("&Start logging"));
    lblDataLogStatus->setText(r.Status());
    const int32_t dropped = r.DroppedRecords();
    // A count that only the time could tell says that it is a lower bound.
    if (dropped > 0)
        lblDataLogDropped->setText(QStringLiteral("Broken records dropped: ") +
                                   (r.DroppedAtLeast() ? QStringLiteral("at least ") : QString()) +
                                   Num_Format(dropped, QStringLiteral("0")));
    lblDataLogDropped->setVisible(dropped > 0);
    // The lock and the timer follow the recording on every way in and out.
    if (r.Recording() && !locked_) DataLog_DisableControls();
    else if (!r.Recording() && locked_) DataLog_EnableControls();
    // An active timer is left alone, because start() would begin its interval again and repeated
    // changes could keep putting off the tick.
    if (r.Recording() && !tmrDataLog->isActive()) tmrDataLog->start();
    else if (!r.Recording()) tmrDataLog->stop();
}

void frmTabDataLog::ShowKnockCount() {
    // Whether a count is shown and whether the label is enabled are two separate answers of the
    // recorder, so a count can also stand there greyed.
    const DataLogRecorder& r = DataLog_Recorder();
    if (r.KnockShown()) KnockCounterDisplay::Show(lblDataLogKnockCount, r.Knock().Total(), r.Knock().Highlighted());
    else lblDataLogKnockCount->setText(QStringLiteral("-"));
    lblDataLogKnockCount->setEnabled(r.KnockEnabled());
}

void frmTabDataLog::EnableRunButtons() {
    // Needs both a current run and an unlocked page. It is called after every change of the runs
    // and at the end of DataLog_EnableControls.
    const bool run = DataLog_CurrentRun() >= 0 && !locked_;
    for (QPushButton* b : {cmdDataLogCopy, cmdDataLogSave, cmdDataLogClose, cmdDataLogPlot, cmdDataLogDeleteRows})
        b->setEnabled(run);
}

// ---------------------------------------------------------------- the tab host

void frmTabDataLog::OpenTab() {
    // The rate list and the run are brought up to date each time the page is opened, not just when
    // it is built.
    DataLog_RebuildRateList();
    DataLog_ShowRun();
    cmdDataLogAutotune->setVisible(false);
    cmdDataLogTrim->setVisible(false);
}

void frmTabDataLog::CloseTab() { DataLog_SaveSettings(); }

void frmTabDataLog::EditKeyPress(const QString& gridName, int16_t keyCode) {
    // Key presses meant for other grids are ignored. Without a current run the slot is negative,
    // and LogData_KeyPress then does nothing.
    if (gridName != QLatin1String("LogData")) return;
    const int32_t current = DataLog_CurrentRun();
    // The handler takes the key by reference, so it gets a local copy to work on.
    int16_t key = keyCode;
    LogData_KeyPress(static_cast<int16_t>(current), key);
}

// ---------------------------------------------------------------- the lock

QList<QWidget*> frmTabDataLog::LockedControls() const {
    // The one list for locking and unlocking, so both treat the same controls; a control added
    // here is covered on both sides. The start/stop button is left out because it has to end the
    // recording. Frames and the controls inside them are both listed, since a child disabled by
    // its own call stays so when its parent is enabled again.
    QList<QWidget*> out{fraDataLogFuelVars, fraDataLogIgnVars, fraDataLogAux};
    for (QCheckBox* box : chkDataLog) out << box;
    out << fraDataLogRate << cmbDataLogRate << fraDataLogTrigger;
    for (QRadioButton* r : radioDataLogTrigger) out << r;
    out << tbsDataLog << cmdDataLogCopy << cmdDataLogSave << cmdDataLogClose << cmdDataLogPlot << cmdDataLogDeleteRows
        << lblDataLogRate << cmdConfigAuxInputs;
    return out;
}

void frmTabDataLog::DataLog_DisableControls() {
    GUI_DisableMainMenus();
    // Set along with the controls because ShowVariables and EnableRunButtons may run during the
    // recording and would otherwise enable some of them again.
    locked_ = true;
    for (QWidget* w : LockedControls()) w->setEnabled(false);
}

void frmTabDataLog::DataLog_EnableControls() {
    GUI_EnableMainMenus();
    // Must be cleared before EnableRunButtons, which would keep the run buttons disabled while it
    // is set.
    locked_ = false;
    // Enables everything first; the steps below then take back what has no offered variable or no
    // run behind it.
    for (QWidget* w : LockedControls()) w->setEnabled(true);
    // A box that is not offered stays disabled, and the run buttons need a run.
    for (int16_t i = 0; i < DATALOG_CHECKBOXES; ++i)
        chkDataLog[static_cast<size_t>(i)]->setEnabled(DataLog_Variables().Variable(i).offered);
    EnableRunButtons();
}

// ---------------------------------------------------------------- handlers

void frmTabDataLog::chkDataLog_Click(int16_t Index) {
    // The tick is stored in every case. While a tab is being opened the handler stops there and
    // does not report a click.
    DataLog_Variables().SetTicked(Index, chkDataLog[static_cast<size_t>(Index)]->isChecked());
    if (Module1_TabOpening) return;
    DataLog_VariableClicked(Index);
}

// The interval is worked out from the text shown, so the box must already hold the chosen rate.
void frmTabDataLog::cmbDataLogRate_Click() { tmrDataLog->setInterval(DataLog_RateIntervalMs(cmbDataLogRate->currentText())); }

void frmTabDataLog::cmdConfigAuxInputs_Click() { GUI_ShowAuxInputsDialog(); }

void frmTabDataLog::cmdDataLogStartStop_Click() { DataLog_StartStop(); }

void frmTabDataLog::tmrDataLog_Timer() { DataLog_Timer(); }

void frmTabDataLog::LogData_KeyPress(int16_t Index, int16_t& KeyAscii) {
    // Any key but copy is left as it is. The selection is taken from the current run's slot, not
    // from Index.
    if (KeyAscii != KEYASCII_COPY) return;
    const int32_t slot = DataLog_CurrentRun();
    if (slot < 0) return;
    DataLog_CopySelection(SelectedBlock(slot));
}

// The copy command is offered while a grid has the focus and withdrawn again when it loses it.
void frmTabDataLog::LogData_GotFocus(int16_t Index) { GUI_EnableCopyOnly(); }

void frmTabDataLog::LogData_LostFocus(int16_t Index) { GUI_DisableCopyPaste(); }

void frmTabDataLog::tbsDataLog_Click() { DataLog_SelectTab(tbsDataLog->currentIndex()); }

void frmTabDataLog::tbsDataLog_MouseDown(int Button, const QPoint& position) {
    // Button 2 is the right one in the numbering that eventFilter passes in. A left press needs
    // nothing here, as the tab bar changes its tab itself.
    if (Button != 2) return;
    // The first tab whose rectangle holds the point, its edges included.
    for (int t = 0; t < tbsDataLog->count(); ++t) {
        // QRect leaves out the pixel just past its width, so the rectangle grows by one each way.
        // A tab at 0 that is 60 wide then also takes x = 60, which is the next tab's first pixel
        // as well; the earlier tab wins.
        if (!tbsDataLog->tabRect(t).adjusted(0, 0, 1, 1).contains(position)) continue;
        // Selected first, so that Copy, Save, Close and Plot in the menu act on the run that was
        // clicked.
        DataLog_SelectTab(t);
        mnuPopupDataLogTab->popup(tbsDataLog->mapToGlobal(position));
        return;
    }
}

void frmTabDataLog::cmdDataLogCopy_Click() { DataLog_CopyRun(); }

void frmTabDataLog::cmdDataLogDeleteRows_Click() {
    const int32_t slot = DataLog_CurrentRun();
    if (slot < 0) return;
    // The selection is read before the rows go. A negative result leaves the grid's anchor alone;
    // otherwise the anchor moves to the row returned.
    const int32_t anchor = DataLog_DeleteRows(SelectedBlock(slot));
    if (anchor >= 0) LogData[static_cast<size_t>(slot)]->SetAnchorRow(anchor);
}

void frmTabDataLog::cmdDataLogTrim_Click() { DataLog_TrimRun(); }

void frmTabDataLog::cmdDataLogClose_Click() { DataLog_CloseCurrentRun(); }

void frmTabDataLog::cmdDataLogSave_Click() { DataLog_SaveRun(); }

void frmTabDataLog::cmdDataLogLoad_Click() { DataLog_LoadRun(); }

// The result can be ignored: the chart window shows itself, and null means that it has already
// told the user why there is none.
void frmTabDataLog::cmdDataLogPlot_Click() { DataLogChart_Open(); }

void frmTabDataLog::cmdDataLogAutotune_Click() { DataLog_AutotuneCurrentRun(); }

void frmTabDataLog::MouseWheel(int32_t& KeyState, int32_t& Rotation, int32_t& X, int32_t& Y) {
    // The wheel goes to the grid with the focus, and without one nothing scrolls. A positive
    // rotation moves up and stops at row 0: from row 2 it gives max(2 - 3, 0) = 0, while a turn
    // the other way goes from 10 to 13.
    for (LogRunView* grid : LogData) {
        if (!grid->hasFocus()) continue;
        const int32_t top = grid->TopRow();
        grid->SetTopRow(Rotation > 0 ? std::max(top - WHEEL_ROWS, 0) : top + WHEEL_ROWS);
        return;
    }
}

GridBlock frmTabDataLog::SelectedBlock(int32_t slot) const {
    // The slot indexes the grid array, so one outside it, such as the negative value for no
    // current run, gives an empty block.
    if (slot < 0 || slot >= DATALOG_GRIDS) return {};
    return LogData[static_cast<size_t>(slot)]->SelectedBlock();
}

bool frmTabDataLog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tbsDataLog && event->type() == QEvent::MouseButtonPress) {
        // A disabled tab bar still passes presses to its filter; while a
        // recording holds the page, no run may be chosen or closed from here.
        if (!tbsDataLog->isEnabled()) return true;
        const auto* e = static_cast<QMouseEvent*>(event);
        // Turns Qt's button into the numbers tbsDataLog_MouseDown expects: 1 left, 2 right, 4
        // middle, 0 for the rest.
        const int b = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::RightButton ? 2 : e->button() == Qt::MiddleButton ? 4 : 0;
        tbsDataLog_MouseDown(b, e->position().toPoint());
        // A right press ends here, as the menu has dealt with it. The others go on to the tab bar,
        // which needs the left one to switch tabs.
        if (b == 2) return true;
    }
    return QWidget::eventFilter(watched, event);
}

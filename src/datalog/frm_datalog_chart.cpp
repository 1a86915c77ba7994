/*
 * Shows a set of logged runs as an XY plot with two lists and an X box above it. Form_Load copies
 * the selected runs into a LogChartLists and gives it the window as its drawing target. From then
 * on a click goes to that object, which holds the lists and choices, and ShowLists reads the
 * result back into the controls. Drawing comes the other way, through ClearChart, PlotSeries and
 * UnplotSeries, which pass it on to Chart1. DataLogChart_Open creates, loads, fits and shows a
 * window in that order and remembers it, so that DataLogChart_CloseAll can reach it later.
 */
#include "datalog/frm_datalog_chart.h"

#include "datalog/log_chart_view.h"
#include "shared/main_window_ref.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Values beyond any logged quantity are drawn at this size, so the chart's
// arithmetic never overflows.
constexpr double PLOT_LIMIT = 1e15;
// Text rows that set the height of both lists: with a font 16 pixels high they are 7 * 16 + 8 =
// 120 pixels high, and longer lists scroll.
constexpr int LIST_ROWS = 7;
// The size a chart opens at where the screen has room for it.
constexpr QSize PREFERRED_SIZE(1000, 720);

// Hands the same pointer back, so a control is created, named and stored in one expression.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The entries do not own the windows. A QPointer turns null when its window is destroyed, so a
// chart the user has closed leaves a null entry here until the next DataLogChart_Open removes it.
QList<QPointer<frmDataLogChart>>& openCharts() {
    static QList<QPointer<frmDataLogChart>> charts;
    return charts;
}

}  // namespace

// Leaves lists_ null until Form_Load has succeeded, which is why the handlers and list signals
// test it first.
frmDataLogChart::frmDataLogChart() {
    setObjectName(QStringLiteral("frmDataLogChart"));
    setWindowTitle(QStringLiteral("Logged data"));
    BuildControls();
    resize(PREFERRED_SIZE);
}

// Uses the screen the main window is on while that is visible, otherwise the primary one. Without
// a screen the size from the constructor stays.
void frmDataLogChart::FitToScreen() {
    const QWidget* main = Module1_MainForm();
    const QScreen* screen = main && main->isVisible() ? main->screen() : QGuiApplication::primaryScreen();
    if (screen) FitInto(screen->availableGeometry());
}

// Resizes first, then centres, then pushes the window back inside `room`: the final clamp works on
// the position that centring gave.
void frmDataLogChart::FitInto(const QRect& room) {
    // The frame the window manager adds: this window's once known, until
    // then the main window's.
    if (isWindow()) winId();
    QSize frame = frameGeometry().size() - size();
    if (const QWidget* main = Module1_MainForm(); frame.isEmpty() && main && main->isVisible())
        frame = main->frameGeometry().size() - main->size();
    const QSize inner = room.size() - frame;
    const QSize least = minimumSizeHint();
    // The least size wins over the room. With a frame of 16x39, a room of 1024x600 leaves 1008x561
    // inside, so the window becomes 1000x561 unless its layout needs more.
    resize(std::max(least.width(), std::min(PREFERRED_SIZE.width(), inner.width())),
           std::max(least.height(), std::min(PREFERRED_SIZE.height(), inner.height())));
    Misc_CenterOverMainForm(this);
    const QSize outer = size() + frame;
    // QRect::right() is the last pixel inside, hence the + 1: a room from 0 to 1279 and an outer
    // width of 1016 allow x up to 264. The inner max keeps the upper bound from falling below the
    // lower one, which std::clamp requires; a window larger than the room then sits at its top
    // left corner.
    move(std::clamp(x(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())),
         std::clamp(y(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
}

frmDataLogChart::~frmDataLogChart() = default;

void frmDataLogChart::BuildControls() {
    Frame1 = named(new QFrame(this), "Frame1");
    Label1 = named(new QLabel(QStringLiteral("Variable on X axis:"), Frame1), "Label1");
    cmbXAxis = named(new QComboBox(Frame1), "cmbXAxis");
    cmbXAxis->setMinimumContentsLength(12);
    Label2 = named(new QLabel(QStringLiteral("Logged variables:"), Frame1), "Label2");
    listAvailableVars = named(new QListWidget(Frame1), "listAvailableVars");
    Label3 = named(new QLabel(QStringLiteral("Variables to plot:"), Frame1), "Label3");
    listPlotVars = named(new QListWidget(Frame1), "listPlotVars");
    cmdAddSeries = named(new QPushButton(QStringLiteral(">>"), Frame1), "cmdAddSeries");
    cmdRemoveSeries = named(new QPushButton(QStringLiteral("<<"), Frame1), "cmdRemoveSeries");
    const int listHeight = listAvailableVars->fontMetrics().height() * LIST_ROWS + 8;
    const int listWidth = listAvailableVars->fontMetrics().horizontalAdvance(QLatin1Char(u'0')) * 28;
    for (QListWidget* l : {listAvailableVars, listPlotVars}) {
        l->setFixedHeight(listHeight);
        l->setMinimumWidth(listWidth);
    }
    Label2->setBuddy(listAvailableVars);
    Label3->setBuddy(listPlotVars);

    auto* grid = new QGridLayout(Frame1);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(cmbXAxis, 1, 0, Qt::AlignTop);
    grid->setColumnMinimumWidth(1, 16);
    grid->addWidget(Label2, 0, 2);
    grid->addWidget(listAvailableVars, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdAddSeries);
    buttons->addWidget(cmdRemoveSeries);
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 3);
    grid->addWidget(Label3, 0, 4);
    grid->addWidget(listPlotVars, 1, 4);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);

    Chart1 = new LogChartView(this);
    Chart1->setMinimumSize(300, 200);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 6);
    page->addWidget(Frame1);
    page->addWidget(Chart1, 1);

    // `activated` comes from the user's choice and not from setCurrentIndex, so ShowLists cannot
    // set off a new plot through it.
    connect(cmbXAxis, &QComboBox::activated, this, [this] { cmbXAxis_Click(); });
    connect(cmdAddSeries, &QPushButton::clicked, this, [this] { cmdAddSeries_Click(); });
    connect(cmdRemoveSeries, &QPushButton::clicked, this, [this] { cmdRemoveSeries_Click(); });
    // currentRowChanged also fires when ShowLists clears and refills the list. Without the
    // showing_ test those passing rows would overwrite the selection held in lists_.
    connect(listAvailableVars, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!showing_ && lists_) lists_->SelectAvailable(row);
    });
    connect(listPlotVars, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!showing_ && lists_) lists_->SelectPlotted(row);
    });
    // The first press of the double click has already made the row current and reported it to
    // lists_, so the handler needs no row of its own.
    connect(listAvailableVars, &QListWidget::itemDoubleClicked, this, [this] { listAvailableVars_DblClick(); });
    connect(listPlotVars, &QListWidget::itemDoubleClicked, this, [this] { listPlotVars_DblClick(); });
}

bool frmDataLogChart::Form_Load() {
    std::vector<ChartRun> runs;
    if (!LogChart_LoadRuns(runs)) return false;
    // The runs are moved, not copied again. The cast to LogChartTarget works here because the
    // private base is accessible inside the class.
    lists_ = std::make_unique<LogChartLists>(std::move(runs), static_cast<LogChartTarget&>(*this));
    lists_->Load();
    ShowLists();
    setWindowTitle(lists_->Caption());
    if (!lists_->HasX()) {
        // Nothing can be plotted: the window says why from the start.
        cmbXAxis->setPlaceholderText(QStringLiteral("(none)"));
        cmbXAxis->setEnabled(false);
        cmbXAxis->setToolTip(lists_->NoXText());
        Chart1->chart()->setTitle(lists_->NoXText());
    }
    return true;
}

// Needs lists_ to be set. Reads everything anew after each action, so the controls hold no state
// that could drift from the logic's.
void frmDataLogChart::ShowLists() {
    showing_ = true;
    {
        const QSignalBlocker quiet(cmbXAxis);
        // The box is refilled when the number of X items differs from what it shows; otherwise
        // just its index is set.
        if (cmbXAxis->count() != lists_->XItems().size()) {
            cmbXAxis->clear();
            cmbXAxis->addItems(lists_->XItems());
        }
        cmbXAxis->setCurrentIndex(lists_->XIndex());
    }
    const auto fill = [](QListWidget* list, const std::vector<ChartEntry>& entries, int32_t selected) {
        list->clear();
        for (const ChartEntry& e : entries) {
            auto* item = new QListWidgetItem(e.text, list);
            item->setData(Qt::UserRole, e.itemData);
        }
        list->setCurrentRow(selected);
    };
    fill(listAvailableVars, lists_->Available(), lists_->AvailableSelected());
    fill(listPlotVars, lists_->Plotted(), lists_->PlottedSelected());
    showing_ = false;
}

// ---------------------------------------------------------------- handlers

void frmDataLogChart::cmbXAxis_Click() {
    if (!lists_) return;
    lists_->ChooseX(cmbXAxis->currentIndex());
    ShowLists();
}

void frmDataLogChart::cmdAddSeries_Click() {
    if (!lists_) return;
    lists_->AddSeries();
    ShowLists();
}

void frmDataLogChart::cmdRemoveSeries_Click() {
    if (!lists_) return;
    lists_->RemoveSeries();
    ShowLists();
}

// Each chart that closes stores its plotted variables, so with several open the one closed last
// decides the defaults.
void frmDataLogChart::closeEvent(QCloseEvent* event) {
    if (lists_) lists_->SaveDefaultPlotVars();
    event->accept();
}

// ---------------------------------------------------------------- drawing

void frmDataLogChart::ClearChart() { Chart1->Clear(); }

void frmDataLogChart::PlotSeries(const QString& label, const QString& xTitle, std::span<const double> x,
                                 std::span<const double> y) {
    // A surplus at the end of the longer span is dropped, so both coordinates of a point exist. A
    // value of 3e20 is drawn at 1e15.
    const size_t n = std::min(x.size(), y.size());
    QList<QPointF> points(static_cast<qsizetype>(n));
    const auto bounded = [](double v) { return std::clamp(v, -PLOT_LIMIT, PLOT_LIMIT); };
    for (size_t i = 0; i < n; ++i) points[static_cast<qsizetype>(i)] = QPointF(bounded(x[i]), bounded(y[i]));
    Chart1->SetXTitle(xTitle);
    Chart1->AddSeries(label, points);
}

void frmDataLogChart::UnplotSeries(int32_t position) { Chart1->RemoveSeries(position); }

// ---------------------------------------------------------------- opening

frmDataLogChart* DataLogChart_Open() {
    auto* window = new frmDataLogChart;
    // The window deletes itself once closed, so the returned pointer must not be used after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->Form_Load()) {
        delete window;
        return nullptr;
    }
    openCharts().removeAll(nullptr);
    openCharts().append(window);
    window->FitToScreen();
    window->show();
    return window;
}

void DataLogChart_CloseAll() {
    // Works on a copy and empties the shared list first, so nothing that happens during a close
    // can disturb the loop. The null test skips windows that are already gone.
    const QList<QPointer<frmDataLogChart>> charts = openCharts();
    openCharts().clear();
    for (const QPointer<frmDataLogChart>& w : charts)
        if (w) w->close();
}

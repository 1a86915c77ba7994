#include "maps/map_chart.h"

#include "maps/map_grid.h"
#include "shared/opengl_probe.h"

#include <QChart>
#include <QChartView>
#include <QGuiApplication>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QStackedLayout>
#include <QValueAxis>
#include <QtDataVisualization/Q3DBars>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QBar3DSeries>
#include <QtDataVisualization/QBarDataProxy>
#include <QtDataVisualization/QCategory3DAxis>
#include <QtDataVisualization/QValue3DAxis>
#include <algorithm>
#include <cmath>

namespace {

const QColor CURVE_COLOR(255, 0, 0);
const QColor OPERATING_POINT_COLOR(0, 0, 255);
constexpr double CURVE_MARKER_SIZE = 8.0;  // pixels
constexpr int BAR_LABEL_POINT_SIZE = 32;
// The 3-D chart's zoom: the whole graph in view at the usual chart shape.
constexpr double BAR_ZOOM = 85.0;
// The operating-point line stays just inside the value axis.
constexpr double LINE_INSET = 0.001;
// What a chart's text item adds round the lines of an axis title (a margin
// of half a pixel on each side), with some pixels to spare for rounding.
constexpr double TITLE_TEXT_MARGINS = 4.0;

// A printf format with as many decimals as a tick step needs.
QString StepLabelFormat(double step) {
    int decimals = 0;
    if (step > 0 && step < 1) decimals = std::min(3, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    return QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f");
}

QString AxisLabelFormat(const QValueAxis& axis) {
    const int ticks = std::max(2, axis.tickCount());
    return StepLabelFormat((axis.max() - axis.min()) / (ticks - 1));
}

// Sets a value axis to cover [low, high] with round tick values.
void FitAxis(QValueAxis& axis, double low, double high, bool pad) {
    if (!(low <= high)) low = high = 0;
    if (low == high) {
        low -= 1;
        high += 1;
    } else if (pad) {
        const double margin = (high - low) * 0.05;
        low -= margin;
        high += margin;
    }
    axis.setRange(low, high);
    axis.applyNiceNumbers();
    axis.setLabelFormat(AxisLabelFormat(axis));
}

// A value scale of 1, 2 or 5 times a power of ten per tick, about six ticks
// over [low, high], and a label format with the decimals its step needs.
struct NiceScale {
    double low = 0, high = 1;
    int segments = 1;
    QString format;
};

NiceScale NiceScaleOf(double low, double high) {
    if (!(low < high)) {
        low -= 1;
        high += 1;
    }
    const double raw = (high - low) / 6;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * magnitude;
    for (double m : {1.0, 2.0, 5.0})
        if (m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    NiceScale s;
    s.low = std::floor(low / step) * step;
    s.high = std::ceil(high / step) * step;
    s.segments = std::max(1, static_cast<int>(std::lround((s.high - s.low) / step)));
    s.format = StepLabelFormat(step);
    return s;
}

QPair<double, double> Span(const std::vector<double>& v) {
    if (v.empty()) return {0, 0};
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return {*lo, *hi};
}

QChart* NewChart() {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundBrush(Qt::white);
    chart->setPlotAreaBackgroundBrush(Qt::white);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setLocalizeNumbers(true);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

// Labels a user can read at the default window size, front and rear alike:
// a parallel projection (no label shrinks with distance), large type,
// labels turned to face the viewer, and the graph seen from the front left
// and above, at a height at which the rows (running away from the viewer)
// and the columns both spread out.
void MakeLabelsReadable(Q3DBars& bars) {
    Q3DTheme* theme = bars.activeTheme();
    QFont font = theme->font();
    font.setPointSize(BAR_LABEL_POINT_SIZE);
    theme->setFont(font);
    theme->setLabelBorderEnabled(false);
    theme->setLabelBackgroundEnabled(true);
    bars.setOrthoProjection(true);
    bars.scene()->activeCamera()->setCameraPosition(-35.0F, 22.0F, static_cast<float>(BAR_ZOOM));
    for (QAbstract3DAxis* axis : {static_cast<QAbstract3DAxis*>(bars.columnAxis()), static_cast<QAbstract3DAxis*>(bars.rowAxis()),
                                  static_cast<QAbstract3DAxis*>(bars.valueAxis())}) {
        axis->setLabelAutoRotation(90.0F);
        axis->setTitleFixed(false);
    }
}

// An axis title on as many lines as the axis's length holds, broken between
// words, as the rich text a chart draws its titles from (a chart shortens a
// line longer than its axis with "..."). Before the chart was first laid out
// (no length yet) the title stays on one line.
QString AxisTitleLines(const QFont& font, const QString& title, qreal length) {
    const QFontMetricsF metrics(font);
    const qreal room = length - TITLE_TEXT_MARGINS;
    QStringList lines;
    for (const QString& word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = lines.isEmpty() ? QString() : lines.last() + QLatin1Char(' ') + word;
        if (!lines.isEmpty() && (length <= 0 || metrics.horizontalAdvance(longer) <= room))
            lines.last() = longer;
        else
            lines << word;
    }
    for (QString& line : lines) line = line.toHtmlEscaped();
    return lines.join(QLatin1String("<br>"));
}

// A map row as the flat chart's legend names it: its axis and its label.
QString RowName(const QString& rowsTitle, const QString& label) {
    return rowsTitle.isEmpty() ? label : rowsTitle + QLatin1Char(' ') + label;
}

}  // namespace

bool MapChart_OpenGLAvailable() { return Misc_OpenGLAvailable(); }

void MapChart_AllowOpenGL(bool allow) { Misc_AllowOpenGL(allow); }

// ---------------------------------------------------------------- shared by the charts

void MapChart_StyleGraph(QAbstract3DGraph& graph) {
    graph.setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
    Q3DTheme* theme = graph.activeTheme();
    theme->setType(Q3DTheme::ThemeQt);
    theme->setBackgroundColor(Qt::white);
    theme->setWindowColor(Qt::white);
    QFont font = theme->font();
    font.setPointSize(BAR_LABEL_POINT_SIZE);
    theme->setFont(font);
    // Seen from the front left and above, the rows running away from the viewer.
    graph.scene()->activeCamera()->setCameraPosition(-40.0F, 25.0F, 95.0F);
}

float MapChart_FitValueAxis(QValue3DAxis& axis, const std::vector<std::vector<double>>& values, bool fromZero) {
    double low = 0, high = 0;
    bool first = !fromZero;
    for (const std::vector<double>& row : values)
        for (const double v : row) {
            low = first ? v : std::min(low, v);
            high = first ? v : std::max(high, v);
            first = false;
        }
    const NiceScale scale = NiceScaleOf(low, high);
    axis.setRange(static_cast<float>(scale.low), static_cast<float>(scale.high));
    axis.setSegmentCount(scale.segments);
    axis.setSubSegmentCount(1);
    axis.setLabelFormat(scale.format);
    return static_cast<float>(scale.low);
}

QLinearGradient MapChart_ValueGradient() {
    QLinearGradient gradient;
    gradient.setColorAt(0.0, QColor(40, 80, 220));
    gradient.setColorAt(0.5, QColor(60, 190, 90));
    gradient.setColorAt(1.0, QColor(230, 60, 40));
    return gradient;
}

QChart* MapChart_RowLinesChart(const std::vector<double>& columnValues, const QStringList& rowLabels,
                               const std::vector<std::vector<double>>& values) {
    // One line per map row over the column axis: the surface seen from the side.
    QChart* chart = NewChart();
    chart->legend()->show();
    chart->legend()->setAlignment(Qt::AlignRight);
    // The legend in type as large as the axes'; a chart short of room names
    // only some of the rows (MapChartView fits it).
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    auto* axisX = new QValueAxis;
    auto* axisY = new QValueAxis;
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    std::vector<double> all;
    const auto rows = static_cast<int32_t>(values.size());
    for (int32_t r = 0; r < rows; ++r) {
        auto* series = new QLineSeries;
        series->setName(rowLabels.value(r));
        const int hue = rows > 1 ? 240 - 240 * r / (rows - 1) : 0;
        series->setPen(QPen(QColor::fromHsv(hue, 220, 200), 2));
        QList<QPointF> points;
        const std::vector<double>& row = values[static_cast<size_t>(r)];
        for (size_t c = 0; c < row.size() && c < columnValues.size(); ++c) {
            points.append(QPointF(columnValues[c], row[c]));
            all.push_back(row[c]);
        }
        series->replace(points);
        chart->addSeries(series);
        series->attachAxis(axisX);
        series->attachAxis(axisY);
    }
    const auto [xLow, xHigh] = Span(columnValues);
    const auto [yLow, yHigh] = Span(all);
    FitAxis(*axisX, xLow, xHigh, false);
    FitAxis(*axisY, yLow, yHigh, true);
    return chart;
}

// ---------------------------------------------------------------- MapChartView

MapChartView::MapChartView(QWidget* parent) : QWidget(parent) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    curveChart_ = NewChart();
    axisX_ = new QValueAxis;
    axisY_ = new QValueAxis;
    curveChart_->addAxis(axisX_, Qt::AlignBottom);
    curveChart_->addAxis(axisY_, Qt::AlignLeft);
    curveLine_ = new QLineSeries;
    curveLine_->setPen(QPen(CURVE_COLOR, 2));
    curvePoints_ = new QScatterSeries;
    curvePoints_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    curvePoints_->setMarkerSize(CURVE_MARKER_SIZE);
    curvePoints_->setColor(CURVE_COLOR);
    curvePoints_->setBorderColor(CURVE_COLOR);
    opLine_ = new QLineSeries;
    opLine_->setPen(QPen(OPERATING_POINT_COLOR, 2));
    for (QXYSeries* s : {static_cast<QXYSeries*>(curveLine_), static_cast<QXYSeries*>(curvePoints_), static_cast<QXYSeries*>(opLine_)}) {
        curveChart_->addSeries(s);
        s->attachAxis(axisX_);
        s->attachAxis(axisY_);
    }
    // Titles follow the plot's size: wrapped anew whenever it changes.
    connect(curveChart_, &QChart::plotAreaChanged, this, [this] { fitTitles(*curveChart_); });
    curveView_ = new QChartView(curveChart_, this);
    curveView_->setRenderHint(QPainter::Antialiasing);
    stack_->addWidget(curveView_);

    flatView_ = new QChartView(NewChart(), this);
    flatView_->setRenderHint(QPainter::Antialiasing);
    stack_->addWidget(flatView_);
    Clear();
}

MapChartView::~MapChartView() = default;

void MapChartView::Clear() {
    curveLine_->clear();
    curvePoints_->clear();
    opLine_->clear();
    opShown_ = false;
    kind_ = Kind::None;
    rows_ = cols_ = 0;
    data_ = {};
    pending_ = false;
    if (barSeries_) barSeries_->dataProxy()->resetArray(new QBarDataArray, {}, {});
    stack_->setCurrentWidget(curveView_);
}

void MapChartView::SetAxisTitles(const QString& columns, const QString& rows, const QString& values) {
    columnsTitle_ = columns;
    rowsTitle_ = rows;
    valuesTitle_ = values;
    applyTitles();
}

void MapChartView::fitTitles(QChart& chart) {
    // The column axis along the plot's width, the values up its height.
    const QRectF plot = chart.plotArea();
    for (QAbstractAxis* axis : chart.axes(Qt::Horizontal))
        axis->setTitleText(AxisTitleLines(axis->titleFont(), columnsTitle_, plot.width()));
    for (QAbstractAxis* axis : chart.axes(Qt::Vertical))
        axis->setTitleText(AxisTitleLines(axis->titleFont(), valuesTitle_, plot.height()));
}

void MapChartView::applyTitles() {
    fitTitles(*curveChart_);
    if (kind_ == Kind::Bars2D) {
        fitTitles(*flatView_->chart());
        const QList<QAbstractSeries*> rows = flatView_->chart()->series();
        for (qsizetype r = 0; r < rows.size() && r < flatRows_.size(); ++r) rows[r]->setName(RowName(rowsTitle_, flatRows_[r]));
    }
    if (bars_) {
        const std::pair<QAbstract3DAxis*, const QString*> axes[] = {
            {bars_->columnAxis(), &columnsTitle_}, {bars_->rowAxis(), &rowsTitle_}, {bars_->valueAxis(), &valuesTitle_}};
        for (const auto& [axis, title] : axes) {
            axis->setTitle(*title);
            axis->setTitleVisible(!title->isEmpty());
        }
    }
}

void MapChartView::Plot(const MapChartData& data) {
    Clear();
    if (data.kind == MapChartData::Kind::Curve) {
        kind_ = Kind::Curve;
        rows_ = static_cast<int32_t>(std::min(data.x.size(), data.y.size()));
        cols_ = 2;
    } else {
        kind_ = Kind::Bars;
        rows_ = data.Rows();
        cols_ = data.Columns();
    }
    data_ = data;
    pending_ = true;
    if (!putAway()) drawPending();
}

bool MapChartView::putAway() const {
    // Hidden on purpose (behind the grid), not merely a window not yet shown.
    return isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
}

void MapChartView::setVisible(bool visible) {
    // Drawn before it appears, so that it is seen only complete.
    if (visible) drawPending();
    QWidget::setVisible(visible);
}

void MapChartView::drawPending() {
    if (!pending_) return;
    pending_ = false;
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    if (kind_ == Kind::Curve)
        plotCurve(data_);
    else if (MapChart_OpenGLAvailable())
        plotBars3D(data_);
    else
        plotBars2D(data_);
    data_ = {};
    if (opShown_) placeOperatingPoint();
    setUpdatesEnabled(updates);
}

void MapChartView::plotCurve(const MapChartData& data) {
    QList<QPointF> points;
    const size_t n = std::min(data.x.size(), data.y.size());
    for (size_t i = 0; i < n; ++i) points.append(QPointF(data.x[i], data.y[i]));
    curveLine_->replace(points);
    curvePoints_->replace(points);
    const auto [xLow, xHigh] = Span(data.x);
    const auto [yLow, yHigh] = Span(data.y);
    FitAxis(*axisX_, xLow, xHigh, false);
    FitAxis(*axisY_, yLow, yHigh, true);
    stack_->setCurrentWidget(curveView_);
}

void MapChartView::ensure3D() {
    if (bars_) return;
    bars_ = new Q3DBars;
    MapChart_StyleGraph(*bars_);
    MakeLabelsReadable(*bars_);
    bars_->setBarThickness(1.0F);
    bars_->setBarSpacing(QSizeF(0.15, 0.15));
    barSeries_ = new QBar3DSeries;
    barSeries_->setMesh(QAbstract3DSeries::MeshBar);
    barSeries_->setBaseGradient(MapChart_ValueGradient());
    barSeries_->setColorStyle(Q3DTheme::ColorStyleRangeGradient);
    bars_->addSeries(barSeries_);
    barsContainer_ = QWidget::createWindowContainer(bars_, this);
    barsContainer_->setFocusPolicy(Qt::NoFocus);
    stack_->addWidget(barsContainer_);
}

void MapChartView::plotBars3D(const MapChartData& data) {
    ensure3D();
    auto* array = new QBarDataArray;
    array->reserve(data.Rows());
    for (const std::vector<double>& values : data.values) {
        auto* row = new QBarDataRow(static_cast<qsizetype>(values.size()));
        for (size_t c = 0; c < values.size(); ++c) (*row)[static_cast<qsizetype>(c)].setValue(static_cast<float>(values[c]));
        array->append(row);
    }
    barSeries_->dataProxy()->resetArray(array, data.rowLabels, data.columnLabels);
    // Round tick values on the value axis, and every bar rising from its
    // lowest tick, so that the map reads as one surface even where its
    // values are negative (fuel trims).
    bars_->setFloorLevel(MapChart_FitValueAxis(*bars_->valueAxis(), data.values, true));
    kind_ = Kind::Bars3D;
    applyTitles();
    stack_->setCurrentWidget(barsContainer_);
}

void MapChartView::plotBars2D(const MapChartData& data) {
    flatRows_ = data.rowLabels;
    QChart* old = flatView_->chart();
    QChart* chart = MapChart_RowLinesChart(data.columnValues, data.rowLabels, data.values);
    connect(chart, &QChart::plotAreaChanged, this, [this, chart] { fitTitles(*chart); });
    flatView_->setChart(chart);
    delete old;
    kind_ = Kind::Bars2D;
    applyTitles();
    fitLegend();
    stack_->setCurrentWidget(flatView_);
}

void MapChartView::fitLegend() {
    if (kind_ != Kind::Bars2D) return;
    // As many rows as the legend has room for, spread evenly, the first and
    // the last always among them.
    QLegend* legend = flatView_->chart()->legend();
    const QList<QLegendMarker*> markers = legend->markers();
    const auto count = static_cast<int32_t>(markers.size());
    const int32_t entry = QFontMetrics(legend->font()).height() + 6;
    const int32_t room = std::max(2, (flatView_->height() - 2 * entry) / entry);
    const int32_t step = std::max(1, (count + room - 1) / room);
    for (int32_t r = 0; r < count; ++r) markers[r]->setVisible(r % step == 0 || r == count - 1);
}

void MapChartView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitLegend();
}

void MapChartView::ShowOperatingPoint(double x) {
    // Surfaces get no operating point.
    if (kind_ != Kind::Curve) return;
    opShown_ = true;
    opX_ = x;
    // A curve waiting to be shown gets its line when it is drawn.
    if (!pending_) placeOperatingPoint();
}

void MapChartView::placeOperatingPoint() {
    opLine_->replace({QPointF(opX_, axisY_->min() + LINE_INSET), QPointF(opX_, axisY_->max() - LINE_INSET)});
}

void MapChartView::HideOperatingPoint() {
    opLine_->clear();
    opShown_ = false;
}

int32_t MapChartView::ColumnCount() const {
    if (kind_ == Kind::Curve) return opShown_ ? 4 : 2;
    return cols_;
}

int32_t MapChartView::RowCount() const { return rows_; }
double MapChartView::ValueAxisMin() const { return axisY_->min(); }
double MapChartView::ValueAxisMax() const { return axisY_->max(); }
QList<QPointF> MapChartView::CurvePoints() const { return curveLine_->points(); }
QList<QPointF> MapChartView::OperatingPointLine() const { return opLine_->points(); }

// ---------------------------------------------------------------- module

namespace {
QPointer<MapGrid> g_grid;
QPointer<MapChartView> g_chart;
}  // namespace

void MapChart_SetGrid(MapGrid* grid) { g_grid = grid; }
void MapChart_SetChart(MapChartView* chart) { g_chart = chart; }

void MapChart_Draw() {
    if (!g_chart) return;
    // The chart is shown once, when it is complete.
    g_chart->setUpdatesEnabled(false);
    if (g_grid)
        g_chart->Plot(MapChart_BuildData(*g_grid));
    else
        g_chart->Clear();
    g_chart->setUpdatesEnabled(true);
}

void MapChart_ShowOperatingPoint(double x) {
    if (g_chart) g_chart->ShowOperatingPoint(x);
}

void MapChart_HideOperatingPoint() {
    if (g_chart) g_chart->HideOperatingPoint();
}

void MapChart_ShowOperatingPoint2D(double, double) {}

double MapChart_GetColumnAxisValue(int16_t col) { return g_grid ? MapChart_ColumnAxisValue(*g_grid, col) : 0.0; }

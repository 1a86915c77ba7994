#include "datalog/log_chart_view.h"

#include "shared/opengl_probe.h"

#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Colours that stay apart from each other on white, in the order series get them.
const std::array<QColor, 10> PALETTE{QColor(31, 119, 180), QColor(214, 39, 40),  QColor(44, 160, 44),
                                     QColor(255, 127, 14), QColor(148, 103, 189), QColor(140, 86, 75),
                                     QColor(227, 119, 194), QColor(23, 190, 207), QColor(127, 127, 127),
                                     QColor(188, 189, 34)};
constexpr double LINE_WIDTH = 1.5;
constexpr int X_TICKS = 10;
constexpr int Y_TICKS = 8;
// The share of the span the axes grow ahead of a plot that follows a recording.
constexpr double GROWTH = 0.25;

}  // namespace

LogChartScale LogChart_Scale(double low, double high, int ticks) {
    LogChartScale s;
    const double span = high - low;
    const double raw = span > 0 && std::isfinite(span) ? span / std::max(ticks, 1) : 1.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    s.step = 10 * magnitude;
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * magnitude >= raw) {
            s.step = m * magnitude;
            break;
        }
    }
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(s.step) + 1e-9)), 0, 6);
    s.format = QStringLiteral("%.") + QString::number(decimals) + QLatin1Char('f');
    return s;
}

void LogChartView::Bounds::Add(const QPointF& p) {
    if (empty) {
        minX = maxX = p.x();
        minY = maxY = p.y();
        empty = false;
        return;
    }
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
}

void LogChartView::Bounds::Add(const Bounds& b) {
    if (b.empty) return;
    Add(QPointF(b.minX, b.minY));
    Add(QPointF(b.maxX, b.maxY));
}

LogChartView::LogChartView(QWidget* parent) : QChartView(parent) {
    setObjectName(QStringLiteral("Chart1"));
    openGL_ = Misc_OpenGLAvailable();
    chart_ = new QChart;
    chart_->setBackgroundBrush(Qt::white);
    chart_->setPlotAreaBackgroundBrush(Qt::white);
    chart_->setPlotAreaBackgroundVisible(true);
    chart_->setLocalizeNumbers(true);
    chart_->setMargins(QMargins(6, 6, 6, 6));
    chart_->legend()->setVisible(true);
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    axisX_ = new QValueAxis;
    axisY_ = new QValueAxis;
    for (QValueAxis* a : {axisX_, axisY_}) {
        a->setRange(0, 1);
        a->setTickInterval(0.1);
        a->setTickType(QValueAxis::TicksDynamic);
        a->setTickAnchor(0);
        a->setMinorGridLineVisible(false);
    }
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    setChart(chart_);
    // OpenGL series are drawn on an overlay that multisampling can leave
    // blank (flat lines vanish or turn dotted): smooth lines only where the
    // painter draws them.
    setRenderHint(QPainter::Antialiasing, !openGL_);
    // Every change of the scene redraws the whole view. By default the view
    // redraws only where items were and are, and knows where an item was by
    // where it last drew it. When the axes change, the chart lays them out
    // in a later pass of the event loop and tells the view what moved one
    // pass later still, while the OpenGL layer, which follows the plot
    // area, has the view redrawn under its old place at once. Whatever
    // draws the window in between (a button pressed draws it at once) then
    // draws the labels at their new places before the view knows they
    // moved; it takes those places for where they were, and their old
    // pictures stay on the screen through every later partial redraw.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    fitAxes(false);
}

LogChartView::~LogChartView() = default;

QLineSeries* LogChartView::newLine(const Series& s) {
    auto* line = new QLineSeries;
    line->setName(s.label);
    QPen pen(s.color);
    pen.setWidthF(LINE_WIDTH);
    line->setPen(pen);
    line->setUseOpenGL(openGL_);
    chart_->addSeries(line);
    line->attachAxis(axisX_);
    line->attachAxis(axisY_);
    return line;
}

QColor LogChartView::freeColor() const {
    for (const QColor& c : PALETTE) {
        const bool used = std::any_of(series_.begin(), series_.end(), [&](const Series& s) { return s.color == c; });
        if (!used) return c;
    }
    return PALETTE[series_.size() % PALETTE.size()];
}

void LogChartView::Clear() {
    chart_->removeAllSeries();
    series_.clear();
    fitAxes(false);
    redrawOpenGLLayer();
}

void LogChartView::AddSeries(const QString& label, const QList<QPointF>& points) {
    Series s;
    s.label = label;
    s.color = freeColor();
    for (const QPointF& p : points) s.bounds.Add(p);
    s.main = newLine(s);
    s.main->replace(points);
    series_.push_back(std::move(s));
    fitAxes(false);
}

void LogChartView::RemoveSeries(int32_t position) {
    if (position < 0 || position >= SeriesCount()) return;
    for (QLineSeries* line : Parts(position)) {
        chart_->removeSeries(line);
        delete line;
    }
    series_.erase(series_.begin() + position);
    fitAxes(false);
    redrawOpenGLLayer();
}

void LogChartView::redrawOpenGLLayer() {
    // The OpenGL series are drawn on a layer of their own, which the chart
    // redraws only when a series left on it changes or the axes move: a
    // removal that leaves the axes as they were would leave the removed
    // line on the screen.
    for (QWidget* child : findChildren<QWidget*>())
        if (child->inherits("QOpenGLWidget")) child->update();
}

void LogChartView::AppendPoint(int32_t position, const QPointF& point) {
    if (position < 0 || position >= SeriesCount()) return;
    Series& s = series_[static_cast<size_t>(position)];
    QLineSeries* tail = s.tails.empty() ? nullptr : s.tails.back();
    if (!tail || tail->count() >= LOGCHART_TAIL_POINTS) {
        const QLineSeries* last = tail ? tail : s.main;
        tail = newLine(s);
        // Only the first part names the series in the legend.
        for (QLegendMarker* m : chart_->legend()->markers(tail)) m->setVisible(false);
        // The tail starts where the line stands, so the line runs on unbroken.
        if (last->count() > 0) tail->append(last->at(last->count() - 1));
        s.tails.push_back(tail);
    }
    tail->append(point);
    s.bounds.Add(point);
    const bool inside = point.x() >= axisX_->min() && point.x() <= axisX_->max() && point.y() >= axisY_->min() &&
                        point.y() <= axisY_->max();
    if (!inside) fitAxes(true);
}

void LogChartView::SetXTitle(const QString& title) { axisX_->setTitleText(title); }

QString LogChartView::Label(int32_t position) const {
    return position >= 0 && position < SeriesCount() ? series_[static_cast<size_t>(position)].label : QString();
}

QColor LogChartView::Color(int32_t position) const {
    return position >= 0 && position < SeriesCount() ? series_[static_cast<size_t>(position)].color : QColor();
}

std::vector<QLineSeries*> LogChartView::Parts(int32_t position) const {
    if (position < 0 || position >= SeriesCount()) return {};
    const Series& s = series_[static_cast<size_t>(position)];
    std::vector<QLineSeries*> out{s.main};
    out.insert(out.end(), s.tails.begin(), s.tails.end());
    return out;
}

QList<QPointF> LogChartView::Points(int32_t position) const {
    QList<QPointF> out;
    bool first = true;
    for (const QLineSeries* line : Parts(position)) {
        QList<QPointF> p = line->points();
        // A tail repeats the point it starts from.
        if (!first && !p.isEmpty() && !out.isEmpty()) p.removeFirst();
        out += p;
        first = false;
    }
    return out;
}

LogChartView::Bounds LogChartView::allBounds() const {
    Bounds b;
    for (const Series& s : series_) b.Add(s.bounds);
    return b;
}

void LogChartView::fitAxes(bool ahead) {
    const Bounds b = allBounds();
    const auto fit = [&](QValueAxis* axis, double low, double high, int ticks, bool padded) {
        if (b.empty) {
            low = 0;
            high = 1;
        } else if (!(high > low)) {
            low -= 1;
            high += 1;
        } else if (ahead) {
            const double grow = (high - low) * GROWTH;
            low -= low < axis->min() ? grow : 0;
            high += high > axis->max() ? grow : 0;
        } else if (padded) {
            // A line along the top or bottom stays clear of the frame.
            const double pad = (high - low) * 0.03;
            low -= pad;
            high += pad;
        }
        const LogChartScale scale = LogChart_Scale(low, high, ticks);
        // The axis makes a tick item for every step of its range at every
        // change: the range and the step change in the order that never
        // puts a small step on a large range.
        if (scale.step >= axis->tickInterval()) {
            axis->setTickInterval(scale.step);
            axis->setRange(low, high);
        } else {
            axis->setRange(low, high);
            axis->setTickInterval(scale.step);
        }
        axis->setLabelFormat(scale.format);
    };
    fit(axisX_, b.minX, b.maxX, X_TICKS, false);
    fit(axisY_, b.minY, b.maxY, Y_TICKS, true);
}

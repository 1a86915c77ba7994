#pragma once
// The plot of a log chart window: line series of logged variables against
// one X variable, on value axes that fit the data, with a legend.
//
// A series is filled in one call (QXYSeries::replace), never point by
// point, and drawn through OpenGL where the display offers it. A plot that
// follows a recording adds its new points with AppendPoint: they go to a
// short tail series of the same colour (a new one every
// LOGCHART_TAIL_POINTS points), so a point costs the same however long the
// series has grown, and the axes grow ahead of the data in steps rather
// than with every point.

#include <QChartView>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <vector>

class QLineSeries;
class QValueAxis;

inline constexpr int32_t LOGCHART_TAIL_POINTS = 1024;

class LogChartView : public QChartView {
    Q_OBJECT
public:
    explicit LogChartView(QWidget* parent = nullptr);
    ~LogChartView() override;

    // No series.
    void Clear();
    // A series after the others, its points set at once.
    void AddSeries(const QString& label, const QList<QPointF>& points);
    // Removes a series (from 0); the later ones move down and keep their colours.
    void RemoveSeries(int32_t position);
    // One more point at the end of a series.
    void AppendPoint(int32_t position, const QPointF& point);
    void SetXTitle(const QString& title);

    int32_t SeriesCount() const { return static_cast<int32_t>(series_.size()); }
    QString Label(int32_t position) const;
    QColor Color(int32_t position) const;
    // Every point of a series, its tails included, in order.
    QList<QPointF> Points(int32_t position) const;
    // The line series that draw a series (the first carries the legend entry).
    std::vector<QLineSeries*> Parts(int32_t position) const;
    bool UsesOpenGL() const { return openGL_; }
    QValueAxis* AxisX() const { return axisX_; }
    QValueAxis* AxisY() const { return axisY_; }

private:
    struct Bounds {
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        bool empty = true;
        void Add(const QPointF& p);
        void Add(const Bounds& b);
    };
    struct Series {
        QString label;
        QColor color;
        QLineSeries* main = nullptr;
        std::vector<QLineSeries*> tails;
        Bounds bounds;
    };
    QLineSeries* newLine(const Series& s);
    QColor freeColor() const;
    Bounds allBounds() const;
    // The axes over the data; `ahead`: with room for the data to grow.
    void fitAxes(bool ahead);
    void redrawOpenGLLayer();

    QChart* chart_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    std::vector<Series> series_;
    bool openGL_ = false;
};

// The label format and tick step of an axis over [low, high]: about `ticks`
// intervals of 1, 2 or 5 times a power of ten.
struct LogChartScale {
    double step = 1;
    QString format;
};
LogChartScale LogChart_Scale(double low, double high, int ticks);

/*
 * Draws a rectangular grid of numbers as a 3-D surface, or as flat lines where OpenGL is missing,
 * and hosts that chart in a window laid out in twips. SetData replaces the values and picks one of
 * the two plots, which share a stacked layout. The window copies the fuel grid into the chart at
 * its first show; later changes in the grid stay out of the chart until FillChart runs again.
 */
#include "maps/frm_map_chart.h"

#include "maps/cell_grid.h"
#include "maps/map_chart.h"
#include "maps/map_chart_data.h"

#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QSurface3DSeries>
#include <QtDataVisualization/QSurfaceDataProxy>
#include <QtDataVisualization/QValue3DAxis>
#include <algorithm>
#include <cmath>

namespace {

// At 96 dpi a pixel is 15 twips, so the frame's 495 twips become 33 pixels.
constexpr double TWIPS_PER_INCH = 1440.0;
// Frame1 across the top, and where the chart stands below it.
constexpr int32_t FRAME_HEIGHT = 495;
constexpr int32_t CHART_LEFT = 120;
constexpr int32_t CHART_GAP = 120;
// What the chart leaves of the window's inner size.
constexpr int32_t CHART_WIDTH_MARGIN = 315;
constexpr int32_t CHART_BOTTOM_MARGIN = 510;
constexpr int AREA_LABEL_POINT_SIZE = 36;

}  // namespace

// ---------------------------------------------------------------- MapAreaChart

MapAreaChart::MapAreaChart(QWidget* parent) : QWidget(parent) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // The flat view exists from the start; the 3-D page joins the stack at the first plot3D.
    flatView_ = new QChartView(new QChart, this);
    flatView_->setRenderHint(QPainter::Antialiasing);
    stack_->addWidget(flatView_);
}

MapAreaChart::~MapAreaChart() = default;

// The first row sets the column count; longer rows are cut and shorter ones filled with 0. Rows
// {1, 2, 3} and {4} are kept as {1, 2, 3} and {4, 0, 0}, which lets both plots index every row
// alike.
void MapAreaChart::SetData(std::vector<std::vector<double>> values) {
    values_ = std::move(values);
    columns_ = values_.empty() ? 0 : static_cast<int32_t>(values_.front().size());
    for (std::vector<double>& row : values_) row.resize(static_cast<size_t>(columns_), 0.0);
    if (MapChart_OpenGLAvailable())
        plot3D();
    else
        plotFlat();
}

double MapAreaChart::Data(int32_t row, int32_t column) const {
    if (row < 1 || row > RowCount() || column < 1 || column > columns_) return 0.0;
    return values_[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
}

bool MapAreaChart::Shows3D() const { return surfaceContainer_ && stack_->currentWidget() == surfaceContainer_; }

void MapAreaChart::SetUniformAxis(bool on) {
    // The flag is kept even while there is no surface, because plot3D applies it when it creates
    // one.
    uniformAxis_ = on;
    // 0 scales the column and row axes by their ranges; 1 draws them equally long.
    if (surface_) surface_->setHorizontalAspectRatio(on ? 0.0F : 1.0F);
}

void MapAreaChart::plot3D() {
    // Built once, at the first data; later calls only exchange the array and refit the value axis.
    if (!surface_) {
        surface_ = new Q3DSurface;
        MapChart_StyleGraph(*surface_);
        series_ = new QSurface3DSeries;
        series_->setDrawMode(QSurface3DSeries::DrawSurfaceAndWireframe);
        series_->setBaseGradient(MapChart_ValueGradient());
        series_->setColorStyle(Q3DTheme::ColorStyleRangeGradient);
        surface_->addSeries(series_);
        surface_->axisX()->setLabelFormat(QStringLiteral("%d"));
        surface_->axisZ()->setLabelFormat(QStringLiteral("%d"));
        // A little farther than the bar charts, so that the front labels stay
        // in view, and labels large enough to read at that distance.
        surface_->scene()->activeCamera()->setZoomLevel(85.0F);
        QFont font = surface_->activeTheme()->font();
        font.setPointSize(AREA_LABEL_POINT_SIZE);
        surface_->activeTheme()->setFont(font);
        // The container takes over the surface window, so the surface goes away together with this
        // widget.
        surfaceContainer_ = QWidget::createWindowContainer(surface_, this);
        surfaceContainer_->setFocusPolicy(Qt::NoFocus);
        stack_->addWidget(surfaceContainer_);
        SetUniformAxis(uniformAxis_);
    }
    // Data column c and row r stand at x = c and z = r, counted from 1.
    auto* array = new QSurfaceDataArray;
    array->reserve(RowCount());
    for (int32_t r = 0; r < RowCount(); ++r) {
        auto* row = new QSurfaceDataRow(columns_);
        for (int32_t c = 0; c < columns_; ++c)
            (*row)[c].setPosition(QVector3D(static_cast<float>(c + 1),
                                            static_cast<float>(values_[static_cast<size_t>(r)][static_cast<size_t>(c)]),
                                            static_cast<float>(r + 1)));
        array->append(row);
    }
    // The proxy takes ownership of the array and its rows and frees the array it held before, so
    // nothing is deleted here.
    series_->dataProxy()->resetArray(array);
    MapChart_FitValueAxis(*surface_->axisY(), values_, false);
    stack_->setCurrentWidget(surfaceContainer_);
}

void MapAreaChart::plotFlat() {
    std::vector<double> columns;
    for (int32_t c = 1; c <= columns_; ++c) columns.push_back(c);
    QStringList rows;
    for (int32_t r = 1; r <= RowCount(); ++r) rows << QString::number(r);
    // setChart hands the previous chart back to the caller, so it is fetched first and deleted
    // once the new one is in place.
    QChart* old = flatView_->chart();
    flatView_->setChart(MapChart_RowLinesChart(columns, rows, values_));
    delete old;
    stack_->setCurrentWidget(flatView_);
}

// ---------------------------------------------------------------- frmMapChart

frmMapChart::frmMapChart(const CellGrid* fuelMap, QWidget* parent) : QWidget(parent, Qt::Window), fuelMap_(fuelMap) {
    setObjectName(QStringLiteral("frmMapChart"));
    setWindowTitle(QStringLiteral("Logged data"));
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);
    Chart1 = new MapAreaChart(this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    resize(640, 480);
}

frmMapChart::~frmMapChart() = default;

int32_t frmMapChart::TwipsToPixelsX(int32_t twips) const {
    // The division is in floating point and rounds to the nearest pixel: 120 twips at 96 dpi give
    // 11520 / 1440 = 8.
    return static_cast<int32_t>(std::lround(twips * logicalDpiX() / TWIPS_PER_INCH));
}

int32_t frmMapChart::TwipsToPixelsY(int32_t twips) const {
    return static_cast<int32_t>(std::lround(twips * logicalDpiY() / TWIPS_PER_INCH));
}

bool frmMapChart::FillChart() {
    if (!fuelMap_) return false;
    Chart1->SetData(MapChart_GridValues(*fuelMap_));
    return true;
}

void frmMapChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window hidden and shown again keeps its chart. The flag is set before loading, which may
    // close the window.
    if (!loaded_) {
        loaded_ = true;
        Form_Load();
    }
}

void frmMapChart::Form_Load() {
    Chart1->SetUniformAxis(false);
    if (FillChart())
        setWindowTitle(QString());
    else
        close();
}

void frmMapChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmMapChart::Form_Resize() {
    // The frame goes first, because the chart's top follows from its height. At 96 dpi a window of
    // 640 by 480 gets a frame 33 high and a chart at (8, 41), 619 wide and 405 high.
    Frame1->setGeometry(0, 0, width(), TwipsToPixelsY(FRAME_HEIGHT));
    const int32_t top = Frame1->height() + TwipsToPixelsY(CHART_GAP);
    // In a window smaller than the margins the size stops at 0 instead of turning negative.
    Chart1->setGeometry(TwipsToPixelsX(CHART_LEFT), top, std::max(0, width() - TwipsToPixelsX(CHART_WIDTH_MARGIN)),
                        std::max(0, height() - top - TwipsToPixelsY(CHART_BOTTOM_MARGIN)));
}

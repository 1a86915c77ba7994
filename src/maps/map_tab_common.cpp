#include "maps/map_tab_common.h"

#include "maps/map_chart.h"
#include "maps/map_grid.h"
#include "maps/table_editor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

constexpr double TWIPS_PER_INCH = 1440;
constexpr int32_t CHART_RIGHT_MARGIN = 480;
constexpr int32_t CHART_BOTTOM_MARGIN = 1800;
constexpr int32_t MARGIN = 8;

}  // namespace

QPushButton* MapTab_Button(const char* name, const char* caption, const char* tip, QWidget* parent) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    if (tip) b->setToolTip(QString::fromLatin1(tip));
    b->setAutoDefault(false);
    return b;
}

QLabel* MapTab_ValueLabel(const char* name, QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("-"), parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(f.pointSize() + 3);
    f.setBold(true);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

int32_t MapTab_TwipsToPixelsY(const QWidget& widget, int32_t twips) {
    return static_cast<int32_t>(std::lround(twips * widget.logicalDpiY() / TWIPS_PER_INCH));
}

void MapTab_SizeChart(const QWidget& page, QWidget& chart) {
    const double dpiX = page.logicalDpiX();
    const double dpiY = page.logicalDpiY();
    // The sizes are worked out in twips, rounded halves to even.
    const double w = std::nearbyint((page.width() - chart.x()) * TWIPS_PER_INCH / dpiX - CHART_RIGHT_MARGIN);
    const double h = std::nearbyint((page.height() - chart.y()) * TWIPS_PER_INCH / dpiY - CHART_BOTTOM_MARGIN);
    chart.resize(static_cast<int>(std::lround(std::max(0.0, w) * dpiX / TWIPS_PER_INCH)),
                 static_cast<int>(std::lround(std::max(0.0, h) * dpiY / TWIPS_PER_INCH)));
}

QWidget* MapTab_ViewChoice(QWidget* parent, const char* labelName, const char* radioName,
                           std::array<QRadioButton*, 2>& radios) {
    auto* panel = new QWidget(parent);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    auto* label = new QLabel(QStringLiteral("View as:"), panel);
    label->setObjectName(QString::fromLatin1(labelName));
    layout->addWidget(label);
    const char* views[2] = {"Table", "Chart"};
    for (size_t i = 0; i < 2; ++i) {
        radios[i] = new QRadioButton(QString::fromLatin1(views[i]), panel);
        radios[i]->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(radioName)).arg(i));
        // A map that offers no chart hides its button; the frames beside
        // keep their places.
        QSizePolicy keep = radios[i]->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        radios[i]->setSizePolicy(keep);
        layout->addWidget(radios[i]);
    }
    layout->addStretch();
    radios[0]->setChecked(true);
    return panel;
}

QGroupBox* MapTab_MapChoice(QWidget* parent, const char* frameName, const char* comboName, QComboBox*& combo) {
    auto* frame = new QGroupBox(QStringLiteral("Map to edit"), parent);
    frame->setObjectName(QString::fromLatin1(frameName));
    combo = new QComboBox(frame);
    combo->setObjectName(QString::fromLatin1(comboName));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMaxVisibleItems(24);
    (new QVBoxLayout(frame))->addWidget(combo);
    return frame;
}

void MapTab_CellChoice(QGridLayout& layout, int row, int columns, const char* radioName,
                       std::array<QRadioButton*, 2>& radios) {
    const char* captions[2] = {"&Manually selected cells", "&Cell at current operating point"};
    for (size_t i = 0; i < 2; ++i) {
        radios[i] = new QRadioButton(QString::fromLatin1(captions[i]), layout.parentWidget());
        radios[i]->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(radioName)).arg(i));
        layout.addWidget(radios[i], row + static_cast<int>(i), 0, 1, columns);
    }
    radios[0]->setChecked(true);
}

int16_t MapTab_StepCode(int16_t selectedCellsCode, bool selectedCells) {
    if (selectedCells) return selectedCellsCode;
    using TE = TableEditor;
    switch (selectedCellsCode) {
    case TE::BOGUSKEY_INC1SEL: return TE::BOGUSKEY_INC1OP;
    case TE::BOGUSKEY_DEC1SEL: return TE::BOGUSKEY_DEC1OP;
    case TE::BOGUSKEY_INC2SEL: return TE::BOGUSKEY_INC2OP;
    case TE::BOGUSKEY_DEC2SEL: return TE::BOGUSKEY_DEC2OP;
    case TE::BOGUSKEY_INCPSEL: return TE::BOGUSKEY_INCPOP;
    case TE::BOGUSKEY_DECPSEL: return TE::BOGUSKEY_DECPOP;
    default: return selectedCellsCode;
    }
}

namespace {

// The size a widget of a row takes: what it asks for, and never less than
// its least size. A frame asks only for what it holds, while its least size
// also holds its caption, which may be the wider of the two (a short value
// under "A/F ratio / Equivalence ratio").
QSize RowSize(const QWidget* w) { return w->sizeHint().expandedTo(w->minimumSizeHint()); }

// Lays the widgets out left to right from (MARGIN, top), starting a further
// row where the next one would cross the page's right edge; every widget of
// a row is as high as the row's highest. Widgets hidden on purpose take no
// room. Returns the bottom of the last row.
int32_t FlowRows(const QList<QWidget*>& widgets, int32_t top, int32_t width) {
    QList<QList<QWidget*>> rows(1);
    int32_t x = MARGIN;
    for (QWidget* w : widgets) {
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
        const int32_t wide = RowSize(w).width();
        if (!rows.last().isEmpty() && x + wide > width - MARGIN) {
            rows.append(QList<QWidget*>());
            x = MARGIN;
        }
        rows.last().append(w);
        x += wide + MARGIN;
    }
    int32_t y = top;
    for (const QList<QWidget*>& row : rows) {
        if (row.isEmpty()) continue;
        int32_t high = 0;
        for (QWidget* w : row) high = std::max(high, RowSize(w).height());
        x = MARGIN;
        for (QWidget* w : row) {
            w->setGeometry(x, y, RowSize(w).width(), high);
            x += RowSize(w).width() + MARGIN;
        }
        y += high + MARGIN;
    }
    return y - MARGIN;
}

}  // namespace

void MapTab_Layout(QWidget& page, const MapTabParts& parts) {
    const int32_t width = page.width();
    const int32_t height = page.height();
    // The top row, wrapped where the page is narrow.
    const int32_t topBottom = FlowRows(parts.topRow, MARGIN, width);

    // The captions over the map.
    const int32_t captionTop = topBottom + MARGIN;
    const int32_t captionHeight = parts.xCaption->sizeHint().height();
    const int32_t mapTop = captionTop + captionHeight + 2;

    // The bottom band, below the grid or the chart: as high as its buttons
    // and texts need, so that the grid takes the rest of the page.
    int32_t buttonHeight = 0;
    for (QWidget* b : parts.bottomButtons) buttonHeight = std::max(buttonHeight, b->sizeHint().height());
    const int32_t textWidth = std::max(0, width - 2 * MARGIN);
    int32_t bandHeight = buttonHeight + MARGIN / 2;
    for (QLabel* l : parts.bottomTexts) bandHeight += std::max(l->heightForWidth(textWidth), l->sizeHint().height());
    const int32_t bandTop = std::max(mapTop, height - MARGIN - bandHeight);
    int32_t x = MARGIN;
    for (QWidget* b : parts.bottomButtons) {
        b->setGeometry(x, bandTop, b->sizeHint().width(), buttonHeight);
        x += b->sizeHint().width() + MARGIN;
    }
    int32_t textTop = bandTop + buttonHeight + MARGIN / 2;
    for (QLabel* l : parts.bottomTexts) {
        // A wrapped text takes the lines it needs at this width, no more.
        const int32_t h = l->hasHeightForWidth() ? l->heightForWidth(textWidth) : l->sizeHint().height();
        l->setGeometry(MARGIN, textTop, textWidth, h);
        textTop += h;
    }

    // The grid shows every cell when there is room, and scrolls under its
    // headers otherwise. What stands beside it keeps its place whichever map
    // is shown: right of the room the page's widest map needs.
    int32_t besideWidth = 0;
    for (QWidget* w : parts.besideGrid) besideWidth = std::max(besideWidth, RowSize(w).width());
    MapGrid* grid = parts.grid;
    int32_t gridWidth = 2 * grid->frameWidth();
    for (int c = 0; c < grid->model()->columnCount(); ++c) gridWidth += grid->columnWidth(c);
    int32_t gridHeight = 2 * grid->frameWidth();
    for (int r = 0; r < grid->model()->rowCount(); ++r) gridHeight += grid->rowHeight(r);
    const int32_t roomWidth = std::min(std::max(0, width - 3 * MARGIN - besideWidth), grid->FullMapWidthHint());
    const int32_t roomHeight = std::max(0, bandTop - MARGIN - mapTop);
    if (gridWidth > roomWidth) gridHeight += grid->horizontalScrollBar()->sizeHint().height();
    if (gridHeight > roomHeight) gridWidth += grid->verticalScrollBar()->sizeHint().width();
    gridWidth = std::clamp(gridWidth, std::min(200, roomWidth), roomWidth);
    gridHeight = std::clamp(gridHeight, std::min(80, roomHeight), roomHeight);
    grid->setGeometry(MARGIN, mapTop, gridWidth, gridHeight);
    parts.yCaption->setGeometry(MARGIN, captionTop,
                                std::max(grid->columnWidth(0), parts.yCaption->sizeHint().width()), captionHeight);
    parts.xCaption->setGeometry(MARGIN, captionTop, gridWidth, captionHeight);
    parts.chart->move(MARGIN, mapTop);
    MapTab_SizeChart(page, *parts.chart);

    int32_t y = mapTop;
    for (QWidget* w : parts.besideGrid) {
        const int32_t h = RowSize(w).height();
        w->setGeometry(MARGIN + roomWidth + MARGIN, y, besideWidth, h);
        y += h + MARGIN;
    }
}

void MapTab_PlacePoint(TableEditor& editor, const MapGrid& grid, bool tableView, bool show, const MapTabPoint& p) {
    if (tableView) {
        if (show) editor.ShowOperatingPoint(p.rpm, p.load, p.coolant, p.airTemp, p.baro);
        else editor.HideOperatingPoint();
        return;
    }
    if (grid.Rows() - grid.FixedRows() >= 2) {
        if (show) MapChart_ShowOperatingPoint2D(0, 0);
        return;
    }
    if (show) MapChart_ShowOperatingPoint(p.chartX);
    else MapChart_HideOperatingPoint();
}

void MapTab_ShowMapInUse(TableEditor& editor, const std::array<MapOPIndicator*, 2>& markers, QLabel& warning,
                         std::optional<bool> used) {
    if (used.value_or(false)) {
        editor.SetOperatingPointControls(markers[0], markers[1]);
        warning.setText(QString());
        return;
    }
    editor.SetOperatingPointControls(nullptr, nullptr);
    for (MapOPIndicator* marker : markers) marker->hide();
    warning.setText(used.has_value() ? QString::fromLatin1(MAPTAB_WARNING_NOT_USED) : QString());
}

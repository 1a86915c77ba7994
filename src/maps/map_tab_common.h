#pragma once
// What the two map tabs share: their small widgets and the sizing of their
// charts. Their live traces stand on the frame of every live page
// (device/live_page_frame.h).

#include <QList>
#include <array>
#include <cstdint>
#include <optional>

class MapGrid;
class MapOPIndicator;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;
class TableEditor;

QPushButton* MapTab_Button(const char* name, const char* caption, const char* tip, QWidget* parent);
// A live value: large, bold and centred; "-" until the trace reads one.
QLabel* MapTab_ValueLabel(const char* name, QWidget* parent);
// Sizes a chart to its page: up to 480 twips from the page's right edge and
// 1800 twips from its bottom (room for the captions below it), never below 0.
void MapTab_SizeChart(const QWidget& page, QWidget& chart);
// The height of a band of `twips` on this widget's screen, in pixels.
int32_t MapTab_TwipsToPixelsY(const QWidget& widget, int32_t twips);

// The view choice: "View as:" over the options "Table" (chosen) and "Chart",
// named <labelName> and <radioName>_0, _1, in one small panel.
QWidget* MapTab_ViewChoice(QWidget* parent, const char* labelName, const char* radioName, std::array<QRadioButton*, 2>& radios);

// The frame "Map to edit" around the tab's map list.
QGroupBox* MapTab_MapChoice(QWidget* parent, const char* frameName, const char* comboName, QComboBox*& combo);
// The choice of the cells the step keys act on, "&Manually selected cells"
// (chosen) and "&Cell at current operating point", named <radioName>_0, _1,
// in rows `row` and `row` + 1 of a modify frame's layout.
void MapTab_CellChoice(QGridLayout& layout, int row, int columns, const char* radioName,
                       std::array<QRadioButton*, 2>& radios);

// A step key's code for the selected cells (a BOGUSKEY_..SEL code), or its
// twin for the cell at the live operating point.
int16_t MapTab_StepCode(int16_t selectedCellsCode, bool selectedCells);

// The parts of a map tab, for laying them out: a row of frames at the top,
// the axis captions over the grid, the grid with what stands beside it, the
// chart in the grid's place (sized by MapTab_SizeChart), and a band at the
// bottom of the page with a row of buttons over the help and warning texts.
struct MapTabParts {
    QList<QWidget*> topRow;
    QLabel* yCaption = nullptr;
    QLabel* xCaption = nullptr;
    MapGrid* grid = nullptr;
    QWidget* chart = nullptr;
    QList<QWidget*> besideGrid;
    QList<QWidget*> bottomButtons;
    QList<QLabel*> bottomTexts;
};
void MapTab_Layout(QWidget& page, const MapTabParts& parts);

inline constexpr const char* MAPTAB_WARNING_NOT_USED = "Warning! This map is not being used by the ECU!";

// Shows whether the running ECU uses the map shown. Used: the editor moves
// the two markers and no warning stands. Not used: the editor gets no
// markers, both are hidden and the warning says so. Not known (the ECU could
// not be asked, as while the ignition is off, or did not answer): no claim
// either way, so no warning, and no markers either, since the map may be one
// the ECU ignores; the page asks again until the ECU answers.
void MapTab_ShowMapInUse(TableEditor& editor, const std::array<MapOPIndicator*, 2>& markers, QLabel& warning,
                         std::optional<bool> used);

// Places or removes the live operating point in the view the tab's option
// chooses: over the grid through its editor, or as the chart's line on a map
// of one row (the bars of a map of two axes get none).
struct MapTabPoint {
    int32_t rpm = 0;
    int32_t load = 0;
    uint8_t coolant = 0;
    uint8_t airTemp = 0;
    uint8_t baro = 0;
    double chartX = 0;
};
void MapTab_PlacePoint(TableEditor& editor, const MapGrid& grid, bool tableView, bool show, const MapTabPoint& point);

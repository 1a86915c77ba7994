#pragma once
// What the two map tabs share: their small widgets, the sizing of their
// charts and the frame of their live traces.

#include "shared/controls_gray_out_helper.h"
#include "shared/ign_on_off_watcher.h"

#include <QByteArray>
#include <QList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class MapGrid;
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

// The frame of a map tab's live trace: editing only while the ignition has
// been on for half a second, the tab's live-variable list sent to the box
// whenever it may have been lost (at every opening and after every time the
// ignition was off), one record read per tick and the tick's pace.
class MapTraceFrame {
public:
    // The editing controls the ignition gates; taken once, at the first opening.
    void SetControls(const QList<QWidget*>& controls);
    bool HasControls() const { return hasControls_; }
    ControlsGrayOutHelper& GrayOut() { return mGrayOut; }

    // At every opening: a new watcher, the controls grayed out when the
    // ignition is off, the list to be sent again.
    void Open();
    // Gives back what the gray-out took.
    void Close() { mGrayOut.UngrayOut(); }

    enum class Tick { Skip, NoData, Record };
    // The start of a tick, up to its record. Skip: a long box operation runs,
    // whose requests a live read would come between, so the tick does
    // nothing at all. NoData: the ignition is not on for long enough, the box
    // does not take the list (`configure` sends it) or gives no record.
    Tick Begin(const std::function<bool()>& configure, QByteArray& record);
    // The next interval, from the time the tick took so far.
    int16_t NextIntervalMs() const;

    // The ignition state now (the watcher asks the box at most every 0.1 s).
    int32_t IgnitionState() { return mIgnWatcher ? mIgnWatcher->State() : IGNITION_OFF; }
    bool MonitoringConfigured() const { return mMonitoringConfigured; }

private:
    ControlsGrayOutHelper mGrayOut;
    bool hasControls_ = false;
    std::unique_ptr<IgnOnOffWatcher> mIgnWatcher;
    bool mMonitoringConfigured = false;
    float t0_ = 0;
};

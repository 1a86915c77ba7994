#pragma once
// The "Fuel maps" tab page: one map of the fuel image at a time, chosen in
// MapSel, shown as a grid (FuelMap, edited through fuelmapeditor) or as a
// chart (FuelMapChart). Six buttons and their letter keys step or scale the
// selected cells or the cell at the live operating point; a 100 ms trace
// moves the operating point over the map, shows live fuelling values and
// feeds live auto-tune; the entry "O2 sensor activation threshold" lays
// draggable O2-loop boundaries over the cat base map; two buttons edit the
// RPM and MAF axes.
//
// Editing is allowed while the ignition has been on for at least half a
// second. Whether each editing control is enabled follows, on every map
// selection and every trace tick, from the ignition state and from what the
// selected entry allows, so that changing maps never enables editing with
// the ignition off.

#include "device/live_page_frame.h"
#include "maps/fuel_map_autotune.h"
#include "maps/fuel_map_catalogue.h"
#include "maps/map_tab_common.h"
#include "maps/map_trace.h"
#include "maps/o2_boundary.h"
#include "shared/tab_host.h"

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class MapChartView;
class MapGrid;
class MapGridOverlay;
class MapOPIndicator;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class TableEditor;

// A boundary marker of the O2-loop overlay: a thin bar the user drags up or
// down with the left button (1; the right button is 2).
class O2BoundaryMarker : public QWidget {
public:
    O2BoundaryMarker(int index, QWidget* parent);
    void SetColour(const QColor& colour);
    QColor Colour() const;
    std::function<void(int index, int button, float y)> onDown, onMove, onUp;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int index_;
    QColor colour_;
};

// The shade over the cells where the O2 loop is inactive: red, light enough
// to keep the values beneath readable.
class O2InactiveShade : public QWidget {
public:
    explicit O2InactiveShade(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;
};

class frmTabFuelMap : public QWidget,
                      public ITabForm,
                      public IEditMenuTarget,
                      public IResizableTabForm,
                      public FuelMapAutotuneSite {
    Q_OBJECT
public:
    frmTabFuelMap();
    ~frmTabFuelMap() override;

    // ---- ITabForm
    void OpenTab() override;
    void CloseTab() override;
    QWidget* Form() override { return this; }

    // The Edit menu's Copy (3) and Paste (22) while the grid has the focus.
    void EditKeyPress(const QString& gridName, int16_t keyCode) override;
    // Sizes the chart to the page: to 480 twips from its right edge and 1800
    // twips from its bottom, never below 0.
    void Resize() override;

    // ---- handlers (public so that the program's other parts and tests reach them)
    void MapSel_Click();
    void radioFuelMapView_Click(int Index);
    void FuelMap_KeyPress(int16_t& KeyAscii);
    void FuelMap_KeyDown(int16_t& KeyCode, int16_t& Shift);
    void cmdMapInc1_Click();
    void cmdMapDec1_Click();
    void cmdMapInc2_Click();
    void cmdMapDec2_Click();
    void cmdMapIncPercent_Click();
    void cmdMapDecPercent_Click();
    void cmdAutotune_Click();
    void cmdEditRPM_Click();
    void cmdEditMAF_Click();
    void tmrFuelMapTrace_Timer();
    void RowBoundaryMarker_MouseDown(int Index, int Button, float Y);
    void RowBoundaryMarker_MouseMove(int Index, int Button, float Y);
    void RowBoundaryMarker_MouseUp(int Index, int Button, float Y);

    // ---- what auto-tune reaches (FuelMapAutotuneSite)
    // The text of the selected map entry; "" while none is selected.
    QString WhichFuelMapIsSelected() const override;
    TableEditor* Editor() const override { return fuelmapeditor_.get(); }
    void SetMapSelEnabled(bool enabled) override;
    void BindOperatingPointControls() override;

    // The editor of the selected map; replaced on every selection.
    TableEditor* fuelmapeditor() const { return fuelmapeditor_.get(); }
    bool MonitoringConfigured() const { return trace_.MonitoringConfigured(); }
    // The axis editors the two buttons open; tests stand in for the modal dialogs.
    std::function<void()> ShowRpmEditor;
    std::function<void()> ShowMafEditor;

    // ---- controls
    QWidget* picTab = nullptr;
    QGroupBox* fraMapSel = nullptr;
    QComboBox* MapSel = nullptr;
    QWidget* fraView = nullptr;
    std::array<QRadioButton*, 2> radioFuelMapView{};
    MapGrid* FuelMap = nullptr;
    MapChartView* FuelMapChart = nullptr;
    QGroupBox* fraFuelMapButtons = nullptr;
    QPushButton* cmdMapInc1 = nullptr;
    QPushButton* cmdMapDec1 = nullptr;
    QPushButton* cmdMapInc2 = nullptr;
    QPushButton* cmdMapDec2 = nullptr;
    QPushButton* cmdMapIncPercent = nullptr;
    QPushButton* cmdMapDecPercent = nullptr;
    std::array<QRadioButton*, 2> radioFuelMapCell{};
    QPushButton* cmdAutotune = nullptr;
    QPushButton* cmdEditRPM = nullptr;
    QPushButton* cmdEditMAF = nullptr;
    QGroupBox* fraInjPW = nullptr;
    QLabel* lblMonitorInjPW = nullptr;
    QLabel* lblMonitorInjInterval = nullptr;
    QGroupBox* fraAFR = nullptr;
    QLabel* lblMapAFR = nullptr;
    QLabel* lblMapEqR = nullptr;
    QGroupBox* fraO2 = nullptr;
    QLabel* lblMapO2 = nullptr;
    QLabel* lblFuelMapXAxis = nullptr;
    QLabel* lblFuelMapYAxis = nullptr;
    QLabel* lblFuelMapHelp = nullptr;
    QLabel* lblFuelMapWarning = nullptr;
    // Why the map shown takes no edit (impossible header counts); hidden otherwise.
    QLabel* lblFuelMapNote = nullptr;
    std::array<MapOPIndicator*, 2> MapOPIndicator_{};
    // The layer over the grid's cells that holds the O2-loop boundaries: the
    // grid is disabled for that entry, the markers must still take the mouse.
    MapGridOverlay* O2Layer = nullptr;
    std::array<O2BoundaryMarker*, O2_MARKERS> RowBoundaryMarker{};
    std::array<QWidget*, O2_MARKERS> RowBoundaryRectangle{};
    QTimer* tmrFuelMapTrace = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void LayoutControls();
    // Whether the running ECU uses the selected map, asked of the ECU where
    // its mode decides, and shown: the warning and the markers. False when
    // the ECU did not answer.
    bool ShowMapInUse();
    // The same once the ECU runs again after the ignition was off; false
    // when it did not answer.
    bool AskMapInUseAgain();
    // What the selected entry allows: the grid, the step buttons, percentages.
    void ApplyEntryEnables(bool grid, bool steps, bool percentages);
    // Sends the trace's live-variable list; whether the box took it.
    bool InitMonitoring();
    void TraceInvalidSample();
    void ShowTracePoint(const FuelTraceSample& sample);
    void ShowO2Boundaries();
    void HideO2Boundaries();
    // Places every marker and shade from the image's thresholds.
    void PlaceO2Boundaries();
    void PlaceO2Marker(int32_t marker, int32_t boundary);
    void PaintO2InactiveCells(int32_t marker, int32_t boundary);
    O2GridGeometry O2Geometry() const;
    // The bit set of a drag in progress is left when the ignition drops: the
    // marker then goes back to the image's threshold.
    void SnapO2Marker(int32_t marker);
    int32_t O2Threshold(int32_t marker) const;

    std::unique_ptr<TableEditor> fuelmapeditor_;
    // The ignition gate of the editing controls and the trace's list.
    LivePageFrame trace_;
    float mDragStartY = 0;
    int32_t draggedMarker_ = -1;
    bool o2Shown_ = false;
    // The FUELMAPUSE_* of the selected entry.
    int16_t mapUse_ = FUELMAPUSE_ALWAYS;
};

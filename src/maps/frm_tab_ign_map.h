#pragma once
// The "Ignition maps" tab page: one map of the ignition image at a time,
// chosen in IgnMapSel, shown as a grid (IgnMap, edited through its editor)
// or as a chart (IgnMapChart). Four buttons and their letter keys step the
// selected cells or the cell at the live operating point; a 100 ms trace
// moves the operating point over the map and shows the live advance and the
// knock count; a button edits the RPM axis of the cruise and WOT maps.
//
// A map the ECU does not use with its coding plug is shown with a warning
// and without the operating point. Editing is allowed while the ignition has
// been on for at least half a second, on every selection and every tick.

#include "device/live_page_frame.h"
#include "maps/ign_map_catalogue.h"
#include "maps/map_tab_common.h"
#include "maps/map_trace.h"
#include "shared/knock_counter_display.h"
#include "shared/tab_host.h"

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class MapChartView;
class MapGrid;
class MapOPIndicator;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class TableEditor;

class frmTabIgnMap : public QWidget, public ITabForm, public IEditMenuTarget, public IResizableTabForm {
    Q_OBJECT
public:
    frmTabIgnMap();
    ~frmTabIgnMap() override;

    // ---- ITabForm
    void OpenTab() override;
    void CloseTab() override;
    QWidget* Form() override { return this; }

    // The Edit menu's Copy (3) and Paste (22) while the grid has the focus.
    void EditKeyPress(const QString& gridName, int16_t keyCode) override;
    // Sizes the chart to the page (as the fuel-map tab does).
    void Resize() override;

    // ---- handlers
    void IgnMapSel_Click();
    void radioIgnMapView_Click(int Index);
    void IgnMap_KeyPress(int16_t& KeyAscii);
    void IgnMap_KeyDown(int16_t& KeyCode, int16_t& Shift);
    void cmdIgnMapInc1_Click();
    void cmdIgnMapDec1_Click();
    void cmdIgnMapInc2_Click();
    void cmdIgnMapDec2_Click();
    void cmdIgnMapResetKnockCount_Click();
    void cmdEditRPM_Click();
    void tmrIgnMapTrace_Timer();

    // The text of the selected map entry; "" while none is selected.
    QString WhichIgnMapIsSelected() const;

    // The editor of the selected map; replaced on every selection.
    TableEditor* fuelmapeditor() const { return fuelmapeditor_.get(); }
    bool MonitoringConfigured() const { return trace_.MonitoringConfigured(); }
    const KnockCounterDisplay& KnockCounter() const { return mKnockCounter; }
    // The RPM axis editor the button opens; tests stand in for the modal dialog.
    std::function<void()> ShowRpmEditor;

    // ---- controls
    QWidget* picTab = nullptr;
    QGroupBox* fraIgnMapSel = nullptr;
    QComboBox* IgnMapSel = nullptr;
    QWidget* fraView = nullptr;
    std::array<QRadioButton*, 2> radioIgnMapView{};
    MapGrid* IgnMap = nullptr;
    MapChartView* IgnMapChart = nullptr;
    QLabel* lblIgnMapXAxis = nullptr;
    QLabel* lblIgnMapYAxis = nullptr;
    QLabel* lblIgnMapHelp = nullptr;
    QLabel* lblIgnMapWarning = nullptr;
    QGroupBox* fraIgnMapButtons = nullptr;
    std::array<QRadioButton*, 2> radioIgnMapCell{};
    QPushButton* cmdIgnMapInc1 = nullptr;
    QPushButton* cmdIgnMapDec1 = nullptr;
    QPushButton* cmdIgnMapInc2 = nullptr;
    QPushButton* cmdIgnMapDec2 = nullptr;
    std::array<MapOPIndicator*, 2> IgnMapOPIndicator{};
    QGroupBox* fraIgnMapAdv = nullptr;
    QLabel* lblIgnMapAdv = nullptr;
    QGroupBox* fraKnock = nullptr;
    QLabel* lblIgnMapKnockCount = nullptr;
    QPushButton* cmdIgnMapResetKnockCount = nullptr;
    QPushButton* cmdEditRPM = nullptr;
    QTimer* tmrIgnMapTrace = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void LayoutControls();
    // Sends the trace's live-variable list, after taking the ECU's knock
    // counter as it stands, so that earlier knocks are not counted.
    bool SetupMonitorList();
    void TraceNoData();
    // Whether the running ECU uses the selected map with the coding plug it
    // has, asked of the ECU for a map of one variant, and shown: the warning
    // and the markers. False when the ECU did not answer.
    bool ShowMapInUse();

    std::unique_ptr<TableEditor> fuelmapeditor_;
    LivePageFrame trace_;
    KnockCounterDisplay mKnockCounter;
    // The engine variant of the selected map.
    int16_t mapVariant_ = OCTANE_ANY;
};

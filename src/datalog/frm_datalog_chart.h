#pragma once
// The log chart window: the runs selected on the Data logging page plotted
// as XY series against the X variable chosen in `cmbXAxis`; the user moves
// variables between the logged variables (`listAvailableVars`) and the
// variables to plot (`listPlotVars`) with the ">>" and "<<" buttons or a
// double click. Every Plot command opens one more window, modeless and
// without an owner; each works on its own copies of the runs.
//
// The lists and settings are LogChartLists's; this window shows them and
// draws the plot (LogChartView).

#include "datalog/log_chart_lists.h"

#include <QWidget>
#include <memory>

class LogChartView;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

class frmDataLogChart : public QWidget, private LogChartTarget {
    Q_OBJECT
public:
    frmDataLogChart();
    ~frmDataLogChart() override;

    // Copies the selected runs and fills the window; false (after its
    // message) when there is nothing to plot, and the window is not to be shown.
    bool Form_Load();
    // At most 1000x720 and within the screen's free area, centred over the
    // main window (FitInto: within `room`).
    void FitToScreen();
    void FitInto(const QRect& room);

    // ---- handlers
    void cmbXAxis_Click();
    void cmdAddSeries_Click();
    void cmdRemoveSeries_Click();
    void listAvailableVars_DblClick() { cmdAddSeries_Click(); }
    void listPlotVars_DblClick() { cmdRemoveSeries_Click(); }

    const LogChartLists* Lists() const { return lists_.get(); }

    // ---- controls
    LogChartView* Chart1 = nullptr;
    QFrame* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cmbXAxis = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* listAvailableVars = nullptr;
    QLabel* Label3 = nullptr;
    QListWidget* listPlotVars = nullptr;
    QPushButton* cmdAddSeries = nullptr;
    QPushButton* cmdRemoveSeries = nullptr;

protected:
    // Form_Unload: the plotted variables become the next chart's defaults.
    void closeEvent(QCloseEvent* event) override;

private:
    // ---- LogChartTarget
    void ClearChart() override;
    void PlotSeries(const QString& label, const QString& xTitle, std::span<const double> x,
                    std::span<const double> y) override;
    void UnplotSeries(int32_t position) override;

    void BuildControls();
    // The lists shown as the logic holds them.
    void ShowLists();

    std::unique_ptr<LogChartLists> lists_;
    bool showing_ = false;  // list signals from ShowLists are the program's
};

// The Plot command: a new chart window of the selected runs, shown; null
// when there is nothing to plot (the window said why and is gone).
frmDataLogChart* DataLogChart_Open();
// Closes every open chart window (the program's end: they have no owner
// that would take them along).
void DataLogChart_CloseAll();

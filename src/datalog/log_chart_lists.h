#pragma once
// The logic of a log chart window: the runs it plots (private copies, taken
// once), the X variable offered in its combo box, the logged variables that
// can be plotted and the variables plotted, in series order, and the chart
// settings of section "Chart" (the X variable and up to eight plotted
// variables, restored for the next chart).
//
// An entry of the lists is one column of one run and is known by that pair,
// so two columns with the same caption (the fuel and the ignition ECU's
// "RPM") are two entries that plot their own column each. Its text is the
// caption, with several runs preceded by the run name and ": "; the second
// and later columns of a caption in a run follow it with " (2)", " (3)".
//
// The window shows the lists as they stand after each action and draws
// through LogChartTarget; nothing here renders.

#include "datalog/run_table.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

// One run as the chart holds it.
struct ChartRun {
    QString Name;  // the run tab's caption without its unsaved marker
    QStringList Headers;
    // Values[c][i]: record i of column c; a cell that holds no number is 0.
    std::vector<std::vector<double>> Values;

    int32_t Records() const { return Values.empty() ? 0 : static_cast<int32_t>(Values.front().size()); }
    // A run's cells as numbers; texts are read as numbers typed in the
    // user's locale (Num_Parse).
    static ChartRun FromTable(const QString& caption, const RunTable& table, QChar separator);
};

struct ChartEntry {
    QString text;
    // The running number of the (run, column) pair over all runs, from 1:
    // the logged-variables list keeps this order.
    int32_t itemData = 0;
    int32_t run = -1;
    int32_t column = -1;
};

// What the lists draw on.
class LogChartTarget {
public:
    virtual ~LogChartTarget() = default;
    // No series.
    virtual void ClearChart() = 0;
    // A series after the others: the points (x[i], y[i]), both spans of one
    // run's records; `xTitle` is the X variable.
    virtual void PlotSeries(const QString& label, const QString& xTitle, std::span<const double> x,
                            std::span<const double> y) = 0;
    // Removes the series at a position (from 0); the later ones move down.
    virtual void UnplotSeries(int32_t position) = 0;
};

inline constexpr int32_t LOGCHART_DEFAULT_PLOT_VARS = 8;

class LogChartLists {
public:
    // The runs in tab order (at least one, each with a column and a record).
    LogChartLists(std::vector<ChartRun> runs, LogChartTarget& target);

    // The window's first fill: the X list, the logged variables, the stored
    // X variable (or "Time [s]", or "RPM") and the stored plot variables.
    void Load();

    // ---- what the window shows
    const std::vector<ChartRun>& Runs() const { return runs_; }
    bool MultipleRuns() const { return runs_.size() >= 2; }
    // "Data log plot for " and the run names.
    QString Caption() const;
    const QStringList& XItems() const { return xItems_; }
    // -1 while none is chosen.
    int32_t XIndex() const { return xIndex_; }
    // Without a "Time [s]" or "RPM" column (in every run) nothing can be
    // plotted; NoXText says so.
    bool HasX() const { return !xItems_.isEmpty(); }
    QString NoXText() const;
    QString XText() const { return xIndex_ >= 0 ? xItems_.at(xIndex_) : QString(); }
    const std::vector<ChartEntry>& Available() const { return available_; }
    const std::vector<ChartEntry>& Plotted() const { return plotted_; }
    // -1 while none is selected.
    int32_t AvailableSelected() const { return availableSel_; }
    int32_t PlottedSelected() const { return plottedSel_; }
    // The caption of an entry's column.
    QString Header(const ChartEntry& e) const;

    // ---- the user's actions
    // A new X variable: the entries of that caption leave the plot, the
    // logged variables are listed again without it, every remaining entry is
    // plotted against it, and it is stored.
    void ChooseX(int32_t index);
    void SelectAvailable(int32_t index);
    void SelectPlotted(int32_t index);
    // Plots the selected logged variable; nothing without one. Without an X
    // variable it says why nothing can be plotted.
    void AddSeries();
    // Stops plotting the selected entry, which returns to its first place
    // among the logged variables; nothing without one.
    void RemoveSeries();
    // On closing: the captions of the first eight plotted entries; nothing
    // is stored while none is plotted.
    void SaveDefaultPlotVars() const;

    // The first column of a run with exactly that caption; -1 for none.
    int32_t FindColumn(int32_t run, const QString& header) const;

private:
    void fillXAxisList();
    void fillAvailableList();
    void loadDefaultXAxis();
    void loadDefaultPlotVars();
    void plot(const ChartEntry& e);
    bool isPlotted(int32_t run, int32_t column) const;
    QString entryText(int32_t run, int32_t column) const;

    std::vector<ChartRun> runs_;
    LogChartTarget& target_;
    QStringList xItems_;
    int32_t xIndex_ = -1;
    std::vector<ChartEntry> available_;
    std::vector<ChartEntry> plotted_;
    int32_t availableSel_ = -1;
    int32_t plottedSel_ = -1;
};

// The runs of the selected run tabs, copied; false (after its message) when
// there is none or one holds no data.
bool LogChart_LoadRuns(std::vector<ChartRun>& runs);

/*
 * Turns the selected logged run into columns of numbers and keeps the lists from which a chart
 * window picks its X variable and its series. LogChart_LoadRuns copies the run through
 * ChartRun::FromTable, and Load then fills the lists, which the other actions work on. A column
 * moves between the available and the plotted list, while columns captioned like the chosen X
 * variable are in neither. Each move is passed on to the chart target, whose series keep the order
 * of plotted_, so one index serves both. Stored choices are read back during Load.
 */
#include "datalog/log_chart_lists.h"

#include "datalog/datalog_runs.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Chart");
const QString kDefaultX = QStringLiteral("DefaultXAxisVariable");
const QString kDefaultPlot = QStringLiteral("DefaultPlotVariable");
// These two captions are compared exactly with the run's headers, unit included, so a change here
// also stops stored X choices from matching.
const QString kTime = QStringLiteral("Time [s]");
const QString kRPM = QStringLiteral("RPM");

QString plotKey(int32_t n) { return kDefaultPlot + Num_Format(n, QStringLiteral("0")); }

}  // namespace

// Values are laid out by column, so that a whole column can be handed to the chart as one span.
// Only one trailing asterisk is cut from the caption.
ChartRun ChartRun::FromTable(const QString& caption, const RunTable& table, QChar separator) {
    ChartRun run;
    run.Name = caption.endsWith(u'*') ? caption.left(caption.size() - 1) : caption;
    run.Headers = table.Header();
    const QLocale locale;
    run.Values.resize(static_cast<size_t>(table.Cols()));
    for (int32_t c = 0; c < table.Cols(); ++c) {
        std::vector<double>& column = run.Values[static_cast<size_t>(c)];
        column.resize(static_cast<size_t>(table.Rows()));
        for (int32_t r = 0; r < table.Rows(); ++r) {
            std::optional<double> v = table.Number(r, c);
            // Text is parsed only where the cell has no number of its own and isn't empty. Empty
            // cells and unreadable texts both end as 0, which keeps every column at the same
            // length and the records aligned.
            if (!v && !table.IsEmpty(r, c)) v = Num_Parse(table.Text(r, c, separator), locale);
            column[static_cast<size_t>(r)] = v.value_or(0.0);
        }
    }
    return run;
}

bool LogChart_LoadRuns(std::vector<ChartRun>& runs) {
    const DataLogRuns& all = DataLog_Runs();
    // The strip selects one tab at a time.
    std::vector<int32_t> selected;
    if (all.SelectedTab() >= 0) selected.push_back(all.SelectedTab());
    if (selected.empty()) {
        Misc_MsgBox(QStringLiteral("No data logs selected to plot"));
        return false;
    }
    // Cleared only once a tab is known to be selected: without a selection the caller's vector
    // keeps its contents, but a run without data leaves it already emptied.
    runs.clear();
    for (int32_t tab : selected) {
        const LogRunModel* model = all.Model(all.SlotOf(tab));
        // Grid rows include the header row, so fewer than 2 means there is no record. The null
        // test has to come first, as the other two go through the model.
        if (!model || model->Table().GridRows() < 2 || model->Table().Cols() == 0) {
            Misc_MsgBox(QStringLiteral("Data log contains no data to plot"));
            return false;
        }
        runs.push_back(ChartRun::FromTable(all.Caption(tab), model->Table(), model->Separator()));
    }
    return true;
}

// ---------------------------------------------------------------- the lists

LogChartLists::LogChartLists(std::vector<ChartRun> runs, LogChartTarget& target)
    : runs_(std::move(runs)), target_(target) {}

// The X list is filled first because that also resets the X choice, which filling the available
// list reads. The stored choices come last, since they search both lists.
void LogChartLists::Load() {
    fillXAxisList();
    fillAvailableList();
    target_.ClearChart();
    loadDefaultXAxis();
}

QString LogChartLists::Caption() const {
    QStringList names;
    for (const ChartRun& r : runs_) names << r.Name;
    return QStringLiteral("Data log plot for ") + names.join(QStringLiteral(", "));
}

QString LogChartLists::NoXText() const {
    const QString against = QStringLiteral(" to plot against (") + kTime + QStringLiteral(" or ") + kRPM + QStringLiteral(").");
    return MultipleRuns() ? QStringLiteral("These runs have no common column") + against
                          : QStringLiteral("This run has no column") + against;
}

QString LogChartLists::Header(const ChartEntry& e) const {
    return runs_[static_cast<size_t>(e.run)].Headers.at(e.column);
}

QString LogChartLists::entryText(int32_t run, int32_t column) const {
    const ChartRun& r = runs_[static_cast<size_t>(run)];
    const QString& header = r.Headers.at(column);
    QString text = MultipleRuns() ? r.Name + QStringLiteral(": ") + header : header;
    // A caption's later columns (the ignition ECU's "RPM" after the fuel
    // ECU's) are told apart by their place among the columns of that caption.
    const qsizetype same = std::count(r.Headers.begin(), r.Headers.begin() + column, header);
    if (same > 0) text += QStringLiteral(" (") + Num_Format(static_cast<double>(same + 1), QStringLiteral("0")) + u')';
    return text;
}

int32_t LogChartLists::FindColumn(int32_t run, const QString& header) const {
    if (run < 0 || run >= static_cast<int32_t>(runs_.size())) return -1;
    return static_cast<int32_t>(runs_[static_cast<size_t>(run)].Headers.indexOf(header));
}

// Compares the run and column pair, not the caption, so plotting one "RPM" column leaves a second
// one available.
bool LogChartLists::isPlotted(int32_t run, int32_t column) const {
    return std::any_of(plotted_.begin(), plotted_.end(),
                       [&](const ChartEntry& e) { return e.run == run && e.column == column; });
}

void LogChartLists::fillXAxisList() {
    xItems_.clear();
    xIndex_ = -1;
    for (const QString& candidate : {kTime, kRPM}) {
        const bool everyRun = std::all_of(runs_.begin(), runs_.end(),
                                          [&](const ChartRun& r) { return r.Headers.contains(candidate); });
        // One run without the caption rules it out for all, so plot finds an X column in whichever
        // run an entry belongs to.
        if (everyRun) xItems_ << candidate;
    }
}

void LogChartLists::fillAvailableList() {
    available_.clear();
    availableSel_ = -1;
    const QString x = XText();
    int32_t number = 1;
    for (int32_t run = 0; run < static_cast<int32_t>(runs_.size()); ++run) {
        const QStringList& headers = runs_[static_cast<size_t>(run)].Headers;
        // The number advances for skipped columns too, so it depends only on the runs. If the
        // first run has 3 columns, column 0 of the second is number 4, whatever is plotted.
        // RemoveSeries relies on this to find an entry's place.
        for (int32_t c = 0; c < headers.size(); ++c, ++number) {
            if (isPlotted(run, c) || (xIndex_ >= 0 && headers.at(c) == x)) continue;
            available_.push_back({entryText(run, c), number, run, c});
        }
    }
}

void LogChartLists::loadDefaultXAxis() {
    const QString stored = Services().settings->GetSetting(kSection, kDefaultX, QString());
    int32_t index = stored.isEmpty() ? -1 : static_cast<int32_t>(xItems_.indexOf(stored));
    if (index < 0) index = static_cast<int32_t>(xItems_.indexOf(kTime));
    if (index < 0) index = static_cast<int32_t>(xItems_.indexOf(kRPM));
    // ChooseX also saves the choice, so a fallback to time or RPM replaces the stored variable.
    if (index >= 0) ChooseX(index);
    loadDefaultPlotVars();
}

void LogChartLists::loadDefaultPlotVars() {
    // AddSeries takes an entry off the list only when an X variable is chosen. Without this return
    // the loop below would stay on the same entry forever.
    if (xIndex_ < 0) return;
    QStringList stored;
    for (int32_t n = 1; n <= LOGCHART_DEFAULT_PLOT_VARS; ++n) {
        const QString v = Services().settings->GetSetting(kSection, plotKey(n), QString());
        if (!v.isEmpty()) stored << v;
    }
    if (stored.isEmpty()) return;
    // Every run's entry of a stored caption, in the order of the list.
    size_t i = 0;
    while (i < available_.size()) {
        if (stored.contains(Header(available_[i]))) {
            availableSel_ = static_cast<int32_t>(i);
            AddSeries();  // the next entry moves to position i
        } else {
            ++i;
        }
    }
}

void LogChartLists::ChooseX(int32_t index) {
    if (index < 0 || index >= xItems_.size()) return;
    xIndex_ = index;
    const QString x = XText();
    // The entries of the X variable itself leave the plot; the logged
    // variables are listed afterwards, so what leaves the plot is offered
    // again unless it is the X variable.
    const ChartEntry* selected = plottedSel_ >= 0 ? &plotted_[static_cast<size_t>(plottedSel_)] : nullptr;
    // The pair is copied out before the erase, which can move or destroy the entry the pointer
    // refers to. The pair -1, -1 matches no entry, so nothing is selected afterwards if nothing
    // was before.
    const std::pair<int32_t, int32_t> keep = selected ? std::pair{selected->run, selected->column} : std::pair{-1, -1};
    std::erase_if(plotted_, [&](const ChartEntry& e) { return Header(e) == x; });
    plottedSel_ = -1;
    for (size_t k = 0; k < plotted_.size(); ++k)
        if (plotted_[k].run == keep.first && plotted_[k].column == keep.second) plottedSel_ = static_cast<int32_t>(k);
    fillAvailableList();
    target_.ClearChart();
    // The chart was emptied, so the remaining entries are drawn again in list order, which keeps
    // series positions equal to indexes in plotted_.
    for (const ChartEntry& e : plotted_) plot(e);
    Services().settings->SaveSetting(kSection, kDefaultX, x);
}

void LogChartLists::SelectAvailable(int32_t index) {
    availableSel_ = index >= 0 && index < static_cast<int32_t>(available_.size()) ? index : -1;
}

void LogChartLists::SelectPlotted(int32_t index) {
    plottedSel_ = index >= 0 && index < static_cast<int32_t>(plotted_.size()) ? index : -1;
}

void LogChartLists::plot(const ChartEntry& e) {
    const ChartRun& run = runs_[static_cast<size_t>(e.run)];
    // Entries are plotted only while an X variable every run holds is chosen.
    const int32_t xColumn = FindColumn(e.run, XText());
    if (xColumn < 0) return;
    target_.PlotSeries(e.text, XText(), run.Values[static_cast<size_t>(xColumn)], run.Values[static_cast<size_t>(e.column)]);
}

void LogChartLists::AddSeries() {
    if (availableSel_ < 0) return;
    if (xIndex_ < 0) {
        Misc_MsgBox(NoXText());
        return;
    }
    const auto i = static_cast<size_t>(availableSel_);
    // A copy, because the erase below removes the original from the list.
    const ChartEntry e = available_[i];
    plot(e);
    plotted_.push_back(e);
    plottedSel_ = static_cast<int32_t>(plotted_.size()) - 1;
    available_.erase(available_.begin() + static_cast<std::ptrdiff_t>(i));
    // The selection stays at the same position, now the following entry, so repeated calls work
    // down the list. Taking the last of three, index 2, gives min(2, 1) = 1.
    availableSel_ = available_.empty() ? -1 : std::min(static_cast<int32_t>(i), static_cast<int32_t>(available_.size()) - 1);
}

void LogChartLists::RemoveSeries() {
    if (plottedSel_ < 0) return;
    const auto k = static_cast<size_t>(plottedSel_);
    const ChartEntry e = plotted_[k];
    target_.UnplotSeries(plottedSel_);
    // Finds the first entry with a higher running number. Returning number 3 to a list of 1, 2, 5
    // puts it before 5, at index 2. The index is taken before the insert, which invalidates the
    // iterator, and then points at the returned entry.
    const auto at = std::find_if(available_.begin(), available_.end(),
                                 [&](const ChartEntry& a) { return a.itemData > e.itemData; });
    availableSel_ = static_cast<int32_t>(at - available_.begin());
    available_.insert(at, e);
    plotted_.erase(plotted_.begin() + static_cast<std::ptrdiff_t>(k));
    plottedSel_ = plotted_.empty() ? -1 : std::min(static_cast<int32_t>(k), static_cast<int32_t>(plotted_.size()) - 1);
}

void LogChartLists::SaveDefaultPlotVars() const {
    if (plotted_.empty()) return;
    for (int32_t n = 1; n <= LOGCHART_DEFAULT_PLOT_VARS; ++n) {
        const auto k = static_cast<size_t>(n - 1);
        // Unused keys are overwritten with an empty text, which loading skips. With three entries
        // plotted, keys 4 to 8 are emptied, so older choices don't come back.
        Services().settings->SaveSetting(kSection, plotKey(n), k < plotted_.size() ? Header(plotted_[k]) : QString());
    }
}

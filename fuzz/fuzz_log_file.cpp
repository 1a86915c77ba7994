// Feeds arbitrary bytes to the data-log file reader, whole and in pieces,
// and what it loads to the log chart's lists.
//
// The first input byte chooses the piece size (1 to 64 bytes) and the
// decimal separator (bit 7: ","); the rest is the file. Both readings must
// agree cell for cell; a loaded run keeps the reader's limits, reads back
// from its own file with the same columns, and goes through the chart's
// lists: every variable added, every X variable chosen, everything removed.

#include "datalog/log_chart_lists.h"
#include "datalog/log_file_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

class NoChart : public LogChartTarget {
public:
    int32_t series = 0;
    void ClearChart() override { series = 0; }
    void PlotSeries(const QString&, const QString&, std::span<const double> x, std::span<const double> y) override {
        Check(x.size() == y.size());
        ++series;
    }
    void UnplotSeries(int32_t position) override {
        Check(position >= 0 && position < series);
        --series;
    }
};

void Chart(const RunTable& table, QChar sep) {
    if (table.Rows() == 0) return;
    NoChart chart;
    LogChartLists lists({ChartRun::FromTable(QStringLiteral("Run 1*"), table, sep)}, chart);
    lists.Load();
    while (!lists.Available().empty()) {
        const size_t before = lists.Available().size();
        lists.SelectAvailable(0);
        lists.AddSeries();
        if (lists.Available().size() == before) {
            // Nothing to plot against: nothing is plotted.
            Check(lists.XItems().empty() && chart.series == 0);
            break;
        }
    }
    for (int32_t x = 0; x < lists.XItems().size(); ++x) lists.ChooseX(x);
    Check(chart.series == static_cast<int32_t>(lists.Plotted().size()));
    while (!lists.Plotted().empty()) {
        lists.SelectPlotted(static_cast<int32_t>(lists.Plotted().size()) - 1);
        lists.RemoveSeries();
    }
    Check(chart.series == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = 1 + (data[0] & 0x3F);
    const QChar sep = (data[0] & 0x80) ? QChar(u',') : QChar(u'.');
    const char* file = reinterpret_cast<const char*>(data + 1);
    const auto n = static_cast<qsizetype>(size - 1);

    const LogFileContent whole = DataLog_ParseLogFile(file, n, sep);
    LogFileReader reader(sep);
    for (qsizetype at = 0; at < n; at += static_cast<qsizetype>(piece))
        if (!reader.Feed(file + at, std::min(static_cast<qsizetype>(piece), n - at))) break;
    const LogFileContent pieces = reader.Finish();

    Check(whole.outcome == pieces.outcome);
    Check(whole.reason == pieces.reason);
    Check(whole.moreRows == pieces.moreRows);
    Check(whole.table.Header() == pieces.table.Header());
    Check(whole.table.Rows() == pieces.table.Rows());
    for (int32_t r = 0; r < whole.table.Rows(); ++r)
        for (int32_t c = 0; c < whole.table.Cols(); ++c) Check(whole.table.Text(r, c, sep) == pieces.table.Text(r, c, sep));

    Check(whole.table.Rows() <= DATALOG_MAX_ROWS);
    Check(whole.table.Cols() <= DATALOG_FILE_MAX_COLUMNS);
    if (whole.outcome != LogFileContent::Outcome::Loaded) {
        Check(whole.table.Cols() == 0);
        return 0;
    }
    Check(whole.table.Cols() >= 1);
    const QByteArray again = DataLog_FileBytes(whole.table, sep);
    // (A header whose first caption reads as the UTF-8 mark is read back as that mark.)
    if (!again.startsWith("\xEF\xBB\xBF")) {
        const LogFileContent back = DataLog_ParseLogFile(again.constData(), again.size(), sep);
        Check(back.outcome == LogFileContent::Outcome::Loaded);
        Check(back.table.Cols() == whole.table.Cols());
    }
    Chart(whole.table, sep);
    return 0;
}

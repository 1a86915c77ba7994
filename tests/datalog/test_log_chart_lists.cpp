// The log chart's lists without a window: which X variables are offered,
// which variables are listed and plotted after each action of the user, what
// each series is plotted from, the messages, and the settings of section
// "Chart" read on opening and written on X changes and on closing.

#include "datalog_fixture.h"

#include "datalog/log_chart_lists.h"

#include <map>

namespace {

// The chart as the lists drew it: one line per series, "label: y from run
// r column c, x from column k", taken from the values (record 0 of column c
// of run r holds r * 10000 + c * 100).
class RecordingChart : public LogChartTarget {
public:
    // What one PlotSeries call handed over, kept as values so that a test can look at it after the
    // lists have gone on to other actions.
    struct Series {
        QString label, xTitle;
        std::vector<double> x, y;
    };
    // In the order of the PlotSeries calls. The index is also the position that UnplotSeries is
    // given, so nothing here may sort or merge the entries.
    std::vector<Series> series;
    int clears = 0;

    void ClearChart() override {
        // A scenario that reopens the chart hands the same recorder to a second set of lists.
        // Series left from the first would still be here and would show up in Described.
        series.clear();
        ++clears;
    }
    void PlotSeries(const QString& label, const QString& xTitle, std::span<const double> x,
                    std::span<const double> y) override {
        // The spans are only views of the caller's numbers, so both are copied into vectors.
        // Keeping the spans would tie the later checks to the lifetime of that data.
        series.push_back({label, xTitle, {x.begin(), x.end()}, {y.begin(), y.end()}});
    }
    // The position must be that of a series still in the recorder. Erasing moves the later series
    // down by one, so the caller's positions have to close up in the same way.
    void UnplotSeries(int32_t position) override { series.erase(series.begin() + position); }

    QStringList Described() const {
        QStringList out;
        for (const Series& s : series) {
            // The first record is enough to identify a column, because MakeRun adds 0 for record
            // 0. With at(), a series without records throws instead of giving a wrong description.
            const int y0 = static_cast<int>(s.y.at(0)), x0 = static_cast<int>(s.x.at(0));
            // Undoes MakeRun's numbering: y starting at 20200 and x at 20100 give 20200 / 10000 =
            // run 2, 20200 % 10000 / 100 = column 2 and, for x, column 1. The run is taken from y
            // alone. Columns must stay below 100, as column 100 would add 10000 and read as the
            // next run.
            out << QStringLiteral("%1: run %2 col %3 vs col %4").arg(s.label).arg(y0 / 10000).arg(y0 % 10000 / 100).arg(x0 % 10000 / 100);
        }
        return out;
    }
};

// A run of `records` records whose column c holds run * 10000 + c * 100 + i.
ChartRun MakeRun(int run, const QString& caption, const QStringList& headers, int records = 3) {
    // The number and the caption are independent: the number goes into the values and the caption
    // into Name. A run made as number 1 with the caption "Run 3" is therefore described as "Run 3:
    // RPM: run 1 ...".
    ChartRun r;
    r.Name = caption;
    r.Headers = headers;
    for (int c = 0; c < headers.size(); ++c) {
        std::vector<double> v;
        // With fewer than 100 records, no value of one column equals one of the next: column 1 of
        // run 1 holds 10100, 10101, 10102 and column 2 starts at 10200.
        for (int i = 0; i < records; ++i) v.push_back(run * 10000 + c * 100 + i);
        r.Values.push_back(v);
    }
    return r;
}

// Reduces entries to their texts, in list order, so that a whole list can be compared at once and
// a mismatch prints readable names.
QStringList Texts(const std::vector<ChartEntry>& entries) {
    QStringList out;
    for (const ChartEntry& e : entries) out << e.text;
    return out;
}

// T and RPM are the two captions that the lists accept for the X axis. The other two serve as
// plain variables that can be plotted but are never offered as X.
const QString T = QStringLiteral("Time [s]");
const QString RPM = QStringLiteral("RPM");
const QString AF = QStringLiteral("A/F ratio");
const QString MAP = QStringLiteral("MAP [kPa]");

// The scenarios fill this by position, not by field name, so the order of the fields is part of
// every table row. A field put in between would shift the values after it.
struct Scenario {
    const char* what;
    std::vector<ChartRun> runs;
    // Keys and values of section "Chart", saved before the lists are loaded, as if an earlier
    // chart had left them.
    std::map<QString, QString> storedBefore;
    // "add:<text>", "remove:<text>", "x:<text>", "close", "reopen" (closes, then a new
    // chart of the same runs)
    std::vector<QString> actions;
    // From here on the fields are what is expected once the last action is done; nothing is
    // compared between actions.
    QStringList xItems;
    QString x;
    QStringList available;
    QStringList plotted;
    // In the wording of RecordingChart::Described. It is compared in order, so it also shows that
    // series and plotted entries stay in step.
    QStringList series;
    QStringList messages;
    std::map<QString, QString> storedAfter;  // "" for a key that must not be stored
};

class LogChartListsTest : public DataLogTest {
protected:
    void Play(const Scenario& s) {
        SCOPED_TRACE(s.what);
        // All scenarios of a test share these services. Without clearing them, settings stored by
        // one scenario would choose the X variable or plot series in the next, and its messages
        // would be counted again.
        services.settings.Clear();
        services.prompter.Clear();
        for (const auto& [k, v] : s.storedBefore) services.settings.SaveSetting("Chart", k, v);
        // Declared before the lists that draw into it, so it is destroyed after them. The lists
        // sit behind a pointer because "reopen" replaces them while the chart stays.
        RecordingChart chart;
        auto lists = std::make_unique<LogChartLists>(s.runs, chart);
        lists->Load();
        for (const QString& action : s.actions) {
            const QString verb = action.section(u':', 0, 0);
            // Takes everything after the first colon, since entry texts contain colons themselves:
            // "add:Run 1: RPM" gives the verb "add" and the text "Run 1: RPM". An action without a
            // colon gives an empty text.
            const QString arg = action.section(u':', 1);
            // Finds an entry by its exact text. An unknown text fails the test but lets it run on
            // with -1, the index that stands for no selection. Both returns must have the same
            // type, as the lambda's type is deduced from them.
            const auto find = [&](const std::vector<ChartEntry>& entries) {
                for (size_t i = 0; i < entries.size(); ++i)
                    if (entries[i].text == arg) return static_cast<int32_t>(i);
                ADD_FAILURE() << "no entry " << action.toStdString();
                return -1;
            };
            if (verb == "add") {
                // The position is looked up anew for each action, because every add, removal or X
                // change can move the entries. AddSeries takes no argument and works on the entry
                // selected here.
                lists->SelectAvailable(find(lists->Available()));
                lists->AddSeries();
            } else if (verb == "remove") {
                lists->SelectPlotted(find(lists->Plotted()));
                lists->RemoveSeries();
            } else if (verb == "x") {
                lists->ChooseX(static_cast<int32_t>(lists->XItems().indexOf(arg)));
            } else if (verb == "close") {
                // Closing is only the saving of the settings. The lists stay alive, so the checks
                // below can still read them.
                lists->SaveDefaultPlotVars();
            } else if (verb == "reopen") {
                // Saving has to come first: Load of the new lists reads back what the old ones
                // stored, which is what a reopening scenario is about.
                lists->SaveDefaultPlotVars();
                lists = std::make_unique<LogChartLists>(s.runs, chart);
                lists->Load();
            }
        }
        // These are EXPECT checks, so one run reports every list that differs, and the trace set
        // at the top names the scenario.
        EXPECT_EQ(lists->XItems(), s.xItems);
        EXPECT_EQ(lists->XText(), s.x);
        EXPECT_EQ(Texts(lists->Available()), s.available);
        EXPECT_EQ(Texts(lists->Plotted()), s.plotted);
        EXPECT_EQ(chart.Described(), s.series);
        EXPECT_EQ(services.prompter.Texts(), s.messages);
        for (const auto& [k, v] : s.storedAfter) {
            // A null QString() expects the key to be absent, while "" is not null and expects a
            // key stored with an empty value. The next check cannot tell the two apart, because
            // QString compares null and empty as equal. Keys that a scenario does not name are not
            // checked.
            EXPECT_EQ(services.settings.Has("Chart", k), !v.isNull()) << k.toStdString();
            EXPECT_EQ(services.settings.Value("Chart", k), v) << k.toStdString();
        }
    }
};

// A variable is offered for X only if every run has it: runs with {T, RPM} and {T, AF} offer T
// alone. When X changes to RPM, the RPM entries leave the plot and the remaining series are drawn
// again from their own run, so "Run 2: A/F ratio" goes from "vs col 0" to "vs col 1".
TEST_F(LogChartListsTest, WhatIsOfferedAndPlotted) {
    // The places in this list are the column numbers in the expected series: T is column 0, RPM 1
    // and AF 2.
    const QStringList oneRun{T, RPM, AF};
    const Scenario scenarios[] = {
        {"one run with Time and RPM: both offered, Time chosen, bare captions",
         {MakeRun(1, "Run 1", oneRun)}, {}, {}, {T, RPM}, T, {RPM, AF}, {}, {}, {},
         {{"DefaultXAxisVariable", T}}},
        {"two runs of which one has RPM: only Time offered",
         {MakeRun(1, "Run 1", {T, RPM}), MakeRun(2, "Run 2", {T, AF})}, {}, {}, {T}, T,
         {"Run 1: RPM", "Run 2: A/F ratio"}, {}, {}, {}, {}},
        {"RPM in every run, Time not: RPM offered",
         {MakeRun(1, "Run 1", {T, RPM}), MakeRun(2, "Run 2", {RPM, MAP})}, {}, {}, {RPM}, RPM,
         {"Run 1: Time [s]", "Run 2: MAP [kPa]"}, {}, {}, {}, {}},
        {"no X variable: nothing chosen, every variable offered, an add plots nothing and says why",
         {MakeRun(1, "Run 1", {"A", "B"})}, {}, {"add:B"}, {}, "", {"A", "B"}, {}, {},
         {"This run has no column to plot against (Time [s] or RPM)."}, {{"DefaultXAxisVariable", QString()}}},
        {"no X variable common to two runs: the stored variables are not plotted, an add says why",
         {MakeRun(1, "Run 1", {T, AF}), MakeRun(2, "Run 2", {RPM, AF})}, {{"DefaultPlotVariable1", AF}},
         {"add:Run 2: A/F ratio"}, {}, "",
         {"Run 1: Time [s]", "Run 1: A/F ratio", "Run 2: RPM", "Run 2: A/F ratio"}, {}, {},
         {"These runs have no common column to plot against (Time [s] or RPM)."}, {}},
        {"adding plots against the X variable and moves the entry",
         {MakeRun(1, "Run 1", oneRun)}, {}, {"add:A/F ratio", "add:RPM"}, {T, RPM}, T, {}, {AF, RPM},
         {"A/F ratio: run 1 col 2 vs col 0", "RPM: run 1 col 1 vs col 0"}, {}, {}},
        {"choosing RPM as X takes every run's RPM out of the plot and the list, and offers Time again",
         {MakeRun(1, "Run 1", oneRun), MakeRun(2, "Run 2", oneRun)}, {},
         {"add:Run 1: RPM", "add:Run 2: A/F ratio", "add:Run 2: RPM", "x:RPM"}, {T, RPM}, RPM,
         {"Run 1: Time [s]", "Run 1: A/F ratio", "Run 2: Time [s]"}, {"Run 2: A/F ratio"},
         {"Run 2: A/F ratio: run 2 col 2 vs col 1"}, {}, {{"DefaultXAxisVariable", RPM}}},
        {"an X change takes out only the X variable's own entries; what only ends like it stays plotted",
         {MakeRun(1, "Run 1", {T, RPM, "Idle RPM"})}, {}, {"add:Idle RPM", "x:RPM", "x:Time [s]"}, {T, RPM}, T,
         {RPM}, {"Idle RPM"}, {"Idle RPM: run 1 col 2 vs col 0"}, {}, {}},
        {"a removed entry returns to its first place among the logged variables",
         {MakeRun(1, "Run 1", {T, RPM, AF, MAP})}, {}, {"add:MAP [kPa]", "add:RPM", "remove:RPM", "add:A/F ratio", "remove:MAP [kPa]"},
         {T, RPM}, T, {RPM, MAP}, {AF}, {"A/F ratio: run 1 col 2 vs col 0"}, {}, {}},
        {"two columns of one caption are two entries, each plotting its own column",
         {MakeRun(1, "Run 1", {T, RPM, AF, RPM})}, {}, {"add:RPM (2)"}, {T, RPM}, T, {RPM, AF}, {"RPM (2)"},
         {"RPM (2): run 1 col 3 vs col 0"}, {}, {}},
        {"both of them plotted, and as X the leftmost column",
         {MakeRun(1, "Run 1", {T, RPM, AF, RPM})}, {}, {"add:RPM (2)", "add:RPM", "add:A/F ratio", "x:RPM"}, {T, RPM}, RPM,
         {T}, {AF}, {"A/F ratio: run 1 col 2 vs col 1"}, {}, {}},
        {"with several runs the run name comes first",
         {MakeRun(1, "Run 1", {T, RPM, RPM}), MakeRun(2, "Run 2", {T, RPM})}, {}, {"add:Run 1: RPM (2)"}, {T, RPM}, T,
         {"Run 1: RPM", "Run 2: RPM"}, {"Run 1: RPM (2)"}, {"Run 1: RPM (2): run 1 col 2 vs col 0"}, {}, {}},
        {"the run name loses its unsaved marker",
         {MakeRun(1, "Run 3", {T, RPM}), MakeRun(2, "log.txt", {T, RPM})}, {}, {"add:Run 3: RPM"}, {T, RPM}, T,
         {"log.txt: RPM"}, {"Run 3: RPM"}, {"Run 3: RPM: run 1 col 1 vs col 0"}, {}, {}},
    };
    for (const Scenario& s : scenarios) Play(s);
}

// Saving and loading use different orders: closing stores the variables in the order they were
// plotted, opening plots them in the order of the available list. Closing with fewer than eight
// plotted empties the remaining keys, but with none plotted it leaves the stored ones as they
// were.
TEST_F(LogChartListsTest, TheSettingsOfTheNextChart) {
    QStringList many{T};
    // T takes column 0, so Vn is column n. V10 still decodes properly: its first value is 10000 +
    // 1000 = 11000, which gives run 1 and column 10.
    for (int i = 1; i <= 10; ++i) many << QStringLiteral("V%1").arg(i);
    // Serves both as the result expected from closing and as the stored input of later scenarios.
    // V3 stands first on purpose: it shows that the plotting order is stored and that opening does
    // not follow it.
    const std::map<QString, QString> eight{{"DefaultPlotVariable1", "V3"}, {"DefaultPlotVariable2", "V1"},
                                           {"DefaultPlotVariable3", "V2"}, {"DefaultPlotVariable4", "V4"},
                                           {"DefaultPlotVariable5", "V5"}, {"DefaultPlotVariable6", "V6"},
                                           {"DefaultPlotVariable7", "V7"}, {"DefaultPlotVariable8", "V8"}};
    const Scenario scenarios[] = {
        {"the stored X variable is chosen", {MakeRun(1, "Run 1", {T, RPM, AF})}, {{"DefaultXAxisVariable", RPM}}, {},
         {T, RPM}, RPM, {T, AF}, {}, {}, {}, {}},
        {"a stored X variable that is not offered gives Time", {MakeRun(1, "Run 1", {T, RPM})},
         {{"DefaultXAxisVariable", MAP}}, {}, {T, RPM}, T, {RPM}, {}, {}, {}, {{"DefaultXAxisVariable", T}}},
        {"closing with more than eight plotted stores the first eight",
         {MakeRun(1, "Run 1", many)}, {},
         {"add:V3", "add:V1", "add:V2", "add:V4", "add:V5", "add:V6", "add:V7", "add:V8", "add:V9", "add:V10", "close"},
         {T}, T, {}, {"V3", "V1", "V2", "V4", "V5", "V6", "V7", "V8", "V9", "V10"},
         {"V3: run 1 col 3 vs col 0", "V1: run 1 col 1 vs col 0", "V2: run 1 col 2 vs col 0", "V4: run 1 col 4 vs col 0",
          "V5: run 1 col 5 vs col 0", "V6: run 1 col 6 vs col 0", "V7: run 1 col 7 vs col 0", "V8: run 1 col 8 vs col 0",
          "V9: run 1 col 9 vs col 0", "V10: run 1 col 10 vs col 0"},
         {}, eight},
        {"the stored variables are plotted on opening, in the order of the list",
         {MakeRun(1, "Run 1", many)}, eight, {}, {T}, T, {"V9", "V10"}, {"V1", "V2", "V3", "V4", "V5", "V6", "V7", "V8"},
         {"V1: run 1 col 1 vs col 0", "V2: run 1 col 2 vs col 0", "V3: run 1 col 3 vs col 0", "V4: run 1 col 4 vs col 0",
          "V5: run 1 col 5 vs col 0", "V6: run 1 col 6 vs col 0", "V7: run 1 col 7 vs col 0", "V8: run 1 col 8 vs col 0"},
         {}, {}},
        {"fewer plotted: the other keys are emptied", {MakeRun(1, "Run 1", {T, RPM, AF})}, eight, {"add:RPM", "close"},
         {T, RPM}, T, {AF}, {RPM}, {"RPM: run 1 col 1 vs col 0"}, {},
         {{"DefaultPlotVariable1", RPM}, {"DefaultPlotVariable2", ""}, {"DefaultPlotVariable8", ""}}},
        {"closing with none plotted keeps the stored ones", {MakeRun(1, "Run 1", {T, AF})},
         {{"DefaultPlotVariable1", RPM}}, {"close"}, {T}, T, {AF}, {}, {}, {},
         {{"DefaultPlotVariable1", RPM}, {"DefaultPlotVariable2", QString()}}},
        {"a stored caption plots only entries of exactly that caption",
         {MakeRun(1, "Run 1", {T, RPM, "Idle RPM", AF})}, {{"DefaultPlotVariable1", RPM}, {"DefaultPlotVariable2", "ratio"}}, {},
         {T, RPM}, T, {"Idle RPM", AF}, {RPM}, {"RPM: run 1 col 1 vs col 0"}, {}, {}},
        {"a stored caption plots every column of it",
         {MakeRun(1, "Run 1", {T, RPM, AF, RPM})}, {{"DefaultPlotVariable1", RPM}}, {"close"}, {T, RPM}, T, {AF},
         {RPM, "RPM (2)"}, {"RPM: run 1 col 1 vs col 0", "RPM (2): run 1 col 3 vs col 0"}, {},
         {{"DefaultPlotVariable1", RPM}, {"DefaultPlotVariable2", RPM}}},
        {"the X variable is not plotted from the stored ones", {MakeRun(1, "Run 1", {T, RPM, AF})},
         {{"DefaultXAxisVariable", RPM}, {"DefaultPlotVariable1", RPM}, {"DefaultPlotVariable2", AF}}, {}, {T, RPM}, RPM,
         {T}, {AF}, {"A/F ratio: run 1 col 2 vs col 1"}, {}, {}},
        {"with two runs the first run's A/F ratio is stored bare and plots every run's next time",
         {MakeRun(1, "Run 1", {T, AF}), MakeRun(2, "Run 2", {T, AF})}, {}, {"add:Run 1: A/F ratio", "reopen"}, {T}, T, {},
         {"Run 1: A/F ratio", "Run 2: A/F ratio"},
         {"Run 1: A/F ratio: run 1 col 1 vs col 0", "Run 2: A/F ratio: run 2 col 1 vs col 0"}, {},
         {{"DefaultPlotVariable1", AF}, {"DefaultPlotVariable2", ""}}},
    };
    for (const Scenario& s : scenarios) Play(s);
}

TEST_F(LogChartListsTest, RunsOfDifferentLengthsKeepTheirOwnRecords) {
    RecordingChart chart;
    // The vector of runs is a temporary that ends with this statement, so Load and the adds below
    // rely on the lists holding the runs themselves.
    LogChartLists lists({MakeRun(1, "Run 1", {T, AF}, 3), MakeRun(2, "Run 2", {T, AF}, 5)}, chart);
    lists.Load();
    // T is the X variable and not in this list, so position 0 is the A/F ratio of the first run
    // and the second run's follows it.
    lists.SelectAvailable(0);
    lists.AddSeries();
    lists.AddSeries();  // the next entry is selected after an add
    // Stops the test here if a series is missing, because the next lines index both.
    ASSERT_EQ(chart.series.size(), 2u);
    EXPECT_EQ(chart.series[0].y, (std::vector<double>{10100, 10101, 10102}));
    // The second series has five X values starting at 20000, so they come from run 2's own Time
    // column and are not cut to the three records of run 1.
    EXPECT_EQ(chart.series[1].x, (std::vector<double>{20000, 20001, 20002, 20003, 20004}));
    EXPECT_EQ(chart.series[1].xTitle, T);
    EXPECT_EQ(lists.Caption(), "Data log plot for Run 1, Run 2");
    // Nothing selected: the buttons do nothing.
    EXPECT_EQ(lists.AvailableSelected(), -1);
    lists.AddSeries();
    // Makes sure that no plotted entry is selected, whatever the adds left behind, so RemoveSeries
    // has nothing to work on. The count of 2 at the end covers both buttons.
    lists.SelectPlotted(-1);
    lists.RemoveSeries();
    EXPECT_EQ(chart.series.size(), 2u);
}

TEST_F(LogChartListsTest, TheRunsOfTheSelectedTabAsNumbers) {
    // The same vector goes through all three loads. The two that fail must leave no run in it, as
    // the size is expected to be 1 after the third.
    std::vector<ChartRun> runs;
    EXPECT_FALSE(LogChart_LoadRuns(runs));
    EXPECT_EQ(services.prompter.Texts(), QStringList{"No data logs selected to plot"});

    services.prompter.Clear();
    // Headers without a single record: a run exists, yet loading fails with a message different
    // from the one for no run at all.
    RunWith({T, RPM}, {});
    EXPECT_FALSE(LogChart_LoadRuns(runs));
    EXPECT_EQ(services.prompter.Texts(), QStringList{"Data log contains no data to plot"});

    services.prompter.Clear();
    RunWith({T, RPM, "Note"}, {{"0.05", "800", "n/a"}, {"0.10", "", "1e3"}, {"0.15", " 7 ", "-"}});
    ASSERT_TRUE(LogChart_LoadRuns(runs));
    EXPECT_TRUE(services.prompter.Texts().isEmpty());
    // Two runs have been made by now, but only the one on the selected tab is loaded.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Name, "Run 2");  // the tab is captioned Run 2*
    EXPECT_EQ(runs[0].Headers, QStringList({T, RPM, "Note"}));
    // The log is given row by row as text, while Values is indexed by column first and record
    // second.
    EXPECT_EQ(runs[0].Values[0], (std::vector<double>{0.05, 0.10, 0.15}));
    // Texts are read as typed numbers; what is none is 0.
    EXPECT_EQ(runs[0].Values[1], (std::vector<double>{800, 0, 7}));
    // Exponents count as numbers, so "1e3" gives 1000, while "n/a" and "-" become 0. A record is
    // never dropped, which keeps every column as long as the Time column.
    EXPECT_EQ(runs[0].Values[2], (std::vector<double>{0, 1000, 0}));
}

}  // namespace

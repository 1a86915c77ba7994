// The runs: opening and closing them (captions, slotOrder, the current run, the
// run number), the unsaved marks, copy, delete rows and trim, and the item
// model the views show.

#include "datalog_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

struct RunState {
    QStringList captions;
    std::vector<int32_t> slotOrder;
    int32_t selected;
    int32_t current;
    int32_t counter;
};

RunState state() {
    RunState s;
    const DataLogRuns& runs = DataLog_Runs();
    for (int32_t t = 0; t < runs.TabCount(); ++t) {
        s.captions << runs.Caption(t);
        s.slotOrder.push_back(runs.SlotOf(t));
    }
    s.selected = runs.SelectedTab();
    s.current = runs.CurrentRun();
    s.counter = runs.RunCounter();
    return s;
}

// "Run 1*|Run 2*" -> list
QStringList split(const char* s) { return QString::fromLatin1(s).split(u'|', Qt::SkipEmptyParts); }

const QStringList kHeader{QStringLiteral("Time [s]"), QStringLiteral("RPM"), QStringLiteral("Inj PW [ms]")};

std::vector<QStringList> rows(std::initializer_list<const char*> lines) {
    std::vector<QStringList> out;
    for (const char* l : lines) out.push_back(QString::fromLatin1(l).split(u' '));
    return out;
}

}  // namespace

using Runs = DataLogTest;

// Sequences of new ("N"), close ("C<tab>"), select ("S<tab>") and
// close-current ("X") steps, with the strip, the slotOrder and the numbers after each.
TEST_F(Runs, OpenAndCloseSequences) {
    const struct {
        const char* step;
        const char* captions;
        std::vector<int32_t> slotOrder;
        int32_t selected;
        int32_t current;
        int32_t counter;
    } steps[] = {
        {"N", "Run 1*", {0}, 0, 0, 1},
        {"N", "Run 1*|Run 2*", {0, 1}, 1, 1, 2},
        {"N", "Run 1*|Run 2*|Run 3*", {0, 1, 2}, 2, 2, 3},
        {"S0", "Run 1*|Run 2*|Run 3*", {0, 1, 2}, 0, 0, 3},
        // Closing a tab before the selected one keeps that run selected.
        {"C1", "Run 1*|Run 3*", {0, 2}, 0, 0, 3},
        // The freed slot 1 is the lowest free one; the number goes on.
        {"N", "Run 1*|Run 3*|Run 4*", {0, 2, 1}, 2, 1, 4},
        // Closing the selected tab selects the first one.
        {"C2", "Run 1*|Run 3*", {0, 2}, 0, 0, 4},
        {"X", "Run 3*", {2}, 0, 2, 4},
        {"X", "", {}, -1, -1, 4},
        {"N", "Run 5*", {0}, 0, 0, 5},
    };
    // Every close asks to save a marked run: the user says No.
    services.prompter.AnswerWhen(QStringLiteral("Save changes"), MsgAnswer::No);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        const QString step = QLatin1String(s.step);
        int32_t tab = -1, slot = -1;
        if (step == u'N') {
            ASSERT_TRUE(DataLog_NewRun(tab, slot));
            EXPECT_EQ(tab, DataLog_Runs().TabCount() - 1);
            EXPECT_EQ(DataLog_CurrentRun(), slot);
        } else if (step.startsWith(u'C')) {
            DataLog_CloseRun(step.mid(1).toInt());
            DataLog_ShowRun();
        } else if (step.startsWith(u'S')) {
            DataLog_SelectTab(step.mid(1).toInt());
        } else {
            DataLog_CloseCurrentRun();
        }
        const RunState st = state();
        EXPECT_EQ(st.captions, split(s.captions));
        EXPECT_EQ(st.slotOrder, s.slotOrder);
        EXPECT_EQ(st.selected, s.selected);
        EXPECT_EQ(st.current, s.current);
        EXPECT_EQ(st.counter, s.counter);
    }
}

// Ten runs open: an eleventh is refused and the counter stays; after a
// close the next run takes the freed slot and the next number.
TEST_F(Runs, TenRunsAtMost) {
    int32_t tab = -1, slot = -1;
    for (int i = 0; i < DATALOG_MAX_RUNS; ++i) ASSERT_TRUE(DataLog_NewRun(tab, slot));
    EXPECT_FALSE(DataLog_NewRun(tab, slot));
    EXPECT_EQ(DataLog_Runs().RunCounter(), 10);
    EXPECT_EQ(DataLog_Runs().TabCount(), 10);
    DataLog_CloseRun(3);
    DataLog_ShowRun();
    ASSERT_TRUE(DataLog_NewRun(tab, slot));
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(tab, 9);
    EXPECT_EQ(DataLog_Runs().Caption(9), QStringLiteral("Run 11*"));
}

// A new run starts empty, its file name cleared, even in a slot a run used before.
TEST_F(Runs, ANewRunStartsEmpty) {
    const int32_t slot = RunWith(kHeader, rows({"0.00 900 2.10"}));
    DataLog_Runs().SetFileName(slot, QStringLiteral("trial.txt"));
    DataLog_Runs().SetCaption(0, QStringLiteral("trial.txt"));
    EXPECT_FALSE(DataLog_HasUnsavedRuns());
    DataLog_CloseRun(0);
    DataLog_ShowRun();
    EXPECT_EQ(DataLog_Runs().Model(slot)->rowCount(), 0);
    EXPECT_EQ(DataLog_Runs().FileName(slot), QString());
    int32_t tab = -1, s = -1;
    DataLog_NewRun(tab, s);
    EXPECT_EQ(s, slot);
    EXPECT_EQ(DataLog_Runs().Model(s)->columnCount(), 0);
    EXPECT_EQ(DataLog_Runs().Model(s)->Table().GridRows(), 0);
}

TEST_F(Runs, UnsavedMarks) {
    EXPECT_FALSE(DataLog_HasUnsavedRuns());
    RunWith(kHeader, rows({"0.00 900 2.10", "0.10 950 0.00"}));
    EXPECT_TRUE(DataLog_HasUnsavedRuns());
    DataLog_Runs().SetCaption(0, QStringLiteral("trial.txt"));  // saved
    EXPECT_FALSE(DataLog_HasUnsavedRuns());
    DataLog_MarkRunModified();
    EXPECT_EQ(DataLog_Runs().Caption(0), QStringLiteral("trial.txt*"));
    DataLog_MarkRunModified();
    EXPECT_EQ(DataLog_Runs().Caption(0), QStringLiteral("trial.txt*"));
    EXPECT_TRUE(DataLog_HasUnsavedRuns());
    // An empty caption (a load's dialog open) is never marked.
    DataLog_Runs().SetCaption(0, QString());
    DataLog_MarkRunModified();
    EXPECT_EQ(DataLog_Runs().Caption(0), QString());
    EXPECT_FALSE(DataLog_HasUnsavedRuns());
}

// Closing a marked run asks; Cancel and a failed save keep it open and
// marked; a saved run closes without a question.
TEST_F(Runs, ClosingAMarkedRunAsksFirst) {
    RunWith(kHeader, rows({"0.00 900 2.10"}));
    services.prompter.QueueAnswer(MsgAnswer::Cancel);
    DataLog_CloseCurrentRun();
    ASSERT_EQ(Captions(), QStringList{QStringLiteral("Run 1*")});
    EXPECT_EQ(services.prompter.Messages().back().text, QStringLiteral("Save changes to data logging run Run 1?"));
    EXPECT_EQ(services.prompter.Messages().back().buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(services.prompter.Messages().back().title, QStringLiteral("Brightmoor"));

    services.prompter.QueueAnswer(MsgAnswer::Yes);  // the save does not happen
    DataLog_CloseCurrentRun();
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Run 1*")});

    DataLog_Runs().SetCaption(0, QStringLiteral("trial.txt"));
    const size_t asked = services.prompter.Messages().size();
    DataLog_CloseCurrentRun();
    EXPECT_TRUE(Captions().isEmpty());
    EXPECT_EQ(services.prompter.Messages().size(), asked);
    EXPECT_EQ(DataLog_CurrentRun(), -1);
    // Without a run nothing happens.
    DataLog_CloseCurrentRun();
    EXPECT_EQ(services.prompter.Messages().size(), asked);
}

// Copy of the whole run, of a block, of one cell and of a header-only run.
TEST_F(Runs, Copy) {
    RunWith(kHeader, rows({"0.00 900 2.10", "0.10 950 0.00", "0.20 1000 3.25"}));
    const struct {
        const char* what;
        GridBlock block;  // row1 < 0: the whole run
        const char* text;
    } cases[] = {
        {"whole run", {-1, 0, 0, 0}, "Time [s]\tRPM\tInj PW [ms]\r\n0.00\t900\t2.10\r\n0.10\t950\t0.00\r\n0.20\t1000\t3.25\r\n"},
        {"block", {2, 1, 3, 2}, "950\t0.00\r\n1000\t3.25\r\n"},
        {"block given extent first", {3, 2, 2, 1}, "950\t0.00\r\n1000\t3.25\r\n"},
        {"one cell", {1, 2, 1, 2}, "2.10\r\n"},
        {"block with the header", {0, 0, 1, 1}, "Time [s]\tRPM\r\n0.00\t900\r\n"},
    };
    for (const auto& c : cases) {
        services.clipboard.SetText(QStringLiteral("old"));
        const int changes = services.progress.BusyChanges();
        if (c.block.row1 < 0) DataLog_CopyRun();
        else DataLog_CopySelection(c.block);
        EXPECT_EQ(services.clipboard.Text(), QLatin1String(c.text)) << c.what;
        // The hourglass on, then off.
        EXPECT_EQ(services.progress.BusyChanges(), changes + 2) << c.what;
        EXPECT_FALSE(services.progress.Busy());
    }

    // A run holding only its header: one line.
    RunWith(kHeader, {});
    DataLog_CopyRun();
    EXPECT_EQ(services.clipboard.Text(), QStringLiteral("Time [s]\tRPM\tInj PW [ms]\r\n"));
    DataLog_CopySelection({0, 0, 0, 0});
    EXPECT_EQ(services.clipboard.Text(), QStringLiteral("Time [s]\r\n"));

    // A run without cells: copy of a selection leaves the clipboard alone,
    // copy of the whole run empties it.
    int32_t tab = -1, slot = -1;
    DataLog_NewRun(tab, slot);
    services.clipboard.SetText(QStringLiteral("old"));
    DataLog_CopySelection({0, 0, 0, 0});
    EXPECT_EQ(services.clipboard.Text(), QStringLiteral("old"));
    DataLog_CopyRun();
    EXPECT_EQ(services.clipboard.Text(), QString());
}

// Delete rows at the first row, the last row and across a selection, with
// the header row in the block, and of every data row.
TEST_F(Runs, DeleteRows) {
    const struct {
        const char* what;
        GridBlock block;
        const char* left;  // the RPM cells left, joined by " "
        int32_t anchor;
        bool marked;
    } cases[] = {
        {"first row", {1, 0, 1, 2}, "2 3 4 5", 1, true},
        {"last row", {5, 1, 5, 1}, "1 2 3 4", 4, true},
        {"across a selection", {2, 0, 4, 2}, "1 5", 2, true},
        {"extent above the anchor", {4, 2, 2, 0}, "1 5", 2, true},
        {"block with the header row", {0, 0, 2, 2}, "3 4 5", 1, true},
        {"only the header row", {0, 0, 0, 2}, "1 2 3 4 5", -1, false},
        {"every data row", {1, 0, 5, 2}, "", 0, true},
        {"beyond the last row", {4, 0, 9, 0}, "1 2 3", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataLog_ResetState();
        const int32_t slot = RunWith(kHeader, rows({"0.0 1 1.00", "0.1 2 1.00", "0.2 3 1.00", "0.3 4 1.00", "0.4 5 1.00"}));
        DataLog_Runs().SetCaption(0, QStringLiteral("trial.txt"));
        EXPECT_EQ(DataLog_DeleteRows(c.block), c.anchor);
        const RunTable& t = DataLog_Runs().Model(slot)->Table();
        QStringList left;
        for (int32_t r = 0; r < t.Rows(); ++r) left << t.Text(r, 1, u'.');
        EXPECT_EQ(left.join(u' '), QLatin1String(c.left));
        EXPECT_EQ(t.Header(), kHeader);
        EXPECT_EQ(DataLog_Runs().Caption(0), c.marked ? QStringLiteral("trial.txt*") : QStringLiteral("trial.txt"));
    }
    // Without a selected run nothing happens.
    DataLog_ResetState();
    EXPECT_EQ(DataLog_DeleteRows({1, 0, 1, 0}), -1);
}

// Trim removes the rows whose pulse width shows 0.00 (or 0,00), adjacent
// ones too, at the first and the last row; it marks the run even when no
// row goes.
TEST_F(Runs, Trim) {
    const struct {
        const char* what;
        std::vector<QStringList> rows;
        const char* left;  // the RPM cells left
    } cases[] = {
        {"first and last rows", rows({"0.0 1 0.00", "0.1 2 1.20", "0.2 3 0.00"}), "2"},
        {"adjacent rows", rows({"0.0 1 1.00", "0.1 2 0.00", "0.2 3 0,00", "0.3 4 0.00", "0.4 5 2.00"}), "1 5"},
        {"other zeros stay", rows({"0.0 1 0", "0.1 2 0.000", "0.2 3 -0.00", "0.3 4 0.01"}), "1 2 3 4"},
        {"every row", rows({"0.0 1 0.00", "0.1 2 0.00"}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataLog_ResetState();
        const int32_t slot = RunWith(kHeader, c.rows);
        DataLog_Runs().SetCaption(0, QStringLiteral("trial.txt"));
        DataLog_TrimRun();
        const RunTable& t = DataLog_Runs().Model(slot)->Table();
        QStringList left;
        for (int32_t r = 0; r < t.Rows(); ++r) left << t.Text(r, 1, u'.');
        EXPECT_EQ(left.join(u' '), QLatin1String(c.left));
        EXPECT_EQ(DataLog_Runs().Caption(0), QStringLiteral("trial.txt*"));
        EXPECT_TRUE(services.prompter.Messages().empty());
    }

    // Without the column: a message, the run unchanged and unmarked.
    DataLog_ResetState();
    const int32_t slot = RunWith({QStringLiteral("Time [s]"), QStringLiteral("inj pw [ms]")}, rows({"0.0 0.00"}));
    DataLog_Runs().SetCaption(0, QStringLiteral("trial.txt"));
    DataLog_TrimRun();
    EXPECT_EQ(services.prompter.Texts(), QStringList{QStringLiteral("Injection pulse width not included in data log")});
    EXPECT_EQ(services.prompter.Messages().back().buttons, MsgButtons::OKOnly);
    EXPECT_EQ(DataLog_Runs().Model(slot)->rowCount(), 1);
    EXPECT_EQ(DataLog_Runs().Caption(0), QStringLiteral("trial.txt"));

    // A header-only run: nothing at all, not even the message.
    services.prompter.Clear();
    DataLog_ResetState();
    RunWith({QStringLiteral("Time [s]")}, {});
    DataLog_TrimRun();
    EXPECT_TRUE(services.prompter.Messages().empty());
    EXPECT_EQ(DataLog_Runs().Caption(0), QStringLiteral("Run 1*"));
}

// The model: rows begun are shown at the commit, in one insertion; the
// views hear of every change (the model tester checks the signals).
TEST_F(Runs, ModelShowsCommittedRowsAndTellsItsViews) {
    LogRunModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.SetHeader(kHeader);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("RPM"));
    for (int i = 0; i < 3; ++i) {
        const int32_t r = model.BeginRow();
        model.Table().SetNumber(r, 0, 0.1 * r, 2);
        model.Table().SetInteger(r, 1, 1000 + r);
    }
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.PendingRows(), 3);
    model.CommitRows();
    EXPECT_EQ(model.rowCount(), 3);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 2);
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QStringLiteral("0.20"));
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("1002"));
    EXPECT_EQ(model.data(model.index(2, 2)).toString(), QString());
    EXPECT_TRUE(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>().testFlag(Qt::AlignRight));
    model.SetCellText(1, 2, QStringLiteral("n/a"));
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("n/a"));
    EXPECT_TRUE(model.data(model.index(1, 2), Qt::TextAlignmentRole).value<Qt::Alignment>().testFlag(Qt::AlignLeft));
    model.RemoveRows(0, 0);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("1001"));
    model.Table().SetText(0, 2, QStringLiteral("0.00"), u'.');
    EXPECT_EQ(model.RemoveRowsWithText(2, {QStringLiteral("0.00")}), 1);
    EXPECT_EQ(model.rowCount(), 1);
    RunTable loaded;
    loaded.SetHeader({QStringLiteral("a")});
    loaded.AppendRow();
    model.SetTable(loaded);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 1);
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

/*
 * Keeps the list of open runs and carries out the commands on the selected one. Each tab holds a
 * slot number that indexes the fixed arrays of tables and file names, so closing a tab shifts tab
 * positions but leaves the other runs' slots alone. A new selection goes through DataLog_SelectTab
 * to DataLog_ShowRun, which copies the selected tab's slot into currentRun_; the commands take
 * their table from there and the caption to mark from selected_.
 */
#include "datalog/datalog_runs.h"

#include "datalog/datalog_file.h"
#include "shared/busy_cursor.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <algorithm>

DataLogRuns::DataLogRuns() {
    // The tables are made once and later only emptied, so Model gives a non-null pointer for each
    // slot in range.
    for (auto& m : models_) m = std::make_unique<LogRunModel>();
}

DataLogRuns::~DataLogRuns() = default;

DataLogRuns& DataLog_Runs() {
    static DataLogRuns runs;
    return runs;
}

int32_t DataLog_CurrentRun() { return DataLog_Runs().CurrentRun(); }

QString DataLogRuns::Caption(int32_t tab) const {
    return tab >= 0 && tab < TabCount() ? tabs_[static_cast<size_t>(tab)].caption : QString();
}

int32_t DataLogRuns::SlotOf(int32_t tab) const {
    return tab >= 0 && tab < TabCount() ? tabs_[static_cast<size_t>(tab)].slot : -1;
}

int32_t DataLogRuns::TabOfSlot(int32_t slot) const {
    for (int32_t t = 0; t < TabCount(); ++t)
        if (tabs_[static_cast<size_t>(t)].slot == slot) return t;
    return -1;
}

LogRunModel* DataLogRuns::Model(int32_t slot) const {
    return slot >= 0 && slot < DATALOG_MAX_RUNS ? models_[static_cast<size_t>(slot)].get() : nullptr;
}

QString DataLogRuns::FileName(int32_t slot) const {
    return slot >= 0 && slot < DATALOG_MAX_RUNS ? fileNames_[static_cast<size_t>(slot)] : QString();
}

void DataLogRuns::SetFileName(int32_t slot, const QString& name) {
    if (slot >= 0 && slot < DATALOG_MAX_RUNS) fileNames_[static_cast<size_t>(slot)] = name;
}

void DataLogRuns::SetCaption(int32_t tab, const QString& caption) {
    if (tab < 0 || tab >= TabCount()) return;
    tabs_[static_cast<size_t>(tab)].caption = caption;
    emit changed();
}

void DataLogRuns::Reset() {
    tabs_.clear();
    for (auto& m : models_) m->Clear();
    for (QString& f : fileNames_) f.clear();
    selected_ = -1;
    currentRun_ = -1;
    runCounter_ = 0;
    emit changed();
}

// ---------------------------------------------------------------- bookkeeping

bool DataLog_NewRun(int32_t& tab, int32_t& slot) {
    DataLogRuns& runs = DataLog_Runs();
    // This check also bounds the search below: with fewer than ten tabs a slot in 0..9 is free.
    // With slots 0, 1 and 3 taken the loop stops at 2.
    if (runs.TabCount() >= DATALOG_MAX_RUNS) return false;
    int32_t free = 0;
    while (runs.SlotInUse(free)) ++free;
    // Closing a run does not lower the counter, so after "Run 1" and "Run 2" the next is "Run 3*"
    // even if one was closed.
    ++runs.runCounter_;
    runs.tabs_.push_back({QStringLiteral("Run ") + Num_Format(runs.runCounter_, QStringLiteral("0")) + u'*', free});
    tab = runs.TabCount() - 1;
    slot = free;
    runs.Model(slot)->Clear();
    runs.fileNames_[static_cast<size_t>(slot)].clear();
    DataLog_SelectTab(tab);
    return true;
}

// Closing tab 0 while tab 2 is selected moves the selection to 1, which is still the same run.
void DataLog_CloseRun(int32_t tab) {
    DataLogRuns& runs = DataLog_Runs();
    if (tab < 0 || tab >= runs.TabCount()) return;
    // Read before the erase, after which this position belongs to the next tab or to none.
    const int32_t slot = runs.SlotOf(tab);
    runs.tabs_.erase(runs.tabs_.begin() + tab);
    runs.Model(slot)->Clear();
    runs.fileNames_[static_cast<size_t>(slot)].clear();
    // The strip always has a selected tab while it has tabs.
    if (runs.selected_ == tab) runs.selected_ = runs.TabCount() > 0 ? 0 : -1;
    else if (runs.selected_ > tab) --runs.selected_;
    // If the shown run was closed, currentRun_ still names its emptied slot during this signal,
    // until DataLog_ShowRun runs.
    emit runs.changed();
}

void DataLog_SelectTab(int32_t tab) {
    DataLogRuns& runs = DataLog_Runs();
    // A position without a tab clears the selection; the current run then becomes -1 and
    // CurrentModel null.
    runs.selected_ = tab >= 0 && tab < runs.TabCount() ? tab : -1;
    DataLog_ShowRun();
}

void DataLog_ShowRun() {
    DataLogRuns& runs = DataLog_Runs();
    runs.currentRun_ = runs.SlotOf(runs.selected_);
    emit runs.changed();
}

bool DataLog_HasUnsavedRuns() {
    const DataLogRuns& runs = DataLog_Runs();
    for (int32_t t = 0; t < runs.TabCount(); ++t)
        if (runs.Caption(t).endsWith(u'*')) return true;
    return false;
}

void DataLog_MarkRunModified() {
    DataLogRuns& runs = DataLog_Runs();
    const QString caption = runs.Caption(runs.selected_);
    // The empty caption also covers the case of no selected tab.
    if (caption.isEmpty() || caption.endsWith(u'*')) return;
    runs.SetCaption(runs.selected_, caption + u'*');
}

// ---------------------------------------------------------------- run commands

namespace {

void putOnClipboard(const QString& text) {
    // The text replaces what the clipboard held, in one call however large.
    Services().clipboard->SetText(text);
}

}  // namespace

void DataLog_CopyRun() {
    const LogRunModel* model = DataLog_Runs().CurrentModel();
    if (!model) return;
    BusyCursor busy;
    putOnClipboard(model->Table().AllText(model->Separator()));
}

void DataLog_CopySelection(const GridBlock& block) {
    const LogRunModel* model = DataLog_Runs().CurrentModel();
    if (!model || model->Table().GridRows() == 0 || model->Table().Cols() == 0) return;
    // The block's corners may come in either order: rows 5 to 2 are passed on as 2 to 5.
    const GridBlock b{std::min(block.row1, block.row2), std::min(block.col1, block.col2), std::max(block.row1, block.row2),
                      std::max(block.col1, block.col2)};
    BusyCursor busy;
    putOnClipboard(model->Table().GridText(b, model->Separator()));
}

int32_t DataLog_DeleteRows(const GridBlock& block) {
    DataLogRuns& runs = DataLog_Runs();
    LogRunModel* model = runs.CurrentModel();
    if (runs.SelectedTab() < 0 || !model) return -1;
    // Grid row 0 is the header, while RemoveRows counts data rows from 0. A block over grid rows 0
    // to 3 is cut to 1..3 and removes data rows 0..2.
    const int32_t first = std::max(std::min(block.row1, block.row2), 1);
    const int32_t last = std::min(std::max(block.row1, block.row2), model->Table().GridRows() - 1);
    if (last < first) return -1;
    {
        BusyCursor busy;
        model->RemoveRows(first - 1, last - 1);
    }
    DataLog_MarkRunModified();
    // The rows below move up to first, unless the tail was removed: deleting rows 4 and 5 of a
    // six-row grid leaves four, so the result is 3.
    return std::min(first, model->Table().GridRows() - 1);
}

void DataLog_TrimRun() {
    DataLogRuns& runs = DataLog_Runs();
    LogRunModel* model = runs.CurrentModel();
    if (runs.SelectedTab() < 0 || !model || model->Table().GridRows() < 2) return;
    const int32_t column = static_cast<int32_t>(model->Table().Header().indexOf(QString::fromUtf16(DATALOG_INJPW_CAPTION)));
    if (column < 0) {
        Misc_MsgBox(QStringLiteral("Injection pulse width not included in data log"));
        return;
    }
    {
        BusyCursor busy;
        // Cells are matched as text, so both decimal separators have to be listed.
        model->RemoveRowsWithText(column, {QStringLiteral("0.00"), QStringLiteral("0,00")});
    }
    DataLog_MarkRunModified();
}

void DataLog_CloseCurrentRun() {
    DataLogRuns& runs = DataLog_Runs();
    const int32_t tab = runs.SelectedTab();
    if (tab < 0) return;
    QString name = runs.Caption(tab);
    if (name.endsWith(u'*')) {
        name.chop(1);
        const MsgAnswer a =
            Misc_MsgBox(QStringLiteral("Save changes to data logging run ") + name + u'?', MsgButtons::YesNoCancel);
        if (a == MsgAnswer::Cancel) return;
        // Answering No closes without saving; a cancel in either dialog keeps the run open.
        if (a == MsgAnswer::Yes && DataLog_SaveRun() == MsgAnswer::Cancel) return;
    }
    DataLog_CloseRun(runs.SelectedTab());
    // Brings currentRun_ back in line with the tabs after the close.
    DataLog_SelectTab(runs.TabCount() > 0 ? 0 : -1);
}

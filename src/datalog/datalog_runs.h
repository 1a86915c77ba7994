#pragma once
// The open runs of the data logger: up to ten, each a table (LogRunModel) in
// one of ten slots, shown behind a strip of run tabs. The selected tab
// decides which run is shown and which run the run commands act on
// (DataLog_CurrentRun); recording and loading create runs, the commands
// copy, delete and trim rows, and a caption ending in "*" marks a run with
// unsaved changes, which the main window asks about at shut-down.
//
// Tab positions count from 0 here (the strip's index). The state is the
// module's, one for the program (DataLog_Runs()); the data-logging page
// mirrors it and hears of every change through `changed`.

#include "datalog/log_run_model.h"
#include "datalog/run_table.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr int32_t DATALOG_MAX_RUNS = 10;
// The column the trim looks for.
inline constexpr char16_t DATALOG_INJPW_CAPTION[] = u"Inj PW [ms]";

class DataLogRuns : public QObject {
    Q_OBJECT
public:
    DataLogRuns();
    ~DataLogRuns() override;

    int32_t TabCount() const { return static_cast<int32_t>(tabs_.size()); }
    QString Caption(int32_t tab) const;
    // The slot of a tab's run; -1 for a position without a tab.
    int32_t SlotOf(int32_t tab) const;
    // The tab that shows a slot's run; -1 when the slot is free.
    int32_t TabOfSlot(int32_t slot) const;
    // -1 when no tab is selected.
    int32_t SelectedTab() const { return selected_; }
    // The slot of the selected tab as DataLog_ShowRun last set it; -1 for none.
    int32_t CurrentRun() const { return currentRun_; }
    // Runs created since program start (recorded and loaded).
    int32_t RunCounter() const { return runCounter_; }
    bool SlotInUse(int32_t slot) const { return TabOfSlot(slot) >= 0; }

    // The table of slot 0..9 (always there; empty while the slot is free).
    LogRunModel* Model(int32_t slot) const;
    // The table of the current run; null when none.
    LogRunModel* CurrentModel() const { return Model(currentRun_); }

    // The base name of the file a run was last saved to or loaded from.
    QString FileName(int32_t slot) const;
    void SetFileName(int32_t slot, const QString& name);
    // A run's caption (a saved or loaded run's file name, without "*").
    void SetCaption(int32_t tab, const QString& caption);

    // No run open, the counter back to 0 (test fixtures).
    void Reset();

signals:
    // Tabs, captions, the selection or the current run changed.
    void changed();

private:
    friend bool DataLog_NewRun(int32_t& tab, int32_t& slot);
    friend void DataLog_CloseRun(int32_t tab);
    friend void DataLog_SelectTab(int32_t tab);
    friend void DataLog_ShowRun();
    friend void DataLog_MarkRunModified();

    struct RunTab {
        QString caption;
        int32_t slot = -1;
    };
    std::vector<RunTab> tabs_;
    std::array<std::unique_ptr<LogRunModel>, DATALOG_MAX_RUNS> models_;
    std::array<QString, DATALOG_MAX_RUNS> fileNames_;
    int32_t selected_ = -1;
    int32_t currentRun_ = -1;
    int32_t runCounter_ = 0;
};

DataLogRuns& DataLog_Runs();
// The slot of the shown run, -1 when none.
int32_t DataLog_CurrentRun();

// A new run in the lowest free slot, its tab "Run <n>*" appended, selected
// and shown; false (and nothing changed, the counter included) while ten
// runs are open.
bool DataLog_NewRun(int32_t& tab, int32_t& slot);
// Frees the tab's slot and removes the tab, emptying its table. When it was
// the selected tab, the first remaining tab is selected; callers follow with
// DataLog_ShowRun.
void DataLog_CloseRun(int32_t tab);
// The strip's selection (the user's click or the program's): selects the tab
// and shows its run.
void DataLog_SelectTab(int32_t tab);
// The selected tab's run becomes the current run (-1 without one).
void DataLog_ShowRun();
// True when a caption ends with "*".
bool DataLog_HasUnsavedRuns();
// Appends "*" to the selected tab's caption unless it is empty or has one.
void DataLog_MarkRunModified();

// The current run, header included, as clipboard text (busy cursor meanwhile).
void DataLog_CopyRun();
// A block of the current run as clipboard text; nothing for a run without cells.
void DataLog_CopySelection(const GridBlock& block);
// Removes the data rows of the block's rows (the header row never goes) and
// marks the run. Returns the grid row for the grid's anchor afterwards, or
// -1 when nothing was removed.
int32_t DataLog_DeleteRows(const GridBlock& block);
// Removes the rows whose "Inj PW [ms]" cell shows "0.00" (or "0,00"): the
// samples taken while no fuel was injected; marks the run.
void DataLog_TrimRun();
// Closes the selected run, first offering to save it when it is marked.
void DataLog_CloseCurrentRun();

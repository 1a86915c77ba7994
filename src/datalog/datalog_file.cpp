/*
 * Moves one run between its table in memory and a text file chosen in a dialog. Saving turns the
 * selected run's table into bytes first, asks about characters that would be lost, and writes only
 * then; the run takes the file's name once the write has succeeded. Loading works the other way
 * round: it opens an empty run, asks for the file, reads it into a separate content object and
 * hands the table to the run only when the reading succeeded. Both paths hold on to the run's slot
 * and look its tab up again when they need it, and both share one remembered folder.
 */
#include "datalog/datalog_file.h"

#include "datalog/datalog_runs.h"
#include "datalog/log_file_format.h"
#include "shared/busy_cursor.h"
#include "shared/file_names.h"
#include "shared/file_save.h"
#include "shared/numbers.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kFilter = QStringLiteral("Text files (tab delimited) (*.txt)|*.txt");
const QString kCrLf = QStringLiteral("\r\n");
const QString kLossyQuestion =
    QStringLiteral("Some captions or cells of this run hold characters that a data logging file cannot hold. ") +
    QStringLiteral("They will be saved as \"?\".") + kCrLf + kCrLf + QStringLiteral("Save the run anyway?");

// Shared by the save and load dialogs; empty until a file has been saved or chosen for loading,
// and the dialogs then get the bare name.
QString g_folder;

// A file name in the folder the dialogs last used.
QString inFolder(const QString& name) {
    if (g_folder.isEmpty()) return name;
    return QDir(g_folder).filePath(name);
}

void rememberFolder(const QString& path) { g_folder = QFileInfo(path).absolutePath(); }

// The new run goes again: closed, and the strip shows what remains.
void dropRun(int32_t slot) {
    // The tab is looked up at the moment of closing, because the tab number from before the dialog
    // may no longer belong to this slot.
    DataLog_CloseRun(DataLog_Runs().TabOfSlot(slot));
    DataLog_ShowRun();
}

QString limitText() { return Num_Format(DATALOG_MAX_ROWS, QStringLiteral("0")); }

}  // namespace

QString DataLog_FileFolder() { return g_folder; }

void DataLog_ResetFileFolder() { g_folder.clear(); }

MsgAnswer DataLog_SaveRun() {
    DataLogRuns& runs = DataLog_Runs();
    const int32_t tab = runs.SelectedTab();
    if (tab < 0) return MsgAnswer::Yes;
    // The run is known by its slot from here on: a recording may open runs
    // while the dialog is up.
    const int32_t slot = runs.SlotOf(tab);
    QString proposed = runs.FileName(slot);
    if (proposed.isEmpty()) {
        proposed = runs.Caption(tab);
        // Only one trailing star is dropped, so a caption "Run 3*" proposes "Run 3".
        if (proposed.endsWith(u'*')) proposed.chop(1);
    }
    int32_t filterIndex = 1;
    const QString path = Services().prompter->SaveFileNameWithFilter(QStringLiteral("Save data logging run"), kFilter,
                                                                     inFolder(proposed), filterIndex);
    if (path.isEmpty()) return MsgAnswer::Cancel;

    QByteArray bytes;
    bool whole = true;
    {
        BusyCursor busy;
        const LogRunModel* model = runs.Model(slot);
        bytes = DataLog_FileBytes(model->Table(), model->Separator(), &whole);
    }
    // The file keeps the code page other programs read it in: text it cannot
    // hold is saved only when the user agrees to lose it.
    if (!whole && Misc_MsgBox(kLossyQuestion, MsgButtons::YesNo, QString(), MsgIcon::Exclamation) != MsgAnswer::Yes)
        return MsgAnswer::Cancel;
    // Declared outside the block so that the busy cursor is gone before an error message opens.
    SaveResult saved;
    {
        BusyCursor busy;
        saved = Misc_SaveFile(path, bytes);
    }
    if (!saved) {
        Misc_MsgBox(QStringLiteral("Error when saving - file not saved") + kCrLf + kCrLf + saved.error);
        return MsgAnswer::Cancel;
    }
    // Reached only after a successful write: a cancelled or failed save keeps the old folder, file
    // name and caption.
    rememberFolder(path);
    const QString base = Misc_FileNameFromPath(path);
    runs.SetFileName(slot, base);
    runs.SetCaption(runs.TabOfSlot(slot), base);
    return MsgAnswer::Yes;
}

void DataLog_LoadRun() {
    DataLogRuns& runs = DataLog_Runs();
    int32_t tab = -1, slot = -1;
    // The run is opened before the dialog, so the limit is reported before the user picks a file.
    // From here on, every exit that loads nothing must go through dropRun, or an empty run stays
    // open.
    if (!DataLog_NewRun(tab, slot)) {
        Misc_MsgBox(QStringLiteral("Maximum number of simultaneously open data logging runs is ") +
                    Num_Format(DATALOG_MAX_RUNS, QStringLiteral("0")) +
                    QStringLiteral(". You must close one or more old runs before you can load a run from disk."));
        return;
    }
    runs.SetCaption(tab, QString());
    const QString path =
        Services().prompter->OpenFileName(QStringLiteral("Load data logging run"), kFilter, inFolder(QString()));
    if (path.isEmpty()) {
        dropRun(slot);
        return;
    }
    // Unlike a save, the folder is remembered as soon as a file is chosen, even if reading it then
    // fails.
    rememberFolder(path);
    const QString base = Misc_FileNameFromPath(path);
    runs.SetFileName(slot, base);
    runs.SetCaption(runs.TabOfSlot(slot), base);

    LogRunModel* model = runs.Model(slot);
    LogFileContent content;
    {
        BusyCursor busy;
        // A large file shows how far the reading is and can be cancelled;
        // a log of a full run reads before the display would show.
        bool progressShown = false;
        // Returning false asks the reader to stop. With 20 MiB of 40 MiB done, the display gets 20
        // * 100 / 40 = 50; the early return for small files also keeps a total of zero from
        // reaching the division.
        const auto progress = [&progressShown](int64_t done, int64_t total) {
            if (total <= DATALOG_LOAD_PROGRESS_BYTES) return true;
            constexpr int32_t steps = 100;
            if (!progressShown) {
                Misc_ProgressStart(QStringLiteral("Loading data logging run"), steps);
                Misc_ProgressSetCancel(true);
                progressShown = true;
            }
            Misc_ProgressUpdate(static_cast<int32_t>(std::min<int64_t>(done * steps / total, steps)));
            return !Misc_ProgressCancelled();
        };
        content = DataLog_ReadLogFile(path, model->Separator(), progress);
        if (progressShown) Misc_ProgressEnd();
    }
    switch (content.outcome) {
    // Closes the new run without a message, unlike the empty and failed outcomes.
    case LogFileContent::Outcome::Stopped: dropRun(slot); return;
    case LogFileContent::Outcome::Empty:
        Misc_MsgBox(QStringLiteral("File is empty"));
        dropRun(slot);
        return;
    case LogFileContent::Outcome::Failed:
        Misc_MsgBox(QStringLiteral("Error when loading file") + kCrLf + kCrLf + content.reason);
        dropRun(slot);
        return;
    case LogFileContent::Outcome::Loaded: break;
    }
    // Only the Loaded outcome gets here, so the run never receives a partly read table from a
    // stopped or failed reading.
    model->SetTable(std::move(content.table));
    if (content.moreRows)
        Misc_MsgBox(QStringLiteral("File contained more than ") + limitText() + QStringLiteral(" rows. Only the first ") +
                    limitText() + QStringLiteral(" were loaded."));
}

#pragma once
// Runs saved to and loaded from data-log files (log_file_format.h), through
// the program's file dialogs.
//
// A save writes the whole file beside the old one and replaces it only when
// complete, so a failed save leaves the old file as it was and says why.
// A load goes into a new run; a file that is no log closes that run again
// with a message.

#include "shared/services.h"

#include <QString>

// Saves the selected run; Yes when it was saved or there was nothing to
// save, Cancel when the user cancelled or the save failed.
MsgAnswer DataLog_SaveRun();
// Loads a file into a new run.
void DataLog_LoadRun();

// Files above this size show the progress display (with Cancel) while they load.
inline constexpr int64_t DATALOG_LOAD_PROGRESS_BYTES = int64_t{16} << 20;

// The folder of the last file saved or loaded, where the dialogs open next.
QString DataLog_FileFolder();
// Back to none (test fixtures).
void DataLog_ResetFileFolder();

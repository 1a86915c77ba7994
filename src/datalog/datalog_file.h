#pragma once
// Runs saved to and loaded from tab-delimited text files.
//
// Not built yet: the save reports Cancel (the run stays open and marked)
// and the load does nothing, so that closing a marked run never loses it.

#include "shared/services.h"

// Saves the selected run; Yes when it was saved or there was nothing to
// save, Cancel when the user cancelled or the save failed.
MsgAnswer DataLog_SaveRun();
// Loads a file into a new run.
void DataLog_LoadRun();

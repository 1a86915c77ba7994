/*
 * Returns the data logger to its starting state by calling each part's own reset; a new part that
 * holds state needs its call added here.
 */
#include "datalog/datalog_state.h"

#include "datalog/autotune.h"
#include "datalog/datalog_autotune.h"

#include "datalog/datalog_catalogue.h"
#include "datalog/datalog_recorder.h"
#include "datalog/datalog_file.h"
#include "datalog/datalog_runs.h"
#include "datalog/datalog_settings.h"

void DataLog_ResetState() {
    DataLog_Variables().Reset();
    DataLog_Settings().Reset();
    DataLog_Runs().Reset();
    DataLog_Recorder().Reset();
    DataLog_ResetFileFolder();
    Autotune_Module().Reset();
    DataLogAutotune_Reset();
}

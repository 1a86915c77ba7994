#pragma once
// Auto-tune of the base fuel map from a recorded run. Walking the run from
// its first record, each time the logged engine speed reaches the next
// point of the map's RPM axis, the A/F ratio measured a lag time later (the
// wide-band sensor reads late) is compared with a target, and the map cells
// at the logged airflow in that point's column are scaled by the relative
// error. The changes go through the "Fuel maps" tab's editor, into the grid,
// the fuel image and the running ECU, as hand edits do. A message lists
// every correction at the end.
//
// The run needs the columns "Time [s]", "RPM", "MAF signal" and "A/F ratio"
// (the rightmost of each caption). A row whose cells the walk needs hold no
// number is passed over, and so are a speed above 10000 rpm (or below 0) and
// a ratio the wide-band sensor cannot give. Each line of the report names the
// row's speed and the axis point whose column it corrected.

#include "datalog/run_table.h"

#include <QChar>
#include <QString>
#include <cstdint>

class TableEditor;

inline constexpr char DATALOG_AUTOTUNE_MSG_NOT_BASE_MAP[] = "Only the base fuel maps can be auto-tuned.";
inline constexpr char DATALOG_AUTOTUNE_MSG_TARGET[] = "Invalid target A/F ratio!";
inline constexpr char DATALOG_AUTOTUNE_MSG_LAG[] = "Invalid lag time!";
inline constexpr char DATALOG_AUTOTUNE_PROMPT_TARGET[] = "Enter target A/F ratio";
inline constexpr char DATALOG_AUTOTUNE_PROMPT_LAG[] = "Enter WBO2 lag time (sec)";

// The columns the walk reads; -1 where the header has no such caption.
struct DataLogAutotuneColumns {
    int16_t time = -1;
    int16_t rpm = -1;
    int16_t maf = -1;
    int16_t afr = -1;
};

// Whether a map-list text is one of the three LH 2.3 base maps.
bool DataLogAutotune_IsBaseMap(const QString& entry);

// The columns from the run's header; "" when the run can be used, else the
// message to show.
QString DataLogAutotune_FindColumns(const RunTable& run, DataLogAutotuneColumns& columns);

// The data row whose time is nearest to that of `row` plus the lag (the
// earlier of equally near rows), looking on from `row` while the rows come
// nearer; -1 when the run ends before a row reaches that time.
int32_t DataLogAutotune_FindLaggedRow(const RunTable& run, const DataLogAutotuneColumns& columns, int32_t row, float lag,
                                      QChar separator);

struct DataLogAutotuneResult {
    QString report;          // one line per correction, CR LF after each
    int32_t corrections = 0;
    bool writeFailed = false;  // a cell did not reach the running ECU
};

// The walk over the run and its corrections on the editor's map.
DataLogAutotuneResult DataLogAutotune_Compute(const RunTable& run, const DataLogAutotuneColumns& columns,
                                              TableEditor& editor, float target, float lag, QChar separator);

// The whole operation on the run in a slot: the map and column checks, the
// target and lag asked (Cancel ends it, nothing changed), the "Fuel maps"
// tab brought to the front, the walk and its report.
void DataLogAutotune_Run(int32_t slot);
// The data-logging page's Autotune button: the selected run, when there is one.
void DataLog_AutotuneCurrentRun();

// The target and lag entered last; 0 at program start (test fixtures).
float DataLogAutotune_TargetAFR();
float DataLogAutotune_LagTime();
void DataLogAutotune_Reset();

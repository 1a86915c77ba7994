#include "datalog/datalog_file.h"

MsgAnswer DataLog_SaveRun() { return MsgAnswer::Cancel; }

void DataLog_LoadRun() {}

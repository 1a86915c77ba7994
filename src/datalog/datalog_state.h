#pragma once
// The data logger's module state as a whole: the catalogue's boxes and
// selection, the logging settings, the runs, the recording and auto-tune.

// Everything back to program start: no box offered or ticked, no key
// listed, no rate chosen, trigger "None", no run open, run counter 0, no
// recording, no auto-tune run and no gains, the auto-tune window's design
// texts, the log auto-tune's target and lag 0 (test fixtures).
void DataLog_ResetState();

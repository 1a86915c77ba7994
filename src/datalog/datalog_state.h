#pragma once
// The data logger's module state as a whole: the catalogue's boxes and
// selection, the logging settings, the runs and the recording.

// Everything back to program start: no box offered or ticked, no key
// listed, no rate chosen, trigger "None", no run open, run counter 0, no
// recording (test fixtures).
void DataLog_ResetState();

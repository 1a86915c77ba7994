// The subsystems that exist wired into the shell's hooks; some of them are
// windows, so the wiring lives with the shell's widgets.

#include "shell/shell_hooks.h"

#include "datalog/autotune.h"
#include "datalog/datalog_catalogue.h"
#include "datalog/datalog_recorder.h"
#include "datalog/datalog_runs.h"
#include "datalog/datalog_settings.h"
#include "datalog/frm_autotune.h"
#include "device/aux_inputs.h"
#include "device/frm_aux_inputs.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/frm_file_new.h"
#include "image/idle_controller_exchange.h"

// Works on the shared hook set itself, so a reference to it taken earlier sees the new functions
// too. Since each hook is tested before it is assigned, a second call changes nothing.
void Shell_InstallHooks() {
    ShellHooks& h = Shell_Hooks();
    if (!h.AuxInputs_Init) h.AuxInputs_Init = AuxInputs_Init;
    if (!h.ShowAuxInputsDialog) h.ShowAuxInputsDialog = [](int input) { AuxInputs_ShowDialog(static_cast<int16_t>(input)); };
    // The image pointer is read at each call, not when the hook is installed, so the answer
    // follows whichever fuel image is loaded at that time. Without one the test stops at the null
    // pointer and the result is false.
    if (!h.LH23_HasCustomIdleController)
        h.LH23_HasCustomIdleController = [] { return Module1_FuelEPROM && Module1_FuelEPROM->LH23_HasCustomIdleController(); };
    if (!h.GUI_ChangeIdleController)
        h.GUI_ChangeIdleController = [](bool installEnhanced, bool keepParameters) {
            // With no fuel image nothing is exchanged and the caller gets false, the same result
            // as an exchange that was not done.
            return Module1_FuelEPROM && IdleController_Exchange(*Module1_FuelEPROM, installEnhanced, keepParameters);
        };
    if (!h.ShowFileNewWizard) h.ShowFileNewWizard = [] { return NewEPROM_ShowWizard(); };
    if (!h.DataLog_Init) h.DataLog_Init = DataLog_Init;
    if (!h.DataLog_LoadSettings) h.DataLog_LoadSettings = DataLog_LoadSettings;
    if (!h.DataLog_InitVariableList) h.DataLog_InitVariableList = DataLog_InitVariableList;
    if (!h.DataLog_HasUnsavedRuns) h.DataLog_HasUnsavedRuns = DataLog_HasUnsavedRuns;
    // The recorder is fetched when the question is asked, so installing the hook does not touch it
    // before DataLog_Init has run.
    if (!h.DataLog_IsRecording) h.DataLog_IsRecording = [] { return DataLog_Recorder().Recording(); };
    if (!h.DataLog_StopRecording) h.DataLog_StopRecording = DataLog_StopRecording;
    // The gains, and live auto-tune plugged into the fuel-map tab, which
    // the pages created afterwards find.
    if (!h.Autotune_Init) h.Autotune_Init = Autotune_InstallHooks;
    if (!h.Autotune_StopRun) h.Autotune_StopRun = Autotune_StopRun;
    if (!h.Autotune_CloseWindow) h.Autotune_CloseWindow = Autotune_CloseWindow;
}

#include "shell_hooks.h"

ShellHooks& Shell_Hooks() {
    static ShellHooks hooks;
    return hooks;
}

void Shell_InstallHooks() {
    // ShellHooks& h = Shell_Hooks();
    // Each subsystem adds its line here as it arrives, e.g.
    //   if (!h.Autotune_Init) h.Autotune_Init = Autotune_Init;
    //   if (!h.DataLog_HasUnsavedRuns) h.DataLog_HasUnsavedRuns = DataLog_HasUnsavedRuns;
}

void Shell_ResetHooks() { Shell_Hooks() = ShellHooks{}; }

/*
 * Holds the one hook set of the program, empty when first used.
 */
#include "shell/shell_hooks.h"

ShellHooks& Shell_Hooks() {
    static ShellHooks hooks;
    return hooks;
}

void Shell_ResetHooks() { Shell_Hooks() = ShellHooks{}; }

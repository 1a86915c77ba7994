#pragma once
// Calls from the shell into the subsystems that plug into it: the data
// logger, auto-tune, the aux inputs and the idle-controller exchange. Each
// hook, while unset, stands for what the program does without that
// subsystem. A subsystem wires its own function in, in Shell_InstallHooks
// (shell_hooks_install.cpp); tests may set any hook themselves before Main runs.

#include <QString>
#include <functional>

struct NewEPROMWizardResult;

struct ShellHooks {
    // Start-up, in the order Main calls them.
    std::function<void()> Autotune_Init;
    std::function<void()> AuxInputs_Init;
    std::function<void()> DataLog_Init;
    std::function<void()> DataLog_LoadSettings;

    // The data logger's variable list follows every change of the tab set
    // (the mode, "" for "Init") and "Refresh" after the aux-inputs dialog.
    std::function<void(const QString& mode)> DataLog_InitVariableList;
    // True when a data-log run has not been saved (asked at shut-down).
    std::function<bool()> DataLog_HasUnsavedRuns;
    // True while a recording is on (running or waiting for its trigger).
    std::function<bool()> DataLog_IsRecording;
    // Ends a recording that is on once the user agreed to end the program
    // (after the questions at shut-down).
    std::function<void()> DataLog_StopRecording;
    // Ends a live auto-tune that is on once the user agreed to end the
    // program, or before the fuel image is saved at shut-down: the image and
    // the running ECU get their O2 loop back.
    std::function<void()> Autotune_StopRun;
    // Closes the auto-tune window once the shut-down goes ahead, before the
    // pages it works on are destroyed.
    std::function<void()> Autotune_CloseWindow;

    // Whether the fuel image carries the enhanced idle controller.
    std::function<bool()> LH23_HasCustomIdleController;
    // Exchanges the fuel image's idle controller; True when done.
    std::function<bool(bool installEnhanced, bool keepParameters)> GUI_ChangeIdleController;

    // Shows the aux-inputs dialog modally, opened on the given input (1..5).
    std::function<void(int input)> ShowAuxInputsDialog;

    // Runs the "New EPROM" wizard modally: the chosen base image ("" when
    // cancelled) and whether it ran in debug mode.
    std::function<NewEPROMWizardResult()> ShowFileNewWizard;
};

ShellHooks& Shell_Hooks();
// Wires the subsystems that exist into the hooks still unset, so that a test's
// own stand-ins stay (called by Main before anything else).
void Shell_InstallHooks();
// Clears every hook (test fixtures).
void Shell_ResetHooks();

#pragma once
// The main window as owner of dialogs and of the progress display. The shell
// sets it once the window exists; until then (and in most tests) it is null
// and dialogs stand on their own, centred on the screen.

class QWidget;

QWidget* Module1_MainForm();
void Module1_SetMainForm(QWidget* mainForm);

// Moves a top-level window so that its outer frame is centred over the main
// window's outer frame; over the primary screen while there is no main window.
void Misc_CenterOverMainForm(QWidget* window);

// The window a new dialog should belong to: the modal dialog in front, when
// one is up, so that the new dialog is not blocked by it; else the main window.
QWidget* Misc_DialogOwner();

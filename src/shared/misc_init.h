#pragma once
// Start-up of the shared-services module.

// Called once at start-up, before the main window exists: sets the byte-order
// flag to true and puts every table of the module in place. Everything the
// module needs at start-up is prepared here and only here; calling it again
// puts the same state back.
void Misc_Init();

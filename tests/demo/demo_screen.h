#pragma once
// What the demo's driver reads off the screen.

#include <QString>

// The caption of the program's progress window as the screen shows it:
// what the program asks the driver now; empty while none is open.
QString DemoScreen_ProgramAsks();

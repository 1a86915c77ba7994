#pragma once
// A blocking sleep on the installed clock.

// Blocks for seconds x 1000 ms, rounded halves to even; no events run meanwhile.
void Misc_Sleep(float seconds);

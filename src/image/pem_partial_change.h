#pragma once
// The mark of a PEM that may hold part of a change: a change of several
// writes that failed, and whose undo the Brightmoor device could not confirm,
// leaves the PEM of its ECU in doubt (see eprom_code_change.h). The mark
// belongs to the PEM, not to an image: opening or making another image does
// not clear it, and neither does closing the program, since the PEM keeps
// what it holds. It is kept in the settings, section "PEMPartialChange", key
// "LH23" for the PEM of the fuel-injection ECU and "EZK" for the PEM of the
// ignition ECU, "1" while the PEM may hold part of a change. Only an upload
// of a whole image into that PEM, read back and found equal, clears it.

#include <cstdint>
#include <functional>

inline constexpr const char* PEMPARTIAL_SETTINGS_SECTION = "PEMPartialChange";

// Whether the PEM of the ECU type may hold part of a change. Only LH 2.3 and
// EZK ECUs run from a PEM; every other type reads as unmarked.
bool PEMPartial_IsMarked(int16_t ecuType);
// Marks or clears the PEM of the ECU type (LH 2.3 or EZK; nothing for any
// other). The change handler hears of every mark that changes.
void PEMPartial_SetMarked(int16_t ecuType, bool marked);
// Told whenever a mark changes, wherever that happened, so that what shows
// the marks follows at once. None when empty.
void PEMPartial_SetChangeHandler(std::function<void()> handler);

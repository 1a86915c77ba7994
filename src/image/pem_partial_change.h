#pragma once
// The mark of a PEM that may hold something other than a whole image: a
// change of several writes that failed, and whose undo the Brightmoor
// device could not confirm, leaves the PEM of its ECU in doubt (see
// eprom_code_change.h), and so does an upload cut short (some blocks new,
// the rest old). The mark belongs to the PEM, not to an image: opening or
// making another image does not clear it, and neither does closing the
// program, since the PEM keeps what it holds. Only an upload of a whole
// image into that PEM, read back and found equal, clears it.
//
// The running program keeps the marks in memory, read from the settings
// when first asked for; what it says (the texts of the changes, the EPROM
// page's notes) follows them whatever the settings do. Each mark is also
// kept in the settings so that it outlives the program: section
// "PEMPartialChange", key "LH23" for the PEM of the fuel-injection ECU and
// "EZK" for the PEM of the ignition ECU, "1" while the PEM is marked. A mark
// the settings do not take is told to the user at once: it lasts only until
// the program ends, and the user must load the image into that PEM again
// before starting the engine.

#include <QString>
#include <cstdint>
#include <functional>

class EPROM;

inline constexpr const char* PEMPARTIAL_SETTINGS_SECTION = "PEMPartialChange";

// Whether the PEM of the ECU type may hold part of a change. Only LH 2.3 and
// EZK ECUs run from a PEM; every other type reads as unmarked.
bool PEMPartial_IsMarked(int16_t ecuType);
// Marks or clears the PEM of the ECU type (LH 2.3 or EZK; nothing for any
// other), in memory and in the settings. The change handler hears of every
// mark that changes; then, when the settings did not take a new mark, the
// user is told (PEMPartial_NotStoredText).
void PEMPartial_SetMarked(int16_t ecuType, bool marked);
// Told whenever a mark changes, wherever that happened, so that what shows
// the marks follows at once. None when empty.
void PEMPartial_SetChangeHandler(std::function<void()> handler);
// Forgets the marks in memory: they are read from the settings again when
// next asked for, as at the start of the program (test fixtures).
void PEMPartial_Reset();

// The ECU of a PEM as the menus name it: "LH (fuel)" or "EZK (ignition)";
// empty for an ECU type without a PEM.
QString PEMPartial_ECUName(int16_t ecuType);
// The note on the marked PEM of the ECU type, with `loaded` the image now
// loaded on that ECU's side (a new, empty one when none): what the mark
// means and what to do before starting the engine. Empty while unmarked.
QString PEMPartial_Note(int16_t ecuType, const EPROM& loaded);
// What the user is told when the settings did not take the mark of the PEM
// of the ECU type, for the reason `why` (in words that follow "could not be
// saved: "), with `loaded` as for the note.
QString PEMPartial_NotStoredText(int16_t ecuType, const QString& why, const EPROM& loaded);

#pragma once
// Process-wide state of the image model: the live-update switch and the
// lists the address tables refer to (the idle-speed presets, the EZF patch list).

#include <array>
#include <cstdint>

// While on, every image write also goes to the PEM of the running ECU. Off at
// program start; start-up turns it on as its last step.
void EPROM_static_SetLiveUpdate(bool on);
bool EPROM_static_GetLiveUpdate();
// Back to the start-up state (off); used by test fixtures.
void EPROM_static_ResetLiveUpdate();

// The two idle-speed tables the LH 2.3 parameters offer (address-table id 19):
// target idle 675 rpm (S4, GTS) and 775 rpm (GT).
extern const std::array<uint8_t, 32> EPROM_static_IdleSpeedPreset1;
extern const std::array<uint8_t, 32> EPROM_static_IdleSpeedPreset2;
// (address, value) pairs that image loading writes into EZF images.
extern const std::array<int32_t, 4> EPROM_static_EZFPatchList;

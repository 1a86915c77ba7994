#pragma once
// Process-wide state of the image model: the live-update switch and the
// lists the address tables refer to (the idle-speed presets, the EZF patch list).

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class EPROM;

// The images of the fuel-injection ECU and of the ignition ECU. Image loading
// replaces an object as a whole; whoever still holds the old one (an editor
// bound to it) keeps it alive, so a reference never dangles.
extern std::shared_ptr<EPROM> Module1_FuelEPROM;
extern std::shared_ptr<EPROM> Module1_IgnitionEPROM;

// Creates the two empty global images (16 kB of 0xFF, not recognised).
void EPROM_static_Init();
// Drops both images, switches live update off, drops the handlers the
// shell installs and forgets the PEM marks in memory, which are read from
// the settings again as at a start (test fixtures).
void EPROM_static_Reset();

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

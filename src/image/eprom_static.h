#pragma once
// Process-wide state of the image model: the live-update switch and the
// lists the address tables refer to (the idle-speed presets, the EZF patch list).

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class EPROM;

// The images of the fuel-injection ECU and of the ignition ECU. Image loading
// replaces an object as a whole; whoever still holds the old one (an editor
// bound to it) keeps it alive, so a reference never dangles.
extern std::shared_ptr<EPROM> Module1_FuelEPROM;
extern std::shared_ptr<EPROM> Module1_IgnitionEPROM;

// Creates the two empty global images (16 kB of 0xFF, not recognised).
void EPROM_static_Init();
// Drops both images and switches live update off (test fixtures).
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

// ---- PEM scan at ignition-on and the download of both PEMs ----
// Asks the user to switch the ignition on ("Turn ignition ON", with Cancel)
// while the box scans for PEMs. mask holds the PEMs wanted (PEMScanMask: bit 0
// the fuel-injection ECU's, bit 1 the ignition ECU's) on entry and the PEMs
// found on return. The wait ends once every wanted PEM has reported, or once
// the ignition has been seen on in 4 polls in a row; a box that does not
// confirm the scan start is polled all the same. A poll the box does not
// answer finds nothing. Returns "" or "Cancelled by user"; a Cancel selects
// and releases no PEM, and mask keeps what the box had reported.
QString EPROM_static_WaitForIgnitionOn(int16_t& mask);

// File > Load from PEM when no running ECU answers: waits for ignition-on,
// downloads the PEM of each enabled ECU that reported, opens each image that
// arrived through the file-open handler, then hands both PEMs back to their
// ECUs. Tells the user what was not found or failed (title "Brightmoor").
void EPROM_static_DownloadAtIgnitionOn();

// How a downloaded image becomes a global image: the shell installs its
// image loading here (the given-image source: no upload, no questions), and
// is told the PEM the image came from (PEMTarget: 1 fuel, 2 ignition). With
// none installed, the image simply replaces the global image of its ECU
// function; an image of no function (an erased PEM) replaces the image of
// the PEM's own ECU.
using EPROMFileOpenHandler = std::function<void(std::shared_ptr<EPROM> image, int16_t pem)>;
void EPROM_static_SetFileOpenHandler(EPROMFileOpenHandler handler);

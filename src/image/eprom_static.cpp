/*
 * Holds the two shared image pointers, the live-update switch and the constant preset and patch
 * lists. The pointers are null until EPROM_static_Init runs and again after EPROM_static_Reset, so
 * Init has to come before any use of the images.
 */
#include "image/eprom_static.h"
#include "image/eprom_transfer.h"

#include "image/eprom.h"
#include "image/pem_give_back.h"
#include "image/pem_partial_change.h"

std::shared_ptr<EPROM> Module1_FuelEPROM;
std::shared_ptr<EPROM> Module1_IgnitionEPROM;

void EPROM_static_Init() {
    Module1_FuelEPROM = std::make_shared<EPROM>();
    Module1_IgnitionEPROM = std::make_shared<EPROM>();
}

// Clears both change handlers before resetting the marks they belong to, so the handlers are
// already gone when PEMPartial_Reset and PEMGiveBack_Reset run.
void EPROM_static_Reset() {
    Module1_FuelEPROM.reset();
    Module1_IgnitionEPROM.reset();
    EPROM_static_ResetLiveUpdate();
    EPROM_static_SetFileOpenHandler(nullptr);
    PEMPartial_SetChangeHandler(nullptr);
    PEMPartial_Reset();
    PEMGiveBack_SetChangeHandler(nullptr);
    PEMGiveBack_Reset();
}

namespace {
bool liveUpdate = false;
}

void EPROM_static_SetLiveUpdate(bool on) { liveUpdate = on; }
bool EPROM_static_GetLiveUpdate() { return liveUpdate; }
void EPROM_static_ResetLiveUpdate() { liveUpdate = false; }

const std::array<uint8_t, 32> EPROM_static_IdleSpeedPreset1 = {
    0x1B, 0x21, 0x25, 0x26, 0x19, 0x1E, 0x20, 0x20, 0x22, 0x2E, 0x32, 0x41, 0x28, 0x35, 0x3A, 0x46,
    0x5C, 0x9B, 0xCB, 0xFD, 0x62, 0xA5, 0xD4, 0xFD, 0x78, 0x50, 0x68, 0xE6, 0xFF, 0xFF, 0xFF, 0xFF};
const std::array<uint8_t, 32> EPROM_static_IdleSpeedPreset2 = {
    0x1F, 0x21, 0x25, 0x26, 0x1D, 0x1F, 0x23, 0x24, 0x24, 0x31, 0x32, 0x41, 0x28, 0x35, 0x3A, 0x46,
    0x74, 0xA4, 0xCB, 0xFD, 0x62, 0xA5, 0xD4, 0xFD, 0x78, 0x50, 0x68, 0xE6, 0xFF, 0xFF, 0xFF, 0xFF};
// Flat pairs: 0x44 belongs at 0x020D and 0xE4 at 0x0765.
const std::array<int32_t, 4> EPROM_static_EZFPatchList = {0x020D, 0x44, 0x0765, 0xE4};

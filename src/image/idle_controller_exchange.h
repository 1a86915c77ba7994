#pragma once
// Exchanging the idle-speed controller of an LH 2.3 fuel image, stock for
// enhanced or back, while the engine may be running: the controller area is
// rewritten from a built-in base image in 16-byte blocks, each going at once
// into the image and into the running PEM, behind the detour that keeps the
// ECU out of the area meanwhile. All or nothing: when a write cannot be
// completed, every byte already changed is put back and the user is told.

#include <QString>

class EPROM;

inline constexpr const char* IDLE_EXCHANGE_QUESTION =
    "This change will take up to a minute to execute. Please DO NOT switch ignition off while the change is in "
    "progress. It is recommended that you keep the engine revs slightly elevated using the throttle pedal during the "
    "whole operation in order to ensure the engine will not stall. \r\n\r\nImmediately after the change the engine "
    "may idle poorly. If this happens, please switch ignition off, wait minimum 10 seconds, then restart the "
    "engine.\r\n\r\nClick OK to proceed or Cancel to cancel.";
inline constexpr const char* IDLE_EXCHANGE_UNAVAILABLE = "Sorry, this operation cannot be performed at this time";
// A failed exchange: this, then what the change left (eprom_code_change.h),
// then, only when nothing is left of it, CODECHANGE_MSG_TRY_AGAIN.
inline constexpr const char* IDLE_EXCHANGE_FAILED = "Update failed.";
// The fuel injection ECU does not run when the user confirms: nothing is written.
inline constexpr const char* IDLE_EXCHANGE_IGNITION_OFF =
    "The idle controller has not been changed: the ignition is off, so the change cannot reach the running ECU. "
    "Switch the ignition on and try again.";
// What failed when the ECU stopped running in the middle of the change.
inline constexpr const char* IDLE_EXCHANGE_FAILED_IGNITION_OFF = "Update failed: the ignition went off during the change.";
inline constexpr const char* IDLE_EXCHANGE_PROGRESS_CAPTION = "Applying change";
// Bytes per write to the running PEM, and tries per write.
inline constexpr int32_t IDLE_EXCHANGE_BLOCK = 16;
inline constexpr int32_t IDLE_EXCHANGE_ATTEMPTS = 10;

// Asks the user (OK/Cancel), then installs the enhanced controller (enhanced
// True, from "QVL_D-ISV") or the stock one (from "QVL_D") into fuel. With
// keepParameters, an enhanced controller replacing an enhanced one keeps the
// image's parameter block, with the defaults of settings that the newer
// version added. True when the whole area was written and the controller
// switched on again; False when the user cancelled, the image is not an LH
// 2.3 image in the stock layout, the base image is missing, the fuel
// injection ECU does not run when the user confirms (the ignition is off:
// nothing is written), or a write failed (then the image is as before, and
// the message names the ignition when it went off meanwhile and says whether
// the PEM is as before too or may hold part of the change).
bool IdleController_Exchange(EPROM& fuel, bool enhanced, bool keepParameters);

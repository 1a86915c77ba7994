#pragma once
// The feed-forward auto-calibration of the enhanced idle controller: on the
// idling engine, the running ECU is made to hold a fixed idle-valve (ISV)
// pulse width, stepped down from 2560 counts (66.7 %) by 4 counts at a time
// while the engine speed is measured at each step, until the speed falls to
// 600 rpm or the width reaches 1536 (40 %, feed-forward value 0). From the
// measured speeds each feed-forward breakpoint gets the width that holds the
// engine at the breakpoint's speed (image bytes 0x1771..0x1777).
//
// The sweep drives the running ECU through two features of the fuel image:
// the fixed idle-valve code switch and the fuel cut-off under deceleration
// (off while the sweep runs). The cut-off goes off before anything else,
// read back from the running PEM and written again where the PEM did not
// take it: the sweep begins only on a PEM that reads back as the image
// there. What they held before is saved as raw image bytes (the switch's
// code bytes, the stored width, the cut-off flags byte) and put back byte
// for byte on every way out: the end of the sweep, Cancel (also the progress
// window's close button), a stall, lost data, a write the box did not
// confirm, and any other way the run is left.
//
// The table changes only after a complete sweep: a sweep that stops for a
// stall, for lost live data or for an unconfirmed write writes nothing and
// says why. A speed of 0 (the engine stalled, or no data) is never a point
// of the fit.

#include "image/eprom_code_change.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class EPROM;

inline constexpr const char* FFCAL_TITLE = "Feed forward auto-calibration";
inline constexpr const char* FFCAL_QUESTION =
    "Make sure that the following pre-requisites are met:\r\n"
    "\r\n"
    "- Engine is fully warmed up\r\n"
    "- Car is parked\r\n"
    "- Transmission is in neutral and engine is idling\r\n"
    "- Air conditioning is off\r\n"
    "- The fuel maps have been tuned so that the engine will idle fine between 600 rpm and 2000 rpm\r\n"
    "\r\n"
    "The auto-calibration will take about two minutes to finish. While running, do NOT touch anything.\r\n"
    "\r\n"
    "Click OK to begin, Cancel to cancel. If the engine dies during the calibration click Cancel.";
inline constexpr const char* FFCAL_PROGRESS_CAPTION = "Idle calibration running";
inline constexpr const char* FFCAL_DONE = "Calibration done. The feed forward values have been adjusted accordingly.";
// Why a run wrote nothing.
inline constexpr const char* FFCAL_MSG_STALLED =
    "The engine stalled during the calibration, so the calibration was stopped. The feed forward values have not "
    "been changed.";
inline constexpr const char* FFCAL_MSG_NO_DATA =
    "No live data came from the ECU during the calibration, so the calibration was stopped. The feed forward values "
    "have not been changed.";
inline constexpr const char* FFCAL_MSG_NOT_CONFIRMED =
    "The Brightmoor device did not confirm a change of the idle air valve setting in the running ECU, so the "
    "calibration was stopped. The feed forward values have not been changed.";
inline constexpr const char* FFCAL_MSG_CUT_OFF_NOT_CONFIRMED =
    "The Brightmoor device could not confirm that the running ECU stopped cutting off fuel under deceleration, so "
    "the calibration was stopped. The feed forward values have not been changed.";
// Followed by what the image and the running PEM hold, in the words every
// change of a running ECU uses (CodeChange_UndoneText).
inline constexpr const char* FFCAL_MSG_TABLE_NOT_WRITTEN =
    "The Brightmoor device did not confirm the new feed forward values in the running ECU.";
// What became of the settings the sweep changed: restored only when the
// running PEM read back as the image; otherwise what the running ECU may
// still do, followed by the words every change of a running ECU uses for a
// PEM that may hold part of a change (CodeChange_PartialText).
inline constexpr const char* FFCAL_MSG_RESTORED =
    "The idle air valve and fuel cut-off settings in use before the calibration have been restored.";
inline constexpr const char* FFCAL_MSG_NOT_RESTORED =
    "The running ECU may still hold the idle air valve fixed and not cut off fuel under deceleration.";

// The sweep.
inline constexpr int32_t FFCAL_START_PW = 2560;
inline constexpr int32_t FFCAL_PW_STEP = 4;
inline constexpr int32_t FFCAL_LOWEST_PW = 1536;
inline constexpr int32_t FFCAL_STOP_RPM = 600;
inline constexpr int32_t FFCAL_SETTLE_SECONDS = 4;
// The greatest progress count of a run: the settling seconds and one per step.
inline constexpr int32_t FFCAL_PROGRESS_TOTAL = 260;
inline constexpr int32_t FFCAL_MAX_POINTS = (FFCAL_START_PW - FFCAL_LOWEST_PW) / FFCAL_PW_STEP + 1;  // 257
// A speed measurement: at least 4 readings, 4 when the 4th is this fast, at most 8.
inline constexpr int32_t FFCAL_MIN_READINGS = 4;
inline constexpr int32_t FFCAL_MAX_READINGS = 8;
inline constexpr int32_t FFCAL_FAST_RPM = 1000;
// Tries of each write that puts a saved byte back or the new table in.
inline constexpr int32_t FFCAL_WRITE_ATTEMPTS = 3;

// The seven feed-forward values of the measured points (pulse width, engine
// speed): sorted by speed (points of equal speed keep their order), the widths
// smoothed over each point and its two neighbours (the first and the last kept
// as they are), read at each breakpoint's speed (held at the end values
// outside the measured range), rounded halves to even to a value (width - 1536)
// / 4 within 0..255, then made non-decreasing from breakpoint 0 up. Points of
// 0 rpm or less are no measurement and are left out; nothing when no point is
// left. Only as many points as both arrays hold are read.
std::optional<std::array<uint8_t, 7>> CalculateFeedForward(std::span<const int32_t> pw, std::span<const int32_t> rpm,
                                                           const std::array<int32_t, 7>& breakpointRpm);

// The raw image bytes the sweep changes, saved at construction in the order
// the sweep changes them. Restore puts every one of them back, newest first,
// as a failed change is undone (EPROMCodeChange::PutBackSaved): through the
// image's writes to the running PEM with live update on, each tried up to
// FFCAL_WRITE_ATTEMPTS times, waiting a bounded time for a box that dropped
// off, then read back from the PEM; the image holds them all afterwards
// whatever the box answered. An object not restored is restored when it goes.
class FeedForwardSavedSettings {
public:
    explicit FeedForwardSavedSettings(EPROM& image);
    ~FeedForwardSavedSettings();
    FeedForwardSavedSettings(const FeedForwardSavedSettings&) = delete;
    FeedForwardSavedSettings& operator=(const FeedForwardSavedSettings&) = delete;

    // True when the running PEM read back as the image (always with live
    // update off); otherwise the image is marked as its PEM holding part of a
    // change (EPROM::PEMHoldsPartialChange).
    bool Restore();
    bool Restored() const { return restored_; }

private:
    EPROM& image_;
    std::vector<SavedBytes> bytes_;
    bool restored_ = false;
};

// How a run ended.
enum class FeedForwardOutcome {
    NotRun,          // the user did not confirm the question, or the image takes no edits
    Done,            // the new values are in the image and the running ECU
    Cancelled,       // the user cancelled the sweep
    Stalled,         // the engine stood still during a measurement
    NoData,          // the box took no list, or a measurement got no reading with data
    NotConfirmed,    // the box did not confirm a change of the sweep's idle valve settings
    CutOffNotConfirmed,  // the cut-off did not read back as off from the running PEM
    TableNotWritten, // the new values did not go in whole: the image holds the old ones, the PEM perhaps part
};

struct FeedForwardRun {
    FeedForwardOutcome outcome = FeedForwardOutcome::NotRun;
    // Whether the saved settings read back from the running ECU again (when a sweep began).
    bool restored = true;
    // The points measured, in sweep order.
    std::vector<int32_t> pw, rpm;
};

// The whole run on the fuel image: the question, the sweep under the progress
// display (whose Cancel stops it), the settings put back, the new values
// computed and written as one change of the running ECU (done only when the
// change went through whole), `showNewValues` after a complete run (the page
// shows the image's values again without writing them), and the closing
// message: "Calibration done..." after a complete run, the reason after a
// failure (for new values that did not go in, what the image and the PEM
// hold in the common words), nothing after Cancel unless the settings could
// not be put back in the running ECU.
FeedForwardRun FeedForward_Calibrate(EPROM& fuel, const std::function<void()>& showNewValues);

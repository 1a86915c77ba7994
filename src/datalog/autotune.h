#pragma once
// Live auto-tune of the base fuel map: while the engine runs, every live
// sample of the "Fuel maps" tab's trace colours the map cell under the
// operating point by comparing the measured air/fuel ratio with the target
// band of its throttle region, and, once the engine has settled, moves the
// cell towards the target by a share of the relative error. Every change
// goes through the tab's map editor, so it lands in the grid, the fuel image
// and the running ECU as a hand edit does.
//
// The state of a cell is its background colour in the grid: not visited
// (white, or any colour not listed below), lean (red), rich (yellow), tuned
// (green) and not to be tuned (grey); tuned and grey cells are left alone.
//
// Before a run the fuel image's own O2 control is suspended, so that it does
// not fight the corrections: every byte that changes is saved first and put
// back exactly when the run ends, whichever way it ends (the button, the
// main window closing, a write the ECU did not take).
//
// This is the logic of the auto-tune window (frm_autotune.h): the module
// holds what the window shows (per region the target text, the error text,
// the enable box, whether the two text boxes take input; the Close button,
// the status line, the start/stop caption), the window mirrors it through
// `changed` and hands the user's edits back.

#include "image/eprom_code_change.h"
#include "maps/cell_grid.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class EPROM;

// Throttle regions, the same values as ThrottleState.
inline constexpr int16_t AUTOTUNE_IDLE = 0;
inline constexpr int16_t AUTOTUNE_CRUISE = 1;
inline constexpr int16_t AUTOTUNE_WOT = 2;
inline constexpr int16_t AUTOTUNE_REGIONS = 3;

// Cell states as grid colours.
inline constexpr int32_t AUTOTUNE_COLOR_TUNED = Grid_RGB(0, 255, 0);
inline constexpr int32_t AUTOTUNE_COLOR_FORBIDDEN = Grid_RGB(208, 208, 208);
inline constexpr int32_t AUTOTUNE_COLOR_RICH = Grid_RGB(255, 255, 0);
inline constexpr int32_t AUTOTUNE_COLOR_LEAN = Grid_RGB(255, 0, 0);
inline constexpr int32_t AUTOTUNE_COLOR_NOT_VISITED = Grid_RGB(255, 255, 255);

// Samples skipped after one the trace marks unstable.
inline constexpr int16_t AUTOTUNE_SETTLE_UNSTABLE = 10;

inline constexpr char AUTOTUNE_MAP_CAT[] = "Base fuel map (cat)";
inline constexpr char AUTOTUNE_MAP_NONCAT[] = "Base fuel map (non-cat)";
inline constexpr char AUTOTUNE_MAP_CREATOR2[] = "Base fuel map ";
inline constexpr char AUTOTUNE_MAP_LH22[] = "Base fuel map";
inline constexpr char AUTOTUNE_FUELMAP_TAB[] = "FuelMap";
inline constexpr char AUTOTUNE_SECTION[] = "Autotune";

inline constexpr char AUTOTUNE_MSG_NOT_BASE_MAP[] = "Only the base fuel maps can be auto-tuned.";
inline constexpr char AUTOTUNE_MSG_GO_TO_FUEL_MAP[] = "Please go to the Fuel map tab before starting auto tune.";
// The start and stop failures, each followed by what the failed change left
// in the words every change of a running ECU uses (CodeChange_FailureText).
inline constexpr char AUTOTUNE_MSG_SUSPEND_FAILED[] =
    "Auto-tune could not switch the O2 loop off in the running ECU and has not started.";
inline constexpr char AUTOTUNE_MSG_CHECK_CONNECTION[] = "Check the connection to the Brightmoor device.";
inline constexpr char AUTOTUNE_MSG_RESTORE_FAILED[] =
    "Auto-tune could not switch the O2 loop back on in the running ECU.";
inline constexpr char AUTOTUNE_MSG_IGNITION_OFF_START[] =
    "The ignition is off. Switch it on before starting auto-tune: the O2 loop is switched off in the running ECU "
    "for the run.";
inline constexpr char AUTOTUNE_MSG_IGNITION_OFF_STOP[] =
    "The ignition is off. Switch it on, then stop auto-tune again: the O2 loop is switched back on in the running "
    "ECU when the run stops.";
inline constexpr char AUTOTUNE_MSG_NO_TARGET[] = "The target A/F ratio for %1 is not a number.";
inline constexpr char AUTOTUNE_MSG_CELL_FAILED[] =
    "Auto-tune has stopped: a corrected cell could not be sent to the running ECU. The EPROM image holds the new "
    "value, but the ECU may still use the old one. Check the connection to the Brightmoor device.";

// What the auto-tune window shows of one region.
struct AutotuneRow {
    QString target;
    QString error;
    bool enabled = true;        // the enable box is ticked
    bool targetEnabled = true;  // the target box takes input
    bool errorEnabled = true;   // the error box takes input
};

class AutotuneModule : public QObject {
    Q_OBJECT
public:
    AutotuneModule();

    // ---- the window's controls
    const AutotuneRow& Row(int16_t region) const;
    // The user's edits; ignored for a region outside 0..2.
    void SetTargetText(int16_t region, const QString& text);
    void SetErrorText(int16_t region, const QString& text);
    void SetEnabled(int16_t region, bool ticked);
    bool CloseEnabled() const { return closeEnabled_; }
    QString Status() const { return status_; }
    QString StartStopCaption() const { return startStop_; }
    // The design state of a window that is loaded anew: the design texts,
    // every box ticked and every control enabled.
    void SetDesignState();

    // ---- the run
    bool Running() const { return running_; }
    float BandMin(int16_t region) const;
    float BandMax(int16_t region) const;
    float LeanGain(int16_t region) const;
    float RichGain(int16_t region) const;
    int16_t SettleCounter() const { return settle_; }

    // Program start: nothing running, no gains, the design state (test fixtures).
    void Reset();

signals:
    // Anything the window shows changed.
    void changed();

private:
    friend void Autotune_Init();
    friend QString Autotune_Prepare();
    friend CodeChangeUndo Autotune_Restore();
    friend void Autotune_StartStop();
    friend void Autotune_StopRun();
    friend void Autotune_Update(uint8_t x, int32_t y, float afr, int16_t region, bool unstable);
    friend void Autotune_DisableControls();
    friend void Autotune_EnableControls();
    friend void Autotune_LoadSettings();
    friend void Autotune_WindowOpened();
    void setTextBoxesEnabled(bool enabled);
    void stop();
    // Writes a corrected cell through to the running ECU (FuelMap grid
    // coordinates). A periodic tick that stops at an unanswered request
    // leaves it to a later one: the image holds the value, and the cell is
    // written again at the next sample, or when the run stops. False when
    // the ECU did not take it otherwise: the run has ended then.
    bool writeCell(int16_t row, int16_t col, int32_t value);
    // The cell still waiting to reach the running ECU, written now; False
    // when it did not get there (the run goes on or ends as writeCell says).
    bool writePendingCell();

    std::array<AutotuneRow, AUTOTUNE_REGIONS> rows_;
    bool closeEnabled_ = true;
    QString status_;
    QString startStop_;

    bool running_ = false;
    std::array<float, AUTOTUNE_REGIONS> bandMin_{}, bandMax_{}, leanGain_{}, richGain_{};
    int16_t settle_ = 0;
    // A corrected cell the running ECU may not hold yet: a tick could not
    // write it through (row, column).
    std::optional<std::pair<int16_t, int16_t>> pendingCell_;
    // The bytes the O2 suspension changed, as they were before, in the order written.
    std::shared_ptr<EPROM> suspended_;
    std::vector<SavedBytes> saved_;
};

AutotuneModule& Autotune_Module();

// The correction gains of the three regions (start-up).
void Autotune_Init();
// Whether a map-list text is one of the four base maps the window opens for.
bool Autotune_IsBaseMap(const QString& entry);
// Whether a measured ratio is one to tune by: above 0 and strictly between
// the lowest and the highest ratio the wide-band input can give (its law
// over the converter's range, 0 to 5 V). A reading at an end of that range
// is the sensor at the end of its own (unplugged, cold, or beyond what it
// measures), not a measurement.
bool Autotune_PlausibleAFR(float afr);

// Reads and corrects the targets and errors shown, fills the bands and
// suspends the O2 loop of the fuel image; "" when the run may start, else
// the message to show (nothing is then left changed in the image).
QString Autotune_Prepare();
// Puts back every byte Autotune_Prepare changed, into the image it changed
// and its running PEM, newest first, as a failed change is undone
// (EPROMCodeChange::PutBackSaved): PEMPartial when the PEM could not be
// read back as the image (the image holds them either way).
CodeChangeUndo Autotune_Restore();
// The start/stop button: starts a stopped run (on the fuel-map tab only) or
// stops a running one.
void Autotune_StartStop();
// Ends a run that is on (the main window closing): the O2 loop restored.
void Autotune_StopRun();
// One live sample: speed code and load as positions on the map's axes, the
// measured ratio, the throttle region and whether the engine is unsettled.
void Autotune_Update(uint8_t x, int32_t y, float afr, int16_t region, bool unstable);
// The lock around a run: main menus and tab strip, the six text boxes and Close.
void Autotune_DisableControls();
void Autotune_EnableControls();

// The window's opening, after the checks and once it is shown: the stored
// settings loaded, the IDLE and CRUISE rows fixed for the cat base map, the
// map list locked. During a run the window keeps showing the targets in
// force and only the map list is locked again.
void Autotune_WindowOpened();
// The window is about to close: False to keep it open (a run is on);
// otherwise every data cell of the grid turns white, the map list is
// unlocked and the settings are stored.
bool Autotune_Close();
// The mark buttons: the grid's selected cells get the state's colour.
void Autotune_MarkSelectedTuned();
void Autotune_MarkSelectedNotVisited();
void Autotune_MarkSelectedForbidden();

// Settings section "Autotune": "TargetAFR_n", "TargetAFRError_n", "Enable_n".
void Autotune_LoadSettings();
void Autotune_SaveSettings();

// The number at the start of a text: blanks, tabs and line ends anywhere are
// ignored, "." is the point whatever the locale, an exponent with E or D and
// the prefixes &H (hexadecimal) and &O (octal) are understood; 0 for a text
// without a number and for one beyond the single range.
float Autotune_ParseValue(const QString& text);
// A number with "." and always a decimal point: 9 gives "9.0", 0.05 "0.05".
QString Autotune_FormatValue(float value);
// The digits and points of a text, in order.
QString Autotune_FilterNumeric(const QString& text);
// Whether a typed character passes the text boxes' key filter: a digit, "."
// or backspace (8).
bool Autotune_KeyAllowed(int32_t keyAscii);

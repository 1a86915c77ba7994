#include "parameters/feed_forward_calibration.h"

#include "device/live_stream.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/running_pem_check.h"
#include "parameters/custom_idle_parameters.h"
#include "parameters/idle_monitor.h"
#include "parameters/lh23_fuel_parameters.h"
#include "shared/misc_interpolate.h"
#include "shared/misc_sleep.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr float STEP_SETTLE_SECONDS = 0.2F;
constexpr float READING_SPACING_SECONDS = 0.05F;

}  // namespace

// ---------------------------------------------------------------- the fit

std::optional<std::array<uint8_t, 7>> CalculateFeedForward(std::span<const int32_t> pw, std::span<const int32_t> rpm,
                                                           const std::array<int32_t, 7>& breakpointRpm) {
    struct Point {
        double rpm, pw;
    };
    std::vector<Point> points;
    const size_t n = std::min(pw.size(), rpm.size());
    for (size_t i = 0; i < n; ++i) {
        if (rpm[i] > 0) points.push_back({static_cast<double>(rpm[i]), static_cast<double>(pw[i])});
    }
    if (points.empty()) return std::nullopt;
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.rpm < b.rpm; });

    std::vector<double> xs(points.size()), smoothed(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        xs[i] = points[i].rpm;
        smoothed[i] = i == 0 || i + 1 == points.size() ? points[i].pw
                                                        : (points[i - 1].pw + points[i].pw + points[i + 1].pw) / 3;
    }

    std::array<uint8_t, 7> values{};
    for (size_t i = 0; i < values.size(); ++i) {
        const int32_t width = Num_ToInt32(Misc_Interpolate(xs, smoothed, breakpointRpm[i]));
        const int32_t v = Num_ToInt32((width - CUSTOMIDLE_FF_BASE_PW) / static_cast<double>(CUSTOMIDLE_PW_STEP));
        values[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        if (i > 0) values[i] = std::max(values[i], values[i - 1]);
    }
    return values;
}

// ---------------------------------------------------------------- the saved settings

FeedForwardSavedSettings::FeedForwardSavedSettings(EPROM& image) : image_(image) {
    // As the sweep changes them: the cut-off flags, the stored width, then
    // the code switch in the order the image model writes it (the byte
    // between the two instructions never changes). Put back newest first,
    // they undo the sweep's changes in reverse.
    const int32_t code = image.LH23_GetFixedISVCodeAddress();
    const int32_t width = image.LH23_GetFixedISVPWAddress();
    std::vector<int32_t> addresses;
    if (const int32_t flags = Param_EntryAddress(image, LH23PARAM_ENTRY_DECEL_FLAGS); flags != 0)
        addresses.push_back(flags);
    addresses.insert(addresses.end(), {width, width + 1, code, code + 1, code + 3, code + 4});
    for (const int32_t a : addresses) bytes_.push_back({a, image.GetImage().mid(a, 1)});
}

FeedForwardSavedSettings::~FeedForwardSavedSettings() {
    if (!restored_) Restore();
}

bool FeedForwardSavedSettings::Restore() {
    restored_ = true;
    // Every byte goes back, also where the image already holds it: a change
    // that failed half-way has put its bytes back in the image, but perhaps
    // not in the running PEM.
    return EPROMCodeChange::PutBackSaved(image_, bytes_, FFCAL_WRITE_ATTEMPTS) != CodeChangeUndo::PEMPartial;
}

// ---------------------------------------------------------------- the sweep

namespace {

struct Measurement {
    int32_t rpm = 0;       // averaged over the readings with data
    bool stalled = false;  // a reading with data gave 0 rpm
    bool data = false;     // at least one reading gave data
};

// Readings of the engine speed from the monitor's list, spaced by 0.05 s
// after each one with data: at least 4, stopping at the 4th or later when it
// is 1000 rpm or more, at most 8. A reading of 0 rpm with data is a stalled
// engine: the measurement ends there.
Measurement MeasureAverageRPM() {
    Measurement m;
    int64_t sum = 0;
    int32_t good = 0;
    for (int32_t readings = 1; readings <= FFCAL_MAX_READINGS; ++readings) {
        const std::optional<int32_t> r = IdleMonitor_Rpm(DataLog_ReadSample());
        if (r && *r == 0) {
            m.stalled = true;
            return m;
        }
        if (r) {
            sum += *r;
            ++good;
            Misc_Sleep(READING_SPACING_SECONDS);
        }
        if (readings >= FFCAL_MIN_READINGS && r.value_or(0) >= FFCAL_FAST_RPM) break;
    }
    m.data = good > 0;
    m.rpm = m.data ? Num_ToInt32(static_cast<double>(sum) / good) : 0;
    return m;
}

// The cut-off under deceleration off in the image and the running ECU. The
// flags byte counts by its read-back, whatever the box answered to its write:
// a byte the PEM did not take is written again within the tries. A PEM that
// still differs is not marked here: the saved settings' restore follows on
// every way out, reads the byte back itself, and marks the PEM when that
// fails.
bool SwitchCutOffOff(EPROM& fuel) {
    RunningPEMCheck check(fuel);
    const bool written = fuel.LH23_EnableFuelCutOffUnderDecel(false);
    const bool readBack = check.ConfirmUnmarked();
    return check.Sent() ? readBack : written;
}

// The sweep from its first change of the running ECU to its last point.
FeedForwardOutcome Sweep(EPROM& fuel, FeedForwardRun& run) {
    // The speeds come from the monitor's list; the box must hold it, not the
    // list of whatever page was open before.
    if (!DataLog_Configure(IdleMonitor_List(fuel))) return FeedForwardOutcome::NoData;
    if (!SwitchCutOffOff(fuel)) return FeedForwardOutcome::CutOffNotConfirmed;
    if (!fuel.LH23_SetFixedISVPW(FFCAL_START_PW) || !fuel.LH23_EnableFixedISVPW(true))
        return FeedForwardOutcome::NotConfirmed;

    int32_t count = 0;
    for (int32_t s = 0; s < FFCAL_SETTLE_SECONDS; ++s) {
        Misc_Sleep(1.0F);
        Misc_ProgressUpdate(++count);
    }
    for (int32_t pw = FFCAL_START_PW;; pw -= FFCAL_PW_STEP) {
        if (!fuel.LH23_SetFixedISVPW(pw)) return FeedForwardOutcome::NotConfirmed;
        Misc_Sleep(STEP_SETTLE_SECONDS);
        const Measurement m = MeasureAverageRPM();
        if (m.stalled) return FeedForwardOutcome::Stalled;
        if (!m.data) return FeedForwardOutcome::NoData;
        run.pw.push_back(pw);
        run.rpm.push_back(m.rpm);
        if (m.rpm <= FFCAL_STOP_RPM || pw <= FFCAL_LOWEST_PW) return FeedForwardOutcome::Done;
        if (Misc_ProgressCancelled()) return FeedForwardOutcome::Cancelled;
        Misc_ProgressUpdate(++count);
    }
}

// The new values into the image and the running ECU, all or nothing: True
// only when the change went through whole.
bool WriteFeedForward(EPROM& fuel, const std::array<uint8_t, 7>& values) {
    QByteArray bytes;
    for (const uint8_t v : values) bytes.append(static_cast<char>(v));
    EPROMCodeChange change(fuel);
    change.Block(CUSTOMIDLE_FF_VALUES, bytes, FFCAL_WRITE_ATTEMPTS);
    return change.Finish();
}

QString Message(const FeedForwardRun& run, const EPROM& fuel) {
    QString text;
    switch (run.outcome) {
    case FeedForwardOutcome::Stalled: text = QString::fromLatin1(FFCAL_MSG_STALLED); break;
    case FeedForwardOutcome::NoData: text = QString::fromLatin1(FFCAL_MSG_NO_DATA); break;
    case FeedForwardOutcome::NotConfirmed: text = QString::fromLatin1(FFCAL_MSG_NOT_CONFIRMED); break;
    case FeedForwardOutcome::CutOffNotConfirmed: text = QString::fromLatin1(FFCAL_MSG_CUT_OFF_NOT_CONFIRMED); break;
    case FeedForwardOutcome::TableNotWritten: {
        // What the new values' undo left, in the common words; they also name
        // a PEM that the settings' restore left in doubt.
        text = QString::fromLatin1(FFCAL_MSG_TABLE_NOT_WRITTEN) + QLatin1Char(' ') + CodeChange_UndoneText(&fuel);
        const bool advice = !CodeChange_PartialText(&fuel).isEmpty();
        // The advice on what to do stands apart; what the settings are follows it.
        return text + (advice ? QStringLiteral("\r\n\r\n") : QStringLiteral(" ")) +
               QString::fromLatin1(run.restored ? FFCAL_MSG_RESTORED : FFCAL_MSG_NOT_RESTORED);
    }
    default: break;
    }
    const bool failed = !text.isEmpty();
    if (!run.restored) {
        text += (failed ? QStringLiteral(" ") : QString()) + QString::fromLatin1(FFCAL_MSG_NOT_RESTORED) +
                QLatin1Char(' ') + CodeChange_PartialText(&fuel);
    } else if (failed) {
        text += QStringLiteral(" ") + QString::fromLatin1(FFCAL_MSG_RESTORED);
    }
    return text;
}

}  // namespace

FeedForwardRun FeedForward_Calibrate(EPROM& fuel, const std::function<void()>& showNewValues) {
    FeedForwardRun run;
    CustomIdleParameters params(fuel);
    if (!params.Editable()) return run;
    if (Misc_MsgBox(QString::fromLatin1(FFCAL_QUESTION), MsgButtons::OKCancel, QString::fromLatin1(FFCAL_TITLE)) !=
        MsgAnswer::OK)
        return run;

    {
        FeedForwardSavedSettings saved(fuel);
        Misc_ProgressStart(QString::fromLatin1(FFCAL_PROGRESS_CAPTION), FFCAL_PROGRESS_TOTAL);
        Misc_ProgressSetCancel(true);
        run.outcome = Sweep(fuel, run);
        run.restored = saved.Restore();
    }
    if (run.outcome == FeedForwardOutcome::Done) {
        const std::optional<std::array<uint8_t, 7>> values =
            CalculateFeedForward(run.pw, run.rpm, params.FeedForwardRPMs());
        if (!values)
            run.outcome = FeedForwardOutcome::NoData;  // no point with a speed: nothing to fit
        else if (!WriteFeedForward(fuel, *values))
            run.outcome = FeedForwardOutcome::TableNotWritten;
    }
    Misc_ProgressEnd();

    if (run.outcome == FeedForwardOutcome::Done) {
        if (showNewValues) showNewValues();
        // The table is written already: nothing is left to decide.
        Misc_MsgBox(QString::fromLatin1(FFCAL_DONE), MsgButtons::OKOnly);
    }
    const QString problem = Message(run, fuel);
    if (!problem.isEmpty())
        Misc_MsgBox(problem, MsgButtons::OKOnly, QString::fromLatin1(FFCAL_TITLE), MsgIcon::Exclamation);
    return run;
}

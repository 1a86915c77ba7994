#pragma once
// The pieces of brightmoor-demo: a clock that keeps the simulated box's
// timeline in step with real time, settings of their own so that trying the
// demo leaves the real program's settings alone, and a scripted engine with
// a driver who does what the program asks.

#include "shared/system_services.h"
#include "support/fakes.h"
#include "support/fuel_engine.h"
#include "support/idle_engine.h"
#include "support/simulated_box.h"

#include <QElapsedTimer>
#include <QString>
#include <array>
#include <functional>
#include <optional>

// The fake clock the simulated box runs on, moved on by real time: a timer
// advances it by the real time passed since it last moved, and sleeps really
// wait. Waits the link spends on a silent box, and the time the box takes
// for a long transfer, move it on at once; from there it keeps the pace of
// real time again, so the scripted engine never stands still afterwards.
class RealTimeClock : public FakeClock {
public:
    RealTimeClock();
    void SleepMs(int32_t milliseconds) override;
    // Advances the clock by the real time passed since it last did.
    void CatchUp();

private:
    QElapsedTimer real_;
    qint64 accountedNs_ = 0;  // real time the clock has already moved by
};

// The demo's box: its PEMs hold the built-in base images, so that reading a
// PEM gives a real image, and it answers as a real box on USB does: 2 or
// 3 ms after a request, now and then (about one answer in 50) after 10 to
// 20 ms, always the same way from the same start.
void DemoBox_Prepare(SimulatedBox& box);

class DemoSettingsStore : public QtSettingsStore {
public:
    DemoSettingsStore();
    QString GetSetting(const QString& section, const QString& key, const QString& defaultValue) override;
};

// The engine of the demo car, on a loop of about 30 s: ignition off, then on,
// the engine idling, revving up to 3500 rpm and back, idling again. It sets
// the box's ignition, engine period and analog inputs as the engine runs.
//
// Its mixture answers the base fuel map of the fuel PEM at the operating
// point (support/fuel_engine.h): the engine needs 4 to 8 % more fuel than
// the built-in maps give, so it runs lean wherever the ECU runs without its
// O2 loop (full throttle; everywhere while live auto-tune suspends the loop),
// and every change of the running map shows on the wide-band input. Live
// auto-tune on the Fuel maps tab thus drives the map toward its targets.
//
// A driver sits in the car and reads what the program asks (the caption of
// its progress window), as a user at a real car would: a moment after the
// program asks to turn the ignition off, the key goes off and stays off
// until the program asks to turn it on again (the engine then starts over);
// while the program is busy with the box (loading a PEM, reading one) the
// key stays where it is. So File > New and File > Open can upload an image:
// the upload needs the ignition off for about 6 s, longer than the loop's
// own ignition-off. When the program stops asking (a cancelled wait), the
// driver starts the engine again after a few seconds.
//
// While the driver works on the idle controller (the "Idle control" page's
// live list is in force, or the running fuel ECU holds the idle air valve
// fixed: the feed-forward auto-calibration, or the fixed valve of the fuel
// parameters), the car idles with the ignition on and its speed is the idle
// engine's answer to the valve (support/idle_engine.h); the loop goes on at
// idle afterwards. So the calibration runs from start to end.
class EngineScript {
public:
    // `asked` tells what the program asks the driver now: the caption of its
    // progress window, empty while none is shown.
    EngineScript(SimulatedBox& box, FakeClock& clock, std::function<QString()> asked);
    // Starts the loop at the clock's time.
    void Start();
    // The engine and the driver at the clock's time.
    void Step();
    bool Ignition() const { return ignition_; }
    // The idle engine runs the car (see above).
    bool Idling() const { return holding_; }
    IdleEngine& Idle() { return idle_; }
    const FuelEngine& Fuel() const { return fuel_; }

    // Where the loop is at `seconds` into it: ignition and rpm.
    static bool IgnitionAt(double seconds);
    static int32_t RpmAt(double seconds);

    // What the program asks of the driver.
    static const QString kAskOff;
    static const QString kAskPowerDown;
    static const QString kAskOn;

private:
    // The driver's part: holds the key off or on over the loop, or starts the loop over.
    void drive(double now);
    void startOver(double now);
    // What the two ECUs hold in RAM at this point of the script, at the
    // addresses their images (the PEMs' content) give.
    // The fuel ECU's RAM; the air/fuel ratio of the fuel model, nothing when
    // the fuel PEM holds no LH 2.3 image.
    std::optional<double> feedFuelEcu(double t, int32_t rpm, double load, bool on);
    void feedIgnitionEcu(double t, int32_t rpm, double load, bool on);
    // The enhanced idle controller's live values (the "Idle control" page).
    void feedIdleController(double now, int32_t rpm, bool running);
    // Hands the car to the idle engine and back as the driver's work on the idle controller asks.
    void followIdleWork(double now);
    // The engine warms up from the demo's start, whatever the loop does.
    double coolantCelsius() const;
    SimulatedBox& box_;
    FakeClock& clock_;
    std::function<QString()> asked_;
    double began_ = 0;
    double start_ = 0;  // where the loop began
    bool ignition_ = false;
    uint8_t knocks_ = 0;
    double nextKnock_ = 0;
    // The knock retard of cylinders 1..8, in EZK code steps.
    std::array<uint8_t, 8> retard_{};
    double nextRecovery_ = 0;
    // The key as the driver holds it over the loop (none: the loop decides).
    std::optional<bool> held_;
    // What the program asks and since when.
    QString seen_;
    double seenAt_ = 0;
    IdleEngine idle_;
    FuelEngine fuel_;
    bool holding_ = false;  // the idle engine runs the car
    int32_t rpm_ = 0;       // the speed of the last step
};

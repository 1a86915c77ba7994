#pragma once
// The pieces of brightmoor-demo: a clock that keeps the simulated box's
// timeline in step with real time, settings of their own so that trying the
// demo leaves the real program's settings alone, and a scripted engine.

#include "support/fakes.h"
#include "support/simulated_box.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <array>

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

class DemoSettingsStore : public SettingsStore {
public:
    QString GetSetting(const QString& section, const QString& key, const QString& defaultValue) override;
    void SaveSetting(const QString& section, const QString& key, const QString& value) override;
    void DeleteSetting(const QString& section, const QString& key) override;
};

// The engine of the demo car, on a loop of about 30 s: ignition off, then on,
// the engine idling, revving up to 3500 rpm and back, idling again. It sets
// the box's ignition, engine period and analog inputs as the engine runs.
class EngineScript : public QObject {
public:
    EngineScript(SimulatedBox& box, RealTimeClock& clock);
    void Start();
    // Where the script is at `seconds` into its loop: ignition and rpm.
    static bool IgnitionAt(double seconds);
    static int32_t RpmAt(double seconds);

private:
    void tick();
    // What the two ECUs hold in RAM at this point of the script, at the
    // addresses their images (the PEMs' content) give.
    void feedFuelEcu(double t, int32_t rpm, double load, bool on);
    void feedIgnitionEcu(double t, int32_t rpm, double load, bool on);
    SimulatedBox& box_;
    RealTimeClock& clock_;
    QTimer timer_;
    double start_ = 0;
    bool ignition_ = false;
    uint8_t knocks_ = 0;
    double nextKnock_ = 0;
    // The knock retard of cylinders 1..8, in EZK code steps.
    std::array<uint8_t, 8> retard_{};
    double nextRecovery_ = 0;
};

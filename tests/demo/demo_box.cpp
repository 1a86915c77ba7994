#include "demo_box.h"

#include <QSettings>
#include <QThread>
#include <cmath>

namespace {

constexpr double kLoop = 30.0;
// Box timer ticks of one revolution at 1 rpm (8 / 6,000,000 s per tick).
constexpr double kTicksPerMinute = 60.0 * 6000000.0 / 8.0;

// 65536 counts for 5 V.
uint16_t volts(double v) { return static_cast<uint16_t>(std::clamp(v / 5.0 * 65536.0, 0.0, 65535.0)); }

double smooth(double from, double to, double t) {
    const double k = std::clamp(t, 0.0, 1.0);
    return from + (to - from) * (0.5 - 0.5 * std::cos(k * M_PI));
}

}  // namespace

RealTimeClock::RealTimeClock() { real_.start(); }

void RealTimeClock::SleepMs(int32_t milliseconds) {
    if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
    FakeClock::SleepMs(milliseconds);
}

void RealTimeClock::CatchUp() {
    const double real = static_cast<double>(real_.nsecsElapsed()) / 1e9;
    if (real > Elapsed()) Advance(real - Elapsed());
}

QString DemoSettingsStore::GetSetting(const QString& section, const QString& key, const QString& defaultValue) {
    QSettings s(QStringLiteral("Brightmoor"), QStringLiteral("Brightmoor-demo"));
    const QVariant v = s.value(section + '/' + key);
    return v.isValid() ? v.toString() : defaultValue;
}

void DemoSettingsStore::SaveSetting(const QString& section, const QString& key, const QString& value) {
    QSettings(QStringLiteral("Brightmoor"), QStringLiteral("Brightmoor-demo")).setValue(section + '/' + key, value);
}

void DemoSettingsStore::DeleteSetting(const QString& section, const QString& key) {
    QSettings(QStringLiteral("Brightmoor"), QStringLiteral("Brightmoor-demo")).remove(section + '/' + key);
}

EngineScript::EngineScript(SimulatedBox& box, RealTimeClock& clock) : box_(box), clock_(clock) {
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void EngineScript::Start() {
    start_ = clock_.Elapsed();
    tick();
    timer_.start();
}

bool EngineScript::IgnitionAt(double seconds) {
    const double t = std::fmod(seconds, kLoop);
    return t >= 3.0 && t < 28.0;
}

int32_t EngineScript::RpmAt(double seconds) {
    const double t = std::fmod(seconds, kLoop);
    if (t < 4.0 || t >= 27.0) return 0;                       // ignition on, engine not yet (or no longer) running
    if (t < 5.0) return static_cast<int32_t>(smooth(250, 1100, t - 4.0));  // cranking and first catch
    if (t < 12.0) return static_cast<int32_t>(smooth(1100, 850, (t - 5.0) / 2.0) + 15 * std::sin(t * 7.0));
    if (t < 15.0) return static_cast<int32_t>(smooth(850, 3500, (t - 12.0) / 3.0));
    if (t < 17.0) return 3500 + static_cast<int32_t>(40 * std::sin(t * 5.0));
    if (t < 20.0) return static_cast<int32_t>(smooth(3500, 850, (t - 17.0) / 3.0));
    return 850 + static_cast<int32_t>(15 * std::sin(t * 7.0));  // idle until switched off
}

void EngineScript::tick() {
    clock_.CatchUp();
    const double t = clock_.Elapsed() - start_;
    const bool on = IgnitionAt(t);
    if (on != ignition_) {
        box_.SetIgnition(on);
        ignition_ = on;
    }
    const int32_t rpm = on ? RpmAt(t) : 0;
    box_.SetPeriod(rpm > 0 ? static_cast<uint32_t>(kTicksPerMinute / rpm) : 0xFFFFFF);

    // Wide-band air/fuel ratio on channel 0 (10..20 over 0..5 V): lean at
    // idle, rich under load. Aux inputs: a throttle-like signal and a steady
    // reference.
    const double load = rpm > 0 ? std::clamp((rpm - 850.0) / (3500.0 - 850.0), 0.0, 1.0) : 0.0;
    const double afr = rpm > 0 ? 14.7 - 2.2 * load + 0.15 * std::sin(t * 3.1) : 20.0;
    box_.SetAnalog(0, volts((afr - 10.0) / 2.0));
    box_.SetAnalog(2, volts(0.5 + 4.0 * load));
    box_.SetAnalog(3, volts(on ? 2.5 : 0.0));
}

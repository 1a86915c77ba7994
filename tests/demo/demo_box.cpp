#include "demo_box.h"

#include "image/eprom.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_ignition.h"
#include "shared/misc_rpm.h"
#include "shared/misc_sensors.h"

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

// The sensor byte of a coolant temperature through a falling curve.
uint8_t coolantByte(double celsius, int16_t (*curve)(int16_t)) {
    int best = 0;
    for (int adc = 0; adc < 256; ++adc) {
        if (std::abs(curve(static_cast<int16_t>(adc)) - celsius) < std::abs(curve(static_cast<int16_t>(best)) - celsius))
            best = adc;
    }
    return static_cast<uint8_t>(best);
}

// The EZK period word of an engine speed (the word falls as the speed rises).
int32_t ezkPeriod(int32_t rpm) {
    int32_t lo = 1, hi = 0xFFFF;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (Misc_PeriodToRPM(mid) > rpm) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

std::shared_ptr<EPROM> imageOf(SimulatedBox& box, int target) {
    auto image = std::make_shared<EPROM>();
    image->LoadFromArray(box.PEM(target).content);
    return image;
}

// A word in RAM as the ECU of `image` keeps it: live words arrive low byte
// first while the image's byte order flag is set.
QByteArray ramWord(const EPROM& image, int32_t value) {
    const char lo = static_cast<char>(value & 0xFF), hi = static_cast<char>((value >> 8) & 0xFF);
    return image.GetByteOrder() ? QByteArray() + lo + hi : QByteArray() + hi + lo;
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
    feedFuelEcu(t, rpm, load, on);
    feedIgnitionEcu(t, rpm, load, on);
}

void EngineScript::feedFuelEcu(double t, int32_t rpm, double load, bool on) {
    const std::shared_ptr<EPROM> image = imageOf(box_, 1);
    if (image->GetECUType() != ECUTYPE_LH23) return;
    auto address = [&](int16_t id) { return static_cast<uint8_t>(Misc_LHRamAddress(image->GetVariableAddress(id)) & 0xFF); };
    const bool running = on && rpm > 0;
    box_.SetRam(1, address(10), QByteArray(1, static_cast<char>(running ? Misc_LH23RPMToRPMCode(rpm) : 0xFF)));
    // Air flow: a little at idle, much more under load.
    const int32_t airflow = running ? static_cast<int32_t>(60 + 380 * load + 4 * std::sin(t * 2.3)) : 0;
    box_.SetRam(1, address(2), ramWord(*image, airflow));
    box_.SetRam(1, address(11), QByteArray(1, static_cast<char>(coolantByte(std::min(85.0, 20.0 + 6.0 * t), Misc_ADCToTempCurveA))));
    box_.SetRam(1, address(12), ramWord(*image, 0x8000 + static_cast<int32_t>(600 * std::sin(t * 0.7))));
    box_.SetRam(1, address(3), ramWord(*image, running ? static_cast<int32_t>(900 + 2400 * load) : 0));
    // Throttle switches: idle switch closed at idle, full-throttle switch at
    // the top of the rev; bit 6: the demo car runs in catalyst mode.
    const int32_t throttle = !running || rpm < 1000 ? 1 : (rpm > 3300 ? 2 : 0);
    box_.SetRam(1, address(7), QByteArray(1, static_cast<char>(0x40 | throttle)));
}

void EngineScript::feedIgnitionEcu(double t, int32_t rpm, double load, bool on) {
    const std::shared_ptr<EPROM> image = imageOf(box_, 2);
    if (image->GetECUType() != ECUTYPE_EZK) return;
    auto address = [&](int16_t id) { return static_cast<uint8_t>(image->GetVariableAddress(id) & 0xFF); };
    const bool running = on && rpm > 0;
    box_.SetRam(2, address(1), ramWord(*image, running ? ezkPeriod(rpm) : 0));
    box_.SetRam(2, address(3), QByteArray(1, static_cast<char>(running ? 40 + 150 * load : 0)));
    box_.SetRam(2, address(6), QByteArray(1, static_cast<char>(coolantByte(std::min(85.0, 20.0 + 6.0 * t), Misc_ADCToTempCurveB))));
    const float advance = running ? static_cast<float>(12.0 + 20.0 * std::clamp((rpm - 850.0) / 2650.0, 0.0, 1.0) - 6.0 * load) : 0.0F;
    box_.SetRam(2, address(2), QByteArray(1, static_cast<char>(Misc_DegreesToIgnCodeRPM(advance, std::max(rpm, 1)))));
    // Now and then a knock near the top of the rev.
    if (running && rpm > 3000 && t >= nextKnock_) {
        ++knocks_;
        nextKnock_ = t + 1.3;
    }
    box_.SetRam(2, address(7), QByteArray(1, static_cast<char>(knocks_)));
    // The coding plug of a catalyst car on 98 octane.
    box_.SetRam(2, address(5), QByteArray(1, char(4)));
    box_.SetBit(2, image->GetBitVariableNumber(1), !running || rpm < 1000);
    box_.SetBit(2, image->GetBitVariableNumber(2), running && rpm > 3300);
}

#include "demo_box.h"

#include "image/eprom.h"
#include "parameters/idle_monitor.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_ignition.h"
#include "shared/misc_resources.h"
#include "shared/misc_rpm.h"
#include "shared/misc_sensors.h"
#include "support/ecu_ram.h"

#include <QThread>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr double kLoop = 30.0;
constexpr double kIgnitionOnAt = 3.0;
constexpr double kIgnitionOffAt = 28.0;
// How long the driver takes to read what the program asks and act, and how
// long he waits, the key off, for the program to ask something more.
constexpr double kReaction = 1.0;
constexpr double kGiveUp = 3.0;
// Where the loop stands while the idle engine runs the car, and goes on from.
constexpr double kIdleHold = 21.0;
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

// The image a PEM holds, identified again only when its content changed: the
// engine asks for it at every step, and most steps change nothing.
std::shared_ptr<const EPROM> imageOf(SimulatedBox& box, int target) {
    struct Seen {
        QByteArray content;
        std::shared_ptr<const EPROM> image;
    };
    static std::array<Seen, 2> seen;
    Seen& s = seen[static_cast<size_t>(target - 1)];
    const QByteArray& content = box.PEM(target).content;
    if (!s.image || s.content != content) {
        auto image = std::make_shared<EPROM>();
        image->LoadFromArray(content);
        s = {content, image};
    }
    return s.image;
}

// The EZK's knock-retard block: its marker, then the retard of cylinders 1..8
// in the ECU's own order (cylinders 1..8 at positions 7, 4, 6, 1, 2, 3, 5, 8).
QByteArray knockRetardFrame(const std::array<uint8_t, 8>& retard) {
    constexpr std::array<int, 8> position = {7, 4, 6, 1, 2, 3, 5, 8};
    QByteArray frame(9, '\0');
    frame[0] = char(0x63);
    for (size_t cyl = 0; cyl < 8; ++cyl) frame[position[cyl]] = static_cast<char>(retard[cyl]);
    return frame;
}

}  // namespace

RealTimeClock::RealTimeClock() { real_.start(); }

void RealTimeClock::SleepMs(int32_t milliseconds) {
    if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
    // The sleep moves the clock by its own length; the real time it took is
    // not counted a second time.
    FakeClock::SleepMs(milliseconds);
    if (milliseconds > 0) accountedNs_ += static_cast<qint64>(milliseconds) * 1000000;
}

void RealTimeClock::CatchUp() {
    const qint64 now = real_.nsecsElapsed();
    if (now <= accountedNs_) return;
    const double passed = static_cast<double>(now - accountedNs_) / 1e9;
    accountedNs_ = now;
    Advance(passed);
}

void DemoBox_Prepare(SimulatedBox& box) {
    const std::pair<int, const char*> images[] = {{1, "QVL_D"}, {2, "EZK_D-S4"}};
    for (const auto& [target, name] : images) {
        const QByteArray image = Misc_LoadBaseImage(QString::fromLatin1(name));
        if (image.size() == 16384) box.PEM(target).content = image;
    }
    box.SetRoundTrip(SimulatedBox::kDefaultRoundTrip);
    box.SetRoundTripJitter(SimulatedBox::RoundTripJitter{1, 0.001, 50, 0.010, 0.020});
}

DemoSettingsStore::DemoSettingsStore()
    : QtSettingsStore(QStringLiteral("Brightmoor"), QStringLiteral("Brightmoor-demo")) {}

QString DemoSettingsStore::GetSetting(const QString& section, const QString& key, const QString& defaultValue) {
    // Until the user configures them, two aux inputs show what the demo car
    // feeds them: a throttle position and a fuel pressure.
    QString fallback = defaultValue;
    if (section == QLatin1String("AuxInputs") && key == QLatin1String("1"))
        fallback = QStringLiteral("Name=Throttle;Enabled=1;Unit=%0025;Dec=0;Filter=2;LawIn=.5|4.5;LawOut=0|100");
    if (section == QLatin1String("AuxInputs") && key == QLatin1String("2"))
        fallback = QStringLiteral("Name=Fuel pressure;Enabled=1;Unit=bar;Dec=2;Filter=3;LawIn=0|5;LawOut=0|6");
    return QtSettingsStore::GetSetting(section, key, fallback);
}

const QString EngineScript::kAskOff = QStringLiteral("Turn ignition OFF");
const QString EngineScript::kAskPowerDown = QStringLiteral("Ignition is off. Waiting for ECUs to power down.");
const QString EngineScript::kAskOn = QStringLiteral("Turn ignition ON");

EngineScript::EngineScript(SimulatedBox& box, FakeClock& clock, std::function<QString()> asked)
    : box_(box), clock_(clock), asked_(std::move(asked)), idle_(box, clock) {}

bool EngineScript::IgnitionAt(double seconds) {
    const double t = std::fmod(seconds, kLoop);
    return t >= kIgnitionOnAt && t < kIgnitionOffAt;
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

void EngineScript::Start() {
    start_ = began_ = clock_.Elapsed();
    Step();
}

void EngineScript::startOver(double now) {
    held_.reset();
    start_ = now - kIgnitionOnAt;
    nextKnock_ = nextRecovery_ = 0;  // the loop's time begins again
}

void EngineScript::drive(double now) {
    const QString asked = asked_ ? asked_() : QString();
    if (asked != seen_) {
        seen_ = asked;
        seenAt_ = now;
    }
    const double reading = now - seenAt_;
    if (asked == kAskOff || asked == kAskPowerDown) {
        if (reading >= kReaction) held_ = false;
    } else if (asked == kAskOn) {
        if (reading >= kReaction && !ignition_) startOver(now);
    } else if (!asked.isEmpty()) {
        // The program is busy with the box: the key stays where it is.
        if (!held_) held_ = ignition_;
    } else if (held_) {
        // Nothing asked any more: drive on after an operation, start the
        // engine again a while after a wait the user cancelled.
        if (*held_) held_.reset();
        else if (reading >= kGiveUp) startOver(now);
    }
}

void EngineScript::followIdleWork(double now) {
    const std::shared_ptr<const EPROM> fuel = imageOf(box_, 1);
    const bool idleWork =
        fuel->GetECUType() == ECUTYPE_LH23 &&
        (fuel->LH23_IsFixedISVPWEnabled() || box_.LiveAddresses() == IdleMonitor_List(*fuel).addresses);
    if (idleWork && !holding_ && ignition_ && rpm_ > 0) {
        holding_ = true;
        idle_.Start(rpm_);
    } else if (!idleWork && holding_) {
        holding_ = false;
        idle_.Stop();
        start_ = now - kIdleHold;
    }
}

void EngineScript::Step() {
    const double now = clock_.Elapsed();
    drive(now);
    followIdleWork(now);
    const double t = holding_ ? kIdleHold : now - start_;
    const bool on = held_ ? *held_ : IgnitionAt(t);
    if (on != ignition_) {
        box_.SetIgnition(on);
        ignition_ = on;
    }
    if (!on && holding_) {
        // The driver switched off (an upload): the loop takes the car back.
        holding_ = false;
        idle_.Stop();
    }
    const int32_t rpm = !on ? 0 : holding_ ? static_cast<int32_t>(std::lround(idle_.Rpm())) : RpmAt(t);
    rpm_ = rpm;
    box_.SetPeriod(rpm > 0 ? static_cast<uint32_t>(kTicksPerMinute / rpm) : 0xFFFFFF);

    // Aux inputs: a throttle-like signal and a fuel pressure of about 3 bar.
    const double load = rpm > 0 ? std::clamp((rpm - 850.0) / (3500.0 - 850.0), 0.0, 1.0) : 0.0;
    box_.SetAnalog(2, volts(0.5 + 4.0 * load));
    box_.SetAnalog(3, volts(on ? 2.5 + 0.02 * std::sin(t * 9.0) : 0.0));
    // Wide-band air/fuel ratio on channel 0 (9..19 over 0..5 V, the input's
    // law without settings): the fuel model's, without an LH 2.3 image lean
    // at idle and rich under load; the sensor reads 20 (its end) while the
    // engine stands.
    const std::optional<double> modelled = feedFuelEcu(t, rpm, load, on);
    const double afr = rpm <= 0 ? 20.0 : modelled ? *modelled : 14.7 - 2.2 * load + 0.15 * std::sin(t * 3.1);
    box_.SetAnalog(0, volts((afr - 9.0) / 2.0));
    feedIgnitionEcu(t, rpm, load, on);
    feedIdleController(now, rpm, on && rpm > 0);
}

double EngineScript::coolantCelsius() const { return std::min(85.0, 20.0 + 6.0 * (clock_.Elapsed() - began_)); }

std::optional<double> EngineScript::feedFuelEcu(double t, int32_t rpm, double load, bool on) {
    const std::shared_ptr<const EPROM> image = imageOf(box_, 1);
    if (image->GetECUType() != ECUTYPE_LH23) return std::nullopt;
    // The car's need is learnt from the first LH 2.3 image its PEM holds.
    if (!fuel_.Learnt()) fuel_.Learn(*image);
    auto address = [&](int16_t id) { return EcuRam_Address(1, *image, id); };
    auto byte = [&](int16_t id, double value) {
        box_.SetRam(1, address(id), QByteArray(1, static_cast<char>(std::clamp(value, 0.0, 255.0))));
    };
    auto bit = [&](int16_t id, bool set) { EcuRam_SetBit(box_, 1, *image, id, set); };
    const bool running = on && rpm > 0;
    const double coolant = coolantCelsius();
    box_.SetRam(1, address(10), QByteArray(1, static_cast<char>(running ? Misc_LH23RPMToRPMCode(rpm) : 0xFF)));
    // The engine speed byte in 25 rpm units (the fuel test page shows it).
    box_.SetRam(1, 0x43, QByteArray(1, static_cast<char>(std::clamp(rpm / 25, 0, 255))));
    // The period of two revolutions in 2 us ticks.
    box_.SetRam(1, address(1), EcuRam_Value(*image, running ? static_cast<int32_t>(15000000.0 / rpm) : 0, 3));
    // Air flow: a little at idle, much more under load; the sensor's
    // converter byte follows it.
    const int32_t airflow = running ? static_cast<int32_t>(60 + 380 * load + 4 * std::sin(t * 2.3)) : 0;
    box_.SetRam(1, address(2), EcuRam_Value(*image, airflow));
    byte(6, running ? 40 + 160 * load : 0);
    const uint8_t coolantAdc = coolantByte(coolant, Misc_ADCToTempCurveA);
    byte(11, coolantAdc);
    byte(5, coolantAdc);
    box_.SetRam(1, address(3), EcuRam_Value(*image, running ? static_cast<int32_t>(900 + 2400 * load) : 0));
    // Throttle switches: idle switch closed at idle, full-throttle switch at
    // the top of the rev; bit 6: the demo car runs in catalyst mode.
    const int32_t throttle = !running || rpm < 1000 ? 1 : (rpm > 3300 ? 2 : 0);
    byte(7, 0x40 | throttle);
    // Injection status: fuel cut while the engine does not run; the enhanced
    // duty cycle above 3000 rpm; the flappy valve opens above 3000 rpm.
    bit(1, !running);
    bit(2, false);
    bit(3, false);
    bit(5, running && rpm > 3000);
    bit(4, running && rpm > 3000);
    // Battery: 12.2 V, 14.1 V once the alternator charges.
    byte(8, (running ? 14.1 : 12.2) * 15.83333 - 0.5);
    // The CO pot a little rich of its centre.
    byte(9, image->ReadByte(image->GetEPROMAddress(7)) + 6);
    // The mixture: the fuel model at the operating point (the throttle
    // switches give the region). Where the ECU closes its O2 loop (cat mode,
    // warm, off full throttle) the loop holds it about stoichiometric, its
    // sensor swinging around it and its correction working; elsewhere the
    // sensor reads what the map gives, with a little noise, and the
    // correction rests.
    const FuelEngine::Point point{running ? Misc_LH23RPMToRPMCode(rpm) : uint8_t{0xFF}, airflow,
                                  static_cast<int16_t>(throttle == 1 ? 0 : throttle == 2 ? 2 : 1), true, t > 8.0};
    const bool closedLoop = running && FuelEngine::O2LoopClosed(*image, point);
    const double afr = fuel_.AFR(*image, point).value_or(14.7) +
                       (closedLoop ? 0.15 * std::sin(t * 3.1) : 0.03 * std::sin(t * 5.3));
    const double swing = closedLoop ? std::sin(t * 4.0) : (14.7 - afr) * 10;
    const uint8_t sensor = !running || t <= 8.0 ? 0x80 : swing > 0.3 ? 0x20 : swing < -0.3 ? 0xF8 : 0x90;
    box_.SetRam(1, 0xC6, QByteArray(1, static_cast<char>(sensor)));
    box_.SetRam(1, address(12), EcuRam_Value(*image, 0x8000 + (closedLoop ? static_cast<int32_t>(600 * std::sin(t * 0.7)) : 0)));
    // The idle stabilizer works at idle only; the idle engine drives the valve while it runs the car.
    if (!holding_)
        box_.SetRam(1, address(13), EcuRam_Value(*image, running && throttle == 1 ? static_cast<int32_t>(1200 + 300 * std::sin(t * 1.7)) : 0));
    // The O2 adaptation values: middle byte lowest (a centre of 0x808000).
    box_.SetRam(1, address(15), QByteArray("\x78\xD5\x7F", 3));  // -0.4 %
    box_.SetRam(1, address(16), QByteArray("\x4C\x8B\x82", 3));  // +0.7 %
    return afr;
}

void EngineScript::feedIgnitionEcu(double t, int32_t rpm, double load, bool on) {
    const std::shared_ptr<const EPROM> image = imageOf(box_, 2);
    if (image->GetECUType() != ECUTYPE_EZK) return;
    auto address = [&](int16_t id) { return EcuRam_Address(2, *image, id); };
    auto bit = [&](int16_t id, bool set) { EcuRam_SetBit(box_, 2, *image, id, set); };
    const bool running = on && rpm > 0;
    box_.SetRam(2, address(1), EcuRam_Value(*image, running ? ezkPeriod(rpm) : 0));
    box_.SetRam(2, address(3), QByteArray(1, static_cast<char>(running ? 40 + 150 * load : 0)));
    box_.SetRam(2, address(6), QByteArray(1, static_cast<char>(coolantByte(coolantCelsius(), Misc_ADCToTempCurveB))));
    const float advance = running ? static_cast<float>(12.0 + 20.0 * std::clamp((rpm - 850.0) / 2650.0, 0.0, 1.0) - 6.0 * load) : 0.0F;
    box_.SetRam(2, address(2), QByteArray(1, static_cast<char>(Misc_DegreesToIgnCodeRPM(advance, std::max(rpm, 1)))));
    // Now and then a knock near the top of the rev, on cylinders 3 and 6 in
    // turn; the ECU takes that cylinder's timing back and gives it back
    // step by step.
    if (running && rpm > 3000 && t >= nextKnock_) {
        ++knocks_;
        nextKnock_ = t + 1.3;
        retard_[knocks_ % 2 ? 2 : 5] = 8;
    }
    if (t >= nextRecovery_) {
        for (uint8_t& r : retard_) r = r > 0 ? r - 1 : 0;
        nextRecovery_ = t + 0.4;
    }
    box_.SetRam(2, address(7), QByteArray(1, static_cast<char>(knocks_)));
    box_.SetRam(2, 0x02, knockRetardFrame(retard_));
    // The coding plug of a catalyst car on 98 octane; a manual gearbox.
    box_.SetRam(2, address(5), QByteArray(1, char(4)));
    bit(1, !running || rpm < 1000);
    bit(2, running && rpm > 3300);
    bit(15, false);
    bit(16, false);
    // Battery: 12.2 V, 14.1 V once the alternator charges.
    box_.SetRam(2, address(8), QByteArray(1, static_cast<char>((running ? 14.1 : 12.2) * 0.268 / 5 * 256)));
    // No faults, except that the ECU reports its timing retarded while it is.
    for (const int16_t id : {3, 4, 5, 6, 7, 8}) bit(id, false);
    bit(14, std::any_of(retard_.begin(), retard_.end(), [](uint8_t r) { return r > 0; }));
}

void EngineScript::feedIdleController(double now, int32_t rpm, bool running) {
    const std::shared_ptr<const EPROM> image = imageOf(box_, 1);
    if (image->GetECUType() != ECUTYPE_LH23) return;
    // The controller aims at 850 rpm from a base of 46.67 % and trims around it.
    const int32_t error = running ? 850 - rpm : 0;
    box_.SetRam(1, 0x87, EcuRam_Value(*image, running ? 34 * 256 : 0));
    box_.SetRam(1, 0x39, QByteArray(1, static_cast<char>(running ? 64 : 0)));
    box_.SetRam(1, 0x3F, QByteArray(1, static_cast<char>(std::clamp(error / 10, -128, 127) & 0xFF)));
    box_.SetRam(1, 0x3D, EcuRam_Value(*image, 0x8000 + (running ? static_cast<int32_t>(200 * std::sin(now * 0.4)) : 0)));
    box_.SetRam(1, 0x36, QByteArray(1, static_cast<char>(running ? static_cast<int32_t>(3 * std::sin(now * 2.1)) & 0xFF : 0)));
    box_.SetRam(1, 0x40, QByteArray(1, static_cast<char>(running ? 6 : 0)));
}

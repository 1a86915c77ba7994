/*
 * Simulates the idle speed of an engine whose valve is driven either by a fixed pulse width in the
 * PEM's code or by the controller. Start must come first, as it loads the image and finds the code
 * address; from then on the fake clock drives 10 ms steps. Each step moves the speed towards its
 * target and publishes speed and valve width to the fuel ECU's RAM.
 */
#include "support/idle_engine.h"

#include "image/eprom.h"
#include "support/fakes.h"
#include "support/ecu_ram.h"
#include "support/simulated_box.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kStep = 0.01;
constexpr double kEpsilon = 1e-9;
constexpr uint8_t kRpmAddress = 0x43;
constexpr uint8_t kValveAddress = 0x34;
constexpr uint8_t kMovADirect = 0xE5;  // the switch's stock opcode: the controller drives the valve

uint8_t at(const QByteArray& bytes, int32_t i) {
    return i >= 0 && i < bytes.size() ? static_cast<uint8_t>(bytes.at(i)) : 0;
}

}  // namespace

// Extends the line through the two curve points beyond both ends, stopping at 0 rpm; the two pulse
// widths must differ.
double IdleEngineCurve::SteadyRpm(int32_t pw) const {
    const double slope = (highRpm - lowRpm) / (highPW - lowPW);
    return std::max(0.0, lowRpm + (pw - lowPW) * slope);
}

double IdleEngineCurve::PulseWidthFor(double rpm) const {
    return lowPW + (rpm - lowRpm) * (highPW - lowPW) / (highRpm - lowRpm);
}

// The clock keeps its listener for good, so the callback holds a weak pointer and does nothing
// once this engine is gone. A zero seed becomes 1 because xorshift would stay at zero.
IdleEngine::IdleEngine(SimulatedBox& box, FakeClock& clock, uint32_t seed)
    : box_(box), clock_(clock), alive_(std::make_shared<bool>(true)), state_(seed ? seed : 1) {
    std::weak_ptr<bool> alive = alive_;
    clock_.OnTimeChanged([this, alive](double t) {
        if (auto a = alive.lock(); a && *a) advance(t);
    });
    stepTime_ = clock_.Elapsed();
}

IdleEngine::~IdleEngine() { *alive_ = false; }

void IdleEngine::Start(double rpm) {
    // Where the valve switch lies and the live byte order come from the image the PEM holds.
    image_ = std::make_unique<EPROM>();
    image_->LoadFromArray(box_.PEM(1).content);
    codeAddress_ = image_->LH23_GetFixedISVCodeAddress();
    stepTime_ = clock_.Elapsed();
    started_ = true;
    running_ = true;
    stalled_ = false;
    const int32_t pw = FixedPW();
    // A negative rpm asks for the steady speed of whatever drives the valve now.
    rpm_ = rpm >= 0 ? rpm : (pw >= 0 ? curve_.SteadyRpm(pw) : controllerRpm_);
    publish();
}

void IdleEngine::Stop() {
    running_ = false;
    rpm_ = 0;
    // Before Start there is no image_ for publish to take the byte order from.
    if (started_) publish();
}

// Reads the PEM afresh, so a patched width acts at the next step. Returns -1 while the controller
// drives; otherwise bytes 1 at offset 4 and 44 at offset 1 give 300.
int32_t IdleEngine::FixedPW() const {
    const QByteArray& pem = box_.PEM(1).content;
    if (at(pem, codeAddress_) == kMovADirect) return -1;
    return at(pem, codeAddress_ + 4) * 256 + at(pem, codeAddress_ + 1);
}

void IdleEngine::advance(double t) {
    // A 25 ms sleep runs two steps and carries 5 ms over; the epsilon keeps rounding from delaying
    // a step that is just due.
    while (stepTime_ + kStep <= t + kEpsilon) {
        stepTime_ += kStep;
        step();
    }
}

void IdleEngine::step() {
    if (!running_) return;
    if (!box_.EcuRunning(1)) {
        Stop();
        return;
    }
    const int32_t pw = FixedPW();
    const double target = pw >= 0 ? curve_.SteadyRpm(pw) : controllerRpm_;
    // Exact first-order lag: about 63 % of the gap closes in tau_ seconds.
    rpm_ = target + (rpm_ - target) * std::exp(-kStep / tau_);
    if (rpm_ < stallRpm_) {
        stalled_ = true;
        Stop();
        return;
    }
    publish();
}

void IdleEngine::publish() {
    // What the ECU measures: the lagged speed give or take the noise.
    const double measured = running_ ? std::max(0.0, rpm_ + noise()) : 0.0;
    // One count is 25 rpm: 850 rpm gives 34, and the byte tops out at 6375 rpm.
    const int32_t code = std::clamp(static_cast<int32_t>(std::lround(measured / 25.0)), 0, 255);
    box_.SetRam(1, kRpmAddress, QByteArray(1, static_cast<char>(code)));
    const int32_t pw = FixedPW();
    const int32_t valve = !running_ ? 0 : pw >= 0 ? pw : static_cast<int32_t>(curve_.PulseWidthFor(controllerRpm_));
    box_.SetRam(1, kValveAddress, EcuRam_Value(*image_, std::clamp(valve, 0, 0xFFFF)));
}

// Stays within noise_ either way and uses two draws, so an extra call would shift all later
// readings.
double IdleEngine::noise() {
    // xorshift32: the same sequence for the same seed on every platform; the
    // sum of two uniform draws leans towards small deviations.
    auto next = [this] {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 4294967295.0;
    };
    return (next() + next() - 1.0) * noise_;
}

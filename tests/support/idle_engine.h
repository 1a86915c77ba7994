#pragma once
// An idling LH 2.3 engine behind the simulated box, for the idle-controller
// page, its feed-forward calibration and the demo.
//
// The engine answers the idle air valve: while the program holds the valve
// fixed (the fixed idle-valve code switch of the running fuel PEM is on), its
// speed heads for the steady speed of that pulse width, a straight line
// through two points of the curve; otherwise the ECU's own controller holds
// the controller speed. The speed follows with a first-order lag and a little
// noise, and the engine stalls (stands still until started again) when its
// speed falls below the stall speed, or stops when the fuel ECU stops.
//
// The model moves in steps of 10 ms on the fake clock's timeline, whoever
// moves the clock; its noise comes from a generator seeded at construction, so
// a run on the same timeline is the same run every time. While it runs it
// puts into the fuel ECU's RAM the engine speed in steps of 25 rpm (0x43) and
// the valve's pulse width (0x34, in the image's live byte order); stopped, the
// speed reads 0. Before the first start it writes nothing.
//
//   IdleEngine engine(services.box, services.clock);
//   engine.Start();                          // after the fuel ECU runs
//   ... the program fixes the valve at 2000 counts ...
//   services.clock.Advance(2.0);             // about 1263 rpm, give or take the noise

#include <QByteArray>
#include <cstdint>
#include <memory>

class EPROM;
class FakeClock;
class SimulatedBox;

// Steady engine speed against the fixed pulse width (ISV counts, 3840 = 100 %):
// the straight line through (lowPW, lowRpm) and (highPW, highRpm), never below 0.
struct IdleEngineCurve {
    int32_t lowPW = 1800;
    double lowRpm = 600;
    int32_t highPW = 2560;
    double highRpm = 2000;
    double SteadyRpm(int32_t pw) const;
    // The pulse width whose steady speed is rpm.
    double PulseWidthFor(double rpm) const;
};

class IdleEngine {
public:
    IdleEngine(SimulatedBox& box, FakeClock& clock, uint32_t seed = 1);
    ~IdleEngine();
    IdleEngine(const IdleEngine&) = delete;
    IdleEngine& operator=(const IdleEngine&) = delete;

    void SetCurve(const IdleEngineCurve& curve) { curve_ = curve; }
    const IdleEngineCurve& Curve() const { return curve_; }
    void SetTimeConstant(double seconds) { tau_ = seconds; }
    // The noise's greatest deviation from the lagged speed, in rpm.
    void SetNoise(double rpm) { noise_ = rpm; }
    void SetStallRpm(double rpm) { stallRpm_ = rpm; }
    // The speed the ECU's own controller holds while the valve is not fixed.
    void SetControllerRpm(double rpm) { controllerRpm_ = rpm; }

    // Starts the engine at `rpm` (the speed it would settle at when
    // negative); it reads where the valve switch lies from the fuel PEM.
    void Start(double rpm = -1);
    // The engine stops at once (a stall, or the driver).
    void Stop();
    bool Running() const { return running_; }
    bool Stalled() const { return stalled_; }
    // The model's speed now (0 when it stands still).
    double Rpm() const { return rpm_; }
    // The pulse width the running PEM holds the valve at; -1 when not fixed.
    int32_t FixedPW() const;

private:
    void advance(double t);
    void step();
    void publish();
    double noise();

    SimulatedBox& box_;
    FakeClock& clock_;
    std::shared_ptr<bool> alive_;
    IdleEngineCurve curve_;
    double tau_ = 0.3;
    double noise_ = 10;
    double stallRpm_ = 450;
    double controllerRpm_ = 850;
    uint32_t state_;
    bool running_ = false;
    bool stalled_ = false;
    bool started_ = false;
    double rpm_ = 0;
    double stepTime_ = 0;  // the timeline time of the last step
    // The image the PEM held at the start: the valve switch's place, the live byte order.
    std::unique_ptr<EPROM> image_;
    int32_t codeAddress_ = 0x0454;
};

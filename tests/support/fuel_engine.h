#pragma once
// The mixture of an LH 2.3 engine that runs on the base fuel map of its
// ECU's PEM: the air/fuel ratio the wide-band sensor reads answers the map
// cell at the operating point, so that a change of the map (a hand edit, an
// auto-tune correction reaching the running PEM) changes the ratio.
//
// A cell value v stands for a fuel multiplier of 1 + v / 512. The engine
// needs, at each cell, the fuel of a value `need`; on a map holding `need`
// it runs at its right ratio (14.7 at idle and part load, 12.6 at full
// throttle), on a map holding v at
//     right x (512 + need) / (512 + v),
// v being the cell nearest the operating point (the cell live auto-tune
// picks for the sample), so that each cell's ratio is its own.
// `Learn` takes the need from the base maps of an image, made lean: the
// engine needs 4 % more fuel at the bottom of the speed axis, rising to 8 %
// at its top, than those maps give. So an engine running on the map it was
// learnt from runs lean, and auto-tune has something to correct.
//
// Which map the ECU runs on, and whether its O2 loop hides the map's error,
// follows the image as the running ECU would read it: the cat mode (the
// image's option in bits 0-1 of parameter 9, or the coding plug when the
// image leaves it to the plug) runs on the cat base map with the O2 loop
// closed while warm and off full throttle; the non-cat mode runs open loop
// on the base map whose address the image's entry 16 holds.

#include <array>
#include <cstdint>
#include <optional>

class EPROM;

class FuelEngine {
public:
    // The need from the cat and non-cat base maps of an LH 2.3 image; false
    // (nothing learnt) for any other image.
    bool Learn(const EPROM& image);
    bool Learnt() const { return learnt_; }

    struct Point {
        uint8_t rpmCode = 0;   // the LH 2.3 speed code
        int32_t airflow = 0;   // the load word on the map's MAF axis
        int16_t region = 0;    // ThrottleState: 0 idle, 1 part load, 2 full throttle
        bool catPlug = true;   // the car's coding plug asks for the cat mode
        bool warm = true;      // the O2 sensor is warm enough to close the loop
    };
    // The ratio at that point on that image; nothing before Learn or for an
    // image of another type. The O2 loop, where closed, holds 14.7.
    std::optional<double> AFR(const EPROM& image, const Point& p) const;
    // The base map (1 cat, 2 non-cat) the running ECU uses, and whether its
    // O2 loop is closed at that point.
    static int16_t MapInUse(const EPROM& image, bool catPlug);
    static bool O2LoopClosed(const EPROM& image, const Point& p);

    // The value of the need at a map cell (map order, as the image holds it).
    double Need(int16_t map, int16_t x, int16_t y) const;
    // The ratio the engine runs at when the map holds v where it needs `need`.
    static double Ratio(double right, double need, double v);
    static double RightRatio(int16_t region);

private:
    static constexpr int kPoints = 16;
    // [map 1, 2][y][x]: shown values, as the base maps' cells read.
    std::array<std::array<std::array<double, kPoints>, kPoints>, 2> need_{};
    bool learnt_ = false;
};

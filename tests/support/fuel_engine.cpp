#include "support/fuel_engine.h"

#include "image/eprom.h"
#include "maps/table_editor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int16_t ENTRY_CAT_MODE = 9;
constexpr int16_t ENTRY_NONCAT_BASE_MAP = 16;
constexpr int16_t MAP_CAT = 1, MAP_NONCAT = 2;
// Shown value = raw cell - 128 on the base maps.
constexpr int32_t CELL_OFFSET = -128;
constexpr double STOICHIOMETRIC = 14.7;
constexpr double FULL_THROTTLE_RIGHT = 12.6;
// How much more fuel than the learnt maps give the engine needs, from the
// bottom of the speed axis to its top.
constexpr double LEAN_LOW = 0.04, LEAN_HIGH = 0.08;

constexpr int kPoints = 16;

// The cell nearest a value on the axis points, halves to even, as live
// auto-tune picks the cell of a sample: on the points in the grid's order,
// which for the speed axis is the reverse of the map's (a position exactly
// between two points goes to the other cell in the other order).
int nearest(const std::vector<int32_t>& points, int32_t value, bool reversed) {
    std::vector<int32_t> shown(points);
    if (reversed) std::reverse(shown.begin(), shown.end());
    const int i = std::clamp(static_cast<int>(std::nearbyint(TableEditor::FindCoord(shown, value))), 0, kPoints - 1);
    return reversed ? kPoints - 1 - i : i;
}

// The speed axis' points in map order, highest code (lowest speed) last.
std::vector<int32_t> rpmPoints(const EPROM& image) {
    std::vector<int32_t> p(kPoints);
    for (int i = 0; i < kPoints; ++i) p[static_cast<size_t>(i)] = image.LH_GetRPMAxisPoint(static_cast<int16_t>(i));
    return p;
}

std::vector<int32_t> mafPoints(const EPROM& image) {
    std::vector<int32_t> p(kPoints);
    for (int i = 0; i < kPoints; ++i) p[static_cast<size_t>(i)] = image.LH_GetMAFAxisPoint(static_cast<int16_t>(i));
    return p;
}

double shown(const EPROM& image, int16_t map, int x, int y) {
    return image.ReadMapCell(map, static_cast<int16_t>(x), static_cast<int16_t>(y)) + CELL_OFFSET;
}

}  // namespace

bool FuelEngine::Learn(const EPROM& image) {
    if (image.GetECUType() != ECUTYPE_LH23) return false;
    const std::vector<int32_t> rpm = rpmPoints(image);
    for (int16_t map : {MAP_CAT, MAP_NONCAT}) {
        for (int y = 0; y < kPoints; ++y) {
            for (int x = 0; x < kPoints; ++x) {
                // The lowest code is the highest speed.
                const double speedShare = 1.0 - static_cast<double>(x) / (kPoints - 1);
                const double lean = rpm.front() < rpm.back() ? LEAN_LOW + (LEAN_HIGH - LEAN_LOW) * speedShare
                                                             : LEAN_HIGH - (LEAN_HIGH - LEAN_LOW) * speedShare;
                const double v = shown(image, map, x, y);
                need_[static_cast<size_t>(map - 1)][static_cast<size_t>(y)][static_cast<size_t>(x)] =
                    v + lean * (512 + v);
            }
        }
    }
    learnt_ = true;
    return true;
}

double FuelEngine::Need(int16_t map, int16_t x, int16_t y) const {
    if (map < MAP_CAT || map > MAP_NONCAT || x < 0 || y < 0 || x >= kPoints || y >= kPoints) return 0;
    return need_[static_cast<size_t>(map - 1)][static_cast<size_t>(y)][static_cast<size_t>(x)];
}

double FuelEngine::Ratio(double right, double need, double v) { return right * (512 + need) / (512 + v); }

double FuelEngine::RightRatio(int16_t region) { return region == 2 ? FULL_THROTTLE_RIGHT : STOICHIOMETRIC; }

int16_t FuelEngine::MapInUse(const EPROM& image, bool catPlug) {
    const int32_t option = image.ReadByte(image.GetEPROMAddress(ENTRY_CAT_MODE)) & 3;
    const bool cat = option == 2 || (option != 1 && catPlug);
    if (cat) return MAP_CAT;
    const int32_t entry = image.GetEPROMAddress(ENTRY_NONCAT_BASE_MAP);
    if (entry != 0 && image.ReadWord(entry) == image.GetMapAddr(MAP_CAT)) return MAP_CAT;
    return MAP_NONCAT;
}

bool FuelEngine::O2LoopClosed(const EPROM& image, const Point& p) {
    const int32_t option = image.ReadByte(image.GetEPROMAddress(ENTRY_CAT_MODE)) & 3;
    const bool cat = option == 2 || (option != 1 && p.catPlug);
    return cat && p.warm && p.region != 2;
}

std::optional<double> FuelEngine::AFR(const EPROM& image, const Point& p) const {
    if (!learnt_ || image.GetECUType() != ECUTYPE_LH23) return std::nullopt;
    if (O2LoopClosed(image, p)) return STOICHIOMETRIC;
    const int16_t map = MapInUse(image, p.catPlug);
    const int x = nearest(rpmPoints(image), p.rpmCode, true);
    const int y = nearest(mafPoints(image), p.airflow, false);
    const double v = shown(image, map, x, y);
    const double need = need_[static_cast<size_t>(map - 1)][static_cast<size_t>(y)][static_cast<size_t>(x)];
    return Ratio(RightRatio(p.region), need, v);
}

// Map cells, axes and axis points. Maps are numbered 1 to 50; each public
// operation picks the storage layout by the image's creator: the stock layout
// (creator 1, the *_Bosch twins) or the maker's own (creator 2, *_QVLC).
//
// Stock inline axis header: an unused byte, the point count n, n delta bytes;
// point k = 256 - (d(k) + ... + d(n-1)), limited to 0..255.
// Maker's inline axis header: the point count n, then the n points.
// Cells: W bytes each, 16 to a row, rows without gaps.

#include "image/eprom.h"

#include <algorithm>
#include <span>
#include <vector>

namespace {

// Map 28 holds 10-bit cells: low bytes at address id 128, the top two bits
// packed four cells to a byte at address id 129.
constexpr int16_t MAP_PACKED = 28;

// In the maker's layout these are the maps without inline headers; their axes come from the block
// at address id 100.
bool IsMainLHMap(int16_t map) { return map >= 1 && map <= 3; }
// These maps have 15 columns stored from last to first, in the stock layout only; the QVLC
// routines do not reverse them.
bool IsReversedMap(int16_t map) { return map >= 13 && map <= 15; }

// LH 2.3 maps whose cells start at their address without inline headers.
bool HasNoHeaderToSkip(int16_t map) {
    switch (map) {
    case 1: case 2: case 3: case 45: case 47: case 48: case 49: case 50: return true;
    default: return false;
    }
}

int32_t Limit(int32_t v, int32_t low, int32_t high) { return std::clamp(v, low, high); }

// Fields at fixed addresses that the image model reads besides its address
// tables (identification, revision, O2-loop boundaries, idle-valve settings):
// no map's place reaches over them.
// Every cell write asks for them, so they are constants, not a list built
// per call.
std::span<const int32_t> FixedFields(int16_t variant) {
    // Static, so the returned span stays valid after the call. The order within a list does not
    // matter, as PlaceEnd takes the nearest field above an address.
    static constexpr int32_t kLH23[] = {0x3700, 0x3FC0, 0x3FE9, 0x3FEF, 0x3FF0};
    static constexpr int32_t kEZK[] = {0x3FE0, 0x3FE5, 0x3FE6, 0x3FEB};
    static constexpr int32_t kLH22[] = {0x0FDB};
    static constexpr int32_t kEZF[] = {0x06FF};
    switch (variant) {
    case IMAGEVARIANT_LH23: return kLH23;
    case IMAGEVARIANT_EZK: return kEZK;
    case IMAGEVARIANT_LH22_USA:
    case IMAGEVARIANT_LH22_EURO: return kLH22;
    case IMAGEVARIANT_EZF: return kEZF;
    default: return {};
    }
}

}  // namespace

EPROM::MapInfo EPROM::GetMapInfo(int16_t map) const {
    MapInfo info;
    if (map < 1 || map > EPROM_MAP_IDS) return info;
    // The address ids run in three stretches: maps 1 to 28 take 101 to 128, 29 to 40 take 132 to
    // 143, and 41 to 50 take 151 to 160. The ids between hold other tables, such as the packed
    // bits of map 28 at 129 and the EZF axes at 144 to 150.
    const int16_t id = map <= 28 ? 100 + map : map <= 40 ? 103 + map : 110 + map;
    info.address = GetEPROMAddress(id);
    info.cellBytes = map == 3 ? 2 : 1;
    switch (map) {
    case 1: case 2: case 3: case 16: case 17: case 18: case 28: case 33: info.axes = 2; break;
    default: info.axes = 1; break;
    }
    return info;
}

int32_t EPROM::GetMapAddr(int16_t map) const { return GetMapInfo(map).address; }

// ---------------------------------------------------------------- cells

int64_t EPROM::MapCellAddress_Bosch(int16_t map, const MapInfo& info, int32_t x, int32_t y) const {
    int64_t t = info.address;
    // Each stock header takes n + 2 bytes, and the second count can be found only once the first
    // header is passed. From 0x3000 with counts 8 and 4, t goes to 0x300A and then to 0x3010,
    // where the cells start; cell (3, 2) of a one-byte map is then at 0x3010 + 3 + 32 = 0x3033.
    // For other ECU types nothing is skipped.
    if (GetECUType() == ECUTYPE_LH23 && !HasNoHeaderToSkip(map))
        for (int32_t k = 0; k < info.axes; ++k) t += ByteAt(t + 1) + 2;
    const int64_t w = info.cellBytes;
    // In the first row column 0 is at t + 15 and column 14 at t + 1; the byte at t belongs to no
    // column.
    if (IsReversedMap(map)) return t + 1 + w * (14 - x) + 16 * w * y;
    return t + w * x + 16 * w * y;
}

int64_t EPROM::MapCellAddress_QVLC(int16_t map, const MapInfo& info, int32_t x, int32_t y) const {
    int64_t t = info.address;
    // A header here is n + 1 bytes, so counts 8 and 4 put the cells 14 bytes after the map's
    // address.
    if (!IsMainLHMap(map))
        for (int32_t k = 0; k < info.axes; ++k) t += ByteAt(t) + 1;
    const int64_t w = info.cellBytes;
    return t + w * x + 16 * w * y;
}

int64_t EPROM::MapCellAddress(int16_t map, const MapInfo& info, int32_t x, int32_t y) const {
    return GetCreator() == IMAGECREATOR_QVLC ? MapCellAddress_QVLC(map, info, x, y)
                                             : MapCellAddress_Bosch(map, info, x, y);
}

// ---------------------------------------------------------------- header counts

bool EPROM::HasInlineHeaders(int16_t map) const {
    if (map < 1 || map > EPROM_MAP_IDS || GetMapAddr(map) == 0) return false;
    if (GetCreator() == IMAGECREATOR_QVLC) return !IsMainLHMap(map);
    return GetECUType() == ECUTYPE_LH23 && !HasNoHeaderToSkip(map);
}

// A place ends at the nearest known start strictly above addr, or at the image's end. Tables
// sharing one address therefore do not cut each other to nothing, and entries of 0 have no effect.
// An LH 2.3 map at 0x3680 with no table start in between ends at 0x3700.
int64_t EPROM::PlaceEnd(int64_t addr) const {
    int64_t end = imageSize_;
    for (const int32_t a : addressTable_)
        if (a > addr && a < end) end = a;
    for (const int32_t a : FixedFields(imageVariant_))
        if (a > addr && a < end) end = a;
    return end;
}

// Asks whether the header counts, which are plain bytes of the image and can hold anything,
// describe a map that fits before the next table. WriteMapCell relies on possible; columnsInPlace
// tells how many columns of the first row lie inside the place.
EPROM::MapHeaderCheck EPROM::CheckMapHeaders(int16_t map) const {
    MapHeaderCheck check;
    const int16_t columns = std::max<int16_t>(0, GetMapXAxisWidth(map));
    check.columnsInPlace = columns;
    if (!HasInlineHeaders(map)) return check;
    const MapInfo info = GetMapInfo(map);
    const int64_t start = info.address;
    const int64_t end = PlaceEnd(start);
    // A map of one axis is a single row, however many columns it has: stock maps 29, 30 and 32
    // have 17.
    const int32_t rows = info.axes >= 2 ? std::max<int16_t>(0, GetMapYAxisWidth(map)) : 1;
    const auto inPlace = [&](int32_t x, int32_t y) {
        const int64_t cell = MapCellAddress(map, info, x, y);
        return cell >= start && cell + info.cellBytes <= end;
    };
    // The headers lie before the first cell; cells run row by row, 16 to a
    // row, so a map of two axes with more than 16 columns overlaps itself.
    const bool headersFit = MapCellAddress(map, info, 0, 0) <= end;
    // With a count of 0 there is no cell, and fitting headers are enough. Stock LH 2.3 headers of
    // 12 and 8 points at 0x3600 put the cells at 0x3618 and cell (11, 7) at 0x3693, so the place
    // must reach at least to 0x3694.
    check.possible = headersFit && (columns == 0 || rows == 0 || inPlace(columns - 1, rows - 1)) &&
                     (info.axes < 2 || columns <= 16);
    if (check.possible) return check;
    int16_t fit = 0;
    while (headersFit && fit < columns && inPlace(fit, 0)) ++fit;
    check.columnsInPlace = fit;
    return check;
}

std::vector<int16_t> EPROM::MapsWithImpossibleHeaders() const {
    std::vector<int16_t> maps;
    for (int16_t map = 1; map <= EPROM_MAP_IDS; ++map)
        if (!CheckMapHeaders(map).possible) maps.push_back(map);
    return maps;
}

// ---------------------------------------------------------------- cells

int32_t EPROM::ReadMapCell(int16_t map, int16_t x, int16_t y) const {
    if (map < 1 || map > EPROM_MAP_IDS) return 0;
    return GetCreator() == IMAGECREATOR_QVLC ? ReadMapCell_QVLC(map, x, y) : ReadMapCell_Bosch(map, x, y);
}

int32_t EPROM::ReadMapCell_Bosch(int16_t map, int16_t x, int16_t y) const {
    const MapInfo info = GetMapInfo(map);
    const int64_t cell = MapCellAddress_Bosch(map, info, x, y);
    if (map == MAP_PACKED) {
        // d numbers the cells from the start of the low bytes. d = 21 uses packed byte 5 and, as
        // 21 % 4 is 1, a shift of 4; the first cell of each four has the top two bits. High bits
        // of 2 and a low byte of 0x40 give 576. A negative d is turned away first, as d % 4 could
        // then be negative too.
        const int64_t d = cell - GetEPROMAddress(128);
        if (d < 0) return ByteAt(cell);
        const int32_t h = ByteAt(GetEPROMAddress(129) + d / 4);
        const int32_t high = (h >> (2 * (3 - d % 4))) & 0x03;
        return high * 256 + ByteAt(cell);
    }
    return info.cellBytes == 2 ? WordAt(cell) : ByteAt(cell);
}

// Map 28 gets no packed bits in this layout: its cells are read as single bytes.
int32_t EPROM::ReadMapCell_QVLC(int16_t map, int16_t x, int16_t y) const {
    const MapInfo info = GetMapInfo(map);
    const int64_t cell = MapCellAddress_QVLC(map, info, x, y);
    return info.cellBytes == 2 ? WordAt(cell) : ByteAt(cell);
}

bool EPROM::WriteMapCell(int16_t map, int16_t x, int16_t y, int32_t value) {
    // A map without an address in this image's table is never written: the
    // edit would land at the start of the image.
    const int32_t address = GetMapAddr(map);
    if (address == 0 || x < 0 || y < 0) return false;
    // Nor is an edit written through header counts the image cannot hold,
    // or into the tables behind the map.
    if (!CheckMapHeaders(map).possible) return false;
    const MapInfo info = GetMapInfo(map);
    const int64_t cell = MapCellAddress(map, info, x, y);
    // The indices are held to the map's place and not to 16 columns, as one-row maps may run past
    // x = 15.
    if (cell < address || cell + info.cellBytes > PlaceEnd(address)) return false;
    return GetCreator() == IMAGECREATOR_QVLC ? WriteMapCell_QVLC(map, x, y, value)
                                             : WriteMapCell_Bosch(map, x, y, value);
}

bool EPROM::WriteCell(int64_t cell, int32_t cellBytes, int32_t value) {
    // Tested on the 64-bit address, so the cast below cannot cut it.
    if (!InImage(cell, cellBytes)) return false;
    const auto address = static_cast<int32_t>(cell);
    return cellBytes == 2 ? WriteWord(address, value) : WriteByte(address, static_cast<uint8_t>(value & 0xFF));
}

bool EPROM::WriteMapCell_Bosch(int16_t map, int16_t x, int16_t y, int32_t value) {
    // Past x = 14 a reversed map's cell would fall on the byte before its cells.
    if (IsReversedMap(map) && x > 14) return false;
    const MapInfo info = GetMapInfo(map);
    const int64_t cell = MapCellAddress_Bosch(map, info, x, y);
    if (map != MAP_PACKED) return WriteCell(cell, info.cellBytes, value);

    const int32_t packedArea = GetEPROMAddress(129);
    const int64_t d = cell - GetEPROMAddress(128);
    // Both bytes' places are tested before the first write, so a missing packed area does not
    // leave a new low byte beside old top bits.
    if (packedArea == 0 || d < 0) return false;
    const int64_t packed = packedArea + d / 4;
    if (!InImage(cell, 1) || !InImage(packed, 1)) return false;
    const bool lowWritten = WriteByte(static_cast<int32_t>(cell), static_cast<uint8_t>(value & 0xFF));
    const int32_t shift = static_cast<int32_t>(2 * (3 - d % 4));
    const int32_t t = (value >> 8) & 0x03;
    // Only this cell's two bits change. Writing 0x2A5 at d = 1 over a packed byte of 0x1B clears
    // 0x30, giving 0x0B, and sets 0x20, giving 0x2B; the other three cells keep their values.
    const int32_t h = (ByteAt(packed) & ~(0x03 << shift)) | (t << shift);
    const bool highWritten = WriteByte(static_cast<int32_t>(packed), static_cast<uint8_t>(h & 0xFF));
    return lowWritten && highWritten;
}

bool EPROM::WriteMapCell_QVLC(int16_t map, int16_t x, int16_t y, int32_t value) {
    const MapInfo info = GetMapInfo(map);
    return WriteCell(MapCellAddress_QVLC(map, info, x, y), info.cellBytes, value);
}

// ---------------------------------------------------------------- map axes

int16_t EPROM::GetMapXAxisWidth(int16_t map) const {
    if (map < 1 || map > EPROM_MAP_IDS) return 0;
    return GetCreator() == IMAGECREATOR_QVLC ? GetMapXAxisWidth_QVLC(map) : GetMapXAxisWidth_Bosch(map);
}

uint8_t EPROM::GetMapXAxisPoint(int16_t map, uint8_t i) const {
    if (map < 1 || map > EPROM_MAP_IDS) return 0;
    return GetCreator() == IMAGECREATOR_QVLC ? GetMapXAxisPoint_QVLC(map, i) : GetMapXAxisPoint_Bosch(map, i);
}

int16_t EPROM::GetMapYAxisWidth(int16_t map) const {
    if (map < 1 || map > EPROM_MAP_IDS) return 0;
    return GetCreator() == IMAGECREATOR_QVLC ? GetMapYAxisWidth_QVLC(map) : GetMapYAxisWidth_Bosch(map);
}

uint8_t EPROM::GetMapYAxisPoint(int16_t map, uint8_t i) const {
    if (map < 1 || map > EPROM_MAP_IDS) return 0;
    return GetCreator() == IMAGECREATOR_QVLC ? GetMapYAxisPoint_QVLC(map, i) : GetMapYAxisPoint_Bosch(map, i);
}

int16_t EPROM::GetMapXAxisWidth_Bosch(int16_t map) const {
    // These widths are fixed by map number and hold whatever the header says, even for maps 13 to
    // 15 and 36 to 40, whose points are read from the header.
    switch (map) {
    case 1: case 2: case 3: case 28: case 33: case 34: case 35: case 45: return 16;
    case 13: case 14: case 15: return 15;
    case 29: case 30: case 32: return 17;
    case 31: return 9;
    case 36: case 37: case 38: case 39: case 40: return 5;
    case 44: case 48: case 49: case 50: return 8;
    case 47: return 7;
    default: return ByteAt(int64_t{GetMapAddr(map)} + 1);  // the header's count
    }
}

uint8_t EPROM::GetMapXAxisPoint_Bosch(int16_t map, uint8_t i) const {
    const int32_t k = i;
    switch (map) {
    case 1: case 2: case 3: case MAP_PACKED: return LH_GetRPMAxisPoint(i);
    case 33: case 34: case 35: return static_cast<uint8_t>(EZF_GetRPMAxisPoint(i) & 0xFF);
    // Point 16 would be 256, which a byte cannot hold, so the scale 0, 16 .. 240 ends with 255;
    // map 31 does the same in steps of 32.
    case 29: case 30: case 32: return static_cast<uint8_t>(k < 16 ? 16 * k : 255);
    case 31: return static_cast<uint8_t>(k < 8 ? 32 * k : 255);
    case 44: return i;
    case 45: return static_cast<uint8_t>((16 * k) & 0xFF);
    case 47: return static_cast<uint8_t>((32 * k + 50) & 0xFF);
    case 48: case 50: return static_cast<uint8_t>((4 * k) & 0xFF);
    case 49: return static_cast<uint8_t>((32 * k) & 0xFF);
    default: return HeaderAxisPoint(GetMapAddr(map), i);
    }
}

int16_t EPROM::GetMapYAxisWidth_Bosch(int16_t map) const {
    switch (map) {
    case 1: case 2: case 3: case MAP_PACKED: case 33: return 16;
    default: {
        // With 8 points on the first axis the second header starts at t + 10 and its count is at t
        // + 11.
        const int64_t t = GetMapAddr(map);
        return ByteAt(t + ByteAt(t + 1) + 3);  // the second header's count
    }
    }
}

uint8_t EPROM::GetMapYAxisPoint_Bosch(int16_t map, uint8_t i) const {
    switch (map) {
    // Only the low byte of the point comes back; LH_GetMAFAxisPoint gives the full value.
    case 1: case 2: case 3: case MAP_PACKED: return static_cast<uint8_t>(LH_GetMAFAxisPoint(i) & 0xFF);
    default: {
        const int64_t t = GetMapAddr(map);
        return HeaderAxisPoint(t + ByteAt(t + 1) + 2, i);
    }
    }
}

// Starts at the last delta, at header + n + 1, and walks back to the delta of point k. Deltas 100,
// 50 and 20 give the points 86, 186 and 236. An index past the end gives the last point, and a
// count of 0 gives 255: p then lies on the count itself, and 256 is limited.
uint8_t EPROM::HeaderAxisPoint(int64_t header, uint8_t i) const {
    const int32_t n = ByteAt(header + 1);
    const int32_t k = std::min<int32_t>(i, n - 1);
    int64_t p = header + n + 1;
    int32_t v = 256 - ByteAt(p);
    for (int32_t step = 0; step < n - 1 - k; ++step) {
        --p;
        v -= ByteAt(p);
    }
    return static_cast<uint8_t>(Limit(v, 0, 255));
}

int16_t EPROM::GetMapXAxisWidth_QVLC(int16_t map) const {
    if (IsMainLHMap(map)) return 16;
    return ByteAt(GetMapAddr(map));
}

uint8_t EPROM::GetMapXAxisPoint_QVLC(int16_t map, uint8_t i) const {
    if (IsMainLHMap(map)) return LH_GetRPMAxisPoint(i);
    return ByteAt(int64_t{GetMapAddr(map)} + 1 + i);
}

int16_t EPROM::GetMapYAxisWidth_QVLC(int16_t map) const {
    if (IsMainLHMap(map)) return 16;
    const int64_t t = GetMapAddr(map);
    // The second header starts right behind the first one's points: with 8 of them its count is at
    // t + 9 and its points start at t + 10.
    return ByteAt(t + ByteAt(t) + 1);
}

uint8_t EPROM::GetMapYAxisPoint_QVLC(int16_t map, uint8_t i) const {
    if (IsMainLHMap(map)) return static_cast<uint8_t>(LH_GetMAFAxisPoint(i) & 0xFF);
    const int64_t t = GetMapAddr(map);
    return ByteAt(t + ByteAt(t) + 2 + i);
}

// ---------------------------------------------------------------- LH axes

uint8_t EPROM::LH_GetRPMAxisPoint(int16_t i) const {
    return GetCreator() == IMAGECREATOR_QVLC ? LH_GetRPMAxisPoint_QVLC(i) : LH_GetRPMAxisPoint_Bosch(i);
}

uint8_t EPROM::LH_GetRPMAxisPoint_Bosch(int16_t i) const {
    const int32_t k = Limit(i, 0, 15);
    if (GetECUType() == ECUTYPE_LH23) {
        // 16 deltas at +21..+36 of the axis block; point k is 256 less the deltas from k on.
        const int64_t r = GetEPROMAddress(100);
        int32_t sum = 0;
        // Sixteen deltas of 10 give 246 for point 15 and 96 for point 0.
        for (int32_t j = k; j <= 15; ++j) sum += ByteAt(r + 21 + j);
        return static_cast<uint8_t>(Limit(256 - sum, 0, 255));
    }
    if (GetECUType() == ECUTYPE_LH22) {
        // LH 2.2 builds the axis the other way, from point 0 upwards: a base byte of 226 gives 30,
        // and deltas of 10 make point 3 equal 60.
        int32_t v = 256 - ByteAt(GetEPROMAddress(47));
        for (int32_t j = 0; j < k; ++j) v += ByteAt(int64_t{GetEPROMAddress(130)} + j);
        return static_cast<uint8_t>(Limit(v, 0, 255));
    }
    return 0;
}

uint8_t EPROM::LH_GetRPMAxisPoint_QVLC(int16_t i) const {
    return ByteAt(int64_t{GetEPROMAddress(100)} + 1 + Limit(i, 0, 15));
}

int32_t EPROM::LH_GetMAFAxisPoint(int16_t i) const {
    return GetCreator() == IMAGECREATOR_QVLC ? LH_GetMAFAxisPoint_QVLC(i) : LH_GetMAFAxisPoint_Bosch(i);
}

int32_t EPROM::LH_GetMAFAxisPoint_Bosch(int16_t i) const {
    const int32_t k = Limit(i, 0, 15);
    if (GetECUType() == ECUTYPE_LH23) {
        // +17 holds 65536 less point 15; +2..+16 the steps between points, in units of f.
        const int64_t r = GetEPROMAddress(100);
        const QString mafType = LH23EZK_GetMAFType();
        const int32_t f = (mafType == QLatin1String("MAP") || mafType == QLatin1String("TPS")) ? 4 : 1;
        // A word of 0xF000 gives 4096 for point 15; a step byte of 20 at +16 then puts point 14 at
        // 4076, or at 4016 when f is 4.
        int32_t v = 65536 - WordAt(r + 17);
        for (int32_t j = 14; j >= k; --j) v -= f * ByteAt(r + 2 + j);
        return v;
    }
    if (GetECUType() == ECUTYPE_LH22) {
        // The two bytes together are 65536 less point 0: 0xF0 and 0x80 give 3968. The steps are
        // subtracted as k grows, so no point lies above point 0 here, while on LH 2.3 none lies
        // below it.
        int32_t v = (256 - ByteAt(GetEPROMAddress(45))) * 256 - ByteAt(GetEPROMAddress(46));
        for (int32_t j = 0; j < k; ++j) v -= ByteAt(int64_t{GetEPROMAddress(131)} + j);
        return v;
    }
    return 0;
}

int32_t EPROM::LH_GetMAFAxisPoint_QVLC(int16_t i) const {
    return WordAt(int64_t{GetEPROMAddress(100)} + 19 + 2 * Limit(i, 0, 15));
}

// ---------------------------------------------------------------- EZK and EZF axes

int32_t EPROM::EZK_GetRPMAxisPoint(int16_t axis, int16_t i) const {
    return GetCreator() == IMAGECREATOR_QVLC ? GetEZKRPMAxisPoint_QVLC(axis, i) : EZK_GetRPMAxisPoint_Bosch(axis, i);
}

int32_t EPROM::EZK_GetRPMAxisPoint_Bosch(int16_t axis, int16_t i) const {
    // 15 deltas in units of 4, then the base byte at +15; point 0 sits one below the base of the others.
    const int64_t b = GetEPROMAddress(axis == 1 ? 31 : axis == 2 ? 32 : 33);
    const int32_t k = Limit(i, 0, 15);
    const int32_t base = ByteAt(b + 15);
    // A base byte of 20 and deltas of 5 give 275, 296 and 316 for points 0, 1 and 2.
    if (k == 0) return base + 255;
    int32_t sum = 0;
    for (int32_t j = 0; j < k; ++j) sum += ByteAt(b + j);
    return base + 256 + 4 * sum;
}

int32_t EPROM::GetEZKRPMAxisPoint_QVLC(int16_t, int16_t) const { return 0; }

// Each byte holds 256 less a step, so bytes 246, 251 and 251 give 10, 15 and 20; a byte of 0 is a
// step of 256. Limiting i is left to the callers.
int32_t EPROM::EZFAxisPoint(int64_t start, int32_t i) const {
    int32_t v = 256 - ByteAt(start);
    for (int32_t j = 1; j <= i; ++j) v += 256 - ByteAt(start + j);
    return v;
}

int32_t EPROM::EZF_GetRPMAxisPoint(int16_t i) const {
    return Limit(EZFAxisPoint(GetEPROMAddress(144), Limit(i, 0, 15)), 0, 65535);
}

int32_t EPROM::EZF_GetLoadAxisPoint(int16_t i) const {
    return Limit(EZFAxisPoint(GetEPROMAddress(145), Limit(i, 0, 15)), 0, 65535);
}

uint8_t EPROM::EZF_GetAirTempAxisPoint(int16_t axis, int16_t i) const {
    // Air temperature axes are numbered 1 and 2, the coolant ones below 0 to 2; both have five
    // points, hence the index limit of 4.
    const int32_t start = axis == 1 ? GetEPROMAddress(146) : axis == 2 ? GetEPROMAddress(147) : 0;
    return static_cast<uint8_t>(Limit(EZFAxisPoint(start, Limit(i, 0, 4)), 0, 255));
}

uint8_t EPROM::EZF_GetCoolantTempAxisPoint(int16_t axis, int16_t i) const {
    const int32_t start = axis == 0   ? GetEPROMAddress(148)
                          : axis == 1 ? GetEPROMAddress(149)
                          : axis == 2 ? GetEPROMAddress(150)
                                      : 0;
    // A sum past 255 stays at 255 instead of wrapping to a low value.
    return static_cast<uint8_t>(Limit(EZFAxisPoint(start, Limit(i, 0, 4)), 0, 255));
}

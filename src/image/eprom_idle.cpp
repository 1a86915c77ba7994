// The idle-speed controller area of an LH 2.3 image: its fixed boundaries,
// the enhanced controller's version, the test telling the two controllers
// apart, and the detour that makes the running ECU skip the area while it is
// being rewritten.
//
// Stock, 0x11B1 holds MOV DPTR,#0F719h ; MOV A,R3 ; MOVX @DPTR,A, which lead
// into the area at 0x11B6, and two relative jumps (offsets at 0x118A and
// 0x118E) reach 0x11B6 as well. The detour turns 0x11B1 into LJMP 1780h (the
// first address after the area) and two NOPs, and lowers both offsets by 5 so
// that the jumps reach the long jump instead. It goes in back to front (the
// bytes behind 0x11B1, then the opcode, then the offsets) and comes out front
// to back, so every step leaves whole instructions.

#include "image/eprom.h"

#include "image/eprom_code_change.h"

#include <algorithm>

namespace {

constexpr int32_t AREA_START = 0x11B6;
constexpr int32_t AREA_PARAMETERS = 0x1750;
constexpr int32_t AREA_END = 0x177F;
constexpr int32_t VERSION_ADDRESS = 0x175B;
// How far the erased-run test looks; beyond the area on purpose.
constexpr int32_t CUSTOM_SCAN_END = 0x1F80;
constexpr int32_t CUSTOM_ERASED_RUN = 8;

// Where the first enhanced version kept its hysteresis (in its code), and the
// parameters later versions added.
constexpr int32_t V1_HYSTERESIS = 0x1247;
constexpr int32_t HYSTERESIS = 0x175A;
constexpr int32_t HYSTERESIS_MAX = 12;
constexpr int32_t GEAR_FEED_FORWARD = 0x175C;
constexpr int32_t PROPORTIONAL_RATE_UP = 0x1758;
constexpr int32_t PROPORTIONAL_RATE_DOWN = 0x1759;
constexpr int32_t PROPORTIONAL_LIMIT = 0x1757;

uint8_t At(const QByteArray& data, int32_t addr) { return static_cast<uint8_t>(data[addr]); }
void Set(QByteArray& data, int32_t addr, uint8_t v) { data[addr] = static_cast<char>(v); }

constexpr ByteWrite DETOUR_IN[] = {{0x11B5, 0x00}, {0x11B4, 0x00}, {0x11B2, 0x17}, {0x11B3, 0x80},
                              {0x11B1, 0x02}, {0x118A, 0x26}, {0x118E, 0x22}};
constexpr ByteWrite DETOUR_OUT[] = {{0x118A, 0x2B}, {0x118E, 0x27}, {0x11B1, 0x90}, {0x11B2, 0xF7},
                               {0x11B3, 0x19}, {0x11B4, 0xEB}, {0x11B5, 0xF0}};

}  // namespace

bool EPROM::LH23_DisableIdleController() {
    EPROMCodeChange change(*this);
    const bool ok = LH23_DisableIdleController(change);
    return change.Finish() && ok;
}

bool EPROM::LH23_DisableIdleController(EPROMCodeChange& change) {
    if (!HasStockLH23Code()) return false;
    return change.Bytes(DETOUR_IN);
}

bool EPROM::LH23_EnableIdleController() {
    EPROMCodeChange change(*this);
    const bool ok = LH23_EnableIdleController(change);
    return change.Finish() && ok;
}

bool EPROM::LH23_EnableIdleController(EPROMCodeChange& change) {
    if (!HasStockLH23Code()) return false;
    return change.Bytes(DETOUR_OUT);
}

int32_t EPROM::LH23_GetIdleControllerStartAddress() const { return AREA_START; }
int32_t EPROM::LH23_GetIdleControllerParametersAddress() const { return AREA_PARAMETERS; }
int32_t EPROM::LH23_GetIdleControllerEndAddress() const { return AREA_END; }
int32_t EPROM::LH23_GetCustomIdleControllerVersionAddress() const { return VERSION_ADDRESS; }

int32_t EPROM::LH23_GetCustomIdleControllerVersion() const {
    const uint8_t b = ReadByte(VERSION_ADDRESS);
    return b == 0xFF ? 1 : b;
}

bool EPROM::LH23_HasCustomIdleController() const {
    int32_t run = 0;
    for (int32_t a = AREA_START; a <= CUSTOM_SCAN_END; ++a) {
        run = ReadByte(a) == 0xFF ? run + 1 : 0;
        if (run == CUSTOM_ERASED_RUN) return true;
    }
    return false;
}

bool EPROM::LH23_KeepIdleControllerParameters(QByteArray& area) const {
    if (area.size() <= AREA_END) return false;
    const QByteArray base = area;  // the new controller's own settings
    const int32_t newVersion = At(area, VERSION_ADDRESS);
    const int32_t oldVersion = LH23_GetCustomIdleControllerVersion();
    for (int32_t a = AREA_PARAMETERS; a <= AREA_END; ++a) Set(area, a, ReadByte(a));
    if (oldVersion == 1 && newVersion >= 2) {
        Set(area, HYSTERESIS, static_cast<uint8_t>(std::min<int32_t>(ReadByte(V1_HYSTERESIS), HYSTERESIS_MAX)));
        Set(area, GEAR_FEED_FORWARD, At(base, GEAR_FEED_FORWARD));
    }
    if (oldVersion < 4 && newVersion >= 4) {
        Set(area, PROPORTIONAL_RATE_UP, At(base, PROPORTIONAL_RATE_UP));
        Set(area, PROPORTIONAL_RATE_DOWN, At(base, PROPORTIONAL_RATE_DOWN));
    }
    if (oldVersion < 5 && newVersion >= 5) Set(area, PROPORTIONAL_LIMIT, At(base, PROPORTIONAL_LIMIT));
    Set(area, VERSION_ADDRESS, static_cast<uint8_t>(newVersion));
    return true;
}

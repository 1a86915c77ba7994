// Scalar settings and small code switches of a fuel-injection image: fixed
// idle-valve and injection pulse widths, the idle-valve share of the TPS
// signal, inverse deceleration enrichment, deceleration fuel cut-off, the O2
// loop boundaries and the O2 sensor mode (LH 2.3), and the LH 2.2 O2 loop.
//
// Many of these settings are operands or opcodes of the ECU's 8051 program.
// With live update on, every write reaches the running ECU before the next
// one, and the ECU runs its program in between: each sequence below is
// ordered so that the bytes always form whole instructions (a short jump
// first passes over bytes about to change), and each is all or nothing.

#include "image/eprom.h"

#include "image/eprom_code_change.h"

#include <algorithm>
#include <vector>

namespace {

// Fixed idle-valve pulse width, high byte first whatever the word order.
constexpr int32_t FIXED_ISV_PW_HIGH = 0x3FE9;
constexpr int32_t FIXED_ISV_PW_LOW = 0x3FEA;
constexpr int32_t FIXED_ISV_PW_FULL = 3840;     // 100 % valve opening
constexpr int32_t FIXED_ISV_PW_DEFAULT = 1920;  // what an erased word means
// MOV A,35h ; (one byte left alone) ; MOV A,34h  <->  MOV A,#low ; ... ; MOV A,#high
constexpr int32_t ISV_CODE = 0x0454;
constexpr uint8_t OP_MOV_A_DIRECT = 0xE5;
constexpr uint8_t OP_MOV_A_IMMEDIATE = 0x74;

// Fixed injection pulse: JNB 6Ch,+3 ; JB 6Eh,+2Ah  <->  SJMP +0 ; MOV R4,#hi ; MOV R5,#lo
constexpr int32_t INJ_CODE = 0x03DD;
constexpr int32_t INJ_ADD = 0x0320;  // ADD A,R2 (stock) or MOV A,R2
constexpr int32_t INJ_INTERVAL = 0x304E;
constexpr ByteWrite INJ_STOCK[] = {{INJ_CODE + 1, 0x04}, {INJ_CODE + 2, 0x03}, {INJ_CODE + 3, 0x20},
                                   {INJ_CODE + 4, 0x6E}, {INJ_CODE + 5, 0x2A}, {INJ_CODE, 0x30},
                                   {INJ_CODE + 1, 0x6C}, {INJ_ADD, 0x2A},      {INJ_INTERVAL, 0x02},
                                   {INJ_INTERVAL + 1, 0x02}};

constexpr int32_t ISV_TPS_RATE = 0x3FC0;
constexpr int32_t ISV_TPS_ZERO = 0x3FC1;

constexpr int32_t O2_UPPER_COLUMN0 = 0x370F;  // column i at 0x370F - i
constexpr int32_t O2_LOWER_COLUMN0 = 0x371F;
constexpr int32_t O2_COLUMNS = 16;
constexpr int32_t O2_MODE_CODE = 0x1086;

constexpr int16_t ENTRY_DECEL_FLAGS = 4;
constexpr int16_t ENTRY_LH22_O2_LOOP = 54;

// Inverse deceleration enrichment: each pattern (-1 matches any byte) and the
// offset of the byte it locates from the match.
struct IDEPattern {
    std::vector<int32_t> bytes;
    int32_t offset;
};
enum { IDE_DURATION = 0, IDE_COUNTER = 1, IDE_AMOUNTS = 2 };
const IDEPattern& IDEPatternOf(int32_t which) {
    static const IDEPattern patterns[] = {
        {{0xE0, 0xFA, 0x54, 0xF0, 0x70, 0x06, 0xEA, 0x54, 0x0F, 0x44, -1, 0xF0}, 10},  // ORL A,#duration
        {{0x60, 0x31, 0xC4, 0x7A, -1, 0xCA}, 4},                                       // MOV R2,#counter
        {{0xCA, 0xC3, 0x9A, 0x83, 0x80, 0x10}, 6},  // the 16 amount bytes SJMP passes over
    };
    return patterns[which];
}
constexpr int32_t IDE_AMOUNT_COUNT = 16;

bool ValidColumn(int32_t i) { return i >= 0 && i < O2_COLUMNS; }

}  // namespace

void EPROM::StoreBytes(int32_t addr, const QByteArray& bytes) {
    if (!InImage(addr, bytes.size())) return;
    std::copy(bytes.cbegin(), bytes.cend(), image_.begin() + addr);
}

bool EPROM::HasStockLH23Code() const {
    return GetECUType() == ECUTYPE_LH23 && GetCreator() == IMAGECREATOR_STOCK;
}

int32_t EPROM::FixedISVCodeOffset() const {
    const QString maf = LH23EZK_GetMAFType();
    return maf == QLatin1String("MAP") || maf == QLatin1String("TPS") ? -4 : 0;
}

// ---------------------------------------------------------------- LH 2.2 O2 loop

bool EPROM::LH22_EnableO2Loop(bool on) {
    const int32_t a = GetEPROMAddress(ENTRY_LH22_O2_LOOP);
    if (GetECUType() != ECUTYPE_LH22 || a == 0) return false;
    // MOV @R0,A ; MOV A,#..  <->  INC A ; MOV R5,#..
    EPROMCodeChange change(*this);
    change.Byte(a, on ? 0xF6 : 0x04);
    change.Byte(a + 1, on ? 0x74 : 0x7D);
    return change.Finish();
}

bool EPROM::LH22_IsO2LoopEnabled() const {
    const int32_t a = GetEPROMAddress(ENTRY_LH22_O2_LOOP);
    return a != 0 && ReadByte(a) == 0xF6;
}

// ---------------------------------------------------------------- fixed idle-valve pulse width

int16_t EPROM::LH23_GetFixedISVPW() const {
    const int32_t w = ReadByte(FIXED_ISV_PW_HIGH) * 256 + ReadByte(FIXED_ISV_PW_LOW);
    return static_cast<int16_t>(w > FIXED_ISV_PW_FULL ? FIXED_ISV_PW_DEFAULT : w);
}

bool EPROM::LH23_SetFixedISVPW(int32_t w) {
    if (!HasStockLH23Code() || w < 0 || w > FIXED_ISV_PW_FULL) return false;
    const int32_t d = FixedISVCodeOffset();
    EPROMCodeChange change(*this);
    if (LH23_IsFixedISVPWEnabled()) {
        change.Byte(ISV_CODE + 4 + d, static_cast<uint8_t>(w / 256));
        change.Byte(ISV_CODE + 1 + d, static_cast<uint8_t>(w % 256));
    }
    const int32_t stored = w == FIXED_ISV_PW_DEFAULT ? 0xFFFF : w;
    change.Byte(FIXED_ISV_PW_HIGH, static_cast<uint8_t>(stored / 256));
    change.Byte(FIXED_ISV_PW_LOW, static_cast<uint8_t>(stored % 256));
    return change.Finish();
}

bool EPROM::LH23_IsFixedISVPWEnabled() const {
    return ReadByte(ISV_CODE + FixedISVCodeOffset()) != OP_MOV_A_DIRECT;
}

int32_t EPROM::LH23_GetFixedISVCodeAddress() const { return ISV_CODE + FixedISVCodeOffset(); }

int32_t EPROM::LH23_GetFixedISVPWAddress() const { return FIXED_ISV_PW_HIGH; }

bool EPROM::LH23_EnableFixedISVPW(bool on) {
    if (!HasStockLH23Code()) return false;
    const int32_t a = ISV_CODE + FixedISVCodeOffset();
    EPROMCodeChange change(*this);
    if (on) {
        const int32_t w = LH23_GetFixedISVPW();
        change.Byte(a, OP_MOV_A_IMMEDIATE);
        change.Byte(a + 1, static_cast<uint8_t>(w % 256));
        change.Byte(a + 3, OP_MOV_A_IMMEDIATE);
        change.Byte(a + 4, static_cast<uint8_t>(w / 256));
    } else {
        const ByteWrite stock[] = {{a, OP_MOV_A_DIRECT}, {a + 1, 0x35}, {a + 3, OP_MOV_A_DIRECT}, {a + 4, 0x34}};
        change.Bytes(stock);
    }
    return change.Finish();
}

// ---------------------------------------------------------------- fixed injection pulse width

bool EPROM::LH23_IsFixedInjPWEnabled() const { return ReadByte(INJ_CODE) != 0x30; }

int32_t EPROM::LH23_GetFixedInjPW() const { return ReadByte(INJ_CODE + 3) * 256 + ReadByte(INJ_CODE + 5); }

bool EPROM::LH23_SetFixedInjPW(int32_t w) {
    if (!HasStockLH23Code() || w < 0 || w > 0xFFFF) return false;
    if (!LH23_IsFixedInjPWEnabled()) return true;
    EPROMCodeChange change(*this);
    change.Byte(INJ_CODE + 3, static_cast<uint8_t>(w / 256));
    change.Byte(INJ_CODE + 5, static_cast<uint8_t>(w % 256));
    return change.Finish();
}

int32_t EPROM::LH23_GetFixedInjInterval() const { return ReadByte(INJ_INTERVAL); }

bool EPROM::LH23_SetFixedInjInterval(uint8_t v) {
    if (!HasStockLH23Code()) return false;
    if (!LH23_IsFixedInjPWEnabled()) return true;
    EPROMCodeChange change(*this);
    change.Byte(INJ_INTERVAL, v);
    change.Byte(INJ_INTERVAL + 1, v);
    return change.Finish();
}

bool EPROM::LH23_EnableFixedInjPW(bool on, int32_t pw, uint8_t interval) {
    if (!HasStockLH23Code()) return false;
    if (on == LH23_IsFixedInjPWEnabled()) return true;
    if (on && (pw < 0 || pw > 0xFFFF)) return false;
    EPROMCodeChange change(*this);
    // Both ways 0x03DE first becomes 4: while 0x03DD holds SJMP, that offset
    // passes over 0x03DF..0x03E2 as long as they are being rewritten.
    if (on) {
        change.Byte(INJ_CODE + 1, 0x04);
        change.Byte(INJ_CODE, 0x80);
        change.Byte(INJ_CODE + 2, 0x7C);
        change.Byte(INJ_CODE + 4, 0x7D);
        change.Byte(INJ_ADD, 0xEA);
        change.Byte(INJ_CODE + 3, static_cast<uint8_t>(pw / 256));
        change.Byte(INJ_CODE + 5, static_cast<uint8_t>(pw % 256));
        change.Byte(INJ_INTERVAL, interval);
        change.Byte(INJ_INTERVAL + 1, interval);
        change.Byte(INJ_CODE + 1, 0x00);
    } else {
        change.Bytes(INJ_STOCK);
    }
    return change.Finish();
}

// ---------------------------------------------------------------- idle-valve share of the TPS signal

int32_t EPROM::LH23_GetISVTPSCompensationZeroCalibration() const { return ReadWord(ISV_TPS_ZERO); }

bool EPROM::LH23_SetISVTPSCompensationZeroCalibration(int32_t w) {
    if (!HasStockLH23Code() || w < 0 || w > 0xFFFF) return false;
    return WriteWord(ISV_TPS_ZERO, w);
}

uint8_t EPROM::LH23_GetISVTPSCompensationRate() const { return ReadByte(ISV_TPS_RATE); }

bool EPROM::LH23_SetISVTPSCompensationRate(uint8_t v) {
    if (!HasStockLH23Code()) return false;
    return WriteByte(ISV_TPS_RATE, v);
}

// ---------------------------------------------------------------- inverse deceleration enrichment

int32_t EPROM::IDEAddress(int32_t which) const {
    int32_t& remembered = ideAddresses_[static_cast<size_t>(which)];
    if (remembered == 0) {
        const IDEPattern& p = IDEPatternOf(which);
        const int32_t match = FindPattern(p.bytes);
        remembered = match < 0 ? -1 : match + p.offset;
    }
    return remembered;
}

bool EPROM::LH23_IDE_IsPresent() const {
    return IDEAddress(IDE_DURATION) >= 0 && IDEAddress(IDE_COUNTER) >= 0 && IDEAddress(IDE_AMOUNTS) >= 0;
}

uint8_t EPROM::LH23_IDE_GetDuration() const {
    const int32_t a = IDEAddress(IDE_DURATION);
    return a < 0 ? 0 : static_cast<uint8_t>(ReadByte(a) >> 4);
}

bool EPROM::LH23_IDE_SetDuration(uint8_t d) {
    if (!HasStockLH23Code()) return false;
    const int32_t duration = IDEAddress(IDE_DURATION);
    if (duration < 0) return false;
    const int32_t counter = IDEAddress(IDE_COUNTER);
    if (counter < 0) return false;
    EPROMCodeChange change(*this);
    change.Byte(counter, static_cast<uint8_t>((d + 2) % 256));
    change.Byte(duration, static_cast<uint8_t>((ReadByte(duration) & 0x0F) | ((d * 16) % 256)));
    return change.Finish();
}

uint8_t EPROM::LH23_IDE_GetAmount(int32_t i) const {
    if (i < 0 || i >= IDE_AMOUNT_COUNT) return 0;
    const int32_t a = IDEAddress(IDE_AMOUNTS);
    return a < 0 ? 0 : ReadByte(a + i);
}

bool EPROM::LH23_IDE_SetAmount(int32_t i, uint8_t v) {
    if (!HasStockLH23Code() || i < 0 || i >= IDE_AMOUNT_COUNT) return false;
    const int32_t a = IDEAddress(IDE_AMOUNTS);
    return a >= 0 && WriteByte(a + i, v);
}

// ---------------------------------------------------------------- deceleration fuel cut-off

bool EPROM::LH23_FuelCutOffUnderDecel() const {
    const int32_t a = GetEPROMAddress(ENTRY_DECEL_FLAGS);
    return a != 0 && (ReadByte(a) & 0x02) != 0;
}

bool EPROM::LH23_EnableFuelCutOffUnderDecel(bool on) {
    const int32_t a = GetEPROMAddress(ENTRY_DECEL_FLAGS);
    if (GetECUType() != ECUTYPE_LH23 || a == 0) return false;
    const uint8_t b = ReadByte(a);
    return WriteByte(a, on ? static_cast<uint8_t>(b | 0x03) : static_cast<uint8_t>(b & 0xFC));
}

// ---------------------------------------------------------------- O2 loop boundaries

int32_t EPROM::LH23_GetO2ActivationThresholdLow(int32_t i) const {
    return ValidColumn(i) ? ReadByte(O2_LOWER_COLUMN0 - i) >> 4 : 0;
}

int32_t EPROM::LH23_GetO2ActivationThresholdHigh(int32_t i) const {
    return ValidColumn(i) ? (ReadByte(O2_UPPER_COLUMN0 - i) >> 4) + 1 : 0;
}

bool EPROM::LH23_SetO2ActivationThresholdLow(int32_t i, int32_t v) {
    if (!HasStockLH23Code() || !ValidColumn(i)) return false;
    return WriteByte(O2_LOWER_COLUMN0 - i, static_cast<uint8_t>(std::clamp(v, 0, 15) * 16));
}

bool EPROM::LH23_SetO2ActivationThresholdHigh(int32_t i, int32_t v) {
    if (!HasStockLH23Code() || !ValidColumn(i)) return false;
    // v - 1 computed in 64 bits: v may be the smallest 32-bit value.
    return WriteByte(O2_UPPER_COLUMN0 - i, static_cast<uint8_t>(std::clamp<int64_t>(int64_t{v} - 1, 0, 15) * 16));
}

// ---------------------------------------------------------------- O2 sensor mode

int32_t EPROM::LH23_GetO2Mode() const {
    const uint8_t b0 = ReadByte(O2_MODE_CODE), b1 = ReadByte(O2_MODE_CODE + 1), b2 = ReadByte(O2_MODE_CODE + 2);
    if (b0 == 0x00 && b1 == 0x80 && b2 == 0xF9) return LH23O2MODE_FORCED_OFF;  // NOP ; SJMP 1082h
    if (b0 == 0x30 && b1 == 0x4E && b2 == 0x00) return LH23O2MODE_FORCED_ON;   // JNB 4Eh,+0
    return LH23O2MODE_CODING_PLUG;                                             // JNB 4Eh,1082h
}

bool EPROM::LH23_SetO2Mode(int32_t mode) {
    // Indexed by mode: forced off, forced on, by the coding plug.
    static constexpr ByteWrite WRITES[3][3] = {
        {{O2_MODE_CODE + 2, 0xF9}, {O2_MODE_CODE + 1, 0x80}, {O2_MODE_CODE, 0x00}},
        {{O2_MODE_CODE + 2, 0x00}, {O2_MODE_CODE, 0x30}, {O2_MODE_CODE + 1, 0x4E}},
        {{O2_MODE_CODE + 2, 0xF9}, {O2_MODE_CODE, 0x30}, {O2_MODE_CODE + 1, 0x4E}},
    };
    if (!HasStockLH23Code() || mode < 0 || mode > 2) return false;
    EPROMCodeChange change(*this);
    change.Bytes(WRITES[mode]);
    return change.Finish();
}

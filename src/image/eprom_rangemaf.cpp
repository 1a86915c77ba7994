// Converting a fuel-injection image for another air-flow sensor: the
// RangeMAF sensor (LH 2.3 and LH 2.2) and the MAF axis of the SurgeMAF map
// (LH 2.3). Each is a fixed list of writes, all or nothing.

#include "image/eprom.h"

#include "image/eprom_code_change.h"

#include <array>

namespace {

// Ids to pass to GetEPROMAddress, not image addresses. A lookup gives 0 when the identified
// variant has no entry for the id, and the CanMake checks rely on that.
constexpr int16_t ENTRY_LH23_SENSOR_TABLE = 18;
constexpr int16_t ENTRY_LH23_AXES = 100;
constexpr int16_t ENTRY_LH23_LOAD_MAP = 103;
constexpr int16_t ENTRY_LH22_MAP_LOW = 128;
constexpr int16_t ENTRY_LH22_MAP_HIGH = 129;
constexpr int16_t ENTRY_LH22_MAF_STEPS = 131;

// Offsets in the LH 2.3 axis block: MAF steps at +2..+16, top MAF word at +17.
constexpr int32_t MAF_STEP_FIRST = 2;
constexpr int32_t MAF_STEP_LAST = 16;
// The word covers +17 and +18, directly behind the last step byte. It holds the top axis value
// subtracted from 0x10000, and the step bytes count down from there.
constexpr int32_t MAF_TOP_WORD = 17;

// The primary load map of the RangeMAF sensor, cells in address order.
constexpr std::array<uint16_t, 256> RANGEMAF_LOAD_MAP = {
    16124, 15184, 13157, 11703, 10731,  9901,  9035,  7581,  6414,  6357,  5811,  4609,  3964,  3369,   890,     0,
    20005, 18746, 16794, 14629, 13569, 12658, 11057,  9381,  8761,  8039,  7590,  6950,  6424,  5771,  3962,   881,
    22836, 21655, 19633, 17425, 15908, 15044, 13066, 11675,  9838,  9157,  8982,  7726,  7032,  6486,  5922,  3735,
    25082, 23895, 21907, 19723, 18694, 17552, 15092, 13321, 11700, 10723,  9942,  9008,  7809,  6978,  5999,  5983,
    27353, 26043, 23887, 21557, 20486, 19607, 17247, 14971, 12961, 12284, 11490,  9632,  8960,  7683,  6447,  5879,
    28841, 27680, 25808, 23116, 22126, 21105, 18974, 16746, 14576, 13588, 12705, 11037,  9373,  8740,  6953,  5810,
    30279, 29017, 27420, 24811, 23503, 22564, 20375, 18429, 15580, 14835, 13970, 12178, 10438,  9151,  7467,  6191,
    31336, 30216, 28330, 26157, 25011, 23901, 21618, 19658, 17451, 15918, 15058, 13048, 11694,  9805,  7715,  6481,
    32249, 31104, 29400, 27475, 26180, 25058, 22789, 20881, 18792, 17612, 15944, 14328, 12413, 10657,  8541,  6949,
    33162, 31703, 30670, 28264, 27527, 26157, 23925, 21885, 19778, 18820, 17606, 15069, 13315, 11682,  8997,  6996,
    34075, 31991, 31322, 29178, 28318, 27418, 24931, 22903, 20637, 19753, 18757, 15813, 14408, 12352,  9173,  7570,
    34988, 32279, 31915, 30428, 29201, 28030, 26032, 23889, 21533, 20499, 19665, 17288, 14956, 12994,  9631,  7693,
    35901, 32568, 32507, 31473, 30244, 28954, 26968, 24760, 22409, 21338, 20358, 18437, 15540, 13826, 10339,  8196,
    38640, 33433, 34285, 34609, 33370, 31290, 29713, 27834, 24899, 23492, 22567, 20375, 18391, 15581, 12194,  9157,
    41378, 34297, 36063, 37746, 36497, 33625, 32459, 31158, 28053, 26342, 24705, 22334, 20543, 18380, 13608, 10255,
    43752, 35047, 37604, 40464, 39206, 35649, 34839, 34038, 30989, 28865, 26927, 24173, 22876, 20425, 14903, 11488,};

// The LH 2.2 RangeMAF map: 10-bit cells, low 8 bits in one table and the top
// 2 bits packed four to a byte in another.
constexpr std::array<uint16_t, 256> LH22_RANGEMAF_MAP = {
     1019,   810,   901,   985,   989,   878,   859,   751,   771,   622,   539,   547,   504,   418,   308,   235,
      972,   786,   856,   919,   908,   805,   753,   665,   632,   561,   516,   475,   430,   360,   276,   211,
      925,   761,   810,   853,   827,   733,   648,   579,   524,   472,   441,   419,   368,   304,   239,   186,
      878,   736,   765,   787,   761,   660,   543,   493,   454,   417,   393,   377,   330,   271,   209,   167,
      832,   711,   719,   737,   651,   588,   499,   463,   428,   392,   374,   356,   298,   243,   190,   157,
      785,   687,   679,   640,   571,   534,   469,   435,   402,   371,   354,   325,   280,   225,   175,   140,
      757,   664,   618,   571,   519,   483,   441,   408,   382,   353,   330,   288,   253,   207,   164,   132,
      684,   634,   588,   540,   494,   459,   428,   397,   366,   338,   306,   276,   239,   195,   151,   131,
      644,   614,   554,   516,   482,   451,   412,   381,   354,   316,   292,   255,   226,   182,   143,   129,
      575,   548,   507,   465,   435,   401,   369,   346,   306,   281,   251,   224,   198,   173,   132,   119,
      544,   513,   482,   438,   403,   376,   351,   317,   289,   257,   232,   209,   188,   162,   131,   103,
      508,   485,   462,   414,   382,   355,   329,   293,   262,   234,   216,   191,   181,   149,   119,   103,
      470,   466,   435,   386,   358,   332,   295,   265,   237,   215,   194,   176,   167,   135,   112,   106,
      381,   386,   351,   324,   283,   265,   227,   207,   182,   172,   160,   143,   130,   117,   113,   103,
      354,   343,   309,   283,   244,   228,   190,   169,   164,   148,   137,   130,   121,   117,   123,    67,
      315,   283,   255,   233,   209,   191,   166,   150,   138,   162,   156,   186,   197,   178,   103,     0,};

// Step bytes from +16 down to +2 under the top word 0xFF14: the axis reads
// 30, 40, ..., 150, 180, 210, 236.
constexpr uint8_t RANGEMAF_STEPS_DOWN[] = {26, 30, 30, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
// 0x10000 - 0xFF14 = 236, the top of the axis. Taking off the steps in list order gives 236 - 26 =
// 210, then 180, 150, 140 and so on down to 30.
constexpr int32_t RANGEMAF_TOP_WORD = 0xFF14;
// Under 0xFE63: 22, 42, 58, 69, 78, 91, 99, 106, 114, 125, 132, 141, 157, 221, 285, 413.
constexpr uint8_t SURGEMAF_STEPS_DOWN[] = {128, 64, 64, 16, 9, 7, 11, 8, 7, 8, 13, 9, 11, 16, 20};
// 0x10000 - 0xFE63 = 413. The first steps lead to 413 - 128 = 285 and 285 - 64 = 221, the last one
// from 42 to 22. Word and steps belong together: changing the word alone shifts the whole axis.
constexpr int32_t SURGEMAF_TOP_WORD = 0xFE63;
// Load-signal scaling 11 of 22 with its word 3518, high byte first.
constexpr ByteWrite RANGEMAF_LOAD_SCALING[] = {{0x307D, 11}, {0x3084, 0x0D}, {0x3085, 0xBE}};

// Listed in address order, unlike the two LH 2.3 step lists, which start at the highest address.
constexpr uint8_t LH22_MAF_STEPS[] = {64, 64, 64, 32, 32, 32, 16, 16, 32, 16, 16, 16, 32, 16, 16};
// Absolute image addresses that do not go through the address table. Two of them, 0x0BA0 and
// 0x0B9C, are also the LH 2.2 entries 45 and 46, so a parameter edit through those ids touches the
// same bytes.
constexpr ByteWrite LH22_CODE_BYTES[] = {{0x0B65, 0xC0}, {0x0B7F, 0x40}, {0x0B9C, 0xF0},
                                    {0x0BA0, 0xFD}, {0x0BAA, 0x40}, {0x0C5F, 0x04}};
constexpr ByteWrite LH22_SENSOR_LIMITS[] = {{0x0840, 0xFB}, {0x0841, 0xFF}, {0x0842, 0xFF}, {0x0843, 0xFF}};
constexpr ByteWrite LH22_SENSOR_CURVE[] = {{0x0982, 0xF6}, {0x0983, 0xF7}, {0x0984, 0xF7}, {0x0985, 0xF7},
                                      {0x0986, 0xF6}, {0x0987, 0xEB}, {0x0988, 0xED}, {0x0989, 0xDF}};

// 15 steps separate the 16 axis points. The count also fixes the array size that WriteAxisSteps
// accepts.
constexpr int32_t MAF_STEP_COUNT = MAF_STEP_LAST - MAF_STEP_FIRST + 1;

// Stores the list backwards: down[0] goes to axes + 16 and down[14] to axes + 2. The parameter is
// a reference to an array of exactly 15 bytes, so a list of another length does not compile. The
// top word is left to the caller, which must write the one that matches.
void WriteAxisSteps(EPROMCodeChange& change, int32_t axes, const uint8_t (&down)[MAF_STEP_COUNT]) {
    for (int32_t k = 0; k < MAF_STEP_COUNT; ++k) change.Byte(axes + MAF_STEP_LAST - k, down[k]);
}

}  // namespace

// Besides the three table entries this asks for stock code, because the conversion also writes
// RANGEMAF_LOAD_SCALING at fixed addresses. A missing entry reads as 0, and writes based on it
// would land at the start of the image.
bool EPROM::LH23_CanMakeRangeMAF() const {
    return HasStockLH23Code() && GetEPROMAddress(ENTRY_LH23_LOAD_MAP) != 0 && GetEPROMAddress(ENTRY_LH23_AXES) != 0 &&
           GetEPROMAddress(ENTRY_LH23_SENSOR_TABLE) != 0;
}

// Needs just the axis entry, since the conversion leaves the load map and the sensor table alone.
bool EPROM::LH23_CanMakeSurgeMAF() const { return HasStockLH23Code() && GetEPROMAddress(ENTRY_LH23_AXES) != 0; }

// Goes by ECU type and not by variant: the USA and Euro images are filled from one LH 2.2 address
// list, so the three entries are the same for both.
bool EPROM::LH22_CanMakeRangeMAF() const {
    return GetECUType() == ECUTYPE_LH22 && GetEPROMAddress(ENTRY_LH22_MAP_LOW) != 0 &&
           GetEPROMAddress(ENTRY_LH22_MAP_HIGH) != 0 && GetEPROMAddress(ENTRY_LH22_MAF_STEPS) != 0;
}

// Repeats the check itself, so a caller that skipped it gets false before a change is even begun.
// Otherwise the result is that of Finish, which closes the set of writes.
bool EPROM::LH23_MakeRangeMAF() {
    if (!LH23_CanMakeRangeMAF()) return false;
    const int32_t map = GetEPROMAddress(ENTRY_LH23_LOAD_MAP);
    const int32_t axes = GetEPROMAddress(ENTRY_LH23_AXES);
    const int32_t sensor = GetEPROMAddress(ENTRY_LH23_SENSOR_TABLE);
    EPROMCodeChange change(*this);
    // A cell takes two bytes, so the 256 cells fill 512 bytes. With the map at 0x3300 they end at
    // 0x34FF, just below entry 101 at 0x3500.
    for (int32_t k = 0; k < 256; ++k) change.Word(map + 2 * k, RANGEMAF_LOAD_MAP[static_cast<size_t>(k)]);
    // The map cells were laid out for this axis, so top word, steps and map have to change
    // together; a new map on the old axis would be looked up at the wrong air flows.
    change.Word(axes + MAF_TOP_WORD, RANGEMAF_TOP_WORD);
    WriteAxisSteps(change, axes, RANGEMAF_STEPS_DOWN);
    change.Byte(sensor, 3);
    // The sensor entry is 0x307C, and this list continues at 0x307D right behind it.
    change.Bytes(RANGEMAF_LOAD_SCALING);
    return change.Finish();
}

// Changes 17 bytes, axes + 2 to axes + 18. The map cells keep their values but now apply at other
// air flows, up to 413 at the top.
bool EPROM::LH23_MakeSurgeMAF() {
    if (!LH23_CanMakeSurgeMAF()) return false;
    const int32_t axes = GetEPROMAddress(ENTRY_LH23_AXES);
    EPROMCodeChange change(*this);
    change.Word(axes + MAF_TOP_WORD, SURGEMAF_TOP_WORD);
    WriteAxisSteps(change, axes, SURGEMAF_STEPS_DOWN);
    return change.Finish();
}

// Mixes table addresses for the map and steps with fixed addresses for code and sensor bytes. Some
// of the fixed bytes are written only if the image holds a particular value there, so two images
// may receive different sets of writes.
bool EPROM::LH22_MakeRangeMAF() {
    if (!LH22_CanMakeRangeMAF()) return false;
    const int32_t low = GetEPROMAddress(ENTRY_LH22_MAP_LOW);
    const int32_t high = GetEPROMAddress(ENTRY_LH22_MAP_HIGH);
    const int32_t steps = GetEPROMAddress(ENTRY_LH22_MAF_STEPS);
    EPROMCodeChange change(*this);
    for (int32_t k = 0; k < 256; ++k) {
        // The low 8 bits: cell 0 is 1019, and 1019 % 256 = 251. The remaining 3 goes into the
        // packed table below.
        change.Byte(low + k, static_cast<uint8_t>(LH22_RANGEMAF_MAP[static_cast<size_t>(k)] % 256));
    }
    // 256 cells at four to a byte make 64 bytes.
    for (int32_t j = 0; j < 64; ++j) {
        int32_t packed = 0;
        for (int32_t q = 0; q < 4; ++q) {
            // The first cell of a group takes bits 7-6, the fourth bits 1-0. For j = 1 the cells
            // 989, 878, 859 and 751 have top bits 3, 3, 3 and 2, which pack to 0xFE.
            packed |= ((LH22_RANGEMAF_MAP[static_cast<size_t>(4 * j + q)] >> 8) & 3) << (6 - 2 * q);
        }
        change.Byte(high + j, static_cast<uint8_t>(packed));
    }
    for (int32_t k = 0; k < 15; ++k) change.Byte(steps + k, LH22_MAF_STEPS[k]);
    change.Bytes(LH22_CODE_BYTES);
    // Ten addresses, both ends included. Only a byte that reads 0xF0 is replaced; other values
    // stay, and so does a 0xC0 from an earlier conversion.
    for (int32_t a = 0x0990; a <= 0x0999; ++a) {
        if (ReadByte(a) == 0xF0) change.Byte(a, 0xC0);
    }
    change.Bytes(LH22_SENSOR_LIMITS);
    // A zero here is kept. The two bytes are tested separately, so one may be written without the
    // other.
    if (ReadByte(0x08C0) != 0) change.Byte(0x08C0, 0xAB);
    if (ReadByte(0x08C1) != 0) change.Byte(0x08C1, 0x95);
    change.Bytes(LH22_SENSOR_CURVE);
    return change.Finish();
}

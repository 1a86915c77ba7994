// The per-variant tables: where each parameter, map and axis lies in the
// image, where the ECU keeps its live variables and bits, and the patch pairs
// that turn an image between its working form and its file form.

#include "image/eprom.h"

#include <utility>

namespace {

using Entry = std::pair<int16_t, int32_t>;  // (id, value)
using Pair = std::pair<int32_t, int32_t>;   // (address, value)

// The id ranges of the four address lists do not overlap, so an id of another ECU finds nothing in
// this image. Two ids may share an address: 24 and 158 both lead to 0x3110, 25 and 160 to 0x3108.
constexpr Entry LH23_ADDRESSES[] = {
    {1, 0x304C},   {2, 0x3FF5},   {3, 0x307B},   {4, 0x3064},   {5, 0x398D},   {6, 0x398B},   {7, 0x3045},
    {8, 0x3044},   {9, 0x3FF6},   {10, 0x3991},  {11, 0x303E},  {12, 0x3040},  {13, 0x3934},  {14, 0x30AE},
    {15, 0x3206},  {16, 0x3208},  {17, 0x308A},  {18, 0x307C},  {19, 0x3A00},  {20, 0x312F},  {21, 0x064D},
    {22, 0x3052},  {23, 0x3053},  {24, 0x3110},  {25, 0x3108},  {26, 0x302A},  {27, 0x302B},  {28, 0x308D},
    {29, 0x307D},  {30, 0x3084},  {100, 0x32DB}, {101, 0x3500}, {102, 0x3600}, {103, 0x3300}, {104, 0x3778},
    {105, 0x379C}, {106, 0x3720}, {107, 0x3740}, {108, 0x3760}, {109, 0x376C}, {110, 0x3946}, {111, 0x3958},
    {112, 0x380E}, {151, 0x3FC3}, {152, 0x3FD7}, {153, 0x396A}, {155, 0x311F}, {156, 0x3976}, {157, 0x3118},
    {158, 0x3110}, {159, 0x3100}, {160, 0x3108},
};

constexpr Entry EZK_ADDRESSES[] = {
    {31, 0x11B0},  {32, 0x11C0},  {33, 0x11D0},  {34, 0x1300},  {35, 0x11F0},  {36, 0x3F4C},  {37, 0x12B0},
    {38, 0x16B0},  {39, 0x1AB0},  {40, 0x0B73},  {41, 0x0B78},  {42, 0x0B8D},  {43, 0x0BFB},  {113, 0x1190},
    {114, 0x1180}, {115, 0x11A0}, {116, 0x1000}, {117, 0x1400}, {118, 0x1800}, {119, 0x1310}, {120, 0x1710},
    {121, 0x1B10}, {122, 0x1320}, {123, 0x1720}, {124, 0x1B20}, {125, 0x12E0}, {126, 0x16E0}, {127, 0x1AE0},
    {154, 0x0781},
};

constexpr Entry LH22_ADDRESSES[] = {
    {44, 0x0CB5},  {45, 0x0BA0},  {46, 0x0B9C},  {47, 0x0BD4},  {48, 0x0CA0},  {49, 0x04BD},  {50, 0x04BB},
    {51, 0x04C5},  {52, 0x062B},  {53, 0x0629},  {54, 0x006C},  {55, 0x0C4E},  {56, 0x0845},  {128, 0x0300},
    {129, 0x0900}, {130, 0x0B25}, {131, 0x0B16}, {132, 0x0826}, {133, 0x0802}, {134, 0x0837}, {135, 0x0857},
};

constexpr Entry EZF_ADDRESSES[] = {
    {57, 0x07F8},  {58, 0x07F9},  {59, 0x07FC},  {60, 0x006E},  {61, 0x022A},  {62, 0x022F},
    {63, 0x0240},  {136, 0x0300}, {137, 0x06C0}, {138, 0x06D0}, {139, 0x0692}, {140, 0x068D},
    {141, 0x067E}, {142, 0x0683}, {143, 0x0679}, {144, 0x0662}, {145, 0x0652}, {146, 0x06B0},
    {147, 0x06AB}, {148, 0x069C}, {149, 0x06A1}, {150, 0x0697},
};

// Position gives the id, starting at 1. Inserting or removing a value in the middle renumbers all
// that follow; new ones go at the end. Ids are reused per ECU: id 1 is 0x001D here and 0x006A for
// the EZK.
constexpr int32_t LH23_VARIABLES[] = {0x001D, 0x0048, 0xF73C, 0xF748, 0xF747, 0xF745, 0x0029,
                                      0x0059, 0xF743, 0x0031, 0x0055, 0x004D, 0x0034, 0x005E,
                                      0xF764, 0xF76D, 0xF77E, 0xF77D, 0xF77C, 0xF781};
constexpr int32_t EZK_VARIABLES[] = {0x006A, 0x0054, 0x007B, 0x0083, 0x0041, 0x0039, 0x0086, 0x0038};

constexpr int32_t LH23_BITS[] = {0x2A, 0x6C, 0x6E, 0x66, 0x3F};
// The 0x00 at id 15 is a real bit number, the same value GetBitVariableNumber returns for an id it
// does not know.
constexpr int32_t EZK_BITS[] = {0x12, 0x11, 0x32, 0x33, 0x2C, 0x2B, 0x29, 0x28,
                                0x2A, 0x2F, 0x2D, 0x34, 0x35, 0x16, 0x00, 0x14};

// Covers the same nine addresses as LH23_FILE_FORM, so applying either list overwrites all that
// the other wrote. An address added to one must be added to the other, or switching forms leaves a
// byte behind.
constexpr Pair LH23_WORKING_FORM[] = {{0x30AE, 0x01}, {0x0054, 0xB0}, {0x2C26, 0xB0}, {0x2567, 0x00}, {0x2568, 0x00},
                                      {0x2751, 0x00}, {0x2752, 0x00}, {0x2778, 0x00}, {0x2779, 0x00}};
constexpr Pair LH23_FILE_FORM[] = {{0x30AE, 0x00}, {0x0054, 0x90}, {0x2C26, 0x90}, {0x2567, 0xC2}, {0x2568, 0xB1},
                                   {0x2751, 0xC2}, {0x2752, 0xB1}, {0x2778, 0xC2}, {0x2779, 0xB1}};
// Paired with EZK_FILE_FORM in the same way, over five addresses.
constexpr Pair EZK_WORKING_FORM[] = {{0x04B7, 0x02}, {0x04B8, 0x2E}, {0x04B9, 0x79}, {0x04BA, 0x00}, {0x043F, 0xB0}};
constexpr Pair EZK_FILE_FORM[] = {{0x04B7, 0x91}, {0x04B8, 0xD5}, {0x04B9, 0x91}, {0x04BA, 0xE4}, {0x043F, 0x00}};

// Ids start at 1 and slots at 0, hence id - 1. The index is not checked here: ids in the lists
// must lie between 1 and N. Slots without an entry are left untouched.
template <size_t N, size_t M>
void Fill(std::array<int32_t, N>& table, const Entry (&entries)[M]) {
    for (const auto& [id, value] : entries) table[static_cast<size_t>(id - 1)] = value;
}

template <size_t N, size_t M>
void FillInOrder(std::array<int32_t, N>& table, const int32_t (&values)[M]) {
    static_assert(M <= N);
    for (size_t i = 0; i < M; ++i) table[i] = values[i];
}

// Flattens the pairs to address, value, address, value: {0x30AE, 0x01} becomes list[0] and
// list[1]. Slots behind the last pair are zeroed, and a list too long for the array does not
// compile.
template <size_t N, size_t M>
void SetPairs(std::array<int32_t, N>& list, const Pair (&pairs)[M]) {
    static_assert(2 * M <= N);
    list.fill(0);
    for (size_t i = 0; i < M; ++i) {
        list[2 * i] = pairs[i].first;
        list[2 * i + 1] = pairs[i].second;
    }
}

}  // namespace

// Needs imageVariant_ to be set already. LH 2.2 and EZF images get addresses only, so their
// variable and bit lookups give 0; an unrecognised image gets nothing at all.
void EPROM::InitTables() {
    // Identification has emptied the tables; only the variant's entries are filled.
    switch (imageVariant_) {
    case IMAGEVARIANT_LH23:
        Fill(addressTable_, LH23_ADDRESSES);
        FillInOrder(variableTable_, LH23_VARIABLES);
        FillInOrder(bitVariableTable_, LH23_BITS);
        SetPairs(workingPatches_, LH23_WORKING_FORM);
        SetPairs(filePatches_, LH23_FILE_FORM);
        break;
    case IMAGEVARIANT_EZK:
        Fill(addressTable_, EZK_ADDRESSES);
        FillInOrder(variableTable_, EZK_VARIABLES);
        FillInOrder(bitVariableTable_, EZK_BITS);
        SetPairs(workingPatches_, EZK_WORKING_FORM);
        SetPairs(filePatches_, EZK_FILE_FORM);
        break;
    case IMAGEVARIANT_LH22_USA:
    case IMAGEVARIANT_LH22_EURO: Fill(addressTable_, LH22_ADDRESSES); break;
    case IMAGEVARIANT_EZF: Fill(addressTable_, EZF_ADDRESSES); break;
    default: break;
    }
}

// Returns 0 both for an id out of range and for one this variant lacks, so callers test for 0
// before using the address.
int32_t EPROM::GetEPROMAddress(int16_t id) const {
    return id >= 1 && id <= EPROM_ADDRESS_IDS ? addressTable_[static_cast<size_t>(id - 1)] : 0;
}

int32_t EPROM::GetVariableAddress(int16_t id) const {
    return id >= 1 && id <= EPROM_VARIABLE_IDS ? variableTable_[static_cast<size_t>(id - 1)] : 0;
}

// Keeps the low 16 bits, so a stored value above 0x7FFF would come out negative;
// GetBitVariableAddress turns that into 0.
int16_t EPROM::GetBitVariableNumber(int16_t id) const {
    if (id < 1 || id > EPROM_BITVARIABLE_IDS) return 0;
    return static_cast<int16_t>(bitVariableTable_[static_cast<size_t>(id - 1)] & 0xFFFF);
}

// Splits the bit number into byte and mask. LH 2.3 id 3 is 0x6E = 110: 110 / 8 = 13 gives address
// 0x2D, and 110 % 8 = 6 gives mask 0x40. An unknown id yields 0x20 with mask 0x01, which looks
// like a valid bit, so the id must be known beforehand.
void EPROM::GetBitVariableAddress(int16_t id, uint8_t& address, uint8_t& mask) const {
    const int32_t n = GetBitVariableNumber(id);
    // Bit numbers index the 8051's bit-addressable RAM, bytes 0x20 to 0x2F.
    const int32_t bit = n < 0 ? 0 : n;
    address = static_cast<uint8_t>((bit / 8 + 0x20) & 0xFF);
    mask = static_cast<uint8_t>(1u << (bit % 8));
}

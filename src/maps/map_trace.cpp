/*
 * Builds the lists of live variables the box sends for a fuel or ignition trace, and turns each
 * returned record into an operating point. List and decoder share an unwritten layout: byte 0 is
 * the validity flag, and the offsets in a decoder are running sums of the sizes its list function
 * adds, so a change to one needs the same change in the other. A decoder rebuilds the list to
 * check the record's length, so both need the same image. The sample then feeds the point filters,
 * which compare throttle states, and the chart functions, which pick an axis quantity by map name.
 */
#include "maps/map_trace.h"

#include "image/eprom.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_ignition.h"
#include "shared/misc_rpm.h"
#include "shared/misc_sensors.h"

#include <initializer_list>

namespace {

// The box sources the traces read besides ECU RAM.
constexpr uint8_t SRC_FUEL_VALID = 0x11;  // 0 while the fuel ECU gives no data
constexpr uint8_t SRC_IGN_VALID = 0x12;   // likewise for the ignition ECU
// The LH 2.2 list asks for this same source, written there as 11.
constexpr uint8_t SRC_WIDEBAND = 0x0B;
constexpr uint8_t SRC_VALID = 1;
constexpr uint8_t SRC_PERIOD = 3;
constexpr uint8_t SRC_MAF = 4;
// The auxiliary sources arrive as two bytes each, low byte first, and the decoders read only the
// second, high byte.
constexpr uint8_t SRC_AUX1 = 5;
constexpr uint8_t SRC_AUX2 = 6;
constexpr uint8_t SRC_AUX3 = 7;
constexpr uint8_t SRC_AUX4 = 8;
constexpr uint8_t SRC_PRESSURE = 9;
constexpr uint8_t SRC_INJECTION = 12;
// Packs two values into five bytes: a 16-bit period, then a 24-bit delay.
constexpr uint8_t SRC_PERIOD_ADVANCE = 15;

// Address-table entries of the EZF pressure offset byte and of the load
// threshold of its high-load cruise map.
constexpr int16_t ENTRY_EZF_PRESSURE_OFFSET = 57;
// The byte is stored as 256 minus the threshold, so 56 means a threshold of 200.
constexpr int16_t ENTRY_EZF_HIGH_LOAD = 60;

// Both the ignition decoder and the chart function find this map by its exact name, so they share
// one constant.
constexpr const char* kEZFHighLoadCruise = "Air temperature compensation map (high load cruise)";

uint8_t BitByte(const EPROM& image, int16_t id, uint8_t* mask = nullptr) {
    uint8_t address = 0;
    uint8_t m = 0;
    image.GetBitVariableAddress(id, address, m);
    if (mask) *mask = m;
    return address;
}

// The list functions need the address of a flag's byte and the decoders its mask; both come from
// the same lookup, so they cannot disagree for one image.
uint8_t BitMask(const EPROM& image, int16_t id) {
    uint8_t mask = 0;
    BitByte(image, id, &mask);
    return mask;
}

// The cast keeps bytes from 0x80 up positive where char is signed: 0xC8 must read as 200, not -56.
// The index must lie inside the record, which Usable checks for the decoders beforehand.
int32_t B(const QByteArray& r, int32_t i) { return static_cast<uint8_t>(r.at(i)); }

// Little-endian values of the box's own sources.
int32_t Box16(const QByteArray& r, int32_t i) { return B(r, i) + 256 * B(r, i + 1); }
// With the low byte first, 0x10, 0x27, 0x01 gives 16 + 9984 + 65536 = 75536.
int32_t Box24(const QByteArray& r, int32_t i) { return B(r, i) + 256 * B(r, i + 1) + 65536 * B(r, i + 2); }

bool OneOf(const QString& text, std::initializer_list<const char*> texts) {
    for (const char* t : texts) {
        if (text == QLatin1String(t)) return true;
    }
    return false;
}

// The order of the tests matters: an empty list means the image has no trace, and the length must
// be known to cover the list before byte 0 may be read as the validity flag.
bool Usable(const QByteArray& record, const LiveVariableList& list) {
    return !list.addresses.isEmpty() && record.size() >= list.RecordSize() && B(record, 0) != 0;
}

}  // namespace

bool MapTrace_ShowsPoint(int16_t required, int16_t state) {
    // This must come first, because the ignition decoder can also return THROTTLE_NEVER as a state
    // and the comparison below would then count as a match. THROTTLE_ANY is a wildcard only as
    // `required`; as a state it matches nothing but a map that asks for any.
    if (required == THROTTLE_NEVER) return false;
    return required == THROTTLE_ANY || required == state;
}

// ---------------------------------------------------------------- fuel-map trace

LiveVariableList FuelMapTrace_List(const EPROM& image) {
    LiveVariableList list;
    if (image.GetECUType() == ECUTYPE_LH23) {
        // Variables are named by their id in the image's address table, so the RAM addresses
        // follow the loaded image while the order and sizes stay fixed.
        auto ram = [&](int16_t id, int32_t size) { list.Add(Misc_LHRamAddress(image.GetVariableAddress(id)), size); };
        auto bit = [&](int16_t id) { list.Add(Misc_LHRamAddress(BitByte(image, id)), 1); };
        list.Add(SRC_FUEL_VALID, 1);
        ram(10, 1);  // RPM code of the maps' RPM axis
        ram(2, 2);   // load
        ram(11, 1);  // coolant temperature
        list.Add(SRC_WIDEBAND, 2);
        ram(12, 2);  // O2 correction
        bit(3);      // injection status
        bit(5);      // duty-cycle mode
        ram(3, 2);   // injector pulse width
        ram(7, 1);   // throttle switches
        bit(1);      // injection status
        bit(2);      // injection status
        const QString maf = image.LH23EZK_GetMAFType();
        // These two bytes go last so that the offsets of the 16 bytes before them are the same
        // with and without them.
        if (maf == QLatin1String("MAP") || maf == QLatin1String("TPS")) {
            ram(17, 1);  // intake air temperature
            ram(18, 1);  // barometric pressure
        }
    } else if (image.GetECUType() == ECUTYPE_LH22) {
        // The offsets in the record are 0, 1, 4, 7, 9, 11, 13 and 15; the LH 2.2 branch of the
        // decoder relies on them.
        for (const auto& [source, size] : {std::pair{SRC_VALID, 1}, {SRC_PERIOD, 3}, {SRC_INJECTION, 3}, {SRC_MAF, 2},
                                           {SRC_AUX1, 2}, {SRC_AUX2, 2}, {SRC_AUX3, 2}, {uint8_t{11}, 2}}) {
            list.Add(source, size);
        }
    }
    return list;
}

std::optional<FuelTraceSample> FuelMapTrace_Decode(const EPROM& image, const QByteArray& r) {
    const LiveVariableList list = FuelMapTrace_List(image);
    if (!Usable(r, list)) return std::nullopt;
    FuelTraceSample s;
    if (image.GetECUType() == ECUTYPE_LH23) {
        const bool order = image.GetByteOrder();
        s.lh23 = true;
        s.rpmCode = B(r, 1);
        // Words copied from ECU RAM follow the image's byte order, while the box's own words, such
        // as the wide-band value, are low byte first.
        s.load = Misc_MakeWord(B(r, 2), B(r, 3), order);
        s.coolant = static_cast<uint8_t>(B(r, 4));
        s.afrRaw = Box16(r, 5);
        s.o2Raw = Misc_MakeWord(B(r, 7), B(r, 8), order);
        const bool status3 = (B(r, 9) & BitMask(image, 3)) != 0;
        s.enhancedDutyCycle = (B(r, 10) & BitMask(image, 5)) != 0;
        const bool status1 = (B(r, 14) & BitMask(image, 1)) != 0;
        const bool status2 = (B(r, 15) & BitMask(image, 2)) != 0;
        // The ECU injects nothing while it cuts fuel (bit 1) or while bits 2
        // and 3 say so together; the word then holds a stale width.
        const int32_t pw = Misc_MakeWord(B(r, 11), B(r, 12), order);
        // Bit 2 without bit 3 keeps the width; on its own it only marks an idle sample as unstable
        // below.
        s.pulseWidthRaw = status1 || (status2 && status3) ? 0 : pw;
        // Only the two lowest bits count, so a byte of 0x06 gives 2 and reads as full throttle.
        switch (B(r, 13) & 3) {
        case 0: s.throttle = THROTTLE_CRUISE; break;
        case 2: s.throttle = THROTTLE_WOT; break;
        default: s.throttle = THROTTLE_IDLE; break;  // idle switch closed, alone or with the other one
        }
        s.unstable = s.throttle == THROTTLE_IDLE && status2;
        // The list takes 16 bytes without the two extra sensors and 18 with them, so a longer list
        // means bytes 16 and 17 are there. Otherwise airTemp and baro stay 0.
        if (list.RecordSize() > 16) {
            s.airTemp = static_cast<uint8_t>(B(r, 16));
            s.baro = static_cast<uint8_t>(B(r, 17));
        }
    } else {
        // Usable has already turned away images with an empty list, so this branch handles LH 2.2
        // alone.
        int32_t period = Box24(r, 1);
        // A period of 0 is replaced by the longest 24-bit period, 16777215, before the load and
        // the speed are worked out from it.
        if (period == 0) period = 0xFFFFFF;
        const int32_t maf = Box16(r, 7);
        s.coolant = static_cast<uint8_t>(B(r, 10));
        // The switch inputs are read as voltages: the high byte splits them into low and high at
        // half of its range.
        const bool throttle1 = B(r, 12) >= 0x80;
        const bool throttle2 = B(r, 14) >= 0x80;
        s.afrRaw = Box16(r, 15);
        // Both inputs low also counts as idle here, whereas the EZF decoder reports THROTTLE_ANY
        // for the same pair.
        if (!throttle1 && throttle2) s.throttle = THROTTLE_IDLE;
        else if (throttle1 && throttle2) s.throttle = THROTTLE_CRUISE;
        else if (throttle1) s.throttle = THROTTLE_WOT;
        else s.throttle = THROTTLE_IDLE;
        // No injection time: the engine is not running steadily.
        s.unstable = Box24(r, 4) == 0;
        // LH 2.2 supplies neither load nor RPM code directly; both are derived from the measured
        // signals, and the speed goes through RPM to reach the code used by the map axis.
        s.load = Misc_AirflowFromSignal(maf, period);
        s.rpmCode = Misc_LH22RPMToRPMCode(Misc_TicksToRPM(period)) & 0xFF;
    }
    return s;
}

double FuelMapTrace_ChartX(const QString& entry, const FuelTraceSample& s) {
    // Names are compared character for character, and a trailing blank tells apart maps that need
    // different conversions: "WOT enrichment map " uses the LH 2.3 RPM code, "WOT enrichment map"
    // the LH 2.2 one. Trimming a name would select the wrong branch.
    if (OneOf(entry, {"WOT enrichment map (non-cat)", "WOT enrichment map (cat)", "WOT enrichment map "})) {
        return Misc_LH23RPMCodeToRPM(s.rpmCode);
    }
    if (entry == QLatin1String("WOT enrichment map")) return Misc_LH22RPMCodeToRPM(static_cast<uint8_t>(s.rpmCode));
    if (OneOf(entry, {"Warmup enrichment map (non-cat)", "Warmup enrichment map (cat)", "Warmup enrichment map ",
                      "Cranking fuel map", "Acceleration enrichment (cat)", "Acceleration enrichment (non-cat)"})) {
        return Misc_ADCToTempCurveA(s.coolant);
    }
    if (OneOf(entry, {"Acceleration enrichment", "Warmup enrichment map", "Cranking fuel map "})) {
        return Misc_ADCToTempCurveC(s.coolant);
    }
    // These maps show the point in every state; their line stands at their
    // own axis quantity, as the grid headers give it.
    if (entry == QLatin1String("Air temperature compensation map")) return Misc_ADCToTempCurveF(s.airTemp);
    if (entry == QLatin1String("Barometric compensation map")) return Misc_ADCToPressure(s.baro);
    if (entry == QLatin1String("Acceleration enrichment RPM compensation")) return Misc_LH23RPMCodeToRPM(s.rpmCode);
    return 0;
}

// ---------------------------------------------------------------- ignition-map trace

LiveVariableList IgnMapTrace_List(const EPROM& image) {
    LiveVariableList list;
    if (image.GetECUType() == ECUTYPE_EZK) {
        // Only the low byte of the table entry is used as the RAM address.
        auto ram = [&](int16_t id, int32_t size) {
            list.Add(Misc_EZKRamAddress(static_cast<uint8_t>(image.GetVariableAddress(id) & 0xFF)), size);
        };
        list.Add(SRC_IGN_VALID, 1);
        ram(1, 2);  // RPM period
        ram(3, 1);  // load
        ram(6, 1);  // coolant temperature
        ram(2, 1);  // ignition advance
        ram(7, 1);  // knock counter
        list.Add(Misc_EZKRamAddress(BitByte(image, 1)), 1);  // idle switch
        list.Add(Misc_EZKRamAddress(BitByte(image, 2)), 1);  // full-throttle switch
    } else {
        // The offsets are 0, 1, 6, 8, 10, 12 and 14. AUX4 stands between AUX1 and AUX2, so the air
        // temperature is found at byte 11 and the switches at 13 and 15.
        for (const auto& [source, size] : {std::pair{SRC_VALID, 1}, {SRC_PERIOD_ADVANCE, 5}, {SRC_PRESSURE, 2},
                                           {SRC_AUX1, 2}, {SRC_AUX4, 2}, {SRC_AUX2, 2}, {SRC_AUX3, 2}}) {
            list.Add(source, size);
        }
    }
    return list;
}

std::optional<IgnTraceSample> IgnMapTrace_Decode(const EPROM& image, const QByteArray& r, const QString& entry) {
    if (!Usable(r, IgnMapTrace_List(image))) return std::nullopt;
    IgnTraceSample s;
    if (image.GetECUType() == ECUTYPE_EZK) {
        s.rpmPosition = Misc_MakeWord(B(r, 1), B(r, 2), image.GetByteOrder());
        s.rpm = Misc_PeriodToRPM(s.rpmPosition);
        s.load = B(r, 3);
        s.coolant = static_cast<uint8_t>(B(r, 4));
        // The conversion of the advance code depends on the engine speed, so rpm has to be set
        // before this line.
        s.advance = Misc_IgnCodeToDegreesRPM(static_cast<uint8_t>(B(r, 5)), s.rpm);
        s.knockCounter = B(r, 6);
        const bool idle = (B(r, 7) & BitMask(image, 1)) != 0;
        const bool wot = (B(r, 8) & BitMask(image, 2)) != 0;
        // Both switches at once fit no single throttle state, so the point appears only on maps
        // that accept any state.
        if (idle && wot) s.throttle = THROTTLE_ANY;
        else if (idle) s.throttle = THROTTLE_IDLE;
        else if (wot) s.throttle = THROTTLE_WOT;
        else s.throttle = THROTTLE_CRUISE;
        return s;
    }
    const int32_t period = Box16(r, 1);
    const int32_t delay = Box24(r, 3);
    s.advance = Misc_IgnitionAngleFromDelay(period, delay);
    const int32_t pressure = Misc_LHSignedWord(Box16(r, 6), image.ReadByte(image.GetEPROMAddress(ENTRY_EZF_PRESSURE_OFFSET)));
    s.load = Misc_HighByte(pressure);
    // Rounds the 16-bit pressure to its high byte: 0x4A80 becomes 75 rather than 74. The test
    // against 255 stops the load from leaving the byte range.
    if (Misc_LowByte(pressure) >= 128 && s.load < 255) s.load += 1;
    s.coolant = static_cast<uint8_t>(B(r, 9));
    s.airTemp = static_cast<uint8_t>(B(r, 11));
    const bool throttle1 = B(r, 13) >= 128;
    const bool throttle2 = B(r, 15) >= 128;
    if (!throttle1 && throttle2) s.throttle = THROTTLE_IDLE;
    else if (throttle1 && throttle2) s.throttle = THROTTLE_CRUISE;
    else if (throttle1) s.throttle = THROTTLE_WOT;
    else s.throttle = THROTTLE_ANY;
    s.rpmPosition = Misc_TicksToDelay(period);
    s.rpm = Misc_PeriodToRPMSlow(s.rpmPosition);
    // The high-load cruise map applies only above its load threshold.
    if (entry == QLatin1String(kEZFHighLoadCruise) && s.load < 256 - image.ReadByte(image.GetEPROMAddress(ENTRY_EZF_HIGH_LOAD))) {
        s.throttle = THROTTLE_NEVER;
    }
    return s;
}

bool IgnMapTrace_ShowsPoint(int16_t required, int16_t state, const QString& entry, bool wotIgnored) {
    bool show = MapTrace_ShowsPoint(required, state);
    // The exception works on the normal result and only for full-throttle samples. A cruise map
    // listed here gains the point and a listed WOT map loses it; maps with other names keep the
    // plain comparison.
    if (wotIgnored && state == THROTTLE_WOT) {
        if (required == THROTTLE_CRUISE &&
            OneOf(entry, {"Cruise map (98 octane cat)", "Cruise map (98 octane non-cat)", "Cruise map (91 octane)"})) {
            show = true;
        }
        if (required == THROTTLE_WOT &&
            OneOf(entry, {"WOT map (98 octane cat)", "WOT map (98 octane non-cat)", "WOT map (91 octane)"})) {
            show = false;
        }
    }
    return show;
}

// The names fall into an EZK and an EZF group with different period and temperature conversions.
// As above, a trailing blank separates otherwise equal names, here the EZF warmup maps from the
// EZK ones.
double IgnMapTrace_ChartX(const QString& entry, const IgnTraceSample& s) {
    if (OneOf(entry, {"Idle map (98 octane cat)", "Idle map (98 octane non-cat)", "Idle map (91 octame)",
                      "WOT map (98 octane cat)", "WOT map (98 octane non-cat)", "WOT map (91 octane)",
                      "Max knock retard (98 octane non-cat)", "Max knock retard (98 octane cat)",
                      "Max knock retard (91 octane)"})) {
        return Misc_PeriodToRPM(s.rpmPosition);
    }
    if (OneOf(entry, {"Warmup compensation map (idle)", "Warmup compensation map (cruise)",
                      "Warmup compensation map (WOT)"})) {
        return Misc_ADCToTempCurveB(s.coolant);
    }
    if (OneOf(entry, {"Idle map", "WOT map"})) return Misc_PeriodToRPMSlow(s.rpmPosition);
    if (OneOf(entry, {"Air temperature compensation map (WOT)", kEZFHighLoadCruise})) {
        return Misc_ADCToTempCurveE(s.airTemp);
    }
    if (OneOf(entry, {"Warmup compensation map (idle) ", "Warmup compensation map (cruise) ",
                      "Warmup compensation map (WOT) "})) {
        return Misc_ADCToTempCurveD(s.coolant);
    }
    // Maps without a matching name get 0, the same fallback as in the fuel trace.
    return 0;
}

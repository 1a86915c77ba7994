/*
 * Turns one acquired record, a packed row of bytes without tags, into the cells of one table row.
 * The flags say which entries the record carries and the ticks say which cells the row shows; they
 * are tested separately, since one entry may feed several cells or none. Entries are found by
 * position alone, so each flagged one must be skipped by its exact size, in record order, even
 * when no cell shows it. Readings kept in DataLogValues serve later calculations and later
 * records, which is why each group's speed is decoded before the values that depend on it.
 */
#include "datalog/datalog_decoder.h"

#include "datalog/log_run_model.h"
#include "datalog/run_table.h"
#include "device/aux_inputs.h"
#include "image/eprom.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_ignition.h"
#include "shared/misc_rpm.h"
#include "shared/misc_sensors.h"

#include <algorithm>
#include <cmath>

namespace {

// The highest engine speed a record gives.
constexpr int32_t LH23_RPM_LIMIT = 10000;

// Replaces a period of 0, which would lead to a division by zero. For LH 2.3, 16777215 * 4
// microseconds is about 67 s per revolution, so the speed becomes floor(0.89) = 0 rpm.
constexpr int32_t PERIOD_STOPPED = 0xFFFFFF;
// The address entry of the EZF pressure offset byte.
constexpr int16_t ENTRY_EZF_PRESSURE_OFFSET = 57;

// The bytes of one record: reads never go past its end (0 there).
class Bytes {
public:
    Bytes(const uint8_t* data, int32_t size) : data_(data), size_(size) {}
    // Only the upper end is tested, so k must not be negative.
    int32_t At(int32_t k) const { return p_ + k < size_ ? data_[p_ + k] : 0; }
    // Low byte first, whatever the image's byte order: 0x34, 0x12 gives 52 + 256 * 18 = 4660.
    int32_t Low16() const { return At(0) + 256 * At(1); }
    int32_t Low24(int32_t k = 0) const { return At(k) + 256 * At(k + 1) + 65536 * At(k + 2); }
    // The position may pass the end of a short record. The remaining entries then read as 0, and
    // Position() still gives the length that the flags call for.
    void Skip(int32_t n) { p_ += n; }
    int32_t Position() const { return p_; }

private:
    const uint8_t* data_;
    int32_t size_;
    int32_t p_ = 0;
};

// The cells of one row, written from column 1 on, each under the next header.
class Cells {
public:
    // `boxes` may be null. Otherwise the box number of each written cell is appended to it, which
    // tells the caller which box each column belongs to.
    Cells(const DataLogTicks& ticks, RunTable& table, int32_t row, std::vector<int16_t>* boxes)
        : ticks_(ticks), table_(table), row_(row), boxes_(boxes) {}
    bool Ticked(int16_t box) const { return ticks_[static_cast<size_t>(box)]; }
    // An unticked box writes nothing and uses no column, so the order of these calls is the order
    // of the row's columns.
    void Integer(int16_t box, int64_t value) {
        if (!Ticked(box)) return;
        table_.SetInteger(row_, column_, value);
        next(box);
    }
    void Number(int16_t box, double value, int decimals) {
        if (!Ticked(box)) return;
        table_.SetNumber(row_, column_, value, decimals);
        next(box);
    }
    // A single-precision value, shown from its 7 significant digits.
    void Single(int16_t box, float value, int decimals) {
        if (!Ticked(box)) return;
        table_.SetNumber(row_, column_, value, decimals, 7);
        next(box);
    }

private:
    void next(int16_t box) {
        if (boxes_) boxes_->push_back(box);
        ++column_;
    }
    const DataLogTicks& ticks_;
    RunTable& table_;
    int32_t row_;
    // Column 0 is left for the time, which WriteRecord fills in.
    int32_t column_ = 1;
    std::vector<int16_t>* boxes_;
};

// Rounds down rather than toward zero, which matters below 0: -18 C is -0.4 F and gives -1, not 0.
int32_t fahrenheit(int32_t celsius) { return static_cast<int32_t>(std::floor(celsius * 9.0 / 5.0 + 32)); }

// LH 2.2 and EZF throttle inputs: idle and full-throttle switches, each
// closed while its input's high byte is below 0x80.
int32_t throttleCode(Bytes& b, bool idleFlag, bool wotFlag) {
    // Starts at 2, neither switch closed. Idle alone gives 1, full throttle alone 3, both together
    // 0. An input without its flag counts as open and skips no bytes.
    int32_t code = 2;
    if (idleFlag) {
        if (b.At(1) < 0x80) code = 1;
        b.Skip(2);
    }
    if (wotFlag) {
        if (b.At(1) < 0x80) code = code == 2 ? 3 : 0;
        b.Skip(2);
    }
    return code;
}

void throttleCell(Cells& cells, int16_t box, int32_t code) { cells.Integer(box, code >= 1 && code <= 3 ? code : 0); }

}  // namespace

DataLogImageFacts DataLogImageFacts::Of(const EPROM& fuel, const EPROM& ignition) {
    DataLogImageFacts f;
    f.fuelByteOrder = fuel.GetByteOrder();
    f.ignitionByteOrder = ignition.GetByteOrder();
    f.mafType = fuel.LH23EZK_GetMAFType();
    f.fuelCreator = fuel.GetCreator();
    uint8_t byte = 0;
    // The masks are stored under the variable's own number, so element 0 is not filled here. The
    // other output is dropped: the record supplies the bytes to be masked.
    for (int16_t k = 1; k <= 4; ++k) fuel.GetBitVariableAddress(k, byte, f.fuelMask[static_cast<size_t>(k)]);
    for (int16_t k = 1; k <= 2; ++k) ignition.GetBitVariableAddress(k, byte, f.ignitionMask[static_cast<size_t>(k)]);
    // The vacuum sensor's offset is a calibration of the EZF, so it is read
    // from the ignition image, as the monitor and the parameter page read it.
    // An image without that entry has no offset (address 0 is no entry).
    const int32_t offsetAt = ignition.GetEPROMAddress(ENTRY_EZF_PRESSURE_OFFSET);
    f.ezfPressureOffset = offsetAt != 0 ? ignition.ReadByte(offsetAt) : 0;
    return f;
}

DataLogDecoder::DataLogDecoder(const DataLogFlags& flags, const DataLogTicks& ticks, const DataLogImageFacts& facts,
                               int32_t valueSize)
    : flags_(flags), ticks_(ticks), facts_(facts), valueSize_(valueSize) {
    // The aux settings cannot change while a recording runs (the page locks them).
    for (int16_t i = 1; i <= 4; ++i) auxDecimals_[static_cast<size_t>(i - 1)] = std::max<int16_t>(0, AuxInputs_GetDecimals(i));
}

// `v` and `knock` carry over between records: a quantity held there keeps its last reading when
// its flag is off, whereas those in local variables start again at 0. Returns the number of bytes
// the flags account for, which can exceed `size` for a short record.
int32_t DataLogDecoder::DecodeValues(const uint8_t* record, int32_t size, RunTable& table, int32_t row, DataLogValues& v,
                                     DataLogKnock& knock, std::vector<int16_t>* boxes) const {
    Bytes b(record, size);
    Cells cells(ticks_, table, row, boxes);
    const auto flag = [this](int k) { return flags_[static_cast<size_t>(k)]; };
    const bool fo = facts_.fuelByteOrder;
    const bool io = facts_.ignitionByteOrder;
    // The wide-band input (a box source) of any group, and its A/F cell.
    const auto wideband = [&](int k, int16_t box) {
        // All groups share one raw value, so a ticked A/F cell whose own flag is off shows the
        // reading stored last, whichever group it came from.
        if (flag(k)) {
            v.widebandRaw = b.Low16();
            v.hasWideband = true;
            b.Skip(2);
        }
        if (cells.Ticked(box)) cells.Single(box, Misc_AFRFromWideband(v.widebandRaw), 2);
    };
    // A temperature: the converter byte `at` of an entry of `entrySize`
    // bytes through `curve`, shown in degrees C and F.
    const auto temperature = [&](int k, int16_t (*curve)(int16_t), int32_t at, int32_t entrySize, int16_t boxC, int16_t boxF) {
        // Without the flag a ticked cell is still written, as 0 C or 32 F, so that the later
        // columns keep their places.
        if (!flag(k) && !cells.Ticked(boxC) && !cells.Ticked(boxF)) return;
        const int32_t celsius = flag(k) ? curve(static_cast<int16_t>(b.At(at))) : 0;
        if (flag(k)) b.Skip(entrySize);
        cells.Integer(boxC, celsius);
        cells.Integer(boxF, fahrenheit(celsius));
    };

    // ---- LH 2.3
    if (flag(0)) b.Skip(1);
    if (flag(1)) {
        int32_t period = Misc_Make24Bit(b.At(0), b.At(1), b.At(2), fo);
        if (period == 0) period = PERIOD_STOPPED;
        // The word counts steps of 2 microseconds and is doubled to the time of one revolution:
        // 7000 gives 0.028 s and floor(60 / 0.028) = 2142 rpm. A word of 1000 would give 15000 rpm
        // and is held at 10000.
        v.lhPeriodSeconds = period * 2e-06 * 2;
        // Limited like every other speed: a short period from a disturbed
        // signal gives no speed of millions.
        v.lhRpm = static_cast<int32_t>(std::min(std::floor(60 / v.lhPeriodSeconds), double{LH23_RPM_LIMIT}));
        b.Skip(3);
    }
    cells.Integer(0, v.lhRpm);
    if (flag(2)) {
        v.mafSignal = Misc_MakeWord(b.At(0), b.At(1), fo);
        b.Skip(2);
    }
    cells.Integer(1, v.mafSignal);
    // The tick is tested here as well, to spare the conversion when no cell shows it. The load
    // needs the period decoded above.
    if (cells.Ticked(2))
        cells.Single(2, Misc_LoadFromSignal(v.mafSignal, static_cast<float>(v.lhPeriodSeconds), facts_.mafType) * 100, 0);
    if (flag(4)) {
        v.mafAdc = b.At(0);
        b.Skip(1);
    }
    if (cells.Ticked(3)) cells.Number(3, Misc_ADCToVoltsOffset(v.mafAdc), 2);
    if (cells.Ticked(4)) cells.Number(4, Misc_MAPFromSignal(v.mafSignal, v.mafAdc), 1);
    wideband(3, 5);
    if (flag(5)) {
        // The word counts steps of 2.6666667 microseconds: 1500 gives 4.00 ms.
        v.pulseWidthMs = static_cast<float>(Misc_MakeWord(b.At(0), b.At(1), fo) * 2.6666667 / 1000);
        b.Skip(2);
    }
    // Without its flag a bit is false, so a bit left from an earlier record cannot zero the pulse
    // width. The three bytes follow the width in the record, so the width's cell has to wait until
    // they are read.
    v.bitA = flag(10) && (b.At(0) & facts_.fuelMask[1]) != 0;
    if (flag(10)) b.Skip(1);
    v.bitB = flag(11) && (b.At(0) & facts_.fuelMask[2]) != 0;
    if (flag(11)) b.Skip(1);
    v.bitC = flag(12) && (b.At(0) & facts_.fuelMask[3]) != 0;
    if (flag(12)) b.Skip(1);
    // The ECU injects nothing while it cuts fuel (A) or while B and C say so
    // together; the word then holds a stale width.
    if (v.bitA || (v.bitB && v.bitC)) v.pulseWidthMs = 0;
    cells.Single(6, v.pulseWidthMs, 2);
    // The share of one revolution during which the injector is open: 4 ms at 0.028 s per
    // revolution is 14.3 %, shown as 14. It uses the width after the fuel-cut test, so a cut shows
    // 0.
    if (cells.Ticked(7)) cells.Number(7, static_cast<double>(v.pulseWidthMs) / 1000 / v.lhPeriodSeconds * 100, 0);
    temperature(6, Misc_ADCToTempCurveA, 0, 1, 8, 9);
    if (flag(7)) {
        v.throttleByte = b.At(0);
        b.Skip(1);
    }
    if (cells.Ticked(10)) {
        static constexpr int32_t kThrottle[4] = {2, 1, 3, 0};  // switches 0, idle, full, both
        cells.Integer(10, kThrottle[v.throttleByte & 3]);
    }
    double battery = 0;
    if (flag(8)) {
        // Example: a byte of 220 gives 220.5 / 15.83333 = 13.9 V.
        battery = (b.At(0) + 0.5) / 15.83333;
        b.Skip(1);
    }
    cells.Number(11, battery, 1);
    int32_t flappy = 0;
    if (flag(9)) {
        // The masked bit may have any weight, so the cell tests for non-zero and shows 1 or 0.
        flappy = b.At(0) & facts_.fuelMask[4];
        b.Skip(1);
    }
    cells.Integer(12, flappy != 0 ? 1 : 0);
    int32_t o2Word = 0;
    if (flag(13)) {
        o2Word = Misc_MakeWord(b.At(0), b.At(1), fo);
        b.Skip(2);
    }
    if (cells.Ticked(13)) cells.Number(13, Misc_TrimPercent(o2Word, facts_.fuelCreator), 1);
    int32_t o2Sensor = 0;
    if (flag(14)) {
        o2Sensor = b.At(0);
        b.Skip(1);
    }
    // 0..63 gives 1, 64..244 gives 0 and 245..255 gives -1.
    cells.Integer(14, o2Sensor < 64 ? 1 : (o2Sensor >= 245 ? -1 : 0));
    int32_t airAdc = 0, baroAdc = 0;
    if (flag(15)) {
        airAdc = b.At(0);
        b.Skip(1);
    }
    if (cells.Ticked(15)) cells.Integer(15, Misc_ADCToTempCurveF(static_cast<int16_t>(airAdc)));
    if (flag(16)) {
        baroAdc = b.At(0);
        b.Skip(1);
    }
    if (cells.Ticked(16)) cells.Integer(16, Misc_ADCToPressure(static_cast<int16_t>(baroAdc)));
    int32_t isv = 0, isvCompensation = 0;
    if (flag(17)) {
        isv = Misc_MakeWord(b.At(0), b.At(1), fo);
        b.Skip(2);
    }
    // Example: a word of 1920 is 5120 after scaling, half of 10240, and shows 50.0 %.
    cells.Number(17, isv * 2.666667 / 10240 * 100, 1);
    // The catalogue never offers box 18, but when the entry is flagged its two bytes must still be
    // skipped, or every later entry would be read from the wrong place.
    if (flag(18)) {
        isvCompensation = Misc_MakeWord(b.At(0), b.At(1), fo);
        b.Skip(2);
    }
    cells.Integer(18, isvCompensation);

    // ---- EZK
    if (flag(19)) b.Skip(1);
    if (flag(20)) {
        v.ezkRpm = Misc_PeriodToRPM(Misc_MakeWord(b.At(0), b.At(1), io));
        b.Skip(2);
    }
    cells.Integer(29, v.ezkRpm);
    double advance = 0;
    if (flag(21)) {
        // The conversion needs the engine speed, so the speed entry above must be decoded first;
        // if it is not flagged, the last known speed is used.
        advance = Misc_IgnCodeToDegreesRPM(static_cast<uint8_t>(b.At(0)), v.ezkRpm);
        b.Skip(1);
    }
    cells.Number(30, advance, 1);
    double load = 0;
    if (flag(22)) {
        load = b.At(0) / 255.0 * 100;
        b.Skip(1);
    }
    cells.Number(31, load, 0);
    int32_t knockIncrease = 0;
    if (flag(DATALOG_FLAG_EZK_KNOCK)) {
        const int32_t raw = b.At(0);
        knock.counter.Update(raw);
        // The first reading has nothing to compare with and gives an increase of 0. After that a
        // step from 250 to 3 takes 250 - 256 = -6 as its base and gives 9.
        if (knock.lastRaw >= 0) {
            // The 8-bit counter wraps; unlike the display, a step of 255 counts as 255.
            const int32_t base = raw < knock.lastRaw ? knock.lastRaw - 256 : knock.lastRaw;
            knockIncrease = raw - base;
        }
        knock.lastRaw = raw;
        b.Skip(1);
    }
    cells.Integer(32, knockIncrease);
    wideband(24, 33);
    temperature(25, Misc_ADCToTempCurveB, 0, 1, 34, 35);
    if (flag(26)) {
        v.ezkIdle = b.At(0) & facts_.ignitionMask[1];
        b.Skip(1);
    }
    if (flag(27)) {
        v.ezkWot = b.At(0) & facts_.ignitionMask[2];
        v.ezkFullThrottle = v.ezkWot != 0;
        b.Skip(1);
    }
    if (cells.Ticked(36)) {
        // Idle alone gives 1, full throttle alone 3, neither 2 and both 0, the same codes as
        // throttleCode.
        const int32_t code = v.ezkIdle != 0 ? (v.ezkWot != 0 ? 0 : 1) : (v.ezkWot != 0 ? 3 : 2);
        cells.Integer(36, code);
    }
    // Box 37 fills eight columns, one for each of frame[1] to frame[8]; frame[0] gets no cell.
    // When ticked without its flag it still writes eight zeros, which keeps the following columns
    // in place. A decoded 8 shows as 8 / 16 * 6 = 3.0.
    if (flag(28) || cells.Ticked(37)) {
        std::array<uint8_t, 9> frame{};
        if (flag(28)) {
            for (int i = 0; i < 9; ++i) frame[static_cast<size_t>(i)] = static_cast<uint8_t>(b.At(i));
            b.Skip(9);
            Misc_DecodeFrame8(frame);
        }
        for (size_t i = 1; i <= 8; ++i) cells.Number(37, frame[i] / 16.0 * 6, 1);
    }

    // ---- LH 2.2 (box sources: low byte first)
    if (flag(29)) {
        v.lh22Ticks = b.Low24();
        if (v.lh22Ticks == 0) v.lh22Ticks = PERIOD_STOPPED;
        v.lh22RevolutionSeconds = 2 * Misc_TicksToSeconds(v.lh22Ticks);
        b.Skip(3);
    }
    if (cells.Ticked(19)) cells.Integer(19, Misc_TicksToRPM(v.lh22Ticks));
    int32_t lh22Maf = 0;
    if (flag(30)) {
        lh22Maf = b.Low16();
        // Needs the revolution ticks decoded just above. The airflow is kept for later records,
        // whereas the raw signal behind the voltage cell starts at 0 in each record.
        v.lh22Airflow = Misc_AirflowFromSignal(lh22Maf, v.lh22Ticks);
        b.Skip(2);
    }
    cells.Integer(20, v.lh22Airflow);
    if (cells.Ticked(21))
        cells.Single(21, Misc_LoadFromSignalHalf(v.lh22Airflow, static_cast<float>(v.lh22RevolutionSeconds), facts_.mafType) * 100, 0);
    if (cells.Ticked(22)) cells.Number(22, Misc_RawToCurveQ(lh22Maf), 2);
    wideband(31, 23);
    if (flag(32)) {
        v.lh22PulseWidthMs = static_cast<float>(Misc_TicksToSeconds(b.Low24()) * 1000);
        b.Skip(3);
    }
    cells.Single(24, v.lh22PulseWidthMs, 2);
    if (cells.Ticked(25)) cells.Number(25, static_cast<double>(v.lh22PulseWidthMs) / 1000 / v.lh22RevolutionSeconds * 100, 0);
    // The box's two-byte inputs: the converter reading is the high byte.
    temperature(33, Misc_ADCToTempCurveC, 1, 2, 26, 27);
    const int32_t lh22Throttle = throttleCode(b, flag(34), flag(35));
    // Code 3 means full throttle alone. With both switches closed the code is 0 and this is false,
    // unlike ezkFullThrottle, which looks at its own switch only.
    v.lh22FullThrottle = lh22Throttle == 3;
    throttleCell(cells, 28, lh22Throttle);

    // ---- EZF (box sources: low byte first)
    if (flag(36)) {
        // One entry of five bytes: the period in bytes 0 and 1, the delay in bytes 2 to 4. The
        // ignition angle needs both, so they are read before the single skip.
        v.ezfPeriod = b.Low16();
        v.ezfRpm = Misc_TicksToRPM8(v.ezfPeriod);
        v.ezfDelay = b.Low24(2);
        b.Skip(5);
    }
    cells.Integer(38, v.ezfRpm);
    if (cells.Ticked(39)) cells.Number(39, Misc_IgnitionAngleFromDelay(v.ezfPeriod, v.ezfDelay), 1);
    int32_t pressureRaw = 0;
    if (flag(37)) {
        pressureRaw = b.Low16();
        b.Skip(2);
    }
    if (cells.Ticked(40)) cells.Number(40, Misc_EZFBaroRawToValue(Misc_LHSignedWord(pressureRaw, facts_.ezfPressureOffset)), 1);
    wideband(38, 41);
    temperature(39, Misc_ADCToTempCurveD, 1, 2, 42, 43);
    temperature(40, Misc_ADCToTempCurveE, 1, 2, 44, 45);
    const int32_t ezfThrottle = throttleCode(b, flag(41), flag(42));
    v.ezfFullThrottle = ezfThrottle == 3;
    throttleCell(cells, 46, ezfThrottle);

    // ---- aux inputs 1..4 (flags 40..43; 40..42 also carried an EZF entry above)
    for (int16_t i = 1; i <= 4; ++i) {
        // The two bytes are skipped whether or not the box is ticked. Input 1 belongs to box 47,
        // input 4 to box 50.
        if (!flag(DATALOG_FLAG_AUX_BASE + i)) continue;
        const int32_t raw = b.Low16();
        b.Skip(2);
        const int16_t box = static_cast<int16_t>(DATALOG_AUX_FIRST - 1 + i);
        if (cells.Ticked(box)) cells.Number(box, AuxInputs_Convert(i, raw), auxDecimals_[static_cast<size_t>(i - 1)]);
    }
    return b.Position();
}

// Adds one row for the record. Only the first valueSize_ bytes are decoded, or fewer when the
// record is shorter, in which case the missing entries read as 0.
void DataLogDecoder::WriteRecord(const QByteArray& record, double step, LogRunModel& run, DataLogWalkState& state) const {
    const int32_t row = run.BeginRow();
    RunTable& table = run.Table();
    const int32_t size = std::min(valueSize_, static_cast<int32_t>(record.size()));
    DecodeValues(reinterpret_cast<const uint8_t*>(record.constData()), size, table, row, state.values, state.knock);
    // The clock advances before it is written, so a row's time includes its own step. The sum
    // keeps its full precision; only the cell is limited to two decimals.
    state.time.seconds += step;
    table.SetNumber(row, 0, state.time.seconds, 2);
    // Called last, when the row is complete and the values and time are those of this record. Both
    // a null pointer and an empty function are passed over.
    if (state.onRecord && *state.onRecord) (*state.onRecord)(state.values, state.time.seconds);
}

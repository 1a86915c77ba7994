// The decoding of streamed records into the cells of a run: one table of
// values per quantity (the record bytes as the box sends them, the text of
// the cell), the knock counter and its wrap, the byte order of each ECU's
// own image, the flags shared by EZF quantities and aux inputs, and the
// alignment of bytes and columns for any choice of variables, with records
// encoded by the simulated box.

#include "recording_fixture.h"

#include "datalog/run_table.h"
#include "shared/misc_ignition.h"
#include "shared/misc_rpm.h"
#include "shared/misc_sensors.h"
#include "shared/numbers.h"
#include "support/image_builder.h"
#include "support/monitor_engine.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

class RecordDecodingTest : public RecordingTest {
protected:
    RecordDecodingTest() {
        Monitor_WidebandLaw();  // A/F ratio = raw / 1000
        knock.SeedFromNextRecord();
    }

    struct Decoded {
        QStringList cells;  // columns 1.. of the row
        int32_t consumed = 0;
        int32_t valueSize = 0;
        DataLogValues values;
    };
    // One record's values part decoded with these boxes ticked.
    Decoded Decode(const std::vector<int>& boxes, const QByteArray& bytes, int16_t trigger = DATALOG_TRIGGER_NONE,
                   int32_t source = DATALOG_SOURCE_NONE) {
        DataLogTicks ticks{};
        for (const int b : boxes) ticks[static_cast<size_t>(b)] = true;
        const DataLogFlags flags = DataLog_AcquisitionFlags(ticks, trigger, source, Ignition().GetECUType());
        const LiveVariableList list = DataLog_AcquisitionList(flags, Fuel(), Ignition());
        const DataLogDecoder decoder(flags, ticks, DataLogImageFacts::Of(Fuel(), Ignition()), list.RecordSize());
        RunTable table;
        table.SetHeader(DataLog_ColumnCaptions(DataLog_RunColumns(ticks)));
        const int32_t row = table.AppendRow();
        Decoded d;
        d.valueSize = list.RecordSize();
        d.consumed = decoder.DecodeValues(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<int32_t>(bytes.size()),
                                          table, row, d.values, knock);
        for (int32_t c = 1; c < table.Cols(); ++c) d.cells << table.Text(row, c, u'.');
        return d;
    }

    struct ValueCase {
        std::vector<int> boxes;
        QByteArray bytes;
        QStringList cells;
    };
    void CheckAll(const std::vector<ValueCase>& cases) {
        for (const ValueCase& c : cases) {
            const Decoded d = Decode(c.boxes, c.bytes);
            EXPECT_EQ(d.cells, c.cells) << "box " << c.boxes.front() << ", bytes " << c.bytes.toHex(' ').toStdString();
            EXPECT_EQ(d.consumed, d.valueSize) << "box " << c.boxes.front();
            EXPECT_EQ(d.consumed, c.bytes.size()) << "box " << c.boxes.front();
        }
    }

    static QString Text(double v, const char* mask) { return Num_Format(v, QString::fromLatin1(mask)); }
    // Whole degrees Fahrenheit, rounded down (also below zero).
    static double Fahrenheit(int32_t celsius) { return std::floor(celsius * 9.0 / 5.0 + 32); }

    DataLogKnock knock;
};

// ---------------------------------------------------------------- LH 2.3

TEST_F(RecordDecodingTest, LH23ValuesAsTheyComeFromTheFuelEcu) {
    LoadFuel();
    // Record layout: the head byte, then each flag's entry in list order;
    // ECU words low byte first (the stock images' order).
    CheckAll({
        // Engine period, 4-microsecond units: 0 counts as the engine stopped.
        {{0}, Bytes({1, 0x00, 0x00, 0x00}), {"0"}},
        {{0}, Bytes({1, 0x4C, 0x1D, 0x00}), {"2000"}},  // 7500: 30 ms
        {{0}, Bytes({1, 0x4D, 0x1D, 0x00}), {"1999"}},
        // At most 10000 rpm, like every other speed: 1500 is exactly that, a
        // shorter period (a disturbed signal) gives no more.
        {{0}, Bytes({1, 0xDC, 0x05, 0x00}), {"10000"}},
        {{0}, Bytes({1, 0xDB, 0x05, 0x00}), {"10000"}},
        {{0}, Bytes({1, 0x01, 0x00, 0x00}), {"10000"}},
        {{0}, Bytes({1, 0xFF, 0xFF, 0xFF}), {"0"}},
        {{1}, Bytes({1, 0x34, 0x12}), {"4660"}},
        // 1000 rpm and a signal of 1389: half of the load scale.
        {{2}, Bytes({1, 0x98, 0x3A, 0x00, 0x6D, 0x05}), {"50"}},
        {{3}, Bytes({1, 0}), {"2.63"}},
        {{3}, Bytes({1, 255}), {"5.11"}},
        {{4}, Bytes({1, 0x00, 0x00, 128}), {Text(Misc_MAPFromSignal(0, 128), "0.0")}},
        {{4}, Bytes({1, 0x10, 0x27, 0}), {Text(Misc_MAPFromSignal(10000, 0), "0.0")}},
        {{5}, Bytes({1, 0x6C, 0x39}), {"14.70"}},
        // Pulse width and the bits that say no fuel is injected (bit variable
        // 1 mask 0x04; 2 and 3 masks 0x10 and 0x40, both in one byte).
        {{6}, Bytes({1, 0x58, 0x02, 0x00, 0x00, 0x00}), {"1.60"}},
        {{6}, Bytes({1, 0x58, 0x02, 0x04, 0x00, 0x00}), {"0.00"}},
        {{6}, Bytes({1, 0x58, 0x02, 0x00, 0x10, 0x00}), {"1.60"}},
        {{6}, Bytes({1, 0x58, 0x02, 0x00, 0x50, 0x50}), {"0.00"}},
        {{6, 7}, Bytes({1, 0x98, 0x3A, 0x00, 0x58, 0x02, 0, 0, 0}), {"1.60", "3"}},
        {{7}, Bytes({1, 0x98, 0x3A, 0x00, 0x58, 0x02, 0x04, 0, 0}), {"0"}},
        {{8, 9}, Bytes({1, Monitor_ByteFor(Misc_ADCToTempCurveA, -18)}), {"-18", "-1"}},
        {{8, 9}, Bytes({1, Monitor_ByteFor(Misc_ADCToTempCurveA, 85)}), {"85", "185"}},
        {{10}, Bytes({1, 0x07}), {"0"}},  // both switches
        {{10}, Bytes({1, 0x41}), {"1"}},
        {{10}, Bytes({1, 0x40}), {"2"}},
        {{10}, Bytes({1, 0x42}), {"3"}},
        {{11}, Bytes({1, 200}), {"12.7"}},
        {{12}, Bytes({1, 0x40}), {"1"}},  // bit variable 4: mask 0x40
        {{12}, Bytes({1, 0xBF}), {"0"}},
        {{13}, Bytes({1, 0x00, 0x80}), {"0.0"}},
        {{13}, Bytes({1, 0x00, 0xC0}), {"25.0"}},
        {{14}, Bytes({1, 63}), {"1"}},
        {{14}, Bytes({1, 64}), {"0"}},
        {{14}, Bytes({1, 244}), {"0"}},
        {{14}, Bytes({1, 245}), {"-1"}},
        {{15}, Bytes({1, 100}), {Text(Misc_ADCToTempCurveF(100), "0")}},
        {{16}, Bytes({1, 200}), {Text(Misc_ADCToPressure(200), "0")}},
        {{17}, Bytes({1, 0x00, 0x0F}), {"100.0"}},  // 3840
        {{17}, Bytes({1, 0x00, 0x28}), {"266.7"}},
        {{18}, Bytes({1, 0x34, 0x12}), {"4660"}},
    });
}

TEST_F(RecordDecodingTest, SeveralColumnsOfOneQuantityAndTheRowInColumnOrder) {
    LoadFuel();
    // RPM and duty cycle: flags 0, 1, 5, 10, 11, 12 give 9 value bytes.
    const Decoded d = Decode({7, 0}, Bytes({1, 0x98, 0x3A, 0x00, 0x58, 0x02, 0, 0, 0}));
    EXPECT_EQ(d.valueSize, 9);
    EXPECT_EQ(d.cells, (QStringList{"1000", "3"}));
    // The throttle byte stays for the full-throttle trigger whatever its cell says.
    EXPECT_EQ(Decode({10}, Bytes({1, 0x07})).values.throttleByte, 0x07);
}

// ---------------------------------------------------------------- EZK

TEST_F(RecordDecodingTest, EZKValuesAsTheyComeFromTheIgnitionEcu) {
    LoadIgnition();
    // An EZK image always has its knock counter in the record (after the
    // load, before the A/F input); idle mask 0x04, full-throttle mask 0x02.
    const uint8_t minusOne = Monitor_ByteFor(Misc_ADCToTempCurveB, -1);
    CheckAll({
        {{29}, Bytes({1, 0x00, 0x00, 0}), {"0"}},
        {{29}, Bytes({1, 0xE8, 0x03, 0}), {Text(Misc_PeriodToRPM(1000), "0")}},
        {{30}, Bytes({1, 0x00, 0x00, 0, 0}), {"60.0"}},  // no speed: no delay term
        {{30}, Bytes({1, 0x00, 0x00, 80, 0}), {"30.0"}},
        {{29, 30}, Bytes({1, 0xE8, 0x03, 80, 0}),
         {Text(Misc_PeriodToRPM(1000), "0"), Text(Misc_IgnCodeToDegreesRPM(80, Misc_PeriodToRPM(1000)), "0.0")}},
        {{31}, Bytes({1, 255, 0}), {"100"}},
        {{31}, Bytes({1, 128, 0}), {"50"}},
        {{33}, Bytes({1, 0, 0x34, 0x12}), {"4.66"}},  // raw 0x1234
        {{34, 35}, Bytes({1, 0, minusOne}), {"-1", "30"}},
        {{36}, Bytes({1, 0, 0x04, 0x00}), {"1"}},
        {{36}, Bytes({1, 0, 0x00, 0x00}), {"2"}},
        {{36}, Bytes({1, 0, 0x00, 0x02}), {"3"}},
        {{36}, Bytes({1, 0, 0x04, 0x02}), {"0"}},
        {{37}, Bytes({1, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9}), QStringList(8, "0.0")},
        {{37}, Bytes({1, 0, 0x63, 255, 255, 255, 255, 255, 255, 255, 255}), QStringList(8, "0.0")},
        // Cylinders 1..8 sit at positions 7, 4, 6, 1, 2, 3, 5, 8 behind the marker.
        {{37}, Bytes({1, 0, 0x63, 8, 0, 0, 254, 0, 0, 16, 0}), {"6.0", "95.3", "0.0", "3.0", "0.0", "0.0", "0.0", "0.0"}},
    });
}

TEST_F(RecordDecodingTest, KnockCountsFromTheFirstRecordAndWrapsAt256) {
    LoadIgnition();
    const std::vector<std::pair<int, QString>> records = {{250, "0"}, {252, "2"}, {252, "0"}, {3, "7"}, {3, "0"}, {2, "255"}};
    for (const auto& [raw, cell] : records) EXPECT_EQ(Decode({32}, Bytes({1, raw})).cells, QStringList{cell}) << raw;
    // The display counts the same knocks, but a step back of one counts none.
    EXPECT_EQ(knock.counter.Total(), 9);
    // Without its box the counter is consumed and followed all the same.
    const Decoded d = Decode({31}, Bytes({1, 40, 12}));
    EXPECT_EQ(d.cells, QStringList{"16"});
    EXPECT_EQ(knock.counter.Total(), 18);  // the display kept 3 as its base after the step back
    EXPECT_EQ(knock.lastRaw, 12);
}

TEST_F(RecordDecodingTest, EachEcuIsReadInItsOwnImagesByteOrder) {
    // The maker's layout (a fuel image in the other byte order) loaded last
    // turned the module-wide order round; the EZK's words still read as its
    // own image says.
    Module1_FuelEPROM = TestImage_Built(ImageBuilder().LH23().DebugMark());
    ASSERT_FALSE(Fuel().GetByteOrder());
    LoadIgnition();
    Misc_SetByteOrder(false);
    EXPECT_EQ(Decode({29}, Bytes({1, 0xE8, 0x03, 0})).cells, QStringList{Text(Misc_PeriodToRPM(1000), "0")});
    // A fuel image in that order reads its words high byte first.
    const DataLogImageFacts facts = DataLogImageFacts::Of(Fuel(), Ignition());
    EXPECT_FALSE(facts.fuelByteOrder);
    EXPECT_TRUE(facts.ignitionByteOrder);
    DataLogTicks ticks{};
    ticks[0] = true;
    const DataLogFlags flags = DataLog_AcquisitionFlags(ticks, DATALOG_TRIGGER_NONE, 0, ECUTYPE_NONE);
    const DataLogDecoder decoder(flags, ticks, facts, 4);
    RunTable table;
    table.SetHeader({"Time [s]", "RPM"});
    DataLogValues values;
    const QByteArray record = Bytes({1, 0x00, 0x1D, 0x4C});
    Misc_SetByteOrder(true);
    decoder.DecodeValues(reinterpret_cast<const uint8_t*>(record.constData()), 4, table, table.AppendRow(), values, knock);
    EXPECT_EQ(table.Text(0, 1, u'.'), "2000");
}

// ---------------------------------------------------------------- LH 2.2 and EZF

TEST_F(RecordDecodingTest, LH22AndEZFValuesFromTheBoxsOwnInputs) {
    // Box sources, low byte first, whatever the images.
    CheckAll({
        {{19}, Bytes({0, 0, 0}), {"0"}},  // a count of 0 counts as the engine stopped
        {{19}, Bytes({0x20, 0x4E, 0x00}), {Text(Misc_TicksToRPM(20000), "0")}},
        {{24}, Bytes({0, 0, 0}), {"0.00"}},
        {{24, 25}, Bytes({0x20, 0x4E, 0x00, 0xB8, 0x0B, 0x00}),
         {Text(Misc_TicksToSeconds(3000) * 1000, "0.00"),
          Text(static_cast<float>(Misc_TicksToSeconds(3000) * 1000) / 1000.0 / (2 * Misc_TicksToSeconds(20000)) * 100, "0")}},
        {{22}, Bytes({0x00, 0x80}), {Text(Misc_RawToCurveQ(0x8000), "0.00")}},
        {{23}, Bytes({0x6C, 0x39}), {"14.70"}},
        {{26, 27}, Bytes({0xFF, 0x40}), {Text(Misc_ADCToTempCurveC(0x40), "0"), Text(Fahrenheit(Misc_ADCToTempCurveC(0x40)), "0")}},
        // Throttle inputs: idle, then full throttle, each closed below 0x80.
        {{28}, Bytes({0, 0x10, 0, 0x90}), {"1"}},
        {{28}, Bytes({0, 0x90, 0, 0x90}), {"2"}},
        {{28}, Bytes({0, 0x90, 0, 0x10}), {"3"}},
        {{28}, Bytes({0, 0x10, 0, 0x10}), {"0"}},
        {{38}, Bytes({0x10, 0x27, 0, 0, 0}), {Text(Misc_TicksToRPM8(10000), "0")}},
        {{39}, Bytes({0x10, 0x27, 0x64, 0, 0}), {Text(Misc_IgnitionAngleFromDelay(10000, 100), "0.0")}},
        {{40}, Bytes({0x00, 0x40}), {Text(Misc_EZFBaroRawToValue(0x4000), "0.0")}},
        {{42, 43}, Bytes({0xFF, 0x60}), {Text(Misc_ADCToTempCurveD(0x60), "0"), Text(Fahrenheit(Misc_ADCToTempCurveD(0x60)), "0")}},
        // Flags 40..42 also bring the aux entries of inputs 1..3 (no column here).
        {{44}, Bytes({0xFF, 0x60, 0, 0}), {Text(Misc_ADCToTempCurveE(0x60), "0")}},
        {{46}, Bytes({0, 0x90, 0, 0x10, 0, 0, 0, 0}), {"3"}},
    });
    // Full throttle seen by the trigger without a throttle column: only the
    // second input is in the record.
    const Decoded d = Decode({19}, Bytes({0, 0, 0, 0, 0x10}), DATALOG_TRIGGER_WOT, DATALOG_SOURCE_LH22);
    EXPECT_EQ(d.consumed, 5);
    EXPECT_TRUE(d.values.lh22FullThrottle);
}

TEST_F(RecordDecodingTest, AuxInputsOneToThreeAlsoCarryTheirEzfEntries) {
    LoadIgnition();
    AuxInputs_SetEnabled(1, true);
    AuxInputs_SetEnabled(2, true);
    AuxInputs_SetDecimals(1, 0);
    AuxInputs_SetDecimals(2, 2);
    // EZK head and knock counter, the EZF air-temperature and throttle-1
    // entries, then aux inputs 1 and 2.
    const Decoded d = Decode({47, 48}, Bytes({1, 0, 0xAA, 0xAA, 0xBB, 0xBB, 0x00, 0x80, 0x00, 0x40}));
    EXPECT_EQ(d.consumed, 10);
    EXPECT_EQ(d.cells, (QStringList{Text(AuxInputs_Convert(1, 0x8000), "0"), Text(AuxInputs_Convert(2, 0x4000), "0.00")}));
}

TEST_F(RecordDecodingTest, ARecordShorterThanItsListIsNotReadPastItsEnd) {
    LoadFuel();
    // Box 6 needs 6 bytes; the record has 3: the missing bytes read as 0.
    const QByteArray bytes = Bytes({1, 0x58, 0x02});
    const Decoded d = Decode({6}, bytes);
    EXPECT_EQ(d.cells, QStringList{"1.60"});
}

// ---------------------------------------------------------------- alignment

TEST_F(RecordDecodingTest, AnyChoiceOfVariablesKeepsBytesAndColumnsAligned) {
    LoadFuel("QVL_D-MAP");
    LoadIgnition();
    for (int k = 1; k <= 4; ++k) AuxInputs_SetEnabled(static_cast<int16_t>(k), true);
    std::mt19937 random(27);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 400; ++round) {
        // Any subset of the 51 boxes (the offered ones or not), any trigger.
        DataLogTicks ticks{};
        const int density = 5 + round % 60;
        for (bool& t : ticks) t = byte(random) * 100 / 256 < density;
        const int16_t trigger = static_cast<int16_t>(round % 3);
        const int32_t source = 1 + round % 4;
        const DataLogFlags flags = DataLog_AcquisitionFlags(ticks, trigger, source, Ignition().GetECUType());
        const LiveVariableList list = DataLog_AcquisitionList(flags, Fuel(), Ignition());
        const std::vector<DataLogColumn> columns = DataLog_RunColumns(ticks);

        // The box encodes a record of its RAM and inputs for that list.
        for (int a = 0; a < 256; ++a) {
            box.SetRam(1, static_cast<uint8_t>(a), QByteArray(1, static_cast<char>(byte(random))));
            box.SetRam(2, static_cast<uint8_t>(a), QByteArray(1, static_cast<char>(byte(random))));
        }
        for (int ch = 0; ch < 6; ++ch) box.SetAnalog(ch, static_cast<uint16_t>(byte(random) * 256 + byte(random)));
        ASSERT_TRUE(DataLog_Configure(list));
        const QByteArray values = box.SampleNow();
        ASSERT_EQ(values.size(), list.RecordSize());

        const DataLogDecoder decoder(flags, ticks, DataLogImageFacts::Of(Fuel(), Ignition()), list.RecordSize());
        RunTable table;
        table.SetHeader(DataLog_ColumnCaptions(columns));
        DataLogValues v;
        std::vector<int16_t> written;
        const int32_t consumed = decoder.DecodeValues(reinterpret_cast<const uint8_t*>(values.constData()),
                                                      static_cast<int32_t>(values.size()), table, table.AppendRow(), v, knock, &written);
        EXPECT_EQ(consumed, values.size()) << "round " << round;
        std::vector<int16_t> headed;
        for (size_t c = 1; c < columns.size(); ++c) headed.push_back(columns[c].box);
        EXPECT_EQ(written, headed) << "round " << round;
        for (int32_t c = 1; c < table.Cols(); ++c) EXPECT_FALSE(table.IsEmpty(0, c)) << "round " << round << ", column " << c;
    }
}

}  // namespace

// The values of the parameter pages the tab strip never shows (LH 2.2 fuel,
// EZF ignition, the stock LH 2.3 idle controller): what each spinner value
// writes where, what a stored value loads as, and the text shown beside it,
// one table per group.

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "parameters/ezf_ignition_parameters.h"
#include "parameters/lh22_fuel_parameters.h"
#include "parameters/stock_idle_parameters.h"
#include "shared/misc_sensors.h"
#include "shared/numbers.h"
#include "support/fakes.h"
#include "support/image_builder.h"
#include "support/image_test_support.h"
#include "support/qt_print.h"
#include "hidden_pages_images.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Base fixture for the three groups of tests. GoogleTest builds a new fixture object for each
// test, so writes made to an image in one test can't reach the next.
class HiddenPageValues : public ::testing::Test {
protected:
    // A base constructor runs before the members of a derived class are initialised, so
    // live-update state is already reset when the derived fixtures build their image and parameter
    // object.
    HiddenPageValues() { EPROM_static_ResetLiveUpdate(); }
    // Derived members are destroyed before this body runs, so the fixture's own references to the
    // image are gone when the static EPROM state is reset. The two members below still exist at
    // that point.
    ~HiddenPageValues() override {
        EPROM_static_ResetLiveUpdate();
        EPROM_static_Reset();
    }
    static QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

    FakeServices services;
    RecordingPEMPort pem;
};

// ---------------------------------------------------------------- LH 2.2

class LH22Values : public HiddenPageValues {
protected:
    // Must stay declared before p: members are initialised in declaration order, and p is
    // constructed from the object this pointer owns.
    std::shared_ptr<EPROM> image = HiddenPages_LH22();
    LH22FuelParameters p{*image};
    // Fetches the image again at each call, so it shows writes made just before. mid() returns
    // fewer than n bytes if the range runs past the end, which would make a comparison fail rather
    // than read beyond the data.
    QByteArray Bytes(int32_t addr, int n) const { return image->GetImage().mid(addr, n); }
};

// The image is an otherwise unfilled 4096-byte build with its variant forced, so the addresses
// have to come from the variant and not from the content. The tests below use these addresses as
// literals, which ties them to this table.
TEST_F(LH22Values, TheEntriesOfThePageResolveInBothVariants) {
    for (int16_t variant : {IMAGEVARIANT_LH22_USA, IMAGEVARIANT_LH22_EURO}) {
        const std::shared_ptr<EPROM> e = TestImage_Forced(variant, ImageBuilder(4096));
        EXPECT_EQ(e->GetECUType(), ECUTYPE_LH22);
        const std::pair<int16_t, int32_t> entries[] = {{44, 0x0CB5}, {48, 0x0CA0}, {49, 0x04BD}, {50, 0x04BB},
                                                       {51, 0x04C5}, {52, 0x062B}, {53, 0x0629}, {54, 0x006C},
                                                       {55, 0x0C4E}, {56, 0x0845}};
        for (const auto& [entry, address] : entries) EXPECT_EQ(e->GetEPROMAddress(entry), address) << entry;
    }
}

// The stored byte is the spinner value itself. The expected texts fit 262144 / (256 - value) cut
// to three significant digits: 200 gives 262144 / 56 = 4681, shown as 4680. The step between
// neighbouring values therefore grows quickly towards the top.
TEST_F(LH22Values, TheCutOffStoresItsCodeAndShowsThreeSignificantDigits) {
    struct Case {
        int32_t value;
        const char* text;
    };
    const Case cases[] = {{129, "2060"}, {200, "4680"}, {229, "9710"}, {180, "3450"}};
    for (const Case& c : cases) {
        EXPECT_EQ(LH22FuelParameters::CutOffText(c.value), c.text) << c.value;
        ASSERT_TRUE(p.SetCutOff(c.value));
        EXPECT_EQ(image->ReadByte(0x0CB5), c.value);
        EXPECT_EQ(p.CutOff(), c.value);
    }
}

// The spinner holds the negated size byte, so a larger injector has a smaller byte but a higher
// spinner value. The flow follows 3072 / byte: 128 gives 24.0 and 102 gives 30.1. Proposed
// cranking and the nine correction bytes shrink as the byte does.
TEST_F(LH22Values, InjectorSizesAndWhatFollowsFromThem) {
    struct Case {
        int32_t value;  // -size byte
        // Index of the matching preset, or the custom option when the byte equals none of them:
        // 102 is preset 2, while the nearby 100 is custom.
        int32_t preset;
        const char* lbHr;
        int32_t cranking;  // 1/20 ms
        const char* correction;
    };
    const Case cases[] = {
        {-162, 0, "19.0", 97, "09 09 09 0b 0f 11 21 21 21"},
        {-128, 1, "24.0", 84, "07 07 07 09 0c 0e 1a 1a 1a"},  // the stock table itself
        {-102, 2, "30.1", 74, "06 06 06 07 0a 0b 15 15 15"},
        {-85, 3, "36.1", 67, "05 05 05 06 08 0a 12 12 12"},
        {-100, LH22PARAM_INJECTOR_CUSTOM, "30.7", 73, "06 06 06 07 0a 0b 15 15 15"},
        {-244, LH22PARAM_INJECTOR_CUSTOM, "12.6", 130, "0c 0c 0c 10 16 1a 31 31 31"},
        {-31, LH22PARAM_INJECTOR_CUSTOM, "99.1", 45, "02 02 02 03 04 04 07 07 07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Takes the positive stored byte, whereas the other helpers take the negative spinner
        // value. Sizes up to 244 need the unsigned cast, since they don't fit a signed byte.
        EXPECT_EQ(LH22FuelParameters::InjectorPresetOption(static_cast<uint8_t>(-c.value)), c.preset);
        EXPECT_EQ(LH22FuelParameters::InjectorSizeText(c.value), c.lbHr);
        EXPECT_EQ(LH22FuelParameters::ProposedCranking(c.value), c.cranking);
        EXPECT_EQ(LH22FuelParameters::CorrectionBlock(c.value).toHex(' '), c.correction);
        // Size and correction are separate writes: setting the size alone isn't expected to update
        // the nine bytes at 0x0845.
        ASSERT_TRUE(p.SetInjectorSize(c.value));
        ASSERT_TRUE(p.SetCorrection(c.value));
        EXPECT_EQ(image->ReadByte(0x0CA0), -c.value);
        EXPECT_EQ(Bytes(0x0845, 9).toHex(' '), c.correction);
        EXPECT_EQ(p.InjectorSizeByte(), -c.value);
    }
}

// Both settings are 16-bit words split over single bytes that are not adjacent, with the high byte
// at the higher address. Cranking 84 is 84 / 20 = 4.20 ms and word 1174, stored as 4 and 150,
// because 4 * 256 + 150 = 1174. Reading back must recover the spinner value in spite of the
// rounding in the word.
TEST_F(LH22Values, CrankingAndOpeningTimeWordsRoundTrip) {
    struct Cranking {
        int32_t value;
        int32_t word;
        const char* text;
    };
    const Cranking cranking[] = {{84, 1174, "4.20"}, {97, 1356, "4.85"}, {1, 14, "0.05"}, {200, 2796, "10.00"}};
    for (const Cranking& c : cranking) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(LH22FuelParameters::CrankingWord(c.value), c.word);
        EXPECT_EQ(LH22FuelParameters::CrankingText(c.value), c.text);
        ASSERT_TRUE(p.SetCranking(c.value));
        // High byte, low byte and the low byte's copy.
        EXPECT_EQ(image->ReadByte(0x04BD), c.word / 256);
        EXPECT_EQ(image->ReadByte(0x04BB), c.word % 256);
        EXPECT_EQ(image->ReadByte(0x04C5), c.word % 256);
        EXPECT_EQ(p.Cranking(), c.value);
    }
    struct Opening {
        int32_t value;
        int32_t word;
        const char* text;
    };
    // The word is about 35.8 per step, rounded: 1 gives 36 and 716 gives 25633. The text has a
    // fixed part of 0.46, so a stored word of 0 doesn't show as zero.
    const Opening opening[] = {{100, 3580, "2.77"}, {0, 0, "0.46"}, {716, 25633, "16.94"}, {1, 36, "0.49"}};
    for (const Opening& o : opening) {
        SCOPED_TRACE(o.value);
        EXPECT_EQ(LH22FuelParameters::OpeningTimeWord(o.value), o.word);
        EXPECT_EQ(LH22FuelParameters::OpeningTimeText(o.value), o.text);
        ASSERT_TRUE(p.SetOpeningTime(o.value));
        EXPECT_EQ(image->ReadByte(0x062B), o.word / 256);
        EXPECT_EQ(image->ReadByte(0x0629), o.word % 256);
        EXPECT_EQ(p.OpeningTime(), o.value);
    }
}

// Each switch is a choice between fixed byte patterns, one byte for pulsing and a pair for the O2
// loop. Off is written before on, so both directions are checked whatever state the image starts
// in.
TEST_F(LH22Values, PulsingAndTheO2Loop) {
    ASSERT_TRUE(p.SetPulsing(false));
    EXPECT_EQ(image->ReadByte(0x0C4E), 151);
    EXPECT_FALSE(p.Pulsing());
    ASSERT_TRUE(p.SetPulsing(true));
    EXPECT_EQ(image->ReadByte(0x0C4E), 167);
    EXPECT_TRUE(p.Pulsing());
    // Any other byte reads off.
    ASSERT_TRUE(image->WriteByte(0x0C4E, 160));
    EXPECT_FALSE(p.Pulsing());

    ASSERT_TRUE(p.SetO2LoopEnabled(false));
    EXPECT_EQ(Bytes(0x006C, 2), Hex("047d"));
    EXPECT_FALSE(p.O2LoopEnabled());
    ASSERT_TRUE(p.SetO2LoopEnabled(true));
    EXPECT_EQ(Bytes(0x006C, 2), Hex("f674"));
    EXPECT_TRUE(p.O2LoopEnabled());
}

// Covers setters for one byte, several bytes and a block. Each has to return false, and the
// comparison of the whole image also catches a partial write or one at an unexpected address.
TEST_F(LH22Values, AnImageWithoutTheEntriesTakesNoWrite) {
    // An LH 2.3 image's table has none of the LH 2.2 entries: nothing lands at address 0.
    const std::shared_ptr<EPROM> lh23 = TestImage_Base("QVL_D");
    const QByteArray before = lh23->GetImage();
    LH22FuelParameters q(*lh23);
    EXPECT_FALSE(q.HasEntries({LH22PARAM_ENTRY_CUTOFF}));
    EXPECT_FALSE(q.SetCutOff(200));
    EXPECT_FALSE(q.SetCranking(84));
    EXPECT_FALSE(q.SetCorrection(-128));
    EXPECT_FALSE(q.SetPulsing(true));
    EXPECT_EQ(lh23->GetImage(), before);
}

// ---------------------------------------------------------------- EZF

class EZFValues : public HiddenPageValues {
protected:
    std::shared_ptr<EPROM> image = HiddenPages_EZF();
    EZFIgnitionParameters p{*image};
};

// The first byte is the negated calibration modulo 256: 19 is stored as 0xed = 237 and -26 as 0x1a
// = 26. The other two depend only on the sign, with zero counted among the negatives: e6 ff up to
// 0, f6 00 from 1. All three must change together. The text is 4.61 plus 5 / 256 per step, so 19
// shows 4.98.
TEST_F(EZFValues, TheCalibrationByteAndTheTwoBytesOfItsSign) {
    struct Case {
        int32_t value;
        const char* bytes;  // at 0x07F8, 0x07F9, 0x07FC
        const char* seaLevel;
    };
    const Case cases[] = {
        {0, "00 e6 ff", "4.61"}, {1, "ff f6 00", "4.63"}, {-26, "1a e6 ff", "4.10"}, {19, "ed f6 00", "4.98"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(p.SetCalibration(c.value));
        // Starting from an empty QByteArray makes each + append a character; adding the char
        // values directly would be integer arithmetic.
        const QByteArray written = QByteArray() + image->GetImage().at(0x07F8) + image->GetImage().at(0x07F9) +
                                   image->GetImage().at(0x07FC);
        EXPECT_EQ(written.toHex(' '), c.bytes);
        EXPECT_EQ(p.Calibration(), c.value);
        EXPECT_EQ(EZFIgnitionParameters::CalibrationText(c.value, 0), c.seaLevel);
    }
    // The altitude's offset lowers the voltage at atmospheric pressure.
    EXPECT_EQ(EZFIgnitionParameters::CalibrationText(0, 1000),
              Num_Format(4.61 + Misc_AltitudeToBaroOffset(1000), QStringLiteral("0.00")));
}

// The average is on a 16-bit scale for 5 volts. Divided by 256 and rounded, less 236, it gives the
// calibration: 210 * 256 gives -26. A result outside -26 to 19 has to come back empty, not
// clamped, so a bad reading can't pass for a valid setting.
TEST_F(EZFValues, AMeasuredReadingGivesTheCalibrationOrNothing) {
    struct Case {
        double average;
        int16_t altitude;
        std::optional<int32_t> value;
    };
    // Converts the altitude's voltage offset to the units of the reading. Adding it to 240 * 256
    // simulates a reading taken at 5000 feet; the conversion must take it out again, leaving 240 -
    // 236 = 4.
    const double offset5000 = Misc_AltitudeToBaroOffset(5000) / 5 * 65536;
    const Case cases[] = {
        {4.61 / 5 * 65536, 0, 0},      // 236.03 / 256 of the range: the stock calibration
        {236.0 * 256, 0, 0},           {210.0 * 256, 0, -26}, {255.0 * 256, 0, 19},
        {209.0 * 256, 0, std::nullopt},  // below the spinner's range
        {0, 0, std::nullopt},            // a box that does not answer reads 0
        {65535, 0, std::nullopt},        // 256: beyond a byte
        {240.0 * 256 + offset5000, 5000, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EZFIgnitionParameters::CalibrationFromReading(c.average, c.altitude), c.value)
            << c.average << " at " << c.altitude;
    }
}

// The leading number is rounded to a whole one, cut towards zero to a multiple of 250, then
// limited to -2000 to 12000. So 1249.6 becomes 1250 and stays, 1249.4 becomes 1249 and drops to
// 1000, and -300 gives -250. Text without a number gives 0, as does 99999, which is too large for
// 16 bits, while 20000 is limited to 12000.
TEST_F(EZFValues, TheStoredAltitudeIsReadAsThePageShowsIt) {
    struct Case {
        const char* stored;
        int16_t feet;
    };
    const Case cases[] = {
        {"0", 0},       {"1000", 1000}, {"1100", 1000},  {"-300", -250},  {"20000", 12000}, {"-5000", -2000},
        {"abc", 0},     {"", 0},        {"750ft", 750},  {" 500", 500},   {"99999", 0},     {"1249.6", 1250}, {"1249.4", 1000},
        {"12000", 12000},
    };
    for (const Case& c : cases) EXPECT_EQ(EZFIgnitionParameters::AltitudeFromSetting(c.stored), c.feet) << c.stored;
    EXPECT_EQ(EZFIgnitionParameters::AltitudeMetresText(1000), "305");
    EXPECT_EQ(EZFIgnitionParameters::AltitudeMetresText(250), "76");
    EXPECT_EQ(EZFIgnitionParameters::AltitudeMetresText(-2000), "-610");
    EXPECT_EQ(EZFIgnitionParameters::AltitudeFeetText(-250), "-250");
}

// The text depends on the image as well as on the value, so the calibration byte is written first.
// A byte of 26, which is calibration -26, lowers the vacuum shown for 128 from 12.1 to 9.2.
TEST_F(EZFValues, TheThresholdShowsItsVacuumWithTheCalibrationTheImageHolds) {
    struct Case {
        int32_t calibrationByte;
        int32_t value;
        const char* inHg;
    };
    const Case cases[] = {{0, 4, "-1.8"}, {0, 128, "12.1"}, {0, 252, "25.9"}, {26, 128, "9.2"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(image->WriteByte(0x07F8, static_cast<uint8_t>(c.calibrationByte)));
        EXPECT_EQ(p.ThresholdText(c.value), c.inHg) << c.calibrationByte << " " << c.value;
    }
    // The threshold is held in two places, and one call has to keep both equal.
    ASSERT_TRUE(p.SetThreshold(130));
    EXPECT_EQ(image->ReadByte(0x006E), 130);
    EXPECT_EQ(image->ReadByte(0x022A), 130);
    EXPECT_EQ(p.Threshold(), 130);
}

// The interval is stored as 256 minus the value, so 1 becomes 255 and 64 becomes 192. The step is
// stored unchanged and shown at 1.8 per unit: 24 * 1.8 = 43.2.
TEST_F(EZFValues, TheAdvanceChangeIntervalAndStep) {
    struct Case {
        int32_t value;
        int32_t byte;
    };
    for (const Case& c : {Case{1, 255}, Case{64, 192}, Case{8, 248}}) {
        ASSERT_TRUE(p.SetAdvanceInterval(c.value));
        EXPECT_EQ(image->ReadByte(0x022F), c.byte);
        EXPECT_EQ(p.AdvanceInterval(), c.value);
        EXPECT_EQ(EZFIgnitionParameters::AdvanceIntervalText(c.value), QString::number(c.value));
    }
    ASSERT_TRUE(p.SetAdvanceStep(24));
    EXPECT_EQ(image->ReadByte(0x0240), 24);
    EXPECT_EQ(EZFIgnitionParameters::AdvanceStepText(24), "43.2");
    EXPECT_EQ(EZFIgnitionParameters::AdvanceStepText(1), "1.8");
    // A stored interval byte of 0 reads 256 sparks, beyond the spinner: the page clamps it.
    ASSERT_TRUE(image->WriteByte(0x022F, 0));
    EXPECT_EQ(p.AdvanceInterval(), 256);
}

// ---------------------------------------------------------------- stock idle controller

class StockIdleValues : public HiddenPageValues {
protected:
    std::shared_ptr<EPROM> image = TestImage_Base("QVL_D");
    StockIdleParameters p{*image};
};

// A group's bytes are consecutive, so index 5 of the group starting at 0x3A00 lands at 0x3A05. The
// stored byte is the spinner value; only the text depends on the group's unit. Speeds are
// multiplied by 25 (34 shows 850), the initial factor is divided by 32 (40 shows 1.25), and the
// rest show the plain number.
TEST_F(StockIdleValues, EachGroupWritesItsBytesAndShowsItsUnit) {
    struct Case {
        int32_t group;
        int32_t index;
        int32_t value;
        int32_t address;
        const char* text;
    };
    const Case cases[] = {
        {STOCKIDLE_TARGET_IDLE_SPEED, 5, 34, 0x3A05, "850"}, {STOCKIDLE_TARGET_IDLE_SPEED, 0, 27, 0x3A00, "675"},
        {STOCKIDLE_AIRCON, 0, 4, 0x302C, "100"},             {STOCKIDLE_TARGET_1415H, 7, 70, 0x3A0F, "1750"},
        {STOCKIDLE_TARGET_3D3EH, 7, 200, 0x3A17, "200"},     {STOCKIDLE_TARGET_13H, 3, 230, 0x3A1B, "230"},
        {STOCKIDLE_INITIAL_FACTOR, 0, 40, 0x3022, "1.25"},   {STOCKIDLE_MIN_TARGET_SPEED, 1, 30, 0x302B, "750"},
        {STOCKIDLE_RATE_1011H, 0, 6, 0x301C, "6"},           {STOCKIDLE_RATE_1213H, 1, 12, 0x301B, "12"},
        {STOCKIDLE_RATE_3F40H, 0, 255, 0x320B, "255"},
    };
    for (const Case& c : cases) {
        // The group constants serve as indexes into this table, so its order and theirs must stay
        // in step.
        const StockIdleGroup& g = STOCKIDLE_GROUP[static_cast<size_t>(c.group)];
        SCOPED_TRACE(g.ud);
        ASSERT_TRUE(p.SetValue(g, c.index, c.value));
        EXPECT_EQ(image->ReadByte(c.address), c.value);
        EXPECT_EQ(p.Value(g, c.index), c.value);
        EXPECT_EQ(StockIdleParameters::Text(g.unit, c.value), c.text);
    }
}

// Index and value are both checked before anything is written: a group of eight accepts 0 to 7,
// and 256 doesn't fit a byte.
TEST_F(StockIdleValues, NothingOutsideAGroupOrOnAnImageWithoutTheStockCode) {
    const QByteArray before = image->GetImage();
    const StockIdleGroup& speeds = STOCKIDLE_GROUP[STOCKIDLE_TARGET_IDLE_SPEED];
    EXPECT_FALSE(p.SetValue(speeds, 8, 20));   // would be 0x3A08, the next group
    EXPECT_FALSE(p.SetValue(speeds, -1, 20));
    EXPECT_FALSE(p.SetValue(speeds, 0, 256));
    EXPECT_EQ(image->GetImage(), before);
    // The maker's layout and an EZK image keep other things at these addresses.
    for (const std::shared_ptr<EPROM>& other :
         {TestImage_Built(ImageBuilder().LH23().DebugMark()), TestImage_Base("EZK_D-S4")}) {
        // On an image that isn't editable, reading gives 0 instead of the unrelated byte at that
        // address, and writing is refused even for an index and value that are otherwise valid.
        StockIdleParameters q(*other);
        const QByteArray otherBefore = other->GetImage();
        EXPECT_FALSE(q.Editable());
        EXPECT_FALSE(q.SetValue(speeds, 0, 20));
        EXPECT_EQ(q.Value(speeds, 0), 0);
        EXPECT_EQ(other->GetImage(), otherBefore);
    }
}

}  // namespace

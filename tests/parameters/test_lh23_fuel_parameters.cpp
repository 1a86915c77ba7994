// The LH 2.3 fuel parameters as values: what each spinner value writes where,
// what a stored value loads as, and the text shown beside it, one table per
// group of the page.

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "parameters/lh23_fuel_parameters.h"
#include "shared/misc_rpm.h"
#include "support/fakes.h"
#include "support/image_builder.h"
#include "support/image_test_support.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

using P = LH23FuelParameters;

// Runs each fuel setting through a round trip on an in-memory QVL_D image: a setter of P is called
// with a spinner value, the raw bytes at fixed addresses are compared with a table row, and the
// getter must then give the value back. The text functions are static and need no image. While
// live update is off the tests look at the image alone; once a test switches it on, writes also
// reach pem, which records them and can be told to fail one. The switch is static and outlives a
// fixture, so it is reset on both sides of every test.
class LH23Values : public ::testing::Test {
protected:
    // The live update switch is reset before the image is made, so a state left by an earlier test
    // can't send this test's writes to the port. Tests that need it on switch it on themselves.
    LH23Values() {
        EPROM_static_ResetLiveUpdate();
        image = TestImage_Base("QVL_D");
        params = std::make_unique<P>(*image);
    }
    // The body runs before the members are destroyed, so the static state is reset while the
    // services, the port and the image still exist.
    ~LH23Values() override {
        EPROM_static_ResetLiveUpdate();
        EPROM_static_Reset();
    }

    uint8_t Byte(int32_t addr) const { return image->ReadByte(addr); }
    QByteArray Bytes(int32_t addr, int n) const { return image->GetImage().mid(addr, n); }
    // Writes the bytes to ascending addresses, keeping the low eight bits of each int. A failed
    // ASSERT here leaves only this helper: the test that called it goes on, with the failure
    // recorded.
    void Put(int32_t addr, std::initializer_list<int> bytes) {
        for (int b : bytes) ASSERT_TRUE(image->WriteByte(addr++, static_cast<uint8_t>(b)));
    }
    static QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

    FakeServices services;
    RecordingPEMPort pem;
    std::shared_ptr<EPROM> image;
    // Built from *image, so it is declared after it: members are destroyed in reverse order and
    // params goes first.
    std::unique_ptr<P> params;
};

// Cut off shows the low edge of the speed bin and restore the high edge, so one stored code can
// give two texts: code 32 rounds 7328 to 7330 and 7324 to 7320. For code 12 both edges, 11169 and
// 11161, round to 11200 and the difference disappears.
TEST_F(LH23Values, RevLimiterAndPulsingStoreTheNegatedCodeAndShowTheirBinEdges) {
    // The speed bin of code 32 runs from 7328 (low edge) to 7324 (high edge);
    // code 12 from 11169 to 11161.
    struct Case {
        int32_t value;
        uint8_t byte;
        // A null text means the row does not apply to that setting. Cut off and restore are tested
        // together, so cutOff alone decides for both.
        const char *cutOff, *restore, *pulsing;
    };
    const Case cases[] = {
        {-32, 32, "7330", "7320", nullptr},   {-12, 12, "11200", "11200", nullptr},
        {-33, 33, nullptr, nullptr, "7330"},  // 2:1 pulsing shows the code one below the stored one
        {-13, 13, nullptr, nullptr, "11200"}, {-2, 2, nullptr, nullptr, "20000"},
        {0, 0, "20000", "20000", "59"},  // (0 - 1) mod 256 is code 255
    };
    for (const Case& c : cases) {
        if (c.cutOff) {
            EXPECT_EQ(P::CutOffText(c.value), QString::fromLatin1(c.cutOff)) << c.value;
            EXPECT_EQ(P::RestoreText(c.value), QString::fromLatin1(c.restore)) << c.value;
            ASSERT_TRUE(params->SetCutOff(c.value));
            ASSERT_TRUE(params->SetRestore(c.value));
            EXPECT_EQ(Byte(0x304C), c.byte);
            EXPECT_EQ(Byte(0x3FF5), c.byte);
            // The uint8_t is promoted to int before the minus, so byte 32 gives -32 and not a
            // value wrapped to 224.
            EXPECT_EQ(params->CutOff(), -c.byte);
            EXPECT_EQ(params->Restore(), -c.byte);
        }
        if (c.pulsing) {
            EXPECT_EQ(P::PulsingText(c.value), QString::fromLatin1(c.pulsing)) << c.value;
            ASSERT_TRUE(params->SetPulsing(c.value));
            EXPECT_EQ(Byte(0x308A), c.byte);  // the stored code itself
            EXPECT_EQ(params->Pulsing(), -c.byte);
        }
    }
    // Ties the two texts together without a literal: pulsing at stored code 40 shows code 39,
    // which is what cut off shows for -39.
    EXPECT_EQ(P::PulsingText(-40), P::CutOffText(-39));
    EXPECT_EQ(P::CutOffText(-40), Misc_RPMText(Misc_LH23RPMCodeToRPMLow(40)));
    // The base image's own settings.
    EXPECT_EQ(TestImage_Base("QVL_D")->ReadByte(0x304C), 40);
}

TEST_F(LH23Values, DecelerationCutOffSwitchesThroughTheImage) {
    EXPECT_TRUE(params->DecelCutOff());
    ASSERT_TRUE(params->SetDecelCutOff(false));
    EXPECT_EQ(Byte(0x3064), 0x00);
    EXPECT_FALSE(params->DecelCutOff());
}

// The stored byte is the negated spinner value, and the size shown falls as it rises: in each row
// byte times text is about 2432, as in 128 x 19.0 and 101 x 24.1. The proposed cranking values lie
// on 33 + 0.4 x byte, rounded: byte 101 gives 73.4, so 73. They are in the cranking spinner's own
// steps of 0.05 ms.
TEST_F(LH23Values, InjectorSizeGivesTheTextTheProposedCrankingAndTheScalingBlock) {
    struct Case {
        int32_t value;
        const char* text;
        int32_t cranking;
        // The eight scaling bytes shrink with byte / 128 from the row for 128. For byte 101 the
        // first is 0x8F = 143, 143 x 101 / 128 = 112.8, stored as 113 = 0x71. Null leaves the
        // block of that row untested.
        const char* block;
        int32_t preset;
    };
    const Case cases[] = {
        {-128, "19.0", 84, "8FD7FFFFFFFFFFFF", 0},
        {-101, "24.1", 73, "71AAC9C9C9C9C9C9", 1},
        {-81, "30.0", 65, "5A88A1A1A1A1A1A1", 2},
        {-68, "35.8", 60, nullptr, 3},
        {-58, "41.9", 56, nullptr, 4},
        {-90, "27.0", 69, nullptr, LH23PARAM_INJECTOR_CUSTOM},
        {-19, "128.0", 41, nullptr, LH23PARAM_INJECTOR_CUSTOM},
    };
    for (const Case& c : cases) {
        // Negated as a 32-bit value first, so -128 becomes 128, which still fits the unsigned
        // byte.
        const uint8_t b = static_cast<uint8_t>(-c.value);
        EXPECT_EQ(P::InjectorSizeText(c.value), QString::fromLatin1(c.text)) << c.value;
        EXPECT_EQ(P::ProposedCranking(c.value), c.cranking) << c.value;
        // A preset is matched by its exact byte: 90 lies between the presets 81 and 101 and
        // therefore counts as custom.
        EXPECT_EQ(P::InjectorPresetOption(b), c.preset) << c.value;
        if (c.block) {
            ASSERT_TRUE(params->SetInjectorScaling(c.value));
            EXPECT_EQ(Bytes(0x3110, 8), Hex(c.block)) << c.value;
            EXPECT_EQ(Bytes(0x3108, 8), Hex("8FD7FFFFFFFFFFFF"));  // the other block is not this page's
        }
        ASSERT_TRUE(params->SetInjectorSize(c.value));
        EXPECT_EQ(Byte(0x307B), b);
        EXPECT_EQ(params->InjectorSizeByte(), b);
    }
}

TEST_F(LH23Values, CrankingWidthGoesToBothEntriesInTicks) {
    struct Case {
        int32_t value;
        const char* text;
        int32_t word;
    };
    for (const Case c : {Case{200, "10.00", 3750}, Case{1, "0.05", 19}, Case{73, "3.65", 1369}, Case{84, "4.20", 1575},
                         Case{65, "3.25", 1219}}) {
        EXPECT_EQ(P::CrankingText(c.value), QString::fromLatin1(c.text)) << c.value;
        EXPECT_EQ(P::CrankingWord(c.value), c.word) << c.value;
        ASSERT_TRUE(params->SetCranking(c.value));
        EXPECT_EQ(image->ReadWord(0x303E), c.word);
        EXPECT_EQ(image->ReadWord(0x3040), c.word);
        EXPECT_EQ(params->Cranking(), c.value) << "the stored word loads back";
    }
    // Only the first copy is read.
    ASSERT_TRUE(image->WriteWord(0x3040, 3750));
    // The two entries now disagree on purpose: 3750 would load as 200 and 1575 as 84, so the
    // result below tells which one was used.
    ASSERT_TRUE(image->WriteWord(0x303E, 1575));
    EXPECT_EQ(params->Cranking(), 84);
}

// The row for 1.00 ms is the base and the others follow it in proportion. Word 6 is 375 there, the
// tick count of 1 ms, so it alone carries the setting back: 187 / 3.75 = 49.9 loads as 50. The
// smallest value survives too, as 4 / 3.75 = 1.07 loads as 1.
TEST_F(LH23Values, OpeningTimeScalesNineWordsInSinglePrecision) {
    struct Case {
        int32_t value;
        const char* text;
        std::array<int32_t, 9> words;
    };
    const Case cases[] = {
        {100, "1.00", {2743, 1805, 1360, 931, 570, 439, 375, 307, 256}},
        // 0.50 ms is 187.49998 ticks in single precision: word 6 is 187, not 188.
        {50, "0.50", {1371, 903, 680, 466, 285, 219, 187, 154, 128}},
        {1, "0.01", {27, 18, 14, 9, 6, 4, 4, 3, 3}},
        {999, "9.99", {27398, 18033, 13588, 9302, 5693, 4381, 3746, 3069, 2561}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(P::OpeningTimeText(c.value), QString::fromLatin1(c.text));
        EXPECT_EQ(P::OpeningTimeWords(c.value), c.words) << c.value;
        ASSERT_TRUE(params->SetOpeningTime(c.value));
        // Nine consecutive two-byte words from 0x3934, which puts word 6 at 0x3940.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(image->ReadWord(0x3934 + 2 * i), c.words[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(params->OpeningTime(), c.value) << "word 6 loads back";
    }
}

// The open byte is open + 254 and the gap byte is close - open - 1: for -100 and -90 that is 154
// and 9. Loading reverses it, with close = gap + open + 1, so the close speed can't be read
// without the open byte.
TEST_F(LH23Values, FlappyValveStoresTheOpenByteAndTheGap) {
    struct Case {
        int32_t open, close;
        uint8_t openByte, gapByte;
    };
    for (const Case c :
         {Case{-100, -90, 154, 9}, Case{-95, -90, 159, 4}, Case{-200, -20, 54, 179}, Case{-20, -17, 234, 2}}) {
        ASSERT_TRUE(params->SetFlappy(c.open, c.close)) << c.open;
        EXPECT_EQ(Byte(0x398D), c.openByte);
        EXPECT_EQ(Byte(0x398B), c.gapByte);
        EXPECT_EQ(params->FlappyOpen(), c.open);
        EXPECT_EQ(params->FlappyClose(), c.close);
    }
    // A gap byte that would leave 0..255 is never stored.
    const QByteArray before = image->GetImage();
    // The pairs leave the gap range on both sides: -100 with -101 gives -2, and -300 with 0 gives
    // 299. For the last pair the difference itself does not fit 32 bits, so it must not wrap into
    // a value that looks valid.
    for (auto [open, close] :
         {std::pair{-100, -102}, std::pair{-100, -101}, std::pair{-300, 0}, std::pair{INT32_MIN, INT32_MAX}})
        EXPECT_FALSE(params->SetFlappy(open, close)) << open << " " << close;
    EXPECT_EQ(image->GetImage(), before);
    // The close value comes from the stored open byte, also where that loads clamped.
    Put(0x398D, {0});
    Put(0x398B, {10});
    // Byte 0 gives 0 - 254. The getter returns the raw value even when it lies outside what the
    // page shows, and the next line relies on that: a clamped open value would shift the close
    // value as well.
    EXPECT_EQ(params->FlappyOpen(), -254);
    EXPECT_EQ(params->FlappyClose(), 10 - 254 + 1);
    EXPECT_EQ(P::FlappyRpmText(-100), P::CutOffText(-100));
}

// The byte is 256 - value, so the spinner range 1 to 255 maps onto bytes 255 to 1. Byte 0 is left
// over and loads as 256, one above that range.
TEST_F(LH23Values, FlappyThresholdIsStoredFrom256Down) {
    for (auto [value, byte] : {std::pair{1, 255}, std::pair{255, 1}, std::pair{128, 128}}) {
        ASSERT_TRUE(params->SetFlappyThreshold(value));
        EXPECT_EQ(Byte(0x3991), byte);
        EXPECT_EQ(params->FlappyThreshold(), value);
    }
    Put(0x3991, {0});
    EXPECT_EQ(params->FlappyThreshold(), 256);  // shown clamped to 255
}

// Bits 0 and 1 hold the coding plug, 11 for option 0, 01 for option 1 and 10 for option 2; bit 2
// is the CO pot. Each setter must change its own bits only: option 1 on 0xE6 gives 0xE5, with bit
// 2 and the upper five bits as they were.
TEST_F(LH23Values, CodingPlugAndCOPotKeepTheOtherBitsOfTheOptionByte) {
    struct Case {
        int before;
        int option;  // coding plug option, or -1 for the CO pot
        bool coPot;
        int after;
    };
    const Case cases[] = {
        {0x00, 0, false, 0x03},  {0x07, 1, false, 0x05},  {0x05, 2, false, 0x06},
        {0xE6, 0, false, 0xE7},  {0xE6, 1, false, 0xE5},  {0x03, -1, true, 0x07},
        {0x05, -1, false, 0x01}, {0xE6, -1, false, 0xE2}, {0xE0, -1, true, 0xE4},
    };
    for (const Case& c : cases) {
        Put(0x3FF6, {c.before});
        ASSERT_TRUE(c.option >= 0 ? params->SetCodingPlugOption(c.option) : params->SetCOPotEnabled(c.coPot));
        EXPECT_EQ(Byte(0x3FF6), c.after) << std::hex << c.before << " " << c.option;
    }
    // Bits 00 load as option 0 just like 11, although the setter stores 11 for it. An image can
    // thus show option 0 and still change when that option is written.
    for (auto [stored, option] : {std::pair{0x00, 0}, std::pair{0x03, 0}, std::pair{0x01, 1}, std::pair{0xFE, 2}}) {
        Put(0x3FF6, {stored});
        EXPECT_EQ(params->CodingPlugOption(), option) << stored;
        EXPECT_EQ(params->COPotEnabled(), (stored & 4) != 0);
    }
    EXPECT_FALSE(params->SetCodingPlugOption(3));
    EXPECT_FALSE(params->SetCodingPlugOption(-1));
}

// The adaptation bit is inverted: bit 7 set means off, so enabling turns 0xFF into 0x7F and
// disabling turns 0x05 into 0x85. The lower seven bits stay.
TEST_F(LH23Values, O2AdaptationIsBitSevenAndTheO2ModeFollowsItsOptions) {
    for (auto [before, on, after] :
         {std::tuple{0x80, true, 0x00}, std::tuple{0x05, false, 0x85}, std::tuple{0xFF, true, 0x7F}}) {
        Put(0x308D, {before});
        EXPECT_EQ(params->O2AdaptationEnabled(), before < 0x80);
        ASSERT_TRUE(params->SetO2AdaptationEnabled(on));
        EXPECT_EQ(Byte(0x308D), after);
    }
    struct Case {
        int32_t option;
        const char* code;
    };
    // The options are set one after another on the same image. The step from option 1 to option 2
    // changes all three bytes, so a setter that wrote only part of them would leave a mix that the
    // comparison catches.
    for (const Case c : {Case{0, "304EF9"}, Case{1, "304E00"}, Case{2, "0080F9"}}) {
        ASSERT_TRUE(params->SetO2Option(c.option));
        EXPECT_EQ(Bytes(0x1086, 3), Hex(c.code));
        EXPECT_EQ(params->O2Option(), c.option);
    }
    EXPECT_FALSE(params->SetO2Option(3));
}

// The byte at 0x3FEF is taken as the revision. The adaptation is fixed at 3 and free at 4, while
// 255, the value of an erased byte, leaves the adaptation free and fixes the CO pot instead.
TEST_F(LH23Values, TheRevisionFixesTheCOPotAndTheAdaptation) {
    struct Case {
        int revision;
        bool coPotFixed, adaptationFixed;
    };
    for (const Case c : {Case{8, false, false}, Case{4, false, false}, Case{3, false, true}, Case{255, true, false}}) {
        auto e = TestImage_Built(ImageBuilder().LH23().Byte(0x3FF6, 0x87).Byte(0x3FEF, c.revision));
        const P p(*e);
        EXPECT_EQ(p.COPotFixed(), c.coPotFixed) << c.revision;
        EXPECT_EQ(p.O2AdaptationFixed(), c.adaptationFixed) << c.revision;
    }
    // An image whose variant has no revision reads 0: the adaptation is fixed.
    auto maker = TestImage_Built(ImageBuilder().LH23().DebugMark());
    EXPECT_TRUE(P(*maker).O2AdaptationFixed());
}

// A preset is reported only when the whole 32-byte table matches; otherwise the getter gives -1,
// which stands for a table of the user's own. Presets 0 and 1 are accepted and 2 is refused.
TEST_F(LH23Values, IdleSpeedTablesAreRecognisedWholeAndWrittenAsOneBlock) {
    EXPECT_EQ(params->IdleSpeedPreset(), 0);
    // Switched on so that the port records how the table is sent: one write of 32 bytes, not 32
    // single ones.
    EPROM_static_SetLiveUpdate(true);
    ASSERT_TRUE(params->SetIdleSpeedPreset(1));
    ASSERT_EQ(pem.Writes().size(), 1u);
    EXPECT_EQ(pem.Writes().front().address, 0x3A00);
    EXPECT_EQ(pem.Writes().front().bytes.size(), 32);
    EXPECT_EQ(Bytes(0x3A00, 4), Hex("1F212526"));
    EXPECT_EQ(params->IdleSpeedPreset(), 1);
    // This is the last byte of the table, 0x3A00 + 31, so a comparison that stopped early would
    // still report preset 1.
    Put(0x3A1F, {0xFE});  // one byte of 32 differs
    EXPECT_EQ(params->IdleSpeedPreset(), -1);
    EXPECT_FALSE(params->SetIdleSpeedPreset(2));
}

// The stored word is four times the spinner value and 960 stands for 100%: 432 is stored as 1728
// and shows 45%. Going back from a word that is no multiple of four needs rounding.
TEST_F(LH23Values, FixedIdleValveShowsPercentAndTakesTypedPercentages) {
    EXPECT_EQ(params->FixedISV(), 480);  // erased word: 1920
    EXPECT_EQ(P::FixedISVText(480), QStringLiteral("50.0%"));
    EXPECT_EQ(P::FixedISVText(96), QStringLiteral("10.0%"));
    ASSERT_TRUE(params->SetFixedISV(432));
    EXPECT_EQ(image->LH23_GetFixedISVPW(), 1728);
    EXPECT_EQ(params->FixedISV(), 432);
    Put(0x3FE9, {0x07, 0x82});  // 1922: 480.5 rounds to even
    EXPECT_EQ(params->FixedISV(), 480);

    struct Case {
        const char* typed;
        // Zero can mark a refusal because the smallest accepted result is 96. Typed numbers are
        // clamped to 10% and 90%, so 5 gives 96 and 95 gives 864. A finite number is clamped
        // however large it is, as -1e300 shows, but zero, infinity, nan and 1e999, which a double
        // can't hold, are refused.
        int32_t value;  // 0: refused
    };
    const Case cases[] = {
        {"45%", 432}, {"45", 432},   {"45 %", 432},  {"12.5", 120}, {"5", 96},  {"95", 864},
        {"-20", 96},  {"1e12", 864}, {"-1e300", 96}, {"90", 864},   {"10", 96}, {"abc", 0},
        {"0", 0},     {"0%", 0},     {"%", 0},       {"", 0},       {"   ", 0}, {"inf", 0},
        {"nan", 0},   {"-inf", 0},   {"1e999", 0},   {"45abc", 0},  {"%%", 0},
    };
    for (const Case& c : cases) {
        const std::optional<int32_t> v = P::FixedISVFromTyped(QString::fromLatin1(c.typed));
        if (c.value == 0) {
            EXPECT_FALSE(v.has_value()) << c.typed;
        } else {
            ASSERT_TRUE(v.has_value()) << c.typed;
            EXPECT_EQ(*v, c.value) << c.typed;
        }
    }
}

// The zero point uses the scale of the fixed idle valve, word = 4 x value and 960 = 100%, so 384
// is stored as 1536 and shows 40.0, but with a space before the percent sign. The rate is stored
// as it is and shown times 0.15: 63 gives 9.45.
TEST_F(LH23Values, IdleControllerAndISVShareOfTheTPSSignal) {
    EXPECT_FALSE(params->HasEnhancedIdleController());
    EXPECT_TRUE(P(*TestImage_Base("QVL_D-ISV")).HasEnhancedIdleController());
    EXPECT_EQ(P::IdleControllerCaption(false), QStringLiteral("Idle control algorithm: Bosch stock idle controller"));
    EXPECT_EQ(P::IdleControllerButtonCaption(true), QStringLiteral("Change to stock idle controller"));

    EXPECT_FALSE(params->HasISVTPS());
    auto tps = TestImage_Base("QVL_D-TPS-GT");
    P p(*tps);
    EXPECT_TRUE(p.HasISVTPS());
    ASSERT_TRUE(p.SetISVTPSZero(384));
    EXPECT_EQ(tps->LH23_GetISVTPSCompensationZeroCalibration(), 1536);
    EXPECT_EQ(p.ISVTPSZero(), 384);
    ASSERT_TRUE(p.SetISVTPSRate(63));
    EXPECT_EQ(tps->ReadByte(0x3FC0), 63);
    struct Case {
        int32_t value;
        const char *zero, *rate;
    };
    for (const Case c : {Case{384, "40.0 %", nullptr}, Case{96, "10.0 %", nullptr}, Case{63, nullptr, "9.45"},
                         Case{255, nullptr, "38.25"}, Case{0, nullptr, "0.00"}}) {
        if (c.zero) {
            EXPECT_EQ(P::ISVTPSZeroText(c.value), QString::fromLatin1(c.zero));
        }
        if (c.rate) {
            EXPECT_EQ(P::ISVTPSRateText(c.value), QString::fromLatin1(c.rate));
        }
    }
}

// The base byte is 64 - value, so more enrichment means a smaller byte: +5 is stored as 59 and -5
// as 69. The text carries a plus sign for positive values but none for 0. The width counts
// sixteenths, so 24 is 150% and 255 is 1593.75%, shown as 1594%.
TEST_F(LH23Values, AccelerationEnrichment) {
    struct Base {
        int32_t value;
        uint8_t byte;
        const char* text;
    };
    for (const Base c :
         {Base{0, 64, "0"}, Base{64, 0, "+64"}, Base{-64, 128, "-64"}, Base{5, 59, "+5"}, Base{-5, 69, "-5"}}) {
        EXPECT_EQ(P::AccBaseText(c.value), QString::fromLatin1(c.text));
        ASSERT_TRUE(params->SetAccBase(c.value));
        EXPECT_EQ(Byte(0x064D), c.byte);
        EXPECT_EQ(params->AccBase(), c.value);
    }
    Put(0x064D, {200});
    EXPECT_EQ(params->AccBase(), -136);  // shown clamped to -64

    for (auto [value, text] : {std::pair{16, "100%"}, std::pair{24, "150%"}, std::pair{1, "6%"}, std::pair{0, "0%"},
                               std::pair{255, "1594%"}})
        EXPECT_EQ(P::AccWidthText(value), QString::fromLatin1(text)) << value;
    // Index i lies at 0x3132 - i. The four different values make a reversed order visible; equal
    // ones would pass either way.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(params->SetAccWidth(i, 10 + i));
    EXPECT_EQ(Bytes(0x312F, 4), Hex("0D0C0B0A"));  // index 0 at the highest address
    EXPECT_EQ(params->AccWidth(0), 10);
    EXPECT_FALSE(params->SetAccWidth(4, 1));

    // Sustain and 1.5 x sustain, halves to even.
    for (auto [value, longer] :
         {std::pair{5, 8}, std::pair{3, 4}, std::pair{7, 10}, std::pair{10, 15}, std::pair{1, 2}}) {
        ASSERT_TRUE(params->SetAccSustain(value));
        EXPECT_EQ(Byte(0x3052), value);
        EXPECT_EQ(Byte(0x3053), longer) << value;
        EXPECT_EQ(params->AccSustain(), value);
    }
}

// The amount is stored negated, one byte for each of ten entries from 0x2486, and shown as 100 +
// value / 1.28 percent: -32 gives 75.0 and -1 gives 99.2. Index 10 would be the byte after the
// table and is refused.
TEST_F(LH23Values, InverseDecelerationEnrichment) {
    EXPECT_TRUE(params->IDEPresent());
    EXPECT_EQ(params->IDEDuration(), 3);
    ASSERT_TRUE(params->SetIDEDuration(12));
    EXPECT_EQ(params->IDEDuration(), 12);
    for (auto [value, text] :
         {std::pair{-32, "75.0"}, std::pair{0, "100.0"}, std::pair{-128, "0.0"}, std::pair{-1, "99.2"}})
        EXPECT_EQ(P::IDEAmountText(value), QString::fromLatin1(text)) << value;
    ASSERT_TRUE(params->SetIDEAmount(9, -32));
    EXPECT_EQ(Byte(0x2486 + 9), 32);
    EXPECT_EQ(params->IDEAmount(9), -32);
    EXPECT_FALSE(params->SetIDEAmount(10, -1));

    // On an image where the enrichment is not found, the duration reads 0 and a write is refused,
    // so callers must ask IDEPresent to tell that from a real 0.
    auto without = TestImage_Built(ImageBuilder().LH23().Byte(0x3FF6, 0x87));
    P p(*without);
    EXPECT_FALSE(p.IDEPresent());
    EXPECT_EQ(p.IDEDuration(), 0);
    EXPECT_FALSE(p.SetIDEDuration(4));
}

// Without an address table a setter has no place to write to and must return false before it
// touches the image or the port. Live update is on so that a stray write would also show in pem.
TEST_F(LH23Values, AnImageWithoutAddressTableRefusesEveryWrite) {
    auto maker = TestImage_Built(ImageBuilder().LH23().DebugMark());
    P p(*maker);
    EPROM_static_SetLiveUpdate(true);
    const QByteArray before = maker->GetImage();
    EXPECT_FALSE(p.HasStockCode());
    EXPECT_FALSE(p.HasEntries({LH23PARAM_ENTRY_CUTOFF}));
    // The initializer runs all the setters, from top to bottom, before the first result is
    // checked. The index printed on a failure is the setter's position in this list.
    const std::vector<bool> results = {
        p.SetCutOff(-30),
        p.SetRestore(-30),
        p.SetPulsing(-40),
        p.SetDecelCutOff(true),
        p.SetInjectorSize(-101),
        p.SetInjectorScaling(-101),
        p.SetCranking(84),
        p.SetOpeningTime(100),
        p.SetFlappy(-100, -90),
        p.SetFlappyThreshold(10),
        p.SetCodingPlugOption(1),
        p.SetCOPotEnabled(true),
        p.SetO2AdaptationEnabled(false),
        p.SetO2Option(1),
        p.SetIdleSpeedPreset(0),
        p.SetFixedISVEnabled(true),
        p.SetFixedISV(400),
        p.SetISVTPSZero(400),
        p.SetISVTPSRate(3),
        p.SetAccBase(3),
        p.SetAccWidth(0, 3),
        p.SetAccSustain(3),
        p.SetIDEDuration(3),
        p.SetIDEAmount(0, -3),
    };
    for (size_t i = 0; i < results.size(); ++i) EXPECT_FALSE(results[i]) << i;
    EXPECT_EQ(maker->GetImage(), before);
    EXPECT_TRUE(pem.Writes().empty());
    EXPECT_EQ(p.IdleSpeedPreset(), -1);
}

// A value written in several places is one change of the running ECU: a
// write it missed ends the change, and every place written goes back, in
// the image and in the PEM, newest first.
TEST_F(LH23Values, AWriteTheRunningECUMissedPutsEveryPlaceOfTheValueBack) {
    // Without live update there would be no write to the PEM that could fail, and the setters
    // would succeed on the image alone.
    EPROM_static_SetLiveUpdate(true);
    const QByteArray before = image->GetImage();
    const int32_t openingTime = params->OpeningTime();
    // The count starts at 1, so two words have reached the PEM when the third one fails. The
    // failed word is put back as well, which makes three words to restore.
    pem.FailWrite(3);  // the third of nine words
    EXPECT_FALSE(params->SetOpeningTime(50));
    ASSERT_EQ(pem.Writes().size(), 6u) << "three words, then the same three put back";
    for (size_t k = 0; k < 3; ++k) {
        // Writes 0, 1 and 2 are the new words and 3, 4 and 5 the old ones in reverse, so write 5 -
        // k restores the place of write k: 5 undoes 0 and 3 undoes 2.
        const PEMWrite& back = pem.Writes()[5 - k];
        EXPECT_EQ(back.address, pem.Writes()[k].address);
        EXPECT_EQ(back.bytes, before.mid(back.address, 2));
    }
    EXPECT_EQ(image->GetImage(), before);
    EXPECT_EQ(params->OpeningTime(), openingTime);
    EXPECT_FALSE(image->PEMHoldsPartialChange());

    pem.Clear();
    // The first of the two cranking entries fails, so the second is never tried: one write and its
    // return make two. The comparison with before still holds because the opening time change was
    // undone completely.
    pem.FailWrite(1);
    EXPECT_FALSE(params->SetCranking(200));
    EXPECT_EQ(pem.Writes().size(), 2u);
    EXPECT_EQ(image->GetImage(), before);
}

}  // namespace

// Reading and setting the scalar parameters of fuel and ignition images:
// value coding, limits, refusals, and the remembered code search.

#include "base_image.h"
#include "image_fixture.h"

#include <cmath>

namespace {

// An LH 2.3 image of the stock layout that the tests fill as they need.
ImageBuilder LH() { return ImageBuilder().LH23().Byte(0x3FF6, 0x87); }

// The width is a word at 0x3FE9, high byte first: 0x03E8 reads as 1000 and 0x0F00 as 3840, the
// largest width accepted. One more, 0x0F01, and the erased 0xFFFF both fall back to 1920, half of
// 3840.
TEST_F(ImageTest, FixedIdleValvePulseWidthReadsErasedAndTooLargeAsHalfOpen) {
    struct Case {
        int high, low, width;
    };
    for (const Case c : {Case{0xFF, 0xFF, 1920}, Case{0x0F, 0x00, 3840}, Case{0x0F, 0x01, 1920}, Case{0x00, 0x00, 0},
                         Case{0x03, 0xE8, 1000}}) {
        EXPECT_EQ(Loaded(LH().Bytes(0x3FE9, {c.high, c.low})).LH23_GetFixedISVPW(), c.width) << c.high << " " << c.low;
    }
}

TEST_F(ImageTest, FixedIdleValvePulseWidthOutsideTheValveRangeIsRefused) {
    EPROM e = Loaded(LH().Bytes(0x3FE9, {0x03, 0xE8}));
    const QByteArray before = e.GetImage();
    EXPECT_FALSE(e.LH23_SetFixedISVPW(3841));
    EXPECT_FALSE(e.LH23_SetFixedISVPW(-1));
    EXPECT_EQ(e.GetImage(), before);
    EXPECT_TRUE(e.LH23_SetFixedISVPW(3840));
    EXPECT_EQ(e.LH23_GetFixedISVPW(), 3840);
}

TEST_F(ImageTest, FixedIdleValveCodeCarriesTheWidthLowByteFirst) {
    EPROM e = LoadBaseEPROM("QVL_D");
    ASSERT_TRUE(e.LH23_SetFixedISVPW(0x0A0B));
    ASSERT_TRUE(e.LH23_EnableFixedISVPW(true));
    EXPECT_TRUE(e.LH23_IsFixedISVPWEnabled());
    // The low byte 0x0B sits in the second code byte and the high byte 0x0A in the last, the
    // reverse of the data word at 0x3FE9.
    EXPECT_EQ(e.GetImage().mid(0x0454, 5), QByteArray::fromHex("740BFA740A"));
    // 1920 is stored erased but goes into the code as itself.
    ASSERT_TRUE(e.LH23_SetFixedISVPW(1920));
    // With the patch switched on, the setter rewrites the code as well: 1920 is 0x0780, so 0x80
    // comes first and 0x07 last.
    EXPECT_EQ(e.GetImage().mid(0x0454, 5), QByteArray::fromHex("7480FA7407"));
    EXPECT_EQ(e.GetImage().mid(0x3FE9, 2), QByteArray::fromHex("FFFF"));
}

TEST_F(ImageTest, FixedInjectionSettersLeaveAnUnpatchedImageAlone) {
    EPROM e = LoadBaseEPROM("QVL_D");
    const QByteArray before = e.GetImage();
    // True means here that the value is acceptable, not that it was written: as fixed injection is
    // not switched on, the image stays as it is.
    EXPECT_TRUE(e.LH23_SetFixedInjPW(0x1234));
    EXPECT_TRUE(e.LH23_SetFixedInjInterval(9));
    EXPECT_EQ(e.GetImage(), before);
    EXPECT_FALSE(e.LH23_SetFixedInjPW(0x10000));
}

TEST_F(ImageTest, FixedInjectionSwitchedOnAgainWritesNothing) {
    EPROM e = LoadBaseEPROM("QVL_D");
    ASSERT_TRUE(e.LH23_EnableFixedInjPW(true, 0x1234, 5));
    EXPECT_EQ(e.LH23_GetFixedInjPW(), 0x1234);
    EXPECT_EQ(e.LH23_GetFixedInjInterval(), 5);
    EPROM_static_SetLiveUpdate(true);
    EXPECT_TRUE(e.LH23_EnableFixedInjPW(true, 0x4321, 9));
    EXPECT_TRUE(pem.Writes().empty());
    // The second call reports success but its values are dropped: an image already patched keeps
    // its old width.
    EXPECT_EQ(e.LH23_GetFixedInjPW(), 0x1234);
}

TEST_F(ImageTest, O2ThresholdsAreHighNibblesLimitedToTheirRanges) {
    EPROM e = Loaded(LH().Byte(0x371F, 0x5A).Byte(0x370F, 0x5A).Byte(0x3710, 0x30).Byte(0x3700, 0xE0));
    // Addresses run down as the column goes up: column 0 is at 0x371F for the low threshold and
    // 0x370F for the high one, column 15 at 0x3710 and 0x3700. Only the high nibble counts, and
    // the high threshold is that nibble plus one: 0x5A gives 5 as low and 6 as high, 0xE0 gives
    // 15.
    EXPECT_EQ(e.LH23_GetO2ActivationThresholdLow(0), 5);
    EXPECT_EQ(e.LH23_GetO2ActivationThresholdHigh(0), 6);
    EXPECT_EQ(e.LH23_GetO2ActivationThresholdLow(15), 3);
    EXPECT_EQ(e.LH23_GetO2ActivationThresholdHigh(15), 15);

    struct Case {
        bool high;
        int32_t value;
        int stored;
        int32_t readBack;
    };
    // Values outside the range are limited, not refused: to 1 to 16 for the high threshold and 0
    // to 15 for the low one. 16 is stored as nibble 15, hence 0xF0. INT32_MIN guards the order of
    // steps, since taking one off before limiting would overflow.
    for (const Case c :
         {Case{true, 0, 0x00, 1}, Case{true, 16, 0xF0, 16}, Case{true, 99, 0xF0, 16}, Case{true, INT32_MIN, 0x00, 1},
          Case{false, 20, 0xF0, 15}, Case{false, -3, 0x00, 0}, Case{false, 7, 0x70, 7}}) {
        ASSERT_TRUE(c.high ? e.LH23_SetO2ActivationThresholdHigh(4, c.value)
                           : e.LH23_SetO2ActivationThresholdLow(4, c.value));
        EXPECT_EQ(e.ReadByte(c.high ? 0x370B : 0x371B), c.stored) << c.value;
        EXPECT_EQ(c.high ? e.LH23_GetO2ActivationThresholdHigh(4) : e.LH23_GetO2ActivationThresholdLow(4), c.readBack);
    }

    const QByteArray before = e.GetImage();
    // A bad column is refused, unlike a bad value, and reads as 0. For the low threshold 0 is also
    // a valid reading, so the two cannot be told apart there.
    for (int32_t column : {-1, 16, INT32_MAX}) {
        EXPECT_FALSE(e.LH23_SetO2ActivationThresholdLow(column, 3));
        EXPECT_FALSE(e.LH23_SetO2ActivationThresholdHigh(column, 3));
        EXPECT_EQ(e.LH23_GetO2ActivationThresholdLow(column), 0);
        EXPECT_EQ(e.LH23_GetO2ActivationThresholdHigh(column), 0);
    }
    EXPECT_EQ(e.GetImage(), before);
}

TEST_F(ImageTest, O2ModeReadsOnlyTheTwoForcedPatternsAsForced) {
    struct Case {
        const char* hex;
        int32_t mode;
    };
    // All three bytes have to match: 0080F8 is one bit away from the pattern of mode 0 yet reads
    // as 2, as does an erased FFFFFF. Mode 2 is the answer for whatever is not recognised.
    for (const Case c : {Case{"0080F9", 0}, Case{"304E00", 1}, Case{"304EF9", 2}, Case{"FFFFFF", 2}, Case{"0080F8", 2},
                         Case{"304E01", 2}}) {
        EXPECT_EQ(Loaded(LH().Bytes(0x1086, QByteArray::fromHex(c.hex))).LH23_GetO2Mode(), c.mode) << c.hex;
    }
    EPROM e = LoadBaseEPROM("QVL_D");
    const QByteArray before = e.GetImage();
    EXPECT_FALSE(e.LH23_SetO2Mode(3));
    EXPECT_FALSE(e.LH23_SetO2Mode(-1));
    EXPECT_EQ(e.GetImage(), before);
    for (int32_t mode : {0, 1, 2}) {
        ASSERT_TRUE(e.LH23_SetO2Mode(mode));
        EXPECT_EQ(e.LH23_GetO2Mode(), mode);
    }
}

TEST_F(ImageTest, IDEDurationKeepsTheLowNibbleAndWrapsTheCounter) {
    EPROM e = LoadBaseEPROM("QVL_D");
    ASSERT_EQ(e.LH23_IDE_GetDuration(), 3);
    ASSERT_TRUE(e.WriteByte(0x241A, 0x35));  // a low nibble of its own
    ASSERT_TRUE(e.LH23_IDE_SetDuration(16));
    // The duration is kept twice: plus two as a whole byte at 0x2444, and in the high nibble at
    // 0x241A. For 16 that is 18 and 16 & 0x0F = 0, so 0x35 becomes 0x05. The getter goes by the
    // nibble and therefore answers 0.
    EXPECT_EQ(e.ReadByte(0x2444), 18);
    EXPECT_EQ(e.ReadByte(0x241A), 0x05);
    EXPECT_EQ(e.LH23_IDE_GetDuration(), 0);
    ASSERT_TRUE(e.LH23_IDE_SetDuration(15));
    EXPECT_EQ(e.ReadByte(0x2444), 17);
    EXPECT_EQ(e.ReadByte(0x241A), 0xF5);
}

TEST_F(ImageTest, IDEAmountsAreIndexedWithinTheirTable) {
    EPROM e = LoadBaseEPROM("QVL_D");
    EXPECT_EQ(e.LH23_IDE_GetAmount(0), 40);
    EXPECT_EQ(e.LH23_IDE_GetAmount(9), 4);
    ASSERT_TRUE(e.LH23_IDE_SetAmount(15, 77));
    EXPECT_EQ(e.ReadByte(0x2486 + 15), 77);
    const QByteArray before = e.GetImage();
    for (int32_t i : {-1, 16, INT32_MIN}) {
        EXPECT_EQ(e.LH23_IDE_GetAmount(i), 0);
        EXPECT_FALSE(e.LH23_IDE_SetAmount(i, 1));
    }
    EXPECT_EQ(e.GetImage(), before);
}

TEST_F(ImageTest, AnImageWithoutIDECodeIsSearchedOnlyOnce) {
    EXPECT_TRUE(LoadBaseEPROM("QVL_D").LH23_IDE_IsPresent());
    EPROM e = Loaded(LH());
    // This first question runs the search, and the object remembers that it failed; the calls
    // below answer from that.
    EXPECT_FALSE(e.LH23_IDE_IsPresent());
    EXPECT_EQ(e.LH23_IDE_GetDuration(), 0);
    EXPECT_EQ(e.LH23_IDE_GetAmount(0), 0);
    EXPECT_FALSE(e.LH23_IDE_SetDuration(4));
    EXPECT_FALSE(e.LH23_IDE_SetAmount(0, 4));
    // The code appearing later in the same object is not looked for again.
    ASSERT_TRUE(e.WriteBlock(0x2000, QByteArray::fromHex("E0FA54F07006EA540F4430F0")));
    ASSERT_TRUE(e.WriteBlock(0x2100, QByteArray::fromHex("6031C47A05CA")));
    EXPECT_EQ(e.LH23_IDE_GetDuration(), 0);
    EXPECT_FALSE(e.LH23_IDE_SetDuration(4));
    // A new image in the object is searched afresh; without its amount
    // table the enrichment is not there as a whole.
    e.LoadFromArray(e.GetImage());
    EXPECT_FALSE(e.LH23_IDE_IsPresent());
    // Duration and amounts are found separately, so the duration works without the table. Its 3 is
    // the high nibble of the 0x30 at 0x200A.
    EXPECT_EQ(e.LH23_IDE_GetDuration(), 3);
    EXPECT_TRUE(e.LH23_IDE_SetDuration(4));
    EXPECT_EQ(e.ReadByte(0x2104), 6);
}

TEST_F(ImageTest, FuelCutOffSwitchesBothBitsAndReadsBitOne) {
    EPROM e = Loaded(LH().Byte(0x3064, 0xF2));
    EXPECT_TRUE(e.LH23_FuelCutOffUnderDecel());
    ASSERT_TRUE(e.LH23_EnableFuelCutOffUnderDecel(false));
    // Only bits 0 and 1 change: 0xF2 becomes 0xF0 and later 0xF3, with the high nibble kept.
    EXPECT_EQ(e.ReadByte(0x3064), 0xF0);
    EXPECT_FALSE(e.LH23_FuelCutOffUnderDecel());
    ASSERT_TRUE(e.LH23_EnableFuelCutOffUnderDecel(true));
    EXPECT_EQ(e.ReadByte(0x3064), 0xF3);
    EXPECT_FALSE(Loaded(LH().Byte(0x3064, 0x01)).LH23_FuelCutOffUnderDecel());
}

TEST_F(ImageTest, ISVShareOfTheTPSSignalIsAWordAndAByte) {
    EPROM e = LoadBaseEPROM("QVL_D-TPS-GT");
    ASSERT_TRUE(e.LH23_SetISVTPSCompensationZeroCalibration(3456));
    ASSERT_TRUE(e.LH23_SetISVTPSCompensationRate(63));
    EXPECT_EQ(e.LH23_GetISVTPSCompensationZeroCalibration(), 3456);
    EXPECT_EQ(e.LH23_GetISVTPSCompensationRate(), 63);
    // The rate byte comes first, at 0x3FC0 (63 is 0x3F), then the calibration word, high byte
    // first (3456 is 0x0D80).
    EXPECT_EQ(e.GetImage().mid(0x3FC0, 3), QByteArray::fromHex("3F0D80"));
    EXPECT_FALSE(e.LH23_SetISVTPSCompensationZeroCalibration(0x10000));
    EXPECT_FALSE(e.LH23_SetISVTPSCompensationZeroCalibration(-1));
}

// Images whose code layout is not the stock one, or without address tables,
// are never written by the parameter operations.
TEST_F(ImageTest, ForeignLayoutsAndMissingTableEntriesAreRefused) {
    // Code bytes the patches recognise, so that a refusal below comes from the image's variant and
    // not from unknown code; the Type A pass, where the patches are accepted, bears this out.
    const ImageBuilder content =
        ImageBuilder()
            .Bytes(0x03DD, {0x30, 0x6C, 0x03, 0x20, 0x6E, 0x2A})
            .Bytes(0x0454, {0xE5, 0x35, 0xFA, 0xE5, 0x34})
            .Bytes(0x1086, {0x30, 0x4E, 0xF9})
            .Bytes(0x11B1, {0x90, 0xF7, 0x19, 0xEB, 0xF0})
            .Bytes(0x2410, {0xE0, 0xFA, 0x54, 0xF0, 0x70, 0x06, 0xEA, 0x54, 0x0F, 0x44, 0x30, 0xF0})
            .Bytes(0x2440, {0x60, 0x31, 0xC4, 0x7A, 0x05, 0xCA})
            .Bytes(0x2480, {0xCA, 0xC3, 0x9A, 0x83, 0x80, 0x10})
            .Byte(0x0BF2, 0x6E);
    for (ImageBuilder b : {ImageBuilder(content).DebugMark(), ImageBuilder(content).LHTypeA(), ImageBuilder(content)}) {
        EPROM e = Loaded(b);
        const QByteArray before = e.GetImage();
        EPROM_static_SetLiveUpdate(true);
        const bool typeA = e.GetImageVariant() == IMAGEVARIANT_LH_TYPE_A;
        // The maker's Type A image has the stock code but no address table.
        EXPECT_EQ(e.LH23_EnableFixedISVPW(true), typeA);
        EXPECT_EQ(e.LH23_EnableFixedISVPW(false), typeA);
        EXPECT_EQ(e.LH23_EnableFixedInjPW(true, 1, 1), typeA);
        EXPECT_EQ(e.LH23_EnableFixedInjPW(false, 1, 1), typeA);
        EXPECT_EQ(e.LH23_SetO2Mode(2), typeA);
        EXPECT_EQ(e.LH23_IDE_SetDuration(3), typeA);
        EXPECT_EQ(e.LH23_DisableIdleController(), typeA);
        EXPECT_EQ(e.LH23_EnableIdleController(), typeA);
        // These operations need the address table, which Type A lacks as well, so all three images
        // refuse and the getters answer 0 or false.
        EXPECT_FALSE(e.LH23_EnableFuelCutOffUnderDecel(true));
        EXPECT_FALSE(e.LH23_SetLoadSignalScaling(11));
        EXPECT_FALSE(e.LH23_MakeRangeMAF());
        EXPECT_FALSE(e.LH23_MakeSurgeMAF());
        EXPECT_FALSE(e.EZK_SetWOTIgnored(true));
        EXPECT_FALSE(e.EZK_SetLoadSignalScaling(11));
        EXPECT_EQ(e.LH23_GetLoadSignalScaling(), 0);
        EXPECT_FALSE(e.LH23_FuelCutOffUnderDecel());
        if (!typeA) {
            EXPECT_EQ(e.GetImage(), before);
            EXPECT_TRUE(pem.Writes().empty());
        }
        // The Type A pass does write, and both the recorded writes and live update outlast the
        // loop body, so they are reset before the next image.
        pem.Clear();
        EPROM_static_SetLiveUpdate(false);
    }
}

TEST_F(ImageTest, LH22O2LoopSwitchesTwoCodeBytes) {
    EPROM e = Forced(IMAGEVARIANT_LH22_USA, ImageBuilder(4096).Bytes(0x006C, {0x04, 0x7D}));
    EXPECT_FALSE(e.LH22_IsO2LoopEnabled());
    ASSERT_TRUE(e.LH22_EnableO2Loop(true));
    // F6 74 is the on state and 04 7D the off state; switching off puts back exactly the bytes the
    // image started with.
    EXPECT_EQ(e.GetImage().mid(0x006C, 2), QByteArray::fromHex("F674"));
    EXPECT_TRUE(e.LH22_IsO2LoopEnabled());
    ASSERT_TRUE(e.LH22_EnableO2Loop(false));
    EXPECT_EQ(e.GetImage().mid(0x006C, 2), QByteArray::fromHex("047D"));

    EPROM lh23 = LoadBaseEPROM("QVL_D");
    const QByteArray before = lh23.GetImage();
    EXPECT_FALSE(lh23.LH22_EnableO2Loop(true));
    EXPECT_FALSE(lh23.LH22_IsO2LoopEnabled());
    EXPECT_EQ(lh23.GetImage(), before);
}

// ---------------------------------------------------------------- ignition image and load scaling

TEST_F(ImageTest, FullThrottleOptionChangesOnlyAKnownByte) {
    EPROM e = Loaded(ImageBuilder().EZK().Byte(0x0BF2, 0x00));
    // The byte at 0x0BF2 is checked before it is changed: 0x00 is neither state of the option, so
    // nothing is written. 0x6E is the state with full throttle not ignored.
    EXPECT_FALSE(e.EZK_SetWOTIgnored(true));
    EXPECT_EQ(e.ReadByte(0x0BF2), 0x00);
    EXPECT_FALSE(e.EZK_IsWOTIgnored());
    ASSERT_TRUE(e.WriteByte(0x0BF2, 0x6E));
    ASSERT_TRUE(e.EZK_SetWOTIgnored(true));
    EXPECT_TRUE(e.EZK_IsWOTIgnored());
    ASSERT_TRUE(e.EZK_SetWOTIgnored(false));
    EXPECT_EQ(e.ReadByte(0x0BF2), 0x6E);
}

TEST_F(ImageTest, LoadScalingRoundTripsInBothImagesForEveryValue) {
    EPROM lh = LoadBaseEPROM("QVL_D");
    EPROM ezk = LoadBaseEPROM("EZK_D-S4");
    // The stored numbers are rounded, so each getter has to land on the same v for all 22 values;
    // a change to the rounding on one side only can show up here.
    for (int32_t v = 1; v <= 22; ++v) {
        ASSERT_TRUE(lh.LH23_SetLoadSignalScaling(v));
        ASSERT_TRUE(ezk.EZK_SetLoadSignalScaling(v));
        EXPECT_EQ(lh.LH23_GetLoadSignalScaling(), v);
        EXPECT_EQ(ezk.EZK_GetLoadSignalScaling(), v);
    }
}

TEST_F(ImageTest, LoadScalingValuesOfBothImages) {
    EPROM lh = LoadBaseEPROM("QVL_D");
    // The word is 38698 / v, rounded: 1759 for 22, 3518 for 11, and 5528.3 gives 5528 for 7. All
    // four are set in turn on one image, so the result must not depend on the word already there.
    for (const auto& [v, word] : {std::pair{22, 1759}, std::pair{11, 3518}, std::pair{1, 38698}, std::pair{7, 5528}}) {
        ASSERT_TRUE(lh.LH23_SetLoadSignalScaling(v));
        EXPECT_EQ(lh.ReadWord(0x3084), word) << v;
    }

    EPROM ezk = LoadBaseEPROM("EZK_D-S4");
    const QByteArray stock = ezk.GetImage();
    ASSERT_TRUE(ezk.EZK_SetLoadSignalScaling(11));
    EXPECT_EQ(ezk.ReadByte(0x12C0), 180);  // 179.5 to even
    EXPECT_EQ(ezk.ReadByte(0x1AC0), 180);
    EXPECT_EQ(ezk.ReadByte(0x0B83), 162);
    ASSERT_TRUE(ezk.EZK_SetLoadSignalScaling(1));
    EXPECT_EQ(ezk.ReadByte(0x0A59), 253);
    ASSERT_TRUE(ezk.EZK_SetLoadSignalScaling(22));
    // 22 is the stock scaling. Set after 11 and 1, it gives back every byte, so the rounding of
    // earlier steps leaves no trace.
    EXPECT_EQ(ezk.GetImage(), stock);
}

TEST_F(ImageTest, LoadScalingOutsideOneTo22IsRefused) {
    EPROM lh = LoadBaseEPROM("QVL_D");
    EPROM ezk = LoadBaseEPROM("EZK_D-S4");
    const QByteArray lhBefore = lh.GetImage(), ezkBefore = ezk.GetImage();
    for (int32_t v : {0, -1, 23, 255, INT32_MIN}) {
        EXPECT_FALSE(lh.LH23_SetLoadSignalScaling(v));
        EXPECT_FALSE(ezk.EZK_SetLoadSignalScaling(v));
    }
    EXPECT_EQ(lh.GetImage(), lhBefore);
    EXPECT_EQ(ezk.GetImage(), ezkBefore);
    // The getter does not limit what it reads: a byte of 0 gives 37, though the setter takes no
    // more than 22.
    EXPECT_EQ(Loaded(ImageBuilder().EZK().Byte(0x12C0, 0)).EZK_GetLoadSignalScaling(), 37);
}

// t of an RPM as the compensation lookup computes it: ticks of 1.5 us in 4/60 of a revolution.
int32_t PeriodTicks(int32_t rpm) { return static_cast<int32_t>(std::nearbyint(4.0 / 60 / (rpm / 60.0) / 0.0000015)); }

TEST_F(ImageTest, RPMCompensationTakesTheIntervalOfTheSpeed) {
    EPROM e = LoadBaseEPROM("EZK_D-S4");
    // Distinct signed values per interval, with both ends of the byte range.
    for (int32_t i = 0; i < 16; ++i)
        ASSERT_TRUE(e.WriteByte(0x1300 + i, static_cast<uint8_t>(i == 15 ? 0x7F : 0x80 + i)));
    // The bytes written above, read as signed: 0x80 + i is -128 + i for 0 to 14, and 0x7F is 127.
    // Each interval has a value of its own, which tells which one a lookup took.
    auto value = [](int32_t index) { return index == 15 ? 127 : -128 + index; };

    EXPECT_EQ(e.EZK_GetRPMCompensation(0), value(0));
    EXPECT_EQ(e.EZK_GetRPMCompensation(1), value(15));  // a period beyond the last point
    EXPECT_EQ(e.EZK_GetRPMCompensation(10000), value(0));
    int equalPoints = 0;
    for (int16_t j = 1; j <= 14; ++j) {
        // Axis points are periods, so a higher speed means fewer ticks and a lower interval: 1000
        // rpm is 2667 ticks, 10000 rpm is 267.
        const int32_t p = e.EZK_GetRPMAxisPoint(2, j);
        for (int32_t rpm = 300; rpm <= 20000; ++rpm) {
            if (PeriodTicks(rpm) == p) {
                EXPECT_EQ(e.EZK_GetRPMCompensation(static_cast<int16_t>(rpm)), value(j)) << rpm;
                // A period equal to point j still belongs to interval j. Neighbouring speeds can
                // round to the same ticks, so this steps on to the first speed with a shorter
                // period, which falls into interval j - 1.
                int32_t faster = rpm;
                while (PeriodTicks(faster) == p) ++faster;
                EXPECT_EQ(e.EZK_GetRPMCompensation(static_cast<int16_t>(faster)), value(j - 1)) << faster;
                ++equalPoints;
                break;
            }
        }
    }
    // An axis point may be hit by no whole rpm and is then skipped; without this count the loop
    // could pass having compared nothing.
    EXPECT_GT(equalPoints, 3);
    // No table entry: nothing to read.
    EXPECT_EQ(Loaded(ImageBuilder().EZKTypeA()).EZK_GetRPMCompensation(1000), 0);
}

}  // namespace

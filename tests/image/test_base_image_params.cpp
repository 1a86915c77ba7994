// The built-in base images read through the parameter accessors: what the
// features need of them, and that every switch on and off again gives back
// the stored bytes exactly.

#include "base_image.h"
#include "image_fixture.h"
#include "shared/numbers.h"

#include <functional>
#include <string>

namespace {

// The names are passed to the loader exactly as written, dashes included. They are altered only to
// form the test names.
const char* const kLHImages[] = {"QVL_D", "QVL_D-ISV", "QVL_D-RANGEMAF", "QVL_D-TPS-GT", "QVL_D-TPS-ITB", "QVL_D-MAP"};

class LHBaseImages : public ImageTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Each call loads a fresh image, so a test can change one copy and compare it with another.
    EPROM Image() const { return LoadBaseEPROM(GetParam()); }
};

// The getters are checked against raw bytes found by pattern, so the test does not depend on fixed
// addresses for this code. In the patterns, -1 stands for the byte that carries the parameter.
TEST_P(LHBaseImages, CarryTheCodeTheParametersRead) {
    const EPROM e = Image();
    EXPECT_EQ(e.LH23_GetO2Mode(), LH23O2MODE_CODING_PLUG);
    EXPECT_TRUE(e.LH23_FuelCutOffUnderDecel());
    EXPECT_FALSE(e.LH23_IsFixedInjPWEnabled());
    EXPECT_FALSE(e.LH23_IsFixedISVPWEnabled());
    EXPECT_LE(e.LH23_GetFixedISVPW(), 3840);

    // Inverse deceleration enrichment: found, with its pulse counter at duration + 2.
    const int32_t duration =
        EPROMTestAccess::FindPattern(e, {0xE0, 0xFA, 0x54, 0xF0, 0x70, 0x06, 0xEA, 0x54, 0x0F, 0x44, -1, 0xF0});
    const int32_t counter = EPROMTestAccess::FindPattern(e, {0x60, 0x31, 0xC4, 0x7A, -1, 0xCA});
    const int32_t amounts = EPROMTestAccess::FindPattern(e, {0xCA, 0xC3, 0x9A, 0x83, 0x80, 0x10});
    // These must stop the test: a missing pattern gives -1, and the offsets added below would then
    // read unrelated bytes near the start of the image.
    ASSERT_GE(duration, 0);
    ASSERT_GE(counter, 0);
    ASSERT_GE(amounts, 0);
    EXPECT_GT(e.LH23_IDE_GetDuration(), 0);
    // The wildcard is element 10 of its pattern and holds the duration in its high nibble. A byte
    // of 0x30 would mean a duration of 3, and the counter byte would then have to be 5.
    EXPECT_EQ(e.LH23_IDE_GetDuration(), e.ReadByte(duration + 10) >> 4);
    EXPECT_EQ(e.ReadByte(counter + 4), e.LH23_IDE_GetDuration() + 2);
    // The pattern is six bytes long and the table of 16 amounts follows it directly.
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(e.LH23_IDE_GetAmount(i), e.ReadByte(amounts + 6 + i));

    // O2-loop boundaries: the upper above the lower in every column, low nibbles clear.
    for (int32_t i = 0; i < 16; ++i) {
        // Subtracting 1 asks for a gap of at least 2: with a lower boundary of 8, an upper one of
        // 10 passes and 9 does not.
        EXPECT_GT(e.LH23_GetO2ActivationThresholdHigh(i) - 1, e.LH23_GetO2ActivationThresholdLow(i)) << i;
        // The two rows are 0x3700 to 0x370F and 0x3710 to 0x371F, walked from their last byte
        // down.
        EXPECT_EQ(e.ReadByte(0x370F - i) & 0x0F, 0);
        EXPECT_EQ(e.ReadByte(0x371F - i) & 0x0F, 0);
    }
}

TEST_P(LHBaseImages, CarryOneIdleControllerOrTheOther) {
    const EPROM e = Image();
    // Converted to std::string so that the text is compared; == on two const char* would compare
    // pointers.
    const bool enhanced = std::string(GetParam()) == "QVL_D-ISV";
    EXPECT_EQ(e.LH23_HasCustomIdleController(), enhanced);
    // These bytes are the same with either controller. The detour switched in the next test shows
    // at the first of them, which turns from 0x90 into 0x02.
    EXPECT_EQ(e.GetImage().mid(0x11B1, 5), QByteArray::fromHex("90F719EBF0"));
    EXPECT_EQ(e.ReadByte(0x118A), 0x2B);
    EXPECT_EQ(e.ReadByte(0x118E), 0x27);
    if (enhanced) {
        EXPECT_EQ(e.LH23_GetCustomIdleControllerVersion(), 7);
        EXPECT_LE(e.ReadByte(0x175A), 12);
    }
}

TEST_P(LHBaseImages, EverySwitchOnAndOffAgainRestoresTheStoredBytes) {
    const QByteArray stock = Image().GetImage();
    // On and off return whether the change succeeded, and isOn reads the state back from the
    // image.
    struct Switch {
        const char* name;
        std::function<bool(EPROM&)> on, off;
        std::function<bool(const EPROM&)> isOn;
    };
    // For the O2 entries, off means mode 2, the coding-plug mode the images start in. Going to the
    // other forced mode instead would not bring the original bytes back.
    const Switch switches[] = {
        {"fixed injection", [](EPROM& e) { return e.LH23_EnableFixedInjPW(true, 1125, 4); },
         [](EPROM& e) { return e.LH23_EnableFixedInjPW(false, 0, 2); },
         [](const EPROM& e) { return e.LH23_IsFixedInjPWEnabled(); }},
        {"fixed idle valve", [](EPROM& e) { return e.LH23_EnableFixedISVPW(true); },
         [](EPROM& e) { return e.LH23_EnableFixedISVPW(false); },
         [](const EPROM& e) { return e.LH23_IsFixedISVPWEnabled(); }},
        {"O2 sensor forced off", [](EPROM& e) { return e.LH23_SetO2Mode(0); },
         [](EPROM& e) { return e.LH23_SetO2Mode(2); }, [](const EPROM& e) { return e.LH23_GetO2Mode() == 0; }},
        {"O2 sensor forced on", [](EPROM& e) { return e.LH23_SetO2Mode(1); },
         [](EPROM& e) { return e.LH23_SetO2Mode(2); }, [](const EPROM& e) { return e.LH23_GetO2Mode() == 1; }},
        {"idle-controller detour", [](EPROM& e) { return e.LH23_DisableIdleController(); },
         [](EPROM& e) { return e.LH23_EnableIdleController(); },
         [](const EPROM& e) { return e.ReadByte(0x11B1) == 0x02; }},
    };
    for (const Switch& s : switches) {
        // Each switch gets its own image, so a failure in one cannot leave changed bytes for the
        // next.
        EPROM e = Image();
        ASSERT_TRUE(s.on(e)) << s.name;
        EXPECT_TRUE(s.isOn(e)) << s.name;
        // Without this check, a switch that changed nothing would pass the comparison after
        // switching off.
        EXPECT_NE(e.GetImage(), stock) << s.name;
        ASSERT_TRUE(s.off(e)) << s.name;
        EXPECT_FALSE(s.isOn(e)) << s.name;
        EXPECT_EQ(e.GetImage(), stock) << s.name;
        // The image did change in between, so the modified state cannot simply latch on the first
        // write.
        EXPECT_FALSE(e.HasBeenModified()) << s.name;
    }
}

TEST_P(LHBaseImages, FixedIdleValveCodeSitsWhereTheSensorTypeSays) {
    EPROM e = Image();
    const QString maf = e.LH23EZK_GetMAFType();
    const int32_t at = maf == QStringLiteral("TPS") || maf == QStringLiteral("MAP") ? 0x0450 : 0x0454;
    // Checking both bytes before the switch shows that the address chosen for the sensor type is
    // right. Switching on must then change both places, three bytes apart.
    EXPECT_EQ(e.ReadByte(at), 0xE5);
    EXPECT_EQ(e.ReadByte(at + 3), 0xE5);
    ASSERT_TRUE(e.LH23_EnableFixedISVPW(true));
    EXPECT_EQ(e.ReadByte(at), 0x74);
    EXPECT_EQ(e.ReadByte(at + 3), 0x74);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, LHBaseImages, ::testing::ValuesIn(kLHImages),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so QVL_D-TPS-GT becomes QVL_D_TPS_GT. The results must also
                             // stay distinct within the suite.
                             for (char& c : n) c = c == '-' ? '_' : c;
                             return n;
                         });

// Each EZK image holds the scaling of the LH image it goes with, as exactly
// the profile the setter would write for it.
TEST_F(ImageTest, PairedBaseImagesHoldTheSameLoadScaling) {
    struct Pair {
        const char* lh;
        const char* ezk;
    };
    // One LH image can serve several EZK images, so QVL_D and QVL_D-RANGEMAF appear three times
    // each.
    for (const Pair p : {Pair{"QVL_D", "EZK_D-S4"}, Pair{"QVL_D", "EZK_D-GT"}, Pair{"QVL_D", "EZK_D-GTS"},
                         Pair{"QVL_D-RANGEMAF", "EZK_D-S4-RANGEMAF"}, Pair{"QVL_D-RANGEMAF", "EZK_D-GT-RANGEMAF"},
                         Pair{"QVL_D-RANGEMAF", "EZK_D-GTS-RANGEMAF"}, Pair{"QVL_D-TPS-GT", "EZK_D-TPS-GT"},
                         Pair{"QVL_D-MAP", "EZK_D-MAP"}}) {
        const EPROM lh = LoadBaseEPROM(p.lh);
        EPROM ezk = LoadBaseEPROM(p.ezk);
        const int32_t v = lh.LH23_GetLoadSignalScaling();
        EXPECT_EQ(ezk.EZK_GetLoadSignalScaling(), v) << p.ezk;
        // The word falls as the scaling rises: 22 gives 1759 and 11 gives 1759 / 0.5 = 3518. The
        // 22.0 keeps the division in floating point; with integers, 11 / 22 would be 0.
        EXPECT_EQ(lh.ReadWord(0x3084), Num_ToInt32(1759.0 / (v / 22.0))) << p.lh;
        const QByteArray stored = ezk.GetImage();
        // Writing back the value just read must reproduce each byte, which also covers profile
        // bytes that the getter may not look at.
        ASSERT_TRUE(ezk.EZK_SetLoadSignalScaling(v));
        EXPECT_EQ(ezk.GetImage(), stored) << p.ezk;
    }
    // The loop only shows that the pairs agree with each other; these two lines pin the actual
    // values.
    EXPECT_EQ(LoadBaseEPROM("QVL_D").LH23_GetLoadSignalScaling(), 22);
    EXPECT_EQ(LoadBaseEPROM("QVL_D-RANGEMAF").LH23_GetLoadSignalScaling(), 11);
}

TEST_F(ImageTest, EZKBaseImagesUseTheFullThrottleMap) {
    for (const char* name : {"EZK_D-S4", "EZK_D-GT", "EZK_D-GTS", "EZK_D-TPS-GT", "EZK_D-MAP"}) {
        EPROM e = LoadBaseEPROM(name);
        // Taken after loading, so the comparison includes what loading itself adds to an EZK
        // image.
        const QByteArray stored = e.GetImage();
        EXPECT_FALSE(e.EZK_IsWOTIgnored()) << name;
        ASSERT_TRUE(e.EZK_SetWOTIgnored(true));
        EXPECT_TRUE(e.EZK_IsWOTIgnored());
        ASSERT_TRUE(e.EZK_SetWOTIgnored(false));
        EXPECT_EQ(e.GetImage(), stored) << name;
    }
}

}  // namespace

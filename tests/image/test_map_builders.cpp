// The RangeMAF and SurgeMAF builders: what they write, in which order, and
// that they refuse images they were not made for.

#include "base_image.h"
#include "image_fixture.h"

namespace {

// Reads the axis back as decoded points rather than stored bytes. The LH 2.3 image holds only the
// top point, as a word equal to 65536 minus its value, and the fifteen steps that lead down from
// it.
std::vector<int32_t> MAFAxis(const EPROM& e) {
    std::vector<int32_t> axis;
    for (int16_t i = 0; i < 16; ++i) axis.push_back(e.LH_GetMAFAxisPoint(i));
    return axis;
}

TEST_F(ImageTest, RangeMAFTurnsTheStockImageIntoTheRangeMAFBaseImage) {
    EPROM e = LoadBaseEPROM("QVL_D");
    ASSERT_EQ(e.LH23EZK_GetMAFType(), QStringLiteral("Standard MAF"));
    ASSERT_TRUE(e.LH23_MakeRangeMAF());

    const EPROM range = LoadBaseEPROM("QVL_D-RANGEMAF");
    // The primary load map, the MAF axis, the sensor table choice and the load scaling.
    EXPECT_EQ(e.GetImage().mid(0x3300, 512), range.GetImage().mid(0x3300, 512));
    // The 17 bytes are the 15 step bytes at 0x32DD to 0x32EB and the word of the top point at
    // 0x32EC.
    EXPECT_EQ(e.GetImage().mid(0x32DD, 17), range.GetImage().mid(0x32DD, 17));
    EXPECT_EQ(e.GetImage().mid(0x307C, 2), range.GetImage().mid(0x307C, 2));
    EXPECT_EQ(e.GetImage().mid(0x3084, 2), range.GetImage().mid(0x3084, 2));
    // Nothing else differs between the two base images.
    EXPECT_EQ(e.GetImage(), range.GetImage());

    EXPECT_EQ(e.LH23EZK_GetMAFType(), QStringLiteral("RangeMAF"));
    EXPECT_EQ(e.LH23_GetLoadSignalScaling(), 11);
    // The word is stored high byte first: 0x0D 0xBE reads as 13 * 256 + 190 = 3518.
    EXPECT_EQ(e.ReadWord(0x3084), 3518);
    EXPECT_EQ(MAFAxis(e),
              (std::vector<int32_t>{30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 180, 210, 236}));
}

TEST_F(ImageTest, RangeMAFWritesMapAxisAndScalingInOrder) {
    EPROM e = LoadBaseEPROM("QVL_D");
    EPROM_static_SetLiveUpdate(true);
    ASSERT_TRUE(e.LH23_MakeRangeMAF());
    const auto& w = pem.Writes();
    // 276 is 256 map cells, one word for the top MAF point, 15 step bytes and 4 single bytes at
    // 0x307C and 0x3084. A builder that skipped bytes already holding the right value would give a
    // smaller count.
    ASSERT_EQ(w.size(), 276u);
    for (int32_t k = 0; k < 256; ++k) {
        EXPECT_EQ(w[k].address, 0x3300 + 2 * k);
        EXPECT_EQ(w[k].bytes.size(), 2);
    }
    EXPECT_EQ(w[0].bytes, QByteArray::fromHex("3EFC"));  // 16124
    // 0xFF14 is 65536 - 236, the top point of the new axis, sent as one write of two bytes. The 15
    // steps follow one by one, downwards from 0x32EB to 0x32DD.
    EXPECT_EQ(w[256], (PEMWrite{1, 0x32EC, QByteArray::fromHex("FF14")}));
    for (int32_t k = 0; k < 15; ++k) EXPECT_EQ(w[257 + k].address, 0x32EB - k);
    EXPECT_EQ(w[272], (PEMWrite{1, 0x307C, QByteArray::fromHex("03")}));
    EXPECT_EQ(w[273], (PEMWrite{1, 0x307D, QByteArray::fromHex("0B")}));
    EXPECT_EQ(w[274], (PEMWrite{1, 0x3084, QByteArray::fromHex("0D")}));
    EXPECT_EQ(w[275], (PEMWrite{1, 0x3085, QByteArray::fromHex("BE")}));
}

TEST_F(ImageTest, SurgeMAFChangesOnlyTheMAFAxis) {
    EPROM e = LoadBaseEPROM("QVL_D");
    const QByteArray before = e.GetImage();
    ASSERT_TRUE(e.LH23_MakeSurgeMAF());
    // A step is stored in a single byte, so neighbouring points may lie at most 255 apart; the
    // widest gap here is 413 - 285 = 128.
    EXPECT_EQ(MAFAxis(e),
              (std::vector<int32_t>{22, 42, 58, 69, 78, 91, 99, 106, 114, 125, 132, 141, 157, 221, 285, 413}));
    for (int32_t a = 0; a < before.size(); ++a) {
        // Only the MAF steps (+2..+16) and the top MAF word (+17, +18) of the axis block change.
        if (a < 0x32DB + 2 || a > 0x32DB + 18) {
            EXPECT_EQ(e.ReadByte(a), static_cast<uint8_t>(before[a])) << a;
        }
    }
}

// The second round starts from an image that has already been built: RangeMAF runs over the
// SurgeMAF axis, then SurgeMAF over that result, and both rounds must end alike. The LH 2.2 image
// carries one byte of 0x12 among the 0xF0 bytes, so the repeat also covers a byte that is not
// 0xF0.
TEST_F(ImageTest, BuildersGiveTheSameImageWhenRunTwice) {
    EPROM lh23 = LoadBaseEPROM("QVL_D");
    EPROM lh22 = Forced(IMAGEVARIANT_LH22_EURO, ImageBuilder(4096).Fill(0x0990, 10, 0xF0).Byte(0x0995, 0x12));
    ASSERT_TRUE(lh23.LH23_MakeRangeMAF());
    ASSERT_TRUE(lh23.LH23_MakeSurgeMAF());
    ASSERT_TRUE(lh22.LH22_MakeRangeMAF());
    const QByteArray once23 = lh23.GetImage(), once22 = lh22.GetImage();
    ASSERT_TRUE(lh23.LH23_MakeRangeMAF());
    ASSERT_TRUE(lh23.LH23_MakeSurgeMAF());
    ASSERT_TRUE(lh22.LH22_MakeRangeMAF());
    EXPECT_EQ(lh23.GetImage(), once23);
    EXPECT_EQ(lh22.GetImage(), once22);
}

TEST_F(ImageTest, LH22RangeMAFPacksTheTopBitsAndKeepsWhatItMustKeep) {
    EPROM e = Forced(IMAGEVARIANT_LH22_USA, ImageBuilder(4096)
                                                .Fill(0x0990, 10, 0xF0)
                                                .Byte(0x0992, 0xF1)
                                                .Byte(0x0998, 0x00)
                                                .Byte(0x08C0, 0x00)
                                                .Byte(0x08C1, 0x07));
    ASSERT_TRUE(e.LH22_MakeRangeMAF());
    const QByteArray packed = QByteArray::fromHex(
        "FFFEEA54FFFAA954EFEA9550EBA95550EAA55540EAA55540AA955500AA555500"
        "AA555400A5555000A55550005555400055550000555000005500000050000000");
    // 256 cells with two top bits each fill 64 bytes, four cells to a byte.
    EXPECT_EQ(e.GetImage().mid(0x0900, 64), packed);
    // Cell 0 is 1019: its low byte here, its top bits 11 in the first packed byte.
    EXPECT_EQ(e.ReadByte(0x0300), 1019 % 256);
    EXPECT_EQ(e.ReadByte(0x03FF), 0);
    EXPECT_EQ(e.GetImage().mid(0x0B16, 15), QByteArray::fromHex("404040202020101020101010201010"));
    // Only the bytes that held 0xF0 become 0xC0; the 0xF1 and the 0x00 planted at 0x0992 and
    // 0x0998 stay as they were.
    EXPECT_EQ(e.GetImage().mid(0x0990, 10), QByteArray::fromHex("C0C0F1C0C0C0C0C000C0"));
    EXPECT_EQ(e.ReadByte(0x08C0), 0x00);
    EXPECT_EQ(e.ReadByte(0x08C1), 0x95);
    EXPECT_EQ(e.GetImage().mid(0x0840, 4), QByteArray::fromHex("FBFFFFFF"));
    EXPECT_EQ(e.GetImage().mid(0x0982, 8), QByteArray::fromHex("F6F7F7F7F6EBEDDF"));
    for (int32_t a : {0x0B65, 0x0B7F, 0x0B9C, 0x0BA0, 0x0BAA, 0x0C5F}) EXPECT_NE(e.ReadByte(a), 0xFF) << a;
}

TEST_F(ImageTest, BuildersRefuseImagesTheyWereNotMadeFor) {
    EPROM noMap = LoadBaseEPROM("QVL_D");
    EPROMTestAccess::SetEPROMAddress(noMap, 103, 0);
    EPROM noAxes = LoadBaseEPROM("QVL_D");
    EPROMTestAccess::SetEPROMAddress(noAxes, 100, 0);
    EPROM lh22NoSteps = Forced(IMAGEVARIANT_LH22_USA, ImageBuilder(4096));
    EPROMTestAccess::SetEPROMAddress(lh22NoSteps, 131, 0);
    EPROM ezk = LoadBaseEPROM("EZK_D-S4");
    EPROM lh23 = LoadBaseEPROM("QVL_D");
    for (EPROM* e : {&noMap, &noAxes, &lh22NoSteps, &ezk, &lh23}) {
        const QByteArray before = e->GetImage();
        const bool lh23Ok = e == &lh23;
        EXPECT_EQ(e->LH23_MakeRangeMAF(), lh23Ok);
        // SurgeMAF touches the axis block alone, so an image whose map 3 has no address (id 103)
        // still takes it, while RangeMAF needs both the map and the axes. That is why noMap is
        // left out of the unchanged-image check below.
        EXPECT_EQ(e->LH23_MakeSurgeMAF(), lh23Ok || e == &noMap);
        EXPECT_FALSE(e->LH22_MakeRangeMAF());
        if (!lh23Ok && e != &noMap) {
            EXPECT_EQ(e->GetImage(), before);
        }
    }
}

}  // namespace

// Byte, word and block access, the pattern search and the write-through to
// the running PEM.

#include "image_fixture.h"
#include "support/bytes.h"

namespace {

// Addresses from INT32_MIN to INT32_MAX are legal arguments here. Anything outside 0 to 16383
// reads as 0xFF, and the two bytes of a word are judged separately.
TEST_F(ImageTest, ReadsOutsideTheImageGiveErasedBytes) {
    const EPROM e = Loaded(ImageBuilder().Byte(0, 0x12).Byte(16383, 0x34));
    EXPECT_EQ(e.ReadByte(0), 0x12);
    EXPECT_EQ(e.ReadByte(16383), 0x34);
    EXPECT_EQ(e.ReadByte(-1), 0xFF);
    EXPECT_EQ(e.ReadByte(16384), 0xFF);
    EXPECT_EQ(e.ReadByte(INT32_MIN), 0xFF);
    // The word straddles the end: its first byte is the 0x34 at 16383 and its second, at 16384,
    // reads as erased, which gives 0x34FF.
    EXPECT_EQ(e.ReadWord(16383), 0x34FF);
    // The second byte would lie at INT32_MAX + 1, which does not fit in int32_t, so this case
    // covers forming that address as well as the range check.
    EXPECT_EQ(e.ReadWord(INT32_MAX), 0xFFFF);
}

TEST_F(ImageTest, WritesOutsideTheImageChangeAndSendNothing) {
    EPROM e = Loaded(ImageBuilder().LH23());
    EPROM_static_SetLiveUpdate(true);
    EXPECT_TRUE(e.WriteByte(16383, 0x12));
    EXPECT_EQ(e.ReadByte(16383), 0x12);
    ASSERT_EQ(pem.Writes().size(), 1u);
    EXPECT_EQ(pem.Writes()[0], (PEMWrite{1, 16383, Bytes({0x12})}));

    // The snapshot is taken after the one valid write, so the comparison at the end covers the
    // refused writes alone. The count of sent writes likewise stays at the 1 from above.
    const QByteArray before = e.GetImage();
    EXPECT_FALSE(e.WriteByte(16384, 0x12));
    EXPECT_FALSE(e.WriteByte(-1, 0x12));
    EXPECT_FALSE(e.WriteWord(16383, 0x1234));
    EXPECT_FALSE(e.WriteWord(-1, 0x1234));
    // Addresses 16380 to 16384: four of the five bytes would fit. The block is refused as a whole,
    // so not even those four may be stored.
    EXPECT_FALSE(e.WriteBlock(16380, Bytes({1, 2, 3, 4, 5})));
    EXPECT_FALSE(e.WriteBlock(-2, Bytes({1, 2})));
    // Address plus length overflows int32_t here, so a bounds check built on that sum would be
    // undefined.
    EXPECT_FALSE(e.WriteBlock(INT32_MAX, Bytes({1})));
    EXPECT_EQ(e.GetImage(), before);
    EXPECT_EQ(pem.Writes().size(), 1u);
}

TEST_F(ImageTest, WordsFollowTheByteOrderOfTheirOwnImage) {
    EPROM stock = Loaded(ImageBuilder().LH23());
    EPROM maker = Loaded(ImageBuilder().DebugMark());
    EPROM_static_SetLiveUpdate(true);

    // Each image keeps its own order, whichever was loaded last.
    EXPECT_TRUE(stock.WriteWord(0x3300, 0x1234));
    EXPECT_TRUE(maker.WriteWord(0x3300, 0x1234));
    EXPECT_EQ(stock.ReadByte(0x3300), 0x12);
    EXPECT_EQ(stock.ReadByte(0x3301), 0x34);
    EXPECT_EQ(maker.ReadByte(0x3300), 0x34);
    EXPECT_EQ(maker.ReadByte(0x3301), 0x12);
    EXPECT_EQ(stock.ReadWord(0x3300), 0x1234);
    EXPECT_EQ(maker.ReadWord(0x3300), 0x1234);
    // A third image with the low byte first is loaded after both writes. If the order were shared
    // between objects, the stock bytes 0x12, 0x34 would now read back as 0x3412.
    EPROM later = Loaded(ImageBuilder().DebugMark());
    EXPECT_EQ(stock.ReadWord(0x3300), 0x1234);

    // The stock image's word goes to the fuel ECU in stored order; the
    // maker's image has no table but is an LH image all the same.
    ASSERT_EQ(pem.Writes().size(), 2u);
    // Each word goes out as a single two-byte write, not as two writes of one byte.
    EXPECT_EQ(pem.Writes()[0], (PEMWrite{1, 0x3300, Bytes({0x12, 0x34})}));
    EXPECT_EQ(pem.Writes()[1], (PEMWrite{1, 0x3300, Bytes({0x34, 0x12})}));
}

// Negative values split as in a division by 256 that rounds toward zero, not as two's complement.
// For -300 the quotient is -1 and the remainder -44, stored as 0xFFD4, where two's complement
// would give 0xFED4.
TEST_F(ImageTest, WordsKeepOnlyTheirLow16Bits) {
    EPROM e = Loaded(ImageBuilder().LH23());
    e.WriteWord(0x100, -1);  // high part 0, low part 0xFF
    EXPECT_EQ(e.ReadWord(0x100), 0x00FF);
    e.WriteWord(0x100, 0x123456);
    EXPECT_EQ(e.ReadWord(0x100), 0x3456);
    e.WriteWord(0x100, -300);  // -1 and -44 as bytes
    EXPECT_EQ(e.ReadByte(0x100), 0xFF);
    EXPECT_EQ(e.ReadByte(0x101), 0xD4);
}

// One row of the write-through table. Sent and successful are separate outcomes: a port that
// refuses still counts as sent, and an unrecognised image fails without a send.
struct ThroughCase {
    bool live;
    // Also the target number expected in the recorded write, so 1 and 2 must stay equal to the
    // numbers the port uses for the two ECUs.
    int marker;  // 0 none, 1 LH 2.3, 2 EZK
    bool portOk;
    bool expectSent;
    bool expectResult;
};

class WriteThrough : public ImageTest, public ::testing::WithParamInterface<ThroughCase> {};

TEST_P(WriteThrough, BlockGoesToTheRunningECUOfTheImage) {
    const ThroughCase& c = GetParam();
    ImageBuilder b;
    if (c.marker == 1) b.LH23();
    if (c.marker == 2) b.EZK();
    EPROM e = Loaded(b);
    EPROM_static_SetLiveUpdate(c.live);
    pem.SetResult(c.portOk);

    EXPECT_EQ(e.WriteBlock(0x1000, Bytes({1, 2, 3})), c.expectResult);
    // The image takes the bytes whatever the send gave.
    EXPECT_EQ(e.GetImage().mid(0x1000, 3), Bytes({1, 2, 3}));
    EXPECT_TRUE(e.HasBeenModified());
    if (c.expectSent) {
        ASSERT_EQ(pem.Writes().size(), 1u);
        EXPECT_EQ(pem.Writes()[0], (PEMWrite{c.marker, 0x1000, Bytes({1, 2, 3})}));
    } else {
        EXPECT_TRUE(pem.Writes().empty());
    }

    // Only the recorded writes are dropped. The result set on the port must stay in force, because
    // the byte write below expects the same outcome as the block.
    pem.Clear();
    EXPECT_EQ(e.WriteByte(0x2000, 0x5A), c.expectResult);
    EXPECT_EQ(e.ReadByte(0x2000), 0x5A);
    EXPECT_EQ(pem.Writes().size(), c.expectSent ? 1u : 0u);
}

// With live update off, each image type succeeds locally. With it on, success needs both a
// recognised ECU and a port that accepts the write.
INSTANTIATE_TEST_SUITE_P(LiveUpdateByECUType, WriteThrough,
                         ::testing::Values(ThroughCase{false, 0, true, false, true},
                                           ThroughCase{false, 1, true, false, true},
                                           ThroughCase{false, 2, true, false, true},
                                           ThroughCase{true, 0, true, false, false},
                                           ThroughCase{true, 1, true, true, true},
                                           ThroughCase{true, 2, true, true, true},
                                           ThroughCase{true, 1, false, true, false},
                                           ThroughCase{true, 2, false, true, false}));

TEST_F(ImageTest, WithoutALinkAWriteThroughFails) {
    EPROM e = Loaded(ImageBuilder().LH23());
    EPROM_static_SetLiveUpdate(true);
    // Takes away the port the fixture installed, leaving live update on with nothing to send to.
    // The false result speaks of the send only, as the byte is still stored.
    RunningPEMPort_Reset();
    EXPECT_FALSE(e.WriteByte(0x10, 0x42));
    EXPECT_EQ(e.ReadByte(0x10), 0x42);
}

TEST_F(ImageTest, ImagesOfECUsWithoutAPEMAreNotSent) {
    EPROM lh22 = Forced(IMAGEVARIANT_LH22_EURO, ImageBuilder(4096));
    EPROM_static_SetLiveUpdate(true);
    EXPECT_FALSE(lh22.WriteByte(0x10, 0x42));
    EXPECT_EQ(lh22.ReadByte(0x10), 0x42);
    // The recorder also keeps writes that the port refuses, so an empty list shows that the port
    // was not called at all.
    EXPECT_TRUE(pem.Writes().empty());
}

TEST_F(ImageTest, LongBlocksGoOutIn255BytePieces) {
    EPROM e = Loaded(ImageBuilder().EZK());
    EPROM_static_SetLiveUpdate(true);
    const QByteArray block(300, '\x11');
    EXPECT_TRUE(e.WriteBlock(0x100, block));
    ASSERT_EQ(pem.Writes().size(), 2u);
    // 300 bytes split into 255 and 45. The second piece starts at 0x100 + 255 = 0x1FF.
    EXPECT_EQ(pem.Writes()[0], (PEMWrite{2, 0x100, block.left(255)}));
    EXPECT_EQ(pem.Writes()[1], (PEMWrite{2, 0x100 + 255, block.mid(255)}));

    pem.Clear();
    // Writes are counted from 1, so the first piece fails. The image already holds this block from
    // above and it is sent again all the same: unchanged bytes are not skipped.
    pem.FailWrite(1);
    EXPECT_FALSE(e.WriteBlock(0x100, block));
    EXPECT_EQ(pem.Writes().size(), 1u);  // the rest is not tried
}

TEST_F(ImageTest, EmptyBlockWritesNothing) {
    EPROM e = Loaded(ImageBuilder().LH23());
    EPROM_static_SetLiveUpdate(true);
    // Nothing to write counts as success even with live update on, and does not mark the image as
    // modified.
    EXPECT_TRUE(e.WriteBlock(0x100, QByteArray()));
    EXPECT_TRUE(pem.Writes().empty());
    EXPECT_FALSE(e.HasBeenModified());
}

TEST_F(ImageTest, FindPatternGivesTheLowestMatch) {
    const EPROM e = Loaded(ImageBuilder()
                               .Bytes(0x0100, {0xE0, 0x12, 0x55})
                               .Bytes(0x0200, {0xE0, 0x00, 0x54})
                               .Bytes(0x0300, {0xE0, 0x77, 0x54})
                               .Bytes(16381, {0xCA, 0xC3, 0x9A}));
    // -1 matches any byte. The bytes at 0x0100 fail on the third one, while 0x0200 and 0x0300 both
    // match, so the lower address wins.
    EXPECT_EQ(EPROMTestAccess::FindPattern(e, {0xE0, -1, 0x54}), 0x0200);
    EXPECT_EQ(EPROMTestAccess::FindPattern(e, {0xCA, 0xC3, 0x9A}), 16381);
    // The first three bytes match at 16381, but the fourth would lie past the end of the image.
    EXPECT_EQ(EPROMTestAccess::FindPattern(e, {0xCA, 0xC3, 0x9A, 0x83}), -1);
    EXPECT_EQ(EPROMTestAccess::FindPattern(e, {}), -1);
    const EPROM tiny = Loaded(ImageBuilder(2).Bytes(0, {1, 2}));
    // A wildcard still needs a byte inside the image, so three elements cannot match in two bytes.
    // A leading wildcard counts as part of the match, hence 0 and not 1 below.
    EXPECT_EQ(EPROMTestAccess::FindPattern(tiny, {1, 2, -1}), -1);
    EXPECT_EQ(EPROMTestAccess::FindPattern(tiny, {-1, 2}), 0);
}

TEST_F(ImageTest, DebugBlockWriteReportsAddressLengthResultAndTime) {
    EPROM e = Loaded(ImageBuilder());  // unrecognised: the debug write goes to the fuel ECU all the same
    std::vector<PEMWrite> sent;
    bool answer = true;
    // This port replaces the recording one and holds references to locals of this test, so nothing
    // may write through it once the body has returned. Live update is still off, and the debug
    // write is sent regardless.
    RunningPEMPort_Install([&](int32_t target, int32_t address, const QByteArray& bytes) {
        sent.push_back({target, address, bytes});
        // The fake clock moves on only while the port is being called, so the 12 ms in the report
        // is the time of the send.
        services.clock.Advance(0.012);
        return answer;
    });
    EXPECT_EQ(e.WriteBlockDebug(0x10, Bytes({1, 2})), "Addr=10 len=2 OK time=12 ms\r\n");
    EXPECT_EQ(e.GetImage().mid(0x10, 2), Bytes({1, 2}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (PEMWrite{1, 0x10, Bytes({1, 2})}));

    // A refused send shows up as FAILED in the text, and the byte is stored even so. The address
    // is printed in hex without a prefix.
    answer = false;
    EXPECT_EQ(e.WriteBlockDebug(0x3ABC, Bytes({3})), "Addr=3ABC len=1 FAILED time=12 ms\r\n");
    EXPECT_EQ(e.ReadByte(0x3ABC), 3);
}

}  // namespace

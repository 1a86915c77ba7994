// What every parameter page does with a value: the clamp of a loader, the
// negated byte of an RPM spinner, and writes at address-table entries that
// an image without a table refuses.

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "parameters/parameter_values.h"
#include "support/fakes.h"
#include "support/image_builder.h"
#include "support/image_test_support.h"
#include "support/qt_print.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

TEST(ParameterValues, ALoaderClampsIntoTheRangeAndMinWinsWhereTheLimitsCross) {
    struct Case {
        int64_t value;
        int32_t min, max, shown;
    };
    const Case cases[] = {
        {-25, -90, -18, -25},
        {-10, -90, -18, -18},
        {-200, -90, -18, -90},
        {0, 1, 10, 1},
        {256, 1, 255, 255},
        {-254, -200, -20, -200},
        // The flappy close spinner while the open spinner stands above -23: Min -17 > Max -20.
        {-30, -17, -20, -17},
        {-10, -17, -20, -17},
        {INT64_MAX, 0, 255, 255},
        {INT64_MIN, 0, 255, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Param_ClampForDisplay(c.value, c.min, c.max), c.shown) << c.value;
    EXPECT_EQ(Param_ClampForDisplay(0, SpinRange{1, 10}), 1);
}

TEST(ParameterValues, ANegatedSpinnerStandsForTheByteModulo256) {
    struct Case {
        int32_t value;
        uint8_t byte;
    };
    for (const Case c : {Case{-25, 25}, Case{0, 0}, Case{-255, 255}, Case{-256, 0}, Case{1, 255}, Case{INT32_MIN, 0},
                         Case{INT32_MAX, 1}}) {
        EXPECT_EQ(Param_NegatedByte(c.value), c.byte) << c.value;
    }
}

class EntryAccess : public ::testing::Test {
protected:
    EntryAccess() { EPROM_static_ResetLiveUpdate(); }
    ~EntryAccess() override { EPROM_static_ResetLiveUpdate(); }
    FakeServices services;
    RecordingPEMPort pem;
};

TEST_F(EntryAccess, EntriesReadAndWriteAtTheTablesAddresses) {
    auto e = TestImage_Base("QVL_D");
    EPROM_static_SetLiveUpdate(true);
    EXPECT_TRUE(Param_HasEntries(*e, {1, 13, 28}));
    EXPECT_EQ(Param_EntryAddress(*e, 13), 0x3934);
    ASSERT_TRUE(Param_WriteEntryByte(*e, 1, 0x2A));
    ASSERT_TRUE(Param_WriteEntryWord(*e, 13, 0x1234, 12));
    ASSERT_TRUE(Param_WriteEntryBlock(*e, 24, QByteArray::fromHex("0102")));
    EXPECT_EQ(Param_ReadEntryByte(*e, 1), 0x2A);
    EXPECT_EQ(Param_ReadEntryWord(*e, 13, 12), 0x1234);
    EXPECT_EQ(e->GetImage().mid(0x3940, 2), QByteArray::fromHex("1234"));  // stock layout: high byte first
    ASSERT_EQ(pem.Writes().size(), 3u);
    EXPECT_EQ(pem.Writes().at(2).bytes, QByteArray::fromHex("0102"));
}

TEST_F(EntryAccess, AnEntryWithoutAddressIsNeverWritten) {
    // The maker's own layout has no address table at all; a stock image may miss one row.
    auto maker = TestImage_Built(ImageBuilder().LH23().DebugMark());
    auto stock = TestImage_Base("QVL_D");
    EPROMTestAccess::SetEPROMAddress(*stock, 3, 0);
    EPROM_static_SetLiveUpdate(true);
    for (EPROM* e : {maker.get(), stock.get()}) {
        const QByteArray before = e->GetImage();
        EXPECT_FALSE(Param_HasEntries(*e, {1, 3}));
        EXPECT_EQ(Param_ReadEntryByte(*e, 3), 0xFF);
        EXPECT_EQ(Param_ReadEntryWord(*e, 3), 0);
        EXPECT_FALSE(Param_WriteEntryByte(*e, 3, 1));
        EXPECT_FALSE(Param_WriteEntryWord(*e, 3, 1));
        EXPECT_FALSE(Param_WriteEntryBlock(*e, 3, QByteArray(4, '\1')));
        EXPECT_EQ(e->GetImage(), before);
    }
    EXPECT_TRUE(pem.Writes().empty());
}

TEST_F(EntryAccess, AWriteTheRunningECUMissedStaysInTheImageAndReportsFailure) {
    auto e = TestImage_Base("QVL_D");
    EPROM_static_SetLiveUpdate(true);
    pem.SetResult(false);
    EXPECT_FALSE(Param_WriteEntryByte(*e, 1, 0x2A));
    EXPECT_EQ(Param_ReadEntryByte(*e, 1), 0x2A);
}

}  // namespace

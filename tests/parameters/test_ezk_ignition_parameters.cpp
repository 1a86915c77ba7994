// The EZK ignition parameters as values: what each spinner value writes where,
// what a stored value loads as, and the text shown beside it.

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "parameters/ezk_ignition_parameters.h"
#include "support/fakes.h"
#include "support/image_builder.h"
#include "support/image_test_support.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using P = EZKIgnitionParameters;

// Each test gets a fresh image with live update off; the tests that check what goes to the PEM
// switch it on themselves.
class EZKValues : public ::testing::Test {
protected:
    EZKValues() {
        EPROM_static_ResetLiveUpdate();
        image = TestImage_Base("EZK_D-S4");
        // The parameters work on the image loaded just above, so it has to exist first. The
        // members are declared in the same order, which destroys the parameters before the image.
        params = std::make_unique<P>(*image);
    }
    ~EZKValues() override {
        EPROM_static_ResetLiveUpdate();
        EPROM_static_Reset();
    }

    uint8_t Byte(int32_t addr) const { return image->ReadByte(addr); }
    // This writes a raw byte past the parameter setters, to plant values they would not store. A
    // failed ASSERT leaves only this helper, and the test itself runs on.
    void Put(int32_t addr, int value) { ASSERT_TRUE(image->WriteByte(addr, static_cast<uint8_t>(value))); }
    static QByteArray Table(std::initializer_list<int> bytes) {
        QByteArray t;
        for (int b : bytes) t.append(static_cast<char>(b));
        return t;
    }

    FakeServices services;
    // With live update on, this port records each write with its address and bytes, so the tests
    // can check the order of the writes as well as their content.
    RecordingPEMPort pem;
    std::shared_ptr<EPROM> image;
    std::unique_ptr<P> params;
};

// The row for 255 is the base table itself. Other values scale it by value / 255, round to the
// nearest and never go below 4: for 100 the second byte is 100 x 246 / 255 = 96.47, stored as 96,
// and for 5 the last would be 0.75 and becomes 4.
TEST_F(EZKValues, KnockRecoveryTablesScaleTheBaseTableAboveTheFloor) {
    struct Case {
        int32_t value;
        QByteArray table;
    };
    const Case cases[] = {
        // 5 x 223 / 255 = 4.37: from the fourth byte on the floor holds.
        {5, Table({5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4})},
        {100, Table({100, 96, 92, 87, 82, 78, 73, 67, 63, 58, 53, 48, 41, 29, 21, 15})},
        {255, Table({255, 246, 235, 223, 210, 198, 185, 172, 160, 148, 135, 123, 104, 75, 54, 38})},
    };
    EPROM_static_SetLiveUpdate(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(P::KnockRecoveryTable(c.value), c.table);
        // The port keeps adding to its list, so it is emptied before each row; otherwise the
        // comparison would include the blocks of earlier rows.
        pem.Clear();
        ASSERT_TRUE(params->SetKnockRecovery(c.value));
        // One block per copy, at entries 37, 38 and 39 in this order.
        const std::vector<PEMWrite> want = {{2, 0x12B0, c.table}, {2, 0x16B0, c.table}, {2, 0x1AB0, c.table}};
        EXPECT_EQ(pem.Writes(), want);
        EXPECT_EQ(params->KnockRecovery(), c.value);  // byte 0 of a table is the value
    }
}

// An angle is 0.375 a count and a duration ten a count. The recovery text takes a second argument
// that multiplies the result, so the same 100 shows 3.9 with 8 and 14.6 with 30, and 0 there gives
// 0.0 whatever the value.
TEST_F(EZKValues, TextsOfAnglesTimesAndDurations) {
    EXPECT_EQ(P::AngleText(0), "0.0");
    EXPECT_EQ(P::AngleText(1), "0.4");  // 0.375
    EXPECT_EQ(P::AngleText(8), "3.0");
    EXPECT_EQ(P::AngleText(43), "16.1");  // 16.125
    EXPECT_EQ(P::AngleText(80), "30.0");
    EXPECT_EQ(P::KnockRecoveryText(100, 8), "3.9");  // 100 x 60 / 6150 / 2 x 8 = 3.90
    EXPECT_EQ(P::KnockRecoveryText(100, 30), "14.6");
    EXPECT_EQ(P::KnockRecoveryText(5, 0), "0.0");
    EXPECT_EQ(P::DurationText(1), "10");
    EXPECT_EQ(P::DurationText(200), "2000");
}

TEST_F(EZKValues, EachValueHasItsPlace) {
    struct Case {
        const char* name;
        // Setter and getter are wrapped in functions so that the throttle retard, which also takes
        // an index, fits the same table as the parameters that take a value alone.
        std::function<bool(int32_t)> set;
        std::function<int32_t()> get;
        int32_t value;
        int32_t addr;
        uint8_t byte;
    };
    // Checking the raw byte as well as the getter catches a setter and getter that agree on a
    // wrong place or coding. The advance rate shows the difference: 48 goes in and comes back, but
    // the byte is 256 - 48 = 208. The two throttle retards differ only by index and have separate
    // bytes, 0x0B73 and 0x0B78.
    const Case cases[] = {
        {"step", [this](int32_t v) { return params->SetKnockStep(v); }, [this] { return params->KnockStep(); }, 12,
         0x3F4C, 12},
        {"retard at idle", [this](int32_t v) { return params->SetThrottleOpenedRetard(0, v); },
         [this] { return params->ThrottleOpenedRetard(0); }, 43, 0x0B73, 43},
        {"retard after deceleration", [this](int32_t v) { return params->SetThrottleOpenedRetard(1, v); },
         [this] { return params->ThrottleOpenedRetard(1); }, 7, 0x0B78, 7},
        {"retard at load", [this](int32_t v) { return params->SetLoadIncreasedRetard(v); },
         [this] { return params->LoadIncreasedRetard(); }, 0, 0x0B8D, 0},
        {"advance rate", [this](int32_t v) { return params->SetAdvanceIncreaseRate(v); },
         [this] { return params->AdvanceIncreaseRate(); }, 48, 0x0BFB, 208},
        {"downshift", [this](int32_t v) { return params->SetDownshiftDuration(v); },
         [this] { return params->DownshiftDuration(); }, 150, 0x0B53, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.set(c.value));
        EXPECT_EQ(Byte(c.addr), c.byte);
        EXPECT_EQ(c.get(), c.value);
    }
    // The advance rate is stored as 256 - rate: a byte 0 reads 256, 255 reads 1.
    Put(0x0BFB, 0);
    EXPECT_EQ(params->AdvanceIncreaseRate(), 256);
    Put(0x0BFB, 255);
    EXPECT_EQ(params->AdvanceIncreaseRate(), 1);
}

// The limit written beside the retard is the larger of the retard and 43: 20 gives 43, and 44
// gives 44. The cases on either side of 43 pin down where the limit starts to follow.
TEST_F(EZKValues, TheShiftRetardKeepsItsLimitAtLeast43AndTheUpshiftHasTwoCopies) {
    EPROM_static_SetLiveUpdate(true);
    const std::pair<int32_t, int32_t> cases[] = {{1, 43}, {20, 43}, {43, 43}, {44, 44}, {80, 80}};
    for (const auto& [retard, limit] : cases) {
        pem.Clear();
        ASSERT_TRUE(params->SetShiftRetard(retard));
        const std::vector<PEMWrite> want = {{2, 0x0B0A, QByteArray(1, char(retard))},
                                            {2, 0x0B9D, QByteArray(1, char(limit))}};
        EXPECT_EQ(pem.Writes(), want) << retard;
        // The getter must answer the retard and not its limit, which differ below 43: after
        // setting 20 it reads 20 while the limit byte holds 43.
        EXPECT_EQ(params->ShiftRetard(), retard);
    }
    pem.Clear();
    ASSERT_TRUE(params->SetUpshiftDuration(200));
    // One duration is kept in two places, and both have to change together, in this order.
    const std::vector<PEMWrite> want = {{2, 0x0B43, QByteArray(1, char(200))}, {2, 0x0B58, QByteArray(1, char(200))}};
    EXPECT_EQ(pem.Writes(), want);
    EXPECT_EQ(params->UpshiftDuration(), 200);
}

TEST_F(EZKValues, TheCodingPlugBytesAndTheOptionsTheyChoose) {
    // Bytes 0x064C, 0x0650, 0x0654 of each option.
    const std::array<std::array<int, 3>, 4> optionBytes = {{{0, 4, 8}, {0, 0, 0}, {4, 4, 4}, {8, 8, 8}}};
    EPROM_static_SetLiveUpdate(true);
    // Setting an option writes all three bytes, even though reading one back looks at two of them.
    // Option 0 is the one whose bytes differ from each other.
    for (int option = 0; option < 4; ++option) {
        SCOPED_TRACE(option);
        pem.Clear();
        ASSERT_TRUE(params->SetCodingPlugOption(option));
        const auto& b = optionBytes[static_cast<size_t>(option)];
        const std::vector<PEMWrite> want = {{2, 0x064C, QByteArray(1, char(b[0]))},
                                            {2, 0x0650, QByteArray(1, char(b[1]))},
                                            {2, 0x0654, QByteArray(1, char(b[2]))}};
        EXPECT_EQ(pem.Writes(), want);
        EXPECT_EQ(params->CodingPlugOption(), option);
    }
    // The first two bytes decide; the third is not read.
    struct Stored {
        int first, second, third, option;
    };
    // Equal first and second bytes of 0, 4 or 8 read as options 1, 2 and 3; other pairs fall back
    // to option 0. So 0, 0, 8 is option 1 despite its third byte, while 12, 12, 12 is option 0
    // although all three agree.
    const Stored stored[] = {{4, 4, 8, 2}, {0, 4, 8, 0}, {0, 8, 8, 0}, {12, 12, 12, 0},
                             {0, 0, 8, 1}, {8, 8, 0, 3}, {4, 8, 4, 0}, {255, 255, 255, 0}};
    for (const Stored& s : stored) {
        Put(0x064C, s.first);
        Put(0x0650, s.second);
        Put(0x0654, s.third);
        EXPECT_EQ(params->CodingPlugOption(), s.option) << s.first << " " << s.second << " " << s.third;
    }
    // Options outside 0..3 are refused, not mapped to the fallback option 0.
    EXPECT_FALSE(params->SetCodingPlugOption(4));
    EXPECT_FALSE(params->SetCodingPlugOption(-1));
}

// The byte at 0x0BF2 is 0x6E with the map in use and 0x3F with it ignored. Any other content, such
// as the 0x00 planted here, means the place is not recognised: the option is reported as not
// switchable and the setter leaves the byte alone.
TEST_F(EZKValues, TheFullThrottleOptionSwitchesOnlyBetweenItsTwoValues) {
    EXPECT_TRUE(params->WOTSwitchable());
    EXPECT_FALSE(params->WOTIgnored());  // 0x6E: the full-throttle map is used
    ASSERT_TRUE(params->SetWOTIgnored(true));
    EXPECT_EQ(Byte(0x0BF2), 0x3F);
    EXPECT_TRUE(params->WOTIgnored());
    ASSERT_TRUE(params->SetWOTIgnored(false));
    EXPECT_EQ(Byte(0x0BF2), 0x6E);
    Put(0x0BF2, 0x00);
    EXPECT_FALSE(params->WOTSwitchable());
    EXPECT_FALSE(params->SetWOTIgnored(true));
    EXPECT_EQ(Byte(0x0BF2), 0x00);
}

// Two separate conditions guard the writes. Knock step, knock recovery, throttle retard and
// advance rate need the address table, which neither image has. Shift retard, the shift durations
// and the coding plug sit at fixed places and need the stock code, which only the fuel image
// lacks.
TEST_F(EZKValues, ImagesWithoutTheirPlacesTakeNoWrites) {
    // An EZK image without an address table (stock program), and an image of another ECU.
    const std::shared_ptr<EPROM> typeA = TestImage_Built(ImageBuilder().EZKTypeA());
    const std::shared_ptr<EPROM> fuel = TestImage_Base("QVL_D");
    for (const std::shared_ptr<EPROM>& e : {typeA, fuel}) {
        SCOPED_TRACE(e->GetName().toStdString());
        P p(*e);
        // The whole image is compared at the end, so a setter that returned false after changing a
        // byte would still be caught.
        const QByteArray before = e->GetImage();
        EXPECT_FALSE(p.HasEntries({EZKPARAM_ENTRY_KNOCK_STEP}));
        EXPECT_FALSE(p.SetKnockStep(8));
        EXPECT_FALSE(p.SetKnockRecovery(100));
        EXPECT_FALSE(p.SetThrottleOpenedRetard(0, 8));
        EXPECT_FALSE(p.SetAdvanceIncreaseRate(8));
        // The fixed-place setters are tried on the fuel image alone, since the other image has the
        // stock code and is not expected to refuse them.
        if (e == fuel) {
            EXPECT_FALSE(p.HasStockCode());
            EXPECT_FALSE(p.SetShiftRetard(20));
            EXPECT_FALSE(p.SetUpshiftDuration(20));
            EXPECT_FALSE(p.SetDownshiftDuration(20));
            EXPECT_FALSE(p.SetCodingPlugOption(1));
            EXPECT_FALSE(p.WOTSwitchable());
        } else {
            EXPECT_TRUE(p.HasStockCode());  // the fixed places are there
        }
        EXPECT_EQ(e->GetImage(), before);
    }
}

}  // namespace

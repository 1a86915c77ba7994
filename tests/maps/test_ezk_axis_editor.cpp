#include "axis_editor_fixture.h"
#include "maps/ezk_axis_editor.h"
#include "support/image_builder.h"

#include <array>
#include <string>
#include <vector>

namespace {

// Where the stock EZK image keeps RPM axis 1 (address-table entry 31).
constexpr int32_t kEzkAxis = 0x11B0;

// Periods of an axis in the image's order: axis point 0 (the highest speed,
// display index 15) first.
using Periods = std::array<int32_t, 16>;

// EZK_D-S4 with RPM axis 1 replaced by `periods`, stored as the ECU keeps
// them: 15 gap bytes (the first gap less one), each a quarter of its gap, and
// the base byte, point 0 less 255.
std::shared_ptr<EPROM> EzkWithAxis(const Periods& periods) {
    QByteArray bytes = Misc_LoadBaseImage("EZK_D-S4");
    bytes[kEzkAxis + 15] = char(periods[0] - 255);
    for (int32_t j = 0; j < 15; ++j) {
        const int32_t gap = periods[j + 1] - periods[j] - (j == 0 ? 1 : 0);
        bytes[kEzkAxis + j] = char(gap / 4);
    }
    auto e = std::make_shared<EPROM>();
    e->LoadFromArray(bytes);
    for (int16_t j = 0; j < 16; ++j) EXPECT_EQ(e->EZK_GetRPMAxisPoint(1, j), periods[j]) << "axis point " << j;
    return e;
}

int32_t ClicksUntilRefused(EZKRpmAxisEditor& editor, int32_t i, int32_t direction) {
    int32_t clicks = 0;
    while (editor.Step(i, direction)) ++clicks;
    return clicks;
}

// From 334 at the top, with a gap of exactly 1016 between axis points 13 and
// 14, up to 4855 at the bottom.
const Periods kBounds = {334,  411,  495,  583,  683,  799,  935,  1095,
                         1295, 1535, 1835, 2215, 2715, 3371, 4387, 4855};
// Neighbours as close as the layout allows: points 0 and 1 one apart, points
// 2 and 3 four apart, and points 13 and 14 eight apart where 3323 has the
// speed of 3327 (802 rpm) but not of 3319 (803 rpm).
const Periods kClose = {338,  339,  343,  347,  447,  547,  647,  847,
                        1047, 1347, 1747, 2247, 2747, 3319, 3327, 3827};
// Point 0 near the highest period its base byte can hold (510), point 1 far
// below its speed.
const Periods kHighPoint0 = {506,  611,  711,  811,  911,  1011, 1211, 1411,
                             1611, 1911, 2211, 2511, 2911, 3311, 3811, 4311};

struct StepCase {
    const char* what;
    const Periods* axis;
    int32_t index;  // display index: 15 is axis point 0
    int32_t direction;
    int32_t clicks;  // accepted before the first refusal
    int32_t last;    // the period then
};

TEST_F(AxisEditorTest, EzkClicksMoveBy4WithinTheBoundsTheNeighboursAndTheGapLimit) {
    const StepCase cases[] = {
        {"up at 334", &kBounds, 15, 1, 0, 334},
        {"down at 4855", &kBounds, 0, -1, 0, 4855},
        {"up from 4855 until the neighbour's speed", &kBounds, 0, 1, 116, 4391},
        {"down from 334 until the neighbour's speed", &kBounds, 15, -1, 19, 410},
        {"gap of 1016 widened from its upper point", &kBounds, 1, -1, 0, 4387},
        {"gap of 1016 widened from its lower point", &kBounds, 2, 1, 0, 3371},
        {"up until 1016 below the lower neighbour", &kBounds, 1, 1, 137, 3839},
        {"down until 1016 above the upper neighbour", &kBounds, 2, -1, 90, 3731},
        {"point 1 up past point 0", &kClose, 14, 1, 0, 339},
        {"point 0 down past point 1", &kClose, 15, -1, 0, 338},
        {"onto the neighbour's period from below", &kClose, 12, 1, 0, 347},
        {"onto the neighbour's period from above", &kClose, 13, -1, 0, 343},
        {"onto the neighbour's speed at another period", &kClose, 2, -1, 0, 3319},
        {"as far as the speed differs", &kClose, 1, 1, 1, 3323},
        // 514 is still faster than point 1, but its base byte would wrap.
        {"point 0 above 510", &kHighPoint0, 15, -1, 1, 510},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        EZKRpmAxisEditor editor(EzkWithAxis(*c.axis));
        ASSERT_EQ(editor.Refusal(), QString());
        EXPECT_EQ(ClicksUntilRefused(editor, c.index, c.direction), c.clicks);
        EXPECT_EQ(editor.RawPoint(c.index), c.last);
        EXPECT_EQ(editor.RpmPoint(c.index), Misc_PeriodToRPM(c.last));
        EXPECT_EQ(editor.ChangedCount(), c.clicks > 0 ? 1 : 0);
    }
}

TEST_F(AxisEditorTest, EzkEditorShowsAxis1LowestSpeedFirstInThreeDigits) {
    auto image = Base("EZK_D-S4");
    ASSERT_EQ(image->GetEPROMAddress(31), kEzkAxis);
    EZKRpmAxisEditor editor(image);
    EXPECT_EQ(editor.Refusal(), QString());
    const int32_t periods[] = {4443, 3555, 2963, 2423, 2051, 1667, 1335, 1067, 887, 763, 667, 591, 535, 483, 443, 410};
    const char* texts[] = {"600",  "750",  "900",  "1100", "1300", "1600", "2000", "2500",
                           "3010", "3500", "4000", "4510", "4980", "5520", "6020", "6500"};
    for (int32_t i = 0; i < AXIS_POINTS; ++i) {
        EXPECT_EQ(editor.RawPoint(i), periods[i]) << i;
        EXPECT_EQ(editor.PointText(i), QString(texts[i])) << i;
    }
    // A click is 4 periods; the speed shown moves by as much as that makes.
    EXPECT_TRUE(editor.Step(15, 1));
    EXPECT_EQ(editor.RawPoint(15), 406);
    EXPECT_EQ(editor.PointText(15), QString("6570"));  // 6568 rpm
    EXPECT_TRUE(editor.Step(0, -1));
    EXPECT_EQ(editor.RawPoint(0), 4447);
    EXPECT_EQ(editor.PointText(0), QString("600"));
    EXPECT_EQ(editor.ChangedCount(), 2);
}

TEST_F(AxisEditorTest, EzkCommitWritesTheBaseByteThenTheGapsAndReadsBack) {
    // Point 0 at 404: one click up makes it 400, stored as 145.
    const Periods axis = {404,  441,  481,  533,  589,  665,  761,  885,
                          1065, 1333, 1665, 2049, 2421, 2961, 3553, 4441};
    auto image = EzkWithAxis(axis);
    const QByteArray before = image->GetImage();
    EZKRpmAxisEditor editor(image);
    ASSERT_TRUE(editor.Step(15, 1));  // axis point 0: 404 -> 400
    ASSERT_TRUE(editor.Step(14, 1));  // axis point 1: 441 -> 437
    // Axis point 15 down until its gap to point 14 is 1016.
    ASSERT_EQ(ClicksUntilRefused(editor, 0, -1), 32);
    ASSERT_EQ(editor.RawPoint(0), 4569);
    EXPECT_EQ(editor.ChangedCount(), 3);

    EXPECT_EQ(editor.Commit(), AxisCommit::Written);

    for (int16_t j = 0; j < 16; ++j) EXPECT_EQ(image->EZK_GetRPMAxisPoint(1, j), editor.RawPoint(15 - j)) << j;
    EXPECT_EQ(image->EZK_GetRPMAxisPoint(1, 0), 400);
    EXPECT_EQ(editor.ChangedCount(), 0);
    const int32_t stored[] = {9, 11, 13, 14, 19, 24, 31, 45, 67, 83, 96, 93, 135, 148, 254, 145};
    for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(image->ReadByte(kEzkAxis + k), stored[k]) << k;
    EXPECT_EQ(image->GetImage().left(kEzkAxis), before.left(kEzkAxis));
    EXPECT_EQ(image->GetImage().mid(kEzkAxis + 16), before.mid(kEzkAxis + 16));

    // The base byte first, then the gaps from the top speed down, each a
    // write of its own to the running ignition ECU's PEM.
    const std::vector<PEMWrite>& writes = pem.Writes();
    ASSERT_EQ(writes.size(), 16u);
    const int32_t offset = image->GetPEMOffset();
    EXPECT_EQ(writes[0].address, offset + kEzkAxis + 15);
    for (int32_t j = 0; j < 15; ++j) EXPECT_EQ(writes[1 + j].address, offset + kEzkAxis + j) << j;
    for (const PEMWrite& w : writes) {
        EXPECT_EQ(w.target, PEM_TARGET_IGNITION);
        EXPECT_EQ(w.bytes.size(), 1);
    }
    EXPECT_EQ(uint8_t(writes[0].bytes[0]), 145);

    // The progress is never advanced: one step more than the moved points,
    // none taken.
    ExpectQuietCommitProgress(4, 0);
}

TEST_F(AxisEditorTest, EzkCommitAsksTheIgnitionECUsPEM) {
    for (const int absent : {PEM_TARGET_FUEL, PEM_TARGET_IGNITION}) {
        SCOPED_TRACE(absent);
        services.prompter.Clear();
        pem.Clear();
        box.PEM(PEM_TARGET_FUEL).present = absent != PEM_TARGET_FUEL;
        box.PEM(PEM_TARGET_IGNITION).present = absent != PEM_TARGET_IGNITION;
        auto image = Base("EZK_D-S4");
        const QByteArray before = image->GetImage();
        EZKRpmAxisEditor editor(image);
        ASSERT_TRUE(editor.Step(7, 1));
        if (absent == PEM_TARGET_FUEL) {
            EXPECT_EQ(editor.Commit(), AxisCommit::Written);
            EXPECT_TRUE(services.prompter.Messages().empty());
        } else {
            EXPECT_EQ(editor.Commit(), AxisCommit::NotConnected);
            EXPECT_EQ(services.prompter.Texts(), QStringList{AXISEDIT_MSG_IGNITION_OFF});
            EXPECT_EQ(image->GetImage(), before);
            EXPECT_TRUE(pem.Writes().empty());
        }
    }
}

TEST_F(AxisEditorTest, EzkImagesWithoutTheStockAxisAreNeverWritten) {
    auto built = [](const QByteArray& bytes) {
        auto e = std::make_shared<EPROM>();
        e->LoadFromArray(bytes);
        return e;
    };
    auto withEntry31 = [](int32_t address) {
        auto e = Base("EZK_D-S4");
        EPROMTestAccess::SetEPROMAddress(*e, 31, address);
        return e;
    };
    struct Case {
        const char* name;
        std::shared_ptr<EPROM> image;
    };
    const Case cases[] = {
        {"no image", nullptr},
        {"empty image", std::make_shared<EPROM>()},
        {"LH 2.3", Base("QVL_D")},
        {"EZF", Base("EZF_EURO")},
        {"maker's layout", built(ImageBuilder().EZKTypeA().Bytes())},
        {"entry 31 missing", withEntry31(0)},
        {"axis beyond the image", withEntry31(0x3FF8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.prompter.Clear();
        const QByteArray before = c.image ? c.image->GetImage() : QByteArray();
        EZKRpmAxisEditor editor(c.image);
        EXPECT_EQ(editor.Refusal(), QString(AXISEDIT_MSG_NOT_EDITABLE));
        EXPECT_FALSE(editor.Step(4, 1));
        EXPECT_FALSE(editor.Step(4, -1));
        EXPECT_EQ(editor.ChangedCount(), 0);
        EXPECT_EQ(editor.Commit(), AxisCommit::Refused);
        EXPECT_EQ(services.prompter.Texts(), QStringList{AXISEDIT_MSG_NOT_EDITABLE});
        if (c.image) {
            EXPECT_EQ(c.image->GetImage(), before);
        }
    }
    EXPECT_TRUE(pem.Writes().empty());
}

}  // namespace

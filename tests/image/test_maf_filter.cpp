// The MAF signal filtering patch in the image model: what an image holds of
// it, the writes that apply it (their order and their undoing are among the
// write sequences of test_code_changes.cpp), its parameters, and what a
// version upgrade leaves of it.

#include "base_image.h"
#include "device/comms.h"
#include "image/eprom_maf_filter.h"
#include "image_fixture.h"
#include "support/bytes.h"

#include <functional>

namespace {

const QByteArray kJump = QByteArray::fromHex("023A8000");
// The standard code at the hook of the built-in LH 2.3 images.
const QByteArray kStockHook = QByteArray::fromHex("C3E54795");

QByteArray Code() { return MafFilter_LoadCode(); }

// The base image with `area` at 0x3A80 and `hook` at 0x088B (empty: as built).
QByteArray Prepared(const QByteArray& area, const QByteArray& hook, const char* base = "QVL_D") {
    QByteArray b = Misc_LoadBaseImage(QString::fromLatin1(base));
    if (!area.isEmpty()) b.replace(MAFFILTER_AREA, area.size(), area);
    if (!hook.isEmpty()) b.replace(MAFFILTER_HOOK, hook.size(), hook);
    return b;
}

EPROM Image(const QByteArray& bytes) {
    EPROM e;
    e.LoadFromArray(bytes);
    return e;
}

// The patch as it stands after applying: the code with the default thresholds.
QByteArray AppliedArea() {
    QByteArray a = Code();
    a[3] = char(48);
    a[0x0C] = char(80);
    return a;
}

QByteArray With(QByteArray bytes, int32_t offset, uint8_t value) {
    bytes[offset] = static_cast<char>(value);
    return bytes;
}

TEST(MafFilterCode, IsTheBuiltInPatchOf96Bytes) {
    const QByteArray code = Code();
    ASSERT_EQ(code.size(), MAFFILTER_SIZE);
    // Its parameters as built in: thresholds 0x55 and 0x66, filter values 1.
    EXPECT_EQ(static_cast<uint8_t>(code[3]), 0x55);
    EXPECT_EQ(static_cast<uint8_t>(code[0x0C]), 0x66);
    for (int32_t a : MAFFILTER_FILTER_ADDR) EXPECT_EQ(code[a - MAFFILTER_AREA], 1);
    // Its last instruction jumps back behind the ECU's own filter.
    EXPECT_EQ(code.mid(0x5A, 3), QByteArray::fromHex("0208A9"));
}

struct StateCase {
    const char* name;
    std::function<QByteArray()> image;
    std::function<QByteArray()> code;
    MafFilterState state;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

const StateCase kStates[] = {
    {"Erased", [] { return Prepared({}, {}); }, Code, MafFilterState::Absent},
    {"Applied", [] { return Prepared(AppliedArea(), kJump); }, Code, MafFilterState::Present},
    {"AsBuiltInWithJump", [] { return Prepared(Code(), kJump); }, Code, MafFilterState::Present},
    // The five parameter bytes may hold anything.
    {"OwnParameters",
     [] {
         QByteArray a = AppliedArea();
         for (int32_t p : {0x03, 0x0C, 0x08, 0x11, 0x15}) a[p] = char(0xEE);
         return Prepared(a, kJump);
     },
     Code, MafFilterState::Present},
    // A version upgrade puts the standard code back at the hook.
    {"StandardCodeAtTheHook", [] { return Prepared(AppliedArea(), kStockHook); }, Code, MafFilterState::NotInUse},
    {"JumpWithoutItsNop", [] { return Prepared(AppliedArea(), QByteArray::fromHex("023A80FF")); }, Code,
     MafFilterState::NotInUse},
    // Anything else in the area is somebody else's code or data.
    {"OneByteAtTheEnd",
     [] {
         QByteArray a(MAFFILTER_SIZE, char(0xFF));
         a[MAFFILTER_SIZE - 1] = 0;
         return Prepared(a, {});
     },
     Code, MafFilterState::AreaInUse},
    {"OneByteAtTheStart", [] { return Prepared(QByteArray(1, char(0xE5)), {}); }, Code, MafFilterState::AreaInUse},
    {"OtherCodeWithTheJump", [] { return Prepared(With(AppliedArea(), 0x20, 0x00), kJump); }, Code,
     MafFilterState::AreaInUse},
    {"TheJumpIntoErasedArea", [] { return Prepared({}, kJump); }, Code, MafFilterState::Absent},
    // The patch code itself must be whole.
    {"NoCode", [] { return Prepared({}, {}); }, [] { return QByteArray(); }, MafFilterState::CodeMissing},
    {"ShortCode", [] { return Prepared({}, {}); }, [] { return Code().left(95); }, MafFilterState::CodeMissing},
    {"LongCode", [] { return Prepared({}, {}); }, [] { return Code() + '\0'; }, MafFilterState::CodeMissing},
    // Only an LH 2.3 image of the standard layout has the places of the patch.
    {"IgnitionImage", [] { return Misc_LoadBaseImage(QStringLiteral("EZK_D-S4")); }, Code,
     MafFilterState::NoLH23Image},
    {"EmptyImage", [] { return QByteArray(16384, char(0xFF)); }, Code, MafFilterState::NoLH23Image},
};

class MafFilterStates : public ImageTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(MafFilterStates, WhatTheImageHoldsOfThePatch) {
    const EPROM e = Image(GetParam().image());
    EXPECT_EQ(MafFilter_Check(&e, GetParam().code()), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Images, MafFilterStates, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

TEST_F(ImageTest, NoImageHoldsNoPatch) { EXPECT_EQ(MafFilter_Check(nullptr, Code()), MafFilterState::NoLH23Image); }

TEST_F(ImageTest, MafFilterAppliedToAnErasedAreaIsInUseWithTheDefaultThresholds) {
    EPROM e = LoadBaseEPROM("QVL_D");
    EPROM_static_SetLiveUpdate(true);
    ASSERT_TRUE(MafFilter_Apply(e, Code()));
    EXPECT_EQ(MafFilter_Check(&e, Code()), MafFilterState::Present);
    EXPECT_EQ(e.GetImage().mid(MAFFILTER_AREA, MAFFILTER_SIZE), AppliedArea());
    EXPECT_EQ(e.GetImage().mid(MAFFILTER_HOOK, 4), kJump);
    EXPECT_EQ(MafFilter_GetRpmCode(e, 0), 48);
    EXPECT_EQ(MafFilter_GetRpmCode(e, 1), 80);
    for (int32_t i = 0; i < MAFFILTER_FILTERS; ++i) EXPECT_EQ(MafFilter_GetFilter(e, i), 1);
    // The block first, then the jump with its opcode last: five writes.
    ASSERT_EQ(pem.Writes().size(), 5u);
    EXPECT_EQ(pem.Writes()[0], (PEMWrite{PEM_TARGET_FUEL, MAFFILTER_AREA, AppliedArea()}));
    EXPECT_EQ(pem.Writes()[4], (PEMWrite{PEM_TARGET_FUEL, MAFFILTER_HOOK, QByteArray(1, char(0x02))}));
}

TEST_F(ImageTest, MafFilterIsNotAppliedWhereItCannotGo) {
    const QByteArray erased = Prepared({}, {});
    struct Case {
        const char* name;
        QByteArray image;
        QByteArray code;
    };
    const Case cases[] = {
        {"empty code", erased, QByteArray()},
        {"short code", erased, Code().left(MAFFILTER_SIZE - 1)},
        {"patch in use", Prepared(AppliedArea(), kJump), Code()},
        {"other code in the area", Prepared(QByteArray(1, char(0)), {}), Code()},
        {"ignition image", Misc_LoadBaseImage(QStringLiteral("EZK_D-S4")), Code()},
    };
    EPROM_static_SetLiveUpdate(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EPROM e = Image(c.image);
        const QByteArray before = e.GetImage();
        pem.Clear();
        EXPECT_FALSE(MafFilter_Apply(e, c.code));
        EXPECT_EQ(e.GetImage(), before);
        EXPECT_TRUE(pem.Writes().empty());
        EXPECT_FALSE(e.HasBeenModified());
    }
}

TEST_F(ImageTest, MafFilterParametersAreWrittenOnlyIntoAPatchInUse) {
    EPROM_static_SetLiveUpdate(true);
    EPROM used = Image(Prepared(AppliedArea(), kJump));
    EXPECT_TRUE(MafFilter_SetRpmCode(used, Code(), 0, 60));
    EXPECT_TRUE(MafFilter_SetFilter(used, Code(), 2, 0));
    EXPECT_EQ(pem.Writes(), (std::vector<PEMWrite>{{PEM_TARGET_FUEL, 0x3A83, Bytes({60})},
                                                   {PEM_TARGET_FUEL, 0x3A95, Bytes({0})}}));
    EXPECT_EQ(MafFilter_GetRpmCode(used, 0), 60);
    EXPECT_EQ(MafFilter_GetFilter(used, 2), 0);
    // Out of range: nothing.
    pem.Clear();
    EXPECT_FALSE(MafFilter_SetFilter(used, Code(), 0, 11));
    EXPECT_FALSE(MafFilter_SetFilter(used, Code(), 3, 1));
    EXPECT_FALSE(MafFilter_SetRpmCode(used, Code(), 1, 256));
    EXPECT_FALSE(MafFilter_SetRpmCode(used, Code(), -1, 5));
    EXPECT_TRUE(pem.Writes().empty());
    // A write the running ECU does not confirm is reported and undone: the
    // image keeps the value the ECU has.
    pem.FailWrite(1);
    const QByteArray confirmed = used.GetImage();
    EXPECT_FALSE(MafFilter_SetFilter(used, Code(), 1, 4));
    EXPECT_EQ(used.GetImage(), confirmed);
    EXPECT_EQ(MafFilter_GetFilter(used, 1), 1);

    for (const QByteArray& bytes : {Prepared({}, {}), Prepared(AppliedArea(), kStockHook),
                                    Prepared(QByteArray(1, char(0)), {})}) {
        EPROM e = Image(bytes);
        const QByteArray before = e.GetImage();
        pem.Clear();
        EXPECT_FALSE(MafFilter_SetRpmCode(e, Code(), 0, 60));
        EXPECT_FALSE(MafFilter_SetFilter(e, Code(), 0, 3));
        EXPECT_EQ(e.GetImage(), before);
        EXPECT_TRUE(pem.Writes().empty());
    }
}

// The parameters given go into the block itself, written before the jump;
// one filter value out of range writes nothing at all.
TEST_F(ImageTest, MafFilterGoesInWithTheParametersGiven) {
    EPROM_static_SetLiveUpdate(true);
    const MafFilterParams defaults = MafFilter_DefaultParams(Code());
    EXPECT_EQ(defaults, (MafFilterParams{{1, 1, 1}, {48, 80}}));
    EPROM e = LoadBaseEPROM("QVL_D");
    const MafFilterParams params{{4, 0, 10}, {40, 200}};
    ASSERT_TRUE(MafFilter_Apply(e, Code(), params));
    EXPECT_EQ(MafFilter_Check(&e, Code()), MafFilterState::Present);
    EXPECT_EQ(MafFilter_GetParams(e), params);
    QByteArray area = With(With(With(Code(), 0x08, 4), 0x11, 0), 0x15, 10);
    area = With(With(area, 0x03, 40), 0x0C, 200);
    ASSERT_EQ(pem.Writes().size(), 5u);
    EXPECT_EQ(pem.Writes()[0], (PEMWrite{PEM_TARGET_FUEL, MAFFILTER_AREA, area}));
    EXPECT_EQ(pem.Writes()[4].address, MAFFILTER_HOOK);

    EPROM out = LoadBaseEPROM("QVL_D");
    const QByteArray before = out.GetImage();
    pem.Clear();
    EXPECT_FALSE(MafFilter_Apply(out, Code(), MafFilterParams{{1, 11, 1}, {48, 80}}));
    EXPECT_EQ(out.GetImage(), before);
    EXPECT_TRUE(pem.Writes().empty());

    // A patch out of use takes the parameters that differ, then the jump.
    EPROM unused = Image(Prepared(AppliedArea(), kStockHook));
    pem.Clear();
    ASSERT_TRUE(MafFilter_Apply(unused, Code(), MafFilterParams{{1, 3, 1}, {48, 80}}));
    EXPECT_EQ(MafFilter_GetFilter(unused, 1), 3);
    ASSERT_EQ(pem.Writes().size(), 5u);
    EXPECT_EQ(pem.Writes()[0], (PEMWrite{PEM_TARGET_FUEL, 0x3A91, Bytes({3})}));
    EXPECT_EQ(pem.Writes()[4], (PEMWrite{PEM_TARGET_FUEL, MAFFILTER_HOOK, QByteArray(1, char(0x02))}));
}

// An upgrade copies the standard program over the hook and keeps the area:
// the patch is then found not in use, and applying it again puts back only
// the jump, with the user's parameters.
TEST_F(ImageTest, AfterAVersionUpgradeThePatchIsFoundNotInUseAndGoesBackWithItsParameters) {
    QByteArray area = AppliedArea();
    area[3] = char(60);
    area[0x15] = char(4);
    QByteArray old = Prepared(area, kJump);
    old[0x3FEF] = char(7);  // the revision of an earlier release
    EPROM e = Image(old);
    ASSERT_EQ(MafFilter_Check(&e, Code()), MafFilterState::Present);
    ASSERT_EQ(e.CheckRevision(), EPROM::RevisionCheck::Older);

    ASSERT_EQ(e.UpgradeFromBaseImage(), QString());
    EXPECT_EQ(e.GetImage().mid(MAFFILTER_HOOK, 4), kStockHook);
    EXPECT_EQ(e.GetImage().mid(MAFFILTER_AREA, MAFFILTER_SIZE), area);
    EXPECT_EQ(MafFilter_Check(&e, Code()), MafFilterState::NotInUse);

    EPROM_static_SetLiveUpdate(true);
    ASSERT_TRUE(MafFilter_Apply(e, Code()));
    EXPECT_EQ(MafFilter_Check(&e, Code()), MafFilterState::Present);
    EXPECT_EQ(e.GetImage().mid(MAFFILTER_AREA, MAFFILTER_SIZE), area);
    ASSERT_EQ(pem.Writes().size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(pem.Writes()[k].address, MAFFILTER_HOOK + 3 - static_cast<int32_t>(k));
}

}  // namespace

// Identification, identity getters and the per-variant tables.

#include "image_fixture.h"

#include <functional>
#include <set>

namespace {

// One row of the identification table: the marks to write and the identity expected from them. An
// unrecognised image is expected to give 0 for variant, ECU type and function, yet still creator
// 1, and an empty name.
struct IdentityCase {
    const char* what;
    // Writes the marks into a fresh builder, so a row that writes nothing stands for a blank
    // image.
    std::function<void(ImageBuilder&)> build;
    int16_t variant;
    int16_t ecuType;
    int16_t creator;
    int16_t function;
    const char* name;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the same namespace
// as IdentityCase. A failing row is then reported by its description rather than as a dump of the
// struct's bytes.
void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.what; }

class Identification : public ImageTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(Identification, MarkerCombinationGivesVariantAndIdentity) {
    const IdentityCase& c = GetParam();
    ImageBuilder b;
    c.build(b);
    const EPROM e = Loaded(b);
    EXPECT_EQ(e.GetImageVariant(), c.variant);
    EXPECT_EQ(e.GetECUType(), c.ecuType);
    EXPECT_EQ(e.GetCreator(), c.creator);
    EXPECT_EQ(e.GetECUFunction(), c.function);
    EXPECT_EQ(e.GetName(), QString::fromLatin1(c.name));
    // Size and offset are the same for all rows, even unrecognised ones: without a known smaller
    // variant the image counts as 16 kB starting at 0.
    EXPECT_EQ(e.GetImageSize(), 16384);
    EXPECT_EQ(e.GetPEMOffset(), 0);
    // The expected byte order follows from the creator alone. In the table only the rows where the
    // maker's mark is found carry creator 2.
    EXPECT_EQ(e.GetByteOrder(), c.creator == IMAGECREATOR_STOCK);
}

const char* const LH23_NAME = "K40 LH S4/GT/GTS";
const char* const EZK_NAME = "K40 EZK S4/GT/GTS";

// Rows with several marks pin the precedence: EZK marks win over LH 2.3, and the maker's mark wins
// over both. That mark is matched in any letter case but must lie wholly within 0x3F00 to 0x3F7F.
// Its five characters placed at 0x3F7B end at 0x3F7F and count; placed at 0x3F7C they end at
// 0x3F80, so the LH 2.3 mark decides and the variant is 3. Test names use the row index because
// GoogleTest names allow no spaces or punctuation, which the descriptions contain.
INSTANTIATE_TEST_SUITE_P(
    Markers, Identification,
    ::testing::Values(
        IdentityCase{"blank", [](ImageBuilder&) {}, 0, 0, 1, 0, ""},
        IdentityCase{"LH 2.3", [](ImageBuilder& b) { b.LH23(); }, 3, 1, 1, 1, LH23_NAME},
        IdentityCase{"LH 2.3 quoted QD", [](ImageBuilder& b) { b.Bytes(0x3FF0, {0x22, 'Q', 'D', 0x93, 0x22}); }, 3, 1,
                     1, 1, LH23_NAME},
        IdentityCase{"LH 2.3 needs exact case", [](ImageBuilder& b) { b.Text(0x3FF0, "qvl-d"); }, 0, 0, 1, 0, ""},
        IdentityCase{"LH Type A", [](ImageBuilder& b) { b.LHTypeA(); }, 1, 1, 1, 1,
                     "K40 LH S4/GT/GTS Harrowdale Type A"},
        IdentityCase{"QVL followed by other bytes", [](ImageBuilder& b) { b.Text(0x3FF0, "QVL").Bytes(0x3FF3, {0, 0}); },
                     0, 0, 1, 0, ""},
        IdentityCase{"EZK", [](ImageBuilder& b) { b.EZK(); }, 5, 2, 1, 2, EZK_NAME},
        IdentityCase{"EZK Type A", [](ImageBuilder& b) { b.EZKTypeA(); }, 4, 2, 1, 2,
                     "K40 EZK S4/GT/GTS Harrowdale Type A"},
        IdentityCase{"LH 2.3 and EZK Type A: the later test wins", [](ImageBuilder& b) { b.LH23().EZKTypeA(); }, 4, 2,
                     1, 2, "K40 EZK S4/GT/GTS Harrowdale Type A"},
        IdentityCase{"LH 2.3 and EZK marks", [](ImageBuilder& b) { b.LH23().EZK(); }, 5, 2, 1, 2, EZK_NAME},
        IdentityCase{"maker's mark overrides everything", [](ImageBuilder& b) { b.LH23().EZKTypeA().DebugMark(); }, 2,
                     1, 2, 1, "K40 LH S4/GT/GTS Harrowdale Type C"},
        IdentityCase{"maker's mark in small letters at the last place",
                     [](ImageBuilder& b) { b.Text(0x3F7B, "qvl-c"); }, 2, 1, 2, 1,
                     "K40 LH S4/GT/GTS Harrowdale Type C"},
        IdentityCase{"maker's mark in mixed case", [](ImageBuilder& b) { b.EZK().Text(0x3F40, "Qvl-C"); }, 2, 1, 2, 1,
                     "K40 LH S4/GT/GTS Harrowdale Type C"},
        IdentityCase{"maker's mark reaching past 0x3F7F", [](ImageBuilder& b) { b.LH23().Text(0x3F7C, "QVL-C"); }, 3,
                     1, 1, 1, LH23_NAME},
        IdentityCase{"maker's mark below 0x3F00", [](ImageBuilder& b) { b.Text(0x3EFF, "QVL-C"); }, 0, 0, 1, 0, ""}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(ImageTest, ANewImageIsBlankAndUnrecognised) {
    const EPROM e;
    EXPECT_TRUE(e.IsEmptyImage());
    EXPECT_EQ(e.GetImage().size(), 16384);
    EXPECT_EQ(e.GetImageVariant(), 0);
    EXPECT_EQ(e.GetECUType(), 0);
    EXPECT_EQ(e.GetFileName(), QString());
    EXPECT_EQ(e.GetFileFormat(), 0);
    EXPECT_FALSE(e.HasBeenModified());
    EXPECT_EQ(e.GetEPROMAddress(103), 0);
}

// Marks are looked up at absolute addresses, not relative to the end of the buffer: 0x0FF0 in a 4
// kB image corresponds to 0x3FF0 less 0x3000, and is still not recognised.
TEST_F(ImageTest, ShortImagesAreReadAsErasedBeyondTheirEnd) {
    // A 4 kB image lacks the marks at 0x3Fxx: unrecognised, with the 16 kB identity.
    const EPROM small = Loaded(ImageBuilder(4096).Text(0x0FF0, "QVL-D"));
    EXPECT_EQ(small.GetImageVariant(), 0);
    EXPECT_EQ(small.GetImageSize(), 16384);
    EXPECT_EQ(small.GetPEMOffset(), 0);
    // The buffer keeps its loaded length, while GetImageSize() reports the size belonging to the
    // variant, so the two may differ.
    EXPECT_EQ(small.GetImage().size(), 4096);

    const EPROM none = Loaded(ImageBuilder(0));
    EXPECT_TRUE(none.IsEmptyImage());
    EXPECT_EQ(none.GetImageVariant(), 0);
    // Blank means erased, not zero: a single 0 byte is enough to make the image non-empty.
    EXPECT_FALSE(Loaded(ImageBuilder(1).Byte(0, 0)).IsEmptyImage());
}

// LH 2.3 reads its revision at 0x3FEF and EZK at 0x3FE5. The first two checks put a 3 in the other
// variant's place, so reading the wrong byte shows up. The Type A variants give 0 whatever those
// bytes hold.
TEST_F(ImageTest, RevisionComesFromTheVariantsByte) {
    EXPECT_EQ(Loaded(ImageBuilder().LH23().Byte(0x3FEF, 8).Byte(0x3FE5, 3)).GetRevision(), 8);
    EXPECT_EQ(Loaded(ImageBuilder().EZK().Byte(0x3FE5, 9).Byte(0x3FEF, 3)).GetRevision(), 9);
    EXPECT_EQ(Loaded(ImageBuilder().EZKTypeA().Byte(0x3FE5, 9)).GetRevision(), 0);
    EXPECT_EQ(Loaded(ImageBuilder().LHTypeA().Byte(0x3FEF, 9)).GetRevision(), 0);
    EXPECT_EQ(Forced(IMAGEVARIANT_LH22_EURO, ImageBuilder(4096).Byte(0x0FDB, 4)).GetRevision(), 4);
    // The EZF revision byte lies beyond a 1 kB buffer: it reads as erased.
    EXPECT_EQ(Forced(IMAGEVARIANT_EZF, ImageBuilder(1024)).GetRevision(), 0xFF);
}

// Size and PEM offset add up to 0x4000, so a small image sits at the top of the 16 kB range:
// 0x1000 + 0x3000 for LH 2.2 and 0x0800 + 0x3800 for EZF. These images carry no marks, so the
// variant is handed to Forced().
TEST_F(ImageTest, ForcedSmallVariantsTakeTheirSizeAndPEMOffset) {
    const EPROM lh22 = Forced(IMAGEVARIANT_LH22_USA, ImageBuilder(4096));
    EXPECT_EQ(lh22.GetImageSize(), 4096);
    EXPECT_EQ(lh22.GetPEMOffset(), 0x3000);
    EXPECT_EQ(lh22.GetECUType(), ECUTYPE_LH22);
    EXPECT_EQ(lh22.GetECUFunction(), ECUFUNCTION_FUEL);
    EXPECT_EQ(lh22.GetName(), "K40 LH '85 - '86 32-valve USA");
    const EPROM ezf = Forced(IMAGEVARIANT_EZF, ImageBuilder(2048));
    EXPECT_EQ(ezf.GetImageSize(), 2048);
    EXPECT_EQ(ezf.GetPEMOffset(), 0x3800);
    EXPECT_EQ(ezf.GetECUFunction(), ECUFUNCTION_IGNITION);
    EXPECT_EQ(ezf.GetName(), "K40 EZF");
}

// The expected string is empty where no MAF type can be decoded.
struct MafCase {
    std::function<void(ImageBuilder&)> build;
    const char* mafType;
};

class MafType : public ImageTest, public ::testing::WithParamInterface<MafCase> {};

TEST_P(MafType, DecodedFromTheCodingByteAndTheLoadMap) {
    ImageBuilder b;
    GetParam().build(b);
    EXPECT_EQ(Loaded(b).LH23EZK_GetMAFType(), QString::fromLatin1(GetParam().mafType));
}

// The LH 2.3 rows fit a choice by the top three bits of 0x3FF6: 0x63 is 011 00011 and gives TPS,
// 0x1F is 000 11111 and gives MAP, while 001 and 010 give nothing. For 0xE0 the word at 0x331E
// decides between the standard and the range type. EZK images use the value at 0x3FEB instead. The
// last row sets both bytes without any marks: an unrecognised image yields no type.
INSTANTIATE_TEST_SUITE_P(
    Images, MafType,
    ::testing::Values(MafCase{[](ImageBuilder& b) { b.LH23().Byte(0x3FF6, 0x63); }, "TPS"},
                      MafCase{[](ImageBuilder& b) { b.LH23().Byte(0x3FF6, 0x1F); }, "MAP"},
                      MafCase{[](ImageBuilder& b) { b.LH23().Byte(0x3FF6, 0x20); }, ""},
                      MafCase{[](ImageBuilder& b) { b.LH23().Byte(0x3FF6, 0x40); }, ""},
                      MafCase{[](ImageBuilder& b) { b.LH23().Byte(0x3FF6, 0xE0).Word(0x331E, 0x0100); }, "Standard MAF"},
                      MafCase{[](ImageBuilder& b) { b.LH23().Byte(0x3FF6, 0xE0).Word(0x331E, 0); }, "RangeMAF"},
                      MafCase{[](ImageBuilder& b) { b.EZK().Byte(0x3FEB, 1); }, "RangeMAF"},
                      MafCase{[](ImageBuilder& b) { b.EZK().Byte(0x3FEB, 2); }, "TPS"},
                      MafCase{[](ImageBuilder& b) { b.EZK().Byte(0x3FEB, 3); }, "MAP"},
                      MafCase{[](ImageBuilder& b) { b.EZK().Byte(0x3FEB, 0); }, "Standard MAF"},
                      MafCase{[](ImageBuilder& b) { b.EZK(); }, "Standard MAF"},
                      MafCase{[](ImageBuilder& b) { b.Byte(0x3FF6, 0x60).Byte(0x3FEB, 2); }, ""}));

// Erased bytes at either end of the name are dropped, while one between characters becomes a
// space: S, 0xFF, 4, 0xFF, 0xFF reads as "S 4". The longest rows fill 0x3FE6 to 0x3FEA, stopping
// just before the MAF coding byte at 0x3FEB.
TEST_F(ImageTest, BaseMapsNameOfEZKImagesOnly) {
    EXPECT_EQ(Loaded(ImageBuilder().EZK().Text(0x3FE6, "D1")).GetBaseMapsName(), "D1");
    EXPECT_EQ(Loaded(ImageBuilder().EZK().Bytes(0x3FE6, {0xFF, 'G', 'T', 'S', 0xFF})).GetBaseMapsName(), "GTS");
    EXPECT_EQ(Loaded(ImageBuilder().EZK().Bytes(0x3FE6, {'S', 0xFF, '4', 0xFF, 0xFF})).GetBaseMapsName(), "S 4");
    EXPECT_EQ(Loaded(ImageBuilder().LH23().Text(0x3FE6, "GT")).GetBaseMapsName(), "");
}

// ---------------------------------------------------------------- tables

TEST_F(ImageTest, AddressTablesPerVariant) {
    // An address of 0 means that the variant has no entry for the id. EPROM address ids are not
    // shared between these two layouts, but variable ids are: variable 3 is 0xF73C in LH 2.3 and
    // 0x007B in EZK.
    const EPROM lh = Loaded(ImageBuilder().LH23());
    const EPROM ezk = Loaded(ImageBuilder().EZK());
    EXPECT_EQ(lh.GetEPROMAddress(103), 0x3300);
    EXPECT_EQ(ezk.GetEPROMAddress(103), 0);
    EXPECT_EQ(ezk.GetEPROMAddress(154), 0x0781);
    EXPECT_EQ(lh.GetEPROMAddress(160), 0x3108);
    EXPECT_EQ(lh.GetVariableAddress(3), 0xF73C);
    EXPECT_EQ(ezk.GetVariableAddress(3), 0x007B);
    EXPECT_EQ(ezk.GetVariableAddress(9), 0);
    EXPECT_EQ(lh.GetVariableAddress(20), 0xF781);
    EXPECT_EQ(Forced(IMAGEVARIANT_LH22_EURO, ImageBuilder(4096)).GetEPROMAddress(129), 0x0900);
    EXPECT_EQ(Forced(IMAGEVARIANT_EZF, ImageBuilder(2048)).GetEPROMAddress(144), 0x0662);
    // Ids outside the tables must give 0 instead of indexing past them. Id 160 is still valid
    // above, so 161 probes the first one beyond; variable ids 20 and 21 do the same.
    for (int16_t id : {int16_t(0), int16_t(-1), int16_t(161), int16_t(32767)}) EXPECT_EQ(lh.GetEPROMAddress(id), 0);
    for (int16_t id : {int16_t(0), int16_t(21)}) EXPECT_EQ(lh.GetVariableAddress(id), 0);
    for (int16_t id : {int16_t(0), int16_t(17)}) EXPECT_EQ(ezk.GetBitVariableNumber(id), 0);
}

TEST_F(ImageTest, EachIdBelongsToOneLayoutAndIds64To99AreUnused) {
    const EPROM images[] = {Loaded(ImageBuilder().LH23()), Loaded(ImageBuilder().EZK()),
                            Forced(IMAGEVARIANT_LH22_USA, ImageBuilder(4096)),
                            Forced(IMAGEVARIANT_EZF, ImageBuilder(2048))};
    // In the order of the images above. The counts add up to 124, as many as there are ids in 1 to
    // 63 and 100 to 160, so together with the check for overlaps no id in those ranges is left
    // over. Adding or removing a table entry means changing the count here.
    const int expectedCounts[] = {52, 29, 21, 22};
    for (size_t k = 0; k < std::size(images); ++k) {
        int count = 0;
        for (int16_t id = 1; id <= EPROM_ADDRESS_IDS; ++id) {
            if (images[k].GetEPROMAddress(id) == 0) continue;
            ++count;
            EXPECT_FALSE(id >= 64 && id <= 99) << id;
            for (size_t other = 0; other < std::size(images); ++other)
                if (other != k) {
                    EXPECT_EQ(images[other].GetEPROMAddress(id), 0) << "id " << id;
                }
        }
        EXPECT_EQ(count, expectedCounts[k]) << "layout " << k;
    }
}

TEST_F(ImageTest, BitVariableAddressAndMask) {
    struct Case {
        int16_t variant;
        int16_t id;
        uint8_t byte;
        uint8_t mask;
    };
    // The pair 0x20 and 0x01 is also what a lookup without a table entry gives, as the variant 1
    // row shows: its bit number is 0. Such a row therefore cannot tell a missing entry from bit
    // number 0.
    const Case cases[] = {{3, 1, 0x25, 0x04}, {3, 3, 0x2D, 0x40}, {3, 6, 0x20, 0x01}, {5, 1, 0x22, 0x04},
                          {5, 15, 0x20, 0x01}, {5, 13, 0x26, 0x20}, {1, 1, 0x20, 0x01}, {4, 16, 0x20, 0x01},
                          {3, 17, 0x20, 0x01}};
    for (const Case& c : cases) {
        ImageBuilder b;
        if (c.variant == 3) b.LH23();
        if (c.variant == 5) b.EZK();
        if (c.variant == 1) b.LHTypeA();
        if (c.variant == 4) b.EZKTypeA();
        const EPROM e = Loaded(b);
        // A row whose variant has no builder branch above would load a blank image; this stops the
        // test before the wrong tables are compared.
        ASSERT_EQ(e.GetImageVariant(), c.variant);
        // No row expects a mask of 0, so a call that left the outputs unset would fail.
        uint8_t byte = 0, mask = 0;
        e.GetBitVariableAddress(c.id, byte, mask);
        EXPECT_EQ(byte, c.byte) << c.variant << "/" << c.id;
        EXPECT_EQ(mask, c.mask) << c.variant << "/" << c.id;
    }
}

// Covers variants 1, 4, 2 and 0. ASSERT ends the test at the first wrong id, rather than reporting
// a long run of failures.
TEST_F(ImageTest, ImagesWithoutTablesLookUpNothing) {
    for (const ImageBuilder& b : {ImageBuilder().LHTypeA(), ImageBuilder().EZKTypeA(), ImageBuilder().DebugMark(),
                                  ImageBuilder()}) {
        const EPROM e = Loaded(b);
        for (int16_t id = 1; id <= EPROM_ADDRESS_IDS; ++id) ASSERT_EQ(e.GetEPROMAddress(id), 0);
        for (int16_t id = 1; id <= EPROM_VARIABLE_IDS; ++id) ASSERT_EQ(e.GetVariableAddress(id), 0);
        for (int16_t id = 1; id <= EPROM_BITVARIABLE_IDS; ++id) ASSERT_EQ(e.GetBitVariableNumber(id), 0);
    }
}

// Loads three variants into the same object, since entries or patches left over from an earlier
// load would not show in a fresh one. Id 103 must fall from 0x3300 back to 0 once the EZK image is
// in.
TEST_F(ImageTest, ReloadingAnObjectLeavesNoTablesOfItsFormerVariant) {
    EPROM e = Loaded(ImageBuilder().LH23());
    ASSERT_EQ(e.GetEPROMAddress(103), 0x3300);
    e.LoadFromArray(ImageBuilder().EZK().Bytes());
    EXPECT_EQ(e.GetEPROMAddress(103), 0);
    EXPECT_EQ(e.GetVariableAddress(9), 0);
    EXPECT_EQ(e.GetEPROMAddress(154), 0x0781);
    // The LH patch sites are not touched in an EZK image.
    EXPECT_EQ(e.ReadByte(0x30AE), 0xFF);
    // Variant 2 has no tables, so id 154, which was 0x0781 a moment ago, must be cleared and not
    // merely left unreplaced.
    e.LoadFromArray(ImageBuilder().DebugMark().Bytes());
    EXPECT_EQ(e.GetEPROMAddress(154), 0);
    EXPECT_EQ(e.ReadByte(0x04B7), 0xFF);
}

}  // namespace

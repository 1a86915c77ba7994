// Version upgrade: which revision is current for each kind of image, which
// base image upgrades it, and what an upgrade copies, keeps and re-lays out.

#include "image_fixture.h"
#include "shared/misc_resources.h"
#include "support/built_in.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t LH_REVISION = 0x3FEF;
constexpr int32_t EZK_REVISION = 0x3FE5;

struct Kind {
    const char* label;
    int16_t ecuType;
    const char* mafType;
    int16_t current;
    const char* base;    // the base image that upgrades this kind
    const char* sample;  // a built-in image of this kind to make an old image from
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.label; }

const Kind KINDS[] = {
    {"LH standard MAF", ECUTYPE_LH23, "Standard MAF", 8, "QVL_D", "QVL_D"},
    {"LH RangeMAF", ECUTYPE_LH23, "RangeMAF", 8, "QVL_D-RANGEMAF", "QVL_D-RANGEMAF"},
    {"LH TPS", ECUTYPE_LH23, "TPS", 9, "QVL_D-TPS-GT", "QVL_D-TPS-ITB"},
    {"LH MAP", ECUTYPE_LH23, "MAP", 10, "QVL_D-MAP", "QVL_D-MAP"},
    {"EZK standard MAF", ECUTYPE_EZK, "Standard MAF", 9, "EZK_D-S4", "EZK_D-GTS"},
    {"EZK RangeMAF", ECUTYPE_EZK, "RangeMAF", 9, "EZK_D-S4-RANGEMAF", "EZK_D-GT-RANGEMAF"},
    {"EZK TPS", ECUTYPE_EZK, "TPS", 10, "EZK_D-TPS-GT", "EZK_D-TPS-GT"},
    {"EZK MAP", ECUTYPE_EZK, "MAP", 11, "EZK_D-MAP", "EZK_D-MAP"},
};

// The ready base image, as File > New and the upgrade load it.
QByteArray Ready(const char* name) { return Misc_LoadBaseImage(QString::fromLatin1(name)); }

// The image as stored, before loading adds the cylinder-trim code to EZK images.
EPROM FromBytes(const QByteArray& bytes) {
    EPROM e;
    e.LoadFromArray(bytes);
    return e;
}

void Set(QByteArray& bytes, int32_t addr, int32_t value) { bytes[addr] = static_cast<char>(value); }

struct Range {
    int32_t first, last;
    bool Holds(int32_t a) const { return a >= first && a <= last; }
};

// What an upgrade takes from the base image; everything else is the user's.
const std::vector<Range> LH_FROM_BASE = {{0x0000, 0x2FFF}, {0x307D, 0x307D}, {0x3084, 0x3085}, {0x3180, 0x31FF},
                                         {0x3254, 0x3257}, {0x3B00, 0x3B29}, {0x3BD0, 0x3FF4}, {0x3FF7, 0x3FFF}};
const std::vector<Range> EZK_FROM_BASE = {{0x0000, 0x0FFF}, {0x1C00, 0x3DFF}, {0x3E8B, 0x3FE5}, {0x3FEB, 0x3FFF},
                                          {0x12C0, 0x12CF}, {0x16C0, 0x16CF}, {0x1AC0, 0x1ACF}};
// EZK parameters that live inside the code and stay the user's.
const std::vector<int32_t> EZK_PROTECTED = {0x3F4C, 0x0B73, 0x0B78, 0x0B8D, 0x0BFB};

bool FromBase(int16_t ecuType, int32_t a) {
    if (ecuType == ECUTYPE_EZK && std::find(EZK_PROTECTED.begin(), EZK_PROTECTED.end(), a) != EZK_PROTECTED.end())
        return false;
    const auto& ranges = ecuType == ECUTYPE_LH23 ? LH_FROM_BASE : EZK_FROM_BASE;
    return std::any_of(ranges.begin(), ranges.end(), [a](const Range& r) { return r.Holds(a); });
}

class UpgradeTable : public ImageTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(UpgradeTable, CurrentRevisionAndBaseImageOfEachKind) {
    const Kind& k = GetParam();
    const QString maf = QString::fromLatin1(k.mafType);
    EXPECT_EQ(EPROM::CurrentRevision(k.ecuType, maf), k.current);
    EXPECT_EQ(EPROM::UpgradeBaseImageName(k.ecuType, maf), QString::fromLatin1(k.base));

    // The sample is current; one below is older, one above newer.
    const int32_t revisionAt = k.ecuType == ECUTYPE_LH23 ? LH_REVISION : EZK_REVISION;
    EPROM e = FromBytes(Ready(k.sample));
    ASSERT_EQ(e.LH23EZK_GetMAFType(), maf);
    EXPECT_EQ(e.GetCurrentRevision(), k.current);
    EXPECT_EQ(e.CheckRevision(), EPROM::RevisionCheck::Current);
    EXPECT_EQ(e.GetUpgradeBaseImageName(), QString::fromLatin1(k.base));
    e.WriteByte(revisionAt, static_cast<uint8_t>(k.current - 1));
    EXPECT_EQ(e.CheckRevision(), EPROM::RevisionCheck::Older);
    e.WriteByte(revisionAt, static_cast<uint8_t>(k.current + 1));
    EXPECT_EQ(e.CheckRevision(), EPROM::RevisionCheck::Newer);
}

// An old image: older code around the user's own calibration. The upgrade
// brings the base's code, revision and load scaling and keeps everything else
// byte for byte, without sending anything to a PEM.
TEST_P(UpgradeTable, UpgradeTakesTheCodeOfTheMatchingBaseAndKeepsTheCalibration) {
    const Kind& k = GetParam();
    const bool ezk = k.ecuType == ECUTYPE_EZK;
    // EZK code one below current only lacks the cylinder trim; two below is old code.
    QByteArray bytes = ezk ? BuiltInResource(k.sample) : Ready(k.sample);
    Set(bytes, ezk ? EZK_REVISION : LH_REVISION, k.current - 2);
    for (int32_t a = 0x0100; a < 0x0200; ++a) Set(bytes, a, 0x00);  // the old program
    if (ezk) {
        Set(bytes, 0x1005, 100);                       // an ignition map cell
        Set(bytes, 0x1190, 0x55);                      // a compensation table
        for (int32_t a : EZK_PROTECTED) Set(bytes, a, 0x21);
        Set(bytes, 0x3E10, 0x42);                      // knock data
    } else {
        Set(bytes, 0x3500, 140);                       // a fuel map cell
        Set(bytes, 0x3052, 9);                         // a scalar among 0x3000..0x307C
        Set(bytes, 0x3FF5, 50);                        // fuel restore speed
        Set(bytes, 0x3A00, 0x30);                      // idle-speed table
    }
    EPROM old = FromBytes(bytes);
    const QByteArray before = old.GetImage();
    ASSERT_EQ(old.CheckRevision(), EPROM::RevisionCheck::Older);
    const EPROM base = FromBytes(Ready(k.base));

    EPROM_static_SetLiveUpdate(true);
    EXPECT_EQ(old.UpgradeFromBaseImage(), QString());

    EXPECT_TRUE(pem.Writes().empty());
    EXPECT_EQ(EPROMTestAccess::SavedCopy(old), before);
    EXPECT_TRUE(old.HasBeenModified());
    EXPECT_EQ(old.GetRevision(), k.current);
    EXPECT_EQ(old.CheckRevision(), EPROM::RevisionCheck::Current);
    EXPECT_EQ(old.LH23EZK_GetMAFType(), QString::fromLatin1(k.mafType));
    EXPECT_EQ(old.GetImageVariant(), ezk ? IMAGEVARIANT_EZK : IMAGEVARIANT_LH23);
    int differences = 0;
    for (int32_t a = 0; a < 16384 && differences < 5; ++a) {
        const uint8_t want = FromBase(k.ecuType, a) ? base.ReadByte(a) : static_cast<uint8_t>(before[a]);
        if (old.ReadByte(a) != want) {
            ADD_FAILURE() << "byte 0x" << std::hex << a << " is " << int(old.ReadByte(a)) << ", want " << int(want);
            ++differences;
        }
    }
    if (ezk) {
        EXPECT_EQ(old.GetBaseMapsName(), FromBytes(bytes).GetBaseMapsName());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpgradeTable, ::testing::ValuesIn(KINDS),
                         [](const ::testing::TestParamInfo<Kind>& info) { return "kind" + std::to_string(info.index); });

TEST_F(ImageTest, KindsWithoutACurrentRevisionAreNotChecked) {
    for (int16_t type : {ECUTYPE_NONE, ECUTYPE_LH22, ECUTYPE_EZF}) {
        EXPECT_EQ(EPROM::CurrentRevision(type, QStringLiteral("Standard MAF")), 0) << type;
        EXPECT_EQ(EPROM::UpgradeBaseImageName(type, QStringLiteral("Standard MAF")), QString()) << type;
    }
    // An LH 2.3 coding byte that names no sensor gives an empty MAF type.
    EXPECT_EQ(EPROM::CurrentRevision(ECUTYPE_LH23, QString()), 0);
    EXPECT_EQ(EPROM::UpgradeBaseImageName(ECUTYPE_EZK, QString()), QString());
    const EPROM lh = Loaded(ImageBuilder().LH23().Byte(0x3FF6, 0x20).Byte(LH_REVISION, 1));
    EXPECT_EQ(lh.CheckRevision(), EPROM::RevisionCheck::None);
    EXPECT_EQ(EPROM().CheckRevision(), EPROM::RevisionCheck::None);
}

// EZK code one revision below current gets the cylinder-trim code and nothing else.
TEST_F(ImageTest, EZKCodeOneBelowCurrentOnlyGetsTheCylinderTrim) {
    for (const char* name : {"EZK_D-GT", "EZK_D-GTS-RANGEMAF", "EZK_D-TPS-GT", "EZK_D-MAP"}) {
        SCOPED_TRACE(name);
        QByteArray bytes = BuiltInResource(name);
        Set(bytes, 0x2000, 0x00);  // code that a full upgrade would replace
        EPROM e = FromBytes(bytes);
        const QByteArray before = e.GetImage();
        const int16_t revision = e.GetRevision();
        ASSERT_EQ(e.CheckRevision(), EPROM::RevisionCheck::Older);
        EXPECT_EQ(e.UpgradeFromBaseImage(), QString());
        EXPECT_EQ(e.GetRevision(), revision + 1);
        EXPECT_EQ(e.CheckRevision(), EPROM::RevisionCheck::Current);
        EXPECT_EQ(e.GetImage().mid(0x0C2C, 3), QByteArray("\x02\x07\x89", 3));
        EXPECT_EQ(e.GetImage().mid(0x0780, 9), QByteArray(9, '\0'));
        for (int32_t a = 0; a < 16384; ++a) {
            const bool patched = (a >= 0x0780 && a <= 0x07DC) || (a >= 0x0C2C && a <= 0x0C2E) || a == EZK_REVISION;
            if (!patched && e.ReadByte(a) != static_cast<uint8_t>(before[a])) {
                ADD_FAILURE() << "byte 0x" << std::hex << a << " changed";
                break;
            }
        }
    }
    // Standard MAF code of revision 7 is old code: the full upgrade replaces it.
    QByteArray bytes = BuiltInResource("EZK_D-S4");
    Set(bytes, EZK_REVISION, 7);
    Set(bytes, 0x2000, 0x00);
    EPROM e = FromBytes(bytes);
    EXPECT_EQ(e.UpgradeFromBaseImage(), QString());
    EXPECT_EQ(e.ReadByte(0x2000), FromBytes(Ready("EZK_D-S4")).ReadByte(0x2000));
    EXPECT_EQ(e.GetRevision(), 9);
}

// An old EZK image with every cell of its three main maps holding its row number.
QByteArray EZKWithRowNumbers(const char* name, int32_t revision) {
    QByteArray bytes = BuiltInResource(name);
    Set(bytes, EZK_REVISION, revision);
    for (int32_t map : {0x1000, 0x1400, 0x1800})
        for (int32_t a = 0; a < 256; ++a) Set(bytes, map + a, a / 16);
    return bytes;
}

std::vector<int32_t> Rows(const EPROM& e, int32_t map) {
    std::vector<int32_t> rows;
    for (int32_t row = 0; row < 16; ++row) {
        for (int32_t col = 1; col < 16; ++col)
            EXPECT_EQ(e.ReadByte(map + 16 * row + col), e.ReadByte(map + 16 * row)) << "row " << row;
        rows.push_back(e.ReadByte(map + 16 * row));
    }
    return rows;
}

const std::vector<int32_t> AS_STORED = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const std::vector<int32_t> RELAID = {0, 2, 4, 6, 8, 10, 12, 14, 15, 15, 15, 15, 15, 15, 15, 15};

TEST_F(ImageTest, OldRangeMAFIgnitionMapsAreReLaidOutForTheHalvedLoadScale) {
    // Below revision 7 a RangeMAF image's maps follow the full load scale.
    EPROM rangeMAF = FromBytes(EZKWithRowNumbers("EZK_D-S4-RANGEMAF", 5));
    EXPECT_EQ(rangeMAF.UpgradeFromBaseImage(), QString());
    for (int32_t map : {0x1000, 0x1400, 0x1800}) EXPECT_EQ(Rows(rangeMAF, map), RELAID) << map;
    EXPECT_EQ(rangeMAF.LH23EZK_GetMAFType(), QStringLiteral("RangeMAF"));

    // A standard-MAF base leaves the maps alone, and so does revision 7.
    EPROM standard = FromBytes(EZKWithRowNumbers("EZK_D-S4", 5));
    EXPECT_EQ(standard.UpgradeFromBaseImage(), QString());
    EXPECT_EQ(Rows(standard, 0x1000), AS_STORED);
    EPROM seven = FromBytes(EZKWithRowNumbers("EZK_D-GT-RANGEMAF", 7));
    EXPECT_EQ(seven.UpgradeFromBaseImage(), QString());
    EXPECT_EQ(Rows(seven, 0x1400), AS_STORED);

    // Without the flag the rows stay.
    const EPROM base = FromBytes(Ready("EZK_D-S4-RANGEMAF"));
    EPROM unflagged = FromBytes(EZKWithRowNumbers("EZK_D-S4-RANGEMAF", 5));
    EXPECT_TRUE(unflagged.UpgradeVersion(base, false));
    EXPECT_EQ(Rows(unflagged, 0x1800), AS_STORED);
}

// Revision 6 images whose load row already holds 0xCC were laid out for RangeMAF
// before the MAF type byte existed: kept as they are and marked RangeMAF.
TEST_F(ImageTest, RevisionSixWithRangeMAFLayoutIsKeptAndMarkedRangeMAF) {
    QByteArray bytes = EZKWithRowNumbers("EZK_D-S4", 6);
    Set(bytes, 0x12C0, 0xCC);
    EPROM e = FromBytes(bytes);
    ASSERT_EQ(e.LH23EZK_GetMAFType(), QStringLiteral("Standard MAF"));
    EXPECT_EQ(e.GetUpgradeBaseImageName(), QStringLiteral("EZK_D-S4-RANGEMAF"));
    EXPECT_EQ(e.UpgradeFromBaseImage(), QString());
    EXPECT_EQ(Rows(e, 0x1000), AS_STORED);
    EXPECT_EQ(e.ReadByte(0x3FEB), 1);
    EXPECT_EQ(e.LH23EZK_GetMAFType(), QStringLiteral("RangeMAF"));
    // The load rows now match the RangeMAF code.
    const EPROM base = FromBytes(Ready("EZK_D-S4-RANGEMAF"));
    EXPECT_EQ(e.GetImage().mid(0x12C0, 16), base.GetImage().mid(0x12C0, 16));

    // The direct call marks it too, even from a standard-MAF base.
    EPROM direct = FromBytes(bytes);
    EXPECT_TRUE(direct.UpgradeVersion(FromBytes(Ready("EZK_D-S4")), true));
    EXPECT_EQ(Rows(direct, 0x1800), AS_STORED);
    EXPECT_EQ(direct.ReadByte(0x3FEB), 1);
}

// Older images that carry no tables yet are identified again after the upgrade.
TEST_F(ImageTest, UpgradedTypeAImagesAreIdentifiedAgain) {
    QByteArray lhBytes = Ready("QVL_D");
    lhBytes.replace(0x3FF0, 5, QByteArray("QVL\xFF\xFF", 5));
    EPROM lh = FromBytes(lhBytes);
    ASSERT_EQ(lh.GetImageVariant(), IMAGEVARIANT_LH_TYPE_A);
    ASSERT_EQ(lh.GetEPROMAddress(103), 0);
    ASSERT_EQ(lh.CheckRevision(), EPROM::RevisionCheck::Older);
    EXPECT_EQ(lh.UpgradeFromBaseImage(), QString());
    EXPECT_EQ(lh.GetImageVariant(), IMAGEVARIANT_LH23);
    EXPECT_EQ(lh.GetEPROMAddress(103), 0x3300);
    EXPECT_EQ(lh.LH23EZK_GetMAFType(), QStringLiteral("Standard MAF"));
    EXPECT_EQ(lh.CheckRevision(), EPROM::RevisionCheck::Current);

    // An EZK Type A image has no table entries: an empty entry protects nothing.
    QByteArray ezkBytes = BuiltInResource("EZK_D-GT");
    ezkBytes.replace(0x3FE0, 5, QByteArray("QVL-A"));
    Set(ezkBytes, 0x0000, 0x00);
    EPROM ezk = FromBytes(ezkBytes);
    ASSERT_EQ(ezk.GetImageVariant(), IMAGEVARIANT_EZK_TYPE_A);
    ASSERT_EQ(ezk.CheckRevision(), EPROM::RevisionCheck::Older);
    EXPECT_EQ(ezk.UpgradeFromBaseImage(), QString());
    EXPECT_EQ(ezk.GetImageVariant(), IMAGEVARIANT_EZK);
    EXPECT_EQ(ezk.GetEPROMAddress(116), 0x1000);
    EXPECT_EQ(ezk.ReadByte(0x0000), FromBytes(Ready("EZK_D-S4")).ReadByte(0x0000));
    EXPECT_EQ(ezk.GetBaseMapsName(), QStringLiteral("GT"));
    EXPECT_EQ(ezk.CheckRevision(), EPROM::RevisionCheck::Current);
}

// ---------------------------------------------------------------- enhanced idle controller

constexpr int32_t IDLE_AREA_START = 0x11B6;
constexpr int32_t IDLE_PARAMETERS = 0x1750;
constexpr int32_t IDLE_AREA_END = 0x177F;
constexpr int32_t IDLE_VERSION = 0x175B;

struct EnhancedIdleCase {
    const char* label;
    const char* sample;  // the kind of the old image
    const char* base;    // the base image of its kind
    int32_t current;
    uint8_t oldVersion;                   // the version byte as stored (0xFF: version 1)
    std::vector<int32_t> fromNewVersion;  // parameters a newer version added: its defaults
    int32_t hysteresis;                   // expected at 0x175A; -1: the user's own
};

void PrintTo(const EnhancedIdleCase& c, std::ostream* os) { *os << c.label; }

const EnhancedIdleCase ENHANCED_IDLE_CASES[] = {
    {"standard MAF, version 1", "QVL_D", "QVL_D", 8, 0xFF, {0x175C, 0x1758, 0x1759, 0x1757}, 12},
    {"standard MAF, version 3", "QVL_D", "QVL_D", 8, 3, {0x1758, 0x1759, 0x1757}, -1},
    {"standard MAF, version 4", "QVL_D", "QVL_D", 8, 4, {0x1757}, -1},
    {"standard MAF, current version", "QVL_D", "QVL_D", 8, 7, {}, -1},
    {"RangeMAF, version 5", "QVL_D-RANGEMAF", "QVL_D-RANGEMAF", 8, 5, {}, -1},
    {"TPS, version 2", "QVL_D-TPS-ITB", "QVL_D-TPS-GT", 9, 2, {0x1758, 0x1759, 0x1757}, -1},
    {"MAP, version 1", "QVL_D-MAP", "QVL_D-MAP", 10, 0xFF, {0x175C, 0x1758, 0x1759, 0x1757}, 12},
};

class EnhancedIdleUpgrade : public ImageTest, public ::testing::WithParamInterface<EnhancedIdleCase> {};

// An old image that carries the enhanced idle controller, tuned by its user,
// keeps the controller through the upgrade: the current enhanced code, the
// user's parameters, and the defaults of what later versions added. The rest
// of the upgrade is the same as for any image of its kind.
TEST_P(EnhancedIdleUpgrade, KeepsTheControllerAndItsParameters) {
    const EnhancedIdleCase& c = GetParam();
    const QByteArray enhanced = Ready("QVL_D-ISV");
    QByteArray bytes = Ready(c.sample);
    bytes.replace(IDLE_AREA_START, IDLE_AREA_END - IDLE_AREA_START + 1,
                  enhanced.mid(IDLE_AREA_START, IDLE_AREA_END - IDLE_AREA_START + 1));
    for (int32_t a = IDLE_PARAMETERS; a <= IDLE_AREA_END; ++a) Set(bytes, a, 0x40 + a - IDLE_PARAMETERS);
    Set(bytes, IDLE_VERSION, c.oldVersion);
    Set(bytes, 0x175A, 5);
    Set(bytes, 0x1247, 20);  // where version 1 kept its hysteresis
    Set(bytes, LH_REVISION, c.current - 2);
    for (int32_t a = 0x0100; a < 0x0200; ++a) Set(bytes, a, 0x00);  // the old program
    Set(bytes, 0x3500, 140);                                         // a fuel map cell
    EPROM old = FromBytes(bytes);
    ASSERT_TRUE(old.LH23_HasCustomIdleController());
    ASSERT_EQ(old.CheckRevision(), EPROM::RevisionCheck::Older);
    const QByteArray before = old.GetImage();
    const EPROM base = FromBytes(Ready(c.base));

    EPROM_static_SetLiveUpdate(true);
    EXPECT_EQ(old.UpgradeFromBaseImage(), QString());

    EXPECT_TRUE(pem.Writes().empty());
    EXPECT_EQ(EPROMTestAccess::SavedCopy(old), before);
    EXPECT_EQ(old.CheckRevision(), EPROM::RevisionCheck::Current);
    EXPECT_TRUE(old.LH23_HasCustomIdleController());
    EXPECT_EQ(old.LH23_GetCustomIdleControllerVersion(), static_cast<uint8_t>(enhanced[IDLE_VERSION]));
    int differences = 0;
    for (int32_t a = 0; a < 16384 && differences < 5; ++a) {
        uint8_t want = FromBase(ECUTYPE_LH23, a) ? base.ReadByte(a) : static_cast<uint8_t>(before[a]);
        if (a >= IDLE_AREA_START && a < IDLE_PARAMETERS) want = static_cast<uint8_t>(enhanced[a]);
        if (a >= IDLE_PARAMETERS && a <= IDLE_AREA_END) {
            const bool added = std::find(c.fromNewVersion.begin(), c.fromNewVersion.end(), a) != c.fromNewVersion.end();
            want = added || a == IDLE_VERSION ? static_cast<uint8_t>(enhanced[a]) : static_cast<uint8_t>(before[a]);
            if (a == 0x175A && c.hysteresis >= 0) want = static_cast<uint8_t>(c.hysteresis);
        }
        if (old.ReadByte(a) != want) {
            ADD_FAILURE() << "byte 0x" << std::hex << a << " is " << int(old.ReadByte(a)) << ", want " << int(want);
            ++differences;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, EnhancedIdleUpgrade, ::testing::ValuesIn(ENHANCED_IDLE_CASES),
                         [](const ::testing::TestParamInfo<EnhancedIdleCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// The maker's own layout keeps its code, tables and maps where stock code
// would write its own: such an image is never offered the upgrade, whatever
// its revision and sensor, and refuses it when asked directly.
TEST_F(ImageTest, MakerLayoutImagesAreNeverOfferedTheUpgrade) {
    for (const char* name : {"QVL_D", "QVL_D-ISV", "QVL_D-RANGEMAF", "QVL_D-TPS-GT", "QVL_D-MAP"}) {
        SCOPED_TRACE(name);
        QByteArray bytes = Ready(name);
        Set(bytes, LH_REVISION, 2);
        EPROM maker = FromBytes(ImageBuilder().Bytes(0, bytes).DebugMark().Bytes());
        ASSERT_EQ(maker.GetCreator(), IMAGECREATOR_QVLC);
        ASSERT_EQ(maker.GetECUType(), ECUTYPE_LH23);
        const QByteArray before = maker.GetImage();
        EXPECT_EQ(maker.GetCurrentRevision(), 0);
        EXPECT_EQ(maker.CheckRevision(), EPROM::RevisionCheck::None);
        EXPECT_EQ(maker.GetUpgradeBaseImageName(), QString());
        EXPECT_EQ(maker.UpgradeFromBaseImage(), QStringLiteral("Upgrading of the EPROM image failed"));
        EXPECT_FALSE(maker.UpgradeVersion(FromBytes(Ready(name)), false));
        EXPECT_EQ(maker.GetImage(), before);
        EXPECT_EQ(maker.GetCreator(), IMAGECREATOR_QVLC);
    }
}

TEST_F(ImageTest, UpgradeRefusesWhatItCannotDoSafelyAndChangesNothing) {
    const EPROM lhBase = FromBytes(Ready("QVL_D"));
    const EPROM ezkBase = FromBytes(Ready("EZK_D-S4"));
    QByteArray oldEZK = BuiltInResource("EZK_D-S4");
    Set(oldEZK, EZK_REVISION, 5);
    QByteArray oldLH = Ready("QVL_D");
    Set(oldLH, LH_REVISION, 5);

    struct Refusal {
        const char* what;
        QByteArray image;
        const EPROM* base;
    };
    const EPROM blank;
    const Refusal refusals[] = {
        {"EZK image, LH 2.3 base", oldEZK, &lhBase},
        {"LH 2.3 image, EZK base", oldLH, &ezkBase},
        {"LH 2.3 image, blank base", oldLH, &blank},
        {"unrecognised image", QByteArray(16384, '\x11'), &lhBase},
        {"the maker's layout", ImageBuilder().Bytes(0, oldLH).DebugMark().Bytes(), &lhBase},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EPROM e = FromBytes(r.image);
        const QByteArray before = e.GetImage();
        const int16_t variant = e.GetImageVariant();
        EXPECT_FALSE(e.UpgradeVersion(*r.base, true));
        EXPECT_EQ(e.GetImage(), before);
        EXPECT_EQ(e.GetImageVariant(), variant);
        EXPECT_FALSE(e.HasBeenModified());
    }
    EPROM maker = FromBytes(ImageBuilder().Bytes(0, oldLH).DebugMark().Bytes());
    EXPECT_EQ(maker.CheckRevision(), EPROM::RevisionCheck::None);
    EXPECT_EQ(maker.UpgradeFromBaseImage(), QStringLiteral("Upgrading of the EPROM image failed"));
    EPROM unknown;
    EXPECT_EQ(unknown.UpgradeFromBaseImage(), QStringLiteral("Upgrading of the EPROM image failed"));
    EXPECT_TRUE(unknown.IsEmptyImage());
}

}  // namespace

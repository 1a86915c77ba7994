// The built-in base images read back through EPROM: each is recognised with
// its revision and MAF type, saves unchanged as its stored bytes plus the
// signature, and keeps its maps apart.

#include "image_fixture.h"
#include "shared/misc_resources.h"

#include <QFile>
#include <QTemporaryDir>
#include <set>

namespace {

// Two tests run over a table of image names. The parameterised one loads an image's bytes into an
// EPROM, compares what the EPROM derives from them with the row's expected values, then writes a
// file and compares it byte for byte. The other collects known start addresses from the same kind
// of loaded image and checks that no listed map runs past the next one.
struct BaseImage {
    const char* name;
    int16_t variant;
    const char* mafType;
    int16_t revision;
    const char* baseMaps;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the image name instead of
// the struct's raw bytes.
void PrintTo(const BaseImage& b, std::ostream* os) { *os << b.name; }

class BaseImages : public ImageTest, public ::testing::WithParamInterface<BaseImage> {};

TEST_P(BaseImages, LoadIdentifyAndSaveUnchanged) {
    const BaseImage& b = GetParam();
    const QByteArray stored = Misc_LoadBaseImage(QString::fromLatin1(b.name));
    ASSERT_EQ(stored.size(), 16384);
    EPROM e;
    // An empty string means the load succeeded; otherwise the failure prints the returned text.
    ASSERT_EQ(e.LoadFromArray(stored), QString());
    EXPECT_EQ(e.GetImageVariant(), b.variant);
    EXPECT_EQ(e.LH23EZK_GetMAFType(), QString::fromLatin1(b.mafType));
    EXPECT_EQ(e.GetRevision(), b.revision);
    EXPECT_EQ(e.GetBaseMapsName(), QString::fromLatin1(b.baseMaps));
    EXPECT_FALSE(e.HasBeenModified());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("base.bin"));
    ASSERT_TRUE(e.SaveToFile(path, EPROMFILEFORMAT_27C128));
    QByteArray expected = stored;
    // Removed and inserted lengths are equal, so the size stays 16384 and later bytes keep their
    // addresses.
    expected.replace(EPROM_SIGNATURE_ADDRESS, EPROM_SIGNATURE_LENGTH, EPROM_SIGNATURE, EPROM_SIGNATURE_LENGTH);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected);
}

// Tests are named by index, such as image0, because GoogleTest names cannot hold the hyphens in
// names like QVL_D-ISV.
INSTANTIATE_TEST_SUITE_P(
    BuiltIn, BaseImages,
    ::testing::Values(BaseImage{"QVL_D", 3, "Standard MAF", 8, ""}, BaseImage{"QVL_D-ISV", 3, "Standard MAF", 8, ""},
                      BaseImage{"QVL_D-RANGEMAF", 3, "RangeMAF", 8, ""}, BaseImage{"QVL_D-TPS-GT", 3, "TPS", 9, ""},
                      BaseImage{"QVL_D-TPS-ITB", 3, "TPS", 9, ""}, BaseImage{"QVL_D-MAP", 3, "MAP", 10, ""},
                      BaseImage{"EZK_D-S4", 5, "Standard MAF", 9, "S4"}, BaseImage{"EZK_D-GT", 5, "Standard MAF", 9, "GT"},
                      BaseImage{"EZK_D-GTS", 5, "Standard MAF", 9, "GTS"},
                      BaseImage{"EZK_D-S4-RANGEMAF", 5, "RangeMAF", 9, "S4"},
                      BaseImage{"EZK_D-GT-RANGEMAF", 5, "RangeMAF", 9, "GT"},
                      BaseImage{"EZK_D-GTS-RANGEMAF", 5, "RangeMAF", 9, "GTS"},
                      BaseImage{"EZK_D-TPS-GT", 5, "TPS", 10, "GT"}, BaseImage{"EZK_D-MAP", 5, "MAP", 11, "S4"}),
    [](const ::testing::TestParamInfo<BaseImage>& info) { return "image" + std::to_string(info.index); });

// With their real headers, the LH 2.3 header maps (header, then one cell per
// point) end before the next map, axis block or parameter begins.
TEST_F(ImageTest, LH23BaseImageHeaderMapsEndBeforeTheNextMap) {
    for (const char* name : {"QVL_D", "QVL_D-ISV", "QVL_D-RANGEMAF", "QVL_D-TPS-GT", "QVL_D-TPS-ITB", "QVL_D-MAP"}) {
        const EPROM e = Loaded(ImageBuilder().Bytes(0, Misc_LoadBaseImage(QString::fromLatin1(name))));
        ASSERT_EQ(e.GetImageVariant(), IMAGEVARIANT_LH23) << name;
        std::set<int32_t> starts{0x3FE9};  // the fixed idle-valve pulse width
        for (int16_t id = 1; id <= EPROM_ADDRESS_IDS; ++id) {
            // An id with address 0 adds no boundary, and ids sharing an address collapse in the
            // set.
            if (e.GetEPROMAddress(id) != 0) starts.insert(e.GetEPROMAddress(id));
        }
        for (int16_t map : {4, 5, 6, 7, 8, 9, 10, 11, 12, 41, 42, 43, 46}) {
            const int32_t start = e.GetMapAddr(map);
            // Two header bytes, one axis byte and one cell per point: 16 points take 34 bytes.
            const int32_t end = start + 2 + 2 * e.GetMapXAxisWidth(map);  // one past the last cell
            // The search is strictly greater because the map's own start may be in the set.
            const auto next = starts.upper_bound(start);
            if (next != starts.end()) {
                EXPECT_LE(end, *next) << name << " map " << map;
            }
            // This also bounds a map with no later start; end is exclusive, so 16384 itself is
            // allowed.
            EXPECT_LE(end, 16384) << name << " map " << map;
        }
    }
}

}  // namespace

// Map cells, axes and axis points in both storage layouts.

#include "base_image.h"
#include "image_fixture.h"

#include <map>
#include <set>

namespace {

// The addresses a map's cells occupy: the bytes that change when every cell
// is written, once with all bits clear and once with all bits set (a cell
// already holding one of the two shows with the other).
std::set<int32_t> CellAddresses(const EPROM& base, int16_t map, int columns, int rows) {
    // Finds the addresses through WriteMapCell itself, so it needs no knowledge of cell size,
    // order or header. The result holds bytes, not cells: a map of two-byte cells gives two
    // addresses for each cell.
    std::set<int32_t> touched;
    for (int32_t value : {0x0000, 0xFFFF}) {
        // Each pass works on a new copy, so the base stays untouched for the comparison. A byte of
        // 0x00 in the base shows no change in the first pass and is caught by the second; a byte
        // of 0xFF is the other way round.
        EPROM e = base;
        for (int16_t y = 0; y < rows; ++y)
            for (int16_t x = 0; x < columns; ++x) EXPECT_TRUE(e.WriteMapCell(map, x, y, value)) << map;
        for (int32_t a = 0; a < e.GetImage().size(); ++a)
            if (e.ReadByte(a) != base.ReadByte(a)) touched.insert(a);
    }
    return touched;
}

// The end is exclusive: the 37 bytes of the LH 2.3 axis block at 0x32DB run to 0x32FF, right up to
// map 3 at 0x3300.
std::set<int32_t> Range(int32_t start, int32_t length) {
    std::set<int32_t> r;
    for (int32_t a = start; a < start + length; ++a) r.insert(a);
    return r;
}

struct Extent {
    int columns;
    int rows;
};

// Maps whose size does not depend on the image. The EZK maps carry no header
// of their own (their cells begin at their address): the ignition maps have 16
// rows of 16, the idle, WOT and knock-retard maps one row of 16.
const std::map<int16_t, Extent> LH23_FIXED_MAPS = {{1, {16, 16}}, {2, {16, 16}}, {3, {16, 16}}, {45, {16, 1}},
                                                   {47, {7, 1}},  {48, {8, 1}},   {49, {8, 1}},  {50, {8, 1}}};
// Maps 13 to 15 have 15 columns, not 16. The cells of map 13 run backwards in the image, column 0
// at 0x119F and column 14 at 0x1191, so a column 15 would fall on the byte in front of them.
const std::map<int16_t, Extent> EZK_MAPS = {
    {13, {15, 1}}, {14, {15, 1}}, {15, {15, 1}}, {16, {16, 16}}, {17, {16, 16}}, {18, {16, 16}},
    {19, {16, 1}}, {20, {16, 1}}, {21, {16, 1}}, {22, {16, 1}},  {23, {16, 1}},  {24, {16, 1}},
    {25, {16, 1}}, {26, {16, 1}}, {27, {16, 1}}, {44, {8, 1}}};
// LH 2.3 maps sized by the inline axis header at their address.
const std::vector<int16_t> LH23_HEADER_MAPS = {4, 5, 6, 7, 8, 9, 10, 11, 12, 41, 42, 43, 46};
// Axis blocks beside the maps (address id, length).
const std::vector<std::pair<int16_t, int32_t>> LH23_AXIS_BLOCKS = {{100, 37}};
// These numbers are ids for GetEPROMAddress, not map numbers. CheckLayout files them under "id"
// and the maps under "map", so that an equal number cannot replace an entry.
const std::vector<std::pair<int16_t, int32_t>> EZK_AXIS_BLOCKS = {{31, 16}, {32, 16}, {33, 16}, {34, 16}};

// Every map, header map (its header and the cells it counts) and axis block
// lies within 16 kB, apart from all the others.
void CheckLayout(const EPROM& e, const std::map<int16_t, Extent>& fixedMaps,
                 const std::vector<std::pair<int16_t, int32_t>>& axisBlocks,
                 const std::vector<int16_t>& headerMaps = {}) {
    std::map<QString, std::set<int32_t>> areas;
    for (const auto& [map, extent] : fixedMaps) {
        const std::set<int32_t> cells = CellAddresses(e, map, extent.columns, extent.rows);
        // Two cells sharing an address would make the set smaller than the product. Map 3 is
        // doubled because its cells are words: 16 * 16 * 2 = 512 bytes.
        EXPECT_EQ(static_cast<int>(cells.size()), extent.columns * extent.rows * (map == 3 ? 2 : 1)) << map;
        areas[QStringLiteral("map %1").arg(map)] = cells;
    }
    for (int16_t map : headerMaps) {
        // The width comes from the header in the image, so the same map may have a different size
        // in each base image. Header maps are taken as a single row.
        const int columns = e.GetMapXAxisWidth(map);
        std::set<int32_t> bytes = CellAddresses(e, map, columns, 1);
        EXPECT_EQ(static_cast<int>(bytes.size()), columns) << map;
        if (!bytes.empty()) {
            for (int32_t a = e.GetMapAddr(map); a < *bytes.begin(); ++a) bytes.insert(a);  // the header
        }
        areas[QStringLiteral("map %1").arg(map)] = bytes;
    }
    // Axis blocks have no cells to write, so their extent is taken from the table instead of being
    // measured.
    for (const auto& [id, length] : axisBlocks) areas[QStringLiteral("id %1").arg(id)] = Range(e.GetEPROMAddress(id), length);

    // This list takes in maps that have no entry in the areas above, so a map without a measured
    // extent is still guarded by its start address. An address of 0 means that the layout does not
    // have the map.
    std::vector<int32_t> starts;  // where every map of this layout begins
    for (int16_t map = 1; map <= EPROM_MAP_IDS; ++map)
        if (e.GetMapAddr(map) != 0) starts.push_back(e.GetMapAddr(map));
    for (const auto& [name, cells] : areas) {
        // An empty set must stop the check here, since begin() and rbegin() below may not be
        // dereferenced on it. The assertion leaves CheckLayout, and the remaining areas go
        // unchecked.
        ASSERT_FALSE(cells.empty()) << name.toStdString();
        EXPECT_GE(*cells.begin(), 0) << name.toStdString();
        EXPECT_LT(*cells.rbegin(), 16384) << name.toStdString();
        for (const auto& [other, otherCells] : areas) {
            if (other == name) continue;
            for (int32_t a : cells) EXPECT_EQ(otherCells.count(a), 0u) << name.toStdString() << " overlaps " << other.toStdString();
        }
        for (int32_t s : starts) {
            // A start may coincide with the first byte of an area, which is the map's own
            // beginning. Anywhere further inside it means that another map begins within this one.
            const bool inside = s >= *cells.begin() && s <= *cells.rbegin();
            EXPECT_TRUE(!inside || s == *cells.begin()) << name.toStdString() << " covers another map's start";
        }
    }
    // Every map leaves room for a header and at least one cell before the next one begins.
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(std::adjacent_find(starts.begin(), starts.end()), starts.end()) << "two maps share an address";
    // The condition is written as k + 1 < size() because size() - 1 would wrap around to a huge
    // value for an empty list.
    for (size_t k = 0; k + 1 < starts.size(); ++k) EXPECT_GE(starts[k + 1] - starts[k], 4) << std::hex << starts[k];
}

TEST_F(ImageTest, LH23MapsDoNotOverlapAndFitIn16kB) {
    // No header maps are passed here, so those maps take part only through their start addresses.
    // Their extents are checked on the built-in images below.
    CheckLayout(Loaded(ImageBuilder().LH23()), LH23_FIXED_MAPS, LH23_AXIS_BLOCKS);
}

TEST_F(ImageTest, EZKMapsDoNotOverlapAndFitIn16kB) {
    CheckLayout(Loaded(ImageBuilder().EZK()), EZK_MAPS, EZK_AXIS_BLOCKS);
}

// In the built-in images the LH 2.3 header maps take the size their headers
// give, and every map is checked against every other one.
TEST_F(ImageTest, BaseImageMapsDoNotOverlapAndFitIn16kB) {
    for (const char* name : {"QVL_D", "QVL_D-ISV", "QVL_D-RANGEMAF", "QVL_D-TPS-GT", "QVL_D-TPS-ITB", "QVL_D-MAP"}) {
        SCOPED_TRACE(name);
        const EPROM e = LoadBaseEPROM(name);
        // The variant decides which tables fit, so a wrongly recognised image must end the test
        // before its maps are measured against the wrong layout.
        ASSERT_EQ(e.GetImageVariant(), IMAGEVARIANT_LH23);
        CheckLayout(e, LH23_FIXED_MAPS, LH23_AXIS_BLOCKS, LH23_HEADER_MAPS);
        EXPECT_EQ(e.MapsWithImpossibleHeaders(), std::vector<int16_t>{});
    }
    for (const char* name : {"EZK_D-S4", "EZK_D-GT", "EZK_D-GTS", "EZK_D-S4-RANGEMAF", "EZK_D-GT-RANGEMAF",
                             "EZK_D-GTS-RANGEMAF", "EZK_D-TPS-GT", "EZK_D-MAP"}) {
        SCOPED_TRACE(name);
        const EPROM e = LoadBaseEPROM(name);
        ASSERT_EQ(e.GetImageVariant(), IMAGEVARIANT_EZK);
        CheckLayout(e, EZK_MAPS, EZK_AXIS_BLOCKS);
        EXPECT_EQ(e.MapsWithImpossibleHeaders(), std::vector<int16_t>{});
    }
}

// ---------------------------------------------------------------- stock layout

TEST_F(ImageTest, StockLayoutCellsRoundTrip) {
    struct Case {
        int marker;  // 1 LH 2.3, 2 EZK
        int16_t map;
        int columns, rows;
        int16_t x, y;
        int32_t firstByteAddress;
    };
    // The address follows from the map's start, row and column. Map 3 at 0x3300 with cell (2, 3)
    // gives 0x3300 + 2 * (3 * 16 + 2) = 0x3364; map 1 at 0x3500 with cell (3, 5) gives 0x3500 + 5
    // * 16 + 3 = 0x3553.
    const Case cases[] = {{1, 1, 16, 16, 3, 5, 0x3553}, {1, 2, 16, 16, 15, 15, 0x36FF}, {1, 3, 16, 16, 2, 3, 0x3364},
                          {1, 45, 16, 1, 15, 0, 0x312E}, {1, 47, 7, 1, 6, 0, 0x311E},   {2, 13, 15, 1, 0, 0, 0x119F},
                          {2, 13, 15, 1, 14, 0, 0x1191}, {2, 16, 16, 16, 1, 1, 0x1011}, {2, 44, 8, 1, 7, 0, 0x0788}};
    for (const Case& c : cases) {
        EPROM e = Loaded(c.marker == 1 ? ImageBuilder().LH23() : ImageBuilder().EZK());
        const int32_t mask = c.map == 3 ? 0xFFFF : 0xFF;
        // The different factors for x and y make a swap of columns and rows show up. For map 3 the
        // added 0x1200 keeps the high byte in use: cell (2, 3) becomes 74 + 303 + 9 + 4608 =
        // 0x1382.
        auto value = [&](int x, int y) { return (x * 37 + y * 101 + c.map * 3 + (c.map == 3 ? 0x1200 : 0)) & mask; };
        // All cells are written before the first is read, so a cell that overwrites another one is
        // noticed.
        for (int16_t y = 0; y < c.rows; ++y)
            for (int16_t x = 0; x < c.columns; ++x) ASSERT_TRUE(e.WriteMapCell(c.map, x, y, value(x, y)));
        for (int16_t y = 0; y < c.rows; ++y)
            for (int16_t x = 0; x < c.columns; ++x) ASSERT_EQ(e.ReadMapCell(c.map, x, y), value(x, y)) << c.map;
        const int32_t v = value(c.x, c.y);
        // Words are stored high byte first in this layout, so the first byte of a map 3 cell is
        // its upper half, 0x13 for the value 0x1382.
        EXPECT_EQ(e.ReadByte(c.firstByteAddress), c.map == 3 ? v >> 8 : v) << c.map;
    }
}

TEST_F(ImageTest, LH23HeaderMapsSkipTheirHeader) {
    ImageBuilder b;
    b.LH23();
    const int32_t cells = b.StockHeader(0x3778, {10, 20, 30, 40});
    b.Bytes(cells, {1, 2, 3, 4});
    EPROM e = Loaded(b);
    EXPECT_EQ(e.GetMapXAxisWidth(4), 4);
    // A point is 256 minus the sum of its own delta and all those after it: 256 - (10 + 20 + 30 +
    // 40) = 156 for point 0, 256 - 40 = 216 for the last one. An index past the end gives the last
    // point.
    const uint8_t expected[] = {156, 166, 186, 216};
    for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(e.GetMapXAxisPoint(4, i), expected[i]);
    EXPECT_EQ(e.GetMapXAxisPoint(4, 9), 216);
    EXPECT_EQ(e.ReadMapCell(4, 2, 0), 3);
    EXPECT_TRUE(e.WriteMapCell(4, 2, 0, 0x99));
    // The cells begin behind two leading bytes and four deltas, at 0x3778 + 6 = 0x377E.
    EXPECT_EQ(e.ReadByte(0x377E + 2), 0x99);
}

TEST_F(ImageTest, HeaderPointsStayWithin0To255) {
    ImageBuilder b;
    b.LH23();
    b.StockHeader(0x3720, {200, 100, 30});  // 256 - 330 for point 0
    b.StockHeader(0x3740, {});              // no points at all
    const EPROM e = Loaded(b);
    // 256 - 330 is negative and becomes 0, while the later points, 256 - 130 and 256 - 30, are not
    // affected. A header without points answers 255.
    EXPECT_EQ(e.GetMapXAxisPoint(6, 0), 0);
    EXPECT_EQ(e.GetMapXAxisPoint(6, 1), 126);
    EXPECT_EQ(e.GetMapXAxisPoint(6, 2), 226);
    EXPECT_EQ(e.GetMapXAxisPoint(7, 0), 255);
}

TEST_F(ImageTest, TwoAxisHeaderMapReadsItsSecondHeader) {
    ImageBuilder b;
    b.EZK();
    // StockHeader returns the address behind the header it wrote, which is where the header of the
    // second axis must start. Its points follow the same rule as the first: 256 - 48 = 208 for
    // point 0.
    const int32_t second = b.StockHeader(0x1000, {100, 50});
    b.StockHeader(second, {16, 16, 16});
    const EPROM e = Loaded(b);
    EXPECT_EQ(e.GetMapXAxisWidth(16), 2);
    EXPECT_EQ(e.GetMapXAxisPoint(16, 0), 106);
    EXPECT_EQ(e.GetMapYAxisWidth(16), 3);
    EXPECT_EQ(e.GetMapYAxisPoint(16, 0), 208);
    EXPECT_EQ(e.GetMapYAxisPoint(16, 2), 240);
}

TEST_F(ImageTest, PackedTenBitCellsOfMap28) {
    EPROM e = Forced(IMAGEVARIANT_LH22_USA, ImageBuilder(4096).Fill(0x0900, 64, 0x00));
    auto value = [](int x, int y) { return (x * 67 + y * 131) % 1024; };
    for (int16_t y = 0; y < 16; ++y)
        for (int16_t x = 0; x < 16; ++x) ASSERT_TRUE(e.WriteMapCell(28, x, y, value(x, y)));
    for (int16_t y = 0; y < 16; ++y)
        for (int16_t x = 0; x < 16; ++x) ASSERT_EQ(e.ReadMapCell(28, x, y), value(x, y)) << x << "," << y;

    // Cell 1 (d mod 4 = 1) keeps its top bits in bits 5 and 4 of the packed byte.
    EPROM f = Forced(IMAGEVARIANT_LH22_EURO, ImageBuilder(4096).Byte(0x0900, 0xFF));
    // 0x2A5 splits into the low byte 0xA5 and the top bits 10. Put into bits 5 and 4 of 0xFF they
    // give 0xEF. The other six bits belong to cells 0, 2 and 3 and must survive, which the last
    // check shows for cell 0.
    EXPECT_TRUE(f.WriteMapCell(28, 1, 0, 0x2A5));
    EXPECT_EQ(f.ReadByte(0x0301), 0xA5);
    EXPECT_EQ(f.ReadByte(0x0900), 0xEF);
    EXPECT_EQ(f.ReadMapCell(28, 1, 0), 0x2A5);
    EXPECT_EQ(f.ReadMapCell(28, 0, 0), 0x3FF);
}

// ---------------------------------------------------------------- the maker's layout

TEST_F(ImageTest, MakersLayoutCellsAxesAndWords) {
    ImageBuilder b;
    b.DebugMark();
    b.Map(0x3300, 16, 2, [](int x, int y) { return 0x100 * y + x; }, false);
    const int32_t map4 = b.MakerHeader(0x3778, {10, 20, 30});
    b.Bytes(map4, {7, 8, 9});
    const int32_t map16y = b.MakerHeader(0x1000, {5, 6});
    const int32_t map16 = b.MakerHeader(map16y, {70, 80, 90});
    b.Bytes(0x32DB + 1, {11, 22, 33}).Byte(0x32DB + 16, 99);
    b.Word(0x32DB + 19, 0x1234, false).Word(0x32DB + 19 + 30, 0xBEEF, false);
    EPROM e = Loaded(b);
    ASSERT_EQ(e.GetCreator(), IMAGECREATOR_QVLC);
    // The maker's images carry no address table; give these maps their places.
    for (auto [id, address] : {std::pair{100, 0x32DB}, {103, 0x3300}, {104, 0x3778}, {116, 0x1000}})
        EPROMTestAccess::SetEPROMAddress(e, static_cast<int16_t>(id), address);

    // Row 2 of map 3 starts 2 * 32 bytes in, and column 5 another 10, hence the offset 10 + 64 in
    // the next check.
    EXPECT_EQ(e.ReadMapCell(3, 5, 2), 0x205);
    EXPECT_EQ(e.ReadByte(0x3300 + 10 + 64), 0x05);  // low byte first
    EXPECT_EQ(e.GetMapXAxisWidth(4), 3);
    // Headers in this layout hold a count and then the points themselves, so the value is returned
    // as stored, with no summing.
    EXPECT_EQ(e.GetMapXAxisPoint(4, 1), 20);
    EXPECT_EQ(e.ReadMapCell(4, 2, 0), 9);
    EXPECT_EQ(e.GetMapXAxisWidth(16), 2);
    EXPECT_EQ(e.GetMapYAxisWidth(16), 3);
    EXPECT_EQ(e.GetMapYAxisPoint(16, 2), 90);
    EXPECT_EQ(e.GetMapXAxisWidth(1), 16);
    EXPECT_EQ(e.LH_GetRPMAxisPoint(2), 33);
    EXPECT_EQ(e.LH_GetRPMAxisPoint(40), 99);  // i lowered to 15
    EXPECT_EQ(e.GetMapXAxisPoint(3, 0), 11);
    EXPECT_EQ(e.LH_GetMAFAxisPoint(0), 0x1234);
    EXPECT_EQ(e.LH_GetMAFAxisPoint(15), 0xBEEF);
    // Map axis points are a single byte wide, so only the low byte of the MAF point 0xBEEF comes
    // through here.
    EXPECT_EQ(e.GetMapYAxisPoint(1, 15), 0xEF);
    EXPECT_EQ(e.EZK_GetRPMAxisPoint(1, 3), 0);

    EXPECT_TRUE(e.WriteMapCell(3, 15, 15, 0xABCD));
    EXPECT_EQ(e.ReadByte(0x3300 + 30 + 480), 0xCD);
    EXPECT_EQ(e.ReadMapCell(3, 15, 15), 0xABCD);
    EXPECT_TRUE(e.WriteMapCell(16, 1, 2, 0x42));
    // Rows are 16 cells apart even though the header counts only two columns, so row 2 begins 32
    // bytes behind the first cell.
    EXPECT_EQ(e.ReadByte(map16 + 1 + 32), 0x42);
    EXPECT_EQ(e.ReadMapCell(16, 1, 2), 0x42);
    // Map 13 is not reversed in this layout.
    EPROMTestAccess::SetEPROMAddress(e, 113, 0x1190);
    // Column 15 is accepted here, whereas the stock layout refuses it for the same map. The cells
    // lie behind the count byte and its points, so the address is worked out from the count found
    // in the image.
    EXPECT_TRUE(e.WriteMapCell(13, 15, 0, 0x24));
    EXPECT_EQ(e.ReadByte(0x1190 + e.ReadByte(0x1190) + 1 + 15), 0x24);
}

// ---------------------------------------------------------------- refused writes

TEST_F(ImageTest, MapsWithoutAnAddressAreNeverWritten) {
    EPROM_static_SetLiveUpdate(true);
    struct Case {
        ImageBuilder image;
        int16_t map;
    };
    // The cases cover images of other types, an unmarked image, maps that belong to the other
    // control unit, and the numbers 0 and 51 just outside the known maps.
    const Case cases[] = {{ImageBuilder().LHTypeA(), 1},  {ImageBuilder().DebugMark(), 3},
                          {ImageBuilder().EZKTypeA(), 16}, {ImageBuilder(), 1},
                          {ImageBuilder().LH23(), 16},    {ImageBuilder().EZK(), 1},
                          {ImageBuilder().LH23(), 0},     {ImageBuilder().LH23(), 51}};
    for (const Case& c : cases) {
        EPROM e = Loaded(c.image);
        EXPECT_FALSE(e.WriteMapCell(c.map, 0, 0, 0x12)) << c.map;
        EXPECT_FALSE(e.HasBeenModified()) << c.map;
    }
    // The record is not cleared between the cases, so this one check covers them all. Live update
    // is on, otherwise an empty record would prove nothing.
    EXPECT_TRUE(pem.Writes().empty());
    EXPECT_EQ(Loaded(ImageBuilder().LH23()).ReadMapCell(51, 0, 0), 0);
    EXPECT_EQ(Loaded(ImageBuilder().LH23()).GetMapXAxisWidth(0), 0);
}

TEST_F(ImageTest, CellPositionsOutsideTheMapAreRefused) {
    EPROM ezk = Loaded(ImageBuilder().EZK());
    // Column 15 would give 0x119F - 15 = 0x1190.
    EXPECT_FALSE(ezk.WriteMapCell(13, 15, 0, 1));  // would land on the byte before the cells
    EXPECT_FALSE(ezk.WriteMapCell(16, -1, 0, 1));
    EXPECT_FALSE(ezk.WriteMapCell(16, 0, -1, 1));
    EXPECT_FALSE(ezk.WriteMapCell(18, 0, 1000, 1));  // beyond the image
    EXPECT_FALSE(ezk.WriteMapCell(19, 16, 0, 1));    // the first cell of map 22, behind map 19
    EXPECT_FALSE(ezk.HasBeenModified());
    EPROM lh = Loaded(ImageBuilder().LH23());
    // Map 47 ends at 0x311E, and map 45 starts at 0x311F. The address itself lies well within the
    // image, so the refusal has to come from the map's own width.
    EXPECT_FALSE(lh.WriteMapCell(47, 7, 0, 1));  // the first cell of map 45
    EXPECT_FALSE(lh.WriteMapCell(1, 0, 16, 1));  // the first cell of map 2
    EXPECT_FALSE(lh.WriteMapCell(2, 0, 16, 1));  // the O2-loop boundaries behind map 2
    EXPECT_FALSE(lh.HasBeenModified());
}

// A header map of an LH 2.3 image takes its place from the counts in its
// header. Counts that run past its place (to the next known address) are
// impossible: the map shows the columns whose cells lie in its place and
// takes no edit, while every other map stays as it was.
TEST_F(ImageTest, ImpossibleHeaderCountsMakeAMapReadOnly) {
    struct Case {
        const char* name;
        int16_t map;
        int32_t countAt;  // the header's count byte
        uint8_t count;
        bool possible;
        int16_t columnsInPlace;
    };
    // A header takes two bytes plus one for each point, and the cells get what is left. Six points
    // in 12 bytes leave 12 - 8 = 4 columns. The barometric map has 18 bytes: nine points leave 18
    // - 11 = 7, and eight need 2 + 8 + 8 = 18, an exact fit.
    const Case cases[] = {
        {"load enrichment, 6 points in a place of 12 bytes", 8, 0x3761, 6, false, 4},
        {"cranking map, 200 points", 12, 0x380F, 200, false, 92},
        {"barometric map, 255 points: even the header runs past", 42, 0x3FD8, 255, false, 0},
        {"barometric map, 9 points up to the idle-valve field", 42, 0x3FD8, 9, false, 7},
        {"barometric map, 8 points fill its place exactly", 42, 0x3FD8, 8, true, 8},
        {"warm-up map without points", 6, 0x3721, 0, true, 0},
    };
    EPROM_static_SetLiveUpdate(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EPROM e = LoadBaseEPROM("QVL_D");
        e.WriteByte(c.countAt, c.count);
        // The copy is taken after the count is changed, so it already holds the altered header.
        // The write record is cleared for the same reason: with live update on, changing the count
        // may leave an entry of its own.
        const EPROM before = e;
        pem.Clear();
        const EPROM::MapHeaderCheck check = e.CheckMapHeaders(c.map);
        EXPECT_EQ(check.possible, c.possible);
        EXPECT_EQ(check.columnsInPlace, c.columnsInPlace);
        EXPECT_EQ(e.MapsWithImpossibleHeaders(), c.possible ? std::vector<int16_t>{} : std::vector<int16_t>{c.map});
        // With an impossible header even the columns that do lie in the map's place refuse an
        // edit, so the result is the same for each x. A count of 0 runs no iteration.
        for (int16_t x = 0; x < c.count; ++x) EXPECT_EQ(e.WriteMapCell(c.map, x, 0, 0x5A), c.possible) << x;
        if (!c.possible) {
            EXPECT_EQ(e.GetImage(), before.GetImage()) << "not a byte written";
            EXPECT_TRUE(pem.Writes().empty());
        }
        // The map's neighbours keep their places.
        for (const int16_t other : LH23_HEADER_MAPS) {
            if (other == c.map) continue;
            EXPECT_TRUE(e.CheckMapHeaders(other).possible) << other;
            // These writes change the image, so they must come after the comparison with the
            // earlier copy.
            EXPECT_TRUE(e.WriteMapCell(other, 0, 0, 1)) << other;
        }
    }
}

TEST_F(ImageTest, MapCellEditsReachTheRunningECU) {
    EPROM e = Loaded(ImageBuilder().LH23());
    EPROM_static_SetLiveUpdate(true);
    EXPECT_TRUE(e.WriteMapCell(3, 1, 1, 0x0102));
    EXPECT_TRUE(e.WriteMapCell(1, 0, 2, 0x80));
    ASSERT_EQ(pem.Writes().size(), 2u);
    // A word cell goes out as one write of two bytes, not as two writes. Cell (1, 1) lies at
    // 0x3300 + 2 * 17 = 0x3322.
    EXPECT_EQ(pem.Writes()[0], (PEMWrite{1, 0x3322, QByteArray("\x01\x02", 2)}));
    EXPECT_EQ(pem.Writes()[1], (PEMWrite{1, 0x3520, QByteArray("\x80", 1)}));
}

// ---------------------------------------------------------------- axes

TEST_F(ImageTest, LH23RPMAxisFromItsDeltas) {
    ImageBuilder b;
    b.LH23().Fill(0x32DB + 21, 16, 12);
    // Sixteen deltas of 12 add up to 192, so point 0 is 256 - 192 = 64 and point 15 is 256 - 12 =
    // 244. Indexes below 0 are raised to 0.
    EXPECT_EQ(Loaded(b).LH_GetRPMAxisPoint(0), 64);
    EXPECT_EQ(Loaded(b).LH_GetRPMAxisPoint(15), 244);
    EXPECT_EQ(Loaded(b).LH_GetRPMAxisPoint(-3), 64);
    EXPECT_EQ(Loaded(b).GetMapXAxisPoint(2, 15), 244);
    b.Fill(0x32DB + 21, 16, 20);  // a sum beyond 256 gives 0, never a negative point
    EXPECT_EQ(Loaded(b).LH_GetRPMAxisPoint(0), 0);
    // Point 3 still sums 13 deltas, 256 - 260 = -4, and is held at 0.
    EXPECT_EQ(Loaded(b).LH_GetRPMAxisPoint(3), 0);
    EXPECT_EQ(Loaded(b).LH_GetRPMAxisPoint(15), 236);
}

TEST_F(ImageTest, LH23MAFAxisStepsByTheMAFType) {
    ImageBuilder b;
    b.LH23().Word(0x32DB + 17, 65536 - 500).Fill(0x32DB + 2, 15, 10).Byte(0x3FF6, 0x80).Word(0x331E, 1);
    const EPROM maf = Loaded(b);
    // The word gives the top point, 65536 - 65036 = 500, and the points below it go down by the
    // steps: 500 - 15 * 10 = 350 for point 0.
    EXPECT_EQ(maf.LH_GetMAFAxisPoint(15), 500);
    EXPECT_EQ(maf.LH_GetMAFAxisPoint(14), 490);
    EXPECT_EQ(maf.LH_GetMAFAxisPoint(0), 350);
    EXPECT_EQ(maf.GetMapYAxisPoint(1, 0), 350 & 0xFF);
    b.Byte(0x3FF6, 0x60);  // TPS: steps count four times
    const EPROM tps = Loaded(b);
    EXPECT_EQ(tps.LH_GetMAFAxisPoint(14), 460);
    // With steps of 4 * 10 the lowest point is 500 - 600 = -100. Unlike the RPM axis, this one is
    // not limited at 0.
    EXPECT_EQ(tps.LH_GetMAFAxisPoint(0), -100);
}

TEST_F(ImageTest, EZKRPMAxisPoints) {
    ImageBuilder b;
    b.EZK().Byte(0x11B0 + 15, 0x20).Byte(0x11B0, 5).Byte(0x11B1, 1);
    b.Byte(0x11C0 + 15, 0).Fill(0x11C0, 15, 10).Byte(0x11D0 + 15, 7);
    const EPROM e = Loaded(b);
    // The last byte of a block is its base. Point 0 is base + 255, here 32 + 255 = 287; a later
    // point is base + 256 plus four times the sum of the bytes before it: 288 + 4 * 5 = 308, then
    // 288 + 4 * 6 = 312.
    EXPECT_EQ(e.EZK_GetRPMAxisPoint(1, 0), 287);
    EXPECT_EQ(e.EZK_GetRPMAxisPoint(1, 1), 308);
    EXPECT_EQ(e.EZK_GetRPMAxisPoint(1, 2), 312);
    EXPECT_EQ(e.EZK_GetRPMAxisPoint(2, 15), 256 + 600);
    EXPECT_EQ(e.EZK_GetRPMAxisPoint(2, 99), 256 + 600);
    // An axis number above 3 is read as 3, whose block is at 0x11D0 with the base 7.
    EXPECT_EQ(e.EZK_GetRPMAxisPoint(9, 0), 7 + 255);
}

TEST_F(ImageTest, FixedAxisPointsOfSmallMaps) {
    const EPROM lh = Loaded(ImageBuilder().LH23());
    EXPECT_EQ(lh.GetMapXAxisPoint(45, 15), 240);
    EXPECT_EQ(lh.GetMapXAxisPoint(47, 3), 146);
    // 32 * 7 + 50 = 274 wraps around to 18 here, while maps 29 and 31 below hold a point of 256 at
    // 255 instead.
    EXPECT_EQ(lh.GetMapXAxisPoint(47, 7), (32 * 7 + 50) % 256);
    EXPECT_EQ(lh.GetMapXAxisPoint(48, 5), 20);
    EXPECT_EQ(lh.GetMapXAxisPoint(49, 7), 224);
    EXPECT_EQ(lh.GetMapXAxisWidth(47), 7);
    const EPROM ezk = Loaded(ImageBuilder().EZK());
    EXPECT_EQ(ezk.GetMapXAxisPoint(44, 6), 6);
    EXPECT_EQ(ezk.GetMapXAxisWidth(13), 15);
    EXPECT_EQ(ezk.GetMapAddr(44), 0x0781);
    EXPECT_EQ(lh.GetMapAddr(44), 0);
    const EPROM lh22 = Forced(IMAGEVARIANT_LH22_EURO, ImageBuilder(4096));
    EXPECT_EQ(lh22.GetMapXAxisWidth(29), 17);
    EXPECT_EQ(lh22.GetMapXAxisPoint(29, 15), 240);
    EXPECT_EQ(lh22.GetMapXAxisPoint(29, 16), 255);
    EXPECT_EQ(lh22.GetMapXAxisPoint(31, 7), 224);
    EXPECT_EQ(lh22.GetMapXAxisPoint(31, 8), 255);
}

TEST_F(ImageTest, LH22AxesFromStartBytesAndSteps) {
    ImageBuilder b(4096);
    b.Byte(0x0BD4, 0xF0).Fill(0x0B25, 15, 10);                    // RPM: start 16, +10 a point
    b.Byte(0x0BA0, 0xF0).Byte(0x0B9C, 0x10).Fill(0x0B16, 15, 100);  // MAF: 4080, -100 a point
    const EPROM e = Forced(IMAGEVARIANT_LH22_USA, b);
    // The start byte is a complement, 256 - 0xF0 = 16, and the steps are added to it: 16 + 3 * 10
    // = 46.
    EXPECT_EQ(e.LH_GetRPMAxisPoint(0), 16);
    EXPECT_EQ(e.LH_GetRPMAxisPoint(3), 46);
    EXPECT_EQ(e.GetMapXAxisPoint(28, 15), 166);
    // 65536 - 0xF010 = 4080. This axis starts at its highest point and falls, whereas the LH 2.3
    // axis rises with the index.
    EXPECT_EQ(e.LH_GetMAFAxisPoint(0), 4080);
    EXPECT_EQ(e.LH_GetMAFAxisPoint(2), 3880);
    EXPECT_EQ(e.GetMapYAxisPoint(28, 2), 3880 & 0xFF);
}

TEST_F(ImageTest, EZFAxesSumTheirComplements) {
    ImageBuilder b(2048);
    b.Bytes(0x0662, {0xF0, 0xF8, 0x00}).Bytes(0x0652, {0xFF, 0xFE});
    b.Bytes(0x06B0, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80}).Bytes(0x069C, {0xF0, 0xF0});
    const EPROM e = Forced(IMAGEVARIANT_EZF, b);
    // Each byte adds 256 minus its value: 16 for 0xF0, then 8 for 0xF8. A byte of 0 counts as a
    // full 256, so point 2 is 24 + 256 = 280. The map's axis point keeps only the low byte of
    // that.
    EXPECT_EQ(e.EZF_GetRPMAxisPoint(0), 16);
    EXPECT_EQ(e.EZF_GetRPMAxisPoint(1), 24);
    EXPECT_EQ(e.EZF_GetRPMAxisPoint(2), 280);
    EXPECT_EQ(e.GetMapXAxisPoint(34, 2), 280 & 0xFF);
    EXPECT_EQ(e.EZF_GetLoadAxisPoint(1), 3);
    EXPECT_EQ(e.EZF_GetAirTempAxisPoint(1, 0), 128);
    EXPECT_EQ(e.EZF_GetAirTempAxisPoint(1, 9), 255);  // lowered to point 4, then limited
    EXPECT_EQ(e.EZF_GetCoolantTempAxisPoint(0, 1), 32);
}

}  // namespace

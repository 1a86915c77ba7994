// Images with garbage in their map headers: a built-in LH 2.3 image whose
// header maps get arbitrary bytes in and after their headers. No edit may
// land outside the place of its map (before the next address the image's
// tables or fixed fields know), and a map whose header counts are impossible
// takes no edit at all.
//
// Every input checks the image model. Each header map's count, worked out
// here against its place, agrees with the model's verdict, and the model's
// list of maps with impossible counts agrees with its verdicts. Each header
// map has cells written within its count, just past it and in the row past
// it: a write lands only in the map's place, every cell within the count of
// a possible map takes its write and reads it back, and a map whose count is
// impossible takes none.
//
// One input in kEditorShare also goes through the map editor as the fuel-map
// tab drives it: every entry of the fuel-map list that shows a header map is
// rendered and edited (every cell stepped up and down, scaled, pasted over,
// typed into). The editor costs many times the model check, so the share is
// picked by a hash of the whole input: a mutation of an input that went
// through the editor is as likely as any other to go through it again, and
// the inputs tried do not drift towards slow ones.
//
// The input:
//   byte 0     the base image (QVL_D, QVL_D-TPS-GT, QVL_D-MAP, QVL_D-RANGEMAF)
//   then pokes of 3 bytes until the text marker 0xFF or the end:
//     the header map (of the 13), the offset from its address (0..39), the byte
//   the rest: the clipboard text pasted and the value typed into cells

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "maps/cell_grid.h"
#include "maps/fuel_map_catalogue.h"
#include "maps/table_editor.h"
#include "shared/misc_resources.h"
#include "support/fakes.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The LH 2.3 maps whose cells lie behind one inline axis header: an unused
// byte, the point count n, n delta bytes, then n cells of a byte.
const int16_t kHeaderMaps[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 41, 42, 43, 46};
// The fixed fields of an LH 2.3 image at the top, which no map reaches.
constexpr int32_t kFixedFieldsFrom = 0x3FE9;
// One input in this many goes through the map editor too.
constexpr uint32_t kEditorShare = 64;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool IsHeaderMap(int16_t map) { return std::find(std::begin(kHeaderMaps), std::end(kHeaderMaps), map) != std::end(kHeaderMaps); }

// Where the places of an image's maps end, found independently of the image
// model: at the next address-table entry above a map's address, the O2-loop
// boundaries behind the base fuel map, the idle-valve fields, or the image
// end.
class Places {
public:
    explicit Places(const EPROM& e) : imageEnd_(e.GetImageSize()) {
        for (int16_t id = 1; id <= EPROM_ADDRESS_IDS; ++id) known_.push_back(e.GetEPROMAddress(id));
        known_.insert(known_.end(), {0x3700, 0x3FC0, kFixedFieldsFrom});
        std::sort(known_.begin(), known_.end());
    }
    int32_t End(int32_t address) const {
        const auto next = std::upper_bound(known_.begin(), known_.end(), address);
        return next == known_.end() ? imageEnd_ : std::min(*next, imageEnd_);
    }

private:
    std::vector<int32_t> known_;
    int32_t imageEnd_;
};

// Whether the header map's count places its cells within its place, and how
// many of its cells lie there.
EPROM::MapHeaderCheck ExpectedHeaderCheck(const EPROM& e, const Places& places, int16_t map) {
    const int32_t address = e.GetMapAddr(map);
    const int32_t end = places.End(address);
    const int32_t n = e.ReadByte(address + 1);
    const int32_t firstCell = address + 2 + n;
    EPROM::MapHeaderCheck expected;
    expected.possible = firstCell + n <= end;
    expected.columnsInPlace = static_cast<int16_t>(expected.possible ? n : std::clamp(end - firstCell, 0, n));
    return expected;
}

// Whether the image is as before except in [from, to).
bool SameOutside(const std::vector<char>& before, const QByteArray& after, int64_t from, int64_t to) {
    const auto size = static_cast<int64_t>(before.size());
    if (after.size() != size) return false;
    from = std::clamp<int64_t>(from, 0, size);
    to = std::clamp<int64_t>(to, from, size);
    return std::equal(before.begin(), before.begin() + from, after.begin()) &&
           std::equal(before.begin() + to, before.end(), after.begin() + to);
}

// The image model on the image as poked: the maps it finds with impossible
// header counts, and every header map's counts and cells.
void CheckImageModel(EPROM& image) {
    const Places places(image);
    const std::vector<int16_t> impossible = image.MapsWithImpossibleHeaders();
    for (int16_t map = 1; map <= EPROM_MAP_IDS; ++map) {
        const bool listed = std::find(impossible.begin(), impossible.end(), map) != impossible.end();
        Check(listed == !image.CheckMapHeaders(map).possible);
        Check(!listed || IsHeaderMap(map));
    }

    static std::vector<char> before;
    for (const int16_t map : kHeaderMaps) {
        const int32_t address = image.GetMapAddr(map);
        const int32_t end = places.End(address);
        const EPROM::MapHeaderCheck check = image.CheckMapHeaders(map);
        const EPROM::MapHeaderCheck expected = ExpectedHeaderCheck(image, places, map);
        const int32_t columns = image.GetMapXAxisWidth(map);
        Check(columns == image.ReadByte(address + 1));
        Check(check.possible == expected.possible);
        Check(check.columnsInPlace == expected.columnsInPlace);

        // A possible map: its row up to two columns past its count, every cell
        // within the count taking its write. A map that takes no write: the
        // cells at the ends of its count and of the part of its row within its
        // place. Both: those cells in the row past the count.
        before.assign(image.GetImage().begin(), image.GetImage().end());
        const auto write = [&](int32_t x, int32_t y) {
            const auto cx = static_cast<int16_t>(x);
            const auto cy = static_cast<int16_t>(y);
            // The cell's byte changes when it is written.
            const int32_t value = (image.ReadMapCell(map, cx, cy) ^ 0xA5) & 0xFF;
            const bool written = image.WriteMapCell(map, cx, cy, value);
            if (!check.possible) {
                Check(!written);
            } else if (x < columns && y == 0) {
                Check(written);
                Check(image.ReadMapCell(map, cx, cy) == value);
            }
        };
        if (check.possible)
            for (int32_t x = 0; x < columns + 2; ++x) write(x, 0);
        for (const int32_t x : {0, check.columnsInPlace - 1, int32_t{check.columnsInPlace}, columns - 1, columns}) {
            if (x < 0) continue;
            if (!check.possible) write(x, 0);
            write(x, 1);
        }
        if (check.possible)
            Check(SameOutside(before, image.GetImage(), address, end));
        else
            Check(SameOutside(before, image.GetImage(), 0, 0));
    }
}

// Every entry of the fuel-map list that shows a header map, rendered and
// edited through the map editor.
void EditHeaderMaps(const std::shared_ptr<EPROM>& image, const QString& pasted, const QString& typed,
                    MemoryClipboardFake& clipboard) {
    const Places places(*image);
    std::vector<char> before;
    const QStringList entries =
        FuelMapCatalogue_ListTexts(image->GetECUType(), image->GetCreator(), image->LH23EZK_GetMAFType());
    for (const QString& entry : entries) {
        const FuelMapCatalogueRow* row = FuelMapCatalogue_Find(entry);
        if (!row || !IsHeaderMap(row->mapId)) continue;
        CellGrid grid;
        grid.SetCellInput([&typed](const QString&, double, double) -> std::optional<QString> { return typed; });
        TableEditor editor;
        editor.SetEPROM(image);
        editor.SetControl(&grid);
        editor.SetIncdec1StepSize(row->step1);
        editor.SetIncdec2StepSize(row->step2);
        editor.SetMap(row->mapId);
        editor.SetCellMinValue(row->min);
        editor.SetCellMaxValue(row->max);
        editor.SetCellValueOffset(row->offset);
        editor.SetCellFactor(row->factor);
        editor.SetXAxisType(row->xAxis);
        editor.SetYAxisType(row->yAxis);
        editor.RenderTable();
        if (grid.Rows() <= grid.FixedRows() || grid.Cols() <= grid.FixedCols()) continue;

        before.assign(image->GetImage().begin(), image->GetImage().end());
        const bool possible = image->CheckMapHeaders(row->mapId).possible;
        Check(grid.ReadOnly() == !editor.IsWritable());
        Check(possible || (grid.ReadOnly() && !editor.ReadOnlyNote().isEmpty()));

        grid.SetRow(grid.FixedRows());
        grid.SetCol(grid.FixedCols());
        grid.SetRowSel(grid.Rows() - 1);
        grid.SetColSel(grid.Cols() - 1);
        for (const int16_t key : {TableEditor::BOGUSKEY_INC1SEL, TableEditor::BOGUSKEY_DEC2SEL,
                                  TableEditor::BOGUSKEY_INCPSEL, TableEditor::BOGUSKEY_DECPSEL})
            editor.KeyPress(key);
        clipboard.SetText(pasted);
        editor.KeyPress(TableEditor::KEYASCII_PASTE);
        grid.SetRowSel(grid.Row());
        grid.SetColSel(grid.Col());
        editor.KeyPress('5');
        editor.SetCellValue(0, 0, typed.size());

        const int32_t address = image->GetMapAddr(row->mapId);
        if (possible)
            Check(SameOutside(before, image->GetImage(), address, places.End(address)));
        else
            Check(SameOutside(before, image->GetImage(), 0, 0));
    }
}

// FNV-1a of the whole input.
uint32_t Hash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261U;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619U;
    return h;
}

// The base image of the input with its pokes; at is left on the text.
std::shared_ptr<EPROM> PokedImage(const uint8_t* data, size_t size, size_t& at) {
    static const std::vector<EPROM> bases = [] {
        std::vector<EPROM> loaded;
        for (const char* name : {"QVL_D", "QVL_D-TPS-GT", "QVL_D-MAP", "QVL_D-RANGEMAF"}) {
            loaded.emplace_back();
            loaded.back().LoadFromArray(Misc_LoadBaseImage(QString::fromLatin1(name)));
        }
        return loaded;
    }();
    auto image = std::make_shared<EPROM>(bases[data[0] % bases.size()]);
    // Poked into a copy of the bytes, stored in one write: a long input costs
    // no more than its reading.
    QByteArray bytes = image->GetImage();
    at = 1;
    while (at + 2 < size && data[at] != 0xFF) {
        const int16_t map = kHeaderMaps[data[at] % std::size(kHeaderMaps)];
        const int32_t address = image->GetMapAddr(map) + data[at + 1] % 40;
        // The identification stays, so that the image is still one the fuel-map list serves.
        if (address < kFixedFieldsFrom) bytes[address] = static_cast<char>(data[at + 2]);
        at += 3;
    }
    Check(image->WriteBlock(0, bytes));
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FakeServices services;
    EPROM_static_ResetLiveUpdate();
    size_t at = 1;
    CheckImageModel(*PokedImage(data, size, at));
    if (Hash(data, size) % kEditorShare == 0) {
        const std::shared_ptr<EPROM> image = PokedImage(data, size, at);
        const QByteArray rest(reinterpret_cast<const char*>(data) + at, static_cast<qsizetype>(size - at));
        const QString text = QString::fromLatin1(rest);
        EditHeaderMaps(image, text, text.left(6), services.clipboard);
    }
    EPROM_static_Reset();
    return 0;
}

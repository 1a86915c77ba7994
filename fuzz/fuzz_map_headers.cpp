// The map editor on images with garbage in their map headers: a built-in
// LH 2.3 image whose header maps get arbitrary bytes in and after their
// headers, then every map of the fuel-map list rendered and edited (every
// cell stepped up and down, scaled, pasted over, typed into). No edit may
// land outside the place of its map (before the next address the image's
// tables or fixed fields know), and a map whose header counts are impossible
// takes no edit at all.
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
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace {

const int16_t kHeaderMaps[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 41, 42, 43, 46};
// The fixed fields of an LH 2.3 image at the top, which no map reaches.
constexpr int32_t kFixedFieldsFrom = 0x3FE9;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Where a map's place ends, found independently of the image model: the next
// address-table entry above the map's address, the O2-loop boundaries behind
// the base fuel map, the idle-valve fields, or the image end.
int32_t PlaceEnd(const EPROM& e, int32_t address) {
    int32_t end = e.GetImageSize();
    for (int16_t id = 1; id <= EPROM_ADDRESS_IDS; ++id) {
        const int32_t a = e.GetEPROMAddress(id);
        if (a > address && a < end) end = a;
    }
    for (const int32_t a : {0x3700, 0x3FC0, kFixedFieldsFrom})
        if (a > address && a < end) end = a;
    return end;
}

void EditEveryMap(const std::shared_ptr<EPROM>& image, const QString& pasted, const QString& typed,
                  MemoryClipboardFake& clipboard) {
    const QStringList entries =
        FuelMapCatalogue_ListTexts(image->GetECUType(), image->GetCreator(), image->LH23EZK_GetMAFType());
    for (const QString& entry : entries) {
        const FuelMapCatalogueRow* row = FuelMapCatalogue_Find(entry);
        if (!row) continue;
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

        const QByteArray before = image->GetImage();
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

        const QByteArray after = image->GetImage();
        Check(after.size() == before.size());
        const int32_t address = image->GetMapAddr(row->mapId);
        const int32_t end = PlaceEnd(*image, address);
        for (qsizetype a = 0; a < after.size(); ++a) {
            if (after[a] == before[a]) continue;
            Check(possible);
            Check(a >= address && a < end);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const kBases[] = {"QVL_D", "QVL_D-TPS-GT", "QVL_D-MAP", "QVL_D-RANGEMAF"};
    static const std::vector<QByteArray> bases = [] {
        std::vector<QByteArray> loaded;
        for (const char* name : kBases) loaded.push_back(Misc_LoadBaseImage(QString::fromLatin1(name)));
        return loaded;
    }();
    FakeServices services;
    EPROM_static_ResetLiveUpdate();

    auto image = std::make_shared<EPROM>();
    image->LoadFromArray(bases[data[0] % std::size(kBases)]);
    size_t at = 1;
    while (at + 2 < size && data[at] != 0xFF) {
        const int16_t map = kHeaderMaps[data[at] % std::size(kHeaderMaps)];
        const int32_t address = image->GetMapAddr(map) + data[at + 1] % 40;
        // The identification stays, so that the image is still one the fuel-map list serves.
        if (address < kFixedFieldsFrom) image->WriteByte(address, data[at + 2]);
        at += 3;
    }
    const QByteArray rest(reinterpret_cast<const char*>(data) + at, static_cast<qsizetype>(size - at));
    const QString text = QString::fromLatin1(rest);
    EditEveryMap(image, text, text.left(6), services.clipboard);
    EPROM_static_Reset();
    return 0;
}

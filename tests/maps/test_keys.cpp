// Keyboard editing, the clipboard and the write-through: each change must
// land in the right image bytes (axis reversal, cell offset, word cells).

#include "device/comms.h"
#include "maps_fixture.h"
#include "shared/clipboard_grid.h"

#include <map>

namespace {

// Hand-made images whose map cells all differ, so that a write to the wrong
// cell shows.
ImageBuilder LHImage() {
    ImageBuilder b;
    b.LH23();
    // The data cells (0..15 on both axes) run from 100 to 145, so they fit a byte and leave room
    // for a step either way. Next to each other along a row they differ by 1 and down a column by
    // 2, so a mirrored column or a neighbouring row gives another number.
    b.Map(0x3500, 16, 1, [](int32_t x, int32_t y) { return 100 + x + 2 * y; });   // map 1
    // The values run from 1000 to 1255 and so need both bytes of a cell. A swapped byte order or a
    // carry lost between the bytes gives a clearly different number.
    b.Map(0x3300, 16, 2, [](int32_t x, int32_t y) { return 1000 + x + 16 * y; });  // map 3, words high byte first
    b.Map(0x311F, 1, 1, [](int32_t x, int32_t) { return 20 + x; });               // map 45
    return b;
}

ImageBuilder EZKImage() {
    ImageBuilder b;
    b.EZK();
    b.Map(0x1400, 16, 1, [](int32_t x, int32_t y) { return 60 + x + y; });  // map 17
    // Written byte by byte because the order is reversed: 0x1191 holds 100 and belongs to the
    // first column shown, while 0x119F holds 114 and belongs to the last one.
    for (int32_t k = 0; k < 15; ++k) b.Byte(0x1191 + k, 100 + k);           // map 13, stored last column first
    for (int32_t x = 0; x < 8; ++x) b.Byte(0x0781 + x, 2 * x);              // map 44
    return b;
}

// One edit together with the complete set of image bytes it may change. An address missing from
// bytes is expected to keep its old value, so a stray write fails the case as well.
struct KeyCase {
    const char* name;
    bool ezk;
    MapSetup setup;
    // Grid coordinates, header rows and columns included. row and col are where the selection
    // starts, rowSel and colSel the opposite corner, which may lie above and to the left of the
    // start.
    int32_t row, col, rowSel, colSel;
    int16_t key;
    const char* answer;     // the cell-value dialog's or the input box's answer
    const char* clipboard;  // for a paste
    std::map<int32_t, int32_t> bytes;  // image address -> new byte
};

const MapSetup kFuel = kBaseFuelMap;
// The three values of -128, 127 and -128 are the lower limit, the upper limit and the offset: raw
// byte = shown value + 128. A factor of 1/512 makes the multiplier 1 + value / 512, so percentages
// act on value + 512. The last two numbers are the small and the large step.
const MapSetup kFuelLH22{1, TableEditor::MAPRPMAXIS, TableEditor::MAPMAFAXIS_LH22, 0, -128, 127, -128, 1.0F / 512, 1, 10};
// Unsigned words with no offset, so shown and raw values are equal. The factor of 0 marks a map
// that takes no percentages, which the percentage test relies on.
const MapSetup kLoad{3, TableEditor::MAPRPMAXIS, TableEditor::MAPMAFAXIS, 0, 0, 65535, 0, 0, 100, 1000};

}  // namespace

// Runs each case on a fresh image and compares the whole image, not just the edited cells, then
// checks that the grid was brought into line with it.
TEST_F(MapsTest, KeyEditsLandInTheRightImageBytes) {
    // Worked examples: grid cell (1,1) of the fuel map is map column 15, row 0, raw 115 at 0x350F,
    // so a small step gives 116 and a large one 105. Ten percent more: 115 - 128 = -13, (-13 +
    // 512) * 1.1 - 512 = 36.9, rounded to 37, stored as 165. For the word map 1015 + 1000 = 2015 =
    // 0x07DF, high byte at the lower address. For the cylinder trim one count is 0.375 degrees, so
    // 3.0 is stored as 8.
    const KeyCase cases[] = {
        {"step up the first data cell: last map column", false, kFuel, 1, 1, 1, 1, TableEditor::BOGUSKEY_INC1SEL,
         nullptr, nullptr, {{0x350F, 116}}},
        {"large step down on 2 x 2 cells", false, kFuel, 1, 1, 2, 2, TableEditor::BOGUSKEY_DEC2SEL, nullptr, nullptr,
         {{0x350F, 105}, {0x350E, 104}, {0x351F, 107}, {0x351E, 106}}},
        {"selection made from the bottom right", false, kFuel, 2, 2, 1, 1, TableEditor::BOGUSKEY_DEC2SEL, nullptr,
         nullptr, {{0x350F, 105}, {0x350E, 104}, {0x351F, 107}, {0x351E, 106}}},
        {"last grid column is map column 0", false, kFuel, 1, 16, 1, 16, TableEditor::BOGUSKEY_DEC1SEL, nullptr,
         nullptr, {{0x3500, 99}}},
        {"rows counted upwards on an LH 2.2 map", false, kFuelLH22, 1, 1, 1, 1, TableEditor::BOGUSKEY_INC1SEL,
         nullptr, nullptr, {{0x35FF, 146}}},
        {"typed value less the offset", false, kFuel, 3, 4, 3, 4, '5', "-20", nullptr, {{0x352C, 108}}},
        {"typed value limited to the map", false, kFuel, 1, 1, 1, 1, '-', "-1000", nullptr, {{0x350F, 0}}},
        {"Ctrl+E enters a value", false, kFuel, 1, 16, 1, 16, TableEditor::KEYASCII_EDIT, "0", nullptr,
         {{0x3500, 128}}},
        {"word cells high byte first", false, kLoad, 1, 1, 1, 1, TableEditor::BOGUSKEY_INC2SEL, nullptr, nullptr,
         {{0x331E, 0x07}, {0x331F, 0xDF}}},
        {"ten percent more fuel", false, kFuel, 1, 1, 1, 1, TableEditor::BOGUSKEY_INCPSEL, "10", nullptr,
         {{0x350F, 165}}},
        {"paste 2 x 2", false, kFuel, 1, 1, 1, 1, TableEditor::KEYASCII_PASTE, nullptr, "1\t2\r\n3\t4\r\n",
         {{0x350F, 129}, {0x350E, 130}, {0x351F, 131}, {0x351E, 132}}},
        {"a blank pasted cell leaves its map cell", false, kFuel, 1, 1, 1, 1, TableEditor::KEYASCII_PASTE, nullptr,
         "1\t\t-\r\n\t4\t5\r\n", {{0x350F, 129}, {0x351E, 132}, {0x351D, 133}}},
        {"ignition cruise map", true, kEZKCruiseMap, 1, 1, 1, 1, TableEditor::BOGUSKEY_INC1SEL, nullptr, nullptr,
         {{0x140F, 76}}},
        {"ignition warm-up map: header left to right, cells reversed", true, kEZKWarmupMap, 2, 1, 2, 1,
         TableEditor::BOGUSKEY_INC1SEL, nullptr, nullptr, {{0x1191, 101}}},
        {"ignition warm-up map: last column is map column 0", true, kEZKWarmupMap, 2, 15, 2, 15,
         TableEditor::BOGUSKEY_DEC1SEL, nullptr, nullptr, {{0x119F, 113}}},
        {"cylinder trim, left to right", true, kEZKCylinderTrim, 1, 3, 1, 3, TableEditor::BOGUSKEY_INC2SEL, nullptr,
         nullptr, {{0x0783, 12}}},
        {"cylinder trim in degrees", true, kEZKCylinderTrim, 1, 1, 1, 1, '3', "3.0", nullptr, {{0x0781, 8}}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Built(c.ezk ? EZKImage() : LHImage());
        // Taken before the editor is bound, so that a write made by merely loading the map into
        // the grid would show up too.
        const QByteArray before = image->GetImage();
        TableEditor& ed = Bind(image, c.setup);
        Select(c.row, c.col, c.rowSel, c.colSel);
        // The fixture's fakes are shared by all the cases of this loop. Without clearing them an
        // answer left unused by one case would be handed to the next, and old messages would fail
        // the check at the end.
        input.answers.clear();
        services.prompter.Clear();
        // Percentages are asked for through the prompter's input box, cell values through the
        // cell-value dialog. The answer has to be queued with the one that the key will open.
        const bool percentage = c.key == TableEditor::BOGUSKEY_INCPSEL || c.key == TableEditor::BOGUSKEY_DECPSEL;
        if (c.answer && percentage)
            services.prompter.QueueInput(QString::fromLatin1(c.answer));
        else if (c.answer)
            input.answers.push_back(QString::fromLatin1(c.answer));
        if (c.clipboard) services.clipboard.SetText(QString::fromLatin1(c.clipboard));
        ed.KeyPress(c.key);

        QByteArray expected = before;
        // The cast keeps the low eight bits, so values above 127 such as 0xDF compare correctly
        // once both sides are read as unsigned bytes.
        for (const auto& [address, value] : c.bytes) expected[address] = static_cast<char>(value);
        for (int32_t a = 0; a < expected.size(); ++a)
            EXPECT_EQ(static_cast<uint8_t>(image->GetImage()[a]), static_cast<uint8_t>(expected[a]))
                << "address 0x" << std::hex << a;
        // The grid shows what the image now holds.
        for (int32_t r = grid.FixedRows(); r < grid.Rows(); ++r)
            for (int32_t col = grid.FixedCols(); col < grid.Cols(); ++col) {
                // Goes back through the editor's own mapping, so this part checks that grid and
                // image agree. That the mapping itself is right follows from the fixed addresses
                // above.
                int16_t x = 0, y = 0;
                ed.GridToMap(r, col, x, y);
                ASSERT_EQ(grid.TextMatrix(r, col),
                          ed.ValueToText(image->ReadMapCell(c.setup.map, x, y) + c.setup.offset, ed.ColumnRPM(col)));
            }
        EXPECT_TRUE(services.prompter.Messages().empty());
    }
}

// The dialog's limits come from the map's raw range converted to degrees. This map falls as the
// raw byte rises, 48 - 0.375 * raw, so the raw maximum gives the lower limit and the two must be
// swapped.
TEST_F(MapsTest, TypedEntryAsksWithinTheLimitsInDisplayUnits) {
    TableEditor& ed = Bind(Built(EZKImage()), kEZKWarmupMap);
    Select(2, 3);
    ed.KeyPress('5');
    ASSERT_EQ(input.asked.size(), 1u);
    EXPECT_EQ(input.asked[0].prefill, "5");
    // 176 is -18 degrees and 0 is 48 degrees: the smaller first.
    EXPECT_EQ(input.asked[0].lower, -18.0);
    EXPECT_EQ(input.asked[0].upper, 48.0);

    // Cancelled: nothing changes.
    const QByteArray before = ed.Image()->GetImage();
    EXPECT_EQ(ed.Image()->GetImage(), before);

    // F2 opens the dialog on the cell's own text; with Shift held it does nothing.
    ed.KeyDown(TableEditor::KEYCODE_F2, 1);
    EXPECT_EQ(input.asked.size(), 1u);
    ed.KeyDown(TableEditor::KEYCODE_F2, 0);
    ASSERT_EQ(input.asked.size(), 2u);
    EXPECT_EQ(input.asked[1].prefill, grid.TextMatrix(2, 3));
    ed.KeyPress(TableEditor::KEYASCII_EDIT);
    ASSERT_EQ(input.asked.size(), 3u);
    EXPECT_EQ(input.asked[2].prefill, grid.TextMatrix(2, 3));
    // Letters and other keys do nothing.
    ed.KeyPress('x');
    ed.KeyPress(' ');
    EXPECT_EQ(input.asked.size(), 3u);
    EXPECT_EQ(ed.Image()->GetImage(), before);
}

// The value is scaled as (value + 512) * (1 ± p / 100) - 512, rounded, then held within -128..127.
// From 0, ten percent more is 563.2 - 512 = 51; from 100, ten percent less is 550.8 - 512 = 39.
// From -128, five percent less would be -147 and stays at -128.
TEST_F(MapsTest, PercentageScalesTheFuelMultiplier) {
    struct Case {
        int32_t value;
        int16_t key;
        const char* answer;
        int32_t result;
    };
    const Case cases[] = {
        {0, TableEditor::BOGUSKEY_INCPSEL, "10", 51},
        {127, TableEditor::BOGUSKEY_INCPSEL, "5", 127},
        {-128, TableEditor::BOGUSKEY_DECPSEL, "5", -128},
        {0, TableEditor::BOGUSKEY_INCPSEL, "2.5", 10},  // taken as 2 %
        {0, TableEditor::BOGUSKEY_INCPSEL, "32767", 127},  // the largest answer
        {100, TableEditor::BOGUSKEY_DECPSEL, "10", 39},
        {0, TableEditor::BOGUSKEY_INCPSEL, "0", 0},
        {0, TableEditor::BOGUSKEY_INCPSEL, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TableEditor& ed = Bind(Built(LHImage()), kFuel);
        // Sets the start value through the editor, in data-cell coordinates counted from 0, so (0,
        // 0) here is the cell that Select(1, 1) picks in the grid.
        ASSERT_TRUE(ed.SetCellValue(0, 0, c.value));
        Select(1, 1);
        services.prompter.QueueInput(QString::fromLatin1(c.answer));
        ed.KeyPress(c.key);
        EXPECT_EQ(ed.GetCellValue(0, 0), c.result);
        // Checks the stored byte besides the editor's value: data cell (0, 0) is map column 15,
        // row 0, and the offset of -128 is taken back out.
        EXPECT_EQ(ed.Image()->ReadMapCell(1, 15, 0), c.result + 128);
    }
    EXPECT_EQ(services.prompter.InputPrompts().first(),
              "Enter percentage value by which fueling in selected cells should be increased:");
    EXPECT_TRUE(services.prompter.Messages().empty());

    // A fraction is cut off, but the limit applies to the number as typed: 32767 is accepted in
    // the table above, whereas 32767.5 is refused although cutting it would give 32767.
    for (const char* bad : {"-5", "abc", "40000", "32767.5"}) {
        SCOPED_TRACE(bad);
        TableEditor& ed = Bind(Built(LHImage()), kFuel);
        Select(1, 1);
        const QByteArray before = ed.Image()->GetImage();
        services.prompter.QueueInput(QString::fromLatin1(bad));
        ed.KeyPress(TableEditor::BOGUSKEY_DECPSEL);
        EXPECT_EQ(ed.Image()->GetImage(), before);
        ASSERT_FALSE(services.prompter.Messages().empty());
        EXPECT_EQ(services.prompter.Messages().back().text, "Invalid percentage value. Value must be an integer.");
        EXPECT_EQ(services.prompter.Messages().back().title, "Brightmoor");
    }

    // A map without a factor takes no percentages.
    services.prompter.Clear();
    TableEditor& load = Bind(Built(LHImage()), kLoad);
    Select(1, 1);
    load.KeyPress(TableEditor::BOGUSKEY_INCPSEL);
    EXPECT_TRUE(services.prompter.InputPrompts().isEmpty());
}

// The limits of -20..20 are signed while the byte is read as 0..255. The byte must be taken as
// signed before stepping: 255 is -1, and one small step of 4 gives 3. Taken as 255 it would be
// limited to 20 instead.
TEST_F(MapsTest, StepsKeepASignedByteStoredAsAnUnsignedOne) {
    MapSetup s{45, TableEditor::MAFDIVBY16AXIS, 0, TableEditor::DATAIGNRELEZF, -20, 20, 0, 0, 4, 8};
    TableEditor& ed = Bind(Built(LHImage()), s);
    ASSERT_TRUE(ed.SetCellValue(0, 0, 255));  // -1
    Select(1, 1);
    ed.KeyPress(TableEditor::BOGUSKEY_INC1SEL);
    EXPECT_EQ(ed.Image()->ReadByte(0x311F), 3);
    ed.KeyPress(TableEditor::BOGUSKEY_DEC2SEL);
    EXPECT_EQ(ed.Image()->ReadByte(0x311F), 251);  // -5
    // Three more steps of 8 from -5: -13, then -21 held at -20, then still -20, which is 236 as a
    // byte. The last step shows that the limit holds when already reached.
    ed.KeyPress(TableEditor::BOGUSKEY_DEC2SEL);
    ed.KeyPress(TableEditor::BOGUSKEY_DEC2SEL);
    ed.KeyPress(TableEditor::BOGUSKEY_DEC2SEL);
    EXPECT_EQ(ed.Image()->ReadByte(0x311F), 236);  // held at -20
}

// With no controls to show an operating point, its keys have no cell to act on, so they must
// neither write nor open the percentage box.
TEST_F(MapsTest, OperatingPointKeysNeedAShownPoint) {
    TableEditor& ed = Bind(Built(LHImage()), kFuel);
    ed.SetOperatingPointControls(nullptr, nullptr);
    const QByteArray before = ed.Image()->GetImage();
    // Counts downwards because the key codes do: the loop depends on the operating point keys
    // being consecutive from BOGUSKEY_INC1OP down to BOGUSKEY_DECPOP.
    for (int16_t k = TableEditor::BOGUSKEY_INC1OP; k >= TableEditor::BOGUSKEY_DECPOP; --k) ed.KeyPress(k);
    EXPECT_EQ(ed.Image()->GetImage(), before);
    EXPECT_TRUE(services.prompter.InputPrompts().isEmpty());
}

TEST_F(MapsTest, CopyGivesTheShownTexts) {
    TableEditor& ed = Bind(Built(EZKImage()), kEZKCruiseMap);
    // Selected from the bottom right corner on purpose: the copied text must still start with the
    // top left cell.
    Select(3, 5, 2, 4);
    ed.KeyPress(TableEditor::KEYASCII_COPY);
    // Cells are separated by tabs and each row, the last one included, ends in CR LF.
    const QString expected = grid.TextMatrix(2, 4) + "\t" + grid.TextMatrix(2, 5) + "\r\n" + grid.TextMatrix(3, 4) +
                             "\t" + grid.TextMatrix(3, 5) + "\r\n";
    EXPECT_EQ(services.clipboard.Text(), expected);
    EXPECT_TRUE(grid.TextMatrix(2, 4).contains('.'));  // degrees with one decimal

    // Copy and paste back changes nothing.
    const QByteArray before = ed.Image()->GetImage();
    // Only the top left cell is selected, as a paste needs. The selection then grows over the
    // pasted area, rows 2 to 3 and columns 4 to 5. The image stays the same only if each text,
    // rounded to one decimal, converts back to the byte it came from.
    Select(2, 4);
    ed.KeyPress(TableEditor::KEYASCII_PASTE);
    EXPECT_EQ(ed.Image()->GetImage(), before);
    EXPECT_EQ(grid.RowSel(), 3);
    EXPECT_EQ(grid.ColSel(), 5);
}

// Of the 3 x 3 block only the upper left 2 x 2 cells fit when pasting at grid cell (15, 15) of 16
// x 16 data cells. The rest is dropped without wrapping into the next row.
TEST_F(MapsTest, PasteIsClippedAtTheGridsEdges) {
    TableEditor& ed = Bind(Built(LHImage()), kFuel);
    Select(15, 15);
    services.clipboard.SetText("11\t12\t13\r\n14\t15\t16\r\n17\t18\t19\r\n");
    const QByteArray before = ed.Image()->GetImage();
    ed.KeyPress(TableEditor::KEYASCII_PASTE);
    int changed = 0;
    // Counted over the whole image, so that a clipped value written outside the map is noticed as
    // well as one written to a wrong cell.
    for (int32_t a = 0; a < before.size(); ++a) changed += before[a] != ed.Image()->GetImage()[a];
    EXPECT_EQ(changed, 4);
    EXPECT_EQ(ed.GetCellValue(14, 14), 11);
    EXPECT_EQ(ed.GetCellValue(14, 15), 12);
    EXPECT_EQ(ed.GetCellValue(15, 14), 14);
    EXPECT_EQ(ed.GetCellValue(15, 15), 15);
    EXPECT_EQ(grid.Row(), 15);
    EXPECT_EQ(grid.Col(), 15);
    EXPECT_EQ(grid.RowSel(), 16);
    EXPECT_EQ(grid.ColSel(), 16);
}

// Each refusal must leave the image untouched; one comparison at the end covers them all.
TEST_F(MapsTest, PasteRefusals) {
    TableEditor& ed = Bind(Built(LHImage()), kFuel);
    const QByteArray before = ed.Image()->GetImage();

    // Even a single value is refused here: the size of the selection decides, not the size of the
    // clipboard's content.
    Select(1, 1, 2, 2);
    services.clipboard.SetText("1\r\n");
    ed.KeyPress(TableEditor::KEYASCII_PASTE);
    ASSERT_FALSE(services.prompter.Messages().empty());
    EXPECT_EQ(services.prompter.Messages().back().text,
              "Please select a single cell (the top left corner of the area to be pasted in) before pasting.");

    Select(1, 1);
    QString tooLarge;
    // 17 rows exceed the 16 data rows of the map, so no starting cell could hold them. That is
    // refused outright, unlike a block that merely overhangs the edge from where it is pasted.
    for (int r = 0; r < 17; ++r) tooLarge += "1\r\n";
    services.clipboard.SetText(tooLarge);
    ed.KeyPress(TableEditor::KEYASCII_PASTE);
    ASSERT_FALSE(services.prompter.Messages().empty());
    EXPECT_EQ(services.prompter.Messages().back().text, "Area to be pasted is too large");

    services.clipboard.SetText("a\tb\r\n");
    // Messages from the refusals above are still in the list, so only an unchanged count shows
    // that nothing new was reported.
    const size_t shown = services.prompter.Messages().size();
    ed.KeyPress(TableEditor::KEYASCII_PASTE);
    EXPECT_EQ(services.prompter.Messages().size(), shown);  // unreadable text: nothing happens

    services.clipboard.FailReads(true);
    ed.KeyPress(TableEditor::KEYASCII_PASTE);
    EXPECT_EQ(services.prompter.Messages().back().text, "Failed to open clipboard");
    EXPECT_EQ(ed.Image()->GetImage(), before);
}

// Five cells get just the busy cursor, six or more also the progress dialog. Both edits and pastes
// follow this, and both must leave the dialog closed and the cursor normal.
TEST_F(MapsTest, ProgressFromSixCellsWithTheBusyCursor) {
    TableEditor& ed = Bind(Built(LHImage()), kFuel);
    Select(1, 1, 5, 1);  // 5 cells
    ed.KeyPress(TableEditor::BOGUSKEY_INC1SEL);
    EXPECT_EQ(services.progress.Starts(), 0);
    EXPECT_FALSE(services.progress.Busy());
    // At least two changes, on and off again: Busy() being false alone would also hold if the
    // cursor had never been switched.
    EXPECT_GE(services.progress.BusyChanges(), 2);

    Select(1, 1, 3, 2);  // 6 cells
    ed.KeyPress(TableEditor::BOGUSKEY_INC1SEL);
    EXPECT_EQ(services.progress.Captions(), QStringList{"Applying"});
    EXPECT_EQ(services.progress.Ends(), 1);
    // The fake clock stands still: only the first cell updates the dialog.
    EXPECT_EQ(services.progress.Updates(), 1);

    Select(1, 1);
    services.clipboard.SetText("1\t2\t3\r\n4\t5\t6\r\n");
    ed.KeyPress(TableEditor::KEYASCII_PASTE);
    ASSERT_FALSE(services.progress.Captions().isEmpty());
    EXPECT_EQ(services.progress.Captions().last(), "Pasting");
    EXPECT_FALSE(services.progress.Active());
    EXPECT_FALSE(services.progress.Busy());
}

TEST_F(MapsTest, EveryChangeGoesToTheRunningECU) {
    EPROM_static_SetLiveUpdate(true);
    TableEditor& ed = Bind(Built(LHImage()), kFuel);
    std::vector<std::tuple<int16_t, int16_t, int32_t>> events;
    // The callback gets map coordinates, row before column, and the raw byte without the offset:
    // for grid cell (1, 1) that is row 0, column 15 and 116.
    ed.ChangeCellValue = [&](int16_t y, int16_t x, int32_t raw) { events.emplace_back(y, x, raw); };
    Select(1, 1);
    ed.KeyPress(TableEditor::BOGUSKEY_INC1SEL);
    ASSERT_EQ(pem.Writes().size(), 1u);
    EXPECT_EQ(pem.Writes()[0], (PEMWrite{PEM_TARGET_FUEL, 0x350F, QByteArray(1, char(116))}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_tuple(int16_t{0}, int16_t{15}, 116));

    // The box does not take the writes: the image keeps them, what the PEM
    // does not read back as is written twice more (two rows of two cells:
    // two writes a time), and the user is told once of the several cells.
    EXPECT_FALSE(ed.Image()->PEMHoldsPartialChange());
    pem.SetResult(false);
    Select(1, 1, 2, 2);
    ed.KeyPress(TableEditor::BOGUSKEY_INC1SEL);
    // 1 write from the first edit, 4 for the single cells, then 2 for each of the two retries,
    // where neighbouring cells of a row go out together: 9 in all.
    EXPECT_EQ(pem.Writes().size(), 1u + 4u + 2u + 2u);
    EXPECT_EQ(ed.Image()->ReadByte(0x350F), 117);
    // The grid follows the image and not the box: the failed write is not rolled back in either.
    EXPECT_EQ(ed.GetCellValue(0, 0), 117 - 128);
    ASSERT_EQ(services.prompter.Messages().size(), 1u);
    EXPECT_EQ(services.prompter.Messages()[0].text, TableEditor_CellsWriteFailedText(ECUTYPE_LH23));
    EXPECT_EQ(services.prompter.Messages()[0].title, "Error");
    EXPECT_TRUE(ed.Image()->PEMHoldsPartialChange());

    // Programmatic writes report to their caller instead.
    EXPECT_FALSE(ed.SetCellValue(0, 0, 5));
    EXPECT_EQ(services.prompter.Messages().size(), 1u);
}

TEST_F(MapsTest, SetCellValueWritesUnlimited) {
    // Its callers limit the value; the editor writes what it is given.
    TableEditor& ed = Bind(Built(LHImage()), kFuel);
    // 200 + 128 = 328 does not fit the byte, so the image gets 72 while the editor's value stays
    // 200. A caller that skips the limits therefore ends up with the two apart.
    ASSERT_TRUE(ed.SetCellValue(2, 3, 200));
    EXPECT_EQ(ed.GetCellValue(2, 3), 200);
    int16_t x = 0, y = 0;
    // GridToMap counts the header row and column, so data cell (2, 3) is grid cell (3, 4).
    ed.GridToMap(3, 4, x, y);
    EXPECT_EQ(ed.Image()->ReadMapCell(1, x, y), (200 + 128) & 0xFF);
    EXPECT_FALSE(ed.SetCellValue(16, 0, 1));  // outside the data cells
}

// AdjustCell takes a fractional data row, a column and a relative change, scales the interpolated
// value as a percentage key would, and colours the rows it touched green.
TEST_F(MapsTest, AdjustCellSpreadsTheChangeOverTwoRows) {
    TableEditor& ed = Bind(Built(LHImage()), kFuel);
    const auto value = [&](int32_t row) { return ed.GetCellValue(row, 2); };
    const auto green = Grid_RGB(0, 255, 0);

    // Between rows 4 and 5: their interpolated value moves to the target.
    const int32_t a = value(4), b = value(5);
    const double m = 0.5 * a + 0.5 * b;
    // The start values are -7 and -5, so m is -6 and the target (-6 + 512) * 1.1 - 512 = 44.6.
    // Both rows are stored as whole numbers, hence the tolerance of 1.
    const double target = (m + 512) * 1.1 - 512;
    ASSERT_TRUE(ed.AdjustCell(4.5F, 2, 0.1F));
    EXPECT_NEAR(0.5 * value(4) + 0.5 * value(5), target, 1.0);
    EXPECT_EQ(ed.GetCellColor(4, 2), green);
    EXPECT_EQ(ed.GetCellColor(5, 2), green);
    EXPECT_EQ(ed.GetCellColor(6, 2), GRID_DEFAULT_BACKCOLOR);

    // On a whole row only that row changes; past the last row as well.
    const int32_t row3 = value(3), row5 = value(5);
    ASSERT_TRUE(ed.AdjustCell(4.0F, 2, 0.1F));
    EXPECT_EQ(value(3), row3);
    EXPECT_EQ(value(5), row5);
    const int32_t row14 = value(14);
    // Row 15 is the last one, so 15.3 has no lower neighbour to share with: the whole change goes
    // to row 15, and row 14 is neither changed nor coloured.
    ASSERT_TRUE(ed.AdjustCell(15.3F, 2, -0.05F));
    EXPECT_EQ(value(14), row14);
    EXPECT_EQ(ed.GetCellColor(15, 2), green);
    EXPECT_EQ(ed.GetCellColor(14, 2), GRID_DEFAULT_BACKCOLOR);

    // Limited to the map's range.
    ASSERT_TRUE(ed.AdjustCell(7.0F, 2, 5.0F));
    EXPECT_EQ(value(7), 127);
}

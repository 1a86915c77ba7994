/*
 * Drives the three axis editors over base images and checks both the moved points and what a
 * commit leaves in the image and sends to the PEM. Each test builds an editor on an image, moves
 * points with Step, then calls Commit. The editor and the test share one EPROM object, so results
 * are read back through the test's own pointer. Commits on images with a MAF sensor must send the
 * recomputed load cells before the axis bytes. The fixture's pem, box and services keep their
 * records within a test, so loops clear them between cases. The last section runs the same rules
 * over a table of editors.
 */
#include "axis_editor_fixture.h"
#include "maps/ezk_axis_editor.h"
#include "maps/lh_axis_editor.h"
#include "support/image_builder.h"

#include <functional>
#include <span>
#include <vector>

namespace {

// The reference rows the data sheet gives, over the 16 lowest reference
// speeds (497 ... 6169 rpm, the speeds of QVL_D's RPM axis points 15 ... 0).
const int32_t kStandardAt612[] = {24259, 26906, 35145, 33027, 29759, 28699, 28570, 29286,
                                  27240, 24600, 21045, 20524, 19797, 16256, 13672, 12572};
// Both reference rows run from the lowest speed to the highest, while axis point 0 is the highest
// speed. Axis point j therefore looks up entry 15 - j.
const int32_t kRangeMAFAt400[] = {18317, 22075, 31751, 35797, 34358, 39233, 42839, 47250,
                                  49989, 48021, 46859, 54210, 55518, 46139, 39201, 56900};

// The speed one click up from `code` must reach: the next smaller code whose
// speed differs.
int32_t NextSpeedUp(int32_t code) {
    // Codes run against speed: a smaller code is a faster one. The loop has no limit of its own,
    // so `code` needs a different speed somewhere below it.
    const int32_t rpm = Misc_LH23RPMCodeToRPM(code);
    for (int32_t c = code - 1;; --c) {
        if (Misc_LH23RPMCodeToRPM(c) != rpm) return Misc_LH23RPMCodeToRPM(c);
    }
}
// The mirror search, towards larger codes. From 140 it passes 141, which is also 698 rpm, and
// returns the 681 rpm of code 142.
int32_t NextSpeedDown(int32_t code) {
    const int32_t rpm = Misc_LH23RPMCodeToRPM(code);
    for (int32_t c = code + 1;; ++c) {
        if (Misc_LH23RPMCodeToRPM(c) != rpm) return Misc_LH23RPMCodeToRPM(c);
    }
}

// The count is of accepted clicks, and the editor is left at the last accepted position. Callers
// rely on that when they read the point afterwards or go on to move its neighbour. It ends only
// when Step refuses, so the direction must have a limit.
int32_t ClicksUntilRefused(AxisPointEditor& editor, int32_t i, int32_t direction) {
    int32_t clicks = 0;
    while (editor.Step(i, direction)) ++clicks;
    return clicks;
}

// Every byte outside [from, to) is as in `before`.
void ExpectUnchangedOutside(const QByteArray& now, const QByteArray& before, int32_t from, int32_t to) {
    // The range is half open: byte `from` may change and byte `to` may not. Since the tails are
    // compared whole, a change in the image's length fails too.
    EXPECT_EQ(now.left(from), before.left(from));
    EXPECT_EQ(now.mid(to), before.mid(to));
}

// ---------------------------------------------------------------- RPM axis

TEST_F(AxisEditorTest, RpmEditorShowsTheAxisLowestSpeedFirstInThreeDigits) {
    // An empty refusal means the editor accepts the image; the tests of refused images expect a
    // message here instead.
    LHRpmAxisEditor editor(Base("QVL_D"));
    EXPECT_EQ(editor.Refusal(), QString());
    EXPECT_EQ(editor.MAFType(), QString("Standard MAF"));
    const int32_t codes[] = {0x9C, 0x8C, 0x7C, 0x74, 0x6C, 0x64, 0x60, 0x5C,
                             0x54, 0x4C, 0x44, 0x40, 0x3C, 0x34, 0x2C, 0x28};
    const char* texts[] = {"497",  "698",  "993",  "1200", "1400", "1670", "1830", "1990",
                           "2390", "2790", "3350", "3660", "3970", "4780", "5580", "6170"};
    // The texts round the speed to three significant digits, so 6169 rpm shows as 6170, while
    // speeds below 1000 appear in full.
    for (int32_t i = 0; i < AXIS_POINTS; ++i) {
        EXPECT_EQ(editor.RawPoint(i), codes[i]) << i;
        EXPECT_EQ(editor.PointText(i), QString(texts[i])) << i;
    }
    EXPECT_EQ(editor.ChangedCount(), 0);
}

TEST_F(AxisEditorTest, RpmClicksMoveToTheNextDistinctSpeedWithinCodes19To156) {
    LHRpmAxisEditor editor(Base("QVL_D"));
    // Down from code 156, the lowest point, leaves the range.
    EXPECT_FALSE(editor.Step(0, -1));
    EXPECT_EQ(editor.RawPoint(0), 156);
    // Codes 140 and 141 both stand for 698 rpm: a click moves two codes, either way.
    EXPECT_TRUE(editor.Step(1, -1));
    // One click is one distinct speed, not one code. A move from 140 to 141 would change the
    // stored byte but leave the speed at 698 rpm.
    EXPECT_EQ(editor.RawPoint(1), 142);
    EXPECT_EQ(editor.RpmPoint(1), 681);
    EXPECT_EQ(editor.PointText(1), QString("681"));
    EXPECT_TRUE(editor.Step(1, 1));
    EXPECT_EQ(editor.RawPoint(1), 140);
    // The top point climbs from code 40 to 19 (9769 rpm), skipping 39 and 35
    // (the speeds of 38 and 34), and no further.
    EXPECT_EQ(ClicksUntilRefused(editor, 15, 1), 19);
    // From 40 to 19 is 21 codes; the two skipped ones leave 19 clicks.
    EXPECT_EQ(editor.RawPoint(15), 19);
    EXPECT_EQ(editor.PointText(15), QString("9770"));
    // Nothing else is a click.
    EXPECT_FALSE(editor.Step(3, 2));
    EXPECT_FALSE(editor.Step(3, 0));
    EXPECT_FALSE(editor.Step(-1, 1));
    EXPECT_FALSE(editor.Step(16, 1));
    EXPECT_EQ(editor.RawPoint(3), 0x74);
}

TEST_F(AxisEditorTest, RpmPointNeverReachesTheSpeedOfANeighbour) {
    // Each pair of neighbours is tried from both sides: the lower point climbs, then the upper one
    // descends. A new editor for each direction means that the neighbour still stands at its stock
    // speed.
    for (int32_t i = 0; i + 1 < AXIS_POINTS; ++i) {
        SCOPED_TRACE(i);
        LHRpmAxisEditor up(Base("QVL_D"));
        EXPECT_GT(ClicksUntilRefused(up, i, 1), 0);
        EXPECT_LT(up.RpmPoint(i), up.RpmPoint(i + 1));
        // This proves that the editor did not stop too early: the next distinct speed would
        // already equal or pass the neighbour's. Together with the strict comparison above, it
        // pins the stop to exactly one place.
        EXPECT_GE(NextSpeedUp(up.RawPoint(i)), up.RpmPoint(i + 1));

        LHRpmAxisEditor down(Base("QVL_D"));
        EXPECT_GT(ClicksUntilRefused(down, i + 1, -1), 0);
        EXPECT_GT(down.RpmPoint(i + 1), down.RpmPoint(i));
        // The same proof downwards: one more distinct speed would meet or pass the slower
        // neighbour.
        EXPECT_LE(NextSpeedDown(down.RawPoint(i + 1)), down.RpmPoint(i));
    }
}

TEST_F(AxisEditorTest, RpmCommitRecomputesTheMovedColumnsFromTheStandardTablesThenWritesTheAxis) {
    auto image = Base("QVL_D");
    const QByteArray before = image->GetImage();
    // A second EPROM is loaded from the bytes taken before the edit, because Commit changes
    // `image` itself. It supplies the old cells for the columns that must stay as they were.
    EPROM old;
    old.LoadFromArray(before);
    LHRpmAxisEditor editor(image);
    ASSERT_TRUE(editor.Step(0, 1));    // axis point 15: code 156 -> 155, 514 rpm
    ASSERT_TRUE(editor.Step(13, -1));  // axis point 2: code 52 -> 53, 4688 rpm
    ASSERT_EQ(editor.RpmPoint(0), 514);
    ASSERT_EQ(editor.RpmPoint(13), 4688);
    EXPECT_EQ(editor.ChangedCount(), 2);

    EXPECT_EQ(editor.Commit(), AxisCommit::Written);

    // Display index i is axis point 15 - i, so the editor's order is reversed against the image's.
    for (int32_t i = 0; i < AXIS_POINTS; ++i) EXPECT_EQ(image->LH_GetRPMAxisPoint(15 - i), editor.RawPoint(i));
    EXPECT_EQ(editor.ChangedCount(), 0);
    // The moved columns must hold values for their new speeds at the unchanged MAF points. For m =
    // 0, 514 rpm is 17 of the 201 rpm between the references 497 and 698, so the cell falls from
    // 17486 by 3111 * 17 / 201, rounded to 263, giving 17223.
    for (int16_t m = 0; m < 16; ++m) {
        const int32_t maf = image->LH_GetMAFAxisPoint(m);
        EXPECT_EQ(image->ReadMapCell(3, 15, m), StandardAt(514, maf)) << m;
        EXPECT_EQ(image->ReadMapCell(3, 2, m), StandardAt(4688, maf)) << m;
        for (int16_t j = 0; j < 16; ++j) {
            if (j != 15 && j != 2) {
                EXPECT_EQ(image->ReadMapCell(3, j, m), old.ReadMapCell(3, j, m));
            }
        }
    }
    // At MAF point 36 the lowest column lies between the reference cells
    // 17486 (497 rpm) and 14375 (698 rpm).
    EXPECT_EQ(image->ReadMapCell(3, 15, 0), 17486 - std::lround((17486 - 14375) * 17.0 / 201));
    // The load map has 16 by 16 cells of 2 bytes, hence the 512.
    ExpectUnchangedOutside(image->GetImage(), before, kAxisBlock, kLoadMap + 512);
    EXPECT_EQ(image->LH23EZK_GetMAFType(), QString("Standard MAF"));

    // Column by column in display order, then the axis from its top byte down,
    // each write on to the running fuel ECU's PEM.
    const std::vector<PEMWrite>& writes = pem.Writes();
    // Two moved columns give 16 cell writes each. The axis adds 16 more, because it is written
    // whole even though two points moved.
    ASSERT_EQ(writes.size(), 16u + 16u + 16u);
    const int32_t offset = image->GetPEMOffset();
    // A map row takes 32 bytes and a cell 2, so column 15 lies at offset 30 of its row and column
    // 2 at offset 4. The axis bytes run from offset 36 of the block down to 21, which puts axis
    // point j at 21 + j.
    for (int32_t m = 0; m < 16; ++m) {
        EXPECT_EQ(writes[m].address, offset + kLoadMap + 32 * m + 30);
        EXPECT_EQ(writes[16 + m].address, offset + kLoadMap + 32 * m + 4);
        EXPECT_EQ(writes[m].bytes.size(), 2);
        EXPECT_EQ(writes[32 + m].address, offset + kAxisBlock + 36 - m);
        EXPECT_EQ(writes[32 + m].bytes.size(), 1);
    }
    for (const PEMWrite& w : writes) EXPECT_EQ(w.target, 1);
    // An RPM axis byte holds 256 less the code: code 155 goes out as 101.
    EXPECT_EQ(uint8_t(writes[32].bytes[0]), 256 - 155);

    // The progress counts the moved points, one short of its total.
    ExpectQuietCommitProgress(3, 2);
}

TEST_F(AxisEditorTest, RpmCommitOnRangeMAFKeepsTheZeroThatMarksTheSensor) {
    // On this image the cell at column 15, row 0 is zero, and that zero marks the sensor. Moving
    // display point 0 recomputes this very column, so the commit has to leave that one cell out.
    auto image = Base("QVL_D-RANGEMAF");
    LHRpmAxisEditor editor(image);
    ASSERT_EQ(editor.MAFType(), QString("RangeMAF"));
    ASSERT_TRUE(editor.Step(0, 1));  // 514 rpm
    ASSERT_TRUE(editor.Step(5, 1));  // code 100 -> 98 (99 has the same speed), 1724 rpm
    EXPECT_EQ(editor.Commit(), AxisCommit::Written);
    for (int16_t m = 0; m < 16; ++m) {
        const int32_t maf = image->LH_GetMAFAxisPoint(m);
        EXPECT_EQ(image->ReadMapCell(3, 15, m), m == 0 ? 0 : RangeMAFAt(514, maf)) << m;
        EXPECT_EQ(image->ReadMapCell(3, 10, m), RangeMAFAt(1724, maf)) << m;
    }
    // The exception covers a single cell: row 0 of the other moved column gets an ordinary table
    // value.
    EXPECT_NE(image->ReadMapCell(3, 10, 0), 0);
    // The type is read again from the committed image; a table value in the marking cell would
    // have lost it.
    EXPECT_EQ(image->LH23EZK_GetMAFType(), QString("RangeMAF"));
}

TEST_F(AxisEditorTest, RpmCommitWithoutAMAFSensorWritesOnlyTheAxis) {
    for (const char* name : {"QVL_D-TPS-GT", "QVL_D-MAP"}) {
        SCOPED_TRACE(name);
        // Both images report to the same pem, so the first one's 16 writes must go before the
        // second is counted.
        pem.Clear();
        auto image = Base(name);
        const QByteArray before = image->GetImage();
        LHRpmAxisEditor editor(image);
        // Display points 7 and 8 are neighbours and move towards each other, so the second click
        // is judged against a point that has already moved.
        ASSERT_TRUE(editor.Step(7, 1));
        ASSERT_TRUE(editor.Step(8, -1));
        EXPECT_EQ(editor.Commit(), AxisCommit::Written);
        EXPECT_EQ(pem.Writes().size(), 16u);
        // Load cells go out as 2-byte writes, so single bytes throughout show that no cell was
        // sent.
        for (const PEMWrite& w : pem.Writes()) EXPECT_EQ(w.bytes.size(), 1);
        // Offsets 21 to 36 are the 16 RPM axis bytes. The load map must come through untouched, as
        // there is no MAF table to recompute it from.
        ExpectUnchangedOutside(image->GetImage(), before, kAxisBlock + 21, kAxisBlock + 37);
        for (int32_t i = 0; i < AXIS_POINTS; ++i) EXPECT_EQ(image->LH_GetRPMAxisPoint(15 - i), editor.RawPoint(i));
    }
}

// ---------------------------------------------------------------- MAF axis

struct MafBound {
    const char* image;
    // Display index and axis point agree on the MAF axis: both start at the lowest value.
    int32_t point;
    int32_t direction;
    // How far one accepted click moves the point, in the axis's own units.
    int32_t step;
    // Clicks accepted before the first refusal; zero means that the point already stands at its
    // limit.
    int32_t clicks;
    int32_t last;
};

TEST_F(AxisEditorTest, MafClicksStayWithinTheSensorsRangeAndStepBy4WithoutAMAF) {
    const MafBound cases[] = {
        {"QVL_D", 15, 1, 1, 96, 612},          // 516 up to the standard sensor's 612
        {"QVL_D-RANGEMAF", 15, 1, 1, 164, 400},  // 236 up to 400
        {"QVL_D-TPS-GT", 15, 1, 4, 3, 1972},   // 1960 up to 1972
        {"QVL_D", 0, -1, 1, 16, 20},           // 36 down to 20
        {"QVL_D-TPS-ITB", 0, -1, 4, 0, 20},    // already at 20
        {"QVL_D", 1, 1, 1, 15, 67},            // 52 up to just below 68
        {"QVL_D", 1, -1, 1, 15, 37},           // and down to just above 36
        // 352 up to 255 steps of 4 above 324: the widest gap the image can hold.
        {"QVL_D-MAP", 15, 1, 4, 248, 1344},
    };
    for (const MafBound& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " point " + std::to_string(c.point));
        // Each case gets its own editor, so the two cases for point 1 both start from 52.
        LHMafAxisEditor editor(Base(c.image));
        EXPECT_EQ(editor.StepSize(), c.step);
        EXPECT_EQ(ClicksUntilRefused(editor, c.point, c.direction), c.clicks);
        EXPECT_EQ(editor.RawPoint(c.point), c.last);
        EXPECT_EQ(editor.PointText(c.point), QString::number(c.last));
    }
    // The sensor's ceiling is not always what stops a point: in the last case the gap limit holds
    // point 15 at 1344, well below this 2047.
    EXPECT_EQ(LHMafAxisEditor(Base("QVL_D-MAP")).MaxPoint(), 2047);
}

TEST_F(AxisEditorTest, MafClickThatWouldOpenAGapWiderThan255StepsIsRefused) {
    auto image = Base("QVL_D");
    LHMafAxisEditor editor(image);
    // Points 12 and 13 (260, 324) go down out of the way, to 229 and 230.
    EXPECT_EQ(ClicksUntilRefused(editor, 12, -1), 31);
    // Point 12 has to move first, or point 13 would be stopped just above 260. With 12 at 229, 13
    // can reach 230.
    EXPECT_EQ(ClicksUntilRefused(editor, 13, -1), 94);
    // Point 14 (420) stops at 261, 255 below point 15 (516), far above point 13.
    EXPECT_EQ(ClicksUntilRefused(editor, 14, -1), 159);
    EXPECT_EQ(editor.RawPoint(14), 261);
    // 517 is below 612, but 256 above point 14.
    EXPECT_FALSE(editor.Step(15, 1));
    EXPECT_EQ(editor.RawPoint(15), 516);
    // Raising point 14 to 262 brings 517 within 255 of it, so the click refused a moment ago is
    // now accepted. The limit is judged against the edited neighbour, not the one in the image.
    EXPECT_TRUE(editor.Step(14, 1));
    EXPECT_TRUE(editor.Step(15, 1));
    EXPECT_EQ(editor.Commit(), AxisCommit::Written);
    // The widest gap, stored as 255.
    EXPECT_EQ(image->ReadByte(kAxisBlock + 16), 255);
    // Reading both points back shows that a stored step of 255 is taken as 255 and not as a
    // negative number.
    EXPECT_EQ(image->LH_GetMAFAxisPoint(14), 262);
    EXPECT_EQ(image->LH_GetMAFAxisPoint(15), 517);
}

TEST_F(AxisEditorTest, MafCommitRecomputesTheMovedRowsThenWritesTheAxis) {
    auto image = Base("QVL_D");
    const QByteArray before = image->GetImage();
    EPROM old;
    old.LoadFromArray(before);
    LHMafAxisEditor editor(image);
    ASSERT_EQ(ClicksUntilRefused(editor, 15, 1), 96);
    // Point 4 lands between reference values and so tests interpolation, while point 15 lands on a
    // reference row and can be compared with the sheet directly.
    ASSERT_TRUE(editor.Step(4, 1));  // 100 -> 101
    EXPECT_EQ(editor.Commit(), AxisCommit::Written);

    for (int16_t k = 0; k < 16; ++k) EXPECT_EQ(image->LH_GetMAFAxisPoint(k), editor.RawPoint(k));
    // The top point is stored as an absolute value, 65536 less the point, and the others as steps
    // below it. A changed top word therefore needs a matching step to point 15, or the lower
    // points would shift.
    EXPECT_EQ(image->ReadWord(kAxisBlock + 17), 64924);  // 65536 - 612
    for (int16_t j = 0; j < 16; ++j) {
        // QVL_D's speeds are reference speeds: row 15 is the reference row at MAF 612.
        EXPECT_EQ(image->ReadMapCell(3, j, 15), kStandardAt612[15 - j]) << j;
        // The speeds come from the image after the commit, which is sound here because a MAF
        // commit leaves the RPM axis alone.
        EXPECT_EQ(image->ReadMapCell(3, j, 4), StandardAt(AxisRpm(*image, j), 101)) << j;
        for (int16_t m = 0; m < 15; ++m) {
            if (m != 4) {
                EXPECT_EQ(image->ReadMapCell(3, j, m), old.ReadMapCell(3, j, m));
            }
        }
    }
    ExpectUnchangedOutside(image->GetImage(), before, kAxisBlock, kLoadMap + 512);

    // Row 4, then row 15, then the top word and the steps from the top down.
    const std::vector<PEMWrite>& writes = pem.Writes();
    // Two rows of 16 cells, one word for the top point and 15 single step bytes: 48 writes.
    ASSERT_EQ(writes.size(), 16u + 16u + 1u + 15u);
    const int32_t offset = image->GetPEMOffset();
    EXPECT_EQ(writes[0].address, offset + kLoadMap + 4 * 32 + 30);
    EXPECT_EQ(writes[16].address, offset + kLoadMap + 15 * 32 + 30);
    EXPECT_EQ(writes[32].address, offset + kAxisBlock + 17);
    EXPECT_EQ(writes[32].bytes.size(), 2);
    EXPECT_EQ(writes[33].address, offset + kAxisBlock + 16);
    // The step bytes run from offset 16 down to offset 2; the step that leads up to point k lies
    // at offset 1 + k.
    EXPECT_EQ(writes[47].address, offset + kAxisBlock + 2);
    // The total is one more than the two moved rows, and the count ends at the number of moved
    // rows.
    EXPECT_EQ(services.progress.Total(), 3);
    EXPECT_EQ(services.progress.LastCount(), 2);
}

TEST_F(AxisEditorTest, MafCommitOnRangeMAFUsesItsTablesAndKeepsTheMarkingZero) {
    auto image = Base("QVL_D-RANGEMAF");
    LHMafAxisEditor editor(image);
    // Moving point 0 recomputes row 0, which crosses the marking cell from the other axis: here
    // column 15 is the exception within a moved row.
    ASSERT_TRUE(editor.Step(0, 1));  // 30 -> 31
    ASSERT_EQ(ClicksUntilRefused(editor, 15, 1), 164);
    EXPECT_EQ(editor.Commit(), AxisCommit::Written);
    for (int16_t j = 0; j < 16; ++j) {
        EXPECT_EQ(image->ReadMapCell(3, j, 0), j == 15 ? 0 : RangeMAFAt(AxisRpm(*image, j), 31)) << j;
        EXPECT_EQ(image->ReadMapCell(3, j, 15), kRangeMAFAt400[15 - j]) << j;
    }
    EXPECT_EQ(image->LH23EZK_GetMAFType(), QString("RangeMAF"));
}

TEST_F(AxisEditorTest, MafCommitWithoutAMAFSensorWritesOnlyTheAxisInStepsOf4) {
    auto image = Base("QVL_D-TPS-GT");
    const QByteArray before = image->GetImage();
    LHMafAxisEditor editor(image);
    ASSERT_TRUE(editor.Step(3, 1));  // 160 -> 164
    ASSERT_TRUE(editor.Step(15, 1));  // 1960 -> 1964
    EXPECT_EQ(editor.Commit(), AxisCommit::Written);
    EXPECT_EQ(image->LH_GetMAFAxisPoint(3), 164);
    EXPECT_EQ(image->LH_GetMAFAxisPoint(15), 1964);
    // Point 4 stays at 220 although its neighbour moved, which holds only if the steps on both
    // sides of point 3 were rewritten.
    EXPECT_EQ(image->LH_GetMAFAxisPoint(4), 220);
    // Without a MAF sensor a stored step counts 4 units: (220 - 164) / 4 is 14, down from 15
    // before the click.
    EXPECT_EQ(image->ReadByte(kAxisBlock + 1 + 4), (220 - 164) / 4);
    EXPECT_EQ(pem.Writes().size(), 16u);
    // Offsets 2 to 16 are the step bytes and 17 to 18 the top word, so nothing but the axis may
    // differ.
    ExpectUnchangedOutside(image->GetImage(), before, kAxisBlock + 2, kAxisBlock + 19);
}

// ---------------------------------------------------------------- every editor

using EditorFactory = std::function<std::unique_ptr<AxisPointEditor>(std::shared_ptr<EPROM>)>;

// One row for each editor, so that the shared rules are tested through the common AxisPointEditor
// interface.
struct Kind {
    const char* name;
    EditorFactory make;
    const char* base;  // a base image the editor can edit
    int32_t point;     // a point the editor can move up on it
    // The failure test also uses this to leave out write numbers that a commit never reaches.
    int32_t writes;    // the writes a commit of that one moved point makes
};

// The LH editors first: with one moved point on QVL_D both make 16 cell
// writes and 16 axis writes. The EZK editor writes its 16 axis bytes alone.
const Kind kKinds[] = {
    {"RPM", [](std::shared_ptr<EPROM> e) { return std::make_unique<LHRpmAxisEditor>(std::move(e)); }, "QVL_D", 4, 32},
    {"MAF", [](std::shared_ptr<EPROM> e) { return std::make_unique<LHMafAxisEditor>(std::move(e)); }, "QVL_D", 4, 32},
    {"EZK RPM", [](std::shared_ptr<EPROM> e) { return std::make_unique<EZKRpmAxisEditor>(std::move(e)); },
     "EZK_D-S4", 4, 16},
};
// A view of the first two entries of kKinds, so their place at the front of that table matters.
// The refusal test needs it because it counts an EZK image among the refused ones, and that is the
// image the third editor accepts.
const std::span<const Kind> kLHKinds = std::span(kKinds).first(2);

TEST_F(AxisEditorTest, OnlyAStepUpOrDownOnAPointIsAClick) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        auto editor = kind.make(Base(kind.base));
        const int32_t before = editor->RawPoint(kind.point);
        // A direction of 2 is refused rather than taken as two clicks, and the indexes just
        // outside 0 to 15 are refused rather than clamped.
        for (const auto& [i, direction] : {std::pair{kind.point, 2}, {kind.point, 0}, {-1, 1}, {16, 1}}) {
            EXPECT_FALSE(editor->Step(i, direction)) << i << " " << direction;
        }
        EXPECT_EQ(editor->RawPoint(kind.point), before);
        EXPECT_EQ(editor->ChangedCount(), 0);
    }
}

TEST_F(AxisEditorTest, CommitWithoutMovedPointsClosesWithoutAnyBoxTraffic) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        auto editor = kind.make(Base(kind.base));
        ASSERT_TRUE(editor->Step(kind.point, 1));
        ASSERT_TRUE(editor->Step(kind.point, -1));  // back where it was
        // Clearing here leaves only what Commit does in the journal.
        box.ClearJournal();
        // A point counts as changed by its value, not by the clicks made on it, so a move up and
        // back is no change.
        EXPECT_EQ(editor->Commit(), AxisCommit::Unchanged);
        EXPECT_TRUE(box.Journal().empty());
        EXPECT_TRUE(pem.Writes().empty());
        EXPECT_EQ(services.progress.Starts(), 0);
    }
}

TEST_F(AxisEditorTest, CommitWhileTheECUDoesNotAnswerWritesNothingAndKeepsTheEdits) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        services.prompter.Clear();
        // The successful commit at the end of each round may start the progress, so the check
        // compares with the count at the start of this round rather than with zero.
        const int starts = services.progress.Starts();
        box.SetIgnition(false);
        auto image = Base(kind.base);
        const QByteArray before = image->GetImage();
        auto editor = kind.make(image);
        ASSERT_TRUE(editor->Step(kind.point, 1));
        EXPECT_EQ(editor->Commit(), AxisCommit::NotConnected);
        ASSERT_EQ(services.prompter.Messages().size(), 1u);
        const ShownMessage& shown = services.prompter.Messages()[0];
        EXPECT_EQ(shown.text, QString("Ignition must be on in order for the changes to be saved in the PEM. Please "
                                      "turn ignition on, then try again."));
        EXPECT_EQ(shown.title, QString("Brightmoor"));
        EXPECT_EQ(shown.buttons, MsgButtons::OKOnly);
        EXPECT_EQ(image->GetImage(), before);
        EXPECT_TRUE(pem.Writes().empty());
        EXPECT_EQ(services.progress.Starts(), starts);
        // The refused commit must keep the moved point, since the second Commit below works from
        // it without a new click.
        EXPECT_EQ(editor->ChangedCount(), 1);

        box.SetIgnition(true);
        services.clock.Advance(0.5);
        EXPECT_EQ(editor->Commit(), AxisCommit::Written);
        EXPECT_NE(image->GetImage(), before);
        // The writes of the successful commit would otherwise fail the next round's check for an
        // empty list.
        pem.Clear();
    }
}

TEST_F(AxisEditorTest, AFailedWriteRestoresTheImageAndIsReported) {
    for (const Kind& kind : kKinds) {
        // For the LH editors these are the first, a middle and the last cell write, then the first
        // and the last axis write. The EZK editor makes 16 writes, so 17 and 32 are skipped for
        // it.
        for (const int failing : {1, 9, 16, 17, 32}) {
            if (failing > kind.writes) continue;
            SCOPED_TRACE(std::string(kind.name) + " write " + std::to_string(failing));
            services.prompter.Clear();
            pem.Clear();
            auto image = Base(kind.base);
            const QByteArray before = image->GetImage();
            auto editor = kind.make(image);
            ASSERT_TRUE(editor->Step(kind.point, 1));
            pem.FailWrite(failing);
            EXPECT_EQ(editor->Commit(), AxisCommit::WriteFailed);
            // Whichever write fails, the whole image must return to its old bytes. At write 17 of
            // an LH commit, for example, all 16 recomputed cells have already been sent.
            EXPECT_EQ(image->GetImage(), before);
            ASSERT_EQ(services.prompter.Messages().size(), 1u);
            // Every byte went back, and read back as the image holds it.
            const QString text = services.prompter.Messages()[0].text;
            // Only the start and the end of the text are compared, because the ECU named between
            // them is not the same for each editor.
            EXPECT_TRUE(text.startsWith("Failed to save the axis points: the Brightmoor device did not confirm a write "
                                        "to the EPROM Module. The EPROM image and the PEM of the "))
                << text.toStdString();
            EXPECT_TRUE(text.endsWith(" ECU are as they were before the change.")) << text.toStdString();
            EXPECT_EQ(services.prompter.Messages()[0].title, QString("Error"));
            // A failed commit has to take down the progress and the busy state just as a
            // successful one does.
            EXPECT_FALSE(services.progress.Active());
            EXPECT_FALSE(services.progress.Busy());
            // The edit is kept for another try.
            EXPECT_EQ(editor->ChangedCount(), 1);
        }
    }
}

TEST_F(AxisEditorTest, ImagesWithoutTheStockAxesOrAKnownSensorAreNeverWritten) {
    QByteArray unknownSensor = Misc_LoadBaseImage("QVL_D");
    unknownSensor[0x3FF6] = char(0x20);  // neither MAF, TPS nor MAP
    struct Case {
        const char* name;
        std::shared_ptr<EPROM> image;
        const char* refusal;
    };
    auto built = [](const QByteArray& bytes) {
        auto e = std::make_shared<EPROM>();
        e->LoadFromArray(bytes);
        return e;
    };
    // The first four images are turned away for their layout. The last keeps the stock axes but
    // has an unknown sensor, and it is refused by the RPM editor as well as the MAF editor.
    const Case cases[] = {
        {"empty image", std::make_shared<EPROM>(), AXISEDIT_MSG_NOT_EDITABLE},
        {"no image", nullptr, AXISEDIT_MSG_NOT_EDITABLE},
        {"EZK", Base("EZK_D-S4"), AXISEDIT_MSG_NOT_EDITABLE},
        {"maker's layout", built(ImageBuilder().LHTypeA().Bytes()), AXISEDIT_MSG_NOT_EDITABLE},
        {"unknown sensor", built(unknownSensor), AXISEDIT_MSG_UNKNOWN_SENSOR},
    };
    for (const Kind& kind : kLHKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            services.prompter.Clear();
            // The case without an image has no bytes to save, so an empty array stands in and the
            // comparison below is skipped.
            const QByteArray before = c.image ? c.image->GetImage() : QByteArray();
            auto editor = kind.make(c.image);
            EXPECT_EQ(editor->Refusal(), QString(c.refusal));
            EXPECT_FALSE(editor->Step(kind.point, 1));
            EXPECT_FALSE(editor->Step(kind.point, -1));
            EXPECT_EQ(editor->ChangedCount(), 0);
            // With no moved points an editable image would give Unchanged, so the refusal has to
            // be decided before the count of changes.
            EXPECT_EQ(editor->Commit(), AxisCommit::Refused);
            EXPECT_EQ(services.prompter.Texts(), QStringList{QString(c.refusal)});
            if (c.image) {
                EXPECT_EQ(c.image->GetImage(), before);
            }
        }
    }
    // Nothing clears pem in these loops, so this one check covers both editors on all five images.
    EXPECT_TRUE(pem.Writes().empty());
}

}  // namespace

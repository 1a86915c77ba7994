// Every map edit written through to the running PEM is read back: each grid
// operation on both map pages, and the O2 boundaries of the Fuel maps page,
// with one fault at one of the operation's writes to the running PEM (the
// first, the middle or the last). The PEM either ends as the image, with
// nothing told, or the user is told and the PEM is marked as one that may
// differ from its image; never a PEM that differs without a word.

#include "map_tab_fixture.h"
#include "maps_fixture.h"
#include "image/eprom_code_change.h"
#include "image/pem_partial_change.h"
#include "image/running_pem_port.h"
#include "maps/frm_tab_fuel_map.h"
#include "maps/frm_tab_ign_map.h"
#include "maps/map_grid.h"
#include "maps/o2_boundary.h"
#include "maps/table_editor.h"
#include "support/round_trip_fixture.h"
#include "support/running_pem_writes.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <set>
#include <string>
#include <tuple>

namespace {

// ---------------------------------------------------------------- faults

enum class Fault { LostReply, LateReply, NotKept, LostRequest, IgnitionBlip };

struct FaultCase {
    const char* name;
    Fault fault;
    // Every running-PEM write from the faulty one on gets it (the faults of
    // the box), not only that one.
    bool lasting;
    // The PEM ends as the image, nothing told, nothing marked.
    bool heals;
};

const FaultCase kFaults[] = {
    {"lost reply", Fault::LostReply, false, true},
    {"late reply", Fault::LateReply, false, true},
    {"not kept", Fault::NotKept, false, true},
    {"lost request", Fault::LostRequest, false, true},
    // Off for a moment: the ECU boots again for 0.2 s, longer than the
    // operation's attempts last (BlipSeconds).
    {"ignition blip", Fault::IgnitionBlip, false, false},
    {"never kept", Fault::NotKept, true, false},
    {"every request lost", Fault::LostRequest, true, false},
};

BoxFault BoxFaultOf(Fault f) {
    switch (f) {
    case Fault::LostReply: return BoxFault::NoReply;
    case Fault::LateReply: return BoxFault::LateReply;
    case Fault::NotKept: return BoxFault::NotStored;
    default: return BoxFault::LostRequest;
    }
}

// How long the ignition of the blip stays off during an operation that
// writes `cells` cells: 0.05 s, and longer by the round trip of every request
// the operation's attempts can make (each writes every cell and reads them
// back), so that the ECU, booting 0.2 s after, stays away as long as they
// last at any round trip.
double BlipSeconds(const SimulatedBox& box, int cells) {
    return 0.05 + box.RoundTrip() * CODECHANGE_ATTEMPTS * (cells + 1);
}

// Image writes go to the running PEMs through the link; the `nth` of them
// from now (from 1) of an operation that writes `cells` cells gets the fault.
void InjectAtWrite(SimulatedBoxServices& s, int nth, const FaultCase& f, int cells) {
    if (f.fault == Fault::IgnitionBlip)
        RunningPemWrites_IgnitionBlipAt(s, nth, BlipSeconds(s.box, cells));
    else
        RunningPemWrites_InjectFault(s.box, {nth, BoxFaultOf(f.fault), 0.5, -1, f.lasting ? -1 : 1});
}

// The first, middle and last of n writes, each once.
std::vector<int> WritesToFault(int n) {
    std::set<int> at{1, (n + 1) / 2, n};
    return {at.begin(), at.end()};
}

// ---------------------------------------------------------------- the pages

// A map page in a main window with an Edit menu, as the shell shows it: Edit
// > Paste goes to the page's key handler for the grid with the focus.
struct PageWindow {
    virtual ~PageWindow() = default;
    virtual ITabForm& Tab() = 0;
    virtual MapGrid& Grid() = 0;
    virtual void Choose(const QString& entry) = 0;
    virtual std::shared_ptr<EPROM>& Image() = 0;
    virtual void EditKeyPress(int16_t key) = 0;
    virtual int Target() const = 0;
    virtual QTimer* Trace() = 0;

    void Build(QWidget* page) {
        window.setCentralWidget(page);
        QMenu* edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
        editMenu = edit;
        QAction* paste = edit->addAction(QStringLiteral("&Paste"));
        QObject::connect(paste, &QAction::triggered, &window, [this] {
            if (window.focusWidget() == &Grid()) EditKeyPress(TableEditor::KEYASCII_PASTE);
        });
        window.resize(1600, 1000);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QMainWindow window;
    QMenu* editMenu = nullptr;
};

struct FuelPage : PageWindow {
    FuelPage() {
        page = new frmTabFuelMap();
        Build(page);
    }
    ITabForm& Tab() override { return *page; }
    MapGrid& Grid() override { return *page->FuelMap; }
    void Choose(const QString& entry) override {
        page->MapSel->setCurrentIndex(page->MapSel->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive));
        page->MapSel_Click();
    }
    std::shared_ptr<EPROM>& Image() override { return Module1_FuelEPROM; }
    void EditKeyPress(int16_t key) override { page->EditKeyPress(QStringLiteral("FuelMap"), key); }
    int Target() const override { return 1; }
    QTimer* Trace() override { return page->tmrFuelMapTrace; }
    frmTabFuelMap* page;
};

struct IgnitionPage : PageWindow {
    IgnitionPage() {
        page = new frmTabIgnMap();
        Build(page);
    }
    ITabForm& Tab() override { return *page; }
    MapGrid& Grid() override { return *page->IgnMap; }
    void Choose(const QString& entry) override {
        page->IgnMapSel->setCurrentIndex(page->IgnMapSel->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive));
        page->IgnMapSel_Click();
    }
    std::shared_ptr<EPROM>& Image() override { return Module1_IgnitionEPROM; }
    void EditKeyPress(int16_t key) override { page->EditKeyPress(QStringLiteral("IgnMap"), key); }
    int Target() const override { return 2; }
    QTimer* Trace() override { return page->tmrIgnMapTrace; }
    frmTabIgnMap* page;
};

// ---------------------------------------------------------------- the operations

enum class Kind { Typed, Step, Percent, Paste };

struct GridOperation {
    const char* name;
    bool ignition;  // on the Ignition maps page, else the Fuel maps page
    const char* entry;
    Kind kind;
    int row, col;    // the top left data cell
    int rows, cols;  // the selection stepped or scaled
    const char* text;  // typed, the percentage or the clipboard's text
    int cells;       // cells written
};

void PrintTo(const GridOperation& op, std::ostream* os) { *os << op.name; }

const GridOperation kOperations[] = {
    {"FuelTypedCell", false, "Base fuel map (cat)", Kind::Typed, 3, 4, 1, 1, "12", 1},
    {"FuelStep3x2", false, "Base fuel map (cat)", Kind::Step, 4, 5, 3, 2, nullptr, 6},
    {"FuelPercent2x2", false, "Base fuel map (cat)", Kind::Percent, 6, 7, 2, 2, "10", 4},
    {"FuelPaste2x3", false, "Base fuel map (cat)", Kind::Paste, 8, 9, 2, 3, "-71\t-72\t-73\r\n-74\t-75\t-76\r\n", 6},
    {"FuelPasteWords", false, "Primary load map", Kind::Paste, 8, 12, 1, 3, "4660\t13330\t5000\r\n", 3},
    {"IgnitionTypedCell", true, "Cruise map (98 octane cat)", Kind::Typed, 3, 4, 1, 1, "25", 1},
    {"IgnitionStep3x2", true, "Cruise map (98 octane cat)", Kind::Step, 4, 5, 3, 2, nullptr, 6},
    {"IgnitionPaste2x3", true, "Cruise map (98 octane cat)", Kind::Paste, 8, 9, 2, 3,
     "20.0\t21.0\t22.0\r\n23.0\t24.0\t25.0\r\n", 6},
};

// Each operation with the box answering after each of the round trips it may take.
using GridCase = std::tuple<GridOperation, double>;

class GridWriteThrough : public MapTabTest, public ::testing::WithParamInterface<GridCase> {
protected:
    GridWriteThrough() {
        MapChart_AllowOpenGL(false);
        box.SetRoundTrip(RoundTrip());
        const GridOperation& op = Op();
        fresh = Base(op.ignition ? "EZK_D-S4" : "QVL_D")->GetImage();
        Module1_FuelEPROM = Base("QVL_D");
        Module1_IgnitionEPROM = Base("EZK_D-S4");
        Ram(1, *Module1_FuelEPROM, 7, QByteArray(1, char(0x40)));      // cat mode
        Ram(2, *Module1_IgnitionEPROM, 5, QByteArray(1, char(OCTANE_98_CAT)));
        if (op.ignition) shown = std::make_unique<IgnitionPage>();
        else shown = std::make_unique<FuelPage>();
        input.InstallOn(shown->Grid());
        Open(shown->Tab());
        // The trace's own ticks would run on the real clock between the
        // rows' steps; the ignition is on and settled from the opening on.
        shown->Trace()->stop();
        EPROM_static_SetLiveUpdate(true);
    }
    ~GridWriteThrough() override {
        shown.reset();
        RunningPEMPort_Reset();
        EPROM_static_ResetLiveUpdate();
        MapChart_AllowOpenGL(true);
    }

    static const GridOperation& Op() { return std::get<0>(GetParam()); }
    static double RoundTrip() { return std::get<1>(GetParam()); }
    EPROM& Image() { return *shown->Image(); }
    QByteArray PEM() { return box.PEM(shown->Target()).content.left(Image().GetImageSize()); }

    // The image and its PEM as the base image, the map chosen anew, nothing told or marked.
    void Reset() {
        box.ClearFaults();
        RunningPEMPort_InstallLink();
        Image().LoadFromArray(fresh);
        box.PEM(shown->Target()).content = fresh.leftJustified(16384, char(0xFF));
        PEMPartial_SetMarked(Image().GetECUType(), false);
        if (!box.IgnitionOn()) box.SetIgnition(true);
        services.clock.Advance(1.0);  // the ECU runs again after any blip
        shown->Choose(QString::fromLatin1(Op().entry));
        services.prompter.Clear();
        box.ClearJournal();
    }

    // The user clicks a cell of the grid (its data position).
    void Click(int row, int col) {
        MapGrid& g = shown->Grid();
        const QModelIndex index = g.model()->index(g.FixedRows() + row, g.FixedCols() + col);
        g.scrollTo(index);
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(index).center());
    }

    // The operation as the user does it.
    void Do(const GridOperation& op) {
        MapGrid& g = shown->Grid();
        Click(op.row, op.col);
        ASSERT_EQ(g.Row(), g.FixedRows() + op.row);
        ASSERT_EQ(g.Col(), g.FixedCols() + op.col);
        switch (op.kind) {
        case Kind::Typed:
            input.answers.push_back(QString::fromLatin1(op.text));
            QTest::keyClick(&g, op.text[0]);
            break;
        case Kind::Step:
        case Kind::Percent:
            for (int i = 1; i < op.rows; ++i) QTest::keyClick(&g, Qt::Key_Down, Qt::ShiftModifier);
            for (int i = 1; i < op.cols; ++i) QTest::keyClick(&g, Qt::Key_Right, Qt::ShiftModifier);
            ASSERT_EQ(g.SelBottom() - g.SelTop() + 1, op.rows);
            ASSERT_EQ(g.SelRight() - g.SelLeft() + 1, op.cols);
            if (op.kind == Kind::Percent) services.prompter.QueueInput(QString::fromLatin1(op.text));
            QTest::keyClick(&g, op.kind == Kind::Step ? Qt::Key_Q : Qt::Key_E);
            break;
        case Kind::Paste: {
            services.clipboard.SetText(QString::fromLatin1(op.text));
            // Edit > Paste, the menu opened on the menu bar.
            QMenuBar* bar = shown->window.menuBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(shown->editMenu->menuAction()).center());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->editMenu));
            QTest::keyClick(shown->editMenu, Qt::Key_P);
            break;
        }
        }
    }

    // The text of the failure told after this operation.
    QString FailureText(const GridOperation& op) {
        return op.cells > 1 ? TableEditor_CellsWriteFailedText(Image().GetECUType())
                            : QString::fromLatin1(TABLEEDITOR_MSG_ECU_WRITE_FAILED);
    }

    ScriptedCellInput input;
    QByteArray fresh;
    std::unique_ptr<PageWindow> shown;
};

TEST_P(GridWriteThrough, ThePEMEndsAsTheImageOrTheUserIsToldAndThePEMMarked) {
    const GridOperation& op = Op();
    // Without a fault: what the operation means, and the writes it makes.
    Reset();
    const QByteArray before = Image().GetImage();
    Do(op);
    const QByteArray meant = Image().GetImage();
    const std::vector<RunningPemWrite> writes =
        RunningPemWrites(box, shown->Target() == 1 ? BOX_TARGET_FUEL : BOX_TARGET_IGNITION, 0);
    ASSERT_EQ(static_cast<int>(writes.size()), op.cells);
    std::set<int32_t> written;
    for (const RunningPemWrite& w : writes) {
        EXPECT_NE(w.bytes, before.mid(w.address, w.bytes.size())) << "every write changes the cell";
        for (qsizetype i = 0; i < w.bytes.size(); ++i) written.insert(w.address + static_cast<int32_t>(i));
    }
    EXPECT_EQ(PEM(), meant);
    EXPECT_EQ(box.CountRequests(QByteArray(1, static_cast<char>(BOX_CMD_READ_RUNNING_PEM))), 1)
        << "read back once, in one read: the bytes written lie within one read's reach";
    EXPECT_TRUE(services.prompter.Messages().empty());
    EXPECT_FALSE(Image().PEMHoldsPartialChange());

    for (const FaultCase& f : kFaults) {
        for (int nth : WritesToFault(op.cells)) {
            SCOPED_TRACE(std::string(f.name) + " at write " + std::to_string(nth));
            Reset();
            InjectAtWrite(services, nth, f, op.cells);
            Do(op);
            EXPECT_EQ(Image().GetImage(), meant) << "the image holds what the user meant";
            const QStringList told = services.prompter.Texts();
            if (f.heals) {
                EXPECT_EQ(PEM(), Image().GetImage()) << "written again where the PEM did not read back as the image";
                EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
                EXPECT_FALSE(Image().PEMHoldsPartialChange());
            } else {
                EXPECT_NE(PEM(), Image().GetImage());
                const QByteArray pem = PEM();
                for (qsizetype a = 0; a < pem.size(); ++a) {
                    if (pem.at(a) != Image().GetImage().at(a)) {
                        EXPECT_TRUE(written.count(static_cast<int32_t>(a))) << "only the operation's bytes differ: " << a;
                    }
                }
                ASSERT_EQ(told.size(), 1);
                EXPECT_EQ(told[0], FailureText(op));
                ASSERT_FALSE(services.prompter.Messages().empty());
                EXPECT_EQ(services.prompter.Messages()[0].title, "Error");
                EXPECT_TRUE(Image().PEMHoldsPartialChange()) << "marked until an upload";
            }
        }
    }
}

// What the message of several cells advises brings them over: copy them,
// select the top left one and paste them back.
using SeveralCellsWriteThrough = GridWriteThrough;

TEST_P(SeveralCellsWriteThrough, TheCellsToldOfAreBroughtOverAsTheMessageSays) {
    const GridOperation& op = Op();
    Reset();
    InjectAtWrite(services, 1, kFaults[4], op.cells);  // the ignition blip at the first write
    Do(op);
    ASSERT_EQ(services.prompter.Texts(), QStringList{FailureText(op)});
    ASSERT_NE(PEM(), Image().GetImage());
    services.clock.Advance(1.0);
    const QByteArray meant = Image().GetImage();
    MapGrid& g = shown->Grid();
    QTest::keyClick(&g, Qt::Key_C, Qt::ControlModifier);
    Click(op.row, op.col);
    QTest::keyClick(&g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Image().GetImage(), meant);
    EXPECT_EQ(PEM(), meant);
    EXPECT_EQ(services.prompter.Texts().size(), 1);
}

std::string OperationName(const ::testing::TestParamInfo<GridCase>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + SimulatedBox_RoundTripParamName(std::get<1>(info.param));
}

std::vector<GridOperation> SeveralCellOperations() {
    std::vector<GridOperation> ops;
    for (const GridOperation& op : kOperations)
        if (op.cells > 1) ops.push_back(op);
    return ops;
}

INSTANTIATE_TEST_SUITE_P(BothMapPages, GridWriteThrough,
                         ::testing::Combine(::testing::ValuesIn(kOperations), ::testing::ValuesIn(kOperationRoundTrips)),
                         OperationName);
INSTANTIATE_TEST_SUITE_P(BothMapPages, SeveralCellsWriteThrough,
                         ::testing::Combine(::testing::ValuesIn(SeveralCellOperations()),
                                            ::testing::ValuesIn(kOperationRoundTrips)),
                         OperationName);

// ---------------------------------------------------------------- O2 boundaries

// The user drags the low boundary of column 5 (image byte 0x371A) from 3
// two rows down and lets go; the box answers after each of the round trips
// it may take.
class O2BoundaryWriteThrough : public AtRoundTrip<MapTabTest> {
protected:
    static constexpr int kColumn = 5;
    static constexpr int32_t kByte = 0x371F - kColumn;

    O2BoundaryWriteThrough() {
        MapChart_AllowOpenGL(false);
        Module1_FuelEPROM = Base("QVL_D");
        EPROM& e = *Module1_FuelEPROM;
        EXPECT_TRUE(e.LH23_SetO2ActivationThresholdLow(kColumn, 3));
        EXPECT_TRUE(e.LH23_SetO2ActivationThresholdHigh(kColumn, 9));
        fresh = e.GetImage();
        Ram(1, e, 7, QByteArray(1, char(0x40)));
        page = std::make_unique<frmTabFuelMap>();
        MapTab_ShowAt(*page, *page->picTab, MapTab_PageIn({1600, 1000}));
        Open(*page);
        page->tmrFuelMapTrace->stop();
        EPROM_static_SetLiveUpdate(true);
    }
    ~O2BoundaryWriteThrough() override {
        page.reset();
        RunningPEMPort_Reset();
        EPROM_static_ResetLiveUpdate();
        MapChart_AllowOpenGL(true);
    }

    EPROM& Image() { return *Module1_FuelEPROM; }
    QByteArray PEM() { return box.PEM(1).content.left(Image().GetImageSize()); }
    O2BoundaryMarker* Marker() { return page->RowBoundaryMarker[kColumn]; }

    // Image and PEM as at first, the ignition on and settled, the overlay shown anew.
    void Reset() {
        box.ClearFaults();
        RunningPEMPort_InstallLink();
        Image().LoadFromArray(fresh);
        box.PEM(1).content = fresh.leftJustified(16384, char(0xFF));
        PEMPartial_SetMarked(ECUTYPE_LH23, false);
        Ignition(true);
        page->tmrFuelMapTrace_Timer();
        services.clock.Advance(0.6);
        page->tmrFuelMapTrace_Timer();
        page->MapSel->setCurrentIndex(page->MapSel->findText(QString::fromLatin1(FUELMAP_O2_THRESHOLD)));
        page->MapSel_Click();
        QApplication::processEvents();
        services.clock.Advance(0.2);  // the press asks the box afresh
        services.prompter.Clear();
        ASSERT_EQ(Image().LH23_GetO2ActivationThresholdLow(kColumn), 3);
    }

    // Press, drag two rows down, release `release` seconds after the press;
    // `pressed` runs right after the press, given the time of the press: the
    // press asks the box whether the ignition is on, and its answer comes a
    // round trip later.
    void Drag(double release, const std::function<void(double pressedAt)>& pressed = {}) {
        QWindow* window = page->windowHandle();
        const int row = page->FuelMap->rowHeight(1);
        const QPoint from = MapTab_InWindow(Marker(), Marker()->rect().center());
        const double pressedAt = services.clock.Elapsed();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        if (pressed) pressed(pressedAt);
        services.clock.Advance(0.005);
        for (int dy = 3; dy < 2 * row; dy += 3) QTest::mouseMove(window, from + QPoint(0, dy));
        QTest::mouseMove(window, from + QPoint(0, 2 * row));
        services.clock.Advance(pressedAt + release - services.clock.Elapsed());
        QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(0, 2 * row));
    }

    // What the user sees and what image and PEM hold after the release.
    void Expect(int32_t imageBoundary, int32_t pemBoundary, bool told) {
        EXPECT_EQ(static_cast<uint8_t>(Image().GetImage().at(kByte)), imageBoundary * 16);
        EXPECT_EQ(static_cast<uint8_t>(PEM().at(kByte)), pemBoundary * 16);
        EXPECT_EQ(PEM().left(kByte), Image().GetImage().left(kByte));
        EXPECT_EQ(PEM().mid(kByte + 1), Image().GetImage().mid(kByte + 1));
        EXPECT_EQ(Marker()->y(), top3 + (imageBoundary - 3) * page->FuelMap->rowHeight(1))
            << "the marker shows what the image holds";
        EXPECT_EQ(Marker()->Colour(), QColor(Qt::black));
        if (told) {
            EXPECT_EQ(services.prompter.Texts(), QStringList{QString::fromLatin1(FUELMAP_MSG_O2_WRITE_FAILED)});
        } else {
            EXPECT_TRUE(services.prompter.Texts().isEmpty()) << services.prompter.Texts().join('|').toStdString();
        }
        EXPECT_EQ(Image().PEMHoldsPartialChange(), told);
    }

    QByteArray fresh;
    std::unique_ptr<frmTabFuelMap> page;
    int top3 = 0;
};

INSTANTIATE_TEST_SUITE_P(RoundTrips, O2BoundaryWriteThrough, ::testing::ValuesIn(kOperationRoundTrips),
                         RoundTripParamNamer());

TEST_P(O2BoundaryWriteThrough, ABoundaryThePEMDidNotTakeIsToldAndMarked) {
    Reset();
    top3 = Marker()->y();
    // Without a fault.
    Drag(0.05);
    Expect(5, 5, false);

    for (const FaultCase& f : kFaults) {
        SCOPED_TRACE(f.name);
        Reset();
        InjectAtWrite(services, 1, f, 1);
        Drag(0.05);
        if (f.heals) Expect(5, 5, false);
        else Expect(5, 3, true);
    }
}

// The ignition goes off between the press and the release, so soon that
// the release acts on the watcher's answer from before: the write reaches
// the image alone, and the user is told at once. An off the release hears
// of puts the marker back and writes nothing.
TEST_P(O2BoundaryWriteThrough, ABoundaryReleasedJustAfterTheIgnitionWentOffIsToldAndMarked) {
    Reset();
    top3 = Marker()->y();
    struct Case {
        double off, release;
    };
    const Case cases[] = {{0.01, 0.08}, {0.02, 0.08}, {0.03, 0.09}, {0.04, 0.09}, {0.05, 0.09}, {0.05, 0.08}};
    for (const Case& c : cases) {
        SCOPED_TRACE("off " + std::to_string(c.off) + " s after the press, released at " + std::to_string(c.release));
        Reset();
        Drag(c.release, [&](double pressedAt) { box.ScheduleIgnition(pressedAt + c.off, false); });
        Expect(5, 3, true);
    }
    SCOPED_TRACE("an off the release hears of");
    Reset();
    Drag(0.30, [&](double pressedAt) { box.ScheduleIgnition(pressedAt + 0.20, false); });
    Expect(3, 3, false);
}

}  // namespace

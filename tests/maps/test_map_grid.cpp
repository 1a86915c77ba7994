// The map grid widget: keys become the editor's codes and are consumed, copy
// and paste reach the map by one route, the selection goes both ways, and
// the operating-point markers sit on their cell.

#include "maps/map_grid.h"
#include "maps_fixture.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

QKeyEvent Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
    return QKeyEvent(QEvent::KeyPress, key, mods, text);
}

// A page with a grid bound to an editor, as a map tab has it; the tab's key
// handlers pass everything to the editor.
class GridPage : public QWidget {
public:
    explicit GridPage(std::shared_ptr<EPROM> image) {
        auto* layout = new QVBoxLayout(this);
        grid = new MapGrid(this);
        grid->setObjectName("FuelMap");
        layout->addWidget(grid);
        button = new QPushButton("other", this);
        layout->addWidget(button);
        editor.SetEPROM(std::move(image));
        editor.SetControl(grid);
        editor.SetMap(1);
        editor.SetCellMinValue(-128);
        editor.SetCellMaxValue(127);
        editor.SetCellValueOffset(-128);
        editor.SetXAxisType(TableEditor::MAPRPMAXIS);
        editor.SetYAxisType(TableEditor::MAPMAFAXIS);
        editor.RenderTable();
        grid->onKeyDown = [this](int16_t& code, int16_t& shift) {
            downs.push_back(code);
            editor.KeyDown(code, shift);
        };
        grid->onKeyPress = [this](int16_t& key) {
            presses.push_back(key);
            editor.KeyPress(key);
        };
        resize(800, 500);
    }
    MapGrid* grid;
    QPushButton* button;
    TableEditor editor;
    std::vector<int16_t> downs, presses;
};

}  // namespace

TEST(MapGridKeys, KeyEventsBecomeKeyCodes) {
    EXPECT_EQ(MapGrid::KeyAsciiOf(Key(Qt::Key_C, Qt::ControlModifier)), 3);
    EXPECT_EQ(MapGrid::KeyAsciiOf(Key(Qt::Key_V, Qt::ControlModifier)), 22);
    EXPECT_EQ(MapGrid::KeyAsciiOf(Key(Qt::Key_E, Qt::ControlModifier)), 5);
    EXPECT_EQ(MapGrid::KeyAsciiOf(Key(Qt::Key_5, Qt::NoModifier, "5")), '5');
    EXPECT_EQ(MapGrid::KeyAsciiOf(Key(Qt::Key_5, Qt::KeypadModifier, "5")), '5');
    EXPECT_EQ(MapGrid::KeyAsciiOf(Key(Qt::Key_Minus, Qt::NoModifier, "-")), '-');
    EXPECT_EQ(MapGrid::KeyAsciiOf(Key(Qt::Key_Q, Qt::ShiftModifier, "Q")), 'Q');
    EXPECT_EQ(MapGrid::KeyAsciiOf(Key(Qt::Key_Return, Qt::NoModifier, "\r")), 0);
    EXPECT_EQ(MapGrid::KeyAsciiOf(Key(Qt::Key_Left)), 0);
    EXPECT_EQ(MapGrid::KeyAsciiOf(Key(Qt::Key_C, Qt::AltModifier, "c")), 0);
    EXPECT_EQ(MapGrid::KeyCodeOf(Key(Qt::Key_F2)), 113);
    EXPECT_EQ(MapGrid::KeyCodeOf(Key(Qt::Key_Left)), 0);
    EXPECT_EQ(MapGrid::ShiftOf(Qt::ShiftModifier | Qt::ControlModifier), 3);
}

TEST(MapGridKeys, OnlyTheKeysTheGridActsOnAreKeptFromWindowShortcuts) {
    struct Case {
        QKeyEvent event;
        bool taken;
    };
    const Case cases[] = {
        {Key(Qt::Key_C, Qt::ControlModifier), true},
        {Key(Qt::Key_V, Qt::ControlModifier), true},
        {Key(Qt::Key_Insert, Qt::ShiftModifier), true},  // paste too
        {Key(Qt::Key_E, Qt::ControlModifier), true},
        {Key(Qt::Key_F2), true},
        {Key(Qt::Key_7, Qt::NoModifier, "7"), true},
        {Key(Qt::Key_7, Qt::KeypadModifier, "7"), true},
        {Key(Qt::Key_Minus, Qt::NoModifier, "-"), true},
        {Key(Qt::Key_Q, Qt::NoModifier, "q"), true},
        {Key(Qt::Key_D, Qt::ShiftModifier, "D"), true},
        {Key(Qt::Key_O, Qt::ControlModifier), false},
        {Key(Qt::Key_S, Qt::ControlModifier), false},
        {Key(Qt::Key_Q, Qt::ControlModifier), false},
        {Key(Qt::Key_F2, Qt::ShiftModifier), false},
        {Key(Qt::Key_F4), false},
        {Key(Qt::Key_Q, Qt::AltModifier, "q"), false},
        {Key(Qt::Key_Plus, Qt::NoModifier, "+"), false},
        {Key(Qt::Key_Tab, Qt::ControlModifier), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapGrid::TakesKey(c.event), c.taken)
            << QKeySequence(c.event.keyCombination()).toString().toStdString();
}

TEST_F(MapsTest, KeysInTheGridReachTheTabsHandlers) {
    GridPage page(Built(ImageBuilder().LH23().Map(0x3500, 16, 1, [](int x, int y) { return 100 + x + y; })));
    input.InstallOn(*page.grid);
    page.show();
    page.grid->setFocus();
    page.grid->SetRow(1);
    page.grid->SetCol(1);
    QTest::keyClick(page.grid, Qt::Key_Q);
    QTest::keyClick(page.grid, Qt::Key_F2);
    QTest::keyClick(page.grid, Qt::Key_F2, Qt::ShiftModifier);
    ASSERT_EQ(page.presses, (std::vector<int16_t>{'q'}));
    EXPECT_EQ(page.downs, (std::vector<int16_t>{'Q', 113, 113}));
    // F2 without Shift opened the cell-value dialog on the cell's text.
    ASSERT_EQ(input.asked.size(), 1u);
    EXPECT_EQ(input.asked[0].prefill, page.grid->TextMatrix(1, 1));
    // Arrow keys move the current cell; Shift stretches the selection, the
    // current cell (where the keys act) moving with it.
    QTest::keyClick(page.grid, Qt::Key_Right);
    EXPECT_EQ(page.grid->Col(), 2);
    QTest::keyClick(page.grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(page.grid->Row(), 2);
    EXPECT_EQ(page.grid->RowSel(), 1);
    EXPECT_EQ(page.grid->SelTop(), 1);
    EXPECT_EQ(page.grid->SelBottom(), 2);
}

TEST_F(MapsTest, CopyAndPasteReachTheMapByOneRoute) {
    QMainWindow window;
    auto* owned = new GridPage(Built(ImageBuilder().LH23().Map(0x3500, 16, 1, [](int x, int y) { return 100 + x + y; })));
    GridPage& page = *owned;
    window.setCentralWidget(owned);
    int menuPastes = 0;
    QMenu* edit = window.menuBar()->addMenu("&Edit");
    QAction* paste = edit->addAction("&Paste");
    paste->setShortcut(QKeySequence::Paste);
    // The Edit menu goes through the focused grid's key handler.
    QObject::connect(paste, &QAction::triggered, &window, [&] {
        ++menuPastes;
        if (auto* g = qobject_cast<MapGrid*>(QApplication::focusWidget())) {
            int16_t key = TableEditor::KEYASCII_PASTE;
            g->KeyPress(key);
        }
    });
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) GTEST_SKIP() << "the window is not shown here";
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) GTEST_SKIP() << "the window cannot be made active here";

    services.clipboard.SetText("5\r\n");
    page.grid->setFocus();
    page.grid->SetRow(1);
    page.grid->SetCol(1);
    QTest::keyClick(page.grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(std::count(page.presses.begin(), page.presses.end(), TableEditor::KEYASCII_PASTE), 1);
    EXPECT_EQ(menuPastes, 0);
    EXPECT_EQ(page.editor.GetCellValue(0, 0), 5);

    // Through the menu: the same single route.
    paste->trigger();
    EXPECT_EQ(menuPastes, 1);
    EXPECT_EQ(std::count(page.presses.begin(), page.presses.end(), TableEditor::KEYASCII_PASTE), 2);

    // The shortcut works wherever the grid does not take the key.
    page.button->setFocus();
    QTest::keyClick(page.button, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(menuPastes, 2);
    EXPECT_EQ(std::count(page.presses.begin(), page.presses.end(), TableEditor::KEYASCII_PASTE), 2);

    // Copy from the grid goes to the clipboard service, not the view's own copy.
    page.grid->setFocus();
    QTest::keyClick(page.grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(services.clipboard.Text(), "5\r\n");
}

// The window's menu shortcuts (Open, Save) fire while a map grid has the
// focus; the keys the grid acts on stay with the grid.
TEST_F(MapsTest, WindowShortcutsFireFromAFocusedGridButForTheGridsOwnKeys) {
    QMainWindow window;
    auto* owned = new GridPage(Built(ImageBuilder().LH23().Map(0x3500, 16, 1, [](int x, int y) { return 100 + x + y; })));
    GridPage& page = *owned;
    window.setCentralWidget(owned);
    input.InstallOn(*page.grid);  // the cell-value dialog answers Cancel
    QMenu* menu = window.menuBar()->addMenu("&File");
    QStringList fired;
    const QKeySequence shortcuts[] = {
        QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence::Copy,
        QKeySequence::Paste,                QKeySequence(Qt::CTRL | Qt::Key_E), QKeySequence(Qt::Key_F2),
        QKeySequence(Qt::Key_5),            QKeySequence(Qt::Key_Minus),        QKeySequence(Qt::Key_Q),
    };
    for (const QKeySequence& keys : shortcuts) {
        QAction* item = menu->addAction(keys.toString());
        item->setShortcut(keys);
        QObject::connect(item, &QAction::triggered, &window, [&fired, keys] { fired << keys.toString(); });
    }
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) GTEST_SKIP() << "the window is not shown here";
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) GTEST_SKIP() << "the window cannot be made active here";

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* shortcut;  // the window's shortcut that fires; nullptr: the grid takes the key
    };
    const Case cases[] = {
        {Qt::Key_O, Qt::ControlModifier, "Ctrl+O"}, {Qt::Key_S, Qt::ControlModifier, "Ctrl+S"},
        {Qt::Key_C, Qt::ControlModifier, nullptr},  {Qt::Key_V, Qt::ControlModifier, nullptr},
        {Qt::Key_E, Qt::ControlModifier, nullptr},  {Qt::Key_F2, Qt::NoModifier, nullptr},
        {Qt::Key_5, Qt::NoModifier, nullptr},       {Qt::Key_Minus, Qt::NoModifier, nullptr},
        {Qt::Key_Q, Qt::NoModifier, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.mods).toString().toStdString());
        page.grid->setFocus();
        fired.clear();
        page.presses.clear();
        page.downs.clear();
        QTest::keyClick(page.grid, c.key, c.mods);
        if (c.shortcut) {
            EXPECT_EQ(fired, QStringList({c.shortcut}));
            EXPECT_TRUE(page.presses.empty() && page.downs.empty());
        } else {
            EXPECT_EQ(fired, QStringList());
            EXPECT_FALSE(page.presses.empty() && page.downs.empty());
        }
    }
}

TEST_F(MapsTest, SelectionGoesBothWays) {
    GridPage page(BaseImage("QVL_D"));
    MapGrid* g = page.grid;
    page.show();
    QAbstractItemModel* model = g->model();
    ASSERT_EQ(model->rowCount(), 17);
    ASSERT_EQ(model->columnCount(), 17);
    EXPECT_EQ(model->flags(model->index(0, 3)), Qt::NoItemFlags);  // headers cannot be selected
    EXPECT_EQ(model->data(model->index(0, 16)).toString(), g->TextMatrix(0, 16));

    // From the program to the view.
    g->SetRow(5);
    g->SetCol(6);
    g->SetRowSel(3);
    g->SetColSel(8);
    EXPECT_EQ(g->currentIndex(), model->index(5, 6));
    EXPECT_EQ(g->selectionModel()->selectedIndexes().size(), 3 * 3);
    EXPECT_TRUE(g->selectionModel()->isSelected(model->index(3, 8)));

    // From the user to the grid: click, then shift-click the far corner.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(model->index(2, 3)).center());
    EXPECT_EQ(g->Row(), 2);
    EXPECT_EQ(g->Col(), 3);
    EXPECT_EQ(g->RowSel(), 2);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ShiftModifier, g->visualRect(model->index(4, 7)).center());
    EXPECT_EQ(g->SelTop(), 2);
    EXPECT_EQ(g->SelBottom(), 4);
    EXPECT_EQ(g->SelLeft(), 3);
    EXPECT_EQ(g->SelRight(), 7);
    // A click on a column's header selects the column, on a row's header the row.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(model->index(0, 5)).center());
    EXPECT_EQ(g->SelTop(), 1);
    EXPECT_EQ(g->SelBottom(), 16);
    EXPECT_EQ(g->SelLeft(), 5);
    EXPECT_EQ(g->SelRight(), 5);
    EXPECT_EQ(g->selectionModel()->selectedIndexes().size(), 16);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(model->index(4, 0)).center());
    EXPECT_EQ(g->SelTop(), 4);
    EXPECT_EQ(g->SelBottom(), 4);
    EXPECT_EQ(g->SelLeft(), 1);
    EXPECT_EQ(g->SelRight(), 16);
}

TEST_F(MapsTest, MarkersSitOnTheOperatingPointsCell) {
    GridPage page(BaseImage("EZK_D-S4"));
    MapGrid* g = page.grid;
    page.editor.SetMap(17);
    page.editor.SetXAxisType(TableEditor::IGNRPMAXIS1);
    page.editor.SetYAxisType(TableEditor::IGNLOADAXIS);
    page.editor.SetDataType(TableEditor::DATAIGNABS);
    page.editor.RenderTable();
    MapOPIndicator ring(g, 0), dot(g, 1);
    page.editor.SetOperatingPointControls(&ring, &dot);
    page.show();
    QApplication::processEvents();
    EXPECT_FALSE(ring.isVisible());

    // On the cell of X point 6 and load row 3.
    page.editor.ShowOperatingPoint(page.editor.XAxisPoints()[6], 12, 0, 0, 0);
    EXPECT_TRUE(ring.isVisible());
    EXPECT_TRUE(dot.isVisible());
    const QPoint cell = g->visualRect(g->model()->index(1 + 3, 1 + 6)).center();
    EXPECT_LE((ring.geometry().center() - cell).manhattanLength(), 2);
    EXPECT_LE((dot.geometry().center() - cell).manhattanLength(), 2);

    // Halfway to the next column, it stands on the line between them.
    const int32_t half = (page.editor.XAxisPoints()[6] + page.editor.XAxisPoints()[7]) / 2;
    page.editor.ShowOperatingPoint(half, 12, 0, 0, 0);
    const QRect left = g->visualRect(g->model()->index(4, 7)), right = g->visualRect(g->model()->index(4, 8));
    EXPECT_NEAR(ring.geometry().center().x(), (left.center().x() + right.center().x()) / 2.0, 2.0);

    page.editor.HideOperatingPoint();
    EXPECT_FALSE(ring.isVisible());
}

// The marker shows the operating point without covering the number the user
// reads there: on a cell and between cells, the pixels of the numbers round
// it stay as they were, while the marker itself is seen.
TEST_F(MapsTest, TheOperatingPointMarkerLeavesTheNumbersReadable) {
    GridPage page(BaseImage("QVL_D"));
    MapGrid* g = page.grid;
    MapOPIndicator frame(g, 0), pointers(g, 1);
    page.editor.SetOperatingPointControls(&frame, &pointers);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QApplication::processEvents();
    const QImage before = g->viewport()->grab().toImage();
    const std::vector<int32_t>& x = page.editor.XAxisPoints();
    const std::vector<int32_t>& y = page.editor.YAxisPoints();
    struct Point {
        const char* where;
        int32_t rpm, load;
    };
    const Point points[] = {{"on a cell", x[6], y[3]}, {"between four cells", (x[6] + x[7]) / 2, (y[3] + y[4]) / 2}};
    for (const Point& p : points) {
        SCOPED_TRACE(p.where);
        page.editor.ShowOperatingPoint(p.rpm, p.load, 0, 0, 0);
        QApplication::processEvents();
        const QImage after = g->viewport()->grab().toImage();
        EXPECT_NE(after, before) << "the marker is seen";
        for (int r = 3; r <= 6; ++r)
            for (int c = 6; c <= 9; ++c) {
                const QRect cell = g->visualRect(g->model()->index(r, c));
                // The ink of the number, centred in its cell as the grid draws it.
                const QString number = g->TextMatrix(r, c);
                const QRect ink = g->fontMetrics().tightBoundingRect(number);
                QRect line = g->fontMetrics().boundingRect(number);
                line.moveCenter(cell.center());
                const QRect text = ink.translated(line.left(), line.top() + g->fontMetrics().ascent()).adjusted(-1, -1, 1, 1);
                for (int py = text.top(); py <= text.bottom(); ++py)
                    for (int px = text.left(); px <= text.right(); ++px)
                        ASSERT_EQ(after.pixel(px, py), before.pixel(px, py))
                            << "the number of cell " << r << "," << c << " is covered at " << px << "," << py;
            }
    }
}

TEST_F(MapsTest, ReadOnlyGridsSaySo) {
    ImageBuilder b;
    b.LHTypeA();
    GridPage page(Built(b));
    EXPECT_TRUE(page.grid->ReadOnly());
    EXPECT_FALSE(page.grid->toolTip().isEmpty());
    const QModelIndex cell = page.grid->model()->index(3, 3);
    const QBrush text = page.grid->model()->data(cell, Qt::ForegroundRole).value<QBrush>();
    EXPECT_NE(text.color(), QColor(Qt::black));

    // Redraw off: the view keeps its shape until redraw is on again.
    GridPage other(BaseImage("QVL_D"));
    other.grid->SetRedraw(false);
    other.grid->SetRows(5);
    EXPECT_EQ(other.grid->model()->rowCount(), 17);
    other.grid->SetRedraw(true);
    EXPECT_EQ(other.grid->model()->rowCount(), 5);
}

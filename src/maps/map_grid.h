#pragma once
// The map grid widget: a table view that shows a CellGrid (it is one) with
// its header rows and column drawn like headers, passes the user's selection
// back to it, and turns key presses into the editor's key codes.
//
// A tab places one MapGrid, names it ("FuelMap", "IgnMap") and binds its
// editor to it with TableEditor::SetControl. Keys: every key press becomes
// KeyDown(key code, shift) and, for a character, KeyPress(key ascii) (Ctrl+C
// 3, Ctrl+E 5, Ctrl+V 22, digits, "-", letters), handed to the tab's
// handlers onKeyDown / onKeyPress. The keys the grid acts on (TakesKey) are
// taken before any window shortcut sees them, so Ctrl+C and Ctrl+V in the
// grid never also trigger the Edit menu: KeyPress is the one route by which
// copy and paste reach the map, and the Edit menu calls it too:
//
//   if (auto* grid = qobject_cast<MapGrid*>(QApplication::focusWidget())) {
//       int16_t key = TableEditor::KEYASCII_PASTE;
//       grid->KeyPress(key);
//   }
//
// Every other Ctrl key (Ctrl+O, Ctrl+S) stays the window's shortcut.
//
// A double click on a data cell acts as F2 (KeyDown 113). A click on a
// column's header selects the column, on a row's header the row, on the
// corner every cell.

#include "maps/cell_grid.h"
#include "maps/table_editor.h"

#include <QPointF>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <cstdint>
#include <functional>

class MapGridModel;

class MapGrid : public QTableView, public CellGrid {
    Q_OBJECT
public:
    explicit MapGrid(QWidget* parent = nullptr);
    ~MapGrid() override;

    // The tab's key handlers (the editor's KeyDown and KeyPress, after the
    // tab's own letter mapping). Nothing happens without them.
    std::function<void(int16_t& keyCode, int16_t& shift)> onKeyDown;
    std::function<void(int16_t& keyAscii)> onKeyPress;

    // The grid's key handlers, as a key in the grid reaches them.
    void KeyDown(int16_t& keyCode, int16_t& shift);
    void KeyPress(int16_t& keyAscii);

    // A point of the grid given in cells from its top-left corner (column
    // c + 0.5 is the middle of grid column c), in viewport pixels.
    QPointF CellPointToViewport(double column, double row) const;
    // Pixels of a size in twips on this screen.
    int32_t TwipsToPixels(int32_t twips) const;

    // The key codes of a key event (0: the key has none). KeyAscii is the
    // character the key types, Ctrl+letter as 1..26, copy and paste
    // shortcuts as 3 and 22.
    static int16_t KeyAsciiOf(const QKeyEvent& event);
    static int16_t KeyCodeOf(const QKeyEvent& event);
    static int16_t ShiftOf(Qt::KeyboardModifiers modifiers);
    // The keys the grid acts on, which no window shortcut may take from it:
    // copy, paste, Ctrl+E and F2 (typed entry), the digits and "-" (typed
    // entry starting with that character) and the letters (the tabs' step
    // and percentage keys).
    static bool TakesKey(const QKeyEvent& event);

signals:
    void GotFocus();
    void LostFocus();
    // The cells moved on screen (scrolled, resized, reshaped).
    void CellGeometryChanged();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;

    void GridShapeChanged() override;
    void GridCellsChanged(int32_t top, int32_t left, int32_t bottom, int32_t right) override;
    void GridSelectionChanged() override;
    void GridReadOnlyChanged() override;
    void GridSizesChanged() override;

private:
    void applySizes();
    void viewSelectionChanged();
    double cellCentreX(int32_t col) const;
    double cellCentreY(int32_t row) const;

    MapGridModel* model_ = nullptr;
    bool syncing_ = false;
};

// An operating-point marker over a MapGrid: a ring (index 0) or a dot
// (index 1) centred on the point the editor gives, following the grid's
// scrolling. Hidden until the editor shows it.
class MapOPIndicator : public QWidget, public OperatingPointIndicator {
    Q_OBJECT
public:
    MapOPIndicator(MapGrid* grid, int index);

    void MoveTo(double column, double row) override;
    void SetShown(bool shown) override { setVisible(shown); }

    double Column() const { return column_; }
    double Row() const { return row_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void place();

    QPointer<MapGrid> grid_;
    int index_;
    double column_ = 0;
    double row_ = 0;
};

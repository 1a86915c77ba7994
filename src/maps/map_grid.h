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
//
// The header rows and column stay in view while the cells scroll beneath
// them. A disabled grid still scrolls with the mouse wheel, so that a map
// larger than its window can be read with the ignition off.
//
// The grid reports losing the focus only when the focus really goes to
// another control: a menu or popup opened over the window, the menu bar
// taken with Alt, or another window made active leave the grid the window's
// focus widget, and the Edit menu acts on it.

#include "maps/cell_grid.h"
#include "maps/table_editor.h"

#include <QPointF>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <cstdint>
#include <functional>

class MapGridModel;
class MapGridHeaderPane;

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

    // The header rows' height and the header column's width in pixels: the
    // band along the top and the left of the viewport that stays in view.
    QSize HeaderBand() const;
    // The viewport's part that shows scrolling data cells (right of and below
    // the header band), in the grid's own coordinates.
    QRect DataArea() const;
    // The width that shows every column of the widest map a map page has
    // (16 data columns and the header column, each as wide as an axis
    // temperature), with the frame and a vertical scroll bar: a page keeps
    // what stands beside its grid right of this, whichever map is shown.
    int32_t FullMapWidthHint() const;
    // Scrolls as the mouse wheel asks, whether or not the grid is enabled.
    void WheelScroll(const QWheelEvent& e);
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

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
    bool viewportEvent(QEvent* e) override;
    void updateGeometries() override;

    void GridShapeChanged() override;
    void GridCellsChanged(int32_t top, int32_t left, int32_t bottom, int32_t right) override;
    void GridSelectionChanged() override;
    void GridReadOnlyChanged() override;
    void GridSizesChanged() override;

private:
    friend class MapGridHeaderPane;
    void applySizes();
    void placePanes();
    // A press on a header cell: selects its column, its row or every cell.
    void pressHeader(const QModelIndex& index);
    void viewSelectionChanged();
    double cellCentreX(int32_t col) const;
    double cellCentreY(int32_t row) const;

    MapGridModel* model_ = nullptr;
    // Over the viewport: the header rows, the header column, their corner.
    MapGridHeaderPane* topPane_ = nullptr;
    MapGridHeaderPane* leftPane_ = nullptr;
    MapGridHeaderPane* cornerPane_ = nullptr;
    bool syncing_ = false;
};

// A layer over a MapGrid's scrolling data cells for controls the user works
// with the mouse (the O2-loop boundaries): it lies in the grid's parent, so
// it stays enabled while the grid is disabled, follows the grid's place,
// size and scrolling, and clips its children to the data cells. The mouse
// wheel over it scrolls the grid.
class MapGridOverlay : public QWidget {
    Q_OBJECT
public:
    explicit MapGridOverlay(MapGrid* grid);
    // A point of the grid's viewport in the layer's coordinates.
    QPointF FromViewport(const QPointF& point) const;
    // Shown over the grid while the grid is shown; hidden otherwise.
    void SetWanted(bool wanted);

signals:
    // The data cells moved under the layer (scrolled, resized, moved).
    void Moved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void follow();

    QPointer<MapGrid> grid_;
    bool wanted_ = false;
};

// An operating-point marker over a MapGrid, centred on the point the editor
// gives and following the grid's scrolling. Neither covers the number of a
// cell: the frame (index 0) goes round the data cell the point lies in, the
// cell the step keys change; the pointers (index 1) stand on that frame's
// edges where the point lies between the cells, so that the point is seen
// gliding from cell to cell. Hidden until the editor shows it.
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
    // The cell the point lies in and the point itself, in the marker's coordinates.
    QRect cell_;
    QPointF point_;
};

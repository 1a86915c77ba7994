/*
 * Shows a CellGrid as a Qt table whose header cells stay in place while the data cells scroll, and
 * turns mouse and keyboard input into selections and key callbacks. Changes in the CellGrid arrive
 * through the Grid...Changed methods, which update the model, the section sizes and the view's
 * selection; a selection made in the view goes back through TakeSelection, with syncing_ keeping
 * the two directions from answering each other. The header band consists of three further views on
 * the same model, laid over the viewport and scrolled along with it. Scrolling, resizing and new
 * cell sizes emit CellGeometryChanged, on which the operating-point markers and the overlay place
 * themselves again.
 */
#include "maps/map_grid.h"

#include "shared/frm_cell_input.h"

#include <QAbstractTableModel>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygonF>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace {
constexpr int32_t TWIPS_PER_INCH = 1440;
// Room around a cell text, in pixels, so that no text touches the grid lines.
constexpr int32_t CELL_PADDING_X = 6;
constexpr int32_t CELL_PADDING_Y = 4;
}  // namespace

// Shows the CellGrid of a MapGrid. Its row and column counts are taken only
// at a reset, so that the view never sees counts change behind its back
// while the grid's redraw is off.
class MapGridModel : public QAbstractTableModel {
public:
    // Keeps references, not copies. MapGrid passes itself as grid, widget and parent, so the model
    // reads live texts and colours and is deleted with the grid.
    MapGridModel(const CellGrid& grid, const QWidget& widget, QObject* parent)
        : QAbstractTableModel(parent), grid_(grid), widget_(widget) {}

    // A table has no child rows, so a valid parent has to give 0.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : cols_; }

    QVariant data(const QModelIndex& index, int role) const override {
        // The bounds are those of the last reset, which can differ from the grid's present counts.
        if (!index.isValid() || index.row() >= rows_ || index.column() >= cols_) return {};
        const int r = index.row(), c = index.column();
        const bool header = !grid_.IsDataCell(r, c);
        switch (role) {
        case Qt::DisplayRole: return grid_.TextMatrix(r, c);
        case Qt::TextAlignmentRole: return static_cast<int>(Qt::AlignCenter);
        case Qt::BackgroundRole: {
            if (header) return widget_.palette().brush(QPalette::Button);
            // The lowest byte is red, the next green, the third blue: 0x0000FF is pure red,
            // 0xFF0000 pure blue.
            const int32_t rgb = grid_.CellBackColor(r, c);
            return QBrush(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
        }
        case Qt::ForegroundRole:
            if (header) return widget_.palette().brush(QPalette::ButtonText);
            if (grid_.ReadOnly()) return widget_.palette().brush(QPalette::Disabled, QPalette::Text);
            // A grid the tab has disabled shows its values in grey.
            return widget_.isEnabled() ? QBrush(QColor(Qt::black)) : QBrush(QColor(96, 96, 96));
        default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Header cells can be neither current nor selected.
        if (!index.isValid() || !grid_.IsDataCell(index.row(), index.column())) return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    // A reset also makes the view drop its current cell and selection, so whoever calls this has
    // to set them again afterwards.
    void Reset() {
        beginResetModel();
        rows_ = grid_.Rows();
        cols_ = grid_.Cols();
        endResetModel();
    }

    // The rectangle is cut to the counts the view knows. With no rows or columns, bottom or right
    // becomes -1 and nothing is emitted, which also covers AllChanged on an empty grid.
    void CellsChanged(int32_t top, int32_t left, int32_t bottom, int32_t right) {
        bottom = std::min(bottom, rows_ - 1);
        right = std::min(right, cols_ - 1);
        if (top > bottom || left > right) return;
        emit dataChanged(index(top, left), index(bottom, right));
    }

    void AllChanged() { CellsChanged(0, 0, rows_ - 1, cols_ - 1); }

private:
    const CellGrid& grid_;
    const QWidget& widget_;
    int rows_ = 0, cols_ = 0;
};

// ---------------------------------------------------------------- header panes

namespace {
// A view that shows the grid's cells and nothing of its own: no header
// views (the grid's headers are cells), sections as small as the grid
// makes them, whole texts, scrolled pixel by pixel so that the last cells
// come out from under the header band, and no editing of its own.
void ShowCellsOnly(QTableView& view) {
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    // Without this the style's own minimum would widen narrow columns and push header panes and
    // cells out of step with the sizes asked for.
    view.horizontalHeader()->setMinimumSectionSize(1);
    view.verticalHeader()->setMinimumSectionSize(1);
    view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setWordWrap(false);
    view.setTextElideMode(Qt::ElideNone);
    view.setCornerButtonEnabled(false);
}
}  // namespace

// A view of the grid's own model over one part of its header band, drawn
// over the viewport: the header rows (scrolled sideways with the cells), the
// header column (scrolled up and down with them) or their corner (fixed).
// A press on a header cell here selects as it does on the grid.
class MapGridHeaderPane : public QTableView {
public:
    enum class Part { Top, Left, Corner };

    MapGridHeaderPane(MapGrid& grid, Part part) : QTableView(&grid), grid_(grid), part_(part) {
        setObjectName(part == Part::Top ? QStringLiteral("headerRows")
                      : part == Part::Left ? QStringLiteral("headerColumn")
                                           : QStringLiteral("headerCorner"));
        // The pane takes the grid's model as it is now, so the grid must have set its model before
        // it makes a pane.
        setModel(grid.model());
        ShowCellsOnly(*this);
        setFocusPolicy(Qt::NoFocus);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        hide();
    }

    // Follows the grid's scrolling along the pane's free direction.
    void Follow() {
        updateGeometries();  // the scroll ranges of the sizes just set
        // Both views scroll by pixel and have equal section sizes, so a scroll value means the
        // same offset in either. The direction in which the pane is fixed is held at 0, which
        // keeps the header cells in sight.
        horizontalScrollBar()->setValue(part_ == Part::Top ? grid_.horizontalScrollBar()->value() : 0);
        verticalScrollBar()->setValue(part_ == Part::Left ? grid_.verticalScrollBar()->value() : 0);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        const QModelIndex index = indexAt(e->position().toPoint());
        if (e->button() == Qt::LeftButton && index.isValid()) grid_.pressHeader(index);
        // Accepted for other buttons and empty places too; an ignored press would travel on to the
        // grid, the pane's parent.
        e->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    bool viewportEvent(QEvent* e) override {
        // The wheel scrolls the grid, not the pane.
        if (e->type() == QEvent::Wheel) {
            grid_.WheelScroll(*static_cast<QWheelEvent*>(e));
            e->accept();
            return true;
        }
        return QTableView::viewportEvent(e);
    }
    // The pane keeps the scroll position the grid gives it.
    void scrollTo(const QModelIndex&, ScrollHint) override {}

private:
    MapGrid& grid_;
    Part part_;
};

// ---------------------------------------------------------------- MapGrid

MapGrid::MapGrid(QWidget* parent) : QTableView(parent) {
    model_ = new MapGridModel(*this, *this, this);
    setModel(model_);
    ShowCellsOnly(*this);
    // cornerPane_ is made last: placePanes takes it as the sign that the other panes exist, and
    // the view can lay itself out while this constructor is still running.
    topPane_ = new MapGridHeaderPane(*this, MapGridHeaderPane::Part::Top);
    leftPane_ = new MapGridHeaderPane(*this, MapGridHeaderPane::Part::Left);
    cornerPane_ = new MapGridHeaderPane(*this, MapGridHeaderPane::Part::Corner);
    // The CellGrid holds one rectangle given by two corners, so the view must not build a
    // selection out of separate pieces.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Both signals are needed: the current cell can move without the selected range changing, and
    // the range can change while the current cell stays.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { viewSelectionChanged(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { viewSelectionChanged(); });
    SetCellInput([](const QString& prefill, double lower, double upper) {
        return CellInput_Edit(prefill, lower, upper);
    });
}

MapGrid::~MapGrid() = default;

// At 96 dots per inch, 600 twips give 600 * 96 / 1440 = 40 pixels.
int32_t MapGrid::TwipsToPixels(int32_t twips) const {
    return static_cast<int32_t>(std::lround(static_cast<double>(twips) * logicalDpiX() / TWIPS_PER_INCH));
}

// ---------------------------------------------------------------- CellGrid notifications

void MapGrid::GridShapeChanged() {
    // The order matters. applySizes walks the model's counts, so these must be new first, and the
    // reset has emptied the view's selection, so it is written back last.
    model_->Reset();
    applySizes();
    GridSelectionChanged();
}

void MapGrid::GridCellsChanged(int32_t top, int32_t left, int32_t bottom, int32_t right) {
    model_->CellsChanged(top, left, bottom, right);
}

void MapGrid::GridSizesChanged() { applySizes(); }

void MapGrid::GridReadOnlyChanged() {
    const QString notInImage = QStringLiteral("This map is not part of the loaded EPROM image and cannot be edited.");
    // An editable grid gets no tooltip; a read-only one gets its own reason, or the general
    // sentence when none was given.
    setToolTip(!ReadOnly() ? QString() : ReadOnlyReason().isEmpty() ? notInImage : ReadOnlyReason());
    // The text colour depends on ReadOnly, so the whole table has to be painted again.
    model_->AllChanged();
}

void MapGrid::applySizes() {
    // A column is as wide as the grid says, and never narrower than its texts.
    const QFontMetrics metrics(font());
    for (int32_t c = 0; c < model_->columnCount(); ++c) {
        // The width asked for is a lower limit. With 40 pixels asked for and a longest text of 50,
        // the column becomes 50 + 6 = 56 wide. Header texts are measured along with the values.
        int32_t width = TwipsToPixels(ColWidth(c));
        for (int32_t r = 0; r < model_->rowCount(); ++r)
            width = std::max(width, metrics.horizontalAdvance(TextMatrix(r, c)) + CELL_PADDING_X);
        setColumnWidth(c, width);
        // The panes draw the same cells over the viewport, so a width left unset here would shift
        // the headers against their columns.
        for (MapGridHeaderPane* pane : {topPane_, leftPane_, cornerPane_}) pane->setColumnWidth(c, width);
    }
    const int32_t textHeight = metrics.height() + CELL_PADDING_Y;
    for (int32_t r = 0; r < model_->rowCount(); ++r) {
        const int32_t height = std::max(TwipsToPixels(RowHeight(r)), textHeight);
        setRowHeight(r, height);
        for (MapGridHeaderPane* pane : {topPane_, leftPane_, cornerPane_}) pane->setRowHeight(r, height);
    }
    // The panes' area follows from the sizes just set, and listeners to the signal read positions
    // that must be final by then.
    placePanes();
    emit CellGeometryChanged();
}

int32_t MapGrid::FullMapWidthHint() const {
    constexpr int32_t columns = 17;
    constexpr int32_t standardWidth = 600;  // twips
    // The wider of the standard column and a sample caption counts. If the standard gives 40
    // pixels and the sample needs 45 + 6 = 51, the columns take 17 * 51 = 867 pixels, to which the
    // frame and the scroll bar are added.
    const int32_t column = std::max(TwipsToPixels(standardWidth),
                                    QFontMetrics(font()).horizontalAdvance(QStringLiteral("888 \u00B0F")) + CELL_PADDING_X);
    return 2 * frameWidth() + columns * column + verticalScrollBar()->sizeHint().width();
}

QSize MapGrid::HeaderBand() const {
    int32_t width = 0, height = 0;
    // Limited to the model's count, because the grid may already have a new shape that the view
    // has not been reset to.
    for (int32_t c = 0; c < std::min(FixedCols(), static_cast<int32_t>(model_->columnCount())); ++c) width += columnWidth(c);
    for (int32_t r = 0; r < std::min(FixedRows(), static_cast<int32_t>(model_->rowCount())); ++r) height += rowHeight(r);
    return {width, height};
}

// The rectangle is in the grid widget's coordinates, not the viewport's. A band larger than the
// viewport is cut to it, so the area becomes empty instead of getting a negative size.
QRect MapGrid::DataArea() const {
    const QRect port = viewport()->geometry();
    const QSize band = HeaderBand();
    return port.adjusted(std::min(band.width(), port.width()), std::min(band.height(), port.height()), 0, 0);
}

void MapGrid::placePanes() {
    if (!cornerPane_) return;  // still being made
    const QRect port = viewport()->geometry();
    const QSize band = HeaderBand();
    const int32_t width = std::min(band.width(), port.width());
    const int32_t height = std::min(band.height(), port.height());
    const bool cells = model_->rowCount() > 0 && model_->columnCount() > 0;
    const auto place = [](MapGridHeaderPane* pane, bool shown, const QRect& area) {
        // An empty area hides the pane as well, for instance when the viewport has no width yet.
        pane->setVisible(shown && !area.isEmpty());
        if (!shown) return;
        pane->setGeometry(area);
        // Follow comes after the geometry, since a pane's scroll range depends on its size.
        pane->Follow();
    };
    place(topPane_, cells && height > 0, QRect(port.x(), port.y(), port.width(), height));
    place(leftPane_, cells && width > 0, QRect(port.x(), port.y(), width, port.height()));
    place(cornerPane_, cells && width > 0 && height > 0, QRect(port.x(), port.y(), width, height));
    // The top and left panes both reach into the corner, so the corner pane has to lie above them.
    cornerPane_->raise();
}

void MapGrid::GridSelectionChanged() {
    // With no cells in the model, or with a current cell in the header, there is nothing the view
    // could select.
    if (model_->rowCount() == 0 || model_->columnCount() == 0 || !IsDataCell(Row(), Col())) return;
    // The two calls below send signals one after the other. Without the flag, viewSelectionChanged
    // would hand the half-changed state, the new current cell with the old range, back to the
    // grid.
    syncing_ = true;
    const QModelIndex current = model_->index(Row(), Col());
    const QModelIndex topLeft = model_->index(SelTop(), SelLeft());
    const QModelIndex bottomRight = model_->index(SelBottom(), SelRight());
    // NoUpdate moves the current cell alone; the range follows in one step with the select call.
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(topLeft, bottomRight), QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

void MapGrid::viewSelectionChanged() {
    if (syncing_) return;
    const QModelIndex current = selectionModel()->currentIndex();
    // Start values that the first range replaces; a bottom still at -1 after the loop means that
    // no range was selected.
    int32_t top = INT32_MAX, left = INT32_MAX, bottom = -1, right = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        top = std::min(top, range.top());
        left = std::min(left, range.left());
        bottom = std::max(bottom, range.bottom());
        right = std::max(right, range.right());
    }
    if (bottom < 0) {  // nothing selected: the current cell alone
        if (!current.isValid()) return;
        TakeSelection(current.row(), current.column(), current.row(), current.column());
        return;
    }
    // The current cell is the corner the user started from or moved to; the
    // opposite corner is the far corner of the selection.
    const int32_t row = current.isValid() ? current.row() : top;
    const int32_t col = current.isValid() ? current.column() : left;
    // With rows 2 to 5 and columns 3 to 6 selected and the current cell at (5, 6), the call is (5,
    // 6, 2, 3), so the current cell stays the grid's own. A current cell that is no corner of the
    // range cannot serve as one, and the top left corner is used instead.
    if ((row == top || row == bottom) && (col == left || col == right))
        TakeSelection(row, col, row == top ? bottom : top, col == left ? right : left);
    else
        TakeSelection(top, left, bottom, right);
}

// ---------------------------------------------------------------- keys

int16_t MapGrid::ShiftOf(Qt::KeyboardModifiers modifiers) {
    // A bit mask: 1 for Shift, 2 for Control, 4 for Alt, so Shift and Control together give 3.
    int16_t shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= 1;
    if (modifiers & Qt::ControlModifier) shift |= 2;
    if (modifiers & Qt::AltModifier) shift |= 4;
    return shift;
}

int16_t MapGrid::KeyCodeOf(const QKeyEvent& event) {
    const int key = event.key();
    // F1 is 112, so F2 gives 113. Qt's values for letters and digits equal their upper-case ASCII
    // codes and pass unchanged; other keys, such as the arrows, give 0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<int16_t>(112 + (key - Qt::Key_F1));
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return static_cast<int16_t>(key);
    return 0;
}

int16_t MapGrid::KeyAsciiOf(const QKeyEvent& event) {
    // Asked first, so that whatever key combination the platform uses for copy and paste gives the
    // same code.
    if (event.matches(QKeySequence::Copy)) return TableEditor::KEYASCII_COPY;
    if (event.matches(QKeySequence::Paste)) return TableEditor::KEYASCII_PASTE;
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (mods & Qt::AltModifier) return 0;
    if (mods & Qt::ControlModifier) {
        const int key = event.key();
        // Control and a letter give the classic control code, counted from the key and not from
        // the event's text: A is 1, Z is 26.
        return (key >= Qt::Key_A && key <= Qt::Key_Z) ? static_cast<int16_t>(key - Qt::Key_A + 1) : int16_t{0};
    }
    const QString text = event.text();
    if (text.size() != 1) return 0;
    const char16_t ch = text.at(0).unicode();
    // Printable ASCII without the space. Space, Enter and Tab thus give 0 and stay with the table
    // view, as does text outside ASCII.
    return (ch > 32 && ch < 127) ? static_cast<int16_t>(ch) : int16_t{0};
}

// Decides just which keys are kept from window shortcuts. keyPressEvent passes on more than these:
// F5, for example, still reaches KeyDown if no shortcut has taken it.
bool MapGrid::TakesKey(const QKeyEvent& event) {
    if (event.key() == Qt::Key_F2) return event.modifiers() == Qt::NoModifier;
    const int16_t keyAscii = KeyAsciiOf(event);
    switch (keyAscii) {
    case TableEditor::KEYASCII_COPY:
    case TableEditor::KEYASCII_EDIT:
    case TableEditor::KEYASCII_PASTE: return true;
    default: break;
    }
    const auto is = [keyAscii](char first, char last) { return keyAscii >= first && keyAscii <= last; };
    return keyAscii == '-' || is('0', '9') || is('a', 'z') || is('A', 'Z');
}

bool MapGrid::event(QEvent* e) {
    // Keys the grid acts on are not offered to window shortcuts.
    if (e->type() == QEvent::ShortcutOverride && TakesKey(*static_cast<QKeyEvent*>(e))) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which then
        // arrives in keyPressEvent.
        e->accept();
        return true;
    }
    return QTableView::event(e);
}

void MapGrid::keyPressEvent(QKeyEvent* e) {
    int16_t keyCode = KeyCodeOf(*e);
    int16_t keyAscii = KeyAsciiOf(*e);
    if (keyCode == 0 && keyAscii == 0) {
        QTableView::keyPressEvent(e);  // moving around the grid
        return;
    }
    if (keyCode != 0) {
        int16_t shift = ShiftOf(e->modifiers());
        // A typed key can cause both calls, KeyDown first: "a" gives KeyDown with 65 and then
        // KeyPress with 97. F2 has no character and causes KeyDown alone.
        KeyDown(keyCode, shift);
    }
    if (keyAscii != 0) KeyPress(keyAscii);
    e->accept();
}

void MapGrid::KeyDown(int16_t& keyCode, int16_t& shift) {
    // The handler gets references and may change the values, but keyPressEvent does not read them
    // again after the call.
    if (onKeyDown) onKeyDown(keyCode, shift);
}

void MapGrid::KeyPress(int16_t& keyAscii) {
    if (onKeyPress) onKeyPress(keyAscii);
}

void MapGrid::mousePressEvent(QMouseEvent* e) {
    const QModelIndex index = indexAt(e->position().toPoint());
    // Qt does the selecting and dragging on data cells. A left press on a header cell is taken
    // here, because header cells have no item flags and the view would not select them.
    if (e->button() != Qt::LeftButton || !index.isValid() || IsDataCell(index.row(), index.column())) {
        QTableView::mousePressEvent(e);
        return;
    }
    pressHeader(index);
    e->accept();
}

// Selects the whole column, row or table for a header cell, and is shared by the grid and its
// panes. The corner is neither a column nor a row header, so it takes the full range in both
// directions.
void MapGrid::pressHeader(const QModelIndex& index) {
    if (!isEnabled()) return;
    setFocus(Qt::MouseFocusReason);
    const bool columnHeader = index.row() < FixedRows() && index.column() >= FixedCols();
    const bool rowHeader = index.column() < FixedCols() && index.row() >= FixedRows();
    const int32_t lastRow = Rows() - 1, lastCol = Cols() - 1;
    if (FixedRows() > lastRow || FixedCols() > lastCol) return;  // no data cells
    // The near corner is set first, then the far one. In a grid of 17 by 17 with one fixed row and
    // column, a press on the header of column 5 selects from (1, 5) to (16, 5).
    SetRow(rowHeader ? index.row() : FixedRows());
    SetCol(columnHeader ? index.column() : FixedCols());
    SetRowSel(rowHeader ? index.row() : lastRow);
    SetColSel(columnHeader ? index.column() : lastCol);
}

void MapGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableView::mouseDoubleClickEvent(e);
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!index.isValid() || !IsDataCell(index.row(), index.column())) return;
    // A double click on a data cell takes the same path as F2, so the key handler serves both.
    int16_t keyCode = TableEditor::KEYCODE_F2, shift = 0;
    KeyDown(keyCode, shift);
}

void MapGrid::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    emit GotFocus();
}

void MapGrid::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    // A menu, a popup, the menu bar or another active window take the
    // keyboard for a while; the grid stays the window's focus widget.
    switch (e->reason()) {
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::ActiveWindowFocusReason: return;
    default: emit LostFocus();
    }
}

void MapGrid::scrollContentsBy(int dx, int dy) {
    // The view has to move first: the panes copy its scroll position, and listeners to the signal
    // ask it for cell positions.
    QTableView::scrollContentsBy(dx, dy);
    for (MapGridHeaderPane* pane : {topPane_, leftPane_, cornerPane_}) pane->Follow();
    emit CellGeometryChanged();
}

void MapGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    placePanes();
    emit CellGeometryChanged();
}

// The view lays out its viewport here, for example when a scroll bar comes or goes, so the panes
// must be fitted to the new area.
void MapGrid::updateGeometries() {
    QTableView::updateGeometries();
    placePanes();
}

bool MapGrid::viewportEvent(QEvent* e) {
    // A disabled grid gets no wheel of its own; it still scrolls.
    if (e->type() == QEvent::Wheel && !isEnabled()) {
        WheelScroll(*static_cast<QWheelEvent*>(e));
        e->accept();
        return true;
    }
    return QTableView::viewportEvent(e);
}

void MapGrid::WheelScroll(const QWheelEvent& e) {
    // One notch of a usual wheel is 120. The division rounds to whole notches, so a movement of
    // less than half a notch does nothing.
    QPoint steps = e.angleDelta() / 120;
    // Shift turns the wheel's direction, so an ordinary wheel can scroll sideways.
    if (e.modifiers() & Qt::ShiftModifier) steps = QPoint(steps.y(), steps.x());
    const int lines = 3;
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // A line counts as half the first data column or row. With a row height of 20, one notch moves
    // 3 * 10 = 30 pixels; the lower limit of 1 keeps very small cells scrolling.
    if (steps.x() != 0) h->setValue(h->value() - steps.x() * lines * std::max(1, columnWidth(FixedCols()) / 2));
    if (steps.y() != 0) v->setValue(v->value() - steps.y() * lines * std::max(1, rowHeight(FixedRows()) / 2));
}

void MapGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    if (!index.isValid() || !IsDataCell(index.row(), index.column())) return;
    // A cell that came to rest under the header band moves out from under it.
    const QRect cell = visualRect(index);
    const QSize band = HeaderBand();
    // Qt regards a cell under the panes as visible, since they lie over the viewport. With a band
    // 50 wide and a cell at 20, the scroll value drops by 30 and the cell's left edge comes to
    // rest at 50.
    if (cell.left() < band.width()) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (band.width() - cell.left()));
    if (cell.top() < band.height()) verticalScrollBar()->setValue(verticalScrollBar()->value() - (band.height() - cell.top()));
}

// ---------------------------------------------------------------- geometry

double MapGrid::cellCentreX(int32_t col) const { return columnViewportPosition(col) + columnWidth(col) / 2.0; }
double MapGrid::cellCentreY(int32_t row) const { return rowViewportPosition(row) + rowHeight(row) / 2.0; }

// Positions count cells from the outer edge of the header: cell k reaches from k to k + 1 and has
// its centre at k + 0.5. The result is in viewport coordinates and moves with scrolling.
QPointF MapGrid::CellPointToViewport(double column, double row) const {
    // Between two cell centres the point moves in proportion, so that it
    // glides smoothly across columns of any width.
    const auto along = [](double position, int32_t count, auto centre, auto size) {
        if (count <= 0) return 0.0;
        // Shifted so that whole numbers fall on centres: 2.5 gives 2, the centre of cell 2, and
        // 3.0 gives 2.5, halfway between the centres of cells 2 and 3.
        const double p = position - 0.5;
        auto k = static_cast<int32_t>(std::floor(p));
        // Past either end the nearest cell is kept and t runs below 0 or above 1, so the point
        // goes on in a straight line instead of stopping.
        k = std::clamp(k, 0, count - 1);
        const double t = p - k;
        // The last cell has no neighbour, so its own size stands for the distance. At a position
        // equal to count, t is 0.5 and the point lies on the last cell's far edge.
        const double next = k + 1 < count ? centre(k + 1) : centre(k) + size(k);
        return centre(k) + t * (next - centre(k));
    };
    const double x = along(column, model_->columnCount(), [this](int32_t c) { return cellCentreX(c); },
                           [this](int32_t c) { return static_cast<double>(columnWidth(c)); });
    const double y = along(row, model_->rowCount(), [this](int32_t r) { return cellCentreY(r); },
                           [this](int32_t r) { return static_cast<double>(rowHeight(r)); });
    return {x, y};
}

// ---------------------------------------------------------------- MapOPIndicator

MapOPIndicator::MapOPIndicator(MapGrid* grid, int index) : QWidget(grid ? grid->viewport() : nullptr), grid_(grid), index_(index) {
    // The marker is a child of the viewport and covers cells, so clicks have to go through it to
    // the table.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    if (grid) connect(grid, &MapGrid::CellGeometryChanged, this, [this] { place(); });
}

void MapOPIndicator::MoveTo(double column, double row) {
    // The position is kept in cells, not pixels, so that place can work it out again after
    // scrolling or resizing. Moving does not show a hidden marker.
    column_ = column;
    row_ = row;
    place();
}

void MapOPIndicator::place() {
    if (!grid_) return;
    // Room for the cell the point lies in (within half a cell of the point)
    // round the point at the marker's centre.
    const auto inside = [](double position, int32_t first, int32_t count) {
        // 3.7 lies in cell 3. Header cells are left out, and the inner max keeps the limits in
        // order when there are no data cells, as std::clamp requires.
        return std::clamp(static_cast<int32_t>(std::floor(position)), first, std::max(first, count - 1));
    };
    const int32_t col = inside(column_, grid_->FixedCols(), grid_->model()->columnCount());
    const int32_t row = inside(row_, grid_->FixedRows(), grid_->model()->rowCount());
    const QRect cell(grid_->columnViewportPosition(col), grid_->rowViewportPosition(row), grid_->columnWidth(col) + 1,
                     grid_->rowHeight(row) + 1);
    const QPointF centre = grid_->CellPointToViewport(column_, row_);
    // Doubled, because the point may lie at one edge of the cell with the whole cell on one side
    // of it. A cell rectangle 41 wide gives 86, which leaves 43 on either side of the point.
    const int w = 2 * std::max(8, cell.width() + 2);
    const int h = 2 * std::max(8, cell.height() + 2);
    const QPoint topLeft(static_cast<int>(std::lround(centre.x() - w / 2.0)), static_cast<int>(std::lround(centre.y() - h / 2.0)));
    setGeometry(QRect(topLeft, QSize(w, h)));
    // From viewport into the marker's own coordinates, in which paintEvent draws.
    cell_ = cell.translated(-topLeft);
    point_ = centre - QPointF(topLeft);
    raise();
    update();
}

void MapOPIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor dark(0, 0, 160);
    if (index_ == 0) {
        // A dark frame with a light inner rim shows on every cell colour.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(dark, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawRect(QRectF(cell_).adjusted(0, 0, -1, -1));
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(QRectF(cell_).adjusted(1.5, 1.5, -2.5, -2.5));
        return;
    }
    // Small pointers on the frame's edges, in line with the point.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(dark);
    // Each pointer stays within the padding on either side of the frame's
    // edge, clear of the numbers of this cell and its neighbours.
    constexpr double reach = 2.5;
    // A point outside the cell is brought to its edge, so the pointers stay on the frame.
    const double x = std::clamp(point_.x(), static_cast<double>(cell_.left()), static_cast<double>(cell_.right()));
    const double y = std::clamp(point_.y(), static_cast<double>(cell_.top()), static_cast<double>(cell_.bottom()));
    // Draws a triangle from its tip and the middle of its base. The two lie 5 apart and the base
    // reaches 0.7 of that to either side, so a pointer is 5 long and 7 wide, with its tip inside
    // the cell.
    const auto pointer = [&p](QPointF tip, QPointF back) {
        const QPointF along = back - tip;
        const QPointF across(-along.y() * 0.7, along.x() * 0.7);
        p.drawPolygon(QPolygonF({tip, back + across, back - across}));
    };
    pointer(QPointF(x, cell_.top() + reach), QPointF(x, cell_.top() - reach));
    pointer(QPointF(x, cell_.bottom() - reach), QPointF(x, cell_.bottom() + reach));
    pointer(QPointF(cell_.left() + reach, y), QPointF(cell_.left() - reach, y));
    pointer(QPointF(cell_.right() - reach, y), QPointF(cell_.right() + reach, y));
}

// ---------------------------------------------------------------- MapGridOverlay

MapGridOverlay::MapGridOverlay(MapGrid* grid) : QWidget(grid ? grid->parentWidget() : nullptr), grid_(grid) {
    setObjectName(QStringLiteral("MapGridOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    if (!grid) return;
    // The overlay is the grid's sibling, not its child, so it does not move or hide with the grid
    // by itself and has to watch the grid's events.
    grid->installEventFilter(this);
    connect(grid, &MapGrid::CellGeometryChanged, this, [this] { follow(); });
}

QPointF MapGridOverlay::FromViewport(const QPointF& point) const {
    if (!grid_) return point;
    const QRect area = grid_->DataArea();
    const QPoint port = grid_->viewport()->geometry().topLeft();
    // The overlay starts where the data cells start, so the header band is taken off: with a band
    // of 50 by 20, the viewport point (80, 50) becomes (30, 30).
    return point - QPointF(area.left() - port.x(), area.top() - port.y());
}

void MapGridOverlay::SetWanted(bool wanted) {
    // The wish is kept apart from the visible state, so an overlay hidden together with its grid
    // comes back with it.
    wanted_ = wanted;
    follow();
}

bool MapGridOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Only while the grid is whole: a grid being destroyed still sends events.
    if (qobject_cast<MapGrid*>(watched)) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        // A filter runs before the grid itself handles the event. After a resize the grid's
        // viewport is therefore not laid out yet, and follow runs again on the CellGeometryChanged
        // that resizeEvent sends.
        case QEvent::Hide: follow(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MapGridOverlay::wheelEvent(QWheelEvent* e) {
    if (grid_) grid_->WheelScroll(*e);
    // Accepted so that the wheel does not also scroll a widget the overlay lies in.
    e->accept();
}

void MapGridOverlay::follow() {
    if (!grid_) return;
    // isHidden tells whether the grid itself was put away. On a page that is not showing, the grid
    // is invisible but not hidden, and the overlay then appears together with the page.
    const bool shown = wanted_ && !grid_->isHidden();
    if (shown) {
        const QRect area = grid_->DataArea();
        // DataArea is in the grid's coordinates, while the overlay is placed in those of the
        // common parent.
        setGeometry(QRect(grid_->mapTo(parentWidget(), area.topLeft()), area.size()));
        raise();
    }
    setVisible(shown);
    // Sent while hidden and for an unchanged place too, so listeners must cope with repeated
    // calls.
    emit Moved();
}

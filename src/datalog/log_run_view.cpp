#include "datalog/log_run_view.h"

#include "datalog/log_run_model.h"

#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>

namespace {
constexpr int16_t KEYASCII_COPY = 3;

// The row numbers beside the grid. Its width is that of the widest number a
// run holds, worked out once; Qt's own header would measure the texts of
// up to 200 rows again after every new row.
class RowNumbers : public QHeaderView {
public:
    explicit RowNumbers(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(QStringLiteral("000000")) + 2 * fm.averageCharWidth(), fm.height() + 4};
    }
};

}  // namespace

RunColumnHeader::RunColumnHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setTextElideMode(Qt::ElideRight);
}

void RunColumnHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The style centres the caption and clips it at both ends: what does not
    // fit is cut here, at the end, with "…". The label keeps a margin on
    // each side and the section's frame a pixel.
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    const int room = sectionSize(logicalIndex) - 2 * margin - 2;
    option->text = fontMetrics().elidedText(option->text, textElideMode(), std::max(room, 0));
}

QString RunColumnHeader::ShownText(int logicalIndex) const {
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    return option.text;
}

LogRunView::LogRunView(int16_t index, QWidget* parent) : QTableView(parent), index_(index) {
    setObjectName(QStringLiteral("LogData"));
    setProperty("Index", index);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(true);
    // Every row is as high as the font: the view places rows by arithmetic
    // and never measures a cell, however many rows the run holds.
    setVerticalHeader(new RowNumbers(this));
    setHorizontalHeader(new RunColumnHeader(this));
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 4);
    rows->setMinimumSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    // A header caption may be long ("O2 sensor signal (1=rich, -1=lean, 0=undefined)"):
    // columns start at a width for numbers, and the user widens them.
    horizontalHeader()->setDefaultSectionSize(fontMetrics().horizontalAdvance(QStringLiteral("00000000000")));
}

void LogRunView::SetRunModel(LogRunModel* model) {
    setModel(model);
    connect(model, &QAbstractItemModel::rowsInserted, this, &LogRunView::followNewRows);
    connect(model, &QAbstractItemModel::modelReset, this, &LogRunView::applyColumnWidths);
    applyColumnWidths();
}

void LogRunView::applyColumnWidths() {
    const auto* model = qobject_cast<const LogRunModel*>(this->model());
    if (!model) return;
    // The width a recording gives a column, or the default one, widened for
    // its caption up to twice the default; a longer caption is shortened
    // with "..." and shown whole as the header's tip.
    const int dpi = logicalDpiX();
    const int standard = horizontalHeader()->defaultSectionSize();
    const QFontMetrics fm(horizontalHeader()->font());
    for (int32_t c = 0; c < model->columnCount(); ++c) {
        const int32_t twips = model->ColumnWidth(c);
        const int given = twips > 0 ? twips * dpi / 1440 : standard;
        const int caption = fm.horizontalAdvance(model->Table().Header().at(c)) + fm.height();
        setColumnWidth(c, std::max(given, std::min(caption, 2 * standard)));
    }
}

void LogRunView::followNewRows(const QModelIndex& parent, int first, int last) {
    if (parent.isValid() || last != model()->rowCount() - 1 || followPending_) return;
    // Once the rows that arrive together are in: every new row costs the
    // same however long the run, and a batch of rows scrolls the view once.
    followPending_ = true;
    QMetaObject::invokeMethod(this, &LogRunView::FollowNewestRow, Qt::QueuedConnection);
}

void LogRunView::FollowNewestRow() {
    followPending_ = false;
    if (!model() || model()->rowCount() == 0) return;
    // The newest row becomes the current row, in the first column, and the
    // view scrolls to it; the selection follows as a click would leave it.
    selectionModel()->setCurrentIndex(model()->index(model()->rowCount() - 1, 0), QItemSelectionModel::ClearAndSelect);
    scrollToBottom();
    horizontalScrollBar()->setValue(0);
}

GridBlock LogRunView::SelectedBlock() const {
    // A run of its header alone: the header row is the only row there is,
    // and the cursor stands on its first cell.
    if (!model() || model()->rowCount() == 0) return {0, 0, 0, 0};
    const QModelIndex current = currentIndex();
    const int32_t anchorRow = current.isValid() ? current.row() : 0;
    const int32_t anchorCol = current.isValid() ? current.column() : 0;
    GridBlock b{anchorRow + 1, anchorCol, anchorRow + 1, anchorCol};
    if (!selectionModel()) return b;
    const QItemSelection sel = selectionModel()->selection();
    if (sel.isEmpty()) return b;
    // One rectangle; should a view still hold several, their bounding block.
    int32_t top = INT32_MAX, left = INT32_MAX, bottom = -1, right = -1;
    for (const QItemSelectionRange& r : sel) {
        top = std::min(top, r.top());
        left = std::min(left, r.left());
        bottom = std::max(bottom, r.bottom());
        right = std::max(right, r.right());
    }
    return {top + 1, left, bottom + 1, right};
}

void LogRunView::SetAnchorRow(int32_t gridRow) {
    if (!model() || gridRow < 1 || gridRow > model()->rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const int32_t col = std::max(currentIndex().column(), 0);
    selectionModel()->setCurrentIndex(model()->index(gridRow - 1, col), QItemSelectionModel::ClearAndSelect);
}

int32_t LogRunView::TopRow() const { return std::max(rowAt(0), 0); }

void LogRunView::SetTopRow(int32_t row) {
    if (!model() || model()->rowCount() == 0) return;
    scrollTo(model()->index(std::clamp(row, 0, model()->rowCount() - 1), std::max(columnAt(0), 0)),
             QAbstractItemView::PositionAtTop);
}

bool LogRunView::event(QEvent* e) {
    // Ctrl+C is the grid's own key, not the window's Edit > Copy.
    if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy)) {
        e->accept();
        return true;
    }
    return QTableView::event(e);
}

void LogRunView::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Copy)) {
        if (onKeyPress) onKeyPress(index_, KEYASCII_COPY);
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

void LogRunView::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    if (onGotFocus) onGotFocus(index_);
}

void LogRunView::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    // A menu opening over the window (Edit > Copy among them) leaves the
    // grid the control that will get its command.
    if (e->reason() == Qt::PopupFocusReason) return;
    if (onLostFocus) onLostFocus(index_);
}

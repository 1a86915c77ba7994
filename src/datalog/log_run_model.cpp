/*
 * Presents a run table to Qt's views while rows are still being recorded. The table may run ahead
 * of the views: BeginRow appends silently, SetCellText fills the cells, and CommitRows then
 * announces all new rows in one insertion. `shown_` is the number of rows the views know of, and
 * rowCount and data answer from it rather than from the table.
 */
#include "datalog/log_run_model.h"

#include "shared/numbers.h"

#include <algorithm>

LogRunModel::LogRunModel(QObject* parent) : QAbstractTableModel(parent), separator_(Num_DecimalSeparator()) {}

void LogRunModel::Clear() {
    beginResetModel();
    table_.Clear();
    widths_.clear();
    shown_ = 0;
    endResetModel();
}

void LogRunModel::SetHeader(const QStringList& captions, const QList<int32_t>& widths) {
    beginResetModel();
    table_.SetHeader(captions);
    widths_ = widths;
    endResetModel();
}

void LogRunModel::SetTable(RunTable table) {
    beginResetModel();
    table_ = std::move(table);
    widths_.clear();
    shown_ = table_.Rows();
    endResetModel();
}

// The new row's index goes to SetCellText; the row stays unseen until CommitRows.
int32_t LogRunModel::BeginRow() { return table_.AppendRow(); }

void LogRunModel::CommitRows() {
    const int32_t rows = table_.Rows();
    if (rows <= shown_) return;
    // The table already holds these rows, but rowCount still gives the old number until `shown_`
    // changes between the begin and end calls, as Qt requires. With 5 shown and 8 in the table,
    // rows 5 to 7 are announced.
    beginInsertRows(QModelIndex(), shown_, rows - 1);
    shown_ = rows;
    endInsertRows();
}

void LogRunModel::RemoveRows(int32_t first, int32_t last) {
    // Pending rows are announced first, so that the removal concerns only rows the views know. The
    // range is then clamped: -1 to 99 on ten rows removes 0 to 9, and an empty table returns
    // early.
    CommitRows();
    first = std::max(first, 0);
    last = std::min(last, table_.Rows() - 1);
    if (first > last) return;
    beginRemoveRows(QModelIndex(), first, last);
    table_.RemoveRows(first, last - first + 1);
    shown_ = table_.Rows();
    endRemoveRows();
}

int32_t LogRunModel::RemoveRowsWithText(int32_t col, const QStringList& texts) {
    CommitRows();
    // The rows go in one pass; the views hear of it as a new layout.
    emit layoutAboutToBeChanged();
    const int32_t removed = table_.RemoveRowsWithText(col, texts);
    shown_ = table_.Rows();
    if (removed > 0) {
        // Persistent indexes (the views' current cells) past the end would dangle.
        QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        // An index keeps its row number, not its data: with rows 2 and 3 of ten gone, one at row 5
        // stands on the former row 7, and those at 8 and 9 become invalid.
        for (const QModelIndex& i : from)
            to.append(i.row() < shown_ ? index(i.row(), i.column()) : QModelIndex());
        changePersistentIndexList(from, to);
    }
    emit layoutChanged();
    return removed;
}

void LogRunModel::SetCellText(int32_t row, int32_t col, const QString& text) {
    table_.SetText(row, col, text, separator_);
    // A row not yet committed sends no signal, since the views learn its contents when it is
    // inserted.
    if (row < shown_) emit dataChanged(index(row, col), index(row, col), {Qt::DisplayRole});
}

// Cells have no children, so a valid parent has no rows.
int LogRunModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int LogRunModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : table_.Cols(); }

QVariant LogRunModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shown_) return {};
    if (role == Qt::DisplayRole) return table_.Text(index.row(), index.column(), separator_);
    // Numbers stand right-aligned, other texts left, as a spreadsheet shows them.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (table_.IsNumber(index.row(), index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

QVariant LogRunModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && !(role == Qt::ToolTipRole && orientation == Qt::Horizontal)) return {};
    if (orientation == Qt::Horizontal) return section >= 0 && section < table_.Cols() ? table_.Header().at(section) : QVariant();
    return section + 1;
}

#pragma once
// One run as an item model for a QTableView: the header row is the view's
// horizontal header, model row m is data row m (grid row m + 1). The view
// asks only for the cells it shows, and each text is written at that moment
// from the compact table.
//
// Every change goes through this class, so that views hear of it. A
// recording adds rows in two steps: BeginRow gives a row that the view does
// not see yet, the cells are set in Table(), and CommitRows shows every row
// begun so far in one insertion, however many records a batch held.

#include "datalog/run_table.h"

#include <QAbstractTableModel>
#include <QChar>
#include <cstdint>

class LogRunModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LogRunModel(QObject* parent = nullptr);

    const RunTable& Table() const { return table_; }
    // The cells, for setting the cells of rows begun with BeginRow; for any
    // other change use the members below, or views miss it.
    RunTable& Table() { return table_; }

    // No header, no rows.
    void Clear();
    // Sets the columns (rows keep their cells up to the new column count)
    // and their widths in twips (0 or missing: the view's default width).
    void SetHeader(const QStringList& captions, const QList<int32_t>& widths = {});
    // A column's width in twips; 0 for the default width.
    int32_t ColumnWidth(int32_t col) const { return col >= 0 && col < widths_.size() ? widths_.at(col) : 0; }
    // Replaces the whole run (a loaded file).
    void SetTable(RunTable table);

    // A new row at the end, empty and not yet shown; its number.
    int32_t BeginRow();
    // Shows every row begun since the last commit.
    void CommitRows();
    // Rows begun and not yet shown.
    int32_t PendingRows() const { return table_.Rows() - shown_; }

    // Removes data rows first..last (both included, clipped to the table).
    void RemoveRows(int32_t first, int32_t last);
    // Removes every data row whose cell in `col` shows one of the texts.
    int32_t RemoveRowsWithText(int32_t col, const QStringList& texts);
    // Sets one shown cell's text and tells the views.
    void SetCellText(int32_t row, int32_t col, const QString& text);

    // The decimal separator the cells are shown with (the user's).
    QChar Separator() const { return separator_; }

    // ---- QAbstractTableModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    RunTable table_;
    QList<int32_t> widths_;
    int32_t shown_ = 0;  // rows the views know of
    QChar separator_;
};

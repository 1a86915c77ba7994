#pragma once
// The grid of one run (LogData): a table view over the run's model. One
// rectangular block can be selected, as the copy and delete commands expect;
// rows added at the end become the current row and are scrolled into view,
// so a recording shows its newest sample (once the event loop runs, so a
// batch of rows moves the view once); Ctrl+C is the grid's own key.

#include "datalog/run_table.h"

#include <QHeaderView>
#include <QTableView>
#include <cstdint>
#include <functional>

class LogRunModel;

// The column captions of a run grid: a caption wider than its column ends
// in "…", so a cut caption shows as cut; the whole caption is the tip.
class RunColumnHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit RunColumnHeader(QWidget* parent);
    // The caption as the section is painted.
    QString ShownText(int logicalIndex) const;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

class LogRunView : public QTableView {
    Q_OBJECT
public:
    LogRunView(int16_t index, QWidget* parent = nullptr);

    int16_t Index() const { return index_; }
    void SetRunModel(LogRunModel* model);

    // The selected block in grid rows (row 0 the header): the anchor and
    // extent of the selection, or the current cell alone; the first data
    // cell when nothing is current.
    GridBlock SelectedBlock() const;
    // Makes grid row `gridRow` the current row (the anchor), keeping the column.
    void SetAnchorRow(int32_t gridRow);
    // The first shown row and scrolling to one, in data rows.
    int32_t TopRow() const;
    void SetTopRow(int32_t row);

    // Makes the last row current and scrolls to it, as rows appended at the
    // end do once the event loop runs.
    void FollowNewestRow();

    // Character codes typed in the grid (3 for Ctrl+C).
    std::function<void(int16_t index, int16_t keyAscii)> onKeyPress;
    std::function<void(int16_t index)> onGotFocus;
    std::function<void(int16_t index)> onLostFocus;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void followNewRows(const QModelIndex& parent, int first, int last);
    void applyColumnWidths();
    int16_t index_;
    bool followPending_ = false;
};

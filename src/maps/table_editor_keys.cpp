// Keyboard editing, the clipboard and the write-through of the map editor:
// every change is limited to the map's range, shown as the canonical text of
// the new value and written into the image at once.

#include "image/eprom.h"
#include "image/pem_partial_change.h"
#include "image/running_pem_check.h"
#include "maps/map_text.h"
#include "maps/table_editor.h"
#include "shared/busy_cursor.h"
#include "shared/clipboard_grid.h"
#include "shared/numbers.h"
#include "shared/services.h"


namespace {

// Selections of at least this many cells show the progress dialog.
constexpr int32_t PROGRESS_FROM_CELLS = 6;
// The progress dialog is updated at most this often, in seconds.
constexpr double PROGRESS_INTERVAL = 0.1;
constexpr int32_t COLOR_ADJUSTED = Grid_RGB(0, 255, 0);

bool IsStepCode(int16_t k) { return k <= TableEditor::BOGUSKEY_INC1SEL && k >= TableEditor::BOGUSKEY_DEC2SEL; }
bool IsOPStepCode(int16_t k) { return k <= TableEditor::BOGUSKEY_INC1OP && k >= TableEditor::BOGUSKEY_DEC2OP; }

void ShowClipboardFailure() {
    Misc_MsgBox(QStringLiteral("Failed to open clipboard"), MsgButtons::OKOnly, QString::fromLatin1(APP_TITLE));
}

// Progress of a walk over cells: the dialog from PROGRESS_FROM_CELLS cells,
// updated on the first cell and then at most every PROGRESS_INTERVAL.
class CellProgress {
public:
    CellProgress(const QString& caption, int32_t total) : shown_(total >= PROGRESS_FROM_CELLS) {
        if (shown_) Misc_ProgressStart(caption, total);
    }
    ~CellProgress() {
        if (shown_) Misc_ProgressEnd();
    }
    CellProgress(const CellProgress&) = delete;
    CellProgress& operator=(const CellProgress&) = delete;
    void CellDone() {
        ++done_;
        if (!shown_) return;
        const double now = Services().clock->SteadySeconds();
        if (done_ == 1 || now - last_ > PROGRESS_INTERVAL) {
            last_ = now;
            Misc_ProgressUpdate(done_);
        }
    }

private:
    bool shown_;
    int32_t done_ = 0;
    double last_ = 0;
};

}  // namespace

TableEditor::TableEditor() = default;
TableEditor::~TableEditor() = default;

// ---------------------------------------------------------------- keys

void TableEditor::KeyDown(int16_t keyCode, int16_t shift) {
    if (keyCode == KEYCODE_F2 && shift == 0) KeyPress(KEYASCII_EDIT);
}

void TableEditor::KeyPress(int16_t k) {
    if (!grid_ || !grid_->IsDataCell(grid_->Row(), grid_->Col())) return;
    // A map this image does not have takes no edits; copying still works.
    const bool writable = IsWritable();
    if ((k >= '0' && k <= '9') || k == '-') {
        if (writable) TypedEntry(QString(QChar(k)));
    } else if (k == KEYASCII_EDIT) {
        if (writable) TypedEntry(grid_->TextMatrix(grid_->Row(), grid_->Col()));
    } else if (k == KEYASCII_COPY) {
        Copy();
    } else if (k == KEYASCII_PASTE) {
        if (writable) Paste();
    } else if (IsStepCode(k)) {
        if (writable) StepCells(k);
    } else if (k == BOGUSKEY_INCPSEL || k == BOGUSKEY_DECPSEL) {
        if (writable && cellFactor_ != 0) ScaleCells(k);
    } else if (IsOPStepCode(k)) {
        if (writable && OperatingPointValid()) StepCells(k);
    } else if (k == BOGUSKEY_INCPOP || k == BOGUSKEY_DECPOP) {
        if (writable && OperatingPointValid() && cellFactor_ != 0) ScaleCells(k);
    }
}

// ---------------------------------------------------------------- typed entry

std::optional<QString> TableEditor::InputCellValue(const QString& prefill, int32_t min, int32_t max, int32_t rpm) const {
    // The limits in display units; on a relative ignition map the larger raw
    // value is the smaller angle.
    double lower = MapText_DegreeNumber(ValueToText(min, rpm));
    double upper = MapText_DegreeNumber(ValueToText(max, rpm));
    if (lower > upper) std::swap(lower, upper);
    return grid_->AskCellValue(prefill, lower, upper);
}

void TableEditor::TypedEntry(const QString& prefill) {
    const int32_t row = grid_->Row(), col = grid_->Col();
    const int32_t rpm = ColumnRPM(col);
    const std::optional<QString> answer = InputCellValue(prefill, cellMinValue_, cellMaxValue_, rpm);
    if (!answer || answer->isEmpty()) return;
    // The dialog runs the event loop: the grid may have been reshaped meanwhile.
    if (!grid_->IsDataCell(row, col)) return;
    BeginOperation();
    WriteShownValue(row, col, TextToValue(*answer, rpm));
    EndOperation();
}

// ---------------------------------------------------------------- steps and percentages

int32_t TableEditor::IncrementValue(int32_t value, int32_t step) const {
    if (dataType_ == DATAIGNRELEZF) {
        int64_t s = value >= 128 ? int64_t{value} - 256 : value;
        s = std::min<int64_t>(s + step, cellMaxValue_);
        if (s < 0) s += 256;
        return static_cast<int32_t>(s);
    }
    return static_cast<int32_t>(std::min<int64_t>(int64_t{value} + step, cellMaxValue_));
}

int32_t TableEditor::DecrementValue(int32_t value, int32_t step) const {
    if (dataType_ == DATAIGNRELEZF) {
        int64_t s = value >= 128 ? int64_t{value} - 256 : value;
        s = std::max<int64_t>(s - step, cellMinValue_);
        if (s < 0) s += 256;
        return static_cast<int32_t>(s);
    }
    return static_cast<int32_t>(std::max<int64_t>(int64_t{value} - step, cellMinValue_));
}

std::optional<TableEditor::Selection> TableEditor::SelectedDataCells() const {
    Selection s{grid_->SelTop(), grid_->SelLeft(), grid_->SelBottom(), grid_->SelRight()};
    if (!grid_->IsDataCell(s.top, s.left) || !grid_->IsDataCell(s.bottom, s.right)) return std::nullopt;
    return s;
}

void TableEditor::StepCells(int16_t code) {
    const bool small = code == BOGUSKEY_INC1SEL || code == BOGUSKEY_DEC1SEL || code == BOGUSKEY_INC1OP ||
                       code == BOGUSKEY_DEC1OP;
    const bool up = code == BOGUSKEY_INC1SEL || code == BOGUSKEY_INC2SEL || code == BOGUSKEY_INC1OP ||
                    code == BOGUSKEY_INC2OP;
    const int32_t step = small ? incdec1StepSize_ : incdec2StepSize_;
    const CellChange change = [this, up, step](int32_t v) {
        return up ? IncrementValue(v, step) : DecrementValue(v, step);
    };
    ApplyChange(!IsStepCode(code), change);
}

void TableEditor::ApplyChange(bool atOperatingPoint, const CellChange& change) {
    if (!atOperatingPoint) {
        if (const std::optional<Selection> sel = SelectedDataCells()) ChangeSelection(*sel, change);
        return;
    }
    // The cell under the point as it stands now: a dialog may have been up
    // meanwhile, and the point may have moved or gone.
    int32_t row = 0, col = 0;
    if (!OperatingPointCell(row, col)) return;
    BeginOperation();
    {
        BusyCursor busy;
        ChangeCell(row, col, change);
    }
    EndOperation();
}

void TableEditor::ScaleCells(int16_t code) {
    const bool increase = code == BOGUSKEY_INCPSEL || code == BOGUSKEY_INCPOP;
    const bool atOperatingPoint = code == BOGUSKEY_INCPOP || code == BOGUSKEY_DECPOP;
    const QString prompt =
        atOperatingPoint
            ? (increase ? QStringLiteral("Enter percentage value by which fueling at current operating point should be increased:")
                        : QStringLiteral("Enter percentage value by which fueling at current operating point should be decreased:"))
            : (increase ? QStringLiteral("Enter percentage value by which fueling in selected cells should be increased:")
                        : QStringLiteral("Enter percentage value by which fueling in selected cells should be decreased:"));
    const std::optional<QString> answer =
        Services().prompter->InputBox(prompt, QString::fromLatin1(APP_TITLE), QString());
    if (!answer || answer->isEmpty()) return;
    // A 16-bit integer; an answer that is none, or too large for one, is refused below.
    const std::optional<double> parsed = Num_Parse(*answer);
    const int32_t p = parsed ? Num_ToInt16IfFits(*parsed).value_or(-1) : -1;
    if (p == 0) return;
    if (p < 0) {
        Misc_MsgBox(QStringLiteral("Invalid percentage value. Value must be an integer."), MsgButtons::OKOnly,
                    QString::fromLatin1(APP_TITLE));
        return;
    }

    // The percentage scales the fuel multiplier 1 + v x factor that a cell
    // encodes, not the cell value itself.
    const float f = cellFactor_;
    const CellChange change = [this, f, p, increase](int32_t v) {
        auto t = static_cast<float>(static_cast<double>(v) * f + 1.0);
        t = static_cast<float>(static_cast<double>(t) * (increase ? 1.0 + p / 100.0 : 1.0 - p / 100.0));
        const auto scaled = static_cast<float>((static_cast<double>(t) - 1.0) / f);
        const int32_t n = Num_ToInt32(scaled);
        return increase ? IncrementValue(v, n - v) : DecrementValue(v, v - n);
    };
    ApplyChange(atOperatingPoint, change);
}

void TableEditor::ChangeSelection(const Selection& sel, const CellChange& change) {
    BeginOperation();
    {
        BusyCursor busy;
        CellProgress progress(QStringLiteral("Applying"), sel.Count());
        for (int32_t c = sel.left; c <= sel.right; ++c) {
            for (int32_t r = sel.top; r <= sel.bottom; ++r) {
                ChangeCell(r, c, change);
                progress.CellDone();
            }
        }
    }
    EndOperation();
}

void TableEditor::ChangeCell(int32_t row, int32_t col, const CellChange& change) {
    if (!grid_->IsDataCell(row, col)) return;
    const int32_t value = TextToValue(grid_->TextMatrix(row, col), ColumnRPM(col));
    WriteShownValue(row, col, change(value));
}

// ---------------------------------------------------------------- clipboard

void TableEditor::Copy() {
    const std::optional<Selection> sel = SelectedDataCells();
    if (!sel) return;
    QString text;
    {
        BusyCursor busy;
        text = Misc_GridClipboardText(sel->bottom - sel->top + 1, sel->right - sel->left + 1,
                                      [this, &sel](int32_t r, int32_t c) {
                                          return grid_->TextMatrix(sel->top + r, sel->left + c);
                                      });
    }
    if (!Services().clipboard->SetText(text)) ShowClipboardFailure();
}

void TableEditor::Paste() {
    const std::optional<QString> text = Services().clipboard->GetText();
    if (!text) {
        ShowClipboardFailure();
        return;
    }
    const PasteGrid table = Misc_ParsePasteGrid(*text, grid_->Rows() - 1, grid_->Cols() - 1);
    if (table.IsEmpty()) return;
    if (grid_->Row() != grid_->RowSel() || grid_->Col() != grid_->ColSel()) {
        Misc_MsgBox(QStringLiteral(
            "Please select a single cell (the top left corner of the area to be pasted in) before pasting."));
        return;
    }
    const int32_t top = grid_->Row(), left = grid_->Col();
    BeginOperation();
    {
        BusyCursor busy;
        CellProgress progress(QStringLiteral("Pasting"), table.rows * table.cols);
        for (int32_t i = 0; i < table.rows; ++i) {
            for (int32_t j = 0; j < table.cols; ++j) {
                const int32_t row = top + i, col = left + j;
                const QString cell = table.Cell(i, j);
                // A pasted cell without a number (empty, "-") leaves the map cell as it is.
                if (grid_->IsDataCell(row, col) && MapText_HasDigit(cell))
                    WriteShownValue(row, col, TextToValue(cell, ColumnRPM(col)));
                progress.CellDone();
            }
        }
    }
    grid_->SetRowSel(std::min(top + table.rows - 1, grid_->Rows() - 1));
    grid_->SetColSel(std::min(left + table.cols - 1, grid_->Cols() - 1));
    EndOperation();
}

// ---------------------------------------------------------------- write-through

bool TableEditor::WriteShownValue(int32_t gridRow, int32_t gridCol, int32_t value) {
    grid_->SetTextMatrix(gridRow, gridCol, ValueToText(value, ColumnRPM(gridCol)));
    return WriteCell(gridRow, gridCol, static_cast<int32_t>(int64_t{value} - cellValueOffset_));
}

bool TableEditor::WriteCell(int32_t gridRow, int32_t gridCol, int32_t raw) {
    int16_t x = 0, y = 0;
    GridToMap(gridRow, gridCol, x, y);
    bool ok = true;
    if (mapId_ != 0) {
        ++cellsWritten_;
        ok = image_ && image_->WriteMapCell(mapId_, x, y, raw);
        if (!ok) {
            // The grid shows what the image holds: the new value when only
            // the running ECU missed it, the old one when the image refused it.
            writeFailed_ = true;
            if (image_) {
                const int32_t held = image_->ReadMapCell(mapId_, x, y) + cellValueOffset_;
                grid_->SetTextMatrix(gridRow, gridCol, ValueToText(held, ColumnRPM(gridCol)));
            }
        }
    }
    if (ChangeCellValue) ChangeCellValue(y, x, raw);
    return ok;
}

void TableEditor::BeginOperation() {
    if (operationDepth_++ > 0) return;  // part of an operation already open
    writeFailed_ = false;
    cellsWritten_ = 0;
    check_ = image_ ? std::make_unique<RunningPEMCheck>(*image_) : nullptr;
}

bool TableEditor::EndWrites() {
    if (--operationDepth_ > 0) return true;  // the operation around it tells
    operationDepth_ = 0;
    // What went to the running PEM counts once it reads back; a write that
    // sent nothing failed in the image (or had no PEM to reach).
    const bool sent = check_ && check_->Sent();
    bool ok = !writeFailed_;
    if (sent) {
        BusyCursor busy;
        ok = check_->Confirm();
    }
    check_.reset();
    writeFailed_ = false;
    return ok;
}

void TableEditor::EndOperation() {
    const int32_t cells = cellsWritten_;
    if (EndWrites()) return;
    const QString text = cells > 1 && image_ ? TableEditor_CellsWriteFailedText(image_->GetECUType())
                                             : QString::fromLatin1(TABLEEDITOR_MSG_ECU_WRITE_FAILED);
    Misc_MsgBox(text, MsgButtons::OKOnly, QStringLiteral("Error"), MsgIcon::Exclamation);
}

QString TableEditor_CellsWriteFailedText(int16_t ecuType) {
    const QString ecu = PEMPartial_ECUName(ecuType);
    return QStringLiteral("The change could not be sent to the running ECU. The EPROM image holds the new values, "
                          "but the ECU may still use the old ones in some of the cells. Check the connection to the "
                          "Brightmoor device, then send the cells again: copy them, select the top left one and "
                          "paste them back. Or load the image into its PEM again: save it with File > Save ") +
           ecu + QStringLiteral(" EPROM, then open the saved file with File > Open.");
}

// ---------------------------------------------------------------- auto-tune's cell access

int32_t TableEditor::GetCellValue(int32_t row, int32_t col) const {
    if (!grid_) return 0;
    return Num_ToInt32(MapText_PlainNumber(grid_->TextMatrix(MapRowToGridRow(row), MapColToGridCol(col))));
}

bool TableEditor::SetCellValue(int32_t row, int32_t col, int32_t value) {
    if (!grid_) return false;
    const int32_t gridRow = MapRowToGridRow(row), gridCol = MapColToGridCol(col);
    if (!grid_->IsDataCell(gridRow, gridCol)) return false;
    BeginOperation();
    WriteShownValue(gridRow, gridCol, value);
    return EndWrites();  // the caller decides what to tell
}

bool TableEditor::AdjustCell(float loadPosition, int16_t col, float fraction) {
    if (!grid_ || !(loadPosition >= 0)) return true;
    const auto r = static_cast<int16_t>(std::trunc(loadPosition));
    const float f = loadPosition - static_cast<float>(r);
    const int32_t gridA = MapRowToGridRow(r), gridCol = MapColToGridCol(col);
    if (!grid_->IsDataCell(gridA, gridCol)) return true;
    const bool hasB = r < 15 && grid_->IsDataCell(gridA + 1, gridCol);
    const int32_t rpm = ColumnRPM(gridCol);

    const int32_t a = TextToValue(grid_->TextMatrix(gridA, gridCol), rpm);
    const int32_t b = hasB ? TextToValue(grid_->TextMatrix(gridA + 1, gridCol), rpm) : a;
    const double m = (1.0 - f) * a + static_cast<double>(f) * b;
    // A fuel cell encodes the multiplier 1 + v / 512.
    double target = (m + 512.0) * (1.0 + fraction) - 512.0;
    if (target > cellMaxValue_) target = cellMaxValue_;
    if (target < cellMinValue_) target = cellMinValue_;
    const auto d = static_cast<float>(target - m);
    // The smallest change (in the sum of squares) that moves the
    // interpolated value to the target.
    const auto w = static_cast<float>(1.0 / (2.0 * f * f - 2.0 * f + 1.0));
    const auto limit = [this](double v) {
        if (v > cellMaxValue_) v = cellMaxValue_;
        if (v < cellMinValue_) v = cellMinValue_;
        return v;
    };
    const double a2 = limit(a + (1.0 - f) * static_cast<double>(w) * d);
    const double b2 = limit(b + static_cast<double>(f) * w * d);

    BeginOperation();
    WriteShownValue(gridA, gridCol, Num_ToInt16(a2));
    SetCellColor(r, col, COLOR_ADJUSTED);
    if (hasB && f != 0) {
        WriteShownValue(gridA + 1, gridCol, Num_ToInt16(b2));
        SetCellColor(static_cast<int16_t>(r + 1), col, COLOR_ADJUSTED);
    }
    return EndWrites();  // the caller decides what to tell
}

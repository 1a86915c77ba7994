/*
 * Packs the cells of a run into 64-bit words and turns them back into text on demand. The setters
 * put a number's digits and decimals into the word; what cannot be packed goes into the column's
 * hash of texts, and the word then holds only a code that says so. Single cells and copied blocks
 * get their text through appendCell, which branches on that code. Each column is as long as rows_
 * and the hash keys are row numbers, so removing rows must shift cells and keys together.
 */
#include "datalog/run_table.h"

#include "shared/numbers.h"

#include <QLocale>

#include <algorithm>
#include <array>

namespace {

// A cell word: the shown digits as a whole number, shifted past a 5-bit code
// that is the count of decimals (0..18) or one of the two kinds below.
constexpr int CODE_BITS = 5;
constexpr int64_t CODE_MASK = (int64_t{1} << CODE_BITS) - 1;
constexpr int64_t CODE_NUMBER_TEXT = 29;  // a number too large for a cell: its text, "." as the point
constexpr int64_t CODE_EMPTY = 30;
constexpr int64_t CODE_TEXT = 31;
constexpr int64_t EMPTY_CELL = CODE_EMPTY;
constexpr int MAX_DIGITS = 17;  // below NUM_SCALED_LIMIT whatever the digits

// Counts of decimals and kinds of text share the same five bits, so a count that reached 29 would
// read as a text cell.
static_assert(NUM_SCALED_DECIMALS_MAX < CODE_NUMBER_TEXT);
// The number part has 59 bits; with a larger limit pack could overflow.
static_assert(NUM_SCALED_LIMIT <= (INT64_MAX >> CODE_BITS));

// 1250 with 2 decimals gives 1250 * 32 + 2 = 40002, from which codeOf takes 2 and scaledOf 1250.
// For -1250 the word is -39998: its low bits are still 2, and the shift rounds down to -1250. A
// left shift of a negative number would be undefined before C++20.
constexpr int64_t pack(int64_t scaled, int decimals) { return scaled * (CODE_MASK + 1) + decimals; }
constexpr int64_t codeOf(int64_t cell) { return cell & CODE_MASK; }
// Arithmetic shift: the code bits of a negative number are its low bits too.
constexpr int64_t scaledOf(int64_t cell) { return cell >> CODE_BITS; }

// The digits of a stored number as Num_Format writes them with a mask of
// `decimals` zeros after the point.
void appendScaled(QString& out, int64_t scaled, int decimals, QChar separator) {
    // Filled from the back, as the digits come out lowest first. 18 decimals, one whole digit, the
    // separator and the sign take 21 units.
    std::array<char16_t, 24> buf{};
    size_t n = buf.size();
    uint64_t v = scaled < 0 ? static_cast<uint64_t>(-scaled) : static_cast<uint64_t>(scaled);
    for (int i = 0; i < decimals; ++i) {
        buf[--n] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    }
    if (decimals > 0) buf[--n] = separator.unicode();
    // Runs at least once, so a number below one gets its leading zero: 5 with 2 decimals becomes
    // "0.05".
    do {
        buf[--n] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (scaled < 0) buf[--n] = u'-';
    out.append(reinterpret_cast<const QChar*>(buf.data() + n), static_cast<qsizetype>(buf.size() - n));
}

// A text that appendScaled writes for some number: an optional "-" (never
// before zero), no leading zeros, and when there is a separator, digits on
// both sides of it. Read from UTF-16 units or from bytes alike.
template <typename Char>
std::optional<int64_t> parseCanonical(const Char* text, qsizetype n, char16_t separator) {
    qsizetype i = 0;
    const auto isDigit = [&](qsizetype k) { return text[k] >= Char('0') && text[k] <= Char('9'); };
    const bool negative = n > 0 && text[0] == Char('-');
    if (negative) ++i;
    const qsizetype intStart = i;
    int64_t v = 0;
    int digits = 0;  // from the first digit that is not 0
    int decimals = 0;
    // Adds a digit and fails on the 18th significant one, before v can overflow. Zeros in front do
    // not count, so "0.00012" uses two of the 17.
    const auto take = [&](Char c) {
        v = v * 10 + (c - Char('0'));
        if (v != 0) ++digits;
        return digits <= MAX_DIGITS;
    };
    while (i < n && isDigit(i)) {
        if (!take(text[i++])) return std::nullopt;
    }
    const qsizetype intDigits = i - intStart;
    // Rejects ".5" and "007", which would come back as "0.5" and "7"; a lone 0 before the
    // separator passes.
    if (intDigits == 0 || (intDigits > 1 && text[intStart] == Char('0'))) return std::nullopt;
    if (i < n && static_cast<char16_t>(text[i]) == separator) {
        ++i;
        while (i < n && isDigit(i)) {
            if (!take(text[i++]) || ++decimals > NUM_SCALED_DECIMALS_MAX) return std::nullopt;
        }
        if (decimals == 0) return std::nullopt;
    }
    if (i != n || decimals > NUM_SCALED_DECIMALS_MAX) return std::nullopt;
    // Zero has no sign in a cell, so "-0.00" would come back as "0.00".
    if (negative && v == 0) return std::nullopt;
    return pack(negative ? -v : v, decimals);
}

std::optional<int64_t> parseCanonical(const QString& text, QChar separator) {
    return parseCanonical(text.utf16(), text.size(), separator.unicode());
}

}  // namespace

void RunTable::SetHeader(const QStringList& captions) {
    header_ = captions;
    columns_.resize(static_cast<size_t>(captions.size()));
    // Rows can be appended while there are no columns, and then only rows_ counts them; new
    // columns are filled with empty cells up to that count.
    for (Column& c : columns_) c.cells.resize(static_cast<size_t>(rows_), EMPTY_CELL);
}

void RunTable::Clear() {
    header_.clear();
    columns_.clear();
    rows_ = 0;
}

int32_t RunTable::AppendRow() {
    // The first column stands for all. From nothing the room goes 1024, 2048, 4096, 8192, then
    // 10000 instead of 16384. A column added later with less room still grows by itself in
    // push_back.
    if (!columns_.empty() && columns_.front().cells.size() == columns_.front().cells.capacity()) {
        // Doubling, but never past a full run while below it.
        const size_t full = static_cast<size_t>(DATALOG_MAX_ROWS);
        const size_t now = columns_.front().cells.capacity();
        size_t next = std::max<size_t>(1024, now * 2);
        if (now < full && next > full) next = full;
        for (Column& c : columns_) c.cells.reserve(next);
    }
    for (Column& c : columns_) c.cells.push_back(EMPTY_CELL);
    return rows_++;
}

void RunTable::Reserve(int32_t rows) {
    for (Column& c : columns_) c.cells.reserve(static_cast<size_t>(std::max(rows, 0)));
}

void RunTable::RemoveRows(int32_t first, int32_t count) {
    // Computed before first is clipped, so rows before 0 use up their share of count: first -2
    // with count 5 removes rows 0 to 2.
    const int32_t last = std::min(first + std::max(count, 0), rows_);  // one past the last removed
    first = std::max(first, 0);
    if (first >= last) return;
    const int32_t removed = last - first;
    for (Column& c : columns_) {
        c.cells.erase(c.cells.begin() + first, c.cells.begin() + last);
        if (c.texts.isEmpty()) continue;
        // The keys must follow the cells: with rows 3 and 4 removed, a text at row 7 moves to key
        // 5, and texts of the removed rows are dropped.
        QHash<int32_t, QString> kept;
        for (auto it = c.texts.cbegin(); it != c.texts.cend(); ++it) {
            if (it.key() < first) kept.insert(it.key(), it.value());
            else if (it.key() >= last) kept.insert(it.key() - removed, it.value());
        }
        c.texts = std::move(kept);
    }
    rows_ -= removed;
}

int32_t RunTable::RemoveRowsWithText(int32_t col, const QStringList& texts) {
    if (col < 0 || col >= Cols()) return 0;
    // The texts are compared as the cells show them with each separator
    // they could carry, so the test is that of the shown text.
    std::vector<char> drop(static_cast<size_t>(rows_), 0);
    int32_t count = 0;
    for (int32_t r = 0; r < rows_; ++r) {
        const int64_t cell = columns_[static_cast<size_t>(col)].cells[static_cast<size_t>(r)];
        bool hit = false;
        if (codeOf(cell) == CODE_TEXT) {
            hit = texts.contains(columns_[static_cast<size_t>(col)].texts.value(r));
        } else if (codeOf(cell) != CODE_EMPTY) {
            for (const QString& t : texts) {
                // A cell of 1250 with 2 decimals matches "12.50" and "12,50" but not "12.5", since
                // the shown text decides and not the value.
                const QChar sep = t.contains(u',') ? QChar(u',') : QChar(u'.');
                if (Text(r, col, sep) == t) {
                    hit = true;
                    break;
                }
            }
        }
        if (hit) {
            drop[static_cast<size_t>(r)] = 1;
            ++count;
        }
    }
    if (count == 0) return 0;
    for (Column& c : columns_) {
        size_t out = 0;
        QHash<int32_t, QString> kept;
        // out is at most r, so moving in place overwrites only cells already read. Texts are
        // looked up under the old row number and kept under the new one.
        for (size_t r = 0; r < c.cells.size(); ++r) {
            if (drop[r]) continue;
            if (c.texts.contains(static_cast<int32_t>(r))) kept.insert(static_cast<int32_t>(out), c.texts.value(static_cast<int32_t>(r)));
            c.cells[out++] = c.cells[r];
        }
        c.cells.resize(out);
        c.texts = std::move(kept);
    }
    rows_ -= count;
    return count;
}

void RunTable::setOtherText(int32_t row, int32_t col, const QString& text, bool numberText) {
    Column& c = columns_[static_cast<size_t>(col)];
    c.cells[static_cast<size_t>(row)] = numberText ? CODE_NUMBER_TEXT : CODE_TEXT;
    c.texts.insert(row, text);
}

void RunTable::SetNumber(int32_t row, int32_t col, double value, int decimals, int significant) {
    if (!inside(row, col)) return;
    const int d = std::clamp(decimals, 0, NUM_SCALED_DECIMALS_MAX);
    // 12.5 with 2 decimals gives 1250; without a result the cell keeps the formatted text instead.
    const std::optional<int64_t> scaled = Num_ScaledDecimal(value, d, significant);
    Column& c = columns_[static_cast<size_t>(col)];
    if (scaled) {
        // A text left from an earlier value would stay in the hash and move along with the row.
        c.texts.remove(row);
        c.cells[static_cast<size_t>(row)] = pack(*scaled, d);
        return;
    }
    // Written now, with "." for the separator the cell is shown with.
    const QString mask = d == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(d, u'0');
    const QLocale cLocale = QLocale::c();
    setOtherText(row, col,
                 significant <= 7 ? Num_FormatSingle(static_cast<float>(value), mask, cLocale) : Num_Format(value, mask, cLocale),
                 true);
}

void RunTable::SetInteger(int32_t row, int32_t col, int64_t value) {
    if (!inside(row, col)) return;
    Column& c = columns_[static_cast<size_t>(col)];
    if (value > -NUM_SCALED_LIMIT && value < NUM_SCALED_LIMIT) {
        c.texts.remove(row);
        c.cells[static_cast<size_t>(row)] = pack(value, 0);
    } else {
        setOtherText(row, col, QString::number(value), true);
    }
}

void RunTable::SetText(int32_t row, int32_t col, const QString& text, QChar separator) {
    if (!inside(row, col)) return;
    Column& c = columns_[static_cast<size_t>(col)];
    // With "," as the separator, "12,5" is held as 125 with 1 decimal, while "12.5" does not parse
    // and stays a text, shown with its point whatever separator is asked for later.
    if (text.isEmpty()) {
        c.texts.remove(row);
        c.cells[static_cast<size_t>(row)] = EMPTY_CELL;
    } else if (const std::optional<int64_t> cell = parseCanonical(text, separator)) {
        c.texts.remove(row);
        c.cells[static_cast<size_t>(row)] = *cell;
    } else {
        setOtherText(row, col, text, false);
    }
}

bool RunTable::SetNumberText(int32_t row, int32_t col, const char* text, qsizetype size, char separator) {
    if (!inside(row, col)) return false;
    const std::optional<int64_t> cell = parseCanonical(text, size, static_cast<char16_t>(static_cast<unsigned char>(separator)));
    // Nothing has been written yet, so the caller can still pass the same cell to SetText.
    if (!cell) return false;
    Column& c = columns_[static_cast<size_t>(col)];
    if (!c.texts.isEmpty()) c.texts.remove(row);
    c.cells[static_cast<size_t>(row)] = *cell;
    return true;
}

void RunTable::SetEmpty(int32_t row, int32_t col) {
    if (!inside(row, col)) return;
    Column& c = columns_[static_cast<size_t>(col)];
    c.texts.remove(row);
    c.cells[static_cast<size_t>(row)] = EMPTY_CELL;
}

// Does no range check: row and col must lie inside the table.
void RunTable::appendCell(QString& out, int32_t row, int32_t col, QChar separator) const {
    const Column& c = columns_[static_cast<size_t>(col)];
    const int64_t cell = c.cells[static_cast<size_t>(row)];
    const int64_t code = codeOf(cell);
    if (code == CODE_EMPTY) return;
    if (code == CODE_TEXT) {
        out += c.texts.value(row);
        return;
    }
    if (code == CODE_NUMBER_TEXT) {
        // Works on a copy, so the stored text keeps its point for the next call, which may ask for
        // another separator.
        QString t = c.texts.value(row);
        out += t.replace(u'.', separator);
        return;
    }
    appendScaled(out, scaledOf(cell), static_cast<int>(code), separator);
}

QString RunTable::Text(int32_t row, int32_t col, QChar separator) const {
    QString out;
    if (inside(row, col)) appendCell(out, row, col, separator);
    return out;
}

std::optional<double> RunTable::Number(int32_t row, int32_t col) const {
    if (!IsNumber(row, col)) return std::nullopt;
    const int64_t cell = columns_[static_cast<size_t>(col)].cells[static_cast<size_t>(row)];
    // 1250 with 2 decimals gives 1250 / 100 = 12.5. Above 2^53 the conversion to double can round
    // the digits.
    return static_cast<double>(scaledOf(cell)) / Num_PowerOfTen(static_cast<int>(codeOf(cell)));
}

bool RunTable::IsNumber(int32_t row, int32_t col) const {
    if (!inside(row, col)) return false;
    // One comparison is enough, as the three other codes lie above the largest count of decimals.
    // A number too large for a cell therefore does not count as one here.
    return codeOf(columns_[static_cast<size_t>(col)].cells[static_cast<size_t>(row)]) <= NUM_SCALED_DECIMALS_MAX;
}

bool RunTable::IsEmpty(int32_t row, int32_t col) const {
    if (!inside(row, col)) return true;
    return codeOf(columns_[static_cast<size_t>(col)].cells[static_cast<size_t>(row)]) == CODE_EMPTY;
}

// A grid row past the end adds only the tabs; GridText clips its rows before it calls this.
void RunTable::AppendGridRow(QString& out, int32_t gridRow, int32_t col1, int32_t col2, QChar separator) const {
    col1 = std::max(col1, 0);
    col2 = std::min(col2, Cols() - 1);
    for (int32_t c = col1; c <= col2; ++c) {
        if (c > col1) out += u'\t';
        if (gridRow == 0) out += header_.at(c);
        else if (gridRow <= rows_) appendCell(out, gridRow - 1, c, separator);
    }
}

QString RunTable::GridText(const GridBlock& block, QChar separator) const {
    const int32_t r1 = std::max(block.row1, 0);
    const int32_t r2 = std::min(block.row2, GridRows() - 1);
    const int32_t c1 = std::max(block.col1, 0);
    const int32_t c2 = std::min(block.col2, Cols() - 1);
    QString out;
    // Also the case without a header: GridRows is 0, so r2 is -1.
    if (r1 > r2 || c1 > c2) return out;
    // A guess of the size, so the text grows without copying itself often.
    out.reserve(static_cast<qsizetype>(r2 - r1 + 1) * (c2 - c1 + 1) * 7);
    for (int32_t r = r1; r <= r2; ++r) {
        AppendGridRow(out, r, c1, c2, separator);
        out += QLatin1String("\r\n");
    }
    return out;
}

QString RunTable::AllText(QChar separator) const { return GridText({0, 0, GridRows() - 1, Cols() - 1}, separator); }

size_t RunTable::CellBytes() const {
    size_t bytes = 0;
    for (const Column& c : columns_) {
        // Capacity is counted and not size, so reserved but unused room shows up too.
        bytes += c.cells.capacity() * sizeof(int64_t);
        for (const QString& t : c.texts) bytes += sizeof(QString) + static_cast<size_t>(t.capacity()) * 2;
    }
    return bytes;
}

/*
 * Turns a run table into the bytes of a log file and reads such bytes back into a table. Writing
 * is one pass over the grid's rows. Reading goes through a LogFileReader: bytes are cut into
 * lines, the first line that is neither blank nor a comment becomes the header, and later ones
 * become rows whose cells are normalized on the way into the table. An unfinished line is held
 * between pieces, so the result does not depend on where the pieces were cut. Feed may be called
 * repeatedly until it returns false; Finish comes last, once, since it moves the content out.
 */
#include "datalog/log_file_format.h"

#include "shared/ansi_text.h"
#include "shared/numbers.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype READ_PIECE = qsizetype{1} << 20;

// Returns `end` when the bytes run out first, which Feed takes as a line still to be continued.
const char* findLineEnd(const char* p, const char* end) {
    while (p < end && *p != '\r' && *p != '\n') ++p;
    return p;
}

// With no tab left the cell runs to `end`, so callers recognise the last cell by that result.
const char* findTab(const char* p, const char* end) {
    const void* t = std::memchr(p, '\t', static_cast<size_t>(end - p));
    return t ? static_cast<const char*>(t) : end;
}

QString number(int64_t n) { return Num_Format(static_cast<double>(n), QStringLiteral("0")); }

}  // namespace

QByteArray DataLog_FileBytes(const RunTable& table, QChar separator, bool* whole) {
    QByteArray out;
    if (whole) *whole = true;
    if (table.Cols() == 0) return out;
    bool fits = true;
    // Row by row through one line buffer, so the text of the whole run never
    // stands in memory beside its bytes.
    QString line;
    // Six bytes a cell is only an estimate to spare regrowth; the array still grows when rows are
    // longer.
    out.reserve(static_cast<qsizetype>(table.GridRows()) * table.Cols() * 6);
    for (int32_t r = 0; r < table.GridRows(); ++r) {
        line.clear();
        table.AppendGridRow(line, r, 0, table.Cols() - 1, separator);
        line += QLatin1String("\r\n");
        // The append stands before `&& fits` so that it still runs after an earlier row has lost a
        // character; the other way round, short-circuiting would drop every later row.
        fits = Misc_AppendAnsi(out, line) && fits;
    }
    if (whole) *whole = fits;
    return out;
}

// Both marks become the separator, so with a comma "1 234.5" gives "1234,5", while "1.234,5" gives
// "1,234,5": a grouping mark is not told from a decimal one.
QString DataLog_NormalizeDecimal(const QString& text, QChar separator) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u' ') continue;
        out += c == u',' || c == u'.' ? separator : c;
    }
    return out;
}

QString DataLog_NormalizeDecimal(const QString& text) { return DataLog_NormalizeDecimal(text, Num_DecimalSeparator()); }

// ---------------------------------------------------------------- reading

LogFileReader::LogFileReader(QChar separator) : separator_(separator) {
    // Only a separator below 0x80 is the same single byte in both encodings; any other leaves the
    // byte at 0, which sends setCell down its text path.
    if (separator.unicode() < 0x80) asciiSeparator_ = static_cast<char>(separator.unicode());
}

bool LogFileReader::Feed(const char* data, qsizetype size) {
    if (done_) return false;
    const char* p = data;
    const char* const end = data + size;
    // A CR LF pair may be split between two pieces: after "a\r", a piece starting "\nb" must not
    // yield an empty line in between, which would also shift the line numbers in error messages.
    if (afterCR_ && p < end && *p == '\n') ++p;
    afterCR_ = false;
    while (p < end) {
        const char* eol = findLineEnd(p, end);
        if (eol == end) {
            // Tested before appending, so the held line never outgrows the limit even if no line
            // end ever comes. The message adds 1 because takeLine has not counted this line yet.
            if (partial_.size() + (end - p) > DATALOG_FILE_MAX_LINE) {
                fail(QStringLiteral("Line ") + number(lineNumber_ + 1) + QStringLiteral(" is longer than ") +
                     number(DATALOG_FILE_MAX_LINE) + QStringLiteral(" characters."));
                return false;
            }
            partial_.append(p, end - p);
            return true;
        }
        if (partial_.size() + (eol - p) > DATALOG_FILE_MAX_LINE) {
            fail(QStringLiteral("Line ") + number(lineNumber_ + 1) + QStringLiteral(" is longer than ") +
                 number(DATALOG_FILE_MAX_LINE) + QStringLiteral(" characters."));
            return false;
        }
        // A line lying wholly inside the piece is parsed in place; only one that began in an
        // earlier piece is joined in the buffer first.
        if (partial_.isEmpty()) {
            takeLine(p, eol - p);
        } else {
            partial_.append(p, eol - p);
            takeLine(partial_.constData(), partial_.size());
            partial_.clear();
        }
        // takeLine may have failed or found the table full, and the rest of the piece is then left
        // unread.
        if (done_) return false;
        // CR LF, a lone CR and a lone LF each end a line.
        p = eol + 1;
        if (*eol == '\r') {
            if (p == end) afterCR_ = true;
            else if (*p == '\n') ++p;
        }
    }
    return true;
}

LogFileContent LogFileReader::Finish() {
    // The last line needs no line end.
    if (!done_ && !partial_.isEmpty()) {
        takeLine(partial_.constData(), partial_.size());
        partial_.clear();
    }
    // A failure keeps its outcome and reason. Otherwise the header alone decides: a file with
    // captions and no rows counts as Loaded.
    if (content_.outcome != LogFileContent::Outcome::Failed)
        content_.outcome = header_ ? LogFileContent::Outcome::Loaded : LogFileContent::Outcome::Empty;
    done_ = true;
    return std::move(content_);
}

// Rows read before the failure are dropped, so a failed result carries no partial run, and setting
// `done_` keeps Feed and Finish from taking further lines.
void LogFileReader::fail(const QString& reason) {
    content_.outcome = LogFileContent::Outcome::Failed;
    content_.reason = reason;
    content_.table.Clear();
    done_ = true;
}

QString LogFileReader::decode(const char* text, qsizetype size) const {
    if (!utf8_) return Misc_FromAnsi(text, size);
    // A mark inside a line is a character of its caption or cell, kept as
    // such (and saved as "?").
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(QByteArrayView(text, size));
}

void LogFileReader::takeLine(const char* line, qsizetype size) {
    ++lineNumber_;
    const auto startsWithMark = [&] { return size >= 3 && std::memcmp(line, "\xEF\xBB\xBF", 3) == 0; };
    // Only a mark on the very first line switches the encoding; without it, the same three bytes
    // further down are read as ordinary characters.
    if (lineNumber_ == 1 && startsWithMark()) utf8_ = true;
    // In UTF-8, marks at a line's start (the file's own, or those of files
    // joined into one) are no text: the line is read as what follows them,
    // so that what reads as a comment or a blank line is one.
    while (utf8_ && startsWithMark()) {
        line += 3;
        size -= 3;
    }
    // This stands ahead of the comment test, so a zero byte fails the file even inside a line
    // starting with ";".
    if (std::memchr(line, '\0', static_cast<size_t>(size))) {
        fail(QStringLiteral("Line ") + number(lineNumber_) +
             QStringLiteral(" holds a zero byte: the file is no text file."));
        return;
    }
    if (size == 0 || line[0] == ';') return;
    if (!header_) takeHeader(line, size);
    else takeRow(line, size);
}

void LogFileReader::takeHeader(const char* line, qsizetype size) {
    QStringList captions;
    const char* const end = line + size;
    for (const char* p = line;; ) {
        const char* tab = findTab(p, end);
        // Checked before a caption is added: 1024 columns pass and the 1025th fails. A tab at the
        // end of the line counts as one more column, with an empty caption.
        if (captions.size() == DATALOG_FILE_MAX_COLUMNS) {
            fail(QStringLiteral("The header has more than ") + number(DATALOG_FILE_MAX_COLUMNS) + QStringLiteral(" columns."));
            return;
        }
        captions << decode(p, tab - p);
        if (tab == end) break;
        p = tab + 1;
    }
    // A line whose text is nothing is an empty line, not a header of one
    // nameless column.
    if (captions.size() == 1 && captions.front().isEmpty()) return;
    content_.table.SetHeader(captions);
    header_ = true;
}

void LogFileReader::takeRow(const char* line, qsizetype size) {
    RunTable& table = content_.table;
    // The limit is tested only when another data line arrives, so a file with exactly
    // DATALOG_MAX_ROWS rows does not report `moreRows`.
    if (table.Rows() >= DATALOG_MAX_ROWS) {
        content_.moreRows = true;
        done_ = true;
        return;
    }
    const int32_t row = table.AppendRow();
    const int32_t cols = table.Cols();
    const char* const end = line + size;
    const char* p = line;
    for (int32_t c = 0; c < cols; ++c) {
        const char* tab = findTab(p, end);
        setCell(row, c, p, tab - p);
        if (tab == end) break;  // a short row: the other cells stay empty
        p = tab + 1;
    }
}

void LogFileReader::setCell(int32_t row, int32_t col, const char* text, qsizetype size) {
    if (size == 0) return;
    RunTable& table = content_.table;
    if (asciiSeparator_ == 0) {
        table.SetText(row, col, DataLog_NormalizeDecimal(decode(text, size), separator_), separator_);
        return;
    }
    // The blanks and separators are single bytes in both encodings, so the
    // normalization works on the bytes; most cells are numbers and never
    // become text here.
    normalized_.resize(size);
    char* out = normalized_.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char b = text[i];
        if (b == ' ') continue;
        out[n++] = b == ',' || b == '.' ? asciiSeparator_ : b;
    }
    // A cell of nothing but blanks stays empty. What the table does not accept as a number is
    // stored as text, decoded from the normalized bytes.
    if (n == 0 || table.SetNumberText(row, col, out, n, asciiSeparator_)) return;
    table.SetText(row, col, decode(out, n), separator_);
}

LogFileContent DataLog_ParseLogFile(const char* data, qsizetype size, QChar separator) {
    LogFileReader reader(separator);
    // Feed's result can be ignored, because Finish reports a failure or a full table just the
    // same.
    reader.Feed(data, size);
    return reader.Finish();
}

LogFileContent DataLog_ReadLogFile(const QString& path, QChar separator,
                                   const std::function<bool(int64_t, int64_t)>& progress) {
    QFile file(path);
    LogFileContent failed;
    failed.outcome = LogFileContent::Outcome::Failed;
    if (!file.open(QIODevice::ReadOnly)) {
        failed.reason = file.errorString();
        return failed;
    }
    const int64_t total = file.size();
    LogFileReader reader(separator);
    QByteArray piece(READ_PIECE, Qt::Uninitialized);
    int64_t done = 0;
    for (;;) {
        const qint64 got = file.read(piece.data(), piece.size());
        if (got < 0) {
            failed.reason = file.errorString();
            return failed;
        }
        if (got == 0) break;
        done += got;
        // Asked before the piece is parsed; stopping returns a fresh, empty content, and the rows
        // read so far are discarded.
        if (progress && !progress(done, total)) {
            LogFileContent stopped;
            stopped.outcome = LogFileContent::Outcome::Stopped;
            return stopped;
        }
        // A false here is no read error: the reader is full or has failed, and Finish tells which.
        if (!reader.Feed(piece.constData(), got)) break;
    }
    return reader.Finish();
}

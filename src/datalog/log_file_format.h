#pragma once
// The data-log file: a run as tab-delimited text that spreadsheet programs
// open. One byte per character (Windows-1252, so the degree sign of the
// temperature captions is one byte), the header row of captions first, then
// one line per data row, cells joined by TAB, CR LF after every line, the
// cells exactly as the grid shows them.
//
// Reading takes what other programs write too: a line ends at CR LF, a lone
// CR or a lone LF; empty lines and lines starting with ";" are skipped; a
// row with fewer cells than the header leaves the rest empty, one with more
// loses the extra cells; a file starting with the UTF-8 byte-order mark is
// read as UTF-8. Every data cell gets this computer's decimal separator
// (DataLog_NormalizeDecimal); the header is taken as it stands. At most
// DATALOG_MAX_ROWS data rows are read. What no log can be (a zero byte, a
// line beyond DATALOG_FILE_MAX_LINE bytes, more than
// DATALOG_FILE_MAX_COLUMNS columns) fails with its reason, without reading
// further.

#include "datalog/run_table.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <cstdint>
#include <functional>

inline constexpr qsizetype DATALOG_FILE_MAX_LINE = qsizetype{1} << 20;
inline constexpr int32_t DATALOG_FILE_MAX_COLUMNS = 1024;

// The file's bytes for a run whose numbers are shown with `separator`. A
// character the file's code page lacks is written "?"; `whole` (when given)
// is false when that happened.
QByteArray DataLog_FileBytes(const RunTable& table, QChar separator, bool* whole = nullptr);

// A cell's text with blanks dropped and every "," and "." made `separator`,
// so a number written on a computer with the other separator reads here.
QString DataLog_NormalizeDecimal(const QString& text, QChar separator);
// The same with this computer's separator.
QString DataLog_NormalizeDecimal(const QString& text);

struct LogFileContent {
    enum class Outcome {
        Loaded,  // a header, and data rows or none
        Empty,   // no line but empty and comment lines
        Failed,  // see reason
        Stopped,  // the reader's caller stopped it
    };
    Outcome outcome = Outcome::Empty;
    RunTable table;
    // Data lines after the first DATALOG_MAX_ROWS were left unread.
    bool moreRows = false;
    QString reason;
};

// Reads a file's bytes as they come, in pieces of any size.
class LogFileReader {
public:
    // Data cells get `separator` for their decimal separator.
    explicit LogFileReader(QChar separator);
    // The next bytes of the file; false once no more are needed (the run is
    // full or the file is no log).
    bool Feed(const char* data, qsizetype size);
    // The end of the file: what was read.
    LogFileContent Finish();

private:
    void takeLine(const char* line, qsizetype size);
    void takeHeader(const char* line, qsizetype size);
    void takeRow(const char* line, qsizetype size);
    void setCell(int32_t row, int32_t col, const char* text, qsizetype size);
    QString decode(const char* text, qsizetype size) const;
    void fail(const QString& reason);

    QChar separator_;
    char asciiSeparator_ = 0;  // the separator as a byte; 0 when it is none
    QByteArray partial_;       // a line whose end has not come yet
    QByteArray normalized_;    // one cell's normalized bytes
    bool afterCR_ = false;     // the last byte fed was a CR: a LF next ends no line
    bool utf8_ = false;
    bool header_ = false;
    bool done_ = false;
    int64_t lineNumber_ = 0;
    LogFileContent content_;
};

// The bytes of a whole file in memory.
LogFileContent DataLog_ParseLogFile(const char* data, qsizetype size, QChar separator);
// Reads the file at `path` piece by piece. `progress` (when given) hears the
// bytes read so far and the file's size after every piece and may stop the
// reading by returning false (outcome Stopped).
LogFileContent DataLog_ReadLogFile(const QString& path, QChar separator,
                                   const std::function<bool(int64_t, int64_t)>& progress = {});

// The data-log file format: what a run's file holds byte for byte, runs that
// come back from their file as they went in, and the reader on the files
// other programs, hand edits and accidents give it, fed whole and in pieces
// of every size.

#include "datalog/log_file_format.h"
#include "support/log_run_samples.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

#include <random>

namespace {

using Outcome = LogFileContent::Outcome;

// Every data cell as the grid shows it with `sep`.
std::vector<QStringList> Rows(const RunTable& t, QChar sep = u'.') {
    std::vector<QStringList> out;
    for (int32_t r = 0; r < t.Rows(); ++r) {
        QStringList cells;
        // A cell that was never set is expected here as an empty string, so a row has as many
        // texts as the header has columns, however short its line was.
        for (int32_t c = 0; c < t.Cols(); ++c) cells << t.Text(r, c, sep);
        out.push_back(cells);
    }
    return out;
}

// Texts go in through SetText with `sep`, the way a table decides whether a cell is a number. A
// row with fewer texts than the header leaves its last cells unset.
RunTable TableOf(const QStringList& header, const std::vector<QStringList>& rows, QChar sep = u'.') {
    RunTable t;
    t.SetHeader(header);
    for (const QStringList& cells : rows) {
        const int32_t r = t.AppendRow();
        for (int c = 0; c < cells.size(); ++c) t.SetText(r, c, cells.at(c), sep);
    }
    return t;
}

// Stops at the first Feed that returns false, as a real caller would, and then takes what Finish
// gives. `piece` must be above zero or the loop would not advance. With no bytes Feed is not
// called at all, so Finish has to cope with a reader that was never fed.
LogFileContent ParseInPieces(const QByteArray& bytes, qsizetype piece, QChar sep = u'.') {
    LogFileReader reader(sep);
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        if (!reader.Feed(bytes.constData() + at, std::min(piece, bytes.size() - at))) break;
    return reader.Finish();
}

// A literal's bytes, zero bytes included.
template <size_t N>
QByteArray Raw(const char (&s)[N]) {
    // The array's size counts the literal's own closing zero, hence N - 1. Building from a plain
    // char pointer would stop at the first zero byte inside the literal.
    return QByteArray(s, N - 1);
}

// "n\tn*2\r\n" for n = 1..count, after a header.
QByteArray NumberedRows(int count, const char* lineEnd = "\r\n") {
    // The second cell is twice the row's number, so a test can tell from one cell which line of
    // the file a table row came from.
    QByteArray out = QByteArray("Time [s]\tRPM") + lineEnd;
    for (int n = 1; n <= count; ++n) out += QByteArray::number(n) + '\t' + QByteArray::number(n * 2) + lineEnd;
    return out;
}

// ---------------------------------------------------------------- writing

TEST(LogFileWrite, TheBytesOfARun) {
    RunTable t = TableOf({QStringLiteral("Time [s]"), QStringLiteral("Coolant temp [\u00B0C]"), QStringLiteral("Note")},
                         {{"0.05", "88", "warm"}, {"0.10", "", "-"}, {"0.15", "-3", ""}});
    // An empty cell still gets its tab, so the last line ends with a tab before CR LF. The degree
    // sign is the single byte B0. The literal is split after \xB0 because the C that follows is a
    // hex digit and would be taken into the escape.
    EXPECT_EQ(DataLog_FileBytes(t, u'.'), QByteArray("Time [s]\tCoolant temp [\xB0" "C]\tNote\r\n"
                                                     "0.05\t88\twarm\r\n"
                                                     "0.10\t\t-\r\n"
                                                     "0.15\t-3\t\r\n"));
    // The numbers carry the writing computer's separator.
    EXPECT_EQ(DataLog_FileBytes(t, u',').split('\n').at(1), QByteArray("0,05\t88\twarm\r"));
    // A table without a header gives no bytes at all, not a lone line end. A header without rows
    // is different: it is written and comes back as Loaded, as a case of the next test shows.
    RunTable none;
    EXPECT_EQ(DataLog_FileBytes(none, u'.'), QByteArray());
}

// Writes a table with one separator, reads the bytes with the same or the other one, and compares
// header, shown texts and the kind of each cell. The separators are set apart because a file may
// be opened on a computer with other settings than the one that wrote it.
TEST(LogFileWrite, RunsComeBackFromTheirFileAsTheyWent) {
    RunTable full;
    full.SetHeader(LogRunSamples_Header());
    for (int32_t r = 0; r < 300; ++r) LogRunSamples_SetRow(full, full.AppendRow());
    const struct {
        const char* what;
        RunTable table;
        QChar writer;
        QChar reader;
    } cases[] = {
        {"a recorded run of 38 columns", full, u'.', u'.'},
        {"written with commas, read with points", full, u',', u'.'},
        {"written with points, read with commas", full, u'.', u','},
        {"texts, empty cells, short rows",
         TableOf({"Time [s]", "A", "B"}, {{"1.5", "n/a", ""}, {"2.0", "007", "-0.5"}, {"", "", "xy"}}), u'.', u'.'},
        {"captions with signs of the code page", TableOf({"Ign adv [\u00B0]", "\u20AC", "Air temp [\u00B0F]"}, {{"1", "2", "3"}}),
         u'.', u'.'},
        {"a header and no rows (a run saved before its first record)", TableOf({"Time [s]", "RPM"}, {}), u'.', u'.'},
        {"one column", TableOf({"RPM"}, {{"800"}, {"900"}}), u'.', u'.'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = DataLog_FileBytes(c.table, c.writer);
        const LogFileContent back = DataLog_ParseLogFile(bytes.constData(), bytes.size(), c.reader);
        ASSERT_EQ(back.outcome, Outcome::Loaded);
        EXPECT_FALSE(back.moreRows);
        EXPECT_EQ(back.table.Header(), c.table.Header());
        // Every number is read as the number it was (and shown with the
        // reading computer's separator); texts lose only their blanks.
        std::vector<QStringList> expected = Rows(c.table, c.reader);
        // The reader normalizes data cells, so the expectation goes through the same function.
        // Header captions are compared untouched.
        for (QStringList& row : expected)
            for (QString& cell : row) cell = DataLog_NormalizeDecimal(cell, c.reader);
        EXPECT_EQ(Rows(back.table, c.reader), expected);
        // Equal texts do not prove equal cells: a number that came back as text would look the
        // same in the grid, so the kind is compared on its own.
        for (int32_t r = 0; r < c.table.Rows(); ++r)
            for (int32_t col = 0; col < c.table.Cols(); ++col)
                EXPECT_EQ(back.table.IsNumber(r, col), c.table.IsNumber(r, col)) << r << "," << col;
        // And the file written again is the same file.
        if (c.writer == c.reader) {
            EXPECT_EQ(DataLog_FileBytes(back.table, c.writer), bytes);
        }
    }
}

// ---------------------------------------------------------------- reading

TEST(LogFileRead, WhatTheReaderMakesOfAFile) {
    const QStringList tr{"Time [s]", "RPM"};
    // In these cases the first line that is neither blank nor a comment is the header, and it sets
    // the width: of "0.15, 820, 95.5, 1, 2" under three captions the last two cells are dropped,
    // and "0.05" alone is filled up with empty cells. A line of tabs with one value is a row, not
    // a blank line. Captions keep their commas and blanks, data cells do not.
    const struct {
        const char* what;
        QByteArray bytes;
        Outcome outcome;
        QStringList header;
        std::vector<QStringList> rows;
    } cases[] = {
        {"CR LF", "Time [s]\tRPM\r\n0.05\t800\r\n0.10\t810\r\n", Outcome::Loaded, tr, {{"0.05", "800"}, {"0.10", "810"}}},
        {"LF only", "Time [s]\tRPM\n0.05\t800\n0.10\t810\n", Outcome::Loaded, tr, {{"0.05", "800"}, {"0.10", "810"}}},
        {"CR only", "Time [s]\tRPM\r0.05\t800\r0.10\t810\r", Outcome::Loaded, tr, {{"0.05", "800"}, {"0.10", "810"}}},
        {"mixed, and no end after the last line", "Time [s]\tRPM\n0.05\t800\r\n0.10\t810\r0.15\t820", Outcome::Loaded, tr,
         {{"0.05", "800"}, {"0.10", "810"}, {"0.15", "820"}}},
        {"comments and blank lines before the header and between rows",
         "; a log\r\n\r\n;\tmore\r\nTime [s]\tRPM\r\n\r\n;0.01\t1\r\n0.05\t800\n\n\r;x\r0.10\t810\r\n", Outcome::Loaded, tr,
         {{"0.05", "800"}, {"0.10", "810"}}},
        {"short and long lines", "Time [s]\tRPM\tMAP [kPa]\r\n0.05\r\n0.10\t810\r\n0.15\t820\t95.5\t1\t2\r\n\t\t1\r\n",
         Outcome::Loaded, {"Time [s]", "RPM", "MAP [kPa]"},
         {{"0.05", "", ""}, {"0.10", "810", ""}, {"0.15", "820", "95.5"}, {"", "", "1"}}},
        {"decimal commas, points and blanks", "A\tB\tC\tD\r\n12,5\t1 000.5\t 7 \t1,234.5\r\n", Outcome::Loaded,
         {"A", "B", "C", "D"}, {{"12.5", "1000.5", "7", "1.234.5"}}},
        {"the header taken as it stands", "Time, s\t A .b \t\tx\r\n1\t2\t3\t4\r\n", Outcome::Loaded,
         {"Time, s", " A .b ", "", "x"}, {{"1", "2", "3", "4"}}},
        {"texts", "A\tB\r\nn/a\t-\r\n", Outcome::Loaded, {"A", "B"}, {{"n/a", "-"}}},
        {"code-page bytes", "Ign adv [\xB0]\t\x80\r\n\xB0\t1\r\n", Outcome::Loaded, {"Ign adv [\u00B0]", "\u20AC"},
         {{"\u00B0", "1"}}},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBFIgn adv [\xC2\xB0]\tB\r\n\xC2\xB0\t1,5\r\n", Outcome::Loaded,
         {"Ign adv [\u00B0]", "B"}, {{"\u00B0", "1.5"}}},
        {"UTF-8 with marks at lines' starts and in a cell",
         "\xEF\xBB\xBF\xEF\xBB\xBF;d\r\n\xEF\xBB\xBF\xEF\xBB\xBF\r\n\xEF\xBB\xBF" "A\tB\r\n1\t\xEF\xBB\xBFx\r\n", Outcome::Loaded,
         {"A", "B"}, {{"1", QStringLiteral("\uFEFFx")}}},
        {"a header that the program saved with no rows", "Time [s]\tRPM\r\n", Outcome::Loaded, tr, {}},
        {"a header that is the last line", "Time [s]\tRPM", Outcome::Loaded, tr, {}},
        {"a header and a blank line", "Time [s]\tRPM\r\n\r\n", Outcome::Loaded, tr, {}},
        {"zero bytes", "", Outcome::Empty, {}, {}},
        {"comments and blank lines only", "; nothing\r\n\r\n\n\r;\r\n", Outcome::Empty, {}, {}},
        {"byte-order marks and blank lines only", "\xEF\xBB\xBF\n\n\xEF\xBB\xBF\n", Outcome::Empty, {}, {}},
        {"a zero byte", Raw("Time [s]\tRPM\r\n1\t\0\r\n"), Outcome::Failed, {}, {}},
        {"binary", Raw("\x7F" "ELF\x02\x01\x01\0\0\0"), Outcome::Failed, {}, {}},
    };
    for (const auto& c : cases) {
        // The first size hands over the whole file at once. Size 1 cuts between CR and LF and
        // inside the three bytes of a byte-order mark, so the reader must carry its state from one
        // Feed to the next; a CR LF split that way must not count as two line ends.
        for (qsizetype piece : {qsizetype{1} << 30, qsizetype{1}, qsizetype{2}, qsizetype{5}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const LogFileContent got = ParseInPieces(c.bytes, piece);
            EXPECT_EQ(got.outcome, c.outcome) << got.reason.toStdString();
            // A failed file leaves nothing behind: in the zero-byte case the header line was
            // complete before the bad byte came, yet the expected header is empty.
            EXPECT_EQ(got.table.Header(), c.header);
            EXPECT_EQ(Rows(got.table), c.rows);
            EXPECT_FALSE(got.moreRows);
            // A reason is there exactly when the outcome is Failed. A file without a header is
            // Empty, which is no failure and carries no text.
            EXPECT_EQ(got.reason.isEmpty(), c.outcome != Outcome::Failed);
        }
    }
}

TEST(LogFileRead, DataCellsGetTheReadingComputersSeparator) {
    // One cell has a point and one a comma, so whichever separator is set, at least one of them
    // has to be converted.
    const QByteArray bytes("A\tB\tC\r\n12.5\t3,25\t7\r\n");
    for (QChar sep : {QChar(u'.'), QChar(u',')}) {
        SCOPED_TRACE(QString(sep).toStdString());
        const LogFileContent got = DataLog_ParseLogFile(bytes.constData(), bytes.size(), sep);
        ASSERT_EQ(got.outcome, Outcome::Loaded);
        EXPECT_EQ(got.table.Text(0, 0, sep), QString(QStringLiteral("12") + sep + u'5'));
        // The value must not depend on the separator: "3,25" is 3.25 under both, and only the
        // shown text changes.
        EXPECT_EQ(got.table.Number(0, 1), 3.25);
        EXPECT_TRUE(got.table.IsNumber(0, 2));
    }
    // A separator that is no byte of the file still reads every number.
    const LogFileContent other = DataLog_ParseLogFile(bytes.constData(), bytes.size(), QChar(0x066B));
    EXPECT_EQ(other.table.Text(0, 1, QChar(0x066B)), QString(QStringLiteral("3") + QChar(0x066B) + QStringLiteral("25")));
    EXPECT_EQ(other.table.Number(0, 0), 12.5);
}

TEST(LogFileRead, AtMostAFullRunOfRowsAndTheRestSaid) {
    // The flag for more rows follows from a further data row, not from further bytes: comments and
    // blank lines after row 10,000 leave it false, while row 10,001 sets it.
    const struct {
        const char* what;
        QByteArray bytes;
        int32_t rows;
        bool more;
    } cases[] = {
        {"9,999 rows", NumberedRows(9999), 9999, false},
        {"10,000 rows", NumberedRows(10000), 10000, false},
        {"10,000 rows and comments after them", NumberedRows(10000) + "; end\r\n\r\n", 10000, false},
        {"10,001 rows", NumberedRows(10001), 10000, true},
        {"10,001 rows, LF only", NumberedRows(10001, "\n"), 10000, true},
        {"20,000 rows", NumberedRows(20000), 10000, true},
    };
    for (const auto& c : cases) {
        for (qsizetype piece : {qsizetype{1} << 30, qsizetype{4096}, qsizetype{7}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const LogFileContent got = ParseInPieces(c.bytes, piece);
            ASSERT_EQ(got.outcome, Outcome::Loaded);
            EXPECT_EQ(got.table.Rows(), c.rows);
            EXPECT_EQ(got.moreRows, c.more);
            // The last kept row must be line n = rows of the file, whose second cell is 2n: 20000
            // for a full run. This shows that the first 10,000 rows are kept and not the last
            // ones.
            EXPECT_EQ(got.table.Number(c.rows - 1, 1), c.rows * 2);
        }
    }
}

TEST(LogFileRead, TenMillionRowsStopAfterAFullRun) {
    // Fed as a file of 10 million rows would come, piece by piece: the
    // reader wants no more once the run is full.
    LogFileReader reader(u'.');
    const QByteArray header("Time [s]\tRPM\r\n");
    ASSERT_TRUE(reader.Feed(header.constData(), header.size()));
    QByteArray piece;
    // A piece is 1,000 whole rows of 12 bytes, so the number of accepted pieces gives the number
    // of rows directly.
    for (int i = 0; i < 1000; ++i) piece += "12.05\t3000\r\n";
    int64_t rowsFed = 0;
    while (rowsFed < 10'000'000 && reader.Feed(piece.constData(), piece.size())) rowsFed += 1000;
    // Ten pieces fill the run, and the eleventh shows that there is more. A refused piece is not
    // counted, so 10,000 is the usual result; the bound leaves room for one piece more.
    EXPECT_LE(rowsFed, 11000);
    const LogFileContent got = reader.Finish();
    EXPECT_EQ(got.table.Rows(), DATALOG_MAX_ROWS);
    EXPECT_TRUE(got.moreRows);
}

TEST(LogFileRead, WhatNoLogCanBeFailsWithItsReasonWithoutReadingOn) {
    // The first piece of the 100 MB line has exactly 1048576 characters, which is still allowed;
    // the second goes over, so two pieces are taken. The 100 copies share one buffer, as
    // QByteArray copies do, so the case needs little memory. 1,999 tabs make 2,000 columns. Line
    // numbers count from 1 and include comment lines.
    const struct {
        const char* what;
        std::vector<QByteArray> pieces;  // fed in this order
        size_t piecesTaken;               // the reader asks for no more after these
        const char* reason;
    } cases[] = {
        {"a 100 MB line", std::vector<QByteArray>(100, QByteArray(1 << 20, '7')), 2,
         "Line 1 is longer than 1048576 characters."},
        {"a long data line", {QByteArray("A\r\n1\r\n"), QByteArray((1 << 20) + 1, 'x') + "\r\n"}, 2,
         "Line 3 is longer than 1048576 characters."},
        {"a header of 2,000 columns", {QByteArray(1999, '\t') + "\r\n"}, 1, "The header has more than 1024 columns."},
        {"a zero byte in a comment", {Raw("; x\0y\r\nA\r\n")}, 1,
         "Line 1 holds a zero byte: the file is no text file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogFileReader reader(u'.');
        size_t taken = 0;
        for (const QByteArray& p : c.pieces) {
            // Counted before the call, so the piece that the reader refuses is included in the
            // number.
            ++taken;
            if (!reader.Feed(p.constData(), p.size())) break;
        }
        EXPECT_EQ(taken, c.piecesTaken);
        const LogFileContent got = reader.Finish();
        EXPECT_EQ(got.outcome, Outcome::Failed);
        EXPECT_EQ(got.reason, QString::fromLatin1(c.reason));
        // In the long data line case the header "A" had already been read, so this also checks
        // that the table is emptied on failure.
        EXPECT_EQ(got.table.Cols(), 0);
    }
    // 1,024 columns are still a log.
    const QByteArray wide = QByteArray(1023, '\t') + "\r\n" + QByteArray(1023, '\t') + "1\r\n";
    // 1,023 tabs separate 1,024 cells, exactly the limit. The row's only value stands behind the
    // last tab, at column index 1023.
    const LogFileContent got = DataLog_ParseLogFile(wide.constData(), wide.size(), u'.');
    ASSERT_EQ(got.outcome, Outcome::Loaded);
    EXPECT_EQ(got.table.Cols(), 1024);
    EXPECT_EQ(got.table.Text(0, 1023, u'.'), "1");
}

TEST(LogFileRead, RandomPiecesGiveWhatTheWholeFileGives) {
    QByteArray bytes("; header next\r\nTime [s]\tRPM\tNote\n");
    // The fixed seed gives the same line ends and the same cuts in each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    // "\n\r" is no line end of its own: LF ends the row and CR ends an empty line, which is
    // skipped. The count therefore stays at 500 rows whichever ends are drawn.
    const char* ends[] = {"\r\n", "\r", "\n", "\n\r"};
    for (int r = 0; r < 500; ++r)
        bytes += QByteArray::number(r) + ",5\t" + QByteArray::number(r * 3) + "\tx y" + ends[random() % 4];
    const LogFileContent whole = DataLog_ParseLogFile(bytes.constData(), bytes.size(), u'.');
    ASSERT_EQ(whole.table.Rows(), 500);
    for (int round = 0; round < 20; ++round) {
        LogFileReader reader(u'.');
        for (qsizetype at = 0; at < bytes.size();) {
            // From 1 to 40 bytes, cut to what is left, so a piece is never empty and the loop
            // comes to its end.
            const qsizetype n = std::min<qsizetype>(1 + random() % 40, bytes.size() - at);
            // The result can be ignored here because 500 rows are far below a full run and nothing
            // in the bytes makes the reader fail.
            reader.Feed(bytes.constData() + at, n);
            at += n;
        }
        const LogFileContent got = reader.Finish();
        EXPECT_EQ(got.table.Header(), whole.table.Header());
        EXPECT_EQ(Rows(got.table), Rows(whole.table));
    }
}

TEST(LogFileRead, AFileIsReadPieceByPieceWithItsProgress) {
    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // About 2.8 MB, of which the first 10,000 rows take about 113 kB. That leaves plenty of file
    // unread when the run is full, which the check on the last progress value relies on.
    const QByteArray bytes = NumberedRows(200000);  // beyond a full run: the reading stops early
    f.write(bytes);
    // Closing writes out what QFile still buffers. Without it the file on disk could be shorter
    // than `bytes`, and the total given to the callback would not match.
    f.close();
    std::vector<int64_t> seen;
    const LogFileContent got = DataLog_ReadLogFile(path, u'.', [&](int64_t done, int64_t total) {
        EXPECT_EQ(total, bytes.size());
        seen.push_back(done);
        // True lets the reading go on; the second call below returns false and must end as
        // Stopped, an outcome apart from Failed.
        return true;
    });
    EXPECT_EQ(got.outcome, Outcome::Loaded);
    EXPECT_TRUE(got.moreRows);
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.back(), bytes.size());  // no more was read than the run needed

    // The caller can stop it.
    const LogFileContent stopped = DataLog_ReadLogFile(path, u'.', [](int64_t, int64_t) { return false; });
    EXPECT_EQ(stopped.outcome, Outcome::Stopped);

    // Called without a callback, so progress is optional. Only the presence of a reason is
    // checked, not its wording.
    const LogFileContent missing = DataLog_ReadLogFile(dir.filePath("none.txt"), u'.');
    EXPECT_EQ(missing.outcome, Outcome::Failed);
    EXPECT_FALSE(missing.reason.isEmpty());
}

TEST(LogFileRead, NormalizeDecimal) {
    // Blanks go, and both point and comma become the given separator, with no notion of thousands:
    // "1 000.5" with a comma gives "1000,5", but "1,234.5" with a point gives "1.234.5", two
    // separators. Texts are treated alike, so " a b " becomes "ab".
    const struct {
        const char* in;
        QChar sep;
        const char* out;
    } cases[] = {
        {"12.5", u',', "12,5"}, {"1 000.5", u',', "1000,5"}, {"12,5", u'.', "12.5"},
        {"1,234.5", u'.', "1.234.5"}, {" a b ", u'.', "ab"}, {"", u'.', ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DataLog_NormalizeDecimal(QString::fromLatin1(c.in), c.sep), c.out) << c.in;
}

}  // namespace

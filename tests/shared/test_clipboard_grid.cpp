/*
 * Tests the way from clipboard text to a block of cells and back. One parsing function reports a
 * status along with the grid; the other returns just the grid and tells the user only about a
 * block that is too large. The text builder accepts either finished rows or a callback for each
 * cell, and its output is fed to the parser again to show that the two agree on the format.
 */
#include "shared/clipboard_grid.h"
#include "shared/numbers.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace {

using Rows = QList<QStringList>;

// A grid without rows turns into an empty list, which is what the refused cases expect.
QList<QStringList> blockOf(const PasteGrid& g) {
    QList<QStringList> rows;
    for (int32_t r = 0; r < g.rows; ++r) {
        QStringList row;
        for (int32_t c = 0; c < g.cols; ++c) row << g.Cell(r, c);
        rows << row;
    }
    return rows;
}

struct PasteCase {
    const char* name;
    const char* text;
    // Both limits are inclusive: a block of two rows and two columns fits 2 by 2, while the same
    // text with one row allowed is too large.
    int32_t maxRows, maxCols;
    PasteParseStatus status;
    Rows cells;  // "." stands for the locale's decimal separator
};

TEST(PasteGrid, ParsesClipboardTextInEitherLocale) {
    using S = PasteParseStatus;
    const Rows twoByTwo{{"1.5", "2"}, {"3", "4"}};
    // A short row is filled up only when it is the last one and has no line end: "1\t2\r\n3" gives
    // "3" and an empty cell, but the same text with a final CR LF is refused as ragged. Likewise a
    // blank line is an empty cell in a one-column block and an error between rows of two columns.
    const PasteCase cases[] = {
        {"CR LF", "1.5\t2\r\n3\t4\r\n", 16, 16, S::Ok, twoByTwo},
        {"LF", "1.5\t2\n3\t4\n", 16, 16, S::Ok, twoByTwo},
        {"LF CR", "1.5\t2\n\r3\t4\n\r", 16, 16, S::Ok, twoByTwo},
        {"CR", "1.5\t2\r3\t4\r", 16, 16, S::Ok, twoByTwo},
        {"no final line end", "1.5\t2\r\n3\t4", 16, 16, S::Ok, twoByTwo},
        {"comma", "1,5\t2\r\n3\t4\r\n", 16, 16, S::Ok, twoByTwo},
        {"blanks dropped", " 12 \r\n", 16, 16, S::Ok, {{"12"}}},
        {"negative", "-1.25\t-0,5\r\n", 16, 16, S::Ok, {{"-1.25", "-0.5"}}},
        {"empty middle cell", "1\t\t3\r\n", 16, 16, S::Ok, {{"1", "", "3"}}},
        {"short last row", "1\t2\r\n3", 16, 16, S::Ok, {{"1", "2"}, {"3", ""}}},
        {"no line end at all", "7\t8", 16, 16, S::Ok, {{"7", "8"}}},
        {"one column blank line", "1\r\n\r\n3\r\n", 16, 16, S::Ok, {{"1"}, {""}, {"3"}}},
        {"fits exactly", "1\t2\r\n3\t4\r\n", 2, 2, S::Ok, {{"1", "2"}, {"3", "4"}}},
        {"exponent", "1e3\r\n", 16, 16, S::Unreadable, {}},
        {"plus sign", "+5\r\n", 16, 16, S::Unreadable, {}},
        {"letters", "abc", 16, 16, S::Unreadable, {}},
        {"header row", "RPM\tLoad\r\n1\t2\r\n", 16, 16, S::Unreadable, {}},
        {"ragged rows", "1\t2\r\n3\r\n", 16, 16, S::Unreadable, {}},
        {"long last row", "1\t2\r\n3\t4\t5", 16, 16, S::Unreadable, {}},
        {"blank line between rows", "1\t2\r\n\r\n3\t4\r\n", 16, 16, S::Unreadable, {}},
        {"empty", "", 16, 16, S::Unreadable, {}},
        {"only line ends and blanks", " \r\n\r\n", 16, 16, S::Unreadable, {}},
        {"too many rows", "1\t2\r\n3\t4\r\n", 1, 16, S::TooLarge, {}},
        {"too many columns", "1\t2\t3\r\n", 1000, 2, S::TooLarge, {}},
    };
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        const QChar sep = Num_DecimalSeparator(locale);
        for (const PasteCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + locale.name().toStdString());
            const PasteParseResult r = PasteGrid_Parse(QString::fromLatin1(c.text), c.maxRows, c.maxCols, locale);
            EXPECT_EQ(r.status, c.status);
            Rows expected = c.cells;
            // Dot and comma are both read in either locale, and the cells come out with the
            // locale's own separator: "1.5" and "1,5" both become "1,5" in German.
            for (QStringList& row : expected)
                for (QString& cell : row) cell.replace('.', sep);
            EXPECT_EQ(blockOf(r.grid), expected);
            // Any status but Ok comes with an empty grid, so a caller that sees only the grid can
            // still tell that there is nothing to paste.
            EXPECT_EQ(r.grid.IsEmpty(), c.status != S::Ok);
        }
    }
}

TEST(PasteGrid, OnlyATooLargeBlockSpeaksToTheUser) {
    FakeServices fakes;
    // Two rows against a limit of one; the columns would fit.
    EXPECT_TRUE(Misc_ParsePasteGrid("1\t2\r\n3\t4\r\n", 1, 15).IsEmpty());
    ASSERT_EQ(fakes.prompter.Messages().size(), 1u);
    EXPECT_EQ(fakes.prompter.Messages()[0].text, QString("Area to be pasted is too large"));
    EXPECT_EQ(fakes.prompter.Messages()[0].title, QString("Brightmoor"));
    EXPECT_EQ(fakes.prompter.Messages()[0].buttons, MsgButtons::OKOnly);

    EXPECT_TRUE(Misc_ParsePasteGrid("1\t2\r\n3\r\n", 15, 15).IsEmpty());
    EXPECT_TRUE(Misc_ParsePasteGrid("x", 15, 15).IsEmpty());
    // The count is still one, so neither the ragged block nor the unreadable text brought up a
    // message.
    EXPECT_EQ(fakes.prompter.Messages().size(), 1u);

    const PasteGrid g = Misc_ParsePasteGrid("1\t2\r\n", 15, 15);
    EXPECT_EQ(g.Cell(0, 1), QString("2"));
    EXPECT_EQ(g.Cell(1, 0), QString());  // outside the block
    EXPECT_EQ(g.Cell(-1, 0), QString());
}

TEST(GridClipboardText, EveryRowEndsWithCrLfAndReadsBack) {
    // The empty last cell keeps its tab, giving "-3\t\r\n". Without that tab the row would have
    // one column and the block would read back as ragged.
    const QString text = Misc_GridClipboardText(Rows{{"1.5", "2"}, {"-3", ""}});
    EXPECT_EQ(text, QString("1.5\t2\r\n-3\t\r\n"));
    EXPECT_EQ(Misc_GridClipboardText(2, 2, [](int32_t r, int32_t c) { return r == 0 ? QString(c ? "2" : "1.5") : QString(c ? "" : "-3"); }),
              text);
    // With no rows the text is empty, whatever the column count and the callback would supply.
    EXPECT_EQ(Misc_GridClipboardText(0, 3, [](int32_t, int32_t) { return QString("x"); }), QString());
    // The dot locale matters here, since the comma locale would return "1,5" and the comparison
    // with the original rows would fail.
    const PasteParseResult back = PasteGrid_Parse(text, 16, 16, QLocale::c());
    EXPECT_EQ(blockOf(back.grid), (Rows{{"1.5", "2"}, {"-3", ""}}));
}

}  // namespace

// The compact run table: numbers shown exactly as the number formatter shows
// them, other texts kept as they were set, rows removed with their texts,
// grid text of blocks.

#include "datalog/run_table.h"
#include "shared/numbers.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Builds the mask the formatter takes for a number of decimals: 2 gives "0.00". Zero is handled
// apart because the general form would leave a bare separator, "0.".
QString maskOf(int decimals) { return decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, u'0'); }

// The header comes first so that the appended rows have their columns; every cell stays empty
// until a test sets it.
RunTable tableOf(const QStringList& header, int rows) {
    RunTable t;
    t.SetHeader(header);
    for (int r = 0; r < rows; ++r) t.AppendRow();
    return t;
}

}  // namespace

// A stored number reads back as the text Num_Format (doubles) or
// Num_FormatSingle (singles) gives it, with either decimal separator:
// the halves, the values just beside them and random values alike.
TEST(RunTable, NumbersShowAsTheFormatterShowsThem) {
    const QLocale comma(QLocale::German, QLocale::Germany);
    // The seed is fixed so that a failing value turns up again on the next run.
    std::mt19937_64 rng(26);
    // These are exponents of ten, so the random values spread evenly over the decades from 1e-6 to
    // 1e6 instead of crowding near the top.
    std::uniform_real_distribution<double> magnitude(-6, 6);
    std::vector<double> values{0,       0.5,      1.5,     2.5,    -0.5,    -2.5,      95.25,  0.125,   1.005,
                               2.675,   -0.004,   -0.005,  0.015,  1e-9,    -1e-9,     9.995,  99.995,  123456.785,
                               67.10886, 16777215, -18.4,   1e15,   -1e15,   4.99e16,   1e17,   1e300,   -0.0,
                               0.045,   0.055,    14.7,    3.14159, 1999.5,  -1999.5,   7e-5,   0.00049, 0.0005};
    for (int i = 0; i < 1500; ++i) {
        const double v = std::pow(10.0, magnitude(rng)) * ((rng() & 1) ? 1 : -1);
        values.push_back(v);
        // A value just beside a half of its last shown digit.
        values.push_back((std::floor(v * 100) + 0.5) / 100);
        // The neighbour of a tie on the side of zero: 3.27 gives (32 + 0.5) / 10 = 3.25, then the
        // next double below it. Rounding that first multiplies by 10 can land on the half itself
        // and go the wrong way.
        values.push_back(std::nextafter((std::floor(v * 10) + 0.5) / 10, 0.0));
    }
    RunTable t = tableOf({QStringLiteral("v")}, 1);
    for (const double v : values) {
        for (int d = 0; d <= 4; ++d) {
            t.SetNumber(0, 0, v, d);
            // The expected text comes from the formatter itself, so the table is held to its
            // rounding, whatever that is. ASSERT stops at the first mismatch, as 4536 values at
            // five settings each could flood the output.
            ASSERT_EQ(t.Text(0, 0, u'.'), Num_Format(v, maskOf(d), QLocale::c())) << v << " with " << d;
            ASSERT_EQ(t.Text(0, 0, u','), Num_Format(v, maskOf(d), comma)) << v << " with " << d;
            const float f = static_cast<float>(v);
            // The same cell now holds a single, which must match Num_FormatSingle instead of
            // Num_Format.
            t.SetNumber(0, 0, f, d, 7);
            ASSERT_EQ(t.Text(0, 0, u'.'), Num_FormatSingle(f, maskOf(d), QLocale::c())) << f << " with " << d;
        }
    }
}

TEST(RunTable, WholeNumbersAndValuesBeyondACellsRange) {
    RunTable t = tableOf({QStringLiteral("a"), QStringLiteral("b")}, 1);
    // The extremes show that whole numbers do not pass through a double: above 2^53 a double skips
    // whole numbers, and INT64_MAX would come back ending in 808.
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {{0, "0"}, {-1, "-1"}, {2000, "2000"}, {16777215, "16777215"},
                 {INT64_MAX, "9223372036854775807"}, {INT64_MIN, "-9223372036854775808"}};
    for (const auto& c : cases) {
        t.SetInteger(0, 1, c.value);
        EXPECT_EQ(t.Text(0, 1, u'.'), QLatin1String(c.text));
    }
    // Not finite: the formatter's text.
    t.SetNumber(0, 0, std::nan(""), 2);
    EXPECT_EQ(t.Text(0, 0, u'.'), QStringLiteral("-"));
    // A cell set through SetNumber may still hold no number, so callers have to test the result
    // before using it.
    EXPECT_FALSE(t.Number(0, 0));
    t.SetNumber(0, 0, 2.5e300, 0);
    EXPECT_EQ(t.Text(0, 0, u'.'), Num_Format(2.5e300, QStringLiteral("0"), QLocale::c()));
}

// Any text reads back as it was set; texts that are numbers as the table
// writes them are held as numbers, all others as text.
TEST(RunTable, TextsReadBackAsTheyWereSet) {
    // A text counts as a number only if it can be written back unchanged: "007" would return as
    // "7" and "-0" would lose its sign. The limits are 17 digits, with 18 staying text, and 18
    // decimals, with 19 staying text.
    const struct {
        const char* text;
        char separator;
        bool number;
        double value;
    } cases[] = {
        {"12.50", '.', true, 12.5},     {"0", '.', true, 0},          {"-3", '.', true, -3},
        {"-0.25", '.', true, -0.25},    {"12,5", ',', true, 12.5},    {"12,5", '.', false, 0},
        {"12.5", ',', false, 0},        {"007", '.', false, 0},       {"-0", '.', false, 0},
        {"-0.00", '.', false, 0},       {"+4", '.', false, 0},        {"12.", '.', false, 0},
        {".5", '.', false, 0},          {"1e5", '.', false, 0},       {"n/a", '.', false, 0},
        {" 7", '.', false, 0},          {"1\t2", '.', false, 0},      {"0.000000000000000001", '.', true, 1e-18},
        {"12345678901234567", '.', true, 12345678901234567.0},        {"123456789012345678", '.', false, 0},
        {"0.0000000000000000001", '.', false, 0},                     {"-", '.', false, 0},
    };
    RunTable t = tableOf({QStringLiteral("x")}, 1);
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        t.SetText(0, 0, text, QChar::fromLatin1(c.separator));
        EXPECT_EQ(t.Text(0, 0, QChar::fromLatin1(c.separator)), text) << c.text;
        EXPECT_EQ(t.IsNumber(0, 0), c.number) << c.text;
        if (c.number) {
            ASSERT_TRUE(t.Number(0, 0)) << c.text;
            // The 17-digit case has no exact double, yet its text above comes back digit for
            // digit, so the text cannot be made from this value.
            EXPECT_DOUBLE_EQ(*t.Number(0, 0), c.value) << c.text;
        }
        EXPECT_FALSE(t.IsEmpty(0, 0));
    }
    t.SetText(0, 0, QString(), u'.');
    EXPECT_TRUE(t.IsEmpty(0, 0));
    EXPECT_EQ(t.Text(0, 0, u'.'), QString());
    // A number set over a text replaces it.
    t.SetText(0, 0, QStringLiteral("abc"), u'.');
    t.SetNumber(0, 0, 1.25, 2);
    EXPECT_EQ(t.Text(0, 0, u'.'), QStringLiteral("1.25"));
}

TEST(RunTable, CellsOutsideTheTableAreNeitherReadNorWritten) {
    RunTable t = tableOf({QStringLiteral("a")}, 1);
    t.SetNumber(1, 0, 5, 0);
    t.SetText(0, 1, QStringLiteral("x"), u'.');
    t.SetInteger(-1, 0, 5);
    // Writing past the edge must not grow the table either.
    EXPECT_EQ(t.Rows(), 1);
    EXPECT_EQ(t.Cols(), 1);
    EXPECT_TRUE(t.IsEmpty(0, 0));
    EXPECT_EQ(t.Text(5, 5, u'.'), QString());
    EXPECT_FALSE(t.Number(-1, 0));
}

TEST(RunTable, ColumnsFollowTheHeaderAndRowsKeepTheirCells) {
    RunTable t;
    // Grid rows count the header as one row, but only once there is a header.
    EXPECT_EQ(t.GridRows(), 0);
    t.SetHeader({QStringLiteral("Time [s]"), QStringLiteral("RPM")});
    EXPECT_EQ(t.GridRows(), 1);
    t.AppendRow();
    t.SetNumber(0, 0, 0.1, 2);
    t.SetInteger(0, 1, 900);
    // A changed header keeps the cells by column position: the new third column starts empty, and
    // a shorter header drops the columns on the right.
    t.SetHeader({QStringLiteral("Time [s]"), QStringLiteral("RPM"), QStringLiteral("A/F ratio")});
    EXPECT_EQ(t.Text(0, 1, u'.'), QStringLiteral("900"));
    EXPECT_TRUE(t.IsEmpty(0, 2));
    t.SetHeader({QStringLiteral("Time [s]")});
    EXPECT_EQ(t.Cols(), 1);
    EXPECT_EQ(t.Text(0, 0, u'.'), QStringLiteral("0.10"));
    t.Clear();
    EXPECT_EQ(t.Rows(), 0);
    EXPECT_EQ(t.GridRows(), 0);
}

// Removing rows moves the rows below up, their texts with them.
TEST(RunTable, RemovingRowsMovesTheTextsBelowUp) {
    RunTable t = tableOf({QStringLiteral("a"), QStringLiteral("b")}, 6);
    for (int r = 0; r < 6; ++r) {
        t.SetInteger(r, 0, r);
        t.SetText(r, 1, QStringLiteral("t%1").arg(r), u'.');
    }
    // Takes out rows 1 and 2, so old row 3 becomes row 1.
    t.RemoveRows(1, 2);
    ASSERT_EQ(t.Rows(), 4);
    const char* expected[] = {"0\tt0", "3\tt3", "4\tt4", "5\tt5"};
    for (int r = 0; r < 4; ++r) {
        QString line;
        // Grid row 0 is the header, hence r + 1. The call appends, so each pass needs a fresh
        // line, and it adds no line end.
        t.AppendGridRow(line, r + 1, 0, 1, u'.');
        EXPECT_EQ(line, QLatin1String(expected[r]));
    }
    // Out of range parts are ignored.
    t.RemoveRows(3, 10);
    t.RemoveRows(-5, 1);
    t.RemoveRows(9, 1);
    EXPECT_EQ(t.Rows(), 3);

    // The rows whose cell shows a text, adjacent ones included.
    RunTable z = tableOf({QStringLiteral("Inj PW [ms]"), QStringLiteral("n")}, 7);
    // The match is on the shown text, not the value: 0.001 shows as 0.00 and goes too, leaving
    // only row 2.
    const double pw[] = {0, 0, 1.5, 0, 0.001, 0, 0};
    for (int r = 0; r < 7; ++r) {
        z.SetNumber(r, 0, pw[r], 2);
        z.SetText(r, 1, QStringLiteral("r%1").arg(r), u'.');
    }
    z.SetText(3, 0, QStringLiteral("0,00"), u'.');  // a loaded comma text
    EXPECT_EQ(z.RemoveRowsWithText(0, {QStringLiteral("0.00"), QStringLiteral("0,00")}), 6);
    ASSERT_EQ(z.Rows(), 1);
    EXPECT_EQ(z.Text(0, 1, u'.'), QStringLiteral("r2"));
}

TEST(RunTable, GridTextOfBlocks) {
    RunTable t = tableOf({QStringLiteral("Time [s]"), QStringLiteral("RPM"), QStringLiteral("Note")}, 3);
    for (int r = 0; r < 3; ++r) {
        t.SetNumber(r, 0, 0.1 * r, 2);
        t.SetInteger(r, 1, 800 + r);
    }
    t.SetText(1, 2, QStringLiteral("x"), u'.');
    const QChar dot(u'.');
    EXPECT_EQ(t.AllText(dot), QStringLiteral("Time [s]\tRPM\tNote\r\n0.00\t800\t\r\n0.10\t801\tx\r\n0.20\t802\t\r\n"));
    // A block is first row, first column, last row, last column, both ends included and counted
    // with the header as row 0; this one is data rows 1 and 2.
    EXPECT_EQ(t.GridText({2, 1, 3, 2}, dot), QStringLiteral("801\tx\r\n802\t\r\n"));
    EXPECT_EQ(t.GridText({0, 0, 0, 0}, dot), QStringLiteral("Time [s]\r\n"));
    EXPECT_EQ(t.GridText({3, 0, 3, 0}, u','), QStringLiteral("0,20\r\n"));
    // Parts outside the table are left out; nothing inside gives "".
    EXPECT_EQ(t.GridText({3, 2, 9, 9}, dot), QStringLiteral("\r\n"));
    EXPECT_EQ(t.GridText({5, 0, 9, 2}, dot), QString());
    RunTable headerOnly = tableOf({QStringLiteral("Time [s]"), QStringLiteral("RPM")}, 0);
    EXPECT_EQ(headerOnly.AllText(dot), QStringLiteral("Time [s]\tRPM\r\n"));
    EXPECT_EQ(RunTable().AllText(dot), QString());
}

// The aux-input settings: records in the settings store, escaping, conversion
// laws and the filters sent to the box.

#include "aux_fixture.h"
#include "shared/numbers.h"

#include <QLocale>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The (channel, coefficient) pairs of the filter commands the box received.
std::vector<std::pair<int, int>> filtersSent(const SimulatedBox& box) {
    // Walks the journal in the order the box received the requests, so a comparison also checks
    // the order of sending. A filter command is exactly three bytes: 'f', channel, coefficient.
    // Cut-off requests are left out. The casts to uint8_t keep a byte above 127 from turning
    // negative where char is signed.
    std::vector<std::pair<int, int>> out;
    for (const BoxRequest& r : box.Journal())
        if (r.complete && r.bytes.size() == 3 && r.bytes.at(0) == 'f')
            out.emplace_back(static_cast<uint8_t>(r.bytes.at(1)), static_cast<uint8_t>(r.bytes.at(2)));
    return out;
}

using AuxInputsTest = AuxInputsBench;

// An escape is '%' and the four hexadecimal digits of one UTF-16 unit. The separators ';' and '=',
// the '%' itself, control characters and anything beyond ASCII are escaped; spaces, '|' and '~'
// stay as they are. Thus "a;b" becomes "a%003Bb" and cannot be taken for the end of a field.
TEST(AuxInputsEscaping, EscapesAndUnescapesByCharacterCode) {
    struct Case {
        QString plain, escaped;
    };
    const Case cases[] = {
        {"a;b=c%", "a%003Bb%003Dc%0025"},
        {"Oil temp", "Oil temp"},
        {QString::fromUtf8("\u00B0C"), "%00B0C"},
        {QString("tab\there\r\n"), "tab%0009here%000D%000A"},
        {QString::fromUtf8("\u20AC|~"), "%20AC|~"},
        {QString(QChar(0x7F)), "%007F"},
        {QString::fromUtf8("\U0001F600"), "%D83D%DE00"},  // each half of the pair on its own
        {"", ""},
    };
    // Both directions are checked on the same row, so the two functions have to be exact inverses
    // of each other.
    for (const Case& c : cases) {
        EXPECT_EQ(AuxInputs_Escape(c.plain), c.escaped) << c.plain.toStdString();
        EXPECT_EQ(AuxInputs_Unescape(c.escaped), c.plain) << c.escaped.toStdString();
    }
    // Texts that escaping does not produce, such as a record edited by hand. They are only read,
    // since escaping the result would not give the same text back.
    struct Odd {
        const char* text;
        QString plain;
    };
    // A '%' takes the next four characters with it, or what is left of them, whether they form a
    // number or not. In "%%0041" the first '%' takes "%004" and turns into a space, which leaves
    // just the "1". In "%+12Fz" the sign spoils the number, although a general number parser might
    // accept it.
    const Odd odd[] = {
        {"%00ZZx", " x"},            // no hexadecimal number: a space, and the scan goes on after it
        {"%00b0", QString::fromUtf8("\u00B0")},  // lower-case digits read as well
        {"ab%12", "ab "},            // cut short at the end
        {"%", " "},
        {"%+12Fz", " z"},
        {"100%", "100 "},
        {"%%0041", " 1"},
    };
    for (const Odd& o : odd) EXPECT_EQ(AuxInputs_Unescape(o.text), o.plain) << o.text;
}

TEST(AuxInputsEscaping, FindsFieldsByExactKey) {
    struct Case {
        const char* record;
        const char* key;
        const char* def;
        QString value;
    };
    const Case cases[] = {
        {"Name=Boost;Unit=bar", "Name", "x", "Boost"},
        {"Name=Boost;Unit=bar", "Unit", "x", "bar"},               // runs to the end
        {"XName=a;Name=b", "Name", "x", "b"},                      // only whole keys
        {"Unit=bar;Name=", "Name", "x", ""},                       // present but empty
        {"Name=Boost", "name", "%0041", "%0041"},                  // case-sensitive; default unchanged
        {"", "Name", "d", "d"},
        {"Name=a%003Bb;Dec=2", "Name", "", "a;b"},
        {"Dec=2;Dec=3", "Dec", "", "2"},                           // the first one counts
    };
    // A value found in the record is unescaped, but the default is handed back as given: "a%003Bb"
    // in a record reads as "a;b", while the default "%0041" does not become "A".
    for (const Case& c : cases) EXPECT_EQ(AuxInputs_GetField(c.record, c.key, c.def), c.value) << c.record;
}

TEST_F(AuxInputsTest, ReadsARecordAndSendsItsFilter) {
    // The decimal point may come first, as in ".5", and the two law lists are paired by position:
    // .5 with -40, 4.5 with 150.
    store(2, "Name=Oil%0020temp;Enabled=1;Unit=%00B0C;Dec=1;Filter=2;LawIn=.5|4.5;LawOut=-40|150");
    AuxInputs_Load();
    EXPECT_EQ(AuxInputs_GetName(2), QString("Oil temp"));
    EXPECT_TRUE(AuxInputs_IsEnabled(2));
    EXPECT_EQ(AuxInputs_GetUnit(2), QString::fromUtf8("\u00B0C"));
    EXPECT_EQ(AuxInputs_GetDecimals(2), 1);
    EXPECT_EQ(AuxInputs_GetFilter(2), 2);
    EXPECT_EQ(lawOf(2), (Law{{0.5, -40}, {4.5, 150}}));
    EXPECT_FALSE(AuxInputs_IsLawUndefined(2));
    EXPECT_EQ(AuxInputs_GetCaption(2), QString("Oil temp (aux 2)"));
    // Input n sits on channel n + 1, so input 2's coefficient is looked up on channel 3.
    EXPECT_EQ(box.ChannelFilter(3), 2);
    // Every input's filter goes to the box, input 5's on channel 0.
    EXPECT_EQ(filtersSent(box), (std::vector<std::pair<int, int>>{{2, 0}, {3, 2}, {4, 0}, {5, 0}, {0, 0}}));

    // Raw 0.5 V and 4.5 V are the law's ends; 2.5 V lies half way.
    EXPECT_DOUBLE_EQ(AuxInputs_Convert(2, 6553), -40);  // 0.5 V is raw 6553.6
    // Raw 65536 stands for 5 V, so 32768 is 2.5 V, and -40 + 190 * (2.5 - 0.5) / 4 = 55.
    EXPECT_DOUBLE_EQ(AuxInputs_Convert(2, 32768), 55);
    // Raw 65535 is just under 5 V, beyond the last point at 4.5 V. The law is held at its end
    // value and not extended along the slope, which would give more than 150.
    EXPECT_DOUBLE_EQ(AuxInputs_Convert(2, 65535), 150);
    EXPECT_EQ(AuxInputs_FormatValueWithUnit(2, 32768), QString::fromUtf8("55.0 \u00B0C"));
}

TEST_F(AuxInputsTest, InputsWithoutARecord) {
    AuxInputs_Load();
    for (int16_t i = 1; i <= 4; ++i) {
        EXPECT_FALSE(AuxInputs_IsEnabled(i));
        EXPECT_EQ(AuxInputs_GetName(i), QString());
        EXPECT_EQ(AuxInputs_GetDecimals(i), 0);
        EXPECT_EQ(AuxInputs_GetFilter(i), 0);
        // A law is not left empty: without a record it holds the single placeholder point (0, 0),
        // and a separate flag tells that from a real point. Converting through it gives 0 for
        // whatever raw value, here 40000.
        EXPECT_TRUE(AuxInputs_IsLawUndefined(i));
        EXPECT_EQ(lawOf(i), (Law{{0, 0}}));
        EXPECT_EQ(AuxInputs_FormatValueWithUnit(i, 40000), QString("0"));
    }
    // The wide-band input converts 0 V to 9 and 5 V to 19.
    EXPECT_FALSE(AuxInputs_IsLawUndefined(5));
    EXPECT_EQ(lawOf(5), (Law{{0, 9}, {5, 19}}));
    EXPECT_DOUBLE_EQ(AuxInputs_Convert(5, 32768), 14.0);
    // The largest 16-bit raw value falls one step short of 5 V: 9 + 10 * 65535 / 65536 = 18.99985.
    // With two decimals it is rounded to 19.00 below.
    EXPECT_NEAR(AuxInputs_Convert(5, 65535), 18.99985, 1e-5);
    AuxInputs_SetDecimals(5, 2);
    EXPECT_EQ(AuxInputs_FormatValue(5, 65535), QString("19.00"));
    // The default locale belongs to the whole process, so it has to be put back after the check,
    // or later tests would format their numbers with a comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(AuxInputs_FormatValue(5, 65535), QString("19,00"));  // the user's decimal separator
    QLocale::setDefault(QLocale::c());

    EXPECT_FLOAT_EQ(Misc_AFRFromWideband(32768), 14.0f);
    // The ratio is 14.7 divided by the air-fuel ratio from input 5's law: at 2.5 V that is 14.7 /
    // 14 = 1.05.
    EXPECT_DOUBLE_EQ(Misc_EquivalenceRatioFromWideband(32768), 1.05);
    EXPECT_DOUBLE_EQ(Misc_EquivalenceRatioFromWideband(0), 14.7 / 9);
}

TEST_F(AuxInputsTest, AnAirFuelRatioOfZeroGivesNoEquivalenceRatio) {
    // This law passes through zero, which the default law from 9 to 19 does not, so the division
    // by the air-fuel ratio has to be guarded.
    store(5, "LawIn=0|5;LawOut=0|20");
    AuxInputs_Load();
    EXPECT_EQ(Misc_AFRFromWideband(0), 0.0f);
    // The answer is NaN and not the infinity a plain division would give, and the number formatter
    // shows it as a dash.
    EXPECT_TRUE(std::isnan(Misc_EquivalenceRatioFromWideband(0)));
    EXPECT_EQ(Num_Format(Misc_EquivalenceRatioFromWideband(0), "0.00"), QString("-"));
    // Raw 65536 is exactly 5 V, the last point of the law, so the ratio is 14.7 / 20.
    EXPECT_DOUBLE_EQ(Misc_EquivalenceRatioFromWideband(65536), 14.7 / 20);
}

TEST_F(AuxInputsTest, SavesRecordsThatReadBackTheSame) {
    struct Input {
        int16_t number;
        QString name, unit;
        bool enabled;
        int16_t dec, filter;
        Law law;
    };
    // The names and units hold the record's own separators, a tab, characters beyond ASCII and
    // nothing but blanks. The laws hold a single point, a negative output and outputs small or
    // large enough to be written with an exponent.
    const Input inputs[] = {
        {1, "a;b=c%", "k=Pa;", true, 2, 3, {{0, -0.25}, {0.5, 1e-5}, {4.5, 123456.789}}},
        {2, QString::fromUtf8("T\u00E9mp\t\u20AC"), QString::fromUtf8("\u00B0C"), false, 10, 5, {{1.25, 7}}},
        {3, "   ", "", true, 0, 0, {{0, 0}, {5, 1e20}}},
        {4, "100% duty", "%", true, 1, 1, {{0.1, 0.2}, {0.3, 0.30000000000001}}},
    };
    for (const Input& in : inputs) {
        AuxInputs_SetName(in.number, in.name);
        AuxInputs_SetUnit(in.number, in.unit);
        AuxInputs_SetEnabled(in.number, in.enabled);
        AuxInputs_SetDecimals(in.number, in.dec);
        AuxInputs_SetFilter(in.number, in.filter);
        // Deleting the only row leaves the undefined placeholder, which the first insertion
        // replaces. The law then holds just the points of the table.
        AuxInputs_DeleteLawRow(in.number, 0);
        for (const auto& p : in.law) AuxInputs_InsertLawRow(in.number, p.first, p.second);
    }
    AuxInputs_Save();
    // Numbers are written without the zero before the decimal point, with a capital E and at least
    // two exponent digits, and '|' between points. A '|' needs no escape in a name, because it
    // separates only within the law fields.
    EXPECT_EQ(stored(1), QString("Name=a%003Bb%003Dc%0025;Enabled=1;Unit=k%003DPa%003B;Dec=2;Filter=3;"
                                 "LawIn=0|.5|4.5;LawOut=-.25|1E-05|123456.789"));
    EXPECT_EQ(stored(2), QString("Name=T%00E9mp%0009%20AC;Enabled=0;Unit=%00B0C;Dec=10;Filter=5;LawIn=1.25;LawOut=7"));
    EXPECT_EQ(stored(3), QString("Name=   ;Enabled=1;Unit=;Dec=0;Filter=0;LawIn=0|5;LawOut=0|1E+20"));
    // Input 5 without changes: its default law.
    EXPECT_EQ(stored(5), QString("Name=;Enabled=0;Unit=;Dec=0;Filter=0;LawIn=0|5;LawOut=9|19"));

    // Clears the values in memory, so that what is read below can only come from the settings
    // store.
    AuxInputs_ResetState();
    AuxInputs_Load();
    for (const Input& in : inputs) {
        SCOPED_TRACE(in.number);
        EXPECT_EQ(AuxInputs_GetName(in.number), in.name);
        EXPECT_EQ(AuxInputs_GetUnit(in.number), in.unit);
        EXPECT_EQ(AuxInputs_IsEnabled(in.number), in.enabled);
        EXPECT_EQ(AuxInputs_GetDecimals(in.number), in.dec);
        EXPECT_EQ(AuxInputs_GetFilter(in.number), in.filter);
        // The points are compared as exact doubles, so a value that lost its last digits on the
        // way through the text would fail here.
        EXPECT_EQ(lawOf(in.number), in.law);
    }
}

// Points 15 significant digits cannot tell apart stay apart: the law keeps
// its size and every output. Records written with 15 digits still read.
TEST_F(AuxInputsTest, LawPointsThatDifferBeyondFifteenDigitsSurviveASaveAndReload) {
    // The next double after 1 is about 1.0000000000000002. With 15 digits both would be written as
    // 1, and on loading two points at equal volts become one, so the law would lose a row.
    const double nextToOne = std::nextafter(1.0, 2.0);
    const Law law{{0.1, 1.0 / 3}, {1.0, 10}, {nextToOne, 20}, {2.5, 0.1 + 0.2}};
    AuxInputs_DeleteLawRow(2, 0);
    for (const auto& p : law) AuxInputs_InsertLawRow(2, p.first, p.second);
    ASSERT_EQ(lawOf(2), law);
    AuxInputs_Save();
    // Each number takes as many digits as it needs to read back exactly: .1 needs one, a third
    // needs 16, and 0.1 + 0.2 needs 17. Only the end of the record is compared, as the fields
    // before it do not matter here.
    EXPECT_TRUE(stored(2).endsWith(";LawIn=.1|1|1.0000000000000002|2.5;LawOut=.3333333333333333|10|20|.30000000000000004"))
        << stored(2).toStdString();
    AuxInputs_ResetState();
    AuxInputs_Load();
    EXPECT_EQ(lawOf(2), law);

    store(3, "Name=Old;Enabled=1;Unit=;Dec=2;Filter=0;LawIn=.333333333333333|1.00000000000000;LawOut=-.25|1E-05");
    AuxInputs_Load();
    EXPECT_EQ(lawOf(3), (Law{{0.333333333333333, -0.25}, {1, 1e-5}}));
}

// The record has no field for the undefined flag. The placeholder is written like a real point at
// (0, 0), and that is what it is after loading.
TEST_F(AuxInputsTest, AnUndefinedLawIsStoredAsOneDefinedPoint) {
    EXPECT_TRUE(AuxInputs_IsLawUndefined(1));
    AuxInputs_Save();
    EXPECT_TRUE(stored(1).endsWith(";LawIn=0;LawOut=0"));
    AuxInputs_Load();
    EXPECT_FALSE(AuxInputs_IsLawUndefined(1));
    // The point now joins (0, 0), where before the save it would have replaced the placeholder.
    AuxInputs_InsertLawRow(1, 1, 10);
    EXPECT_EQ(lawOf(1), (Law{{0, 0}, {1, 10}}));
}

TEST_F(AuxInputsTest, InsertingAndDeletingLawPointsKeepsTheLawSorted) {
    struct Step {
        enum { Insert, Delete } op;
        double volts, value;  // Delete: volts is the row
        Law after;
        bool undefined;
    };
    // The steps build on one another, starting from input 5's default law (0, 9), (5, 19). The law
    // expected after one step is the start of the next, so a step cannot be moved or taken out
    // alone.
    const std::vector<Step> steps = {
        {Step::Insert, 2.5, 14, {{0, 9}, {2.5, 14}, {5, 19}}, false},
        {Step::Insert, 5, 20, {{0, 9}, {2.5, 14}, {5, 20}}, false},  // equal volts: new output
        {Step::Insert, -1, 3, {{-1, 3}, {0, 9}, {2.5, 14}, {5, 20}}, false},
        {Step::Insert, 6, 21, {{-1, 3}, {0, 9}, {2.5, 14}, {5, 20}, {6, 21}}, false},
        {Step::Insert, 1, 10, {{-1, 3}, {0, 9}, {1, 10}, {2.5, 14}, {5, 20}, {6, 21}}, false},
        {Step::Delete, 6, 0, {{-1, 3}, {0, 9}, {1, 10}, {2.5, 14}, {5, 20}, {6, 21}}, false},  // beyond: ignored
        {Step::Delete, -1, 0, {{-1, 3}, {0, 9}, {1, 10}, {2.5, 14}, {5, 20}, {6, 21}}, false},
        {Step::Delete, 0, 0, {{0, 9}, {1, 10}, {2.5, 14}, {5, 20}, {6, 21}}, false},
        {Step::Delete, 4, 0, {{0, 9}, {1, 10}, {2.5, 14}, {5, 20}}, false},
        {Step::Delete, 1, 0, {{0, 9}, {2.5, 14}, {5, 20}}, false},
        {Step::Delete, 0, 0, {{2.5, 14}, {5, 20}}, false},
        {Step::Delete, 0, 0, {{5, 20}}, false},
        {Step::Delete, 0, 0, {{0, 0}}, true},   // the only row: the undefined placeholder
        {Step::Insert, 3, 7, {{3, 7}}, false},  // replaces the placeholder
        {Step::Insert, std::numeric_limits<double>::quiet_NaN(), 1, {{3, 7}}, false},  // ignored
        {Step::Insert, 1, std::numeric_limits<double>::infinity(), {{3, 7}}, false},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.op == Step::Insert) {
            AuxInputs_InsertLawRow(5, s.volts, s.value);
        } else {
            // For a deletion the volts field carries a whole row number, so the cast loses
            // nothing; -1 and 6 are there to be out of range.
            AuxInputs_DeleteLawRow(5, static_cast<int32_t>(s.volts));
        }
        EXPECT_EQ(lawOf(5), s.after) << "step " << i;
        EXPECT_EQ(AuxInputs_IsLawUndefined(5), s.undefined) << "step " << i;
    }
    // The raw points follow the volts: 3 V is raw 39321.6.
    EXPECT_DOUBLE_EQ(AuxInputs_Convert(5, 0), 7);
    // A law with one point is constant. Raw 0 lies below the point and 65535 above it, and both
    // give its output of 7.
    EXPECT_DOUBLE_EQ(AuxInputs_Convert(5, 65535), 7);
}

TEST_F(AuxInputsTest, SettingOnePointKeepsTheOrder) {
    AuxInputs_InsertLawRow(5, 2.5, 14);  // (0, 9), (2.5, 14), (5, 19)
    EXPECT_TRUE(AuxInputs_SetLawIn(5, 1, 1.25));
    // Shows that the raw position moved along with the volts. Had it stayed at 2.5 V, raw 16384
    // would lie half way between 9 and 14 and give 11.5.
    EXPECT_DOUBLE_EQ(AuxInputs_Convert(5, 16384), 14);  // 1.25 V: the raw point follows
    // Equal volts are refused here, whereas inserting at equal volts replaces the output. Moving a
    // row must neither merge two points nor change their order.
    EXPECT_FALSE(AuxInputs_SetLawIn(5, 1, 5));          // onto its neighbour
    EXPECT_FALSE(AuxInputs_SetLawIn(5, 1, 0));
    EXPECT_FALSE(AuxInputs_SetLawIn(5, 0, 2));          // past its neighbour
    EXPECT_FALSE(AuxInputs_SetLawIn(5, 3, 6));          // no such row
    // The last row has no neighbour above it, so the order alone would let infinity through; it
    // takes a check of its own.
    EXPECT_FALSE(AuxInputs_SetLawIn(5, 2, std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(AuxInputs_SetLawIn(5, 2, 4));
    // Outputs need not rise with the volts, only be finite, so a falling law is accepted.
    EXPECT_TRUE(AuxInputs_SetLawOut(5, 2, -3));
    EXPECT_FALSE(AuxInputs_SetLawOut(5, 2, std::numeric_limits<double>::quiet_NaN()));
    // Also proves that the refused calls above changed nothing.
    EXPECT_EQ(lawOf(5), (Law{{0, 9}, {1.25, 14}, {4, -3}}));
}

TEST_F(AuxInputsTest, UnsafeStoredValuesAreMadeSound) {
    struct Case {
        const char* record;
        int16_t dec, filter;
        int filterSent;  // -1: nothing sent
        Law law;
        bool undefined;
    };
    // An empty LawIn leaves the placeholder's input and its undefined flag, though LawOut still
    // sets the output. "a|" is different: it splits into two unreadable inputs, both read as 0,
    // which merge into one defined point.
    const Case cases[] = {
        {"Dec=2.5;Filter=3.5", 2, 4, 4, {{0, 0}}, true},       // halves to even
        {"Dec=99;Filter=9", 10, 5, 5, {{0, 0}}, true},         // limited to what the dialog and the box take
        {"Dec=-3;Filter=-1", 0, 0, 0, {{0, 0}}, true},
        {"Dec=70000;Filter=70000", 0, 0, -1, {{0, 0}}, true},  // beyond 16 bits: left at 0, nothing sent
        {"Dec=1E999;Filter=inf", 0, 0, 0, {{0, 0}}, true},     // unreadable numbers read as 0
        {"Dec=nan;Filter=x2", 0, 0, 0, {{0, 0}}, true},
        {"LawIn=3|1|2|1;LawOut=30|10|20|11", 0, 0, 0, {{1, 11}, {2, 20}, {3, 30}}, false},  // sorted, last wins
        {"LawIn=nan|inf|1E999;LawOut=1|2|3", 0, 0, 0, {{0, 3}}, false},
        {"LawIn=1|2|3;LawOut=5", 0, 0, 0, {{1, 5}, {2, 0}, {3, 0}}, false},  // missing outputs are 0
        {"LawIn=1;LawOut=5|6|7", 0, 0, 0, {{1, 5}}, false},                  // extra outputs ignored
        {"LawIn=a|;LawOut=", 0, 0, 0, {{0, 0}}, false},
        {"LawIn=;LawOut=4", 0, 0, 0, {{0, 4}}, true},
        {"garbage without fields", 0, 0, 0, {{0, 0}}, true},
    };
    // The state is not reset between rows, so loading itself has to clear what the row before left
    // behind, such as a longer law or the defined flag.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        store(1, c.record);
        box.ClearJournal();
        AuxInputs_Load();
        EXPECT_EQ(AuxInputs_GetDecimals(1), c.dec);
        EXPECT_EQ(AuxInputs_GetFilter(1), c.filter);
        // Counts by the first bytes of a request, here a filter command for channel 2, which is
        // input 1's. The filters of the other inputs are sent by the same load and must not be
        // counted.
        EXPECT_EQ(box.CountRequests(Bytes({'f', 2})), c.filterSent < 0 ? 0 : 1);
        if (c.filterSent >= 0) {
            EXPECT_EQ(box.ChannelFilter(2), c.filterSent);
        }
        EXPECT_EQ(lawOf(1), c.law);
        EXPECT_EQ(AuxInputs_IsLawUndefined(1), c.undefined);
        // Raw values far outside the 16-bit range still have to give a finite number, whatever the
        // record held.
        for (int32_t raw : {-100000, 0, 30000, 65536, 2000000}) EXPECT_TRUE(std::isfinite(AuxInputs_Convert(1, raw)));
    }
    // The wide-band input without law fields keeps its default law; outputs
    // alone replace its default outputs.
    store(5, "LawOut=10|20");
    AuxInputs_Load();
    EXPECT_EQ(lawOf(5), (Law{{0, 10}, {5, 20}}));
    store(5, "LawIn=1|2|3");
    AuxInputs_Load();
    // The default outputs 9 and 19 go to the first two inputs and the third has none left, so it
    // gets 0. The 10 and 20 of the record before are gone, as loading starts from the default law
    // again.
    EXPECT_EQ(lawOf(5), (Law{{1, 9}, {2, 19}, {3, 0}}));
}

TEST_F(AuxInputsTest, FiltersGoToTheInputsChannels) {
    for (int16_t i = 1; i <= 4; ++i) AuxInputs_SetFilter(i, static_cast<int16_t>(i));
    box.ClearJournal();
    // The result says nothing about success, so the journal is what shows the commands. Input 5 is
    // left out here, although loading the settings sends its filter as well.
    EXPECT_FALSE(AuxInputs_SendFilters());  // always false
    EXPECT_EQ(filtersSent(box), (std::vector<std::pair<int, int>>{{2, 1}, {3, 2}, {4, 3}, {5, 4}}));

    box.ClearJournal();
    // The preset sends fixed coefficients to fixed channels, whatever the inputs are set to:
    // channel 2 gets 3 here, where input 1 had set 1.
    EXPECT_TRUE(AuxInputs_SetFiltersLH22());
    EXPECT_EQ(filtersSent(box), (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {3, 0}, {4, 0}}));
    box.ClearJournal();
    EXPECT_TRUE(AuxInputs_SetFiltersEZF());
    EXPECT_EQ(filtersSent(box), (std::vector<std::pair<int, int>>{{2, 3}, {3, 0}, {4, 0}, {5, 1}, {6, 1}}));

    // A command the box does not answer: false, not retried, the coefficient stays.
    box.ClearJournal();
    box.InjectFault(Bytes({'f'}), BoxFault::NoReply);
    EXPECT_FALSE(AuxInputs_SetFilter(5, 3));
    // The coefficient is kept even though the command failed, so the setting can differ from what
    // the box uses until the filters are sent again.
    EXPECT_EQ(AuxInputs_GetFilter(5), 3);
    EXPECT_EQ(box.CountRequests(Bytes({'f'})), 1);
    box.InjectFault(Bytes({'f'}), BoxFault::WrongStatus, -1);
    EXPECT_TRUE(AuxInputs_SetFiltersLH22());  // the presets report true whatever the box says
    box.ClearFaults();

    EXPECT_TRUE(AuxInputs_SetFilter(1, 200));  // limited to the strongest filter
    EXPECT_EQ(AuxInputs_GetFilter(1), 5);
    // The limit is applied before sending, so the box gets 5 as well and not 200.
    EXPECT_EQ(box.ChannelFilter(2), 5);
}

// At start-up, a filter the box never confirms is sent COMMS_CONFIRM_ATTEMPTS
// times, the records after it are only read, and the user is told; a box
// that is away is not told of (it gets the filters once it is found).
TEST_F(AuxInputsTest, AFilterTheBoxNeverConfirmsAtStartUpIsTold) {
    ScriptedPrompter& prompter = bench.services.prompter;
    store(1, "Name=Boost;Filter=3");
    store(2, "Name=Oil;Filter=4");
    box.InjectFault(Bytes({'f'}), BoxFault::LostRequest, -1);
    box.ClearJournal();
    AuxInputs_Init();
    // The round brackets make this a list of COMMS_CONFIRM_ATTEMPTS equal pairs. They all belong
    // to input 1 on channel 2; no pair for channel 3 means that input 2's filter was not tried
    // after the first had failed.
    EXPECT_EQ(filtersSent(box), (std::vector<std::pair<int, int>>(COMMS_CONFIRM_ATTEMPTS, {2, 3})));
    EXPECT_EQ(AuxInputs_GetName(2), QString("Oil"));
    EXPECT_EQ(AuxInputs_GetFilter(2), 4);
    EXPECT_EQ(prompter.Texts(), QStringList{QString::fromLatin1(AUX_MSG_FILTER_NOT_CONFIRMED)});

    box.ClearFaults();
    box.Unplug();
    // Drops the message of the first start, which would otherwise be counted against the second.
    prompter.Clear();
    AuxInputs_Init();
    EXPECT_TRUE(prompter.Texts().isEmpty());
}

TEST_F(AuxInputsTest, CaptionsChannelsAndSources) {
    struct Case {
        int16_t input;
        bool enabled;
        const char* name;
        const char* caption;
    };
    // The name is shown only if the input is enabled and the name holds more than spaces;
    // otherwise the caption is the input number alone. Blanks around a name are kept, hence the
    // two spaces in " Oil  (aux 1)".
    const Case cases[] = {
        {2, true, "   ", "(aux 2)"},
        {3, false, "Boost", "(aux 3)"},
        {4, true, "Boost", "Boost (aux 4)"},
        {1, true, " Oil ", " Oil  (aux 1)"},  // the name as stored
        {5, true, "A/F ratio", "A/F ratio (aux 5)"},
        {1, true, "\t", "\t (aux 1)"},  // only spaces count as blank
    };
    for (const Case& c : cases) {
        AuxInputs_SetEnabled(c.input, c.enabled);
        AuxInputs_SetName(c.input, c.name);
        EXPECT_EQ(AuxInputs_GetCaption(c.input), QString(c.caption)) << c.name;
    }
    EXPECT_EQ(AuxInputs_GetCaption(7), QString("(aux 7)"));

    // The three lists run in parallel. A number outside 1 to 5 gets the same channel and source as
    // input 5, so a caller cannot tell a wrong number from the result. The sources also jump from
    // 8 to 11 and cannot be worked out as input + 4 throughout.
    const int16_t numbers[] = {1, 2, 3, 4, 5, 0, 6, -1};
    const int32_t channels[] = {2, 3, 4, 5, 0, 0, 0, 0};
    const int32_t sources[] = {5, 6, 7, 8, 11, 11, 11, 11};
    for (size_t i = 0; i < std::size(numbers); ++i) {
        EXPECT_EQ(AuxInputs_GetChannel(numbers[i]), channels[i]) << numbers[i];
        EXPECT_EQ(AuxInputs_GetLogSource(numbers[i]), sources[i]) << numbers[i];
    }
}

TEST_F(AuxInputsTest, InputNumbersOutsideOneToFiveAreIgnored) {
    // The elements are spelled as int16_t because plain numbers would make this a list of int.
    for (int16_t input : {int16_t{0}, int16_t{6}, int16_t{-1}}) {
        AuxInputs_SetEnabled(input, true);
        AuxInputs_SetName(input, "x");
        AuxInputs_SetDecimals(input, 3);
        AuxInputs_InsertLawRow(input, 1, 1);
        AuxInputs_DeleteLawRow(input, 0);
        EXPECT_FALSE(AuxInputs_SetFilter(input, 1));
        EXPECT_FALSE(AuxInputs_IsEnabled(input));
        EXPECT_EQ(AuxInputs_GetName(input), QString());
        EXPECT_EQ(AuxInputs_GetDecimals(input), 0);
        // No law at all, unlike a valid input with an undefined law, which has one row.
        EXPECT_EQ(AuxInputs_GetLawSize(input), 0);
        EXPECT_EQ(AuxInputs_GetLawIn(input, 0), 0);
        EXPECT_EQ(AuxInputs_Convert(input, 1000), 0);
        EXPECT_EQ(AuxInputs_FormatValueWithUnit(input, 1000), QString("0"));
    }
    EXPECT_EQ(box.CountRequests(Bytes({'f'})), 0);
    AuxInputs_SetDecimals(1, 50);
    EXPECT_EQ(AuxInputs_GetDecimals(1), 10);
    // The limit of 10 decimals also bounds the text: ten zeros after the point, not fifty.
    EXPECT_EQ(AuxInputs_FormatValue(1, 0), QString("0.0000000000"));
}

}  // namespace

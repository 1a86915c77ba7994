/*
 * Keeps the settings of five analog inputs in one static array and turns raw box readings into
 * displayed values with them. Loading parses one text record per input, fills the array and sends
 * the filter coefficients to the box; saving writes the same records back. Editing calls change
 * the array in memory, so they reach the store only with the next save, while a filter change also
 * goes to the box at once. Conversion interpolates over each input's law, which is held as
 * parallel vectors that must stay equally long and sorted by volts.
 */
#include "device/aux_inputs.h"

#include "device/comms.h"
#include "shared/misc_interpolate.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// Settings section that load and save share; the keys in it are the input numbers as text.
const QString kSection = QStringLiteral("AuxInputs");

// State of one input. LawIn, LawInRaw and LawOut describe the same rows, so a change to a law has
// to touch all three at the same index.
struct AuxInputConfig {
    bool Enabled = false;
    QString Name;
    std::vector<double> LawIn;     // volts, strictly ascending, never empty
    // Kept beside the volts so that a conversion can look up a raw reading directly, without
    // scaling it first.
    std::vector<double> LawInRaw;  // the same points in box units (65536 = 5 V)
    std::vector<double> LawOut;
    // While set, the next inserted point replaces the law instead of joining it, so the
    // placeholder never becomes a real point of the curve.
    bool LawUndefined = true;
    QString Unit;
    int16_t Dec = 0;
    int16_t Filter = 0;
};

// For example, 2.5 V gives 32768. Any code that writes LawIn must write LawInRaw through this
// scale too.
double rawOf(double volts) { return volts / 5.0 * 65536.0; }

// The state of an input without a stored record.
AuxInputConfig defaults(int16_t input) {
    // The wide-band input starts with a usable line from 0 V = 9 to 5 V = 19. The others start
    // with a single placeholder point and keep LawUndefined at its initial true.
    AuxInputConfig c;
    if (input == AUX_INPUT_WIDEBAND) {
        c.LawIn = {0, 5};
        c.LawOut = {9, 19};
        c.LawUndefined = false;
    } else {
        c.LawIn = {0};
        c.LawOut = {0};
    }
    for (const double v : c.LawIn) c.LawInRaw.push_back(rawOf(v));
    return c;
}

std::array<AuxInputConfig, AUX_INPUT_COUNT> makeAll() {
    std::array<AuxInputConfig, AUX_INPUT_COUNT> all;
    // Input numbers count from 1 and array indexes from 0, hence the shift here and in config().
    for (int16_t i = 1; i <= AUX_INPUT_COUNT; ++i) all[static_cast<size_t>(i - 1)] = defaults(i);
    return all;
}

std::array<AuxInputConfig, AUX_INPUT_COUNT>& inputs() {
    // Built on the first call, so the state is ready for whichever function needs it first.
    // Filling it sends nothing to the box.
    static std::array<AuxInputConfig, AUX_INPUT_COUNT> all = makeAll();
    return all;
}

bool valid(int16_t input) { return input >= 1 && input <= AUX_INPUT_COUNT; }

// The pointer leads into the static array, so it stays usable and writes through it change the
// shared state. It is null for a number outside the range, which is why callers test valid()
// first.
AuxInputConfig* config(int16_t input) { return valid(input) ? &inputs()[static_cast<size_t>(input - 1)] : nullptr; }

// Testing LawIn alone is enough, because LawOut and LawInRaw have the same length. The sign is
// tested before the cast, which would turn a negative row into a huge index.
bool validRow(const AuxInputConfig& c, int32_t row) { return row >= 0 && static_cast<size_t>(row) < c.LawIn.size(); }

// A stored integer field: read, rounded halves to even; nothing when it does
// not fit 16 bits.
std::optional<int16_t> storedInt16(const QString& text) { return Num_ToInt16IfFits(Num_ReadStored(text)); }

// "" splits into no items, "a|" into "a" and "".
QStringList splitList(const QString& text) {
    // A plain split of an empty text would give one empty item, and a missing list would then look
    // like a law with one point.
    if (text.isEmpty()) return {};
    return text.split(u'|');
}

// Builds the law from the stored lists. Points come back sorted by volts;
// of several points with the same volts the last one counts, as when they
// are inserted one after the other.
void setLawFromRecord(AuxInputConfig& c, int16_t input, const QString& lawIn, const QString& lawOut) {
    // As an example, volts "5|0|5" with outputs "1|2|3" sort to (0,2), (5,1), (5,3) and end as the
    // law 0 V = 2, 5 V = 3.
    QStringList ins = splitList(lawIn);
    QStringList outs = splitList(lawOut);
    c.LawUndefined = false;
    if (ins.isEmpty()) {
        if (input == AUX_INPUT_WIDEBAND) {
            ins = {QStringLiteral("0"), QStringLiteral("5")};
        } else {
            ins = {QStringLiteral("0")};
            c.LawUndefined = true;
        }
    }
    // The outputs have their own fallback, so a record with volts but no outputs still gets values
    // for its first rows.
    if (outs.isEmpty()) outs = input == AUX_INPUT_WIDEBAND ? QStringList{QStringLiteral("9"), QStringLiteral("19")}
                                         : QStringList{QStringLiteral("0")};

    const size_t n = static_cast<size_t>(ins.size());
    // The number of volts decides the number of rows. Rows without an output keep 0, and surplus
    // outputs are dropped.
    std::vector<std::pair<double, double>> points(n, {0.0, 0.0});
    for (size_t i = 0; i < n; ++i) {
        points[i].first = Num_ReadStored(ins.at(static_cast<qsizetype>(i)));
        if (i < static_cast<size_t>(outs.size())) points[i].second = Num_ReadStored(outs.at(static_cast<qsizetype>(i)));
    }
    // The sort has to be stable: points with equal volts must keep their stored order, or the
    // merge below could not tell which one came last.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    c.LawIn.clear();
    c.LawOut.clear();
    for (const auto& p : points) {
        // Equal volts are neighbours after the sort. Merging them keeps LawIn strictly ascending,
        // which interpolation and the search for an insert position rely on.
        if (!c.LawIn.empty() && c.LawIn.back() == p.first) {
            c.LawOut.back() = p.second;
            continue;
        }
        c.LawIn.push_back(p.first);
        c.LawOut.push_back(p.second);
    }
    c.LawInRaw.clear();
    for (const double v : c.LawIn) c.LawInRaw.push_back(rawOf(v));
}

// Reads one record into input `input`; with `send`, the filter goes to the
// box. False when the box did not confirm it.
bool loadOne(int16_t input, const QString& record, bool send) {
    // The number is not tested here, so callers must pass 1 to AUX_INPUT_COUNT. The reference is
    // the same entry that AuxInputs_SetDecimals and AuxInputs_SetFilterUntilConfirmed change
    // through the input number.
    AuxInputConfig& c = *config(input);
    const auto field = [&record](const char* key, const char* defaultValue) {
        return AuxInputs_GetField(record, QLatin1String(key), QLatin1String(defaultValue));
    };
    // Starting from the defaults clears what an earlier load left behind. An empty record
    // therefore resets the input, which AuxInputs_ResetState uses.
    c = defaults(input);
    c.Name = field("Name", "");
    c.Enabled = field("Enabled", "0") == QLatin1String("1");
    c.Unit = field("Unit", "");
    // The setter limits the number to the permitted range; one that does not fit 16 bits leaves
    // the default of 0.
    if (const auto dec = storedInt16(field("Dec", "0"))) AuxInputs_SetDecimals(input, *dec);
    bool confirmed = true;
    if (const auto filter = storedInt16(field("Filter", "0"))) {
        // The box must end with the stored filter (Cancel puts it back in
        // place of one the user tried).
        c.Filter = std::clamp<int16_t>(*filter, 0, AUX_FILTER_MAX);
        // The coefficient is already in the settings at this point, so it is kept even when the
        // box does not confirm it or nothing is sent.
        if (send) confirmed = AuxInputs_SetFilterUntilConfirmed(input, *filter);
    }
    setLawFromRecord(c, input, field("LawIn", ""), field("LawOut", ""));
    return confirmed;
}

// Channel filters the ECUs' own sensors need on the box's inputs.
struct ChannelFilter {
    uint8_t channel;
    uint8_t coefficient;
};
// Channels 2 to 4 are also those of aux inputs 1 to 3, so sending this preset replaces their
// coefficients in the box while the stored ones stay as they are.
constexpr ChannelFilter kPresetLH22[] = {{1, 2}, {2, 3}, {3, 0}, {4, 0}};
// Channels 2 to 5 are those of aux inputs 1 to 4, so this preset takes over all four of them in
// the box.
constexpr ChannelFilter kPresetEZF[] = {{2, 3}, {3, 0}, {4, 0}, {5, 1}, {6, 1}};

template <size_t N>
bool sendPresetUntilConfirmed(const ChannelFilter (&preset)[N]) {
    // Stops at the first entry that is not confirmed; the entries after it are not sent.
    return std::all_of(std::begin(preset), std::end(preset), [](const ChannelFilter& f) {
        return Comms_SendUntilConfirmed([&f] { return Comms_SetChannelFilter(f.channel, f.coefficient); });
    });
}

// Law points are stored exactly: two points that differ only beyond 15
// significant digits would otherwise merge when the record is read again,
// and an output value would be lost. Records of 15 digits still read.
QString joinNumbers(const std::vector<double>& values) {
    QStringList parts;
    for (const double v : values) parts << Num_StoredTextExact(v);
    return parts.join(u'|');
}

// Only plain ASCII digits count, since those are what AuxInputs_Escape writes.
bool isHexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

}  // namespace

void AuxInputs_Init() { AuxInputs_TellUnlessConfirmed(AuxInputs_Load()); }

bool AuxInputs_Load() {
    // A box that did not confirm one filter would hold the user-interface
    // thread for each of the others as long again.
    bool confirmed = true;
    // loadOne stands left of && so that it runs for every input even after a failure. Once
    // confirmed is false the later calls only read and return true, and the right operand keeps
    // the overall result false.
    for (int16_t i = 1; i <= AUX_INPUT_COUNT; ++i)
        confirmed = loadOne(i, Services().settings->GetSetting(kSection, QString::number(i), QString()), confirmed) &&
                    confirmed;
    return confirmed;
}

void AuxInputs_ResetState() {
    // An empty record has no fields, so every setting takes its default.
    for (int16_t i = 1; i <= AUX_INPUT_COUNT; ++i) loadOne(i, QString(), false);
}

void AuxInputs_Save() {
    for (int16_t i = 1; i <= AUX_INPUT_COUNT; ++i) {
        const AuxInputConfig& c = *config(i);
        // An undefined law is stored as its placeholder point and reads back
        // as a defined law of that one point.
        const QString record = QLatin1String("Name=") + AuxInputs_Escape(c.Name) + QLatin1String(";Enabled=") +
                               (c.Enabled ? u'1' : u'0') + QLatin1String(";Unit=") + AuxInputs_Escape(c.Unit) +
                               QLatin1String(";Dec=") + QString::number(c.Dec) + QLatin1String(";Filter=") +
                               QString::number(c.Filter) + QLatin1String(";LawIn=") + joinNumbers(c.LawIn) +
                               QLatin1String(";LawOut=") + joinNumbers(c.LawOut);
        Services().settings->SaveSetting(kSection, QString::number(i), record);
    }
}

bool AuxInputs_IsEnabled(int16_t input) { return valid(input) && config(input)->Enabled; }

void AuxInputs_SetEnabled(int16_t input, bool enabled) {
    if (valid(input)) config(input)->Enabled = enabled;
}

QString AuxInputs_GetName(int16_t input) { return valid(input) ? config(input)->Name : QString(); }

void AuxInputs_SetName(int16_t input, const QString& name) {
    if (valid(input)) config(input)->Name = name;
}

QString AuxInputs_GetUnit(int16_t input) { return valid(input) ? config(input)->Unit : QString(); }

void AuxInputs_SetUnit(int16_t input, const QString& unit) {
    if (valid(input)) config(input)->Unit = unit;
}

int16_t AuxInputs_GetDecimals(int16_t input) { return valid(input) ? config(input)->Dec : int16_t{0}; }

void AuxInputs_SetDecimals(int16_t input, int16_t decimals) {
    if (valid(input)) config(input)->Dec = std::clamp<int16_t>(decimals, 0, AUX_DECIMALS_MAX);
}

int16_t AuxInputs_GetFilter(int16_t input) { return valid(input) ? config(input)->Filter : int16_t{0}; }

bool AuxInputs_SetFilter(int16_t input, int16_t coefficient) {
    if (!valid(input)) return false;
    // Limiting comes before both uses, so the settings and the box get the same coefficient, and
    // the narrowing to a byte below loses nothing.
    const int16_t f = std::clamp<int16_t>(coefficient, 0, AUX_FILTER_MAX);
    config(input)->Filter = f;
    return Comms_SetChannelFilter(static_cast<uint8_t>(AuxInputs_GetChannel(input)), static_cast<uint8_t>(f));
}

QString AuxInputs_GetCaption(int16_t input) {
    const QString number = QString::number(input);
    const QString name = AuxInputs_GetName(input);
    // Only spaces count as blank. An enabled input 2 named "Boost" gives "Boost (aux 2)";
    // disabled, or named with spaces alone, it gives "(aux 2)".
    const bool named = std::any_of(name.begin(), name.end(), [](QChar c) { return c != u' '; });
    if (AuxInputs_IsEnabled(input) && named) return name + QLatin1String(" (aux ") + number + u')';
    return QLatin1String("(aux ") + number + u')';
}

int32_t AuxInputs_GetChannel(int16_t input) {
    // The presets name box channels, not input numbers, so this shift is what relates the two:
    // input 1 is channel 2.
    if (input >= 1 && input <= 4) return input + 1;
    return 0;
}

int32_t AuxInputs_GetLogSource(int16_t input) {
    if (input >= 1 && input <= 4) return input + 4;
    return 11;
}

double AuxInputs_Convert(int16_t input, int32_t raw) {
    if (!valid(input)) return 0;
    const AuxInputConfig& c = *config(input);
    // With the default wide-band law a reading of 32768 lies halfway between 0 and 65536 and gives
    // 14, halfway between 9 and 19.
    return Misc_Interpolate(c.LawInRaw, c.LawOut, raw);
}

QString AuxInputs_FormatValue(int16_t input, int32_t raw) {
    const int16_t dec = AuxInputs_GetDecimals(input);
    // Two decimals give the mask "0.00"; none gives "0", without a separator.
    const QString mask = dec < 1 ? QStringLiteral("0") : QLatin1String("0.") + QString(dec, QChar(u'0'));
    return Num_Format(AuxInputs_Convert(input, raw), mask);
}

QString AuxInputs_FormatValueWithUnit(int16_t input, int32_t raw) {
    const QString unit = AuxInputs_GetUnit(input);
    const QString value = AuxInputs_FormatValue(input, raw);
    return unit.isEmpty() ? value : value + u' ' + unit;
}

bool AuxInputs_SetFilterUntilConfirmed(int16_t input, int16_t coefficient) {
    // A filter left unanswered may never have reached the box, and sending it
    // again does no harm.
    return Comms_SendUntilConfirmed([&] { return AuxInputs_SetFilter(input, coefficient); });
}

bool AuxInputs_SendFiltersUntilConfirmed(int presets) {
    // The inputs' own filters go first and the presets after them, because both write to some of
    // the same channels and the last one sent is what the box keeps. The wide-band input is not
    // part of this round.
    for (int16_t i = 1; i <= 4; ++i)
        if (!AuxInputs_SetFilterUntilConfirmed(i, AuxInputs_GetFilter(i))) return false;
    if ((presets & AUX_PRESETS_LH22) != 0 && !sendPresetUntilConfirmed(kPresetLH22)) return false;
    return (presets & AUX_PRESETS_EZF) == 0 || sendPresetUntilConfirmed(kPresetEZF);
}

void AuxInputs_TellUnlessConfirmed(bool confirmed) {
    // The connection is looked at only after a failure, so a confirmed result returns without
    // asking for it.
    if (confirmed || !Comms_IsConnected()) return;
    Misc_MsgBox(QString::fromLatin1(AUX_MSG_FILTER_NOT_CONFIRMED), MsgButtons::OKOnly, QString(), MsgIcon::Exclamation);
}

bool AuxInputs_SendFilters() {
    AuxInputs_SendFiltersUntilConfirmed();
    return false;
}

bool AuxInputs_SetFiltersLH22() {
    sendPresetUntilConfirmed(kPresetLH22);
    return true;
}

bool AuxInputs_SetFiltersEZF() {
    sendPresetUntilConfirmed(kPresetEZF);
    return true;
}

int32_t AuxInputs_GetLawSize(int16_t input) {
    return valid(input) ? static_cast<int32_t>(config(input)->LawIn.size()) : 0;
}

double AuxInputs_GetLawIn(int16_t input, int32_t row) {
    // The result 0 is also a possible law value, so callers that must tell the two apart check the
    // row against AuxInputs_GetLawSize.
    if (!valid(input) || !validRow(*config(input), row)) return 0;
    return config(input)->LawIn[static_cast<size_t>(row)];
}

double AuxInputs_GetLawOut(int16_t input, int32_t row) {
    if (!valid(input) || !validRow(*config(input), row)) return 0;
    return config(input)->LawOut[static_cast<size_t>(row)];
}

bool AuxInputs_SetLawIn(int16_t input, int32_t row, double volts) {
    // An infinite or NaN voltage would break the ordering of the points.
    if (!valid(input) || !validRow(*config(input), row) || !std::isfinite(volts)) return false;
    AuxInputConfig& c = *config(input);
    const size_t r = static_cast<size_t>(row);
    // The first row has no lower neighbour and the last no upper one, so those sides are open.
    // Equal volts are refused as well: in a law of 0, 2 and 5 V the middle point can move to 4.9
    // but not to 5.
    if (r > 0 && !(c.LawIn[r - 1] < volts)) return false;
    if (r + 1 < c.LawIn.size() && !(volts < c.LawIn[r + 1])) return false;
    c.LawIn[r] = volts;
    c.LawInRaw[r] = rawOf(volts);
    return true;
}

bool AuxInputs_SetLawOut(int16_t input, int32_t row, double value) {
    if (!valid(input) || !validRow(*config(input), row) || !std::isfinite(value)) return false;
    config(input)->LawOut[static_cast<size_t>(row)] = value;
    return true;
}

bool AuxInputs_IsLawUndefined(int16_t input) { return valid(input) && config(input)->LawUndefined; }

void AuxInputs_InsertLawRow(int16_t input, double volts, double value) {
    if (!valid(input) || !std::isfinite(volts) || !std::isfinite(value)) return;
    AuxInputConfig& c = *config(input);
    if (c.LawUndefined) {
        c.LawUndefined = false;
        c.LawIn = {volts};
        c.LawInRaw = {rawOf(volts)};
        c.LawOut = {value};
        return;
    }
    // Finds the first point not below the new one. Inserting 2.5 V into a law of 0 and 5 V gives
    // row 1; volts above the last point give the end, and the point is appended.
    const auto it = std::lower_bound(c.LawIn.begin(), c.LawIn.end(), volts);
    const size_t r = static_cast<size_t>(it - c.LawIn.begin());
    if (it != c.LawIn.end() && *it == volts) {
        c.LawIn[r] = volts;
        c.LawInRaw[r] = rawOf(volts);
        c.LawOut[r] = value;
        return;
    }
    const auto at = static_cast<std::ptrdiff_t>(r);
    // All three vectors grow at the same index, which keeps each output with its voltage.
    c.LawIn.insert(c.LawIn.begin() + at, volts);
    c.LawInRaw.insert(c.LawInRaw.begin() + at, rawOf(volts));
    c.LawOut.insert(c.LawOut.begin() + at, value);
}

void AuxInputs_DeleteLawRow(int16_t input, int32_t row) {
    if (!valid(input) || !validRow(*config(input), row)) return;
    AuxInputConfig& c = *config(input);
    // A law must not become empty, so the last point is replaced by the placeholder and the next
    // insert takes its place.
    if (c.LawIn.size() == 1) {
        c.LawIn = {0};
        c.LawInRaw = {0};
        c.LawOut = {0};
        c.LawUndefined = true;
        return;
    }
    const auto at = static_cast<std::ptrdiff_t>(row);
    c.LawIn.erase(c.LawIn.begin() + at);
    c.LawInRaw.erase(c.LawInRaw.begin() + at);
    c.LawOut.erase(c.LawOut.begin() + at);
}

QString AuxInputs_Escape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Escaping ";" and "=" keeps values from looking like field borders, and escaping "%"
        // keeps a literal one from reading as an escape. A character outside the 16-bit range is
        // two code units and gets two escapes.
        if (u < 32 || u == ';' || u == '=' || u == '%' || u >= 127) {
            // A ";" becomes "%003B". The fixed width of four digits lets the reader take the code
            // without an end mark.
            out += QStringLiteral("%%1").arg(static_cast<unsigned>(u), 4, 16, QChar(u'0')).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

QString AuxInputs_Unescape(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        const QString hex = text.mid(i + 1, 4);
        // The digits are tested one by one because toUInt alone would also take a text with blanks
        // around the number. An escape cut off by the end of the text fails the length test.
        const bool ok = hex.size() == 4 && std::all_of(hex.begin(), hex.end(), isHexDigit);
        out += ok ? QChar(static_cast<char16_t>(hex.toUInt(nullptr, 16))) : QChar(u' ');
        // The percent sign and four positions are skipped even when they were no number, so a
        // broken escape costs its four characters and leaves one space.
        i += 5;
    }
    return out;
}

QString AuxInputs_GetField(const QString& record, const QString& key, const QString& defaultValue) {
    qsizetype start = 0;
    // The first field has no ";" before it and needs its own test. Elsewhere the ";" is part of
    // the search, so a key is not found as the tail of a longer one.
    if (record.startsWith(key + u'=')) {
        start = key.size() + 1;
    } else {
        const qsizetype at = record.indexOf(u';' + key + u'=');
        if (at < 0) return defaultValue;
        // Skips the ";" and the "=" around the key. In "Name=A;Dec=2" the search for Dec finds
        // position 6, and the value starts at 6 + 3 + 2 = 11.
        start = at + key.size() + 2;
    }
    qsizetype end = record.indexOf(u';', start);
    if (end < 0) end = record.size();
    // Unescaping comes after the field is cut out, so an escaped ";" cannot end it. A field that
    // is present but empty gives an empty text, not the default.
    return AuxInputs_Unescape(record.mid(start, end - start));
}

float Misc_AFRFromWideband(int32_t raw) { return static_cast<float>(AuxInputs_Convert(AUX_INPUT_WIDEBAND, raw)); }

double Misc_EquivalenceRatioFromWideband(int32_t raw) {
    const float afr = Misc_AFRFromWideband(raw);
    // The law's outputs can be edited, so 0 is possible here. A ratio of 14 gives 14.7 / 14 =
    // 1.05.
    if (afr == 0) return std::numeric_limits<double>::quiet_NaN();
    return 14.7 / afr;
}

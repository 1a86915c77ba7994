/*
 * Holds the logging rate and the trigger, and moves them, with the selected variables, to and from
 * the settings store. The rate is kept as list texts plus an index; rateOf turns a text into a
 * number where one is needed, and DEFAULT_RATE replaces a text it rejects. Loading leaves the
 * stored rate as the sole entry, and DataLog_RebuildRateList later swaps in the fixed choices.
 */
#include "datalog/datalog_settings.h"

#include "datalog/datalog_catalogue.h"
#include "shared/numbers.h"
#include "shared/services.h"

namespace {

const QString kSection = QStringLiteral("DataLog");
const QString kVariables = QStringLiteral("Variables");
const QString kRate = QStringLiteral("Rate");
const QString kTrigger = QStringLiteral("Trigger");

constexpr int32_t DEFAULT_RATE = 10;

// The whole number a stored or listed rate text stands for; nothing when
// it is none or lies outside 1..99.
std::optional<int32_t> rateOf(const QString& text) {
    const std::optional<double> v = Num_Parse(text);
    if (!v) return std::nullopt;
    const std::optional<int16_t> r = Num_ToInt16IfFits(*v);
    // The lower bound also keeps DataLog_RateIntervalMs from dividing by zero.
    if (!r || *r < 1 || *r >= 100) return std::nullopt;
    return *r;
}

}  // namespace

// These texts are both written and compared on loading, so changing one makes settings already
// stored under it unrecognised.
QString DataLog_TriggerTag(int16_t trigger) {
    switch (trigger) {
    case DATALOG_TRIGGER_NONE: return QStringLiteral("None");
    case DATALOG_TRIGGER_WOT: return QStringLiteral("WOT");
    case DATALOG_TRIGGER_RPM: return QStringLiteral("RPM");
    default: return QString();
    }
}

QString DataLog_TriggerCaption(int16_t trigger) {
    switch (trigger) {
    case DATALOG_TRIGGER_NONE: return QStringLiteral("None (start immediately)");
    case DATALOG_TRIGGER_WOT: return QStringLiteral("WOT switch");
    case DATALOG_TRIGGER_RPM: return QStringLiteral("RPM > 2000");
    default: return QString();
    }
}

DataLogSettings& DataLog_Settings() {
    static DataLogSettings settings;
    return settings;
}

QString DataLogSettings::RateText() const {
    return rateIndex_ >= 0 && rateIndex_ < rateItems_.size() ? rateItems_.at(rateIndex_) : QString();
}

int32_t DataLogSettings::Rate() const { return rateOf(RateText()).value_or(DEFAULT_RATE); }

void DataLogSettings::SetRateItems(const QStringList& items, int32_t chosen) {
    rateItems_ = items;
    // An index outside the new list means no choice, which keeps rateIndex_ either -1 or valid for
    // rateItems_.
    rateIndex_ = chosen >= 0 && chosen < items.size() ? chosen : -1;
    emit changed();
}

void DataLogSettings::ChooseRate(int32_t index) {
    // Choosing the present entry again emits nothing, so a listener that sets the same value back
    // does not start a loop.
    if (index < 0 || index >= rateItems_.size() || index == rateIndex_) return;
    rateIndex_ = index;
    emit changed();
}

void DataLogSettings::SetTrigger(int16_t trigger) {
    if (trigger < 0 || trigger >= DATALOG_TRIGGER_COUNT || trigger == trigger_) return;
    trigger_ = trigger;
    emit changed();
}

void DataLogSettings::Reset() {
    rateItems_.clear();
    rateIndex_ = -1;
    trigger_ = DATALOG_TRIGGER_NONE;
    emit changed();
}

int32_t DataLog_RateIntervalMs(const QString& rateText) {
    const int32_t rate = rateOf(rateText).value_or(DEFAULT_RATE);
    // Divided as a double to leave the rounding to Num_ToInt32: a rate of 15 gives 66.67 and so
    // 67, where whole-number division would give 66.
    return Num_ToInt32(1000.0 / rate);
}

void DataLog_LoadSettings() {
    SettingsStore& store = *Services().settings;
    DataLog_Variables().Selection().Load(store.GetSetting(kSection, kVariables, QString()));

    const int32_t rate = rateOf(store.GetSetting(kSection, kRate, QString())).value_or(DEFAULT_RATE);
    DataLogSettings& s = DataLog_Settings();
    s.SetRateItems({Num_Format(rate, QStringLiteral("0"))}, 0);

    const QString trigger = store.GetSetting(kSection, kTrigger, QString());
    // The tag must match exactly; with no match SetTrigger is not called and the trigger stays as
    // it was.
    for (int16_t t = 0; t < DATALOG_TRIGGER_COUNT; ++t) {
        if (DataLog_TriggerTag(t) == trigger) {
            s.SetTrigger(t);
            break;
        }
    }
}

void DataLog_SaveSettings() {
    SettingsStore& store = *Services().settings;
    const DataLogSettings& s = DataLog_Settings();
    store.SaveSetting(kSection, kVariables, DataLog_Variables().Selection().Stored());
    store.SaveSetting(kSection, kRate, s.RateText());
    store.SaveSetting(kSection, kTrigger, DataLog_TriggerTag(s.Trigger()));
}

void DataLog_RebuildRateList() {
    DataLogSettings& s = DataLog_Settings();
    const QString chosen = s.RateText();
    const QStringList items{QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20")};
    const int32_t found = static_cast<int32_t>(items.indexOf(chosen));
    // Index 1 is "10". A loaded rate of 15 is not among the three, so it becomes 10 here, and the
    // next save stores that.
    s.SetRateItems(items, found >= 0 ? found : 1);
}

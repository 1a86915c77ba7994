// The stored logging settings: selected keys, rate and trigger.

#include "datalog_fixture.h"

namespace {
// Values are stored and read back under this section; it must match the one DataLog_LoadSettings
// reads, or a stored rate would look missing and come out as 10.
const QString kSection = QStringLiteral("DataLog");
}

using Settings = DataLogTest;

// The stored rate as the list shows it after start-up, and after the page
// has opened (the list rebuilt as "5", "10", "20").
TEST_F(Settings, StoredRate) {
    const struct {
        const char* stored;  // nullptr: missing
        const char* atStartUp;
        const char* whenOpened;
        // Checked after the rebuild, so "15" expects 100 ms, the interval of the 10 it falls back
        // to, not its own 67.
        int32_t intervalMs;
    } cases[] = {
        {"20", "20", "20", 50},   {"5", "5", "5", 200},     {"10", "10", "10", 100}, {nullptr, "10", "10", 100},
        {"", "10", "10", 100},    {"0", "10", "10", 100},   {"100", "10", "10", 100}, {"abc", "10", "10", 100},
        {"-5", "10", "10", 100},  {"15", "15", "10", 100},  {"99", "99", "10", 100},  {" 7 ", "7", "10", 100},
        {"19.6", "20", "20", 50}, {"70000", "10", "10", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        // State and store outlive a case, so both are emptied: the missing case would otherwise
        // load the text the case before it saved.
        DataLog_ResetState();
        services.settings.Clear();
        if (c.stored) services.settings.SaveSetting(kSection, QStringLiteral("Rate"), QLatin1String(c.stored));
        DataLog_LoadSettings();
        const DataLogSettings& s = DataLog_Settings();
        // Before the page opens, the list holds just the stored rate, trimmed and rounded: "19.6"
        // gives 20. 99 is still taken, while 0, 100, negatives and text that is no number give 10.
        EXPECT_EQ(s.RateItems(), QStringList{QLatin1String(c.atStartUp)});
        EXPECT_EQ(s.RateText(), QLatin1String(c.atStartUp));
        // The rebuild keeps the choice only if the new list offers it: 5 stays, 7, 15 and 99
        // become 10.
        DataLog_RebuildRateList();
        EXPECT_EQ(s.RateItems(), (QStringList{QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20")}));
        EXPECT_EQ(s.RateText(), QLatin1String(c.whenOpened));
        EXPECT_EQ(DataLog_RateIntervalMs(s.RateText()), c.intervalMs);
        // Opening again keeps the choice.
        DataLog_RebuildRateList();
        EXPECT_EQ(s.RateText(), QLatin1String(c.whenOpened));
    }
}

// The interval is 1000 / rate to the nearest millisecond: 1000 / 15 = 66.7 gives 67, 1000 / 99 =
// 10.1 gives 10. An empty text counts as 10 a second.
TEST_F(Settings, RateIntervals) {
    const struct {
        const char* rate;
        int32_t ms;
    } cases[] = {{"5", 200}, {"10", 100}, {"20", 50}, {"15", 67}, {"7", 143}, {"99", 10}, {"1", 1000}, {"", 100}};
    for (const auto& c : cases) EXPECT_EQ(DataLog_RateIntervalMs(QLatin1String(c.rate)), c.ms) << c.rate;
}

// The text must match exactly, case and trailing space included; otherwise the 0 left by the reset
// stands.
TEST_F(Settings, StoredTrigger) {
    const struct {
        const char* stored;
        int16_t trigger;
    } cases[] = {{"None", 0}, {"WOT", 1}, {"RPM", 2}, {"wot", 0}, {"", 0}, {"RPM ", 0}};
    for (const auto& c : cases) {
        DataLog_ResetState();
        services.settings.SaveSetting(kSection, QStringLiteral("Trigger"), QLatin1String(c.stored));
        DataLog_LoadSettings();
        EXPECT_EQ(DataLog_Settings().Trigger(), c.trigger) << c.stored;
    }
    // A text that is no option's leaves the choice made before.
    DataLog_Settings().SetTrigger(DATALOG_TRIGGER_WOT);
    services.settings.SaveSetting(kSection, QStringLiteral("Trigger"), QStringLiteral("rpm"));
    DataLog_LoadSettings();
    EXPECT_EQ(DataLog_Settings().Trigger(), DATALOG_TRIGGER_WOT);
}

// Saving writes the three settings; keys that match no box go back as they came.
TEST_F(Settings, SaveWritesWhatWasLoadedAndChanged) {
    // The empty entry between the two commas is dropped on saving, and the other keys keep their
    // order.
    services.settings.SaveSetting(kSection, QStringLiteral("Variables"), QStringLiteral("LH_RPM,,EZK_RPM,UNKNOWN"));
    services.settings.SaveSetting(kSection, QStringLiteral("Rate"), QStringLiteral("5"));
    DataLog_LoadSettings();
    DataLog_SaveSettings();
    EXPECT_EQ(services.settings.Value(kSection, QStringLiteral("Variables")), QStringLiteral("LH_RPM,EZK_RPM,UNKNOWN"));
    EXPECT_EQ(services.settings.Value(kSection, QStringLiteral("Rate")), QStringLiteral("5"));
    EXPECT_EQ(services.settings.Value(kSection, QStringLiteral("Trigger")), QStringLiteral("None"));

    DataLog_Init();
    CatalogueInputs in;
    DataLog_InitVariableListWith(QStringLiteral("LH"), in);
    // Box 5 is LH_AFR. Its key is saved between LH_RPM and EZK_RPM, not appended at the end.
    DataLog_Variables().SetTicked(5, true);
    DataLog_VariableClicked(5);
    DataLog_RebuildRateList();
    // The index counts in the rebuilt list, where 2 is "20"; before the rebuild the list held only
    // the loaded "5".
    DataLog_Settings().ChooseRate(2);
    DataLog_Settings().SetTrigger(DATALOG_TRIGGER_RPM);
    DataLog_SaveSettings();
    EXPECT_EQ(services.settings.Value(kSection, QStringLiteral("Variables")),
              QStringLiteral("LH_RPM,LH_AFR,EZK_RPM,UNKNOWN"));
    EXPECT_EQ(services.settings.Value(kSection, QStringLiteral("Rate")), QStringLiteral("20"));
    EXPECT_EQ(services.settings.Value(kSection, QStringLiteral("Trigger")), QStringLiteral("RPM"));

    // Nothing selected is written as "".
    DataLog_ResetState();
    services.settings.Clear();
    DataLog_LoadSettings();
    DataLog_SaveSettings();
    // Comparing with QString() can't tell an empty string from a null one, so Has proves that the
    // key was written.
    EXPECT_TRUE(services.settings.Has(kSection, QStringLiteral("Variables")));
    EXPECT_EQ(services.settings.Value(kSection, QStringLiteral("Variables")), QString());
}

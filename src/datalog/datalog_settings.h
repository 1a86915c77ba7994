#pragma once
// What the user chose on the data-logging page besides the ticks: the
// logging rate (the entries of the rate list and the chosen one) and the
// trigger. With the selection of logged variables they are read from
// settings section "DataLog" at start-up and written each time the page
// closes:
//   "Variables"  the selected keys joined by ","
//   "Rate"       samples per second, the chosen entry's text
//   "Trigger"    "None", "WOT" or "RPM"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// The trigger options, in the order of the page's option buttons.
inline constexpr int16_t DATALOG_TRIGGER_NONE = 0;
inline constexpr int16_t DATALOG_TRIGGER_WOT = 1;
inline constexpr int16_t DATALOG_TRIGGER_RPM = 2;
inline constexpr int16_t DATALOG_TRIGGER_COUNT = 3;
// The stored value of each option.
QString DataLog_TriggerTag(int16_t trigger);
QString DataLog_TriggerCaption(int16_t trigger);

class DataLogSettings : public QObject {
    Q_OBJECT
public:
    const QStringList& RateItems() const { return rateItems_; }
    // The chosen entry; -1 while none is chosen.
    int32_t RateIndex() const { return rateIndex_; }
    // The chosen entry's text; "" while none is chosen.
    QString RateText() const;
    // Samples per second of the chosen entry (10 while none is chosen).
    int32_t Rate() const;
    void SetRateItems(const QStringList& items, int32_t chosen);
    // The user's choice in the rate list.
    void ChooseRate(int32_t index);

    int16_t Trigger() const { return trigger_; }
    void SetTrigger(int16_t trigger);

    // Back to the state of program start (test fixtures).
    void Reset();

signals:
    // The rate list or the trigger changed.
    void changed();

private:
    QStringList rateItems_;
    int32_t rateIndex_ = -1;
    int16_t trigger_ = DATALOG_TRIGGER_NONE;
};

DataLogSettings& DataLog_Settings();

// The recording timer's interval for a rate entry: 1000 divided by the
// entry's samples per second, rounded ("5" 200 ms, "10" 100, "20" 50).
int32_t DataLog_RateIntervalMs(const QString& rateText);

// Start-up: the selected keys, the rate (1..99, else 10) as the rate list's
// only entry, and the trigger (unchanged when the stored text is no option's).
void DataLog_LoadSettings();
// Closing the page: the three settings written.
void DataLog_SaveSettings();
// Opening the page: the rate list becomes "5", "10", "20", with the entry
// equal to the chosen text chosen again, else "10".
void DataLog_RebuildRateList();

#pragma once
// The production clock and settings store, on Qt Core alone; the services
// that need a display (dialogs, clipboard, sound) are in qt_services.h.

#include "shared/services.h"

// System clock used in production and as the default.
class SystemClock : public Clock {
public:
    double SecondsSinceMidnight() override;
    double SteadySeconds() override;
    void SleepMs(int32_t milliseconds) override;
};

// Settings on QSettings, organisation and application "Brightmoor".
class QtSettingsStore : public SettingsStore {
public:
    QString GetSetting(const QString& section, const QString& key, const QString& defaultValue) override;
    void SaveSetting(const QString& section, const QString& key, const QString& value) override;
    void DeleteSetting(const QString& section, const QString& key) override;
};

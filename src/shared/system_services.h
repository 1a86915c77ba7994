#pragma once
// The production clock and settings store, on Qt Core alone; the services
// that need a display (dialogs, clipboard, sound) are in qt_services.h.

#include "shared/services.h"

#include <functional>
#include <memory>

class QSettings;

// System clock used in production and as the default.
class SystemClock : public Clock {
public:
    double SecondsSinceMidnight() override;
    double SteadySeconds() override;
    void SleepMs(int32_t milliseconds) override;
};

// Settings on QSettings, organisation and application "Brightmoor" unless
// given otherwise. Every write is synced to the file at once and its status
// checked; a write that did not reach the file says why, naming the file
// or folder in the way (a folder that cannot be made, a read-only file or
// folder, a full disk). A file that cannot be read, or holds garbage,
// reads as defaults.
class QtSettingsStore : public SettingsStore {
public:
    QtSettingsStore();
    QtSettingsStore(const QString& organisation, const QString& application);
    // The settings in the given file, in the INI format.
    explicit QtSettingsStore(const QString& file);

    QString GetSetting(const QString& section, const QString& key, const QString& defaultValue) override;

protected:
    QString Store(const QString& section, const QString& key, const QString& value) override;
    QString Remove(const QString& section, const QString& key) override;

private:
    std::unique_ptr<QSettings> open() const;
    QString write(const std::function<void(QSettings&)>& change);
    QString organisation_, application_, file_;
};

// Why the settings file could not be written, in words that follow "The
// settings could not be saved: ", from what stands in its way now: its
// folder is missing, the file or its folder is read-only, the disk is full;
// otherwise that the file could not be written.
QString Settings_WriteFailureCause(const QString& file);

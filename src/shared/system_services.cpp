#include "shared/system_services.h"

#include <QSettings>
#include <QThread>
#include <QTime>
#include <chrono>

double SystemClock::SecondsSinceMidnight() {
    const QTime t = QTime::currentTime();
    return t.msecsSinceStartOfDay() / 1000.0;
}

double SystemClock::SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::SleepMs(int32_t milliseconds) {
    if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}

QString QtSettingsStore::GetSetting(const QString& section, const QString& key, const QString& defaultValue) {
    QSettings s(QString::fromLatin1(APP_TITLE), QString::fromLatin1(APP_TITLE));
    const QVariant v = s.value(section + u'/' + key);
    if (!v.isValid()) return defaultValue;
    return v.toString();
}

void QtSettingsStore::SaveSetting(const QString& section, const QString& key, const QString& value) {
    QSettings s(QString::fromLatin1(APP_TITLE), QString::fromLatin1(APP_TITLE));
    s.setValue(section + u'/' + key, value);
}

void QtSettingsStore::DeleteSetting(const QString& section, const QString& key) {
    QSettings s(QString::fromLatin1(APP_TITLE), QString::fromLatin1(APP_TITLE));
    s.remove(section + u'/' + key);
}

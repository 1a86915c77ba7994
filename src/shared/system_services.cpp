/*
 * Reads the clock, sleeps, and keeps settings through QSettings. The store itself holds only
 * names: open() makes a new QSettings for each read and each attempt at a write, and it goes when
 * that call ends. Store and Remove hand their change to write(), which syncs it and answers with
 * an empty text when it went through. Otherwise Settings_WriteFailureCause looks at the folder,
 * file and disk for words to give back.
 */
#include "shared/system_services.h"

#include <QFileInfo>
#include <QSettings>
#include <QStorageInfo>
#include <QThread>
#include <QTime>
#include <chrono>

// Drops back to 0 at midnight and follows any setting of the system's clock, so the difference of
// two readings can be negative.
double SystemClock::SecondsSinceMidnight() {
    const QTime t = QTime::currentTime();
    return t.msecsSinceStartOfDay() / 1000.0;
}

// Counts from a start the platform chooses and never runs back: only the difference of two
// readings means anything.
double SystemClock::SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::SleepMs(int32_t milliseconds) {
    // Without the test a negative wait would turn huge in the cast: -1 becomes 4294967295 ms, some
    // 49 days, where unsigned long has 32 bits.
    if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}

QtSettingsStore::QtSettingsStore()
    : QtSettingsStore(QString::fromLatin1(APP_TITLE), QString::fromLatin1(APP_TITLE)) {}

QtSettingsStore::QtSettingsStore(const QString& organisation, const QString& application)
    : organisation_(organisation), application_(application) {}

QtSettingsStore::QtSettingsStore(const QString& file) : file_(file) {}

std::unique_ptr<QSettings> QtSettingsStore::open() const {
    if (!file_.isEmpty()) return std::make_unique<QSettings>(file_, QSettings::IniFormat);
    return std::make_unique<QSettings>(organisation_, application_);
}

QString QtSettingsStore::GetSetting(const QString& section, const QString& key, const QString& defaultValue) {
    const QVariant v = open()->value(section + u'/' + key);
    // Invalid means the key is absent; a key stored with an empty text is valid and gives that
    // empty text, not the default.
    if (!v.isValid()) return defaultValue;
    return v.toString();
}

QString QtSettingsStore::Store(const QString& section, const QString& key, const QString& value) {
    return write([&](QSettings& s) { s.setValue(section + u'/' + key, value); });
}

QString QtSettingsStore::Remove(const QString& section, const QString& key) {
    return write([&](QSettings& s) { s.remove(section + u'/' + key); });
}

QString QtSettingsStore::write(const std::function<void(QSettings&)>& change) {
    // Two passes at most: only the first can continue.
    for (int32_t attempt = 1;; ++attempt) {
        const std::unique_ptr<QSettings> s = open();
        change(*s);
        // setValue and remove may leave the change in memory; the status tells of the write only
        // after sync.
        s->sync();
        const QSettings::Status status = s->status();
        if (status == QSettings::NoError) return QString();
        // A file that held garbage reads with a format error, and the status
        // keeps that first error, hiding how the write went. A write that
        // went through has put settings in place of the garbage: the same
        // write once more then reads a clean file and tells.
        if (status == QSettings::FormatError && attempt == 1) continue;
        return Settings_WriteFailureCause(s->fileName());
    }
}

QString Settings_WriteFailureCause(const QString& file) {
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    const QFileInfo folderInfo(folder);
    // Must come first: a missing folder also counts as not writable and would be called read-only
    // further down.
    if (!folderInfo.isDir()) return QStringLiteral("the folder ") + folder + QStringLiteral(" could not be made");
    // isWritable is false for a file that does not exist, hence the test for its existence.
    if (info.exists() && !info.isWritable())
        return QStringLiteral("the file ") + file + QStringLiteral(" is read-only");
    // The file is written beside itself and renamed into place.
    if (!folderInfo.isWritable()) return QStringLiteral("the folder ") + folder + QStringLiteral(" is read-only");
    const QStorageInfo disk(folder);
    // An invalid volume gives -1 free bytes, which would pass for a full disk.
    if (disk.isValid() && disk.isReady() && disk.bytesAvailable() <= 0)
        return QStringLiteral("there is no space left on the disk that holds ") + file;
    return QStringLiteral("the file ") + file + QStringLiteral(" could not be written");
}

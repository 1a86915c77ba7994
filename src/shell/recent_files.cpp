#include "shell/recent_files.h"

#include "shared/services.h"

namespace {

const QString kSection = QStringLiteral("RecentFiles");

QString slotKey(int32_t slot) { return QString::number(slot); }

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

}  // namespace

QStringList RecentFiles_Read() {
    QStringList entries;
    for (int32_t i = 1; i <= RECENT_FILES_COUNT; ++i)
        entries << Services().settings->GetSetting(kSection, slotKey(i), QString());
    return entries;
}

void RecentFiles_Add(const QString& path) {
    if (path.isEmpty()) return;
    QStringList entries = RecentFiles_Read();  // index 0 is slot 1
    int32_t found = -1;
    for (int32_t i = 0; i < RECENT_FILES_COUNT; ++i) {
        if (entries[i].compare(path, kPathCase) == 0) {
            found = i;
            break;
        }
    }
    if (found == 0) return;
    // The entries above the path's old slot (or all, the last dropping out)
    // move down one; the entries below it stay where they are, so a list that
    // is not full keeps its empty slots at the end.
    const int32_t from = found > 0 ? found : RECENT_FILES_COUNT - 1;
    for (int32_t j = from; j >= 1; --j) entries[j] = entries[j - 1];
    entries[0] = path;
    for (int32_t i = 0; i < RECENT_FILES_COUNT; ++i)
        Services().settings->SaveSetting(kSection, slotKey(i + 1), entries[i]);
}

QString RecentFiles_MenuCaption(int32_t slot, const QString& path) {
    // An "&" in the path is shown as itself, not taken as the item's access key.
    return QStringLiteral("&") + slotKey(slot) + QStringLiteral(". ") +
           QString(path).replace(u'&', QStringLiteral("&&"));
}

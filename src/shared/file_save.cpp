#include "shared/file_save.h"

#include <QSaveFile>

SaveResult SaveResult::Failed(const QString& reason) {
    return SaveResult{false, reason.isEmpty() ? QStringLiteral("Unknown error") : reason};
}

SaveResult Misc_SaveFile(const QString& path, const QByteArray& content) {
    if (path.isEmpty()) return SaveResult::Failed(QStringLiteral("No file name was given"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return SaveResult::Failed(file.errorString());
    if (file.write(content) != content.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return SaveResult::Failed(reason);
    }
    if (!file.commit()) return SaveResult::Failed(file.errorString());
    return SaveResult::Saved();
}

#include "shared/file_save.h"

#include <QSaveFile>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

FileSaveWriter& writer() {
    static FileSaveWriter w;
    return w;
}

// Clears the system's last error, so that what a step leaves there is its own.
void clearSystemError() {
    errno = 0;
#ifdef Q_OS_WIN
    SetLastError(0);
#endif
}

bool diskFull(int error) {
#ifdef Q_OS_WIN
    const DWORD last = GetLastError();
    if (last == ERROR_DISK_FULL || last == ERROR_HANDLE_DISK_FULL) return true;
#endif
    return error == ENOSPC
#ifdef EDQUOT
           || error == EDQUOT
#endif
        ;
}

// Why a step of the save failed. A write that runs out of room comes back
// short without the file noting an error of its own: the system's error
// number, taken at once, names the cause then.
QString reasonOf(const QFileDevice& file, int error) {
    if (diskFull(error)) return QString::fromLatin1(FILESAVE_DISK_FULL);
    if (file.error() != QFileDevice::NoError) return file.errorString();
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

}  // namespace

SaveResult SaveResult::Failed(const QString& reason) {
    return SaveResult{false, reason.isEmpty() ? QStringLiteral("Unknown error") : reason};
}

void Misc_SetFileSaveWriter(FileSaveWriter w) { writer() = std::move(w); }

SaveResult Misc_SaveFile(const QString& path, const QByteArray& content) {
    if (path.isEmpty()) return SaveResult::Failed(QStringLiteral("No file name was given"));
    QSaveFile file(path);
    clearSystemError();
    if (!file.open(QIODevice::WriteOnly)) return SaveResult::Failed(reasonOf(file, errno));
    clearSystemError();
    const qint64 written = writer() ? writer()(file, content) : file.write(content);
    if (written != content.size()) {
        const QString reason = reasonOf(file, errno);
        file.cancelWriting();
        return SaveResult::Failed(reason);
    }
    clearSystemError();
    if (!file.commit()) return SaveResult::Failed(reasonOf(file, errno));
    return SaveResult::Saved();
}

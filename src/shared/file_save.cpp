#include "shared/file_save.h"

#include <QSaveFile>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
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
// number, taken at once, names the cause then. Where the file wrote out its
// own buffer, it notes a full disk as a resource error.
QString reasonOf(const QFileDevice& file, int error) {
    if (diskFull(error) || file.error() == QFileDevice::ResourceError) return QString::fromLatin1(FILESAVE_DISK_FULL);
    if (file.error() != QFileDevice::NoError) return file.errorString();
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

// Asks the system to store what was written to the file. False, with the
// system's error number left in errno, when it could not; a file system that
// has no such request has nothing to report.
bool storeOnDisk(QFileDevice& file) {
#ifdef Q_OS_WIN
    Q_UNUSED(file);
    return true;  // committing the file asks for it; a short write was seen before
#else
    if (::fsync(file.handle()) == 0) return true;
    return errno == EINVAL || errno == ENOTSUP;
#endif
}

// Puts the whole content into the opened temporary file and makes sure the
// disk took it: the empty text then, else why not. The file keeps a content
// of up to 16 kB in its own buffer, and committing writes that buffer out
// without looking at how the write went: a full disk would leave a cut file
// in place of the old one. So the buffer is written out here and checked,
// the file's length on the disk is compared with the content's, and the
// system is asked to store it, which is where a disk that holds writes back
// (a network share) reports running out of room.
QString writeWhole(QSaveFile& file, const QByteArray& content) {
    clearSystemError();
    const qint64 written = writer() ? writer()(file, content) : file.write(content);
    bool whole = written == content.size();
    if (whole) {
        clearSystemError();
        whole = file.flush();
    }
    if (whole) {
        clearSystemError();
        whole = file.size() == content.size();
    }
    if (whole) {
        clearSystemError();
        whole = storeOnDisk(file);
    }
    if (whole) return QString();
    // The step's own error number names the cause: a write the disk took
    // only in part leaves the file without an error text of its own.
    const int error = errno;
    if (error != 0 && !diskFull(error)) return QString::fromLocal8Bit(std::strerror(error));
    const QString reason = reasonOf(file, error);
    return reason.isEmpty() ? QStringLiteral("The disk did not take the whole file") : reason;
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
    // The old file is replaced only by one that holds every byte given.
    const QString failed = writeWhole(file, content);
    if (!failed.isEmpty()) {
        file.cancelWriting();
        return SaveResult::Failed(failed);
    }
    clearSystemError();
    if (!file.commit()) return SaveResult::Failed(reasonOf(file, errno));
    return SaveResult::Saved();
}

#pragma once
// Writing a whole file safely: the content goes to a temporary file beside the
// target, which replaces the old file only once it is complete, so a failed
// save never destroys what was there. A failure keeps its reason for the user.

#include <QByteArray>
#include <QString>
#include <functional>

class QFileDevice;

// The reason given for a save that met a full disk, at whatever step.
inline constexpr const char* FILESAVE_DISK_FULL = "No space left on the disk";

// What a save did: saved, or why not.
struct SaveResult {
    bool saved = false;
    // Why the save failed, in the words of the system where it has them;
    // never empty after a failure, empty after a success.
    QString error;

    explicit operator bool() const { return saved; }
    static SaveResult Saved() { return SaveResult{true, QString()}; }
    // A failure with its reason ("Unknown error" when the system gave none).
    static SaveResult Failed(const QString& reason);
};

// Writes content to path as a whole (temporary file and rename): the new
// file replaces the old one only once the disk holds every byte of it. Fails,
// leaving the old file as it was and no temporary file behind, for an empty
// path or any create, write, store or rename error. A disk that is full gives
// FILESAVE_DISK_FULL as the reason; other causes (a limit on the size of
// files) are named in the system's words.
SaveResult Misc_SaveFile(const QString& path, const QByteArray& content);

// How Misc_SaveFile puts the content into the opened temporary file: the
// bytes written, as QIODevice::write counts them, with the system's error
// number left in errno. Tests put a writer in its place that meets a full
// disk; an empty function puts the file's own write back.
using FileSaveWriter = std::function<qint64(QFileDevice& file, const QByteArray& content)>;
void Misc_SetFileSaveWriter(FileSaveWriter writer);

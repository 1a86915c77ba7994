#pragma once
// Writing a whole file safely: the content goes to a temporary file beside the
// target, which replaces the old file only once it is complete, so a failed
// save never destroys what was there. A failure keeps its reason for the user.

#include <QByteArray>
#include <QString>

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

// Writes content to path as a whole (temporary file and rename). Fails, and
// leaves the old file as it was, for an empty path or any create, write or
// rename error.
SaveResult Misc_SaveFile(const QString& path, const QByteArray& content);

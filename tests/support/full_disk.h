#pragma once
// A disk that fills up while a file is saved: while a FullDisk lives, every
// save gets `room` bytes into its file, then the write comes back short with
// ENOSPC, as the system answers on a full file system.

#include "shared/file_save.h"

#include <QFileDevice>
#include <cerrno>

class FullDisk {
public:
    explicit FullDisk(qint64 room = 1000) {
        Misc_SetFileSaveWriter([room](QFileDevice& file, const QByteArray& content) {
            const qint64 written = file.write(content.left(room));
            file.flush();
            errno = ENOSPC;
            return written;
        });
    }
    ~FullDisk() { Misc_SetFileSaveWriter(nullptr); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};

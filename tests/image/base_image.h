#pragma once
// Built-in base images as loaded EPROM objects, and the state of a running PEM
// rebuilt from the writes it received.

#include "image/eprom.h"
#include "shared/misc_resources.h"
#include "support/image_test_support.h"

#include <QString>
#include <vector>

inline EPROM LoadBaseEPROM(const char* name) {
    EPROM e;
    e.LoadFromArray(Misc_LoadBaseImage(QString::fromLatin1(name)));
    return e;
}

// The PEM content after the writes, starting from `start`. The write at index
// `lost` (if any) is taken as never arrived: a write the box did not confirm
// may or may not have reached the PEM.
inline QByteArray ReplayPEM(QByteArray start, const std::vector<PEMWrite>& writes, size_t lost = SIZE_MAX) {
    for (size_t i = 0; i < writes.size(); ++i) {
        if (i != lost) start.replace(writes[i].address, writes[i].bytes.size(), writes[i].bytes);
    }
    return start;
}

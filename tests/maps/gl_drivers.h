#pragma once
// The GL driver keeps some memory to the end and is unloaded before the leak
// check runs, which then cannot name it. Kept loaded, it is named, and the
// suppressions for system libraries cover it. Tests that show a 3-D chart
// call this once the chart has been drawn.

#include <QString>
#include <dlfcn.h>
#include <link.h>

inline void KeepGLDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const QString path = QString::fromLocal8Bit(info->dlpi_name);
            if (path.contains(QLatin1String("/dri/"))) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

#pragma once
// The GL driver keeps some memory to the end and is unloaded when the display
// connection closes, before the leak check runs, which then cannot name it.
// Kept loaded, it is named, and the suppressions for system libraries cover
// it. The shared test main does this after the tests have run; a test may do
// it earlier.

#include <QString>
#include <dlfcn.h>
#include <link.h>

inline void Test_KeepGLDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const QString path = QString::fromLocal8Bit(info->dlpi_name);
            if (path.contains(QLatin1String("/dri/"))) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

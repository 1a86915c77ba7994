#pragma once
// What the tests that show a 3-D chart need: to know whether one can be shown
// here, and the GL driver kept loaded for the leak check.

#include "maps/map_chart.h"

#include <QGuiApplication>
#include <QString>
#include <dlfcn.h>
#include <link.h>

// Why no 3-D chart can be shown on this display; empty when one can.
inline QString GL_Why3DChartUnavailable() {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return QStringLiteral("3-D charts need a display (run under xvfb-run)");
    if (!MapChart_OpenGLAvailable()) return QStringLiteral("no OpenGL context on this display");
    return {};
}

// The GL driver keeps some memory to the end and is unloaded before the leak
// check runs, which then cannot name it. Kept loaded, it is named, and the
// suppressions for system libraries cover it.
inline void GL_KeepDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const QString path = QString::fromLocal8Bit(info->dlpi_name);
            if (path.contains(QLatin1String("/dri/"))) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

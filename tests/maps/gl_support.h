#pragma once
// What the tests that show a 3-D chart need: to know whether one can be shown
// here, and the GL driver kept loaded for the leak check.

#include "maps/map_chart.h"

#include <QGuiApplication>
#include <QString>

// Why no 3-D chart can be shown on this display; empty when one can.
inline QString GL_Why3DChartUnavailable() {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return QStringLiteral("3-D charts need a display (run under xvfb-run)");
    if (!MapChart_OpenGLAvailable()) return QStringLiteral("no OpenGL context on this display");
    return {};
}

/*
 * Finds out whether OpenGL works by making a context current on an offscreen surface, and keeps
 * the first answer for the life of the process.
 */
#include "shared/opengl_probe.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace {

bool g_openGLAllowed = true;
int g_openGLProbe = -1;  // -1 not yet probed, 0 no, 1 yes

bool ProbeOpenGL() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QString platform = QGuiApplication::platformName();
    // Q3DBars crashes where there is no real display.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid()) return false;
    QOpenGLContext context;
    context.setFormat(surface.format());
    if (!context.create() || !context.makeCurrent(&surface)) return false;
    context.doneCurrent();
    return true;
}

}  // namespace

bool Misc_OpenGLAvailable() {
    if (!g_openGLAllowed) return false;
    // A failed probe is kept as well, so the first call has to come after the QGuiApplication
    // exists. Forbidding OpenGL leaves the kept answer alone, and allowing it again needs no
    // second probe.
    if (g_openGLProbe < 0) g_openGLProbe = ProbeOpenGL() ? 1 : 0;
    return g_openGLProbe == 1;
}

void Misc_AllowOpenGL(bool allow) { g_openGLAllowed = allow; }

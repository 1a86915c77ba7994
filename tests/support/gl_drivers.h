#pragma once
// The GL driver keeps some memory to the end and is unloaded when the display
// connection closes, before the leak check runs, which then cannot name it.
// Kept loaded, it is named, and the suppressions for system libraries cover
// it. The shared test main does this after the tests have run; a test may do
// it earlier.
//
// A process that made an OpenGL context has the driver's threads running at
// exit, and the leak check's tracer can crash on them (a fatal error after
// every test passed). CTest therefore runs the cases that make one without
// the leak check (see bm_add_test in support/CMakeLists.txt), and the shared
// test main fails a process that made one with the leak check still on.

#include <QString>
#include <dlfcn.h>
#include <link.h>

// A window with OpenGL in it appears once the driver has started, which in a
// sanitizer build on a loaded machine can take longer than QTest's 5 s: the
// cases wait up to this long for it (the wait ends when it is on screen).
inline constexpr int TEST_GL_WINDOW_EXPOSED_MS = 60000;

inline void Test_KeepGLDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const QString path = QString::fromLocal8Bit(info->dlpi_name);
            if (path.contains(QLatin1String("/dri/"))) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// Whether a GL driver is loaded: this process has made an OpenGL context.
inline bool Test_GLDriverLoaded() {
    bool loaded = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (QString::fromLocal8Bit(info->dlpi_name).contains(QLatin1String("/dri/"))) *static_cast<bool*>(found) = true;
            return 0;
        },
        &loaded);
    return loaded;
}

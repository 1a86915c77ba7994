// Shared main of every test executable: a QApplication (widgets need one),
// on the offscreen platform when no display is available.
#include "support/gl_drivers.h"

#include <QApplication>
#include <QByteArray>
#include <QLocale>
#include <cstdio>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define BM_TEST_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BM_TEST_LEAK_CHECKED 1
#endif
#endif

namespace {

#ifdef BM_TEST_LEAK_CHECKED
// Whether the leak check runs at exit: on unless the sanitizer options (the
// leak options read last) say detect_leaks=0.
bool LeakCheckAtExit() {
    bool on = true;
    for (const char* variable : {"ASAN_OPTIONS", "LSAN_OPTIONS"}) {
        QByteArray options = qgetenv(variable);
        options.replace(' ', ':').replace(',', ':');
        for (const QByteArray& option : options.split(':')) {
            if (!option.startsWith("detect_leaks=")) continue;
            const QByteArray value = option.mid(13);
            on = value != "0" && value != "false" && value != "no";
        }
    }
    return on;
}

// The cases this process ran, for the message.
std::string CasesRun() {
    std::string names;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(t);
            if (!info.should_run()) continue;
            names += names.empty() ? "" : ", ";
            names += std::string(suite.name()) + "." + info.name();
        }
    }
    return names;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    Test_KeepGLDriversLoaded();
#ifdef BM_TEST_LEAK_CHECKED
    // Fails here, every time, rather than now and then in the leak check.
    if (Test_GLDriverLoaded() && LeakCheckAtExit()) {
        std::fprintf(stderr,
                     "An OpenGL context was made with the leak check on, whose tracer can crash on the GL "
                     "driver's threads at exit. A case that makes one belongs to a test suite whose name ends "
                     "in \"OpenGL\", which CTest runs without the leak check (see bm_add_test in "
                     "tests/support/CMakeLists.txt); run by hand, it needs LSAN_OPTIONS=detect_leaks=0. "
                     "Cases run: %s\n",
                     CasesRun().c_str());
        return 1;
    }
#endif
    return result;
}

// The one application object of a test program that needs one.
#ifndef KEST_TESTS_SUPPORT_TEST_APP_H
#define KEST_TESTS_SUPPORT_TEST_APP_H

#include <QApplication>

#include <cstdlib>

// The one application object of the test program, made on first use and kept
// for the whole run; offscreen unless QT_QPA_PLATFORM says otherwise.
inline QCoreApplication* test_app()
{
    if (!QCoreApplication::instance()) {
        if (!std::getenv("QT_QPA_PLATFORM"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "kest_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return QCoreApplication::instance();
}

#endif  // KEST_TESTS_SUPPORT_TEST_APP_H

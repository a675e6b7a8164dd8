#pragma once

#include <QApplication>

// The one QApplication of a test program, made on first use (tests run with
// the offscreen platform).
inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "tessary-ui-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

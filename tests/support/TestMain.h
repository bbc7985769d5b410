#pragma once
// Main for a test program: a fresh temporary HOME (and XDG folders inside it) before
// Qt starts, the offscreen platform, and recorded dialogs in place of real ones.
#include "support/RecordingDialogs.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace testsupport {

// The HOME of this test program, made before QApplication.
QString home();
// The recording dialogs installed for the whole program.
RecordingDialogs& dialogs();
// Sets up HOME/XDG variables in a new temporary folder; returns it.
QString prepareEnvironment();

// How long a test waits for what must come: long, since a loaded machine is slow, and
// a wait ends as soon as it has come.
constexpr int patienceMs = 30000;

} // namespace testsupport

#define TESSARIN_TEST_MAIN(TestObject)                                   \
    int main(int argc, char** argv)                                     \
    {                                                                   \
        testsupport::prepareEnvironment();                              \
        QApplication app(argc, argv);                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                        \
        platform::Dialogs::setInstance(&testsupport::dialogs());        \
        TestObject tc;                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                      \
        return QTest::qExec(&tc, argc, argv);                           \
    }

#pragma once
// Main for a test program: a fresh temporary HOME (and XDG folders inside it) before
// Qt starts, the offscreen platform, and recorded dialogs in place of real ones.
#include "support/RecordingDialogs.h"

#include <QApplication>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace testsupport {

// The HOME of this test program, made before QApplication.
QString home();
// The recording dialogs installed for the whole program.
RecordingDialogs& dialogs();
// Sets up HOME/XDG variables in a new temporary folder; returns it.
QString prepareEnvironment();

// A screen of the offscreen platform: its name and geometry, all of it available.
struct OffscreenScreen {
    const char* name;
    QRect geometry;
};
// Gives the offscreen platform `screens` by a configuration file in `folder`, before
// QApplication is made; false when the file could not be written. The platform takes them
// in the order of their names, the first the primary: name them in that order.
bool useOffscreenScreens(const QString& folder, const QList<OffscreenScreen>& screens);

// The program's arguments. With TESSARIN_TEST_SHARE set to "k/n" and no test function
// named, the k-th of every n test rows the program lists (-datatags) instead: ctest runs a
// long program as n entries at once, each in a process and HOME of its own.
QStringList shareArguments(const QObject& test, int argc, char** argv);

// How long a test waits for what must come: long, since a loaded machine is slow, and
// a wait ends as soon as it has come.
constexpr int patienceMs = 30000;

} // namespace testsupport

#define TESSARIN_TEST_RUN(TestObject)                                    \
    QApplication app(argc, argv);                                       \
    app.setAttribute(Qt::AA_Use96Dpi, true);                            \
    platform::Dialogs::setInstance(&testsupport::dialogs());            \
    TestObject tc;                                                      \
    QTEST_SET_MAIN_SOURCE_PATH                                          \
    return QTest::qExec(&tc, testsupport::shareArguments(tc, argc, argv));

#define TESSARIN_TEST_MAIN(TestObject)                                   \
    int main(int argc, char** argv)                                     \
    {                                                                   \
        testsupport::prepareEnvironment();                              \
        TESSARIN_TEST_RUN(TestObject)                                   \
    }

// As TESSARIN_TEST_MAIN, with the offscreen platform given the screens that follow
// (OffscreenScreen values, see useOffscreenScreens).
#define TESSARIN_TEST_MAIN_ON_SCREENS(TestObject, ...)                   \
    int main(int argc, char** argv)                                     \
    {                                                                   \
        if (!testsupport::useOffscreenScreens(testsupport::prepareEnvironment(), {__VA_ARGS__})) \
            return 1;                                                   \
        TESSARIN_TEST_RUN(TestObject)                                   \
    }

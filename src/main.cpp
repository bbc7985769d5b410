#include "app/App.h"
#include "platform/PixelThreads.h"
#include "platform/Relaunch.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarin"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARIN_VERSION));
    // Nothing may end the run before the application object has opened.
    application.setQuitOnLastWindowClosed(false);
    Startup::_Startup();
    QTimer::singleShot(0, &application, &Startup::raiseOpenEvents);
    const int exitCode = application.exec();
    // "Require restart": the preferences are saved and the event loop has ended.
    platform::Relaunch::startIfRequested();
    // The code of a run that ends without the work it stopped (PixelThreads.h).
    platform::PixelThreads::setExitCode(exitCode);
    return exitCode;
}

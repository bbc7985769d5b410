#include "app/App.h"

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
    return application.exec();
}

#include "app/App.h"

#include "app/AboutWindow.h"
#include "app/FileTypes.h"
#include "app/Window2.h"
#include "app/Resources.h"
#include "mainwindow/Window1.h"
#include "preferences/WindowP.h"
#include "stamp/Window3a.h"
#include "stamp/Window3b.h"
#include "stamp/Window3c.h"
#include "platform/Config.h"
#include "platform/Dialogs.h"
#include "platform/DroppedFiles.h"
#include "platform/EndingSignals.h"
#include "platform/Paths.h"
#include "platform/PixelThreads.h"
#include "tools/panels/Jobs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {
App* theApp = nullptr;
}

App::App()
{
    theApp = this;
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { Event_Close(); });
}

App::~App()
{
    if (theApp == this)
        theApp = nullptr;
}

App* App::instance()
{
    return theApp;
}

void App::Event_Close()
{
    m_quitRequested = true;
}

void App::Event_Open()
{
    qApp->setQuitOnLastWindowClosed(true);
    AppTitle = QStringLiteral("Tessarin");
    AppFolder = QStringLiteral("Tessarin");
    MySound1 = Resources::KeenBell13();

    if (const QString failure = prepareDataFolder(); !failure.isEmpty()) {
        platform::Dialogs::instance().messageBox(failure);
        quit(1);
        return;
    }
    if (!checkDatabaseKey())
        return;

    removeGoneBuilds();
    platform::DroppedFiles::removeGoneRuns();
    myDB2 = std::make_unique<platform::Database>();
    myDB2->setEncryptionKey(platform::Config::databaseKey());
    myDB2->setDatabaseFile(QDir(dFdr).filePath(AppFolder));
    myDB2->setAutoCommit(true);

    // Held until connected, so that no start changes the file in between.
    const int held = holdPlacedDatabase();
    // An empty file holds nothing to keep: it is made afresh like a missing one.
    const bool found = myDB2->fileExists() && !myDB2->fileIsEmpty();
    // A database without the settings table can't serve a Save or a Load.
    const bool connected = found && myDB2->connect() && myDB2->select(QStringLiteral("SELECT count(*) FROM Settingz"));
    if (held >= 0)
        ::close(held);
    if (found) {
        if (!connected) {
            DisplayDatabaseError2(false);
            quit(1);
            return;
        }
    } else {
        CreateDatabaseFile2();
        if (m_quitRequested)
            return;
    }
    ReadSettings();
}

QString App::prepareDataFolder()
{
    const QString folderFailure = QStringLiteral("Tessarin cannot create its data folder.\n\n");
    const QString root = platform::Paths::applicationData();
    if (root.isEmpty())
        return folderFailure;
    dFdr = QDir(root).filePath(AppFolder);
    if (!QDir(dFdr).exists()) {
        if (!QDir().mkpath(dFdr))
            return folderFailure + QDir::toNativeSeparators(dFdr);
        QFile::setPermissions(dFdr, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    dFdr2 = QDir(dFdr).filePath(QStringLiteral("Preferences.txt"));
    if (!QFile::exists(dFdr2)) {
        QFile file(dFdr2);
        // Another first start at once may have made it meanwhile.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !QFile::exists(dFdr2))
            return QStringLiteral("Tessarin cannot create its preferences file.\n\n")
                + QDir::toNativeSeparators(dFdr2) + QStringLiteral("\n\n") + file.errorString();
    }
    return {};
}

// The key lives in the installation's settings file; without it no database can be
// opened or made, and the user has to be told which file to mend.
bool App::checkDatabaseKey()
{
    if (!platform::Config::databaseKey().isEmpty())
        return true;
    const QString file = platform::Config::filePath();
    const QString why = QFileInfo::exists(file)
        ? QStringLiteral("Tessarin's settings file has no database key.\n\n")
        : QStringLiteral("Tessarin cannot find its settings file.\n\n");
    platform::Dialogs::instance().messageBox(why + QDir::toNativeSeparators(file));
    quit(1);
    return false;
}

void App::Event_NewDocument()
{
}

bool App::_FileNew_Action()
{
    Event_NewDocument();
    return false;
}

void App::quit(int exitCode)
{
    m_quitRequested = true;
    QCoreApplication::exit(exitCode);
}

namespace Startup {

namespace {

// File > Quit: the main window's handler, then the application's quit, which closes every
// window (a batch's window stops its jobs) and ends the event loop. The main window is
// closed even where Preferences or the stamp tool hide it: its batch stops too.
void quitAsFileQuit()
{
    if (Window1::exists()) {
        Window1::instance()._FileQuit_Action();
        Window1::instance().close();
    }
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
}

} // namespace

int _Startup()
{
    FileTypes::_Initialize();
    auto* app = new App;
    app->setParent(qApp);
    // Logout, shutdown and kill end the run as its Quit does; a second one while that
    // quit waits (a message box) ends it at once, the unfinished outputs removed.
    platform::EndingSignals::install(app, quitAsFileQuit, [] {
        Jobs::stopAll();
        platform::PixelThreads::endAtOnce();
    });
    MenuBar1::instance().setApplicationHost(app);
    app->addMenuHandler(QStringLiteral("FileNew"), [app] { return app->_FileNew_Action(); });
    Window1::instance();
    return 0;
}

void raiseOpenEvents()
{
    App* app = App::instance();
    app->Event_Open();
    if (app->quitRequested())
        return;
    Window1& main = Window1::instance();
    main.show();
    main.Event_Open();
}

void shutdownForTesting()
{
    AboutWindow::destroyForTesting();
    Window2::destroyForTesting();
    Window3a::destroyForTesting();
    Window3b::destroyForTesting();
    Window3c::destroyForTesting();
    Window1::destroyForTesting();
    WindowP::destroyForTesting();
    delete App::instance();
    MenuBar1::resetForTesting();
    Resources::resetForTesting();
}

} // namespace Startup

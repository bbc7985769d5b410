#pragma once
#include "app/MenuBar1.h"
#include "platform/Database.h"
#include "platform/Sound.h"

#include <QObject>
#include <QString>
#include <memory>

// The application object: the run's shared state, reached by every window.
class App : public QObject, public MenuHandlerHost {
    Q_OBJECT
public:
    App();
    ~App() override;
    // The one application object of the run, or nullptr before start-up.
    static App* instance();

    QString dFdr;                 // the data folder
    QString dFdr2;                // the preferences file inside it
    QString AppTitle;
    QString MyText01, MyText02, MyText03, MyText04, MyText05;
    std::unique_ptr<platform::Database> myDB2;
    QString AppFolder;
    QString MyText08, MyText07, MyText06;
    std::shared_ptr<platform::Sound> MySound1;

    // The running version, "1.0.0": five characters, as the update check compares.
    static QString LongVersion() { return QStringLiteral(TESSARIN_VERSION); }

    virtual void Event_Close();
    virtual void Event_Open();
    virtual void Event_NewDocument();
    virtual bool _FileNew_Action();
    virtual void DisplayDatabaseError2(bool rollback);

    // Ends the run; later start-up steps check quitRequested() and stop.
    void quit(int exitCode = 0);
    // The run ends by a Quit, which closes every window: from here on no window's close
    // stands for its own Close button.
    void quitStarted() { m_quitRequested = true; }
    bool quitRequested() const { return m_quitRequested; }
    // True once the preferences file was read at start-up (nothing is written otherwise).
    bool preferencesRead() const { return m_preferencesRead; }
    void setPreferencesRead() { m_preferencesRead = true; }

private:
    void ReadSettings();
    void CreateDatabaseFile2();
    // Removes what first starts that ended while building left in the data folder.
    void removeGoneBuilds() const;
    // The database file at its name, shared-locked once no start copies into it (see
    // putInPlace), for the caller to connect to and then close; -1 when there is none. A
    // copy that a start never finished is removed first.
    int holdPlacedDatabase() const;
    // The message for what could not be made, or "" when the folder and file are there.
    QString prepareDataFolder();
    bool checkDatabaseKey();

    bool m_quitRequested = false;
    bool m_preferencesRead = false;
};

// The start-up routine and the order of the Open events.
namespace Startup {
// Registers the file types, creates App with its menu bar, routes FileNew to App and
// creates the main window. Returns 0.
int _Startup();
// Raises App.Event_Open and then, unless start-up ended, the main window's Open event.
void raiseOpenEvents();
// Tears the run down (windows, App, menu bar) so a test can start again.
void shutdownForTesting();
} // namespace Startup

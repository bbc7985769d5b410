#include "app/App.h"

#include <QFile>

// Reads "Preferences.txt" and applies it; a missing file leaves everything as it is.
void App::ReadSettings()
{
    if (!QFile::exists(dFdr2))
        return;
    setPreferencesRead();
}

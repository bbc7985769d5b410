#pragma once
// Runs the application's start-up in-process, the way main() does, and tears it down so
// the next test can start again in the same temporary HOME.
#include "app/App.h"
#include "mainwindow/Window1.h"
#include "platform/Config.h"

#include <QByteArray>
#include <QString>

namespace testsupport {

QString dataFolder();        // ~/.local/share/Tessarin
QString databaseFile();      // the settings database
QString preferencesFile();   // Preferences.txt
void removeDataFolder();
QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

// Start-up routine and both Open events; returns the application object.
App* startApplication();
// The same with the main window's timers held from before start-up first yields: they
// stay active, but no tick of theirs runs a handler while the window lives. A test then
// reads what start-up built and what the test itself set, not what a 500 ms check did
// meanwhile on a slow machine. Ticks a test sends itself (a timer's timeout() invoked)
// still run.
App* startApplicationWithTimersHeld();
void stopApplication();

// Whether exactly one message was shown, in three paragraphs: `first`, the file it names
// and a reason (the system's words, not compared).
bool shownOnceNamingFile(const QString& first, const QString& file);

// Rows of the settings table read with the configured key, or nullopt when it won't open.
std::optional<std::vector<QStringList>> settingsRows();
// The row of `name` as stored: dSet01 .. dSet20; empty when there is none.
QStringList storedRow(const QString& name);
// One statement on the settings file, beside the app's own connection.
bool onDatabase(const QString& sql, const QVariantList& values = {});

} // namespace testsupport

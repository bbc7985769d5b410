#pragma once
#include <QString>

namespace platform {

// Starting the application again once this run has ended: a request is noted during the
// run; after the event loop has returned (and the preferences are saved) main() calls
// startIfRequested(), which starts the app's own executable as a new process.
struct Relaunch {
    static void request();
    static bool requested();
    static void clearForTesting();

    // The program started again: this executable, by absolute path.
    static QString program();
    // Starts the program detached, with no arguments, when a restart was requested.
    // Returns whether a new process was started.
    static bool startIfRequested();
};

} // namespace platform

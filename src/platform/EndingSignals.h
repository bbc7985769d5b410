#pragma once
#include <functional>

class QObject;

namespace platform {

// The signals that end a session's programs (SIGTERM at logout, shutdown or kill; SIGHUP
// when the terminal or session goes; SIGINT from a terminal) taken as the application's
// own Quit instead of their default end, which would leave an output under its temporary
// name. Their handler only writes the signal to a pipe; the event loop's thread reads it
// and calls `quit`. A signal that comes while that quit is under way calls `atOnce`; one
// that comes well past the time a quit takes (the event loop is held) ends the process by
// the signal's default action. A signal
// ignored at the start (nohup) stays ignored. Children get the default actions, as a
// program started by exec always does, and no descriptor of the pipe.
struct EndingSignals {
    // Once the QApplication exists; the reader lives as long as `owner`.
    static void install(QObject* owner, std::function<void()> quit, std::function<void()> atOnce);
};

} // namespace platform

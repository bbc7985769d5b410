#pragma once
#include <QString>

namespace platform {

// Folders the application reads and writes. The resource and tool folders sit beside
// the folder of the executable, so the build tree and an installed copy look alike.
struct Paths {
    static QString applicationData();   // the user's application-data folder
    static QString desktop();           // the Desktop, or the home folder without one
    static QString resourceFolder();    // "<exe dir>/../Resources"
    static QString toolFolder();        // "<exe dir>/../tools"

    // Tests point the resource and tool folders elsewhere; an empty text restores the
    // default.
    static void setResourceFolder(const QString& folder);
    static void setToolFolder(const QString& folder);
};

} // namespace platform

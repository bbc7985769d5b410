#pragma once
#include <QString>

namespace platform {

// The installation's settings file "Tessarin.conf" in the resource folder: the
// settings database key and the web addresses. Values are read on each request, so a
// test that rewrites or overrides them sees the change at once.
struct Config {
    static QString filePath();                  // where the settings file is looked for
    static QString value(const QString& key);   // "database/key", "web/site", ...
    static void setOverride(const QString& key, const QString& value);
    static void clearOverrides();

    static QString databaseKey() { return value(QStringLiteral("database/key")); }
    static QString siteAddress() { return value(QStringLiteral("web/site")); }
    static QString supportAddress() { return value(QStringLiteral("web/support")); }
    static QString makerAddress() { return value(QStringLiteral("web/maker")); }
    static QString updateAddress() { return value(QStringLiteral("web/update")); }
};

} // namespace platform

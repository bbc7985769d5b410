/*
 * Looks up installation settings by key, with values set in the process through setOverride taking
 * precedence over the INI settings file. clearOverrides makes the file's values show again.
 */
#include "platform/Config.h"

#include "platform/Paths.h"

#include <QDir>
#include <QHash>
#include <QSettings>

namespace platform {

namespace {
QHash<QString, QString>& overrides()
{
    static QHash<QString, QString> map;
    return map;
}
} // namespace

QString Config::filePath()
{
    return QDir(Paths::resourceFolder()).filePath(QStringLiteral("Tessarin.conf"));
}

QString Config::value(const QString& key)
{
    if (auto it = overrides().constFind(key); it != overrides().constEnd())
        return *it;
    const QSettings file(filePath(), QSettings::IniFormat);
    // The value is trimmed, and a key missing from the file gives an empty string.
    return file.value(key).toString().trimmed();
}

void Config::setOverride(const QString& key, const QString& value)
{
    overrides().insert(key, value);
}

void Config::clearOverrides()
{
    overrides().clear();
}

} // namespace platform

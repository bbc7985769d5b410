#include "tools/panels/Batch.h"

#include "platform/Dialogs.h"

#include <QFileInfo>

namespace Batch {

namespace {
bool active = false;
bool stopAsked = false;
QStringList failed;
} // namespace

bool begin()
{
    if (active)
        return false;
    active = true;
    stopAsked = false;
    failed.clear();
    return true;
}

bool running()
{
    return active;
}

void fail(const QString& file, const QString& why)
{
    // One line per file, whatever characters its name holds.
    QString line = QFileInfo(file).fileName() + QStringLiteral(": ") + why;
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    failed << line;
}

QStringList failures()
{
    return failed;
}

void cancel()
{
    stopAsked = true;
}

bool cancelled()
{
    return stopAsked;
}

void end()
{
    active = false;
    const QStringList report = failed;
    failed.clear();
    // A batch stopped because its window closed leaves quietly.
    if (!report.isEmpty() && !stopAsked)
        platform::Dialogs::instance().messageBox(failureMessage(report));
}

QString failureMessage(const QStringList& failures)
{
    const QString head = failures.size() == 1 ? QStringLiteral("1 file could not be written:")
                                              : QStringLiteral("%1 files could not be written:").arg(failures.size());
    return head + QStringLiteral("\n\n") + failures.join(QLatin1Char('\n'));
}

} // namespace Batch

#include "tools/panels/Batch.h"

#include "platform/Dialogs.h"
#include "tools/panels/Jobs.h"

#include <QFileInfo>

#include <algorithm>

namespace Batch {

namespace {
bool active = false;
bool stopAsked = false;
int inHand = 0;
// Each failure with the place of its file in the drop.
QList<std::pair<int, QString>> failed;
} // namespace

bool begin()
{
    if (active)
        return false;
    active = true;
    stopAsked = false;
    inHand = 0;
    failed.clear();
    return true;
}

bool running()
{
    return active;
}

void nextFile()
{
    ++inHand;
}

int currentFile()
{
    return inHand;
}

void fail(const QString& file, const QString& why)
{
    failAt(inHand, file, why);
}

void failAt(int place, const QString& file, const QString& why)
{
    // One line per file, whatever characters its name holds.
    QString line = QFileInfo(file).fileName() + QStringLiteral(": ") + why;
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    // After the failures of earlier files, and of this file's earlier steps.
    const auto after = std::upper_bound(failed.begin(), failed.end(), place,
                                        [](int p, const std::pair<int, QString>& f) { return p < f.first; });
    failed.insert(after, {place, line});
}

QStringList failures()
{
    QStringList lines;
    for (const auto& f : std::as_const(failed))
        lines << f.second;
    return lines;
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
    Jobs::waitForAll();
    Jobs::release();
    active = false;
    const QStringList report = failures();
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

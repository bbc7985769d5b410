#include "tools/panels/Batch.h"

#include "platform/Dialogs.h"
#include "tools/convert/OutputNames.h"
#include "tools/panels/Jobs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QSet>

#include <optional>

#include <sys/stat.h>

#include <algorithm>

namespace Batch {

namespace {
bool active = false;
bool stopAsked = false;
int inHand = 0;
// Each failure, and each file left out on purpose, with the place of its file in the drop.
QList<std::pair<int, QString>> failed;
QList<std::pair<int, QString>> notMade;
// The dropped files by device and inode, and the outputs claimed, by absolute path.
QSet<std::pair<quint64, quint64>> dropped;
QSet<QString> claimed;
constexpr int kShownFailures = 20;

std::optional<std::pair<quint64, quint64>> fileIdentity(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::pair<quint64, quint64>(st.st_dev, st.st_ino);
}

// A file's name on one line of a message, whatever characters it holds.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return text;
}

QStringList namesOf(const QList<QUrl>& files)
{
    QStringList names;
    for (const QUrl& file : files)
        names << oneLine(file.fileName());
    return names;
}

// A message's head, then at most `shown` of the lines, then how many more.
QString listed(const QString& head, const QStringList& lines, qsizetype shown = kShownFailures)
{
    QString text = head + QStringLiteral("\n\n") + lines.mid(0, shown).join(QLatin1Char('\n'));
    if (lines.size() > shown)
        text += QStringLiteral("\nand %1 more").arg(lines.size() - shown);
    return text;
}

QString failedHead(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 file could not be written:")
                      : QStringLiteral("%1 files could not be written:").arg(count);
}

QString notMadeHead(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 file was not made:") : QStringLiteral("%1 files were not made:").arg(count);
}

// A line after those of earlier files, and of this file's earlier steps.
void note(QList<std::pair<int, QString>>& lines, int place, const QString& file, const QString& why)
{
    const QString line = oneLine(QFileInfo(file).fileName() + QStringLiteral(": ") + why);
    const auto after = std::upper_bound(lines.begin(), lines.end(), place,
                                        [](int p, const std::pair<int, QString>& f) { return p < f.first; });
    lines.insert(after, {place, line});
}

QStringList textsOf(const QList<std::pair<int, QString>>& lines)
{
    QStringList texts;
    for (const auto& line : lines)
        texts << line.second;
    return texts;
}
} // namespace

bool begin()
{
    if (active)
        return false;
    active = true;
    // The window stays live while the batch runs: the cursor that still lets the user
    // work shows that it runs, over every window of the app.
    if (qGuiApp)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    stopAsked = false;
    inHand = 0;
    failed.clear();
    notMade.clear();
    dropped.clear();
    claimed.clear();
    return true;
}

bool running()
{
    return active;
}

void setDroppedFiles(const QStringList& files)
{
    dropped.clear();
    for (const QString& file : files)
        if (const auto id = fileIdentity(file))
            dropped.insert(*id);
}

bool claimOutput(const QString& source, const QString& output)
{
    if (OutputNames::isSameFile(output, source)) {
        fail(source, QStringLiteral("would overwrite the original"));
        return false;
    }
    if (const auto id = fileIdentity(output); id && dropped.contains(*id)) {
        fail(source, QStringLiteral("would overwrite another dropped file"));
        return false;
    }
    const QString path = QDir::cleanPath(QFileInfo(output).absoluteFilePath());
    if (claimed.contains(path)) {
        fail(source, QStringLiteral("another file of this batch has the same output name"));
        return false;
    }
    claimed.insert(path);
    return true;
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
    note(failed, place, file, why);
}

QStringList failures()
{
    return textsOf(failed);
}

void leaveOut(const QString& file, const QString& why)
{
    note(notMade, inHand, file, why);
}

QStringList leftOut()
{
    return textsOf(notMade);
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
    if (qGuiApp)
        QGuiApplication::restoreOverrideCursor();
    const QStringList report = failures();
    const QStringList notMadeLines = leftOut();
    failed.clear();
    notMade.clear();
    dropped.clear();
    claimed.clear();
    // A batch stopped because its window closed leaves quietly.
    if ((!report.isEmpty() || !notMadeLines.isEmpty()) && !stopAsked)
        platform::Dialogs::instance().messageBox(closingMessage(report, notMadeLines),
                                                 closingDetails(report, notMadeLines));
}

QString failureMessage(const QStringList& failures)
{
    return closingMessage(failures, {});
}

QString closingMessage(const QStringList& failures, const QStringList& leftOut)
{
    if (leftOut.isEmpty())
        return listed(failedHead(failures.size()), failures);
    if (failures.isEmpty())
        return listed(notMadeHead(leftOut.size()), leftOut);
    // One count of lines for the whole message, the failures first; the files not made
    // keep a line of it, so that their part is seen.
    const qsizetype shownFailures = std::min<qsizetype>(failures.size(), kShownFailures - 1);
    return listed(failedHead(failures.size()), failures, shownFailures) + QStringLiteral("\n\n")
        + listed(notMadeHead(leftOut.size()), leftOut, kShownFailures - shownFailures);
}

QString closingDetails(const QStringList& failures, const QStringList& leftOut)
{
    if (leftOut.isEmpty())
        return failureDetails(failures);
    if (failures.isEmpty())
        return failureDetails(leftOut);
    if (failures.size() + leftOut.size() <= kShownFailures)
        return QString();
    return failedHead(failures.size()) + QStringLiteral("\n\n") + failures.join(QLatin1Char('\n'))
        + QStringLiteral("\n\n") + notMadeHead(leftOut.size()) + QStringLiteral("\n\n")
        + leftOut.join(QLatin1Char('\n'));
}

void refuse(const QList<QUrl>& files, QWidget* window)
{
    platform::Dialogs& dialogs = platform::Dialogs::instance();
    dialogs.beep();
    // The drop comes while the running batch yields: a box that waited for its OK here
    // would hold that batch until the user came back.
    dialogs.notice(refusalMessage(files), failureDetails(namesOf(files)), window);
}

QString refusalMessage(const QList<QUrl>& files)
{
    return listed(files.size() == 1 ? QStringLiteral("This file was not taken, because another batch is still running:")
                                    : QStringLiteral("These files were not taken, because another batch is still running:"),
                  namesOf(files));
}

QString failureDetails(const QStringList& failures)
{
    return failures.size() > kShownFailures ? failures.join(QLatin1Char('\n')) : QString();
}

} // namespace Batch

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
// Each failure with the place of its file in the drop.
QList<std::pair<int, QString>> failed;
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

// A message's head, then at most kShownFailures of the lines, then how many more.
QString listed(const QString& head, const QStringList& lines)
{
    QString text = head + QStringLiteral("\n\n") + lines.mid(0, kShownFailures).join(QLatin1Char('\n'));
    if (lines.size() > kShownFailures)
        text += QStringLiteral("\nand %1 more").arg(lines.size() - kShownFailures);
    return text;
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
    const QString line = oneLine(QFileInfo(file).fileName() + QStringLiteral(": ") + why);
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
    if (qGuiApp)
        QGuiApplication::restoreOverrideCursor();
    const QStringList report = failures();
    failed.clear();
    dropped.clear();
    claimed.clear();
    // A batch stopped because its window closed leaves quietly.
    if (!report.isEmpty() && !stopAsked)
        platform::Dialogs::instance().messageBox(failureMessage(report), failureDetails(report));
}

QString failureMessage(const QStringList& failures)
{
    const QString head = failures.size() == 1 ? QStringLiteral("1 file could not be written:")
                                              : QStringLiteral("%1 files could not be written:").arg(failures.size());
    return listed(head, failures);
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

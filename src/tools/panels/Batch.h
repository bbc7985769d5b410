#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

// The one batch that runs at a time: a drop on any tool starts it, the tool's export
// records the files it could not write, and the end shows them all in one message.
namespace Batch {

// Starts a batch; false while another one runs (the drop is then refused: refuse()).
// The app shows the busy cursor from here until end().
bool begin();
bool running();
// The files of the running drop: each is protected like the file in hand.
void setDroppedFiles(const QStringList& files);
// Settles an export's output for `source` when its job is queued: true when it may be
// written; otherwise the file is listed with the reason: the output would replace the
// source or another file of the drop, or an earlier file of the batch claimed the same
// output. Files that existed before the batch are replaced as usual.
bool claimOutput(const QString& source, const QString& output);

// The drop loop takes the next file in hand: failures are listed in this order,
// whenever their jobs end.
void nextFile();
int currentFile();
// An export could not write its output for `file` (a path); `why` is one line. The
// failure belongs to the file in hand, or to the file at `place` in the drop.
void fail(const QString& file, const QString& why);
void failAt(int place, const QString& file, const QString& why);
// "name: why" lines, in drop order.
QStringList failures();
// The tool leaves the file in hand out on purpose (its size or shape is not one the tool
// makes): it is named apart from the failures, as not made, with why.
void leaveOut(const QString& file, const QString& why);
// Their "name: why" lines, in drop order.
QStringList leftOut();
// Asks the running batch to stop after the current file (its window is closing).
void cancel();
bool cancelled();
// Ends the batch once its jobs have ended: the normal cursor again, then one message
// naming every failed file and every file left out, and why, if there are any (none
// when the batch was cancelled).
void end();
// A batch for as long as it lives: begun when made (if none runs), ended when it goes,
// on every way out of the code that holds it.
class Scope {
public:
    Scope() : m_started(begin()) {}
    ~Scope()
    {
        if (m_started)
            end();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // False when another batch was running and this one never began.
    explicit operator bool() const { return m_started; }

private:
    bool m_started;
};

// A drop that came while a batch runs, refused: a beep, and a message naming its files
// that does not wait for its OK, so that the running batch goes on meanwhile; it stays
// above `window`, the window the drop was on.
void refuse(const QList<QUrl>& files, QWidget* window);
QString refusalMessage(const QList<QUrl>& files);

// The text of that message, for the failures given as "name: why" lines: at most 20 of
// them, then how many more; and the whole list, for the message's details (empty when
// the message shows every line).
QString failureMessage(const QStringList& failures);
QString failureDetails(const QStringList& failures);
// The closing message: the failures under "N files could not be written:", then the files
// left out under "N files were not made:"; at most 20 lines of the two in all, each part
// with how many more of its own; and both whole lists, each under its head, for the
// details (empty when the message shows every line).
QString closingMessage(const QStringList& failures, const QStringList& leftOut);
QString closingDetails(const QStringList& failures, const QStringList& leftOut);

} // namespace Batch

// The tools' drop areas: which drops each accepts, and the per-file batch loop that
// hands every accepted file to the tool's export.
#include "mainwindow/Tools.h"

#include "app/App.h"
#include "app/FileTypes.h"
#include "platform/Dialogs.h"
#include "platform/DroppedFiles.h"
#include "preferences/WindowP.h"
#include "tools/convert/ExportTargets.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"
#include "tools/panels/OptionRules.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace {

void acceptImages(Window1& w, const ToolRow& t)
{
    DropCanvas* area = w.*t.canvas;
    area->AcceptPictureDrop();
    for (const QString& name : t.dropTypes())
        area->AcceptFileDrop(name);
}

} // namespace

namespace ToolRules {

SizeVerdict anySize(const Window1& w)
{
    return w.p.isNull() ? Verdict::Skip : Verdict::Export;
}

namespace {
// Read again for every file, so a size changed during the batch counts from the next file.
SizeVerdict atLeast(const Window1& w, const QLineEdit* width, const QLineEdit* height)
{
    if (w.p.isNull())
        return Verdict::Skip;
    const double wide = OptionRules::leadingNumber(width->text());
    const double high = OptionRules::leadingNumber(height->text());
    if (w.p.width() >= wide && w.p.height() >= high)
        return Verdict::Export;
    return {Verdict::Skip, QStringLiteral("smaller than %1 x %2").arg(wide).arg(high)};
}
} // namespace

SizeVerdict atLeastResizeFields(const Window1& w)
{
    return atLeast(w, w.SizeFieldB1, w.SizeFieldB2);
}

// A size that reads as 0 lets every picture through to the export, which refuses it.
SizeVerdict cropSize(const Window1& w)
{
    return atLeast(w, w.SizeFieldE1, w.SizeFieldE2);
}

namespace {
SizeVerdict exactSquare(const Window1& w, int side)
{
    if (w.p.isNull())
        return Verdict::Skip;
    return w.p.width() == side && w.p.height() == side ? Verdict::Export : Verdict::WrongSize;
}
} // namespace

SizeVerdict exactSquare512(const Window1& w)
{
    return exactSquare(w, 512);
}

SizeVerdict exactSquare128(const Window1& w)
{
    return exactSquare(w, 128);
}

SizeVerdict favIconSquare(const Window1& w)
{
    if (w.p.isNull())
        return Verdict::Skip;
    if (w.p.width() < 16 || w.p.height() < 16)
        return {Verdict::Beep, QStringLiteral("smaller than 16 x 16")};
    if (w.p.width() != w.p.height())
        return {Verdict::Beep, QStringLiteral("not square")};
    return Verdict::Export;
}

SizeVerdict noRule(const Window1&)
{
    return Verdict::Export;
}

} // namespace ToolRules

namespace {

// The drop handler every tool with a plain export shares.
//
// The preferences must have been read and the tool must be ready, judged on the options
// as they are at the drop (not at the last tick), else the drop is refused with a beep.
// One batch runs at a time: a drop while any batch runs is refused with a beep and a
// message naming its files. Each export push hands its file's job to the workers; the
// loop serves the event loop while it waits for a free one (or for a worker to find a size
// the window's thread left, PictureInHand.h) and yields after each file, so timers and the
// user are served meanwhile. A window closing meanwhile ends the batch
// after the file in hand. The sound and the failure message come when the last job has
// ended.
void takeDrop(Window1& window, const ToolRow& tool, const QList<QUrl>& files)
{
    platform::Dialogs& dialogs = platform::Dialogs::instance();
    if (window.MasterField1->text() != QLatin1String("1")) {
        dialogs.beep();
        return;
    }
    (window.*tool.onTimer)();
    if ((window.*tool.readyField)->text() != QLatin1String("1")) {
        dialogs.beep();
        return;
    }
    // A dropped picture that carries no file gives nothing to work on.
    if (files.isEmpty())
        return;
    const Batch::Scope batch;
    if (!batch) {
        Batch::refuse(files, &window);
        return;
    }

    const QPointer<Window1> alive(&window);
    window.*tool.complete = false;
    QStringList paths;
    for (const QUrl& file : files)
        paths << platform::DroppedFiles::path(file);
    Batch::setDroppedFiles(paths);
    const qsizetype count = tool.everyItem ? files.size() : 1;
    for (qsizetype i = 0; i < count; ++i) {
        // The next file is taken only when a worker is free for it, so options changed
        // meanwhile reach it as they would one file at a time.
        Jobs::waitForRoom(0);
        if (!alive || Batch::cancelled())
            break;
        Batch::nextFile();
        const QString path = paths.at(i);
        window.*tool.fileInHand = path;
        if (!window.p.open(path, [&alive] { return !alive || Batch::cancelled(); }))
            break;
        const QString unreadable = whyUnusable(window.p, tool.sizeRule != &ToolRules::noRule);
        const auto [verdict, leftOut] = unreadable.isEmpty() ? tool.sizeRule(window) : SizeVerdict(Verdict::Skip);
        // A file that cannot be used failed; one the tool's size rule leaves out is named
        // apart, as not made, beep or no beep.
        if (!unreadable.isEmpty())
            Batch::fail(path, unreadable);
        else if (!leftOut.isEmpty())
            Batch::leaveOut(path, leftOut);
        if (verdict == Verdict::Export
            && Jobs::admit(path, window.p.size(), ExportTargets::estimate(window, tool))) {
            if (!alive || Batch::cancelled())
                break;
            (window.*tool.exportButton)->push();
        }
        else if (verdict == Verdict::Beep)
            dialogs.beep();
        else if (verdict == Verdict::WrongSize) {
            dialogs.messageBox(QLatin1Char('\'') + QFileInfo(path).fileName() + QLatin1Char('\'')
                               + QLatin1String(tool.wrongSizeTail));
            return;
        }
        if (!alive || Batch::cancelled())
            break;
        if (tool.everyItem) {
            QCoreApplication::processEvents();
            if (!alive || Batch::cancelled())
                break;
        }
    }

    Jobs::waitForAll();
    // The sound says that at least one file was really written; a closed window hears
    // nothing and shows nothing.
    if (!alive)
        Batch::cancel();
    if (alive && !Batch::cancelled() && window.*tool.complete
        && WindowP::instance().EditFieldA4->text() == QLatin1String("1")) {
        if (App* app = App::instance(); app && app->MySound1)
            app->MySound1->play();
    }
}

} // namespace

// Open: tells the drop area which file types (and pictures) it takes.
void Window1::CanvasA1_Open() { acceptImages(*this, Tools::byLetter('A')); }
void Window1::CanvasB1_Open() { acceptImages(*this, Tools::byLetter('B')); }
void Window1::CanvasC1_Open() { acceptImages(*this, Tools::byLetter('C')); }
void Window1::CanvasD1_Open() { acceptImages(*this, Tools::byLetter('D')); }
void Window1::CanvasF1_Open() { acceptImages(*this, Tools::byLetter('F')); }
void Window1::CanvasG1_Open() { acceptImages(*this, Tools::byLetter('G')); }
void Window1::CanvasH1_Open() { acceptImages(*this, Tools::byLetter('H')); }
void Window1::CanvasK1_Open() { acceptImages(*this, Tools::byLetter('K')); }
void Window1::CanvasJ1_Open() { acceptImages(*this, Tools::byLetter('J')); }
void Window1::CanvasE1_Open() { acceptImages(*this, Tools::byLetter('E')); }

// DropObject: checks the gates, then hands each dropped file to the tool's export.
void Window1::CanvasA1_DropObject(const QList<QUrl>& files) { takeDrop(*this, Tools::byLetter('A'), files); }
void Window1::CanvasB1_DropObject(const QList<QUrl>& files) { takeDrop(*this, Tools::byLetter('B'), files); }
void Window1::CanvasC1_DropObject(const QList<QUrl>& files) { takeDrop(*this, Tools::byLetter('C'), files); }
void Window1::CanvasD1_DropObject(const QList<QUrl>& files) { takeDrop(*this, Tools::byLetter('D'), files); }
void Window1::CanvasF1_DropObject(const QList<QUrl>& files) { takeDrop(*this, Tools::byLetter('F'), files); }
void Window1::CanvasG1_DropObject(const QList<QUrl>& files) { takeDrop(*this, Tools::byLetter('G'), files); }
void Window1::CanvasH1_DropObject(const QList<QUrl>& files) { takeDrop(*this, Tools::byLetter('H'), files); }
void Window1::CanvasK1_DropObject(const QList<QUrl>& files) { takeDrop(*this, Tools::byLetter('K'), files); }
void Window1::CanvasJ1_DropObject(const QList<QUrl>& files) { takeDrop(*this, Tools::byLetter('J'), files); }
void Window1::CanvasE1_DropObject(const QList<QUrl>& files) { takeDrop(*this, Tools::byLetter('E'), files); }

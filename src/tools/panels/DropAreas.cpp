// The tools' drop areas: which drops each accepts, and the per-file batch loop that
// hands every accepted file to the tool's export.
#include "mainwindow/Window1.h"

#include "app/App.h"
#include "app/FileTypes.h"
#include "platform/Dialogs.h"
#include "preferences/WindowP.h"
#include "tools/panels/Batch.h"
#include "tools/panels/OptionRules.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace {

void acceptImages(DropCanvas* area, const QStringList& typeNames)
{
    area->AcceptPictureDrop();
    for (const QString& name : typeNames)
        area->AcceptFileDrop(name);
}

// What a tool makes of the picture in hand.
enum class Verdict {
    Export,      // push the export
    Skip,        // leave this file out, silently
    Beep,        // leave it out with a beep; the batch goes on
    WrongSize,   // tell the user the picture is not the square the tool needs; stop
};

using SizeRule = Verdict (*)(const Window1& w);

Verdict anySize(const Window1& w)
{
    return w.p.isNull() ? Verdict::Skip : Verdict::Export;
}

// Resize makes pictures smaller only: both sides at least the sizes asked for, read
// again for every file.
Verdict atLeastResizeFields(const Window1& w)
{
    if (w.p.isNull())
        return Verdict::Skip;
    const bool wideEnough = w.p.width() >= OptionRules::leadingNumber(w.SizeFieldB1->text());
    const bool highEnough = w.p.height() >= OptionRules::leadingNumber(w.SizeFieldB2->text());
    return wideEnough && highEnough ? Verdict::Export : Verdict::Skip;
}

template <int Side>
Verdict exactSquare(const Window1& w)
{
    if (w.p.isNull())
        return Verdict::Skip;
    return w.p.width() == Side && w.p.height() == Side ? Verdict::Export : Verdict::WrongSize;
}

// A favourite icon needs a square of at least 16 pixels; each other picture beeps.
Verdict favIconSquare(const Window1& w)
{
    if (w.p.isNull())
        return Verdict::Skip;
    if (w.p.width() < 16 || w.p.height() < 16)
        return Verdict::Beep;
    return w.p.width() == w.p.height() ? Verdict::Export : Verdict::Beep;
}

// xTiff reads the file itself, whatever its first picture.
Verdict noRule(const Window1&)
{
    return Verdict::Export;
}

// One tool's drop handler, as data.
struct DropTool {
    void (Window1::*readinessCheck)();
    HiddenField* Window1::*readyFlag;
    QString Window1::*fileInHand;
    bool Window1::*complete;
    PushButton* Window1::*exportButton;
    SizeRule rule;
    bool everyItem;             // else the first file only, with no yield
    const char* wrongSizeTail;  // for WrongSize: " is not a 512-pixel square-ratio image."
};

#define W1_DROP_TOOL(L, rule, everyItem, tail)                                                         \
    DropTool                                                                                           \
    {                                                                                                  \
        &Window1::Timer##L##1_Action, &Window1::ReadyField##L##1, &Window1::MyPictFile##L,             \
            &Window1::Complete##L, &Window1::ExportButton##L##1, rule, everyItem, tail                 \
    }

const DropTool kFormat = W1_DROP_TOOL(A, anySize, true, nullptr);
const DropTool kResize = W1_DROP_TOOL(B, atLeastResizeFields, true, nullptr);
const DropTool kFlipRotate = W1_DROP_TOOL(C, anySize, true, nullptr);
const DropTool kSqr512 = W1_DROP_TOOL(F, exactSquare<512>, false, " is not a 512-pixel square-ratio image.");
const DropTool kIcon128 = W1_DROP_TOOL(G, exactSquare<128>, false, " is not a 128-pixel square-ratio image.");
const DropTool kIcon512 = W1_DROP_TOOL(H, exactSquare<512>, false, " is not a 512-pixel square-ratio image.");
const DropTool kFavIcon = W1_DROP_TOOL(K, favIconSquare, true, nullptr);
const DropTool kXTiff = W1_DROP_TOOL(J, noRule, false, nullptr);
#undef W1_DROP_TOOL

// The drop handler every tool with a plain export shares.
//
// The preferences must have been read and the tool must be ready, judged on the options
// as they are at the drop (not at the last tick), else the drop is refused with a beep.
// One batch runs at a time: a drop while any batch runs is refused the same way. The
// loop yields after each file, so timers and the user are served meanwhile; a window
// closing during a yield ends the batch after the file in hand.
void takeDrop(Window1& window, const DropTool& tool, const QList<QUrl>& files)
{
    platform::Dialogs& dialogs = platform::Dialogs::instance();
    if (window.MasterField1->text() != QLatin1String("1")) {
        dialogs.beep();
        return;
    }
    (window.*tool.readinessCheck)();
    if ((window.*tool.readyFlag)->text() != QLatin1String("1")) {
        dialogs.beep();
        return;
    }
    // A dropped picture that carries no file gives nothing to work on.
    if (files.isEmpty())
        return;
    if (!Batch::begin()) {
        dialogs.beep();
        return;
    }

    const QPointer<Window1> alive(&window);
    window.*tool.complete = false;
    const qsizetype count = tool.everyItem ? files.size() : 1;
    for (qsizetype i = 0; i < count; ++i) {
        const QString path = files.at(i).toLocalFile();
        window.*tool.fileInHand = path;
        window.p.open(path);
        const Verdict verdict = tool.rule(window);
        if (verdict == Verdict::Export)
            (window.*tool.exportButton)->push();
        else if (verdict == Verdict::Beep)
            dialogs.beep();
        else if (verdict == Verdict::WrongSize) {
            dialogs.messageBox(QLatin1Char('\'') + QFileInfo(path).fileName() + QLatin1Char('\'')
                               + QLatin1String(tool.wrongSizeTail));
            Batch::end();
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

    // The sound says that at least one file was really written; a closed window hears
    // nothing and shows nothing.
    if (!alive)
        Batch::cancel();
    if (alive && !Batch::cancelled() && window.*tool.complete
        && WindowP::instance().EditFieldA4->text() == QLatin1String("1")) {
        if (App* app = App::instance(); app && app->MySound1)
            app->MySound1->play();
    }
    Batch::end();
}

} // namespace

// Open: tells the drop area which file types (and pictures) it takes.
void Window1::CanvasA1_Open() { acceptImages(CanvasA1, imageDropTypes()); }
void Window1::CanvasB1_Open() { acceptImages(CanvasB1, imageDropTypes()); }
void Window1::CanvasC1_Open() { acceptImages(CanvasC1, imageDropTypes()); }
void Window1::CanvasD1_Open() { acceptImages(CanvasD1, imageDropTypes()); }
void Window1::CanvasF1_Open() { acceptImages(CanvasF1, imageDropTypes()); }
void Window1::CanvasG1_Open() { acceptImages(CanvasG1, imageDropTypes()); }
void Window1::CanvasH1_Open() { acceptImages(CanvasH1, imageDropTypes()); }
void Window1::CanvasK1_Open() { acceptImages(CanvasK1, imageDropTypes()); }
void Window1::CanvasJ1_Open() { acceptImages(CanvasJ1, tiffDropTypes()); }
void Window1::CanvasE1_Open() { acceptImages(CanvasE1, imageDropTypes()); }

// DropObject: checks the gates, then hands each dropped file to the tool's export.
void Window1::CanvasA1_DropObject(const QList<QUrl>& files) { takeDrop(*this, kFormat, files); }
void Window1::CanvasB1_DropObject(const QList<QUrl>& files) { takeDrop(*this, kResize, files); }
void Window1::CanvasC1_DropObject(const QList<QUrl>& files) { takeDrop(*this, kFlipRotate, files); }
void Window1::CanvasF1_DropObject(const QList<QUrl>& files) { takeDrop(*this, kSqr512, files); }
void Window1::CanvasG1_DropObject(const QList<QUrl>& files) { takeDrop(*this, kIcon128, files); }
void Window1::CanvasH1_DropObject(const QList<QUrl>& files) { takeDrop(*this, kIcon512, files); }
void Window1::CanvasK1_DropObject(const QList<QUrl>& files) { takeDrop(*this, kFavIcon, files); }
void Window1::CanvasJ1_DropObject(const QList<QUrl>& files) { takeDrop(*this, kXTiff, files); }

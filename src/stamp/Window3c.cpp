#include "stamp/Window3c.h"

#include "app/FileTypes.h"
#include "app/Resources.h"
#include "mainwindow/Building.h"
#include "mainwindow/Placement.h"
#include "mainwindow/Window1.h"
#include "platform/CommandRunner.h"
#include "platform/Dialogs.h"
#include "platform/DroppedFiles.h"
#include "platform/ImageInfo.h"
#include "platform/Pictures.h"
#include "stamp/StampDrawing.h"
#include "stamp/StampEvents.h"
#include "stamp/Window3b.h"
#include "tools/convert/ExportTargets.h"
#include "tools/convert/OutputNames.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Destinations.h"
#include "tools/panels/Jobs.h"
#include "tools/panels/Readiness.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace {

Window3c* theWindow = nullptr;

using K = ControlKind;
constexpr auto kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr int kBlack = 0x000000;

// The window's controls, in creation order. LoadButton3c and SaveButton3c stand above
// the content area and CanvasZ2 right of it: none is ever seen.
std::vector<LayoutRow> makeLayoutTable()
{
    std::vector<LayoutRow> rows = {
        {.name = "CanvasZ1", .kind = K::DropArea, .left = 20, .top = 20, .width = 144, .height = 144,
         .help = "Drag and drop one or more image files", .backdrop = &Resources::Drop1},
        {.name = "CancelButton1", .kind = K::PushButton, .left = 228, .top = 285, .width = 76, .height = 20,
         .caption = "Close"},
        {.name = "GroupBox1", .kind = K::GroupBox, .left = 185, .top = 20, .width = 327, .height = 245,
         .caption = "Settings"},
        {.name = "PopupMenuZ1", .kind = K::PopupMenu, .parent = "GroupBox1", .left = 215, .top = 230, .width = 140,
         .height = 22, .items = "- Choose one -|BMP|JPEG|PNG|PSD|SGI|TGA"},
        {.name = "StaticTextZ3", .kind = K::Label, .parent = "GroupBox1", .left = 200, .top = 200, .width = 85,
         .height = 22, .caption = "Format:", .underline = true},
        {.name = "SurfixFieldZ1", .kind = K::TextField, .parent = "GroupBox1", .left = 215, .top = 165, .width = 85,
         .height = 22, .help = "Enter an affix to be placed after the original file name", .cue = "favicon"},
        {.name = "StaticTextZ2", .kind = K::Label, .parent = "GroupBox1", .left = 200, .top = 135, .width = 140,
         .height = 22, .caption = "Name suffix:", .underline = true},
        {.name = "DropButtonZ1", .kind = K::PushButton, .parent = "GroupBox1", .left = 454, .top = 130, .width = 50,
         .height = 20, .caption = "Drop", .enabled = false},
        {.name = "SetButtonZ1", .kind = K::PushButton, .parent = "GroupBox1", .left = 330, .top = 130, .width = 50,
         .height = 20, .caption = "Set", .help = "Click to set an export destination folder", .enabled = false},
        {.name = "DestFieldZ1", .kind = K::TextField, .parent = "GroupBox1", .left = 330, .top = 100, .width = 130,
         .height = 22, .enabled = false},
        {.name = "RadioButtonZ1", .kind = K::RadioButton, .parent = "GroupBox1", .left = 215, .top = 100,
         .width = 100, .height = 20, .caption = "Same as file", .value = 1, .index = 1},
        {.name = "RadioButtonZ1", .kind = K::RadioButton, .parent = "GroupBox1", .left = 330, .top = 75,
         .width = 100, .height = 20, .caption = "Else", .index = 2},
        {.name = "RadioButtonZ1", .kind = K::RadioButton, .parent = "GroupBox1", .left = 215, .top = 75,
         .width = 100, .height = 20, .caption = "Desktop", .index = 0},
        {.name = "StaticTextZ1", .kind = K::Label, .parent = "GroupBox1", .left = 200, .top = 45, .width = 85,
         .height = 22, .caption = "Destination:", .underline = true},
        {.name = "ValidCanvasZ3", .kind = K::Canvas, .parent = "GroupBox1", .left = 470, .top = 165, .width = 22,
         .height = 22, .backdrop = &Resources::NotOkay},
        {.name = "ValidCanvasZ4", .kind = K::Canvas, .parent = "GroupBox1", .left = 470, .top = 100, .width = 22,
         .height = 22, .backdrop = &Resources::NotOkay},
        {.name = "ValidCanvasZ1", .kind = K::Canvas, .parent = "GroupBox1", .left = 470, .top = 230, .width = 22,
         .height = 22, .backdrop = &Resources::NotOkay},
        {.name = "OpenButtonZ1", .kind = K::PushButton, .parent = "GroupBox1", .left = 392, .top = 130, .width = 50,
         .height = 20, .caption = "Open", .enabled = false},
        {.name = "ReadyFieldZ1", .kind = K::HiddenField, .left = 140, .top = 175, .width = 22, .height = 22,
         .visible = false, .align = kCentre},
        {.name = "ReadyTextZ1", .kind = K::Label, .left = 42, .top = 175, .width = 100, .height = 20,
         .caption = "Ready", .visible = false, .textColor = 0x0080FF, .align = kCentre},
        {.name = "TimerZ1", .kind = K::Timer, .value = 500},
        {.name = "ExportButtonZ1", .kind = K::PushButton, .left = 20, .top = 283, .width = 76, .height = 20,
         .caption = "ExportZ", .visible = false},
        {.name = "LoadButton3c", .kind = K::PushButton, .left = 94, .top = -30, .width = 76, .height = 20,
         .caption = "Load", .visible = false},
        {.name = "SaveButton3c", .kind = K::PushButton, .left = 6, .top = -30, .width = 76, .height = 20,
         .caption = "Save", .help = "Click to save settings"},
        {.name = "CanvasZ2", .kind = K::Canvas, .left = 555, .top = 35, .width = 100, .height = 100},
        {.name = "ReadyCanvasZ1", .kind = K::Canvas, .left = 20, .top = 175, .width = 22, .height = 22},
        {.name = "DropTimerZ1", .kind = K::Timer, .value = 500},
    };
    // The system font at 12 pixels for every control with text; black labels but "Ready".
    for (LayoutRow& row : rows) {
        if (row.kind != K::Canvas && row.kind != K::DropArea && row.kind != K::Timer)
            row.fontPx = 12;
        if (row.kind == K::Label && row.textColor < 0)
            row.textColor = kBlack;
    }
    return rows;
}

bool isOne(const QLineEdit* flag)
{
    return flag->text() == QLatin1String("1");
}

// The stamp comes from the palette, which must be open: an export never makes an empty one.
bool paletteOpen()
{
    return Window1::exists() && isOne(Window1::instance().WinField3b) && Window3b::exists();
}

} // namespace

Window3c& Window3c::instance()
{
    if (!theWindow)
        new Window3c;
    return *theWindow;
}

bool Window3c::exists()
{
    return theWindow != nullptr;
}

void Window3c::showWindow()
{
    Window3c& window = instance();
    window.show();
    // With its frame where the window system has drawn it already.
    keepOnScreen(&window);
    window.raise();
    window.activateWindow();
}

void Window3c::closeWindow()
{
    if (theWindow)
        theWindow->close();
}

void Window3c::destroyForTesting()
{
    delete theWindow;
    theWindow = nullptr;
}

std::span<const LayoutRow> Window3c::layoutTable()
{
    static const std::vector<LayoutRow> table = makeLayoutTable();
    return table;
}

QString Window3c::GetExtension(const QString& file)
{
    return OutputNames::GetExtension(file);
}

Window3c::Window3c()
{
    // Reaches of the window while it is being built find this one.
    theWindow = this;
    // The main window stands hidden behind the stamp tool: closing this one quits nothing.
    setAttribute(Qt::WA_QuitOnClose, false);
    Layout();
    CreateControls();
    bindEvents();
    AddMenuHandlers();
    CanvasZ1_Open();
    layout()->activate();
    adjustSize();
    Event_Open();
    keepOnScreenWhenFramed(this);
    TimerZ1->start();
    DropTimerZ1->start();
}

Window3c::~Window3c()
{
    if (theWindow == this)
        theWindow = nullptr;
}

void Window3c::Layout()
{
    MenuBar1::instance().attachTo(this);
    setWindowTitle(QString());
    setFixedContent(this, 532, 325);
    // A dialog's frame with a close box and a minimise box, no zoom. It leaves the palette
    // usable: the stamp may still be changed between drops.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

void Window3c::CreateControls()
{
    const auto built = buildControls(centralWidget(), layoutTable());
    TAKE_CONTROL(built, CanvasZ1);
    TAKE_CONTROL(built, CancelButton1);
    TAKE_CONTROL(built, GroupBox1);
    TAKE_CONTROL(built, PopupMenuZ1);
    TAKE_CONTROL(built, StaticTextZ3);
    TAKE_CONTROL(built, SurfixFieldZ1);
    TAKE_CONTROL(built, StaticTextZ2);
    TAKE_CONTROL(built, DropButtonZ1);
    TAKE_CONTROL(built, SetButtonZ1);
    TAKE_CONTROL(built, DestFieldZ1);
    for (int i = 0; i < 3; ++i)
        takeControl(RadioButtonZ1[size_t(i)], built, elementKey("RadioButtonZ1", i), metaObject()->className());
    TAKE_CONTROL(built, StaticTextZ1);
    TAKE_CONTROL(built, ValidCanvasZ3);
    TAKE_CONTROL(built, ValidCanvasZ4);
    TAKE_CONTROL(built, ValidCanvasZ1);
    TAKE_CONTROL(built, OpenButtonZ1);
    TAKE_CONTROL(built, ReadyFieldZ1);
    TAKE_CONTROL(built, ReadyTextZ1);
    TAKE_CONTROL(built, TimerZ1);
    TAKE_CONTROL(built, ExportButtonZ1);
    TAKE_CONTROL(built, LoadButton3c);
    TAKE_CONTROL(built, SaveButton3c);
    TAKE_CONTROL(built, CanvasZ2);
    TAKE_CONTROL(built, ReadyCanvasZ1);
    TAKE_CONTROL(built, DropTimerZ1);
    for (PushButton* button : {CancelButton1, DropButtonZ1, SetButtonZ1, OpenButtonZ1, ExportButtonZ1,
                               LoadButton3c, SaveButton3c})
        button->setDefault(false);
}

void Window3c::bindEvents()
{
    using Handler = void (Window3c::*)();
    struct Binding {
        QObject* control;
        const char* name;
        Handler handler;
    };
    const Binding bindings[] = {
        {CancelButton1, "CancelButton1", &Window3c::CancelButton1_Action},
        {DropButtonZ1, "DropButtonZ1", &Window3c::DropButtonZ1_Action},
        {SetButtonZ1, "SetButtonZ1", &Window3c::SetButtonZ1_Action},
        {RadioButtonZ1[1], "RadioButtonZ1(1)", &Window3c::RadioButtonZ1_Action},
        {RadioButtonZ1[2], "RadioButtonZ1(2)", &Window3c::RadioButtonZ1_Action},
        {RadioButtonZ1[0], "RadioButtonZ1(0)", &Window3c::RadioButtonZ1_Action},
        {OpenButtonZ1, "OpenButtonZ1", &Window3c::OpenButtonZ1_Action},
        {TimerZ1, "TimerZ1", &Window3c::TimerZ1_Action},
        {ExportButtonZ1, "ExportButtonZ1", &Window3c::ExportButtonZ1_Action},
        {LoadButton3c, "LoadButton3c", &Window3c::LoadButton3c_Action},
        {SaveButton3c, "SaveButton3c", &Window3c::SaveButton3c_Action},
        {DropTimerZ1, "DropTimerZ1", &Window3c::DropTimerZ1_Action},
    };
    for (const Binding& b : bindings)
        bindStampEvent(this, b.control, QString::fromLatin1(b.name), StampEvent::Action,
                       [this, h = b.handler] { (this->*h)(); });
    connect(CanvasZ1, &DropCanvas::DropObject, this, &Window3c::CanvasZ1_DropObject);
}

void Window3c::AddMenuHandlers()
{
    addMenuHandler(QStringLiteral("FileSave"), [this] { return _FileSave_Action(); });
    addMenuHandler(QStringLiteral("FileClose"), [this] { return _FileClose_Action(); });
}

// ---- The drop area.

void Window3c::CanvasZ1_Open()
{
    CanvasZ1->AcceptPictureDrop();
    for (const QString& type : imageDropTypes())
        CanvasZ1->AcceptFileDrop(type);
}

// The drop loop. The preferences must have been read and the window must be ready (judged
// on its options as they are at the drop), else the drop is refused with a beep; a drop
// while any batch runs is refused with a beep and a message naming its files. With the
// palette closed it is refused with a message. Each file in hand is measured from its
// header and its export queued; the loop serves the event loop while it waits for a free
// worker (or for a worker to find a size the window's thread left, PictureInHand.h) and
// yields after each file. The batch ends when the last job has: one message
// names the files that failed, and no sound plays. A window closed meanwhile ends the
// batch after the file in hand.
void Window3c::CanvasZ1_DropObject(const QList<QUrl>& files)
{
    if (m_closed)
        return;
    platform::Dialogs& dialogs = platform::Dialogs::instance();
    TimerZ1_Action();
    const bool read = Window1::exists() && isOne(Window1::instance().MasterField1);
    if (!read || !isOne(ReadyFieldZ1)) {
        dialogs.beep();
        return;
    }
    // The window shows itself ready: it says why it stamps nothing.
    if (!paletteOpen()) {
        dialogs.messageBox(QStringLiteral("The Properties palette is closed: nothing was stamped. Open it with "
                                          "Stamp, then drop the files again."));
        return;
    }
    // A dropped picture that carries no file gives nothing to work on.
    if (files.isEmpty())
        return;
    const Batch::Scope batch;
    if (!batch) {
        Batch::refuse(files, this);
        return;
    }

    CompleteZ = false;
    QStringList paths;
    for (const QUrl& file : files)
        paths << platform::DroppedFiles::path(file);
    Batch::setDroppedFiles(paths);
    m_dropping = true;
    const auto stopped = [this] { return m_closed || Batch::cancelled(); };
    for (const QString& path : std::as_const(paths)) {
        // The next file is taken only when a worker is free for it, so options changed
        // meanwhile reach it as they would one file at a time.
        Jobs::waitForRoom(0);
        if (stopped())
            break;
        Batch::nextFile();
        MyPictFileZ = path;
        if (!p.open(path, stopped))
            break;
        if (const QString why = whyUnusable(p); !why.isEmpty()) {
            Batch::fail(path, why);
        } else if (Jobs::admit(path, p.size(), jobEstimate())) {
            if (stopped())
                break;
            CanvasZ2->resize(p.size());
            ExportButtonZ1->push();
        }
        if (stopped())
            break;
        QCoreApplication::processEvents();
        if (stopped())
            break;
    }
    Jobs::waitForAll();
    m_dropping = false;
    // A window closed during the batch goes once the batch no longer needs it.
    if (m_closed)
        deleteLater();
}

// ---- The export.

// What the stamp's job for the picture in hand holds at its largest, in the format chosen
// now: what the drop loop waits for and the job reserves alike.
qint64 Window3c::jobEstimate() const
{
    const auto format = ExportTargets::drawnFormat(PopupMenuZ1->currentIndex());
    return Jobs::jobMemory(p.size(), format ? format->item.toLower() : QString());
}

// Stamps the file in hand with the palette's stamp as it stands now and queues the job
// that reads, stamps and writes it on a worker thread, with the same drawing as the
// preview. Without a format chosen (the menu taken back during the batch) the file is
// passed over; a stamp no longer complete, or a file that can't be written, is listed
// with why.
void Window3c::ExportButtonZ1_Action()
{
    if (MyPictFileZ.isEmpty())
        return;
    const QString source = QFileInfo(MyPictFileZ).absoluteFilePath();
    if (!paletteOpen()) {
        Batch::fail(source, QStringLiteral("the Properties palette is closed"));
        return;
    }
    // Its corner, text or size may have been taken back since the batch window opened
    // (this window still shows itself ready): never an unstamped copy, never a silent one.
    if (!Window3b::instance().stampComplete()) {
        Batch::fail(source, QStringLiteral("the stamp is not complete"));
        return;
    }
    const Stamp::Settings stamp = Window3b::instance().stampSettings();
    if (stamp.corner < Stamp::TopLeft || stamp.corner > Stamp::BottomRight)
        return;
    const auto format = ExportTargets::drawnFormat(PopupMenuZ1->currentIndex());
    if (!format)
        return;
    const std::optional<QString> folder = ExportTargets::destination(RadioButtonZ1, DestFieldZ1, source);
    if (!folder)
        return;
    const QString output = ExportTargets::claimIn(source, *folder, SurfixFieldZ1->text(), format->extension);
    if (output.isEmpty())
        return;

    auto stamped = std::make_shared<QImage>();
    const quint64 turn = m_stamped.queue();
    Jobs::Job job;
    job.source = source;
    job.draw = [source, output, stamp, encoder = format->format, stamped]() -> QString {
        QString why;
        QImage picture = platform::readPicture(source, &why);
        if (picture.isNull())
            return why;
        // A stopped job goes no further than the step it was in.
        if (platform::threadStopped())
            return platform::stoppedLine();
        Stamp::draw(picture, stamp);
        if (platform::threadStopped())
            return platform::stoppedLine();
        // A JPEG keeps the photo's EXIF, its orientation now top-left.
        const QByteArray exif = encoder == platform::ExportFormat::Jpeg ? platform::readExif(source, &why) : QByteArray();
        if (!why.isEmpty())
            return why;
        if (!platform::exportPicture(picture, encoder, output, 1024, source, &why, exif))
            return why;
        *stamped = std::move(picture);
        return {};
    };
    job.memoryBytes = jobEstimate();
    job.done = [window = QPointer<Window3c>(this), turn, stamped] {
        if (!window)
            return;
        window->CompleteZ = true;
        window->showStamped(turn, *stamped);
    };
    Jobs::push(std::move(job));
}

// The work canvas shows the picture of the export queued last of those written (jobs may
// end in another order).
void Window3c::showStamped(quint64 turn, const QImage& picture)
{
    if (m_stamped.offer(turn, picture))
        CanvasZ2->setBackdrop(m_stamped.picture());
}

// ---- The destination.

void Window3c::RadioButtonZ1_Action()
{
    Destinations::followChoice(RadioButtonZ1, SetButtonZ1);
}

void Window3c::SetButtonZ1_Action()
{
    Destinations::chooseFolder(DestFieldZ1, SaveItemZ);
}

void Window3c::OpenButtonZ1_Action()
{
    Destinations::openDestination(DestFieldZ1);
}

void Window3c::DropButtonZ1_Action()
{
    Destinations::forgetPath(DestFieldZ1);
}

void Window3c::DropTimerZ1_Action()
{
    Destinations::watchField(DestFieldZ1, OpenButtonZ1, DropButtonZ1);
}

// The readiness check: name suffix, destination and format, each with its warning mark.
// It judges this window's options only, not the palette's stamp.
void Window3c::TimerZ1_Action()
{
    using namespace Readiness;
    bool ready = marked(ValidCanvasZ3, suffixPasses(RadioButtonZ1, SurfixFieldZ1));
    ready &= marked(ValidCanvasZ4, destinationPasses(RadioButtonZ1, DestFieldZ1));
    ready &= marked(ValidCanvasZ1, menuChosen(PopupMenuZ1));
    showVerdict(ready, CanvasZ1, ReadyTextZ1, ReadyFieldZ1, ReadyCanvasZ1);
}

// ---- Window events.

void Window3c::CancelButton1_Action()
{
    if (Window1::exists())
        Window1::instance().WinField3c->setText(QStringLiteral("0"));
    close();
}

void Window3c::Event_Open()
{
    // Centred on the palette's width, at its top.
    if (Window3b::exists()) {
        const Window3b& palette = Window3b::instance();
        placeFitted(this, {palette.Left() + int((palette.width() - width()) / 2.0), palette.Top()}, &palette);
    }
    if (Window1::exists())
        Window1::instance().WinField3c->setText(QStringLiteral("1"));
    LoadButton3c->push();
}

void Window3c::Event_Close()
{
    if (Window1::exists())
        Window1::instance().WinField3c->setText(QStringLiteral("0"));
}

bool Window3c::Event_KeyDown(QKeyEvent* key)
{
    if (key->key() == Qt::Key_Escape)
        CancelButton1->push();
    return false;
}

void Window3c::Event_EnableMenuItems()
{
    MenuBar1& bar = MenuBar1::instance();
    bar.setEnabled({"HelpMenu", "HelpPrefs", "FileNew", "FileQuit"}, false);
    bar.setEnabled({"FileSave"}, true);
}

bool Window3c::_FileSave_Action()
{
    SaveButton3c->push();
    return false;
}

bool Window3c::_FileClose_Action()
{
    CancelButton1->push();
    return false;
}

void Window3c::keyPressEvent(QKeyEvent* event)
{
    if (!Event_KeyDown(event))
        QMainWindow::keyPressEvent(event);
}

void Window3c::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_closed)
        return;
    // A batch waiting in a yield stops after the file in hand; its running jobs end now.
    if (m_dropping) {
        Batch::cancel();
        Jobs::stopAll();
    }
    TimerZ1->stop();
    DropTimerZ1->stop();
    Event_Close();
    m_closed = true;
    if (theWindow == this)
        theWindow = nullptr;
    // The drop loop lets the window go when it has ended.
    if (!m_dropping)
        deleteLater();
}

#include "app/Window2.h"

#include "app/FileTypes.h"
#include "app/Resources.h"
#include "mainwindow/Building.h"
#include "mainwindow/Layout.h"
#include "mainwindow/Placement.h"
#include "mainwindow/Window1.h"
#include "platform/ImageInfo.h"
#include "platform/Dialogs.h"
#include "platform/DroppedFiles.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>

namespace {

Window2* theWindow = nullptr;
quint64 lastDrop = 0;

std::function<void(QMenu&, const QPoint&)>& popupHook()
{
    static std::function<void(QMenu&, const QPoint&)> hook;
    return hook;
}

using K = ControlKind;
constexpr int Black = 0x000000;
// The controls, in creation (and tab) order.
const LayoutRow kWindow2Layout[] = {
    {.name = "CancelButton1", .kind = K::PushButton, .left = 207, .top = 344, .width = 76, .height = 20,
     .caption = "Close", .fontPx = 12},
    {.name = "Canvas1", .kind = K::Canvas, .left = 168, .top = 25, .width = 144, .height = 144,
     .help = "Drag and drop an image file"},
    {.name = "TextField1", .kind = K::TextField, .left = 135, .top = 190, .width = 140, .height = 22, .fontPx = 12,
     .textColor = Black},
    {.name = "TextField2", .kind = K::TextField, .left = 135, .top = 215, .width = 140, .height = 22, .fontPx = 12,
     .textColor = Black},
    {.name = "TextField3", .kind = K::TextField, .left = 135, .top = 240, .width = 140, .height = 22, .fontPx = 12,
     .textColor = Black},
    {.name = "TextField4", .kind = K::TextField, .left = 135, .top = 265, .width = 140, .height = 22, .fontPx = 12,
     .textColor = Black},
    {.name = "TextField5", .kind = K::TextField, .left = 135, .top = 290, .width = 140, .height = 22, .fontPx = 12,
     .textColor = Black},
    {.name = "StaticText1", .kind = K::Label, .left = 20, .top = 190, .width = 110, .height = 22,
     .caption = "Bit depth:", .fontPx = 12, .textColor = Black},
    {.name = "StaticText2", .kind = K::Label, .left = 20, .top = 215, .width = 110, .height = 22,
     .caption = "Color space:", .fontPx = 12, .textColor = Black},
    {.name = "StaticText3", .kind = K::Label, .left = 20, .top = 240, .width = 110, .height = 22,
     .caption = "Dimensions:", .fontPx = 12, .textColor = Black},
    {.name = "StaticText4", .kind = K::Label, .left = 20, .top = 265, .width = 110, .height = 22,
     .caption = "File type:", .fontPx = 12, .textColor = Black},
    {.name = "StaticText5", .kind = K::Label, .left = 20, .top = 290, .width = 110, .height = 22,
     .caption = "Resolution (DPI):", .fontPx = 12, .textColor = Black},
    {.name = "StaticText1a", .kind = K::Label, .left = 287, .top = 190, .width = 173, .height = 22,
     .fontPx = 12, .textColor = Black},
};

// The first dropped item's file, when it is one.
QString firstFile(const QMimeData* items)
{
    if (!items || !items->hasUrls())
        return {};
    const QList<QUrl> urls = items->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return {};
    return QFileInfo(platform::DroppedFiles::path(urls.first())).absoluteFilePath();
}

// The first dropped item's file, when it is one of the accepted picture types.
QString droppedFile(const QMimeData* items)
{
    const QString path = firstFile(items);
    return !path.isEmpty() && FileTypes::accepts(imageDropTypes(), path) ? path : QString();
}

// The first dropped item's file, when it is a picture of another type (an SGI, icon or
// WebP file), known as one by its name or content: taken, to be told that it can't be read.
QString otherPicture(const QMimeData* items)
{
    const QString path = firstFile(items);
    if (path.isEmpty() || QFileInfo(path).isDir() || FileTypes::accepts(imageDropTypes(), path))
        return {};
    return QMimeDatabase().mimeTypeForFile(path).name().startsWith(QLatin1String("image/")) ? path : QString();
}

} // namespace

Window2& Window2::instance()
{
    if (!theWindow)
        theWindow = new Window2;
    return *theWindow;
}

bool Window2::exists()
{
    return theWindow != nullptr;
}

void Window2::showWindow()
{
    Window2& window = instance();
    window.show();
    window.raise();
    window.activateWindow();
}

void Window2::closeWindow()
{
    if (theWindow)
        theWindow->close();
}

void Window2::destroyForTesting()
{
    delete theWindow;
    theWindow = nullptr;
}

void Window2::setPopupHookForTesting(std::function<void(QMenu&, const QPoint&)> hook)
{
    popupHook() = std::move(hook);
}

// A window of the main window's: it stays over it and goes when it goes.
Window2::Window2()
    : QMainWindow(Window1::exists() ? &Window1::instance() : nullptr)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    Layout();
    CreateControls();
    Canvas1_Open();
    layout()->activate();
    adjustSize();
    Event_Open();
    keepOnScreenWhenFramed(this);
    show();
}

Window2::~Window2()
{
    if (m_reading)
        platform::stopImageFactsRead();
    if (theWindow == this)
        theWindow = nullptr;
}

void Window2::Layout()
{
    MenuBar1::instance().attachTo(this);
    setWindowTitle(QStringLiteral("Get Info"));
    setFixedContent(this, 480, 390);
    // A tool window of the main window's, so that a click there never hides it: the main
    // window's toolbar and stamp do nothing while it is open.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint);
}

void Window2::CreateControls()
{
    const auto built = buildControls(centralWidget(), kWindow2Layout);
    TAKE_CONTROL(built, CancelButton1);
    TAKE_CONTROL(built, Canvas1);
    TAKE_CONTROL(built, TextField1);
    TAKE_CONTROL(built, TextField2);
    TAKE_CONTROL(built, TextField3);
    TAKE_CONTROL(built, TextField4);
    TAKE_CONTROL(built, TextField5);
    TAKE_CONTROL(built, StaticText1);
    TAKE_CONTROL(built, StaticText2);
    TAKE_CONTROL(built, StaticText3);
    TAKE_CONTROL(built, StaticText4);
    TAKE_CONTROL(built, StaticText5);
    TAKE_CONTROL(built, StaticText1a);

    Canvas1->setBackdrop(Resources::Drop2());
    Canvas1->setFocusPolicy(Qt::NoFocus);
    Canvas1->installEventFilter(this);
    CancelButton1->setFocusPolicy(Qt::NoFocus);
    CancelButton1->setDefault(false);
    for (QLineEdit* field : {TextField1, TextField2, TextField3, TextField4, TextField5}) {
        // The field's own menu gives way to the application's Edit menu.
        field->setContextMenuPolicy(Qt::PreventContextMenu);
        field->installEventFilter(this);
    }
    connect(CancelButton1, &QPushButton::clicked, this, &Window2::CancelButton1_Action);
}

void Window2::Event_Open()
{
    if (!Window1::exists())
        return;
    Window1& main = Window1::instance();
    const int left = main.Left() + int((main.Width() - Width()) / 2.0);
    placeFitted(this, {left, main.Top()}, &main);
    main.WinField2->setText(QStringLiteral("1"));
}

void Window2::Event_Close()
{
    if (Window1::exists())
        Window1::instance().WinField2->setText(QStringLiteral("0"));
}

void Window2::Event_EnableMenuItems()
{
    MenuBar1::instance().disableForAuxiliaryWindow();
}

bool Window2::Event_KeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        CancelButton1->push();
    return false;
}

void Window2::CancelButton1_Action()
{
    if (Window1::exists())
        Window1::instance().WinField2->setText(QStringLiteral("0"));
    close();
}

void Window2::Canvas1_Open()
{
    Canvas1->setAcceptDrops(true);
}

bool Window2::acceptsDrag(const QMimeData* items) const
{
    return !m_closed && items
        && (!droppedFile(items).isEmpty() || !otherPicture(items).isEmpty() || items->hasImage());
}

void Window2::Canvas1_DropObject(const QMimeData* items, int)
{
    if (m_closed)
        return;
    // A picture of a type Get Info does not read; the facts of an earlier drop that are
    // still read are not shown after it.
    if (const QString other = otherPicture(items); !other.isEmpty()) {
        if (m_reading)
            platform::stopImageFactsRead();
        m_reading = 0;
        readingDone();
        return showNone(QLatin1Char('\'') + QFileInfo(other).fileName()
                        + QStringLiteral("' is a kind of picture Get Info does not read."));
    }
    // A picture dragged without a file, or a file of another type: nothing to examine.
    const QString path = droppedFile(items);
    if (path.isEmpty())
        return;
    // What the file states in its header, whatever the picture's size: nothing is decoded.
    // Facts the window's thread does not read at once come later from the event loop,
    // meanwhile the window shows that it reads this file; a newer drop's read stops this
    // one, and only the latest drop's facts are shown, never once the window closed.
    const quint64 drop = ++lastDrop;
    m_reading = drop;
    showReading(QFileInfo(path).fileName());
    platform::startImageFactsRead(path, [drop, path](const std::optional<platform::ImageFacts>& facts, bool late) {
        if (theWindow && theWindow->m_reading == drop)
            theWindow->showFacts(path, facts, late);
    });
}

// Never the facts of the file before while this one's are read: the fields are empty, the
// title names the file and the busy cursor stands over the window, until readingDone().
void Window2::showReading(const QString& name)
{
    clearFacts();
    setWindowTitle(QStringLiteral("Get Info: reading '%1'...").arg(name));
    setCursor(Qt::BusyCursor);
}

void Window2::readingDone()
{
    setWindowTitle(QStringLiteral("Get Info"));
    unsetCursor();
}

void Window2::clearFacts()
{
    for (QLineEdit* field : {TextField1, TextField2, TextField3, TextField4, TextField5})
        field->clear();
    StaticText1a->clear();
}

// One read gives all the fields: the facts, the colour space and the file type.
void Window2::showFacts(const QString& path, const std::optional<platform::ImageFacts>& facts, bool late)
{
    m_reading = 0;
    readingDone();
    // A read cut off by its time limit says nothing of the file.
    if (!facts)
        return showNone(QLatin1Char('\'') + QFileInfo(path).fileName()
                        + (late ? QStringLiteral("' took too long to read.")
                                : QStringLiteral("' is not a picture that can be read.")));
    TextField1->setText(QString::number(facts->depth));
    StaticText1a->setText(platform::colorCountName(facts->depth));
    TextField2->setText(platform::colorSpaceScan(facts->colorSpace));
    TextField3->setText(QStringLiteral("%1 x %2").arg(facts->width).arg(facts->height));
    TextField4->setText(platform::fileTypeScan(facts->fileType));
    TextField5->setText(QStringLiteral("%1 x %2").arg(facts->dpiX).arg(facts->dpiY));
}

// Never another file's facts while this one is told: the fields are cleared first. The
// message does not wait for its OK: it may come while a batch waits, which it must not hold.
void Window2::showNone(const QString& why)
{
    clearFacts();
    platform::Dialogs::instance().notice(why, QString(), this);
}

bool Window2::TextField_MouseDown(QLineEdit* field, QMouseEvent* event)
{
    if (event->button() != Qt::RightButton)
        return false;
    field->setFocus(Qt::MouseFocusReason);
    MenuBar1& bar = MenuBar1::instance();
    bar.updateEnabledStates();
    QMenu menu(this);
    if (MenuItem* edit = bar.item(QStringLiteral("EditMenu")))
        for (MenuItem* entry : edit->Children) {
            if (entry->isSeparator())
                menu.addSeparator();
            else if (entry->action)
                menu.addAction(entry->action);
        }
    const QPoint at = event->globalPosition().toPoint();
    if (popupHook())
        popupHook()(menu, at);
    else
        menu.exec(at);
    return false;
}

bool Window2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Canvas1) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (acceptsDrag(drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (m_closed) {
                drop->setDropAction(Qt::IgnoreAction);
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            Canvas1_DropObject(drop->mimeData(), int(drop->dropAction()));
            return true;
        }
        default:
            break;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        for (QLineEdit* field : {TextField1, TextField2, TextField3, TextField4, TextField5})
            if (watched == field)
                return TextField_MouseDown(field, static_cast<QMouseEvent*>(event));
    }
    return QMainWindow::eventFilter(watched, event);
}

void Window2::keyPressEvent(QKeyEvent* event)
{
    Event_KeyDown(event);
    // Every key passes on as not handled.
    event->ignore();
}

void Window2::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_closed)
        return;
    Event_Close();
    m_closed = true;
    // The facts still read are let go: their answer finds no window.
    if (m_reading)
        platform::stopImageFactsRead();
    m_reading = 0;
    if (theWindow == this)
        theWindow = nullptr;
    deleteLater();
}

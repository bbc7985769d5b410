#include "stamp/Window3a.h"

#include "app/FileTypes.h"
#include "app/Resources.h"
#include "mainwindow/Building.h"
#include "mainwindow/Layout.h"
#include "mainwindow/Placement.h"
#include "mainwindow/Window1.h"
#include "platform/CommandRunner.h"
#include "platform/Dialogs.h"
#include "platform/DroppedFiles.h"
#include "platform/Pictures.h"
#include "platform/PixelThreads.h"
#include "stamp/Window3b.h"
#include "tools/panels/Jobs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace {

Window3a* theViewer = nullptr;
quint64 lastDrop = 0;
// The stop of the latest read: set when a newer drop supersedes it, the viewer closes or
// the application ends. Its decode ends at its next read (through our sips too).
std::shared_ptr<std::atomic<bool>> readingStop;

void stopReading()
{
    if (readingStop)
        *readingStop = true;
    readingStop.reset();
}

// Samples are read never ahead of painting (PixelThreads.h). The application stops the
// reads and waits for them as it ends.
platform::PixelThreads& sampleReads()
{
    static platform::PixelThreads* threads = [] {
        qAddPostRoutine([] {
            stopReading();
            sampleReads().waitAtEnd();
        });
        return new platform::PixelThreads;
    }();
    return *threads;
}

constexpr int kSmallest = 128;       // a sample's and the viewer's least width and height
constexpr int kLargest = 32000;      // the viewer's largest width and height
constexpr int kStartWidth = 640;
constexpr int kStartHeight = 480;

using K = ControlKind;
// The viewer's one control; it fills the window whatever its size.
const LayoutRow kViewerLayout[] = {
    {.name = "Canvas1", .kind = K::DropArea, .left = 0, .top = 0, .width = kStartWidth, .height = kStartHeight,
     .help = "Drag and drop a sample picture"},
};

bool isOne(const QLineEdit* flag)
{
    return flag->text() == QLatin1String("1");
}

QString decimal(int n)
{
    return QString::number(n);
}

// A picture as the canvas shows it, on the window's colour: from the top-left corner at
// its own size, or scaled down to fit where it is larger and `fit` says so. `copy`, when
// given, is the picture already reduced, from which the fitted size is scaled.
QImage onCanvas(const QImage& picture, QSize canvas, const QColor& ground, bool fit, const QImage& copy = QImage())
{
    QImage shown(canvas, QImage::Format_RGB32);
    shown.fill(ground);
    QPainter painter(&shown);
    if (fit && (picture.width() > canvas.width() || picture.height() > canvas.height())) {
        const QImage& from = copy.isNull() ? picture : copy;
        painter.drawImage(QPoint(0, 0), from.scaled(picture.size().scaled(canvas, Qt::KeepAspectRatio),
                                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    } else {
        painter.drawImage(QPoint(0, 0), picture);
    }
    return shown;
}

// Why the picture of `path`, of `size`, cannot be the sample, as the viewer says it; empty
// when it can be.
QString sampleRefusal(const QString& path, QSize size)
{
    if (const QString tooLarge = platform::whyTooLarge(size); !tooLarge.isEmpty())
        return QLatin1Char('\'') + QFileInfo(path).fileName() + QStringLiteral("' is ") + tooLarge + QLatin1Char('.');
    if (size.width() < kSmallest)
        return QStringLiteral("A sample image must have at least 128 pixels in width.");
    if (size.height() < kSmallest)
        return QStringLiteral("A sample image must have at least 128 pixels in height.");
    return {};
}

// The copy a sample larger than `screen` is shown from, reduced to fit it; null for one
// that fits.
QImage screenCopyOf(const QImage& picture, QSize screen)
{
    if (picture.isNull() || screen.isEmpty())
        return {};
    if (picture.width() <= screen.width() && picture.height() <= screen.height())
        return {};
    return picture.scaled(screen, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

Window3a& Window3a::instance()
{
    if (!theViewer)
        new Window3a;
    return *theViewer;
}

bool Window3a::exists()
{
    return theViewer != nullptr;
}

void Window3a::showWindow()
{
    Window3a& viewer = instance();
    viewer.show();
    viewer.standWithPalette();
    viewer.raise();
    viewer.activateWindow();
}

void Window3a::closeWindow()
{
    if (theViewer)
        theViewer->close();
}

void Window3a::destroyForTesting()
{
    delete theViewer;
    theViewer = nullptr;
}

bool Window3a::waitForReadsForTesting(int timeoutMs)
{
    return sampleReads().waitForDone(timeoutMs);
}

Window3a::Window3a()
{
    // Reaches of the viewer while it is being built (the palette's fields redraw the
    // preview) find this one.
    theViewer = this;
    setAttribute(Qt::WA_QuitOnClose, false);
    Layout();
    CreateControls();
    AddMenuHandlers();
    Canvas1_Open();
    keepOnScreenWhenFramed(this, [this] { standWithPalette(); });
    Event_Open();
    show();
    // With its frame where the window system has drawn it already.
    standWithPalette();
}

Window3a::~Window3a()
{
    if (theViewer == this)
        theViewer = nullptr;
}

void Window3a::Layout()
{
    MenuBar1::instance().attachTo(this);
    setWindowTitle(QStringLiteral("Graphic Viewer"));
    // A document window with a close box that can be resized and minimised, not zoomed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setCentralWidget(new QWidget(this));
}

void Window3a::CreateControls()
{
    const auto built = buildControls(centralWidget(), kViewerLayout);
    TAKE_CONTROL(built, Canvas1);
    Canvas1->setFocusPolicy(Qt::NoFocus);
    auto* fill = new QVBoxLayout(centralWidget());
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Canvas1);
    connect(Canvas1, &DropCanvas::DropObject, this, &Window3a::Canvas1_DropObject);
    layout()->activate();
    // The window's own limits are the content's plus the menu bar.
    const QSize bar = size() - centralWidget()->size();
    setMinimumSize(bar + QSize(kSmallest, kSmallest));
    setMaximumSize(bar + QSize(kLargest, kLargest));
    resize(bar + QSize(kStartWidth, kStartHeight));
}

void Window3a::AddMenuHandlers()
{
    addMenuHandler(QStringLiteral("FileSave"), [this] { return _FileSave_Action(); });
    addMenuHandler(QStringLiteral("FileClose"), [this] { return _FileClose_Action(); });
}

int Window3a::Width() const
{
    return Canvas1->width();
}

int Window3a::Height() const
{
    return Canvas1->height();
}

// The largest content the window can take with its menu bar and frame on its screen.
QSize Window3a::largestContent() const
{
    const QRect area = screenAreaOf(this).marginsRemoved(frameOf(this));
    const QSize bar = size() - Canvas1->size();
    const QSize most = area.isEmpty() ? QSize(kLargest, kLargest) : area.size() - bar;
    return most.boundedTo(QSize(kLargest, kLargest)).expandedTo(QSize(kSmallest, kSmallest));
}

void Window3a::resizeContent(QSize content)
{
    content = content.boundedTo(largestContent()).expandedTo(QSize(kSmallest, kSmallest));
    resize(size() - Canvas1->size() + content);
    standWithPalette();
    reportSize();
}

void Window3a::setContentWidth(int width)
{
    resizeContent({width, Height()});
}

void Window3a::setContentHeight(int height)
{
    resizeContent({Width(), height});
}

void Window3a::fitContentTo(QSize picture)
{
    const QSize most = largestContent();
    if (picture.width() > most.width() || picture.height() > most.height())
        picture = picture.scaled(most, Qt::KeepAspectRatio);
    resizeContent(picture);
}

void Window3a::standWithPalette()
{
    if (Window1::exists() && isOne(Window1::instance().WinField3b) && Window3b::exists())
        placeWithPalette(&Window3b::instance(), this, height() - Height(), PaletteGap);
    else
        keepOnScreen(this);
}

bool Window3a::sampleShrunk() const
{
    return !m_sample.isNull() && (m_sample.width() > Width() || m_sample.height() > Height());
}

// A sample larger than the canvas is shown from a copy scaled down to it: from the
// screen's copy where it has one, never from the full sample here.
void Window3a::refit()
{
    m_fitted = sampleShrunk()
        ? onCanvas(m_sample, Canvas1->size(), palette().color(QPalette::Window), true, m_screenCopy)
        : QImage();
}

// The screen's copy with the stamp over it: the stamp is drawn at full size on the part
// of the sample it covers, which is reduced as the copy was and laid in its place.
QImage Window3a::stampedScreenCopy(const Stamp::Settings& settings) const
{
    QImage copy = m_screenCopy;
    const QPainterPath ink = Stamp::placedOutline(settings, m_sample.size());
    if (ink.isEmpty())
        return copy;
    const double sx = double(copy.width()) / m_sample.width(), sy = double(copy.height()) / m_sample.height();
    // In the copy's pixels, with a pixel's room around the ink's edge.
    const QRectF inked = ink.boundingRect();
    const QRect part = QRectF(inked.x() * sx, inked.y() * sy, inked.width() * sx, inked.height() * sy)
                           .toAlignedRect()
                           .adjusted(-1, -1, 1, 1)
                       & copy.rect();
    if (part.isEmpty())
        return copy;
    const QRect from = QRectF(part.x() / sx, part.y() / sy, part.width() / sx, part.height() / sy).toAlignedRect()
                       & m_sample.rect();
    QImage piece = m_sample.copy(from);
    Stamp::draw(piece, settings, m_sample.size(), from.topLeft());
    piece = piece.scaled(part.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (copy.format() != piece.format())
        copy = copy.convertToFormat(piece.format());
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(part.topLeft(), piece);
    return copy;
}

const QImage* Window3a::backdrop() const
{
    if (m_sample.isNull())
        return Resources::Background3a();
    return m_fitted.isNull() ? &m_sample : &m_fitted;
}

QImage Window3a::shownPicture() const
{
    if (Canvas1->backdrop() == &m_stamped)
        return m_stamped;
    const QImage* picture = Canvas1->backdrop();
    return onCanvas(picture ? *picture : QImage(), Canvas1->size(), palette().color(QPalette::Window), false);
}

void Window3a::drawStamp(const Stamp::Settings& settings)
{
    // The same stamp on the same canvas is there already (a drop or a resize asks again).
    if (Canvas1->backdrop() == &m_stamped && m_stamped.size() == Canvas1->size() && m_stampedWith == settings)
        return;
    // The stamp drawn before is gone first.
    Canvas1->setBackdrop(backdrop());
    m_stamped = QImage();
    // A canvas larger than any picture the app opens gets no preview.
    if (!platform::whyTooLarge(Canvas1->size()).isEmpty())
        return;
    QImage shown;
    if (sampleShrunk() && !m_screenCopy.isNull()) {
        shown = onCanvas(m_sample, Canvas1->size(), palette().color(QPalette::Window), true,
                         stampedScreenCopy(settings));
    } else if (sampleShrunk()) {
        QImage full = m_sample;
        Stamp::draw(full, settings);
        shown = onCanvas(full, Canvas1->size(), palette().color(QPalette::Window), true);
    } else {
        shown = shownPicture();
        Stamp::draw(shown, settings);
    }
    m_stamped = shown;
    m_stampedWith = settings;
    Canvas1->setBackdrop(&m_stamped);
}

// ---- Handlers.

void Window3a::Canvas1_Open()
{
    Canvas1->AcceptPictureDrop();
    for (const QString& type : imageDropTypes())
        Canvas1->AcceptFileDrop(type);
}

// The first dropped file becomes the sample picture, when it is large enough. Its size
// comes from the header at once; the pixels are read on a worker thread. A size the
// window's thread leaves (a PDF's, one past the reads it makes) is found on that thread
// first, and judged when the read answers.
void Window3a::Canvas1_DropObject(const QList<QUrl>& files)
{
    if (m_closed || files.isEmpty())
        return;
    const QString path = platform::DroppedFiles::path(files.constFirst());
    bool left = false;
    const QSize size = platform::readPictureSize(path, nullptr, &left);
    if (!left && (!size.isValid() || size.isEmpty()))
        return;
    if (const QString refused = left ? QString() : sampleRefusal(path, size); !refused.isEmpty()) {
        platform::Dialogs::instance().messageBox(refused);
        return;
    }
    const quint64 drop = ++lastDrop;
    m_reading = drop;
    // The read this drop supersedes ends now; its result is not taken.
    stopReading();
    readingStop = std::make_shared<std::atomic<bool>>(false);
    // The viewer is never larger than its screen's area: a larger sample is shown from a
    // copy of that size, reduced once on the read's thread.
    const QSize screen = screenAreaOf(this).size() * devicePixelRatio();
    // Within the time a batch's step for a picture of its size has.
    sampleReads().start([drop, path, screen, size, stop = readingStop] {
        QSize known = size;
        QString why, refused;
        if (!known.isValid()) {
            // As long as a picture of unknown size may take.
            const platform::ThreadRunLimits finding({Jobs::timeLimit(Jobs::jobMemory(QSize())), stop.get()});
            known = platform::findPictureSize(path, &why);
            refused = known.isEmpty() ? QString() : sampleRefusal(path, known);
        }
        QImage picture, copy;
        if (!known.isEmpty() && refused.isEmpty()) {
            const platform::ThreadRunLimits within({Jobs::timeLimit(Jobs::jobMemory(known)), stop.get()});
            picture = platform::readPicture(path, &why);
            copy = stop->load() ? QImage() : screenCopyOf(picture, screen);
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [drop, picture, copy, why, refused] {
            if (theViewer)
                theViewer->takeSample(drop, picture, copy, why, refused);
        }, Qt::QueuedConnection);
    });
}

void Window3a::takeSample(quint64 drop, const QImage& picture, const QImage& screenCopy, const QString& why,
                          const QString& refusal)
{
    // A viewer closed meanwhile takes nothing; only the latest drop counts.
    if (m_closed)
        return;
    if (drop != m_reading) {
        emit readSuperseded(why);
        return;
    }
    m_reading = 0;
    if (!refusal.isEmpty())
        platform::Dialogs::instance().messageBox(refusal);
    if (!picture.isNull() && picture.width() >= kSmallest && picture.height() >= kSmallest) {
        m_sample = picture;
        m_screenCopy = screenCopy;
        m_stamped = QImage();
        refit();
        Canvas1->setBackdrop(backdrop());
        if (Window1::exists() && isOne(Window1::instance().WinField3b) && Window3b::exists()) {
            fitContentTo(picture.size());
            Window3b::showWindow();
            Window3b& palette = Window3b::instance();
            palette.WidthField0->setText(decimal(picture.width()));
            palette.HeightField0->setText(decimal(picture.height()));
            palette.GoButton1->push();
        }
    }
    emit sampleSettled();
}

// ---- Window events.

void Window3a::Event_Open()
{
    if (!Window1::exists())
        return;
    Window1& main = Window1::instance();
    // Under the palette, 26 pixels below its bottom edge, where that leaves the viewer's
    // title bar and menu bar in view.
    Window3b& palette = Window3b::instance();
    placeWithPalette(&palette, this, height() - Height(), PaletteGap,
                     positionUnder(palette.geometry(), frameOf(&palette), frameOf(this), PaletteGap));
    Window3b::showWindow();
    main.WinField3a->setText(QStringLiteral("1"));
    Canvas1->setBackdrop(Resources::Background3a());
    palette.WidthField0->setText(decimal(kStartWidth));
    palette.HeightField0->setText(decimal(kStartHeight));
    palette.WidthField1->setText(decimal(kStartWidth));
    palette.HeightField1->setText(decimal(kStartHeight));
}

void Window3a::reportSize()
{
    if (!Window3b::exists())
        return;
    Window3b& palette = Window3b::instance();
    palette.WidthField1->setText(decimal(Width()));
    palette.HeightField1->setText(decimal(Height()));
}

void Window3a::Event_Resized()
{
    reportSize();
    if (Window1::exists() && isOne(Window1::instance().WinField3b) && Window3b::exists()
        && isOne(Window3b::instance().ValidField1))
        Window3b::instance().GoButton1->push();
}

void Window3a::Event_Resizing()
{
}

void Window3a::closeSteps()
{
    if (!Window1::exists())
        return;
    Window1& main = Window1::instance();
    if (isOne(main.WinField3b))
        Window3b::closeWindow();
    main.WinField3a->setText(QStringLiteral("0"));
    main.show();
    main.raise();
    main.activateWindow();
}

void Window3a::Event_Close()
{
    closeSteps();
}

void Window3a::Event_EnableMenuItems()
{
    MenuBar1& bar = MenuBar1::instance();
    bar.setEnabled({"HelpMenu", "HelpPrefs", "FileNew", "FileQuit"}, false);
    bar.setEnabled({"FileSave"}, true);
}

bool Window3a::_FileSave_Action()
{
    // The palette is open while the viewer is; a palette made here would save nothing true.
    if (Window3b::exists())
        Window3b::instance().SaveButton3b->push();
    return false;
}

bool Window3a::_FileClose_Action()
{
    closeSteps();
    close();
    return false;
}

void Window3a::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (m_closed)
        return;
    // A new size shows the picture alone: the stamp is drawn again for it, or not at all.
    const bool stamped = Canvas1->backdrop() == &m_stamped;
    if (!stamped || m_stamped.size() != Canvas1->size()) {
        refit();
        Canvas1->setBackdrop(backdrop());
        m_stamped = QImage();
    }
    Event_Resized();
}

void Window3a::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_closed)
        return;
    Event_Close();
    m_closed = true;
    m_reading = 0;
    stopReading();
    if (theViewer == this)
        theViewer = nullptr;
    deleteLater();
}

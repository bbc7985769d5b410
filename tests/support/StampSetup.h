#pragma once
// What the stamp tool's tests share: the tool opened as the toolbar opens it, a complete
// stamp typed into the palette, sample pictures, drops on the viewer and where ink lies.
#include "support/Drops.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/Toolbar1.h"
#include "stamp/Window3a.h"
#include "stamp/Window3b.h"
#include "stamp/Window3c.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>

namespace stamptest {

// Swallows the clock's ticks of the timer it watches; ticks a test sends still run.
class HeldTicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Timer; }
};

// Opens the stamp tool as the toolbar's "Stamp" does, the pages brought in first. The
// palette's 500 ms check is held: it runs on the test's own ticks only.
inline void openStampTool()
{
    Window1& main = Window1::instance();
    if (!main.pageShown())
        main.Toolbar1_Action(main.Toolbar1->ToolItemHome);
    main.Toolbar1_Action(main.Toolbar1->ToolItemStamp);
    if (Window3b::exists()) {
        QTimer* check = Window3b::instance().Timer1;
        check->installEventFilter(new HeldTicks(check));
    }
}

// Closes what is open of the stamp tool and lets the closed windows go.
inline void closeStampTool()
{
    Window3c::closeWindow();
    Window3a::closeWindow();
    Window3b::closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opens the batch stamp window as the palette's "Export" does, once the palette's check
// has found its stamp complete. Both of the window's 500 ms timers are held.
inline Window3c& openBatchWindow()
{
    Window3b& palette = Window3b::instance();
    palette.Timer1_Action();
    palette.ExportButton1->click();
    Window3c& batch = Window3c::instance();
    for (QTimer* timer : {batch.TimerZ1, batch.DropTimerZ1})
        timer->installEventFilter(new HeldTicks(timer));
    return batch;
}

// A stamp as the user types it into the palette; complete as it stands.
struct Form {
    QString text = QStringLiteral("HIMH");
    QString margin1 = QStringLiteral("10");
    QString margin2 = QStringLiteral("20");
    QString size = QStringLiteral("24");
    QString font = QStringLiteral("DejaVu Sans");
    int corner = 1;
    int color = 1;
    bool bold = false, italic = false, underline = false;
};

inline void fill(Window3b& palette, const Form& form)
{
    palette.LabelField1->setText(form.text);
    palette.MarginField1->setText(form.margin1);
    palette.MarginField2->setText(form.margin2);
    palette.SizeField1->setText(form.size);
    palette.FontMenu1->setCurrentIndex(palette.fontItem(form.font));
    palette.PositionMenu1->setCurrentIndex(form.corner);
    palette.ColorMenu1->setCurrentIndex(form.color);
    palette.CheckBox1->setChecked(form.bold);
    palette.CheckBox2->setChecked(form.italic);
    palette.CheckBox3->setChecked(form.underline);
}

// Writes a picture of one colour as PNG under the test's HOME; returns its path.
inline QString writePicture(const QString& name, QSize size, QColor color = Qt::white)
{
    const QString folder = testsupport::home() + QStringLiteral("/samples");
    QDir().mkpath(folder);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    const QString path = folder + u'/' + name;
    picture.save(path, "PNG");
    return path;
}

// Drops the data on the viewer and waits until a sample it took for reading was read.
// Returns whether nothing is left being read.
inline bool dropSample(const QMimeData& data)
{
    Window3a& viewer = Window3a::instance();
    QSignalSpy settled(&viewer, &Window3a::sampleSettled);
    testsupport::dropAndRun(viewer.Canvas1, data);
    if (settled.isEmpty() && viewer.isReading())
        settled.wait(testsupport::patienceMs);
    return !viewer.isReading();
}

// dropSample() with these files, dragged as a file manager drags them.
inline bool dropSample(const QStringList& paths)
{
    return dropSample(*testsupport::fileDrag(paths));
}

// The text a control shows, whatever its kind.
inline QString textOf(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* f = qobject_cast<QLineEdit*>(w))
        return f->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return {};
}

// The smallest rectangle holding every pixel that is not `background`; empty for none.
inline QRect inkBounds(const QImage& picture, QColor background = Qt::white)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb plain = background.rgb();
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] | 0xFF000000) != plain)
                ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

} // namespace stamptest

// The Mask and Crop tools: the crop-position preview, their exports and the pictures
// they draw. Their drops run the tools' shared batch loop; each export push queues one
// job that reads, draws and writes its picture on a worker thread, and the window shows
// the picture drawn once the job has written it.
#include "tools/icons/MaskAndCrop.h"

#include "app/Resources.h"
#include "mainwindow/Tools.h"
#include "platform/CommandRunner.h"
#include "platform/Palette.h"
#include "tools/convert/ExportTargets.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"
#include "tools/panels/LatestPicture.h"
#include "tools/panels/OptionRules.h"

#include <QColorSpace>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

#include <memory>

namespace MaskAndCrop {

namespace {

QString noMemory()
{
    return QStringLiteral("not enough memory for the picture");
}

// An opaque picture at `bits` per pixel: at 4 and 8 bits its own 16 or 256 colours, an
// adaptive palette with error diffusion when it has more.
QImage atDepth(const QImage& opaque, int bits)
{
    switch (bits) {
    case 4:
        return platform::withAdaptivePalette(opaque, 16);
    case 8:
        return platform::withAdaptivePalette(opaque, 256);
    case 16:
        return opaque.convertToFormat(QImage::Format_RGB555);
    default:
        return opaque;
    }
}

} // namespace

ColourMap blackMap()
{
    ColourMap map;
    map.fill(0);
    return map;
}

QImage applyColourMap(const QImage& picture, const ColourMap& map)
{
    QImage out = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const auto entry = [&map](int value) { return qBound(0, map[size_t(value)], 255); };
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(entry(qRed(p)), entry(qGreen(p)), entry(qBlue(p)), qAlpha(p));
        }
    }
    return out;
}

QImage maskOf(const QImage& picture, QImage* blackened)
{
    const QImage black = applyColourMap(picture, blackMap());
    QImage mask(picture.size(), QImage::Format_RGB32);
    if (black.isNull() || mask.isNull())
        return {};
    // White first: where the picture is transparent the mask is white, never undefined.
    mask.fill(Qt::white);
    {
        QPainter painter(&mask);
        painter.drawImage(QRect(QPoint(0, 0), picture.size()), black, QRect(QPoint(0, 0), picture.size()));
    }
    if (blackened)
        *blackened = black;
    return mask;
}

std::optional<int> depthBits(int index)
{
    static const int bits[] = {4, 8, 16, 32};
    if (index < 1 || index > int(std::size(bits)))
        return std::nullopt;
    return bits[index - 1];
}

QRect cropRectangle(const QSize& source, const QSize& crop, int position)
{
    const int right = source.width() - crop.width(), bottom = source.height() - crop.height();
    switch (position) {
    case 1: return QRect(QPoint(0, 0), crop);
    case 2: return QRect(QPoint(right, 0), crop);
    case 3: return QRect(QPoint(0, bottom), crop);
    case 4: return QRect(QPoint(right, bottom), crop);
    default: return {};
    }
}

QImage cropOf(const QImage& picture, const QRect& from, int bits)
{
    QImage copy(from.size(), QImage::Format_RGB32);
    if (copy.isNull())
        return {};
    copy.fill(Qt::white);
    {
        QPainter painter(&copy);
        painter.drawImage(QRect(QPoint(0, 0), from.size()), picture, from);
    }
    // The crop looks as the picture does and keeps the resolution it was taken at.
    copy.setColorSpace(picture.colorSpace());
    copy.setDotsPerMeterX(picture.dotsPerMeterX());
    copy.setDotsPerMeterY(picture.dotsPerMeterY());
    return atDepth(copy, bits);
}

} // namespace MaskAndCrop

namespace {

using namespace MaskAndCrop;

LatestPicture maskShown, cropShown;

// Queues the job that draws and writes the picture of `source`, holding `memoryBytes` at
// its largest; `draw` also leaves the picture to show in it. Once the job has written its output, the tool's completion flag
// is set and `canvas` shows that picture (taking its size when `fit`), unless the picture
// of a job pushed later shows already.
void queue(Window1& w, const ToolRow& tool, const QString& source, qint64 memoryBytes,
           std::function<QString(QImage*)> draw, BackdropWidget* Window1::*canvas, LatestPicture& shown, bool fit)
{
    auto drawn = std::make_shared<QImage>();
    const quint64 turn = shown.queue();
    Jobs::Job job;
    job.source = source;
    job.draw = [draw = std::move(draw), drawn] { return draw(drawn.get()); };
    job.memoryBytes = memoryBytes;
    job.done = [complete = ExportTargets::completes(w, tool), window = QPointer<Window1>(&w), canvas, &shown,
                drawn, turn, fit] {
        complete();
        if (!window || !shown.offer(turn, *drawn))
            return;
        BackdropWidget* area = window->*canvas;
        if (fit)
            area->resize(drawn->size());
        area->setBackdrop(shown.picture());
    };
    Jobs::push(std::move(job));
}

// Mask: the source blackened, on white, saved as JPEG at the top quality.
QString drawMask(const QString& source, const QString& output, QImage* blackened)
{
    QString why;
    const QImage picture = platform::readPicture(source, &why);
    if (picture.isNull())
        return why;
    // A stopped job goes no further than the step it was in.
    if (platform::threadStopped())
        return platform::stoppedLine();
    const QImage mask = maskOf(picture, blackened);
    if (mask.isNull())
        return noMemory();
    if (platform::threadStopped())
        return platform::stoppedLine();
    return platform::exportPicture(mask, platform::ExportFormat::Jpeg, output, 1024, source, &why) ? QString() : why;
}

// Crop: the corner of the source at the crop size and depth, in the chosen format.
QString drawCrop(const QString& source, const QString& output, const QSize& size, int position, int bits,
                 platform::ExportFormat format, QImage* cropped)
{
    QString why;
    const QImage picture = platform::readPicture(source, &why);
    if (picture.isNull())
        return why;
    if (platform::threadStopped())
        return platform::stoppedLine();
    // Measured again on the pixels: the file may have changed since its header was read.
    if (picture.width() < size.width() || picture.height() < size.height())
        return QStringLiteral("the picture is smaller than the crop size");
    *cropped = cropOf(picture, cropRectangle(picture.size(), size, position), bits);
    if (cropped->isNull())
        return noMemory();
    if (platform::threadStopped())
        return platform::stoppedLine();
    return platform::exportPicture(*cropped, format, output, 1024, source, &why) ? QString() : why;
}

} // namespace

// The preview shows the chosen corner; "- Choose one -" clears it.
void Window1::PopupMenuE2_Change()
{
    static const QImage* (*const corners[])() = {&Resources::CropTL, &Resources::CropTR, &Resources::CropBL,
                                                 &Resources::CropBR};
    const int index = PopupMenuE2->currentIndex();
    if (index == 0)
        CanvasE2->setBackdrop(nullptr);
    else if (index >= 1 && index <= 4)
        CanvasE2->setBackdrop(corners[index - 1]());
}

// Mask: the file in hand turned black where it is opaque, saved beside its name as JPEG.
void Window1::ExportButtonD1_Action()
{
    const ToolRow& tool = Tools::byLetter('D');
    const QString output = ExportTargets::claim(*this, tool, SurfixFieldD1, QStringLiteral(".jpg"));
    if (output.isEmpty())
        return;
    const QString source = QFileInfo(MyPictFileD).absoluteFilePath();
    queue(*this, tool, source, ExportTargets::estimate(*this, tool),
          [source, output](QImage* blackened) { return drawMask(source, output, blackened); }, &Window1::CanvasD2,
          maskShown, true);
}

// Crop: the chosen corner of the file in hand at the crop size and colour depth, in the
// chosen format. Options are read for every file, so a change during a batch counts from
// the next file; a menu taken back to "- Choose one -" passes the file over.
void Window1::ExportButtonE1_Action()
{
    const ToolRow& tool = Tools::byLetter('E');
    const auto format = cropFormat(PopupMenuE1->currentIndex());
    const auto bits = depthBits(PopupMenuE3->currentIndex());
    const int position = PopupMenuE2->currentIndex();
    if (MyPictFileE.isEmpty() || !format || !bits || position < 1 || position > 4)
        return;
    const QString source = QFileInfo(MyPictFileE).absoluteFilePath();
    const QString width = SizeFieldE1->text().trimmed(), height = SizeFieldE2->text().trimmed();
    if (!OptionRules::isSizeText(width) || !OptionRules::isSizeText(height)) {
        Batch::fail(source, QStringLiteral("the crop width and height must be 1 to 4 digits, not 0"));
        return;
    }
    const QString output = ExportTargets::claim(*this, tool, SurfixFieldE1, format->extension);
    if (output.isEmpty())
        return;
    const QSize size(width.toInt(), height.toInt());
    queue(*this, tool, source, ExportTargets::estimate(*this, tool),
          [source, output, size, position, bits = *bits, encoder = format->format](QImage* cropped) {
              return drawCrop(source, output, size, position, bits, encoder, cropped);
          },
          &Window1::CanvasE3, cropShown, false);
}

#include "platform/PdfPages.h"

#include <poppler-qt6.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// PostScript resolution: one pixel per point.
constexpr double PdfDpi = 72.0;

void ignorePopplerMessage(const QString&, const QVariant&) {}

// poppler reports damaged documents on stderr otherwise; our tools print one line.
void silencePoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction(ignorePopplerMessage, QVariant()); });
}

// The document, or nothing when it has no page to show.
std::unique_ptr<Poppler::Document> readable(std::unique_ptr<Poppler::Document> doc)
{
    if (!doc || doc->isLocked() || doc->numPages() < 1)
        return nullptr;
    return doc;
}

std::unique_ptr<Poppler::Document> load(const QString& path)
{
    silencePoppler();
    return readable(Poppler::Document::load(path));
}

std::unique_ptr<Poppler::Document> load(const QByteArray& data)
{
    silencePoppler();
    return readable(Poppler::Document::loadFromData(data));
}

// The size poppler renders a page at: each side rounded, halves up.
QSize pixelsOf(const Poppler::Page& page)
{
    const QSizeF points = page.pageSizeF();
    const auto side = [](double pt) { return int(std::floor(pt * PdfDpi / 72.0 + 0.5)); };
    const QSize pixels(side(points.width()), side(points.height()));
    return pixels.isEmpty() ? QSize() : pixels;
}

QImage render(std::unique_ptr<Poppler::Document> doc)
{
    if (!doc)
        return {};
    const auto page = doc->page(0);
    if (!page)
        return {};
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    QImage image = page->renderToImage(PdfDpi, PdfDpi);
    // Past its largest page (32000 pt a side) poppler draws a 1 x 1 picture instead.
    return image.size() == pixelsOf(*page) ? image : QImage();
}

QSize size(std::unique_ptr<Poppler::Document> doc)
{
    if (!doc)
        return {};
    const auto page = doc->page(0);
    return page ? pixelsOf(*page) : QSize();
}

} // namespace

QImage renderFirstPdfPage(const QString& path)
{
    return render(load(path));
}

QImage renderFirstPdfPage(const QByteArray& data)
{
    return render(load(data));
}

QSize firstPdfPageSize(const QString& path)
{
    return size(load(path));
}

QSize firstPdfPageSize(const QByteArray& data)
{
    return size(load(data));
}

} // namespace platform

#include "platform/PdfPages.h"

#include <poppler-qt6.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// PostScript resolution: one pixel per point.
constexpr double PdfDpi = 72.0;

// poppler's Qt binding passes its reports without their kind, and the kind would not
// tell either: an unknown operator and a stream that ends early are both syntax errors.
// Most reports are remarks on pages drawn whole (operators it skips, a link's bad
// destination, a font it replaces); only these mean part of the page was left undrawn:
// picture or stream data that ends early or does not decode.
bool meansDamage(const QString& report)
{
    static const QLatin1String undrawn[] = {
        QLatin1String("unexpected end of"),   // of file in a flate stream
        QLatin1String("endstream"),           // "Missing 'endstream' or incorrect stream length"
        QLatin1String("flate stream"),     QLatin1String("LZW stream"), QLatin1String("CCITTFax"),
        QLatin1String("DCT"),              QLatin1String("JBIG2"),      QLatin1String("JPX Stream."),
        QLatin1String("Unable to decode image"), QLatin1String("End of file in inline image"),
        QLatin1String("Bad image parameters")};
    // A font's data that ends early: poppler draws the text in another font.
    if (report.contains(QLatin1String("font"), Qt::CaseInsensitive))
        return false;
    return std::any_of(std::begin(undrawn), std::end(undrawn),
                       [&report](QLatin1String what) { return report.contains(what, Qt::CaseInsensitive); });
}

// poppler reports what it meets in a document through one function for the whole
// process, on the thread that reads the document. A rendering takes the reports made on
// its own thread while it runs, so that pages rendered at the same time on other threads
// never count for it; all others are dropped (poppler would print them on stderr, and our
// tools print one line).
thread_local QString* pageDamage = nullptr;

void takePopplerReport(const QString& report, const QVariant&)
{
    if (!pageDamage || !pageDamage->isEmpty() || !meansDamage(report))
        return;
    // Without the binding's "Error (offset): ".
    static const QRegularExpression prefix(QStringLiteral("^Error( \\(\\d+\\))?: "));
    *pageDamage = QString(report).remove(prefix).simplified();
    if (pageDamage->isEmpty())
        *pageDamage = QStringLiteral("poppler reported an error");
}

void silencePoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction(takePopplerReport, QVariant()); });
}

// What the first report of damage made on this thread while it lives says; "" for none.
class PageDamage {
public:
    PageDamage() { pageDamage = &m_damage; }
    ~PageDamage() { pageDamage = nullptr; }
    PageDamage(const PageDamage&) = delete;
    PageDamage& operator=(const PageDamage&) = delete;
    const QString& text() const { return m_damage; }

private:
    QString m_damage;
};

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

QImage render(std::unique_ptr<Poppler::Document> doc, QString* why)
{
    if (!doc)
        return {};
    const auto page = doc->page(0);
    if (!page)
        return {};
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    const PageDamage damage;
    QImage image = page->renderToImage(PdfDpi, PdfDpi);
    // A page drawn only in part (an image whose data ends early comes out grey or white
    // below the cut) is no picture of the page.
    if (!damage.text().isEmpty()) {
        if (why)
            *why = QStringLiteral("the PDF document's first page is damaged: %1").arg(damage.text());
        return {};
    }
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

QImage renderFirstPdfPage(const QByteArray& data, QString* why)
{
    return render(load(data), why);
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

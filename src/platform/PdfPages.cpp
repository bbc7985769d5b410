#include "platform/PdfPages.h"

#include "platform/JpegWarnings.h"

#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QRegularExpression>

#include <cmath>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// PostScript resolution: one pixel per point.
constexpr double PdfDpi = 72.0;

// poppler's Qt binding passes its reports without their kind, and the kind would not
// tell either: an unknown operator and a stream that ends early are both syntax errors.
// These remarks are made on pages drawn whole, as other readers draw them: an operator
// skipped for its name or its operands, a link's destination (never drawn), a font's
// description or Unicode map, a font drawn in place of another, a cross-reference table
// rebuilt by scanning the file, and libjpeg's remark of bytes it steps over between a
// picture's segments (told from its damage by libjpeg's one list). Any other report tells
// of part of the page left undrawn: a picture or stream that does not decode, a resource
// that is missing, content cut short. `report` comes without the binding's
// "Error (offset): ".
bool meansDamage(const QString& report)
{
    static const QRegularExpression harmless(QStringLiteral(
        "^(Unknown operator '"
        "|Too (few|many) \\(\\d+\\) args to '"
        "|Arg #\\d+ to '.*' operator is wrong type"
        "|.*destination"
        "|Invalid Font (Weight|Stretch)$"
        "|Substituting font '"
        "|.*ToUnicode CMap"
        "|Mismatch between font type and embedded font file$"
        "|xref num \\d+ not found but needed, try to reconstruct)"));
    return !harmless.match(report).hasMatch() && !formats::isJpegRemark(report.toStdString());
}

// poppler reports what it meets in a document through one function for the whole
// process, on the thread that reads the document. A drawing takes the reports made on
// its own thread while it runs, so that pages rendered at the same time on other threads
// never count for it; all others are dropped (poppler would print them on stderr, and our
// tools print one line).
thread_local QString* pageDamage = nullptr;

void takePopplerReport(const QString& report, const QVariant&)
{
    if (!pageDamage || !pageDamage->isEmpty())
        return;
    static const QRegularExpression prefix(QStringLiteral("^Error( \\(\\d+\\))?: "));
    const QString said = QString(report).remove(prefix).simplified();
    if (!meansDamage(said))
        return;
    *pageDamage = said.isEmpty() ? QStringLiteral("poppler reported an error") : said;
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

std::unique_ptr<Poppler::Document> load(QIODevice* device)
{
    silencePoppler();
    return readable(Poppler::Document::load(device));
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

// The document's first page, set to be drawn as every page here is: antialiased shapes
// and text.
std::unique_ptr<Poppler::Page> firstPage(Poppler::Document& doc)
{
    doc.setRenderHint(Poppler::Document::Antialiasing);
    doc.setRenderHint(Poppler::Document::TextAntialiasing);
    return doc.page(0);
}

// Draws `page` into `image` and says what damage poppler reported as it drew, or what
// `seenDamage` saw then; "" for none.
QString drawnDamage(const Poppler::Page& page, QImage* image, const std::function<QString()>& seenDamage)
{
    const PageDamage damage;
    *image = page.renderToImage(PdfDpi, PdfDpi);
    const QString seen = seenDamage ? seenDamage() : QString();
    return damage.text().isEmpty() ? seen : damage.text();
}

// What damage poppler reports as it draws the first page of `data` without its
// annotations, and without its form fields where `withoutFields`. poppler's hint hides
// annotations but still draws form fields, so those are hidden one by one; hiding one
// changes the document, so this is a copy of its own, never the one whose page is kept.
QString contentDamage(const QByteArray& data, const std::function<QString()>& seenDamage, bool withoutFields)
{
    const auto doc = load(data);
    const auto page = doc ? firstPage(*doc) : nullptr;
    if (!page)
        return QStringLiteral("poppler could not read it again");
    doc->setRenderHint(Poppler::Document::HideAnnotations);
    if (withoutFields)
        for (const auto& field : page->formFields())
            if (field->isVisible())
                field->setVisible(false);
    QImage content;
    return drawnDamage(*page, &content, seenDamage);
}

QImage render(const QByteArray& data, QString* why, const std::function<QString()>& seenDamage)
{
    const auto doc = load(data);
    const auto page = doc ? firstPage(*doc) : nullptr;
    if (!page)
        return {};
    QImage image;
    QString damage = drawnDamage(*page, &image, seenDamage);
    // A page is judged by its own content: an annotation or form field that poppler cannot
    // draw whole (a check box whose font the form lacks, a link whose appearance names a
    // lost object) leaves the page whole. So a page that has some, and whose drawing was
    // reported, is drawn again without them from a fresh copy of the document (poppler
    // says some things once a document), and only that drawing's reports count; the
    // picture stays the page as poppler shows it, with them. A page drawn without a report
    // is drawn once.
    if (!damage.isEmpty() && !page->annotations().empty()) {
        damage = contentDamage(data, seenDamage, true);
        // poppler does not rebuild the cross-reference table of a changed document: a page
        // that needs it rebuilt is judged with its form fields drawn.
        if (damage.contains(QLatin1String("reconstruct aborted")))
            damage = contentDamage(data, seenDamage, false);
    }
    // A page drawn only in part (an image whose data ends early comes out grey or white
    // below the cut) is no picture of the page.
    if (!damage.isEmpty()) {
        if (why)
            *why = QStringLiteral("the PDF document's first page is damaged: %1").arg(damage);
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

QImage renderFirstPdfPage(const QByteArray& data, QString* why, const std::function<QString()>& seenDamage)
{
    return render(data, why, seenDamage);
}

QSize firstPdfPageSize(QIODevice* device)
{
    return size(load(device));
}

QSize firstPdfPageSize(const QByteArray& data)
{
    return size(load(data));
}

} // namespace platform

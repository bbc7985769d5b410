#pragma once
// A PDF document's first page as a picture, drawn by our sips tool (the app has sips draw
// its PDF pages), and its size, which the app reads itself. Plain Qt Gui and poppler: no
// QGuiApplication is needed.
#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace platform {

// The first page rendered at 72 dpi (one pixel per point: an A4 page is 595 x 842) with
// antialiased shapes and text, its annotations and form fields as poppler shows them.
// Null when the document cannot be read, is locked or has no page; null too when poppler
// reported damage while drawing the page's own content, and then `why` gets a line saying
// so with poppler's words. What goes wrong only while drawing its annotations and form
// fields is a remark. `seenDamage`, when given, is asked right after each drawing what
// else went wrong in it ("" for nothing); its answer counts as poppler's.
QImage renderFirstPdfPage(const QByteArray& data, QString* why = nullptr,
                          const std::function<QString()>& seenDamage = {});

// The pixel size renderFirstPdfPage gives, without rendering; invalid when it would give
// nothing. poppler reads the document through `device`, as it needs (an open device that
// can seek).
QSize firstPdfPageSize(QIODevice* device);
QSize firstPdfPageSize(const QByteArray& data);

} // namespace platform

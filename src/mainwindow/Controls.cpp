#include "mainwindow/Controls.h"

#include "app/FileTypes.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>

void BackdropWidget::setBackdrop(const QImage* picture)
{
    m_backdrop = picture;
    update();
}

void BackdropWidget::paintEvent(QPaintEvent*)
{
    if (!m_backdrop)
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), *m_backdrop);
}

DropCanvas::DropCanvas(QWidget* parent)
    : BackdropWidget(parent)
{
    setAcceptDrops(true);
}

void DropCanvas::AcceptFileDrop(const QString& typeName)
{
    if (!m_fileTypes.contains(typeName))
        m_fileTypes << typeName;
}

void DropCanvas::AcceptPictureDrop()
{
    m_pictures = true;
}

QList<QUrl> DropCanvas::acceptedFiles(const QMimeData* mime) const
{
    QList<QUrl> files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && FileTypes::accepts(m_fileTypes, url.toLocalFile()))
            files << url;
    return files;
}

bool DropCanvas::accepts(const QMimeData* mime) const
{
    if (!mime)
        return false;
    return !acceptedFiles(mime).isEmpty() || (m_pictures && mime->hasImage());
}

void DropCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    if (accepts(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    if (accepts(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropCanvas::dropEvent(QDropEvent* event)
{
    if (!accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The batch runs once the drop is over, so the file manager that sent it is not kept
    // waiting for the whole batch.
    QMetaObject::invokeMethod(
        this, [this, files = acceptedFiles(event->mimeData())] { emit DropObject(files); },
        Qt::QueuedConnection);
}

namespace {
// The rectangle a tab panel gives its pages when it lays them out.
QRect pagesRect(const QTabWidget* tabs, const QStyleOptionTabWidgetFrame& option)
{
    return tabs->style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, tabs);
}
} // namespace

QPoint TabPanel::pageOrigin() const
{
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    return pagesRect(this, option).topLeft();
}

void TabPanel::layOutPages()
{
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    const QRect pages = pagesRect(this, option);
    auto* stack = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!stack)
        return;
    stack->setGeometry(pages);
    for (int i = 0; i < count(); ++i)
        widget(i)->setGeometry(QRect(QPoint(), pages.size()));
}

void TabPanel::resizeEvent(QResizeEvent* event)
{
    QTabWidget::resizeEvent(event);
    layOutPages();
}

Listbox::Listbox(int columnCount, QWidget* parent)
    : QTableWidget(0, columnCount, parent)
    , m_declaredColumns(columnCount)
{
}

void Listbox::DeleteAllRows()
{
    setRowCount(0);
}

void Listbox::AddRow(const QStringList& cells)
{
    const int row = rowCount();
    insertRow(row);
    for (int c = 0; c < cells.size(); ++c)
        SetCell(row, c, cells.at(c));
}

QString Listbox::Cell(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void Listbox::SetCell(int row, int column, const QString& text)
{
    if (row < 0 || row >= rowCount() || column < 0)
        return;
    // Cells past the declared columns are kept in columns nobody sees.
    for (int c = columnCount(); c <= column; ++c) {
        insertColumn(c);
        setColumnHidden(c, c >= m_declaredColumns);
    }
    setItem(row, column, new QTableWidgetItem(text));
}

int Listbox::RowOf(const QString& key) const
{
    for (int r = 0; r < rowCount(); ++r)
        if (Cell(r, 0) == key)
            return r;
    return -1;
}

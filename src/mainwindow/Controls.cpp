/*
 * Small widget classes for the main window, each changing one behaviour of a Qt control.
 * BackdropWidget paints a borrowed picture under its children, and DropCanvas builds on it to
 * filter drags down to local files of registered types, or to pictures once enabled. It then hands
 * accepted drops out through a queued signal. PopupMenu shortens its closed label and widens its
 * open list, and TabPanel places its pages without waiting to be shown. Listbox keeps cells
 * written past its declared columns in hidden columns.
 */
#include "mainwindow/Controls.h"

#include "app/FileTypes.h"
#include "platform/DroppedFiles.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyleOptionTabWidgetFrame>

void BackdropWidget::setBackdrop(const QImage* picture)
{
    // Only the pointer is kept, so the image must outlive its use here; update() repaints so a new
    // picture, or its removal, shows.
    m_backdrop = picture;
    update();
}

void BackdropWidget::paintEvent(QPaintEvent*)
{
    // With no backdrop nothing is painted, and whatever lies beneath shows through.
    if (!m_backdrop)
        return;
    QPainter painter(this);
    // Drawn unscaled from the widget's top-left; any part beyond the widget is clipped.
    painter.drawImage(QPoint(0, 0), *m_backdrop);
}

namespace {
// The open list's items as plain lines of text; a tab shows as a blank. (The menu-like
// items some styles draw take a tab for the start of a shortcut and cut what follows.)
class PlainItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        return QStyledItemDelegate::displayText(value, locale).replace(u'\t', u' ');
    }
};
} // namespace

PopupMenu::PopupMenu(QWidget* parent)
    : QComboBox(parent)
{
    // The combo box parents the delegate, so the delegate lives as long as the box.
    setItemDelegate(new PlainItemDelegate(this));
}

QRect PopupMenu::textRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The same edit-field rectangle the style uses to place the label.
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

// Tabs become blanks as in the list, then the text is cut on the right with an ellipsis; a
// 100-pixel field leaves 98 pixels for text.
QString PopupMenu::shownText() const
{
    // The style draws the label one pixel in from each side of the edit field.
    return fontMetrics().elidedText(QString(currentText()).replace(u'\t', u' '), Qt::ElideRight,
                                    textRect().width() - 2);
}

int PopupMenu::listWidthNeeded() const
{
    QAbstractItemView* list = view();
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        QStyleOptionViewItem option;
        // Each item is measured by the list's own delegate, so the tab-to-blank change counts in
        // its width.
        option.initFrom(list);
        // An empty rect asks for the item's natural size, not one bounded by an earlier layout.
        option.rect = QRect();
        option.font = list->font();
        option.widget = list;
        widest = std::max(widest, list->itemDelegate()->sizeHint(option, model()->index(i, modelColumn())).width());
    }
    const int frame = 2 * list->frameWidth();
    // The scroll bar is only added when the list will scroll, e.g. 12 items with maxVisibleItems
    // 10.
    const int scroller = count() > maxVisibleItems() ? list->verticalScrollBar()->sizeHint().width() : 0;
    return widest + frame + scroller;
}

void PopupMenu::showPopup()
{
    // Measured at every opening, so items added since the last one count; the list may grow wider
    // than the closed box.
    view()->setMinimumWidth(listWidthNeeded());
    QComboBox::showPopup();
}

void PopupMenu::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Replaced only after the frame and arrow are drawn, so only the label uses the shortened
    // text.
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

DropCanvas::DropCanvas(QWidget* parent)
    : BackdropWidget(parent)
{
    // Without this the widget receives no drag events at all.
    setAcceptDrops(true);
}

void DropCanvas::AcceptFileDrop(const QString& typeName)
{
    // Duplicates are skipped; the list keeps registration order.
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
    // Only local files whose path matches a registered type pass, in the order the drag lists
    // them; remote URLs are dropped.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && FileTypes::accepts(m_fileTypes, platform::DroppedFiles::path(url)))
            files << url;
    return files;
}

bool DropCanvas::accepts(const QMimeData* mime) const
{
    if (!mime)
        return false;
    // A picture counts only once pictures are enabled; a drop carrying both files and a picture is
    // taken once.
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
    // Checked again at the drop itself, since the drag's data decides here as well.
    if (!accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    // The files are gathered now, while the event's data exists, and held by the queued call; a
    // picture-only drop emits an empty list.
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
    // QTabWidget keeps its pages in a direct QStackedWidget child; without one nothing is moved.
    auto* stack = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!stack)
        return;
    // The stack takes the pages rectangle, and each page fills the stack from its own origin, as
    // Qt would do on show.
    stack->setGeometry(pages);
    for (int i = 0; i < count(); ++i)
        widget(i)->setGeometry(QRect(QPoint(), pages.size()));
}

void TabPanel::resizeEvent(QResizeEvent* event)
{
    // The base runs first so the tab bar has its new size, then the pages follow it.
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
    // Only rows go; every column stays, hidden ones included.
    setRowCount(0);
}

void Listbox::AddRow(const QStringList& cells)
{
    const int row = rowCount();
    insertRow(row);
    // Cells beyond the declared columns land in hidden columns via SetCell; an empty list adds an
    // empty row.
    for (int c = 0; c < cells.size(); ++c)
        SetCell(row, c, cells.at(c));
}

QString Listbox::Cell(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    // An unset or out-of-range cell reads as an empty string.
    return cell ? cell->text() : QString();
}

void Listbox::SetCell(int row, int column, const QString& text)
{
    // The row must exist already; the column has no upper bound.
    if (row < 0 || row >= rowCount() || column < 0)
        return;
    // Cells past the declared columns are kept in columns nobody sees.
    for (int c = columnCount(); c <= column; ++c) {
        insertColumn(c);
        // With 3 declared columns, writing column 5 into a 3-column table adds columns 3, 4 and 5,
        // all hidden.
        setColumnHidden(c, c >= m_declaredColumns);
    }
    setItem(row, column, new QTableWidgetItem(text));
}

int Listbox::RowOf(const QString& key) const
{
    // Linear scan, exact text match on column 0.
    for (int r = 0; r < rowCount(); ++r)
        if (Cell(r, 0) == key)
            return r;
    return -1;
}

#include "support/ScreenChecks.h"

#include "mainwindow/Controls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

namespace testsupport {

namespace {

// Room a push button's frame takes around its caption.
constexpr int kButtonFrame = 4;

QString why(QWidget* w, const QString& what)
{
    return w->objectName() + QStringLiteral(": ") + what;
}

// What of a control can be seen, in its parent's coordinates: a label shows only its
// text (its box is transparent and lies beneath its siblings).
QRect seenPart(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const QRect text = label->style()->itemTextRect(label->fontMetrics(), label->contentsRect(),
                                                        int(label->alignment()), true, label->text());
        return text.translated(label->pos());
    }
    return w->geometry();
}

// Items of a pop-up menu's open list that it cuts: the list is opened and closed again.
QStringList openListProblems(QComboBox* menu)
{
    QStringList problems;
    menu->showPopup();
    QAbstractItemView* list = menu->view();
    // An item's text, a tab shown as a blank, and the room a list leaves on either side.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    for (int i = 0; i < menu->count(); ++i) {
        const QString text = menu->itemText(i).replace(u'\t', u' ');
        const int needed = QFontMetrics(list->font()).horizontalAdvance(text) + margins;
        if (needed > list->viewport()->width())
            problems << why(menu, QStringLiteral("open list: \"%1\" needs %2 px, has %3")
                                      .arg(menu->itemText(i)).arg(needed).arg(list->viewport()->width()));
    }
    menu->hidePopup();
    return problems;
}

} // namespace

// Problems of one control in view: outside its parent, or too narrow or low for its text.
QStringList problemsOf(QWidget* w, int ownItems)
{
    QStringList problems;
    const QRect area = w->parentWidget()->rect();
    if (!area.contains(w->geometry()))
        problems << why(w, QStringLiteral("clipped by its parent"));
    const QFontMetrics fm(w->font());
    const auto fits = [&](const QString& text, int room) {
        if (fm.horizontalAdvance(text) > room)
            problems << why(w, QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(fm.horizontalAdvance(text)).arg(room));
    };
    if (auto* label = qobject_cast<QLabel*>(w)) {
        fits(label->text(), label->contentsRect().width());
        if (fm.height() > label->height())
            problems << why(w, QStringLiteral("too low for its font"));
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        const int indicator = radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, radio)
            + radio->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, radio);
        fits(radio->text(), radio->width() - indicator);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        fits(button->text(), button->width() - 2 * kButtonFrame);
        if (fm.height() > button->height())
            problems << why(w, QStringLiteral("too low for its font"));
    } else if (auto* menu = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(menu);
        option.editable = false;
        const QRect text = menu->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, menu);
        for (int i = 0; i < std::min(ownItems, menu->count()); ++i)
            fits(menu->itemText(i), text.width());
        if (auto* popup = qobject_cast<PopupMenu*>(menu))
            fits(popup->shownText(), text.width());
        problems << openListProblems(menu);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        fits(group->title(), group->width() - 20);
    } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
        if (fm.height() > field->height())
            problems << why(w, QStringLiteral("too low for its font"));
        if (!field->placeholderText().isEmpty())
            fits(field->placeholderText(), field->width() - 8);
    }
    return problems;
}

// Overlaps among controls in view that share a parent.
QStringList overlapsAmong(const QList<QWidget*>& shown)
{
    QStringList problems;
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j) {
            QWidget* a = shown[i];
            QWidget* b = shown[j];
            if (a->parentWidget() == b->parentWidget() && seenPart(a).intersects(seenPart(b)))
                problems << a->objectName() + QStringLiteral(" overlaps ") + b->objectName();
        }
    return problems;
}

QPixmap windowShot(QWidget* window)
{
    // Painted and sent to the display now: the grab below is answered after it.
    window->repaint();
    QPixmap picture = window->screen()->grabWindow(window->winId());
    return picture.isNull() || picture.size().isEmpty() ? window->grab() : picture;
}

} // namespace testsupport

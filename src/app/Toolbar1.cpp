/*
 * Builds the toolbar's six items from a table of rows, in table order, and stores each action into
 * its member through a pointer to member, so the order of actions() is the table's order. Button
 * icons come from Resources. Items whose help text is empty get this toolbar as an event filter,
 * which swallows their tooltip events. Count and Item read back from actions().
 */
#include "app/Toolbar1.h"

#include "app/Resources.h"

#include <QAction>
#include <QEvent>
#include <QPixmap>

namespace {

QIcon iconOf(const QImage* picture)
{
    return picture ? QIcon(QPixmap::fromImage(*picture)) : QIcon();
}

} // namespace

Toolbar1::Toolbar1(QWidget* parent)
    : QToolBar(parent)
{
    setObjectName(QStringLiteral("Toolbar1"));
    // The bar is fixed in place and shows text under 32x32 icons, and these are set before
    // Constructor adds any item.
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    Constructor();
}

void Toolbar1::Constructor()
{
    enum class Style { Button, FlexibleSpace, Separator };
    struct Row {
        // The Toolbar1 member that receives this row's action.
        QAction* Toolbar1::*member;
        const char* name;
        Style style;
        const char* caption;
        const char* help;
        // A Resources picture accessor, or nullptr for rows without an icon.
        const QImage* (*icon)();
    };
    const Row rows[] = {
        {&Toolbar1::ToolItemPreferences, "ToolItemPreferences", Style::Button, "Preferences", "",
         &Resources::prefs},
        {&Toolbar1::ToolItemS1, "ToolItemS1", Style::FlexibleSpace, "Untitled", "", nullptr},
        {&Toolbar1::ToolItemHome, "ToolItemHome", Style::Button, "Start", "", &Resources::ToolHome},
        {&Toolbar1::ToolItem2, "ToolItem2", Style::Separator, "Untitled", "", nullptr},
        {&Toolbar1::ToolItemInfo, "ToolItemInfo", Style::Button, "Get Info", "Get Info",
         &Resources::ToolInfo},
        {&Toolbar1::ToolItemStamp, "ToolItemStamp", Style::Button, "Stamp", "Click to start Stamp",
         &Resources::Stamp},
    };
    for (const Row& row : rows) {
        QAction* item = nullptr;
        switch (row.style) {
        case Style::Button:
            item = addAction(QString::fromUtf8(row.caption));
            break;
        case Style::FlexibleSpace: {
            // Takes the free width, so "Preferences" stands apart from the other buttons.
            auto* space = new QWidget(this);
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            item = addWidget(space);
            // The space and the separator have no visible text but keep their caption on the
            // action.
            item->setText(QString::fromUtf8(row.caption));
            break;
        }
        case Style::Separator:
            item = addSeparator();
            item->setText(QString::fromUtf8(row.caption));
            break;
        }
        item->setObjectName(QString::fromLatin1(row.name));
        item->setEnabled(true);
        item->setToolTip(QString::fromUtf8(row.help));
        // When the picture file is missing, iconOf gives an empty icon and the button shows only
        // its caption.
        if (row.icon)
            item->setIcon(iconOf(row.icon()));
        // An item without a help tag shows no tooltip (Qt would show its caption).
        if (!*row.help)
            if (QWidget* button = widgetForAction(item))
                button->installEventFilter(this);
        // Each member is assigned only after its action is fully set up.
        this->*row.member = item;
    }
}

bool Toolbar1::eventFilter(QObject* watched, QEvent* event)
{
    // Installed only on items with empty help, this consumes every ToolTip event for them, and any
    // other event goes on to QToolBar.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QToolBar::eventFilter(watched, event);
}

int Toolbar1::Count() const
{
    // Includes the space and the separator, so the count is 6 after construction.
    return actions().size();
}

QAction* Toolbar1::Item(int index) const
{
    const auto items = actions();
    // Gives nullptr for a negative or too-large index instead of failing.
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

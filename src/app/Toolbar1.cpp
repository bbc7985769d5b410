#include "app/Toolbar1.h"

Toolbar1::Toolbar1(QWidget* parent)
    : QToolBar(parent)
{
    setObjectName(QStringLiteral("Toolbar1"));
    setMovable(false);
    setFloatable(false);
    Constructor();
}

void Toolbar1::Constructor()
{
    // The six items come with the main window's toolbar commands.
}

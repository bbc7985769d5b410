#pragma once
// Shared steps of building a window from its layout table.
#include <QHash>
#include <QLayout>
#include <QMainWindow>
#include <QString>

// A layout table, a member and a binding that do not fit together: stops start-up with
// the window's and the control's names, in every build.
[[noreturn]] void layoutFault(const char* window, const QString& what);

// Binds a member to the control the builder made under `name`.
template <class T>
void takeControl(T*& member, const QHash<QString, QObject*>& built, const QString& name, const char* window)
{
    member = qobject_cast<T*>(built.value(name));
    if (!member)
        layoutFault(window, QStringLiteral("no control %1 of the member's kind").arg(name));
}
#define TAKE_CONTROL(built, member) takeControl(member, built, QStringLiteral(#member), metaObject()->className())

// Gives a window a content area of a fixed size; the window follows it (not resizable).
inline QWidget* setFixedContent(QMainWindow* window, int width, int height)
{
    auto* content = new QWidget(window);
    content->setFixedSize(width, height);
    window->setCentralWidget(content);
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);
    return content;
}

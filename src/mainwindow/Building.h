#pragma once
// Shared steps of building a window from its layout table.
#include <QHash>
#include <QLayout>
#include <QMainWindow>
#include <QString>

// Binds a member to the control the builder made under the member's own name.
template <class T>
void takeControl(T*& member, const QHash<QString, QObject*>& built, const QString& name)
{
    member = qobject_cast<T*>(built.value(name));
    Q_ASSERT_X(member, "takeControl", qPrintable(name));
}
#define TAKE_CONTROL(built, member) takeControl(member, built, QStringLiteral(#member))

// Gives a window a content area of a fixed size; the window follows it (not resizable).
inline QWidget* setFixedContent(QMainWindow* window, int width, int height)
{
    auto* content = new QWidget(window);
    content->setFixedSize(width, height);
    window->setCentralWidget(content);
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);
    return content;
}

/*
 * Connects a named control's event to a handler by testing the control's type against the kinds
 * that have that event. `window` is the connection context, so Qt drops each connection when the
 * window is destroyed. A control of no matching kind, or an event it lacks, goes to layoutFault
 * with the window's class name.
 */
#include "stamp/StampEvents.h"

#include "mainwindow/Building.h"
#include "mainwindow/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

void bindStampEvent(QObject* window, QObject* target, const QString& name, StampEvent event,
                    std::function<void()> handler)
{
    // The class name is used only in fault messages.
    const char* owner = window->metaObject()->className();
    switch (event) {
    case StampEvent::Action:
        if (auto* button = qobject_cast<PushButton*>(target))
            QObject::connect(button, &QAbstractButton::clicked, window, handler);
        else if (auto* box = qobject_cast<QCheckBox*>(target))
            QObject::connect(box, &QAbstractButton::toggled, window, handler);
        else if (auto* radio = qobject_cast<QRadioButton*>(target))
            // A radio's Action is its becoming selected.
            QObject::connect(radio, &QAbstractButton::toggled, window, [handler](bool on) {
                // toggled also fires with false when another radio takes the selection; this test
                // keeps only the selecting edge.
                if (on)
                    handler();
            });
        else if (auto* timer = qobject_cast<QTimer*>(target))
            QObject::connect(timer, &QTimer::timeout, window, handler);
        else
            layoutFault(owner, name + QStringLiteral(" has no Action event"));
        return;
    case StampEvent::Change:
        if (auto* menu = qobject_cast<QComboBox*>(target))
            QObject::connect(menu, &QComboBox::currentIndexChanged, window, handler);
        else
            layoutFault(owner, name + QStringLiteral(" has no Change event"));
        return;
    case StampEvent::SelChange:
        if (auto* field = qobject_cast<QLineEdit*>(target)) {
            // Delete, typing over a selection, cut, paste and undo can leave the insertion
            // point where it was: the text's change counts as well.
            QObject::connect(field, &QLineEdit::cursorPositionChanged, window, handler);
            // One keystroke can move the insertion point and change the text, so the handler may
            // run twice for a single edit.
            QObject::connect(field, &QLineEdit::textChanged, window, handler);
        }
        else
            layoutFault(owner, name + QStringLiteral(" has no SelChange event"));
        return;
    }
}

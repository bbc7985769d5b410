#pragma once
#include <QString>

#include <functional>

class QObject;

// The control events the stamp windows' layouts bind to handlers by name.
enum class StampEvent {
    Action,      // a push button pushed, a check box ticked or cleared, a radio button selected (by
                 // code too), a timer's tick
    Change,      // a pop-up menu's item changed, by the user or by code
    SelChange,   // a text field's text changed or its insertion point or selection moved
};

// Runs `handler` on `event` of the control `target` (named `name`), for as long as
// `window` lives; a control without that event stops start-up.
void bindStampEvent(QObject* window, QObject* target, const QString& name, StampEvent event,
                    std::function<void()> handler);

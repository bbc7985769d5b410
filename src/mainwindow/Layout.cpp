/*
 * Turns a window's layout table into live controls, one row at a time in table order. Builder
 * carries the state that spans rows: every object built so far by key, the content-coordinate
 * origin of each container, radio groups by name, and keyboard-order entries per parent widget. A
 * row's parent must already be built and be a container, so its content coordinates can be turned
 * into the parent's. Faults such as a missing parent, a repeated key or an unbuildable kind end
 * the program through layoutFault. Tab order is chained only after every row exists.
 */
#include "mainwindow/Layout.h"

#include "mainwindow/Building.h"
#include "mainwindow/Controls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <map>
#include <vector>

namespace {

// Kinds the keyboard focus can stop at; the others never take it.
bool takesFocus(ControlKind kind)
{
    // Kinds outside this list get Qt::NoFocus in place(), whatever the row says.
    switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::TextField:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::PopupMenu:
    case ControlKind::ListBox:
        return true;
    default:
        return false;
    }
}

// Lives for one buildControls call; built holds names or elementKey() keys.
struct Builder {
    QWidget* content;
    const ControlFactory& makeOther;
    QHash<QString, QObject*> built;
    QHash<QWidget*, QPoint> origins;   // each container's origin in content coordinates
    QHash<QString, QButtonGroup*> groups;
    std::map<QWidget*, std::vector<std::pair<int, QWidget*>>> keyboardOrder;   // by parent

    QWidget* parentOf(const LayoutRow& s, QPoint& origin)
    {
        const QString parent = QString::fromLatin1(s.parent);
        // No parent means the content widget itself, at origin (0, 0).
        if (parent.isEmpty()) {
            origin = {};
            return content;
        }
        QWidget* w = nullptr;
        // "Panel:2" names page 2 of the tab panel "Panel"; an index with no page gives no widget
        // and so a fault.
        if (parent.contains(u':')) {
            auto* tabs = qobject_cast<QTabWidget*>(built.value(parent.section(u':', 0, 0)));
            w = tabs ? tabs->widget(parent.section(u':', 1, 1).toInt()) : nullptr;
        } else {
            w = qobject_cast<QWidget*>(built.value(parent));
        }
        // Only containers have an origin (content, group boxes, tab pages), so naming a button as
        // parent also faults.
        if (!w || !origins.contains(w))
            layoutFault("buildControls", QStringLiteral("%1: its parent %2 must come first").arg(s.name, parent));
        origin = origins.value(w);
        return w;
    }

    void place(QWidget* w, const LayoutRow& s, QPoint origin)
    {
        w->setObjectName(QString::fromLatin1(s.name));
        // The font is touched only when a size or an underline is asked for.
        if (s.fontPx > 0 || s.underline) {
            QFont f = w->font();
            if (s.fontPx > 0)
                f.setPixelSize(s.fontPx);
            f.setUnderline(s.underline);
            w->setFont(f);
        }
        // -1 keeps the platform's colours; otherwise one colour covers the text roles of labels,
        // fields and buttons.
        if (s.textColor >= 0) {
            QPalette p = w->palette();
            const QColor c = QColor::fromRgb(QRgb(s.textColor));
            p.setColor(QPalette::WindowText, c);
            p.setColor(QPalette::Text, c);
            p.setColor(QPalette::ButtonText, c);
            w->setPalette(p);
        }
        // A row at (120, 80) inside a group box whose origin is (100, 50) ends up at (20, 30) in
        // the box.
        w->setGeometry(s.left - origin.x(), s.top - origin.y(), s.width, s.height);
        // An empty help text sets no tooltip.
        if (*s.help)
            w->setToolTip(QString::fromUtf8(s.help));
        if (takesFocus(s.kind))
            w->setFocusPolicy(s.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        else
            w->setFocusPolicy(Qt::NoFocus);
        if (s.tabIndex >= 0 && takesFocus(s.kind))
            keyboardOrder[w->parentWidget()].push_back({s.tabIndex, w});
        w->setEnabled(s.enabled);
        w->setVisible(s.visible);
    }

    void chainKeyboardOrder()
    {
        for (auto& [parent, members] : keyboardOrder) {
            // A stable sort keeps table order among entries with equal tabIndex.
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t i = 1; i < members.size(); ++i)
                QWidget::setTabOrder(members[i - 1].second, members[i].second);
        }
    }

    // Qt lays a tab panel's pages out only once it shows: put them in place now, so their
    // controls stand where they belong from the start.
    void notePages(TabPanel* tabs, QPoint origin)
    {
        tabs->layOutPages();
        // With the panel at (10, 20) in a content-origin parent and pages starting at (2, 30) in
        // it, the pages' origin is (12, 50).
        const QPoint pages = origin + tabs->geometry().topLeft() + tabs->pageOrigin();
        for (int i = 0; i < tabs->count(); ++i)
            origins.insert(tabs->widget(i), pages);
    }

    QObject* make(const LayoutRow& s)
    {
        QPoint origin;
        QWidget* parent = parentOf(s, origin);
        const QString caption = QString::fromUtf8(s.caption);
        // Empty parts are dropped: "a||b" gives two items, and an empty string gives none.
        const QStringList items = QString::fromUtf8(s.items).split(u'|', Qt::SkipEmptyParts);
        switch (s.kind) {
        case ControlKind::PushButton: {
            auto* b = new PushButton(caption, parent);
            // Without auto-default, Enter in a field does not press this button.
            b->setAutoDefault(false);
            place(b, s, origin);
            return b;
        }
        case ControlKind::Label: {
            auto* l = new QLabel(caption, parent);
            l->setTextFormat(Qt::PlainText);
            l->setAlignment(s.align);
            l->setAutoFillBackground(false);
            place(l, s, origin);
            // Beneath its siblings: a label's box that runs under a button never takes
            // the button's clicks.
            l->lower();
            return l;
        }
        case ControlKind::TextField: {
            auto* f = new QLineEdit(caption, parent);
            f->setAlignment(s.align);
            f->setPlaceholderText(QString::fromUtf8(s.cue));
            place(f, s, origin);
            return f;
        }
        case ControlKind::HiddenField: {
            auto* f = new HiddenField(parent);
            f->setText(caption);
            place(f, s, origin);
            f->setFocusPolicy(Qt::NoFocus);
            f->hide();
            return f;
        }
        case ControlKind::CheckBox: {
            auto* c = new QCheckBox(caption, parent);
            c->setChecked(s.value != 0);
            place(c, s, origin);
            return c;
        }
        case ControlKind::RadioButton: {
            auto* r = new QRadioButton(caption, parent);
            // Rows sharing a name share one exclusive group, owned by content; each button's id is
            // its row index.
            QButtonGroup*& group = groups[QString::fromLatin1(s.name)];
            if (!group)
                group = new QButtonGroup(content);
            group->addButton(r, s.index);
            r->setChecked(s.value != 0);
            place(r, s, origin);
            // After place() has set the plain name, the name is replaced by the element key,
            // matching its key in built.
            r->setObjectName(elementKey(s.name, s.index));
            return r;
        }
        case ControlKind::PopupMenu: {
            auto* m = new PopupMenu(parent);
            m->addItems(items);
            m->setCurrentIndex(s.value);
            place(m, s, origin);
            return m;
        }
        case ControlKind::GroupBox: {
            auto* g = new QGroupBox(caption, parent);
            place(g, s, origin);
            // A group box records its own origin, so its children can be placed inside it.
            origins.insert(g, origin + g->geometry().topLeft());
            return g;
        }
        case ControlKind::Canvas: {
            auto* c = new BackdropWidget(parent);
            if (s.backdrop)
                c->setBackdrop(s.backdrop());
            place(c, s, origin);
            return c;
        }
        case ControlKind::DropArea: {
            auto* c = new DropCanvas(parent);
            if (s.backdrop)
                c->setBackdrop(s.backdrop());
            place(c, s, origin);
            return c;
        }
        case ControlKind::TabPanel: {
            auto* t = new TabPanel(parent);
            for (const QString& tab : items)
                t->addTab(new QWidget, tab);
            t->setCurrentIndex(s.value);
            place(t, s, origin);
            t->setFocusPolicy(Qt::NoFocus);
            notePages(t, origin);
            return t;
        }
        case ControlKind::ListBox: {
            auto* l = new Listbox(s.value, parent);
            place(l, s, origin);
            return l;
        }
        case ControlKind::HttpSocket:
        case ControlKind::Toolbar: {
            // These kinds come only from the window's factory; no factory, or a null result, is
            // fatal.
            QObject* made = makeOther ? makeOther(s) : nullptr;
            if (!made)
                layoutFault("buildControls", QStringLiteral("%1: no factory makes it").arg(s.name));
            made->setObjectName(QString::fromLatin1(s.name));
            return made;
        }
        case ControlKind::Timer: {
            // Parented to content and never started here; the window starts it.
            auto* t = new QTimer(content);
            t->setObjectName(QString::fromLatin1(s.name));
            t->setInterval(s.value);
            return t;
        }
        }
        // Reached only for a kind missing from the switch.
        return nullptr;
    }
};

} // namespace

void layoutFault(const char* window, const QString& what)
{
    // qFatal ends the program, so no caller continues past a fault.
    qFatal("%s: %s", window, qPrintable(what));
}

QString elementKey(const char* name, int index)
{
    return QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(index);
}

QHash<QString, QObject*> buildControls(QWidget* content, std::span<const LayoutRow> table,
                                       const ControlFactory& makeOther)
{
    // origins starts with content at (0, 0), so top-level rows need no translation.
    Builder b{content, makeOther, {}, {{content, QPoint()}}, {}, {}};
    for (const LayoutRow& s : table) {
        // Radio rows "Opt" with index 0 and 1 become "Opt[0]" and "Opt[1]"; a repeated key is
        // fatal.
        const QString key = s.index >= 0 ? elementKey(s.name, s.index) : QString::fromLatin1(s.name);
        if (b.built.contains(key))
            layoutFault("buildControls", key + QStringLiteral(" stands twice in the table"));
        b.built.insert(key, b.make(s));
    }
    // Chained after all rows, so every tabIndex among siblings is known.
    b.chainKeyboardOrder();
    return b.built;
}

#include "mainwindow/Layout.h"

#include "mainwindow/Controls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

namespace {

struct Builder {
    QWidget* content;
    QHash<QString, QObject*> built;
    QHash<QWidget*, QPoint> origins;   // each container's origin in content coordinates
    QHash<QString, QButtonGroup*> groups;

    QWidget* parentOf(const ControlSpec& s, QPoint& origin)
    {
        const QString parent = QString::fromLatin1(s.parent);
        if (parent.isEmpty()) {
            origin = {};
            return content;
        }
        QWidget* w = nullptr;
        if (parent.contains(u':')) {
            auto* tabs = qobject_cast<QTabWidget*>(built.value(parent.section(u':', 0, 0)));
            Q_ASSERT_X(tabs, "buildControls", s.name);
            w = tabs->widget(parent.section(u':', 1, 1).toInt());
        } else {
            w = qobject_cast<QWidget*>(built.value(parent));
        }
        Q_ASSERT_X(w && origins.contains(w), "buildControls: parent must come first", s.name);
        origin = origins.value(w);
        return w;
    }

    void place(QWidget* w, const ControlSpec& s, QPoint origin)
    {
        w->setObjectName(QString::fromLatin1(s.name));
        if (s.fontPx > 0) {
            QFont f = w->font();
            f.setPixelSize(s.fontPx);
            w->setFont(f);
        }
        if (s.textColor >= 0) {
            QPalette p = w->palette();
            const QColor c = QColor::fromRgb(QRgb(s.textColor));
            p.setColor(QPalette::WindowText, c);
            p.setColor(QPalette::Text, c);
            p.setColor(QPalette::ButtonText, c);
            w->setPalette(p);
        }
        w->setGeometry(s.left - origin.x(), s.top - origin.y(), s.width, s.height);
        if (*s.help)
            w->setToolTip(QString::fromUtf8(s.help));
        w->setFocusPolicy(s.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        w->setEnabled(s.enabled);
        w->setVisible(s.visible);
    }

    // A tab panel lays its pages out only when resized; do it now, so that the pages'
    // origins are known while their controls are placed.
    void notePages(QTabWidget* tabs, QPoint origin)
    {
        QResizeEvent resize(tabs->size(), QSize());
        QCoreApplication::sendEvent(tabs, &resize);
        const QPoint stack = tabs->findChild<QStackedWidget*>()->geometry().topLeft();
        for (int i = 0; i < tabs->count(); ++i)
            origins.insert(tabs->widget(i), origin + tabs->geometry().topLeft() + stack);
    }

    QObject* make(const ControlSpec& s)
    {
        QPoint origin;
        QWidget* parent = parentOf(s, origin);
        const QString caption = QString::fromUtf8(s.caption);
        const QStringList items = QString::fromUtf8(s.items).split(u'|', Qt::SkipEmptyParts);
        switch (s.kind) {
        case ControlKind::PushButton: {
            auto* b = new PushButton(caption, parent);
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
            return l;
        }
        case ControlKind::TextField: {
            auto* f = new QLineEdit(caption, parent);
            f->setAlignment(s.align);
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
            QButtonGroup*& group = groups[QString::fromLatin1(s.name)];
            if (!group)
                group = new QButtonGroup(content);
            group->addButton(r, s.index);
            r->setChecked(s.value != 0);
            place(r, s, origin);
            r->setObjectName(elementKey(s.name, s.index));
            return r;
        }
        case ControlKind::PopupMenu: {
            auto* m = new QComboBox(parent);
            m->addItems(items);
            m->setCurrentIndex(s.value);
            place(m, s, origin);
            return m;
        }
        case ControlKind::GroupBox: {
            auto* g = new QGroupBox(caption, parent);
            place(g, s, origin);
            origins.insert(g, origin + g->geometry().topLeft());
            return g;
        }
        case ControlKind::Canvas: {
            auto* c = new BackdropWidget(parent);
            place(c, s, origin);
            return c;
        }
        case ControlKind::TabPanel: {
            auto* t = new QTabWidget(parent);
            for (const QString& tab : items)
                t->addTab(new QWidget, tab);
            t->setCurrentIndex(s.value);
            place(t, s, origin);
            t->setFocusPolicy(Qt::NoFocus);
            notePages(t, origin);
            return t;
        }
        case ControlKind::ListBox: {
            auto* l = new QTableWidget(0, s.value, parent);
            place(l, s, origin);
            return l;
        }
        case ControlKind::Timer: {
            auto* t = new QTimer(content);
            t->setObjectName(QString::fromLatin1(s.name));
            t->setInterval(s.value);
            return t;
        }
        }
        return nullptr;
    }
};

} // namespace

QString elementKey(const char* name, int index)
{
    return QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(index);
}

QHash<QString, QObject*> buildControls(QWidget* content, std::span<const ControlSpec> table)
{
    Builder b{content, {}, {{content, QPoint()}}, {}};
    for (const ControlSpec& s : table) {
        QObject* made = b.make(s);
        b.built.insert(s.index >= 0 ? elementKey(s.name, s.index) : QString::fromLatin1(s.name), made);
    }
    return b.built;
}

#include "mainwindow/Layout.h"

#include "mainwindow/Controls.h"

#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

namespace {

QWidget* parentWidget(QWidget* content, const QHash<QString, QObject*>& built, const QString& parent)
{
    if (parent.isEmpty())
        return content;
    const QString panel = parent.section(u':', 0, 0);
    auto* tabs = qobject_cast<QTabWidget*>(built.value(panel));
    Q_ASSERT_X(tabs, "buildControls", "a control's tab panel must come before it");
    return tabs->widget(parent.section(u':', 1, 1).toInt());
}

void place(QWidget* w, const ControlSpec& s)
{
    w->setObjectName(QString::fromLatin1(s.name));
    if (s.fontPx > 0) {
        QFont f = w->font();
        f.setPixelSize(s.fontPx);
        w->setFont(f);
    }
    w->setGeometry(s.left, s.top, s.width, s.height);
    if (*s.help)
        w->setToolTip(QString::fromUtf8(s.help));
    w->setEnabled(s.enabled);
    w->setVisible(s.visible);
}

} // namespace

QHash<QString, QObject*> buildControls(QWidget* content, std::span<const ControlSpec> table)
{
    QHash<QString, QObject*> built;
    for (const ControlSpec& s : table) {
        QWidget* parent = parentWidget(content, built, QString::fromLatin1(s.parent));
        const QString caption = QString::fromUtf8(s.caption);
        QObject* made = nullptr;
        switch (s.kind) {
        case ControlKind::PushButton: {
            auto* b = new PushButton(caption, parent);
            b->setAutoDefault(false);
            place(b, s);
            made = b;
            break;
        }
        case ControlKind::Label: {
            auto* l = new QLabel(caption, parent);
            l->setTextFormat(Qt::PlainText);
            place(l, s);
            made = l;
            break;
        }
        case ControlKind::HiddenField: {
            auto* f = new HiddenField(parent);
            f->setText(caption);
            place(f, s);
            f->setFocusPolicy(Qt::NoFocus);
            made = f;
            break;
        }
        case ControlKind::TabPanel: {
            auto* t = new QTabWidget(parent);
            for (const QString& tab : caption.split(u'|'))
                t->addTab(new QWidget, tab);
            t->setCurrentIndex(s.value);
            place(t, s);
            made = t;
            break;
        }
        case ControlKind::ListBox: {
            auto* l = new QTableWidget(0, s.value, parent);
            place(l, s);
            made = l;
            break;
        }
        case ControlKind::Timer: {
            auto* t = new QTimer(content);
            t->setObjectName(QString::fromLatin1(s.name));
            t->setInterval(s.value);
            made = t;
            break;
        }
        }
        built.insert(QString::fromLatin1(s.name), made);
    }
    return built;
}

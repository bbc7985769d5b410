/*
 * Keeps one MenuBar1 that models the menus as a MenuItem tree: m_items owns every item and m_menus
 * lists the titles. It builds each QAction once and gives every main window its own QMenuBar and
 * QMenus over those shared actions. Enabled states are recomputed just before use: when a menu
 * shows, on a shortcut override, on window activation, and inside choose. choose sends a command
 * first to the frontmost host's handler, then to the application host, then to the built-in Quit
 * and line-edit editing. The frontmost host is the override, else the window whose bar is in use,
 * else the active window.
 */
#include "app/MenuBar1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
MenuBar1* theBar = nullptr;

// The Edit items that the built-in handling serves for a focused line edit.
const QStringList& editItems()
{
    static const QStringList names = {
        QStringLiteral("EditUndo"), QStringLiteral("EditRedo"), QStringLiteral("EditCut"),
        QStringLiteral("EditCopy"), QStringLiteral("EditPaste"), QStringLiteral("EditClear"),
        QStringLiteral("EditSelectAll")};
    return names;
}

// Null when focus is elsewhere, including in other text widgets.
QLineEdit* focusedLineEdit()
{
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}
} // namespace

// The first child with the name, or null when there is none.
MenuItem* MenuItem::Child(const QString& name) const
{
    for (MenuItem* c : Children)
        if (c->Name == name)
            return c;
    return nullptr;
}

void MenuHandlerHost::addMenuHandler(const QString& name, std::function<bool()> handler)
{
    m_menuHandlers.insert(name, std::move(handler));
}

// False when no handler is registered under the name; otherwise the handler's own result.
bool MenuHandlerHost::runMenuHandler(const QString& name)
{
    auto it = m_menuHandlers.constFind(name);
    return it != m_menuHandlers.constEnd() && (*it)();
}

// Construction comes in two steps: the constructor only installs the filter, and Constructor then
// builds the menus.
MenuBar1& MenuBar1::instance()
{
    if (!theBar) {
        theBar = new MenuBar1;
        theBar->Constructor();
    }
    return *theBar;
}

bool MenuBar1::exists()
{
    return theBar != nullptr;
}

void MenuBar1::resetForTesting()
{
    delete theBar;
    theBar = nullptr;
}

MenuBar1::MenuBar1()
{
    // An application-wide filter sees the events of every object, which eventFilter relies on.
    qApp->installEventFilter(this);
}

MenuBar1::~MenuBar1()
{
    // At shutdown the application object may already be gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

// The call order sets the bar's order: File, Edit, Help.
void MenuBar1::Constructor()
{
    Untitled1();
    Untitled2();
    Untitled3();
}

void MenuBar1::Untitled1()
{
    using K = MenuItemKind;
    appendMenu({"FileMenu", K::MenuItem, "&File", "", false},
               {{"FileNew", K::MenuItem, "New", "Cmd+N", true},
                {"FileClose", K::MenuItem, "Close", "Cmd+W", true},
                {"UntitledSeparator1", K::MenuItem, "-", nullptr, true},
                {"FileInfo", K::MenuItem, "Get Info", "Cmd+I", true},
                {"UntitledSeparator0", K::MenuItem, "-", nullptr, true},
                {"FileSave", K::MenuItem, "Save", "Cmd+S", false},
                {"FileSaveAs", K::MenuItem, "Save As...", "Cmd+Shift+S", true},
                {"UntitledSeparator", K::MenuItem, "-", nullptr, true},
                {"FileQuit", K::QuitMenuItem, "Quit", "Cmd+Q", true}});
}

void MenuBar1::Untitled2()
{
    using K = MenuItemKind;
    appendMenu({"EditMenu", K::MenuItem, "&Edit", "", false},
               {{"EditUndo", K::MenuItem, "Undo", "Cmd+Z", false},
                {"EditRedo", K::MenuItem, "Redo", "Cmd+Shift+Z", false},
                {"UntitledMenu0", K::MenuItem, "-", nullptr, false},
                {"EditCut", K::MenuItem, "Cut", "Cmd+X", false},
                {"EditCopy", K::MenuItem, "Copy", "Cmd+C", false},
                {"EditPaste", K::MenuItem, "Paste", "Cmd+V", false},
                {"EditClear", K::MenuItem, "Clear", "", false},
                {"EditSelectAll", K::MenuItem, "Select All", "Cmd+A", true}});
}

void MenuBar1::Untitled3()
{
    using K = MenuItemKind;
    appendMenu({"HelpMenu", K::MenuItem, "Help", "", true},
               {{"HelpAbout", K::AppleMenuItem, "About Tessarin", "", true},
                {"HelpCheckUpdate", K::AppleMenuItem, "Check Update", "", true},
                {"HelpDownload", K::AppleMenuItem, "Download", "", true},
                {"Separator1", K::AppleMenuItem, "-", nullptr, true},
                {"HelpPrefs", K::PrefsMenuItem, "Preferences...", "Cmd+,", true},
                {"HelpWeb", K::MenuItem, "Tessarin's Website", "", true},
                {"HelpGuide", K::MenuItem, "User's Guide", "", true},
                {"HelpHistory", K::MenuItem, "Version History", "", true},
                {"HelpMail", K::MenuItem, "Suggestions/Requests", "", true},
                {"HelpSupport", K::MenuItem, "Support", "", true}});
}

// Items live in unique_ptrs, so the raw pointers handed out stay valid as the vector grows. A null
// shortcut leaves KeyboardShortcut empty.
MenuItem* MenuBar1::newItem(const Entry& e)
{
    auto item = std::make_unique<MenuItem>();
    item->Kind = e.kind;
    item->Name = QString::fromLatin1(e.name);
    item->AutoEnable = e.autoEnable;
    item->Text = QString::fromLatin1(e.text);
    if (e.shortcut)
        item->KeyboardShortcut = QString::fromLatin1(e.shortcut);
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

// Separators get no action. Every other entry's action, whether fired by a menu click or a
// shortcut, goes through choose, so enabled states are checked again before anything runs.
void MenuBar1::appendMenu(const Entry& titleEntry, std::initializer_list<Entry> entries)
{
    MenuItem* title = newItem(titleEntry);
    m_menus.push_back(title);
    for (const Entry& e : entries) {
        MenuItem* entry = newItem(e);
        entry->Parent = title;
        title->Children.push_back(entry);
        if (entry->isSeparator())
            continue;
        entry->action = new QAction(entry->Text, this);
        if (!entry->KeyboardShortcut.isEmpty()) {
            QString keys = entry->KeyboardShortcut;
            // For example, "Cmd+Shift+S" becomes "Ctrl+Shift+S", which is then parsed as portable
            // key text.
            keys.replace(QLatin1String("Cmd"), QLatin1String("Ctrl"));
            entry->action->setShortcut(QKeySequence(keys, QKeySequence::PortableText));
        }
        if (entry->Kind == MenuItemKind::QuitMenuItem)
            entry->action->setMenuRole(QAction::QuitRole);
        const QString name = entry->Name;
        connect(entry->action, &QAction::triggered, this, [this, name] { choose(name); });
    }
}

// Lists each title followed by its children, in bar order.
std::vector<MenuItem*> MenuBar1::allItems() const
{
    std::vector<MenuItem*> all;
    for (MenuItem* title : m_menus) {
        all.push_back(title);
        all.insert(all.end(), title->Children.begin(), title->Children.end());
    }
    return all;
}

MenuItem* MenuBar1::item(const QString& name) const
{
    for (const auto& i : m_items)
        if (i->Name == name)
            return i.get();
    return nullptr;
}

// Unknown names are skipped. Only the model flag changes; the actions pick it up at the next
// updateEnabledStatesFor.
void MenuBar1::setEnabled(std::initializer_list<const char*> names, bool on)
{
    for (const char* name : names)
        if (MenuItem* entry = item(QString::fromLatin1(name)))
            entry->Enabled = on;
}

// Each call adds another bar with its own QMenus but the same QActions. title->menus collects
// those QMenus so each window's titles can be enabled separately.
void MenuBar1::attachTo(QMainWindow* window)
{
    auto* bar = new QMenuBar(window);
    for (MenuItem* title : m_menus) {
        QMenu* menu = bar->addMenu(title->Text);
        menu->setObjectName(title->Name);
        title->menus.emplace_back(menu);
        for (MenuItem* entry : title->Children) {
            if (entry->isSeparator())
                menu->addSeparator();
            else
                menu->addAction(entry->action);
        }
        connect(menu, &QMenu::aboutToShow, this, [this, window] {
            useBarOf(window);
            updateEnabledStates();
        });
        // An item chosen from the menu is triggered after the menu hides: let go of the
        // window only once that has run, and not if another of its menus opened meanwhile.
        connect(menu, &QMenu::aboutToHide, this, [this] {
            // The value captured is the use count at hide time. If another of this window's menus
            // opens before the queued call runs, useBarOf raises the count (for example from 3 to
            // 4), and the stale call leaves m_barWindow alone.
            QMetaObject::invokeMethod(this, [this, use = m_barUses] {
                if (use == m_barUses)
                    m_barWindow = nullptr;
            }, Qt::QueuedConnection);
        });
    }
    window->setMenuBar(bar);
}

void MenuBar1::useBarOf(QWidget* window)
{
    m_barWindow = window;
    ++m_barUses;
}

// The dynamic casts give null when the window is not a MenuHandlerHost.
MenuHandlerHost* MenuBar1::frontmost() const
{
    if (m_frontmostOverride)
        return m_frontmostOverride;
    if (m_barWindow)
        return dynamic_cast<MenuHandlerHost*>(m_barWindow.data());
    return dynamic_cast<MenuHandlerHost*>(QApplication::activeWindow());
}

// Quit is always answered. Edit items are answered only while a line edit has focus.
bool MenuBar1::platformAnswers(const MenuItem& item) const
{
    if (item.Kind == MenuItemKind::QuitMenuItem)
        return true;
    if (editItems().contains(item.Name))
        return focusedLineEdit() != nullptr;
    return false;
}

// Text fields enable the Edit items that apply to them.
void MenuBar1::platformEnable(MenuItem& item) const
{
    QLineEdit* field = focusedLineEdit();
    if (!field || !editItems().contains(item.Name))
        return;
    // Copy does not require a writable field but refuses non-Normal echo modes, so a password
    // field's selection cannot be copied.
    const bool writable = !field->isReadOnly() && field->isEnabled();
    const QString& n = item.Name;
    if (n == QLatin1String("EditUndo"))
        item.Enabled = writable && field->isUndoAvailable();
    else if (n == QLatin1String("EditRedo"))
        item.Enabled = writable && field->isRedoAvailable();
    else if (n == QLatin1String("EditCut") || n == QLatin1String("EditClear"))
        item.Enabled = writable && field->hasSelectedText();
    else if (n == QLatin1String("EditCopy"))
        item.Enabled = field->hasSelectedText() && field->echoMode() == QLineEdit::Normal;
    else if (n == QLatin1String("EditPaste"))
        item.Enabled = writable && !QApplication::clipboard()->text().isEmpty();
    else if (n == QLatin1String("EditSelectAll"))
        item.Enabled = !field->text().isEmpty();
}

// Anything other than Quit and the Edit items on a focused line edit does nothing here.
void MenuBar1::platformAction(const MenuItem& item)
{
    if (item.Kind == MenuItemKind::QuitMenuItem) {
        QCoreApplication::quit();
        return;
    }
    QLineEdit* field = focusedLineEdit();
    if (!field)
        return;
    const QString& n = item.Name;
    if (n == QLatin1String("EditUndo")) field->undo();
    else if (n == QLatin1String("EditRedo")) field->redo();
    else if (n == QLatin1String("EditCut")) field->cut();
    else if (n == QLatin1String("EditCopy")) field->copy();
    else if (n == QLatin1String("EditPaste")) field->paste();
    else if (n == QLatin1String("EditClear")) field->del();
    else if (n == QLatin1String("EditSelectAll")) field->selectAll();
}

void MenuBar1::updateEnabledStates()
{
    updateEnabledStatesFor(frontmost());
}

// Works in three passes: compute each entry from AutoEnable and whether anyone answers it, let the
// window adjust through Event_EnableMenuItems, then derive the titles and push them to the
// widgets. Separators are forced off, so they never keep a title enabled.
void MenuBar1::updateEnabledStatesFor(MenuHandlerHost* window)
{
    for (MenuItem* title : m_menus) {
        title->Enabled = true;
        for (MenuItem* entry : title->Children) {
            if (entry->isSeparator()) {
                entry->Enabled = false;
                continue;
            }
            const bool answered = (window && window->answers(entry->Name))
                || (m_appHost && m_appHost->answers(entry->Name)) || platformAnswers(*entry);
            entry->Enabled = entry->AutoEnable && answered;
            // Runs after AutoEnable is applied and can override it. EditCopy has AutoEnable false,
            // yet it becomes enabled while a focused line edit has a selection.
            platformEnable(*entry);
        }
    }
    if (window)
        window->Event_EnableMenuItems();
    // With no window, or a host that is not a widget, every bar's titles get the states. Entry
    // actions are shared across bars, so entry states always apply everywhere.
    const QWidget* shown = dynamic_cast<const QWidget*>(window);
    for (MenuItem* title : m_menus) {
        // A title the window left alone is available while one of its entries is.
        if (title->Enabled)
            title->Enabled = std::any_of(title->Children.begin(), title->Children.end(),
                                         [](const MenuItem* e) { return e->Enabled; });
        // Each window's bar shows its own window's states.
        for (const QPointer<QMenu>& menu : title->menus)
            if (menu && (!shown || (menu->parentWidget() && menu->parentWidget()->window() == shown)))
                menu->menuAction()->setEnabled(title->Enabled);
        for (MenuItem* entry : title->Children)
            if (entry->action)
                entry->action->setEnabled(entry->Enabled);
    }
}

// Refreshes first, so a state that has gone stale cannot let a disabled item run. A window handler
// that returns false falls through to the application host and then to the built-in action, and
// the call returns true even when nothing acts.
bool MenuBar1::choose(const QString& name)
{
    updateEnabledStates();
    MenuItem* entry = item(name);
    if (!entry || entry->isTitle() || entry->isSeparator() || !entry->Enabled || !entry->Parent->Enabled)
        return false;
    MenuHandlerHost* window = frontmost();
    if (window && window->answers(name) && window->runMenuHandler(name))
        return true;
    if (m_appHost && m_appHost->answers(name) && m_appHost->runMenuHandler(name))
        return true;
    platformAction(*entry);
    return true;
}

// Always returns the base result, so no event is consumed here.
bool MenuBar1::eventFilter(QObject* watched, QEvent* event)
{
    // Menus and shortcuts must see the states of this moment: refresh just before a
    // shortcut is matched (for the active window) or a bar is clicked (for its window).
    switch (event->type()) {
    case QEvent::WindowActivate:
        // A window's bar shows its states as soon as the window comes to the front.
        if (qobject_cast<QMainWindow*>(watched))
            if (auto* window = dynamic_cast<MenuHandlerHost*>(watched))
                updateEnabledStatesFor(window);
        break;
    case QEvent::ShortcutOverride:
        // A shortcut belongs to the active window, not to a bar left over from a click.
        m_barWindow = nullptr;
        updateEnabledStates();
        break;
    case QEvent::MouseButtonPress:
        if (auto* bar = qobject_cast<QMenuBar*>(watched)) {
            useBarOf(bar->window());
            updateEnabledStates();
        } else if (watched->isWidgetType() && !qobject_cast<QMenu*>(watched)) {
            m_barWindow = nullptr;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

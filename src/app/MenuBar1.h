#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QWidget;

// Kinds of menu item; the last three have platform meaning (Quit quits the application).
enum class MenuItemKind { MenuItem, AppleMenuItem, PrefsMenuItem, QuitMenuItem };

// One item of the menu bar: a menu title, an entry or a separator ("-").
class MenuItem {
public:
    QString Name;
    QString Text;
    QString KeyboardShortcut;   // "Cmd+Shift+S"; "Cmd" is Ctrl here
    bool AutoEnable = true;
    bool Enabled = true;
    MenuItemKind Kind = MenuItemKind::MenuItem;

    MenuItem* Parent = nullptr;
    std::vector<MenuItem*> Children;

    bool isSeparator() const { return Text == QLatin1String("-"); }
    bool isTitle() const { return Parent == nullptr; }
    MenuItem* Child(const QString& name) const;

    QAction* action = nullptr;            // an entry's action, shared by every window's bar
    std::vector<QPointer<QMenu>> menus;   // a title's menu in every window's bar
};

// Whatever answers menu commands: a window (while frontmost) or the application object.
class MenuHandlerHost {
public:
    virtual ~MenuHandlerHost() = default;
    // The window's menu-enabling event, raised before a menu shows or a shortcut acts.
    virtual void Event_EnableMenuItems() {}

    void addMenuHandler(const QString& name, std::function<bool()> handler);
    bool answers(const QString& name) const { return m_menuHandlers.contains(name); }
    // Runs the handler; true when it consumed the command.
    bool runMenuHandler(const QString& name);

private:
    QHash<QString, std::function<bool()>> m_menuHandlers;
};

// The one menu bar of the application: File, Edit and Help. Every window shows its own
// copy of the bar; all copies share the items' actions and enabled states.
class MenuBar1 : public QObject {
    Q_OBJECT
public:
    // The single instance, built on first request.
    static MenuBar1& instance();
    static bool exists();
    static void resetForTesting();

    // The three menu titles, in order.
    const std::vector<MenuItem*>& menus() const { return m_menus; }
    // Every item, titles and separators included, in bar order.
    std::vector<MenuItem*> allItems() const;
    // The item with this Name, or nullptr.
    MenuItem* item(const QString& name) const;

    // Sets the enabled state of the named items (for Event_EnableMenuItems).
    void setEnabled(std::initializer_list<const char*> names, bool on);
    // What the About, Get Info and Preferences windows allow while frontmost: neither the
    // Help and File menus nor Preferences..., New and Quit.
    void disableForAuxiliaryWindow() { setEnabled({"HelpMenu", "HelpPrefs", "FileMenu", "FileNew", "FileQuit"}, false); }

    // Gives a window its copy of the bar.
    void attachTo(QMainWindow* window);
    // The application object's handlers, asked when the frontmost window doesn't consume.
    void setApplicationHost(MenuHandlerHost* host) { m_appHost = host; }

    // Brings every item's enabled state up to date for the frontmost window, and the menu
    // titles of that window's bar (of every bar while no window is in front).
    void updateEnabledStates();
    // The same for this window, as it comes to the front.
    void updateEnabledStatesFor(MenuHandlerHost* window);
    // Chooses an item as the user would; false when it was not available.
    bool choose(const QString& name);

    // The handler host the menus answer for: the window whose own bar is in use, else
    // the frontmost window, if any (tests may name one).
    MenuHandlerHost* frontmost() const;
    void setFrontmostForTesting(MenuHandlerHost* host) { m_frontmostOverride = host; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuBar1();
    ~MenuBar1() override;
    void Constructor();
    void Untitled1();
    void Untitled2();
    void Untitled3();

    struct Entry { const char* name; MenuItemKind kind; const char* text; const char* shortcut; bool autoEnable; };
    void appendMenu(const Entry& title, std::initializer_list<Entry> entries);
    MenuItem* newItem(const Entry& e);

    bool platformAnswers(const MenuItem& item) const;
    void platformEnable(MenuItem& item) const;
    void platformAction(const MenuItem& item);
    void useBarOf(QWidget* window);

    std::vector<std::unique_ptr<MenuItem>> m_items;
    std::vector<MenuItem*> m_menus;
    MenuHandlerHost* m_appHost = nullptr;
    MenuHandlerHost* m_frontmostOverride = nullptr;
    // The window whose bar was clicked or has a menu open; its menus answer for it even
    // while another window is active.
    QPointer<QWidget> m_barWindow;
    quint64 m_barUses = 0;
};

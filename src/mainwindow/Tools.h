#pragma once
// The ten tools of the main window, one row each: where the tool's panel stands and
// what it differs in, its controls and state as members of the window, the handlers its
// common controls run, and the rules its readiness check and drop area apply. Layout,
// bindings, destinations, readiness and drops all read this one table.
#include "mainwindow/Layout.h"
#include "mainwindow/Window1.h"
#include "tools/panels/ToolRules.h"

#include <QStringList>
#include <array>
#include <span>

// One column of a tool's settings row after the destination's two, and what it holds.
struct SettingColumn {
    enum Kind { Empty, Trimmed, Raw, Menu };
    Kind kind = Empty;
    QLineEdit* Window1::*field = nullptr;   // Trimmed, Raw
    QComboBox* Window1::*menu = nullptr;    // Menu
};
constexpr SettingColumn trimmedText(QLineEdit* Window1::*field)
{
    return {SettingColumn::Trimmed, field, nullptr};
}
constexpr SettingColumn rawText(QLineEdit* Window1::*field)
{
    return {SettingColumn::Raw, field, nullptr};
}
constexpr SettingColumn menuIndex(QComboBox* Window1::*menu)
{
    return {SettingColumn::Menu, nullptr, menu};
}

struct ToolRow {
    char letter;

    // ---- Layout: the panel's page and what it differs in from the others.
    const char* page;                    // "TabPanel1:0": page and tab
    const QImage* (*dropPicture)();
    const char* dropHelp;
    bool dropEnabled;
    int readyColor;
    const char* groupCaption;
    int groupHeight;
    int elseWidth;
    bool setAndDropEnabled;
    // Keyboard order: on the tab (drop area, "Ready", ready flag, ready light, export,
    // Save, Load, loaded flag) and in the group (group box itself, "Same as file",
    // "Desktop", "Destination:", path field, "Else", mark 4, Set, Drop, Open).
    std::array<int, 8> tabTabs;
    std::array<int, 10> groupTabs;
    std::span<const LayoutRow> options;  // the tool's own controls, inside its group

    // ---- Rules.
    // Judges the tool's own options, showing or hiding their warning marks; true when
    // all pass. The destination is judged alike for every tool.
    bool (*optionsReady)(Window1&);
    // The registered type names the drop area takes.
    const QStringList& (*dropTypes)();
    // What a dropped picture's size makes of it.
    SizeVerdict (*sizeRule)(const Window1&);
    bool everyItem;                      // else the first dropped file only, with no yield
    const char* wrongSizeTail;           // after the quoted name, for Verdict::WrongSize

    // ---- Saved settings: dSet01 the destination choice, dSet02 its path, then these
    // from dSet03 on; the rest of dSet03 .. dSet10 empty.
    std::array<SettingColumn, 6> settings;

    // ---- Controls and state, as members of the window.
    DropCanvas* Window1::*canvas;
    QLabel* Window1::*readyText;
    HiddenField* Window1::*readyField;
    BackdropWidget* Window1::*readyLight;
    PushButton* Window1::*exportButton;
    QTimer* Window1::*timer;
    QGroupBox* Window1::*groupBox;
    QLabel* Window1::*destinationLabel;
    std::array<QRadioButton*, 3> Window1::*radios;   // Desktop, Same as file, Else
    QLineEdit* Window1::*destField;
    BackdropWidget* Window1::*destMark;
    PushButton* Window1::*setButton;
    PushButton* Window1::*openButton;
    PushButton* Window1::*dropButton;
    QTimer* Window1::*dropTimer;
    PushButton* Window1::*saveButton;
    PushButton* Window1::*loadButton;
    HiddenField* Window1::*loadField;
    QString Window1::*fileInHand;
    QString Window1::*saveItem;          // the folder chosen for "Else"
    bool Window1::*complete;

    // ---- The named handlers its common controls run.
    void (Window1::*onOpen)();
    void (Window1::*onDrop)(const QList<QUrl>&);
    void (Window1::*onExport)();
    void (Window1::*onTimer)();
    void (Window1::*onRadio)();
    void (Window1::*onSet)();
    void (Window1::*onOpenButton)();
    void (Window1::*onDropButton)();
    void (Window1::*onDropTimer)();
    void (Window1::*onSave)();
    void (Window1::*onLoad)();

    // A common control's name: stem "Canvas" gives "CanvasA1".
    QString name(const char* stem) const;
    bool onFirstPage() const;
    int tab() const;   // the tool's tab on its page
};

namespace Tools {

// Every tool, first page (A B C D F G H) then second page (K J E).
std::span<const ToolRow> all();
// The tool with this letter; every letter asked for is in the table.
const ToolRow& byLetter(char letter);
// The tool on tab `tab` of the first or the second page, or null.
const ToolRow* onTab(bool firstPage, int tab);

// Calls f(name, member) for each common control of a tool that is one control (the
// radio array is not), in the order the window takes them.
template <class F>
void forEachControl(const ToolRow& t, F&& f)
{
    f(t.name("Canvas"), t.canvas);
    f(t.name("ReadyText"), t.readyText);
    f(t.name("ReadyField"), t.readyField);
    f(t.name("ReadyCanvas"), t.readyLight);
    f(t.name("ExportButton"), t.exportButton);
    f(t.name("Timer"), t.timer);
    f(t.name("GroupBox"), t.groupBox);
    f(t.name("StaticText"), t.destinationLabel);
    f(t.name("DestField"), t.destField);
    f(QStringLiteral("ValidCanvas") + QLatin1Char(t.letter) + u'4', t.destMark);
    f(t.name("SetButton"), t.setButton);
    f(t.name("OpenButton"), t.openButton);
    f(t.name("DropButton"), t.dropButton);
    f(t.name("DropTimer"), t.dropTimer);
    f(t.name("SaveButton"), t.saveButton);
    f(t.name("LoadButton"), t.loadButton);
    f(t.name("LoadField"), t.loadField);
}

} // namespace Tools

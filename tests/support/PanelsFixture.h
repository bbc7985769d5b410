#pragma once
// The tool panels of the main window, reached by tool letter, for the panel tests.
#include "mainwindow/Tools.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace panelstest {

// Every tool's letter, in the order of the tool table.
inline const QString kLetters = [] {
    QString letters;
    for (const ::ToolRow& t : Tools::all())
        letters += QLatin1Char(t.letter);
    return letters;
}();

// One tool's common controls and state, read from the tool table.
struct Tool {
    const ::ToolRow& row;
    QChar letter;
    DropCanvas* canvas;
    QLabel* readyText;
    HiddenField* readyField;
    BackdropWidget* readyLight;
    std::array<QRadioButton*, 3> radios;
    QLineEdit* destField;
    PushButton* setButton;
    PushButton* openButton;
    PushButton* dropButton;
    PushButton* exportButton;
    QString* saveItem;
    QString* fileInHand;
    bool* complete;

    // The readiness check, the destination watch timer: one tick each.
    void tick() const { QMetaObject::invokeMethod(Window1::instance().*row.timer, "timeout"); }
    void watchTick() const { QMetaObject::invokeMethod(Window1::instance().*row.dropTimer, "timeout"); }
    QString name(const char* stem) const { return row.name(stem); }
    bool ready() const { return readyField->text() == QLatin1String("1"); }
};

template <typename T>
T* control(const QString& name)
{
    T* c = qobject_cast<T*>(Window1::instance().control(name));
    Q_ASSERT_X(c, "panelstest::control", qPrintable(name));
    return c;
}

inline Tool tool(QChar letter)
{
    Window1& w = Window1::instance();
    const ::ToolRow& t = Tools::byLetter(letter.toLatin1());
    return Tool{t,           letter,          w.*t.canvas,     w.*t.readyText,    w.*t.readyField,
                w.*t.readyLight, w.*t.radios, w.*t.destField,  w.*t.setButton,    w.*t.openButton,
                w.*t.dropButton, w.*t.exportButton, &(w.*t.saveItem), &(w.*t.fileInHand), &(w.*t.complete)};
}

inline void setText(const char* field, const QString& text)
{
    control<QLineEdit>(QString::fromLatin1(field))->setText(text);
}

// Sets an option field's text as the settings loader does: past the field's own
// handlers, which would filter what a user types.
inline void setRaw(QLineEdit* field, const QString& text)
{
    const QSignalBlocker quiet(field);
    field->setText(text);
}

inline void choose(const char* menu, int index)
{
    control<QComboBox>(QString::fromLatin1(menu))->setCurrentIndex(index);
}

// Options that make each tool ready with "Same as file".
inline void makeReady(QChar letter)
{
    tool(letter).radios[1]->setChecked(true);
    switch (letter.toLatin1()) {
    case 'A':
        choose("PopupMenuA1", 6);
        setText("SurfixFieldA1", "_x");
        break;
    case 'B':
        choose("PopupMenuB1", 6);
        setText("SizeFieldB1", "10");
        setText("SizeFieldB2", "10");
        setText("SurfixFieldB1", "_x");
        break;
    case 'C':
        choose("PopupMenuC1", 6);
        choose("PopupMenuC2", 1);
        setText("RotateFieldC1", "0");
        setText("SurfixFieldC1", "_x");
        break;
    case 'D':
        setText("SurfixFieldD1", "_x");
        break;
    case 'F':
        choose("PopupMenuF1", 6);
        break;
    case 'G':
        setText("IconFieldG1", "Abc");
        break;
    case 'H':
        setText("IconFieldH1", "Abc");
        break;
    case 'K':
        setText("IconFieldK1", "Abc");
        break;
    case 'J':
        setText("FolderFieldJ1", "Abc");
        break;
    case 'E':
        setText("SurfixFieldE1", "_x");
        choose("PopupMenuE1", 1);
        choose("PopupMenuE2", 1);
        choose("PopupMenuE3", 1);
        setText("SizeFieldE1", "10");
        setText("SizeFieldE2", "10");
        break;
    }
    tool(letter).tick();
}

// The warning marks of a tool that stand shown, by their number ("1 3").
inline QString shownMarks(QChar letter)
{
    QStringList shown;
    for (int n = 1; n <= 6; ++n) {
        auto* mark = qobject_cast<BackdropWidget*>(
            Window1::instance().control(QStringLiteral("ValidCanvas%1%2").arg(letter).arg(n)));
        if (mark && !mark->isHidden())
            shown << QString::number(n);
    }
    return shown.join(u' ');
}

// A folder inside the test's HOME, made anew.
inline QString folder(const QString& name)
{
    const QString path = QDir(testsupport::home()).filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// What a destination field is given in the tables: nothing, an existing folder, a
// missing one, a relative path, an existing file.
inline QString destinationText(const QString& kind)
{
    if (kind == QLatin1String("folder"))
        return folder(QStringLiteral("dest"));
    if (kind == QLatin1String("missing"))
        return QDir(testsupport::home()).filePath(QStringLiteral("no-such-folder"));
    if (kind == QLatin1String("relative"))
        return QStringLiteral(".");
    if (kind == QLatin1String("file")) {
        const QString path = QDir(testsupport::home()).filePath(QStringLiteral("plain.txt"));
        testsupport::writeAll(path, "x");
        return path;
    }
    return kind;
}

// Sets a tool's destination choice (0 Desktop, 1 Same as file, 2 Else) and its field.
inline void setDestination(QChar letter, int choice, const QString& fieldKind)
{
    const Tool t = tool(letter);
    t.radios[choice]->setChecked(true);
    t.destField->setText(destinationText(fieldKind));
}

} // namespace panelstest

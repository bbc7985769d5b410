// The tools' saved settings on the real window and the real encrypted database: what
// each Save writes, what the cache holds, and each tool's settings back after a restart,
// loaded once per run.
#include "support/Drops.h"
#include "support/PanelsSetup.h"
#include "support/PictureFiles.h"

#include "app/App.h"
#include "platform/Database.h"
#include "app/Toolbar1.h"
#include "platform/Paths.h"

#include <QSignalSpy>

using namespace testsupport;
using namespace panelstest;

namespace {

// Sets a tool's controls from "Name=value" words: "radio=2" picks a destination,
// menus take an index, fields a text.
void apply(QChar letter, const QStringList& settings)
{
    // Splits at the first '='. section(u'=', 1) keeps everything after it, so a value may itself
    // hold further '=' signs.
    for (const QString& setting : settings) {
        const QString name = setting.section(u'=', 0, 0);
        const QString value = setting.section(u'=', 1);
        // "radio" picks a destination button by index. Any other name is looked up on Window1: a
        // QComboBox takes the value as an index, and anything else is treated as a QLineEdit
        // taking the text.
        if (name == QLatin1String("radio"))
            tool(letter).radios[size_t(value.toInt())]->setChecked(true);
        else if (auto* menu = qobject_cast<QComboBox*>(Window1::instance().control(name)))
            menu->setCurrentIndex(value.toInt());
        else
            control<QLineEdit>(name)->setText(value);
    }
}

// Shows the tool's tab, as the user does; its first showing loads its settings.
void showTab(QChar letter)
{
    Window1& w = Window1::instance();
    // When no page is shown yet, the home toolbar item is triggered first. Then Previous or Next
    // picks the page holding the tool, and its tab is selected.
    if (!w.pageShown())
        w.Toolbar1_Action(w.Toolbar1->ToolItemHome);
    const ToolRow& row = Tools::byLetter(letter.toLatin1());
    if (row.onFirstPage()) {
        w.PreviousButton1->click();
        w.TabPanel1->setCurrentIndex(row.tab());
    } else {
        w.NextButton1->click();
        w.TabPanel2->setCurrentIndex(row.tab());
    }
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // Each test gets freshly started panels, and cleanup stops them, so database edits do not
    // carry over between tests.
    void init() { startPanels(); }
    void cleanup() { stopPanels(); }

    // The rows show how each field is stored. Format's suffix " _a b " is trimmed to "_a b", and
    // Crop's sizes are trimmed. Resize's sizes " 12" and "7 " are stored as typed. Flip/Rotate's
    // untouched menus store "0", and tools without those controls leave the columns empty. Without
    // a radio setting, the stored choice is "1".
    void saveWritesTheToolsColumns_data()
    {
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("stored");   // dSet01 .. dSet10
        const QString dest = folder("dest");
        QTest::newRow("Format, JPEG, trimmed suffix")
            << QChar('A') << QStringList{"radio=2", "DestFieldA1=" + dest, "SurfixFieldA1= _a b ", "PopupMenuA1=3",
                                         "PopupMenuA2=4"}
            << QStringList{"2", dest, "_a b", "3", "4", "", "", "", "", ""};
        QTest::newRow("Resize, sizes raw")
            << QChar('B') << QStringList{"radio=0", "SurfixFieldB1=x", "PopupMenuB1=10", "SizeFieldB1= 12",
                                         "SizeFieldB2=7 "}
            << QStringList{"0", "", "x", "10", " 12", "7 ", "", "", "", ""};
        QTest::newRow("Flip/Rotate, angle raw, menus unchosen")
            << QChar('C') << QStringList{"radio=1", "RotateFieldC1= 90"}
            << QStringList{"1", "", "", "0", "0", " 90", "", "", "", ""};
        QTest::newRow("Mask, a suffix with an apostrophe")
            << QChar('D') << QStringList{"SurfixFieldD1=it's"}
            << QStringList{"1", "", "it's", "", "", "", "", "", "", ""};
        QTest::newRow("Sqr512") << QChar('F') << QStringList{"PopupMenuF1=6"}
                                << QStringList{"1", "", "6", "", "", "", "", "", "", ""};
        QTest::newRow("Icon128") << QChar('G') << QStringList{"IconFieldG1=  Mine "}
                                 << QStringList{"1", "", "Mine", "", "", "", "", "", "", ""};
        QTest::newRow("Icon512") << QChar('H') << QStringList{"IconFieldH1=Big"}
                                 << QStringList{"1", "", "Big", "", "", "", "", "", "", ""};
        QTest::newRow("FavIcon, Desktop with a path shown")
            << QChar('K') << QStringList{"DestFieldK1=" + dest, "radio=0", "IconFieldK1=fav"}
            << QStringList{"0", dest, "fav", "", "", "", "", "", "", ""};
        QTest::newRow("xTiff") << QChar('J') << QStringList{"FolderFieldJ1=pages"}
                               << QStringList{"1", "", "pages", "", "", "", "", "", "", ""};
        QTest::newRow("Crop, sizes trimmed")
            << QChar('E') << QStringList{"SurfixFieldE1=_c", "PopupMenuE1=3", "PopupMenuE2=4", "PopupMenuE3=2",
                                         "SizeFieldE1= 64 ", "SizeFieldE2=32"}
            << QStringList{"1", "", "_c", "3", "4", "2", "64", "32", "", ""};
    }
    void saveWritesTheToolsColumns()
    {
        QFETCH(QChar, letter);
        QFETCH(QStringList, settings);
        QFETCH(QStringList, stored);
        // Each tool's row is named "Set" plus its letter, for example "SetA".
        const QString name = QStringLiteral("Set") + letter;
        // The columns a tool does not use keep what they hold.
        QVERIFY(onDatabase("UPDATE Settingz SET dSet11='kept', dSet20='kept too' WHERE dName=?", {name}));
        apply(letter, settings);
        control<PushButton>(tool(letter).name("SaveButton"))->click();
        QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('|')));
        const QStringList row = storedRow(name);
        QCOMPARE(row.mid(0, 10), stored);
        // Index 10 of the stored row is dSet11 and index 19 is dSet20.
        QCOMPARE(row.at(10), QString("kept"));
        QCOMPARE(row.at(19), QString("kept too"));
        // Saving again changes nothing and adds no row.
        control<PushButton>(tool(letter).name("SaveButton"))->click();
        QCOMPARE(storedRow(name).mid(0, 10), stored);
        // A second Save keeps the same values and leaves the table at 26 rows, one for each of
        // SetA to SetZ.
        QCOMPARE(settingsRows()->size(), size_t(26));
    }

    void everyToolComesBackAfterARestart()
    {
        const QString dest = folder("kept");
        const QList<std::pair<QChar, QStringList>> tools = {
            {'A', {"radio=2", "SurfixFieldA1=_a", "PopupMenuA1=3", "PopupMenuA2=2"}},
            {'B', {"radio=0", "SurfixFieldB1=_b", "PopupMenuB1=6", "SizeFieldB1=640", "SizeFieldB2=480"}},
            {'C', {"SurfixFieldC1=_c", "PopupMenuC1=10", "PopupMenuC2=3", "RotateFieldC1=270"}},
            {'D', {"SurfixFieldD1=_d"}},
            {'F', {"radio=2", "PopupMenuF1=7"}},
            {'G', {"IconFieldG1=Icon128"}},
            {'H', {"IconFieldH1=Icon512"}},
            {'K', {"IconFieldK1=favourite"}},
            {'J', {"FolderFieldJ1=pages"}},
            {'E', {"SurfixFieldE1=_e", "PopupMenuE1=2", "PopupMenuE2=3", "PopupMenuE3=4", "SizeFieldE1=64",
                   "SizeFieldE2=48"}},
        };
        for (const auto& [letter, settings] : tools) {
            tool(letter).destField->setText(dest);
            apply(letter, settings);
            control<PushButton>(tool(letter).name("SaveButton"))->click();
        }
        QVERIFY(dialogs().messages.isEmpty());

        // The restart reloads from the database. Format's menus must already hold their values
        // before any tab is shown, while the other tools load on their first showTab below.
        stopApplication();
        startApplicationWithTimersHeld();
        Window1& w = Window1::instance();
        // Format is in place before any page shows.
        QCOMPARE(w.PopupMenuA1->currentIndex(), 3);
        QVERIFY(w.PopupMenuA2->isEnabled());
        for (const auto& [letter, settings] : tools) {
            showTab(letter);
            const Tool t = tool(letter);
            QCOMPARE(t.destField->text(), dest);
            QCOMPARE(t.destField->toolTip(), dest);
            QCOMPARE(*t.saveItem, dest);
            // The expected choice is the radio from the first setting, or 1 when none is given.
            // The set button must be enabled only for choice 2.
            const int choice = settings.first().startsWith("radio=") ? settings.first().mid(6).toInt() : 1;
            QVERIFY2(t.radios[size_t(choice)]->isChecked(), qPrintable(QString(letter)));
            QCOMPARE(t.setButton->isEnabled(), choice == 2);
            for (const QString& setting : settings) {
                if (setting.startsWith("radio="))
                    continue;
                const QString name = setting.section(u'=', 0, 0);
                const QString value = setting.section(u'=', 1);
                if (auto* menu = qobject_cast<QComboBox*>(w.control(name)))
                    QCOMPARE(QString::number(menu->currentIndex()), value);
                else
                    QCOMPARE(control<QLineEdit>(name)->text(), value);
            }
            t.tick();
            QVERIFY2(t.ready(), qPrintable(QString(letter)));
        }
        // Loaded once per run: a later showing leaves what the user changed.
        w.SurfixFieldB1->setText("_changed");
        showTab('A');
        showTab('B');
        QCOMPARE(w.SurfixFieldB1->text(), QString("_changed"));
    }

    // A stored "Else" folder that is missing at the load leaves the Desktop in its place;
    // made again, it is the one Mask writes into, as its field shows, never the Desktop.
    void elseWritesIntoTheStoredFolderMadeAfterTheLoad()
    {
        const QString dest = QDir(home()).filePath("masks");
        QVERIFY(QDir().mkpath(dest));
        apply('D', {"radio=2", "SurfixFieldD1=_m"});
        tool('D').destField->setText(dest);
        Window1::instance().SaveButtonD1->click();
        QVERIFY(dialogs().messages.isEmpty());

        stopApplication();
        // The folder is removed while the app is stopped. At the next load the field still shows
        // it, but the save item falls back to the Desktop and the tool is not ready.
        QVERIFY(QDir(dest).removeRecursively());
        startApplicationWithTimersHeld();
        Window1& w = Window1::instance();
        showTab('D');
        QCOMPARE(w.DestFieldD1->text(), dest);
        QCOMPARE(w.SaveItemD, platform::Paths::desktop());
        tool('D').tick();
        QVERIFY(!tool('D').ready());

        // Once the folder is made again, a tick makes the tool ready. The drop must then write
        // logo_m.jpg into that folder and not onto the Desktop.
        QVERIFY(QDir().mkpath(dest));
        tool('D').tick();
        QVERIFY(tool('D').ready());
        w.Timer1_Action();   // the window's gate for drops
        const QString sources = QDir(home()).filePath("in");
        QVERIFY(QDir().mkpath(sources));
        // A 20x10 fully transparent PNG serves as the drop's source.
        QImage logo(20, 10, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        QVERIFY(logo.save(sources + "/logo.png"));
        QVERIFY(dropFiles(w.CanvasD1, {sources + "/logo.png"}));
        QVERIFY(dialogs().messages.isEmpty());
        QVERIFY(hasFormat(dest + "/logo_m.jpg", "jpeg"));
        QVERIFY(!QFileInfo::exists(platform::Paths::desktop() + "/logo_m.jpg"));
    }

    void theCacheHoldsTheWholeTableAfterARefill()
    {
        Window1& w = Window1::instance();
        // Listbox1 caches the whole table: 26 rows from SetA to SetZ, with column 0 holding the
        // name, so column 14 holds dSet14.
        QCOMPARE(w.Listbox1->ListCount(), 26);
        QCOMPARE(w.Listbox1->Cell(0, 0), QString("SetA"));
        QCOMPARE(w.Listbox1->Cell(25, 0), QString("SetZ"));
        QVERIFY(onDatabase("UPDATE Settingz SET dSet14='fourteen' WHERE dName='SetZ'"));
        // A direct database change is not seen until UpdateButton1 refills the cache.
        QCOMPARE(w.Listbox1->Cell(25, 14), QString());
        w.UpdateButton1->click();
        // Pressing Update twice still leaves 26 rows, so a refill replaces the rows rather than
        // adding to them.
        w.UpdateButton1->click();
        QCOMPARE(w.Listbox1->ListCount(), 26);
        QCOMPARE(w.Listbox1->Cell(25, 14), QString("fourteen"));
    }

    void aMissingRowIsReportedAndNotMade()
    {
        // With SetC deleted, Save reports the missing record and inserts none, leaving 25 rows.
        // Showing the tab then leaves the typed "45" in place.
        QVERIFY(onDatabase("DELETE FROM Settingz WHERE dName='SetC'"));
        Window1::instance().SaveButtonC1->click();
        QCOMPARE(dialogs().messages, QStringList{"An error has occured: The selected record cannot be found."});
        QCOMPARE(settingsRows()->size(), size_t(25));
        // And there is nothing to load for it.
        Window1::instance().RotateFieldC1->setText("45");
        showTab('C');
        QCOMPARE(Window1::instance().RotateFieldC1->text(), QString("45"));
    }

    void aFailedStatementShowsTheDatabaseError()
    {
        // After the table is renamed, Save shows the database's error code and text, and the
        // connection stays open.
        QVERIFY(App::instance()->myDB2->execute("ALTER TABLE Settingz RENAME TO Other"));
        Window1::instance().SaveButtonA1->click();
        QCOMPARE(dialogs().messages, QStringList{"Database Error: 1\n\nno such table: Settingz"});
        QVERIFY(App::instance()->myDB2->isOpen());
    }

    void garbageCellsLoadWithoutHarm()
    {
        // For SetC, "7" is no radio choice, so button 1 stays. "relative/path" leaves the save
        // item on the Desktop. "x" and "12; DROP" give menu index 0, since item 12 does not exist,
        // and "abc" goes into the rotate field as stored.
        QVERIFY(onDatabase("UPDATE Settingz SET dSet01='7', dSet02='relative/path', dSet03='', dSet04='x',"
                           " dSet05='12; DROP', dSet06='abc', dSet07='4x' WHERE dName='SetC'"));
        // For SetB, radio 2 holds. The missing folder "gone" leaves the Desktop, so the tool is
        // not ready. The out-of-range "99" gives index 0, and "3.7" lands raw in the size field,
        // all without a dialog.
        QVERIFY(onDatabase("UPDATE Settingz SET dSet01='2', dSet02=?, dSet04='99', dSet05='3.7',"
                           " dSet06='\u00BD' WHERE dName='SetB'",
                           {QDir(home()).filePath("gone")}));
        stopApplication();
        startApplicationWithTimersHeld();
        Window1& w = Window1::instance();
        showTab('C');
        QCOMPARE(w.PopupMenuC1->currentIndex(), 0);   // "x"
        QCOMPARE(w.PopupMenuC2->currentIndex(), 0);   // "12; DROP": no item 12
        QCOMPARE(w.RotateFieldC1->text(), QString("abc"));
        QVERIFY(w.RadioButtonC1[1]->isChecked());      // "7" is no choice
        QCOMPARE(w.SaveItemC, platform::Paths::desktop());
        tool('C').tick();
        QVERIFY(!tool('C').ready());

        showTab('B');
        QVERIFY(w.RadioButtonB1[2]->isChecked());
        QCOMPARE(w.PopupMenuB1->currentIndex(), 0);   // "99"
        QCOMPARE(w.SizeFieldB1->text(), QString("3.7"));
        QCOMPARE(w.SaveItemB, platform::Paths::desktop());
        tool('B').tick();
        QVERIFY(!tool('B').ready());
        QVERIFY(dialogs().messages.isEmpty());
    }

    void aMenuCellBeginningWithANumberTakesIt()
    {
        // A cell that starts with digits takes its leading number: "4x" selects index 4 and "2.9"
        // selects index 2.
        QVERIFY(onDatabase("UPDATE Settingz SET dSet04='4x', dSet05='2.9' WHERE dName='SetC'"));
        stopApplication();
        startApplicationWithTimersHeld();
        showTab('C');
        QCOMPARE(Window1::instance().PopupMenuC1->currentIndex(), 4);
        QCOMPARE(Window1::instance().PopupMenuC2->currentIndex(), 2);
    }
};

TESSARIN_TEST_MAIN(TestSettings)
#include "test_settings.moc"

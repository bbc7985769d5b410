// Settings row "SetZ" on the real windows and the real encrypted database: what File >
// Save writes from the Properties palette, the Graphic Viewer and the batch stamp window,
// each into its own columns; how stored texts are read back; and both windows' values
// back after the app was quit and started again.
#include "support/StampSetup.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/MenuBar1.h"
#include "app/Resources.h"
#include "mainwindow/Placement.h"
#include "platform/Paths.h"

#include <QPainter>
#include <QRadioButton>

using namespace testsupport;
using namespace stamptest;

namespace {

const QString kNotFound = QStringLiteral("An error has occured: The selected record cannot be found.");

// Chooses File > Save as the user does with `window` in front.
bool saveFrom(MenuHandlerHost* window)
{
    MenuBar1& bar = MenuBar1::instance();
    bar.setFrontmostForTesting(window);
    bar.updateEnabledStates();
    const bool chosen = bar.item("FileSave")->Enabled && bar.choose("FileSave");
    bar.setFrontmostForTesting(nullptr);
    return chosen;
}

// A typical stamp: " Sample " with a blank at each end, bold only.
const Form kSample{.text = " Sample ", .margin1 = "10", .margin2 = "20", .size = "24",
                   .font = "DejaVu Sans", .corner = 4, .color = 1, .bold = true};
const QStringList kSampleStored{"DejaVu Sans", "4", "1", "Sample", "10", "20", "24", "1", "0", "0"};

} // namespace

class TestStampSettings : public QObject {
    Q_OBJECT
private:
    QString folder(const QString& name) const
    {
        const QString path = QDir(home()).filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // The batch window's options: destination, its field, suffix and format index.
    void setBatch(int destination, const QString& field, const QString& suffix, int format)
    {
        Window3c& b = Window3c::instance();
        b.RadioButtonZ1[size_t(destination)]->setChecked(true);
        b.DestFieldZ1->setText(field);
        b.SurfixFieldZ1->setText(suffix);
        b.PopupMenuZ1->setCurrentIndex(format);
    }

    // The stamp tool opened again, as the toolbar does, after the row was changed.
    void reopen()
    {
        closeStampTool();
        openStampTool();
    }

    static void restart()
    {
        closeStampTool();
        stopApplication();
        startApplicationWithTimersHeld();
        Window1::instance().Timer1_Action();
    }

private slots:
    void init()
    {
        removeDataFolder();
        dialogs().clear();
        startApplicationWithTimersHeld();
        placeWindow(&Window1::instance(), 100, 200);
        Window1::instance().Timer1_Action();
        openStampTool();
    }
    void cleanup()
    {
        closeStampTool();
        stopApplication();
    }

    // The same columns from the palette in front and from the viewer in front; the batch
    // window's columns and those no window uses keep their values.
    void thePalettesSaveWritesItsColumns_data()
    {
        QTest::addColumn<QString>("front");
        QTest::newRow("palette") << "palette";
        QTest::newRow("viewer") << "viewer";
    }
    void thePalettesSaveWritesItsColumns()
    {
        QFETCH(QString, front);
        QVERIFY(onDatabase("UPDATE Settingz SET dSet01='0', dSet02='/kept', dSet03='_k', dSet04='5',"
                           " dSet15='kept', dSet20='kept too' WHERE dName='SetZ'"));
        fill(Window3b::instance(), kSample);
        MenuHandlerHost* window = front == "palette" ? static_cast<MenuHandlerHost*>(&Window3b::instance())
                                                     : &Window3a::instance();
        QVERIFY(saveFrom(window));
        QCOMPARE(dialogs().messages, QStringList());
        const QStringList row = storedRow("SetZ");
        QCOMPARE(row.mid(0, 4), (QStringList{"0", "/kept", "_k", "5"}));
        QCOMPARE(row.mid(4, 10), kSampleStored);
        QCOMPARE(row.at(14), QString("kept"));
        QCOMPARE(row.at(19), QString("kept too"));
        QCOMPARE(settingsRows()->size(), size_t(26));
    }

    void theBatchWindowsSaveWritesItsColumns()
    {
        QVERIFY(onDatabase("UPDATE Settingz SET dSet05='Kept Font', dSet08='kept', dSet14='1', dSet15='kept'"
                           " WHERE dName='SetZ'"));
        // The palette keeps what it loaded; only the window's own columns change.
        fill(Window3b::instance(), {});
        Window3c& b = openBatchWindow();
        const QString dest = folder("dest");
        setBatch(2, dest, " _st ", 6);
        QVERIFY(saveFrom(&b));
        QCOMPARE(dialogs().messages, QStringList());
        const QStringList row = storedRow("SetZ");
        QCOMPARE(row.mid(0, 4), (QStringList{"2", dest, "_st", "6"}));
        QCOMPARE(row.at(4), QString("Kept Font"));
        QCOMPARE(row.at(7), QString("kept"));
        QCOMPARE(row.at(13), QString("1"));
        QCOMPARE(row.at(14), QString("kept"));
        // A path is stored as the field shows it, untrimmed.
        b.DestFieldZ1->setText(" /a path ");
        QVERIFY(saveFrom(&b));
        QCOMPARE(storedRow("SetZ").at(1), QString(" /a path "));
    }

    void eachSaveKeepsTheOthersColumns_data()
    {
        QTest::addColumn<bool>("paletteFirst");
        QTest::newRow("palette, then batch window") << true;
        QTest::newRow("batch window, then palette") << false;
    }
    void eachSaveKeepsTheOthersColumns()
    {
        QFETCH(bool, paletteFirst);
        fill(Window3b::instance(), kSample);
        Window3c& b = openBatchWindow();
        setBatch(0, QString(), "_x", 3);
        if (paletteFirst) {
            QVERIFY(saveFrom(&Window3b::instance()));
            QVERIFY(saveFrom(&b));
        } else {
            QVERIFY(saveFrom(&b));
            QVERIFY(saveFrom(&Window3b::instance()));
        }
        const QStringList row = storedRow("SetZ");
        QCOMPARE(row.mid(0, 4), (QStringList{"0", "", "_x", "3"}));
        QCOMPARE(row.mid(4, 10), kSampleStored);
    }

    // Save, quit, start again: each window opens with what it saved, and each opening
    // applies the row afresh.
    void bothWindowsComeBackAfterARestart()
    {
        Window3b& palette = Window3b::instance();
        fill(palette, kSample);
        QVERIFY(saveFrom(&palette));
        Window3c& b = openBatchWindow();
        const QString dest = folder("kept");
        setBatch(2, dest, " _st ", 5);
        QVERIFY(saveFrom(&b));

        restart();
        openStampTool();
        Window3b& again = Window3b::instance();
        QCOMPARE(again.FontMenu1->currentText(), QString("DejaVu Sans"));
        QCOMPARE(again.PositionMenu1->currentIndex(), 4);
        QCOMPARE(again.ColorMenu1->currentIndex(), 1);
        QCOMPARE(again.LabelField1->text(), QString("Sample"));
        QCOMPARE(again.MarginField1->text(), QString("10"));
        QCOMPARE(again.MarginField2->text(), QString("20"));
        QCOMPARE(again.SizeField1->text(), QString("24"));
        QVERIFY(again.CheckBox1->isChecked() && !again.CheckBox2->isChecked() && !again.CheckBox3->isChecked());
        // The loaded stamp is complete: the viewer shows its preview.
        Window3a& viewer = Window3a::instance();
        QImage expected(viewer.Width(), viewer.Height(), QImage::Format_RGB32);
        expected.fill(viewer.palette().color(QPalette::Window));
        QPainter(&expected).drawImage(QPoint(0, 0), *Resources::Background3a());
        Stamp::draw(expected, again.stampSettings());
        QCOMPARE(viewer.shownPicture(), expected);

        Window3c& reopened = openBatchWindow();
        QVERIFY(reopened.RadioButtonZ1[2]->isChecked());
        QVERIFY(reopened.SetButtonZ1->isEnabled());
        QCOMPARE(reopened.DestFieldZ1->text(), dest);
        QCOMPARE(reopened.DestFieldZ1->toolTip(), dest);
        QCOMPARE(reopened.SaveItemZ, dest);
        QCOMPARE(reopened.SurfixFieldZ1->text(), QString("_st"));
        QCOMPARE(reopened.PopupMenuZ1->currentIndex(), 5);
        reopened.TimerZ1_Action();
        QCOMPARE(reopened.ReadyFieldZ1->text(), QString("1"));

        // What was changed and not saved is gone at the next opening.
        reopened.SurfixFieldZ1->setText("_changed");
        reopened.PopupMenuZ1->setCurrentIndex(1);
        Window3c::closeWindow();
        Window3c& fresh = openBatchWindow();
        QCOMPARE(fresh.SurfixFieldZ1->text(), QString("_st"));
        QCOMPARE(fresh.PopupMenuZ1->currentIndex(), 5);
        QCOMPARE(dialogs().messages, QStringList());
    }

    // Stored texts as the loads read them: the number a text begins with, as a whole
    // item; a check box on for a text that reads as 1; a font by its name in any case.
    void storedTextsAreReadLeniently_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("value");   // item index, or 1/0 for a check box
        QTest::newRow("bold ' 1 '") << 12 << " 1 " << "CheckBox1" << 1;
        QTest::newRow("bold '1.0'") << 12 << "1.0" << "CheckBox1" << 1;
        QTest::newRow("bold '01'") << 12 << "01" << "CheckBox1" << 1;
        QTest::newRow("bold '2'") << 12 << "2" << "CheckBox1" << 0;
        QTest::newRow("bold 'x1'") << 12 << "x1" << "CheckBox1" << 0;
        QTest::newRow("italic '1'") << 13 << "1" << "CheckBox2" << 1;
        QTest::newRow("underline '1'") << 14 << "1" << "CheckBox3" << 1;
        QTest::newRow("underline ''") << 14 << "" << "CheckBox3" << 0;
        QTest::newRow("corner '3x'") << 6 << "3x" << "PositionMenu1" << 3;
        QTest::newRow("corner 'x'") << 6 << "x" << "PositionMenu1" << 0;
        QTest::newRow("corner '9'") << 6 << "9" << "PositionMenu1" << 0;
        QTest::newRow("colour '26'") << 7 << "26" << "ColorMenu1" << 26;
        QTest::newRow("colour '2.9'") << 7 << "2.9" << "ColorMenu1" << 2;
        QTest::newRow("format '6'") << 4 << "6" << "PopupMenuZ1" << 6;
        QTest::newRow("format '7'") << 4 << "7" << "PopupMenuZ1" << 0;
        QTest::newRow("format ''") << 4 << "" << "PopupMenuZ1" << 0;
    }
    void storedTextsAreReadLeniently()
    {
        QFETCH(int, column);
        QFETCH(QString, cell);
        QFETCH(QString, control);
        QFETCH(int, value);
        QVERIFY(onDatabase(QStringLiteral("UPDATE Settingz SET dSet%1=? WHERE dName='SetZ'").arg(column, 2, 10, QChar('0')),
                           {cell}));
        reopen();
        QWidget* owner = control == "PopupMenuZ1" ? static_cast<QWidget*>(&openBatchWindow())
                                                  : static_cast<QWidget*>(&Window3b::instance());
        QObject* target = owner->findChild<QObject*>(control);
        QVERIFY(target);
        if (auto* box = qobject_cast<QCheckBox*>(target))
            QCOMPARE(box->isChecked(), value == 1);
        else
            QCOMPARE(qobject_cast<QComboBox*>(target)->currentIndex(), value);
    }

    void aFontIsFoundByItsName_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("shown");
        QTest::newRow("as stored") << "DejaVu Sans" << "DejaVu Sans";
        QTest::newRow("in another case") << "dejavu SANS" << "DejaVu Sans";
        QTest::newRow("no font chosen") << "Choose one" << "Choose one";
        QTest::newRow("a font no longer there") << "No Such Font Anywhere" << "Choose one";
        QTest::newRow("nothing stored") << "" << "Choose one";
    }
    void aFontIsFoundByItsName()
    {
        QFETCH(QString, cell);
        QFETCH(QString, shown);
        QVERIFY(onDatabase("UPDATE Settingz SET dSet05=? WHERE dName='SetZ'", {cell}));
        reopen();
        QCOMPARE(Window3b::instance().FontMenu1->currentText(), shown);
        // "Choose one" is stored as its text.
        QVERIFY(saveFrom(&Window3b::instance()));
        QCOMPARE(storedRow("SetZ").at(4), shown);
    }

    // A folder deleted since the save: "Else" stays chosen with its path shown, the
    // folder falls back to the Desktop, and the window is not ready.
    void aDeletedElseFolderFallsBackToTheDesktop()
    {
        const QString gone = QDir(home()).filePath("gone");
        QVERIFY(onDatabase("UPDATE Settingz SET dSet01='2', dSet02=?, dSet03='_st', dSet04='3' WHERE dName='SetZ'",
                           {gone}));
        Window3c& b = openBatchWindow();
        QVERIFY(b.RadioButtonZ1[2]->isChecked());
        QVERIFY(b.SetButtonZ1->isEnabled());
        QCOMPARE(b.DestFieldZ1->text(), gone);
        QCOMPARE(b.DestFieldZ1->toolTip(), gone);
        QCOMPARE(b.SaveItemZ, platform::Paths::desktop());
        b.TimerZ1_Action();
        QCOMPARE(b.ReadyFieldZ1->text(), QString("0"));
        QVERIFY(!b.ValidCanvasZ4->isHidden());
        QCOMPARE(dialogs().messages, QStringList());
    }

    // Without row "SetZ" the loads find nothing and each Save says so, adding no row.
    void aMissingRowIsReportedOnEachSave()
    {
        QVERIFY(onDatabase("DELETE FROM Settingz WHERE dName='SetZ'"));
        reopen();
        fill(Window3b::instance(), kSample);
        Window3c& b = openBatchWindow();
        QCOMPARE(b.SurfixFieldZ1->text(), QString());
        QVERIFY(saveFrom(&Window3b::instance()));
        QVERIFY(saveFrom(&b));
        QCOMPARE(dialogs().messages, (QStringList{kNotFound, kNotFound}));
        QCOMPARE(settingsRows()->size(), size_t(25));
        dialogs().clear();
    }
};

TESSARIN_TEST_MAIN(TestStampSettings)
#include "test_stamp_settings.moc"

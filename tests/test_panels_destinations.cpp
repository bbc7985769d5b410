// The tools' destinations: the radio choice and "Set" with its folder dialog, "Open",
// "Drop" and the watch timer that enables them, for all ten tools.
#include "support/PanelsFixture.h"
#include "support/PanelsSetup.h"

#include "platform/Paths.h"
#include "preferences/WindowP.h"

#include <QFile>

using namespace testsupport;
using namespace panelstest;

// Qt Test calls init before each test function and each data row, and cleanup after it, so every
// row runs against freshly started panels. For the ten tools, the tests check which radio enables
// "Set", where its folder dialog opens, what "Open" reveals, and how "Drop" and the watch tick
// change the field and the buttons.
class TestPanelsDestinations : public QObject {
    Q_OBJECT
private:
    // Adds one row per entry of kLetters, named by the letter's Latin-1 byte, so a failing row
    // names its tool.
    static void addLetters()
    {
        QTest::addColumn<QChar>("letter");
        for (QChar l : kLetters)
            QTest::newRow(QByteArray(1, l.toLatin1())) << l;
    }

private slots:
    void init() { startPanels(); }
    void cleanup()
    {
        stopPanels();
        // Resets the shared dialog recorder after the panels stop, so requests, answers and
        // messages from one test never show up in the next.
        dialogs().clear();
    }

    // ---- The radio choice.

    void setIsUsableOnlyWithElse_data() { addLetters(); }
    void setIsUsableOnlyWithElse()
    {
        QFETCH(QChar, letter);
        const Tool t = tool(letter);
        // Sqr512 starts with "Set" enabled, the others without.
        QCOMPARE(t.setButton->isEnabled(), letter == u'F');
        QVERIFY(t.radios[1]->isChecked());

        // "Else" (radios[2]) enables "Set". Checking an already checked radio emits no toggle, so
        // the repeat below only confirms the state holds.
        t.radios[2]->setChecked(true);
        QVERIFY(t.setButton->isEnabled());
        t.radios[2]->setChecked(true);   // again: nothing changes
        QVERIFY(t.setButton->isEnabled());
        t.radios[0]->setChecked(true);
        QVERIFY(!t.setButton->isEnabled());
        // Going through "Else" and then back to radios[1] leaves "Set" disabled, even for 'F',
        // whose "Set" started enabled; the radio handler does not restore that starting state.
        t.radios[2]->setChecked(true);
        t.radios[1]->setChecked(true);
        QVERIFY(!t.setButton->isEnabled());
    }

    void theChosenFolderOutlivesAnotherChoice_data() { addLetters(); }
    // The folder chosen under "Else" stays in the field, the tooltip and the saved item after
    // switching to radios[0] and back, and "Set" is enabled again.
    void theChosenFolderOutlivesAnotherChoice()
    {
        QFETCH(QChar, letter);
        const Tool t = tool(letter);
        const QString chosen = folder("chosen");
        t.radios[2]->setChecked(true);
        // Each folder dialog takes the next queued answer; with none queued, it acts as cancelled,
        // as the cancel test below relies on.
        dialogs().folderAnswers.push_back(chosen);
        t.setButton->push();
        t.radios[0]->setChecked(true);
        t.radios[2]->setChecked(true);
        QCOMPARE(t.destField->text(), chosen);
        QCOMPARE(t.destField->toolTip(), chosen);
        QCOMPARE(*t.saveItem, chosen);
        QVERIFY(t.setButton->isEnabled());
    }

    // ---- "Set" and its folder dialog.

    void setAsksWithItsOwnWords_data() { addLetters(); }
    // "Set" is pushed here without touching the radios: it asks exactly once, with the tool's
    // fixed title and caption, and writes the answer to the field, the tooltip and the saved item.
    void setAsksWithItsOwnWords()
    {
        QFETCH(QChar, letter);
        const Tool t = tool(letter);
        const QString chosen = folder("out folder");
        dialogs().folderAnswers.push_back(chosen);
        t.setButton->push();
        QCOMPARE(int(dialogs().folderRequests.size()), 1);
        const platform::FolderRequest& asked = dialogs().folderRequests.front();
        QCOMPARE(asked.title, QString("Seleting a destination folder..."));
        QCOMPARE(asked.prompt, QString());
        QCOMPARE(asked.actionCaption, QString("Select"));
        QCOMPARE(*t.saveItem, chosen);
        QCOMPARE(t.destField->text(), chosen);
        QCOMPARE(t.destField->toolTip(), chosen);
        // The choice itself does not change.
        QVERIFY(t.radios[1]->isChecked());
        QVERIFY(dialogs().messages.isEmpty());
    }

    // Where the dialog opens follows this order: an existing absolute folder in the field comes
    // first; only an empty field falls back to the preference's default folder, if that exists;
    // anything else opens on the desktop. So a missing or relative field goes to the desktop even
    // when the default exists.
    void setStartsWhereItShould_data()
    {
        QTest::addColumn<QString>("field");      // "", "folder", "missing", "relative"
        QTest::addColumn<QString>("preference"); // "", "default", "missing"
        QTest::addColumn<QString>("start");      // "folder", "default", "desktop"
        QTest::newRow("field names a folder") << "folder" << "default" << "folder";
        QTest::newRow("field names a missing folder") << "missing" << "default" << "desktop";
        QTest::newRow("field not a path") << "relative" << "default" << "desktop";
        QTest::newRow("empty field, default folder") << "" << "default" << "default";
        QTest::newRow("empty field, default missing") << "" << "missing" << "desktop";
        QTest::newRow("both empty") << "" << "" << "desktop";
    }
    void setStartsWhereItShould()
    {
        QFETCH(QString, field);
        QFETCH(QString, preference);
        QFETCH(QString, start);
        const QString defaultFolder = folder("default export");
        // This path is never created, so it stands for a default folder that does not exist.
        const QString missing = QDir(home()).filePath("gone");
        // The default comes from the shared WindowP preference, so it is set once for all ten
        // tools in the loop.
        WindowP::instance().DefaultFieldA1->setText(preference == "default" ? defaultFolder
                                                    : preference == "missing" ? missing
                                                                              : QString());
        for (QChar letter : kLetters) {
            // The requests are cleared per tool, so the front request below is the one this tool
            // made.
            dialogs().folderRequests.clear();
            const Tool t = tool(letter);
            t.destField->setText(destinationText(field));
            // The expected folder is taken after setText, so the "folder" row compares against the
            // text the tool actually reads.
            const QString expected = start == "folder"    ? t.destField->text()
                                     : start == "default" ? defaultFolder
                                                          : platform::Paths::desktop();
            t.setButton->push();
            QCOMPARE(int(dialogs().folderRequests.size()), 1);
            QCOMPARE(dialogs().folderRequests.front().initialFolder, expected);
        }
    }

    void cancellingKeepsTheEarlierFolder_data() { addLetters(); }
    // With no answer queued, the first push is a cancel: the empty field stays empty and the saved
    // item keeps the value it was loaded with.
    void cancellingKeepsTheEarlierFolder()
    {
        QFETCH(QChar, letter);
        const Tool t = tool(letter);
        // Cancelled with an empty field: nothing is made up.
        const QString loaded = *t.saveItem;
        t.setButton->push();
        QCOMPARE(t.destField->text(), QString());
        QCOMPARE(t.destField->toolTip(), QString());
        QCOMPARE(*t.saveItem, loaded);

        const QString first = folder("first");
        dialogs().folderAnswers.push_back(first);
        // One answer and two pushes: the second push is cancelled and keeps "first". Three
        // requests were made in all, and the last one opened on "first", so a cancel does not
        // clear the field the next dialog starts from.
        t.setButton->push();
        t.setButton->push();   // cancelled
        QCOMPARE(t.destField->text(), first);
        QCOMPARE(t.destField->toolTip(), first);
        QCOMPARE(*t.saveItem, first);
        QCOMPARE(int(dialogs().folderRequests.size()), 3);
        QCOMPARE(dialogs().folderRequests.back().initialFolder, first);
    }

    // Sqr512 can set a folder while radios[1] is checked, and setting it does not move the radio.
    void sqr512CanSetAFolderWithoutElse()
    {
        const Tool t = tool('F');
        const QString chosen = folder("squares");
        dialogs().folderAnswers.push_back(chosen);
        t.setButton->push();
        QCOMPARE(*t.saveItem, chosen);
        QVERIFY(t.radios[1]->isChecked());
    }

    // ---- "Open".

    void openRevealsFoldersOnly_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");   // empty: revealed
        QTest::addColumn<QString>("revealed");  // "folder", "parent"
        QTest::newRow("empty") << "" << "The path to the selected destination is invalid" << "";
        QTest::newRow("blanks") << "   " << "The path to the selected destination is invalid" << "";
        QTest::newRow("relative") << "relative" << "The path to the selected destination is invalid" << "";
        QTest::newRow("missing") << "missing" << "The selected destination folder does not exist" << "";
        QTest::newRow("folder") << "folder" << "" << "folder";
        QTest::newRow("a file") << "file" << "" << "parent";
    }
    void openRevealsFoldersOnly()
    {
        QFETCH(QString, field);
        QFETCH(QString, message);
        QFETCH(QString, revealed);
        for (QChar letter : kLetters) {
            // The dialog records are cleared for each tool, because messages and revealed paths
            // accumulate across the loop.
            dialogs().clear();
            const Tool t = tool(letter);
            const QString loaded = *t.saveItem;
            const QString text = destinationText(field);
            t.destField->setText(text);
            // A marker tooltip that "Open" must leave as it is.
            t.destField->setToolTip("kept");
            t.openButton->push();
            if (message.isEmpty()) {
                QCOMPARE(dialogs().messages, QStringList());
                // A file is revealed through its parent folder: a field naming ".../out/a.png"
                // reveals ".../out".
                const QString expected = revealed == "folder" ? text : QFileInfo(text).absolutePath();
                QCOMPARE(dialogs().revealed, QStringList{expected});
            } else {
                QCOMPARE(dialogs().messages, QStringList{message});
                QVERIFY(dialogs().revealed.isEmpty());
            }
            // "Open" changes nothing.
            QCOMPARE(t.destField->text(), text);
            QCOMPARE(t.destField->toolTip(), QString("kept"));
            QCOMPARE(*t.saveItem, loaded);
        }
    }

    // The tick enabled "Open" while the folder existed, but "Open" checks the disk again. After
    // the removal it reports the folder as missing instead of revealing it.
    void openTestsAgainRatherThanTrustTheTimer()
    {
        const Tool t = tool('C');
        const QString dest = folder("soon gone");
        t.destField->setText(dest);
        t.watchTick();
        QVERIFY(t.openButton->isEnabled());
        QVERIFY(QDir(dest).removeRecursively());
        t.openButton->push();
        QCOMPARE(dialogs().messages, QStringList{"The selected destination folder does not exist"});
        // "Drop" before the next tick, then "Open": the field names nothing now.
        dialogs().clear();
        QVERIFY(QDir().mkpath(dest));
        t.watchTick();
        // "Drop" empties the field without a tick, so "Open" stays enabled; pushed, it finds no
        // path at all and reports it as invalid.
        t.dropButton->push();
        QVERIFY(t.openButton->isEnabled());
        t.openButton->push();
        QCOMPARE(dialogs().messages, QStringList{"The path to the selected destination is invalid"});
    }

    // ---- "Drop" and the watch timer.

    void dropForgetsThePathOnly_data() { addLetters(); }
    void dropForgetsThePathOnly()
    {
        QFETCH(QChar, letter);
        const Tool t = tool(letter);
        const QString chosen = folder("chosen");
        dialogs().folderAnswers.push_back(chosen);
        t.radios[2]->setChecked(true);
        t.setButton->push();
        // makeReady puts the tool back on radios[1]. Checking "Else" again and ticking makes
        // readiness be judged with the chosen folder as the destination.
        makeReady(letter);   // back on "Same as file"
        t.radios[2]->setChecked(true);
        t.tick();
        QVERIFY(t.ready());

        t.watchTick();
        QVERIFY(t.openButton->isEnabled() && t.dropButton->isEnabled());
        // "Drop" clears only the field. The tooltip and the saved item still hold the chosen
        // folder, the radio stays on "Else" and no message is shown. The next watch tick disables
        // both buttons.
        t.dropButton->push();
        QCOMPARE(t.destField->text(), QString());
        QCOMPARE(t.destField->toolTip(), chosen);
        QCOMPARE(*t.saveItem, chosen);
        QVERIFY(t.radios[2]->isChecked());
        QVERIFY(dialogs().messages.isEmpty());
        t.watchTick();
        QVERIFY(!t.openButton->isEnabled() && !t.dropButton->isEnabled());
        // With "Else" the tool stops taking files until a folder is set again.
        t.tick();
        QVERIFY(!t.ready());
    }

    // The buttons are enabled exactly when the field names an existing absolute path, a folder or
    // a file, whatever radio is chosen. Empty, blank, relative or missing paths disable them.
    void theWatchTimerFollowsTheField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("destination");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << 1 << false;
        QTest::newRow("blanks") << "  " << 2 << false;
        QTest::newRow("relative") << "relative" << 2 << false;
        QTest::newRow("missing") << "missing" << 2 << false;
        QTest::newRow("folder, else") << "folder" << 2 << true;
        QTest::newRow("folder, desktop") << "folder" << 0 << true;
        QTest::newRow("folder, same as file") << "folder" << 1 << true;
        QTest::newRow("a file") << "file" << 2 << true;
    }
    void theWatchTimerFollowsTheField()
    {
        QFETCH(QString, field);
        QFETCH(int, destination);
        QFETCH(bool, enabled);
        for (QChar letter : kLetters) {
            const Tool t = tool(letter);
            // The radio index here is the "destination" column: 0, 1 or 2 picks radios[0..2].
            setDestination(letter, destination, field);
            // Whatever the buttons were, the tick writes both.
            t.openButton->setEnabled(!enabled);
            t.dropButton->setEnabled(!enabled);
            t.watchTick();
            // The failure text names the button of the tool that failed.
            QVERIFY2(t.openButton->isEnabled() == enabled, qPrintable(t.name("OpenButton")));
            QVERIFY2(t.dropButton->isEnabled() == enabled, qPrintable(t.name("DropButton")));
        }
    }

    // With the field untouched, the tick follows the disk alone: removing the folder disables both
    // buttons, and recreating the same path enables them again.
    void theWatchTimerSeesChangesOnDisk()
    {
        const Tool t = tool('J');
        const QString dest = folder("watched");
        t.destField->setText(dest);
        t.watchTick();
        QVERIFY(t.openButton->isEnabled());
        QVERIFY(QDir(dest).removeRecursively());
        t.watchTick();
        QVERIFY(!t.openButton->isEnabled() && !t.dropButton->isEnabled());
        QVERIFY(QDir().mkpath(dest));
        t.watchTick();
        QVERIFY(t.openButton->isEnabled() && t.dropButton->isEnabled());
    }
};

TESSARIN_TEST_MAIN(TestPanelsDestinations)
#include "test_panels_destinations.moc"

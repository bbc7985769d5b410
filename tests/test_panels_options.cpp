// The option fields' own handlers: the JPEG quality menu follows the format menu, the
// size fields take at most four digits, the angle field three and starts again at 0
// outside 0..360.
#include "support/PanelsFixture.h"
#include "support/PanelsSetup.h"

#include "tools/panels/OptionRules.h"

using namespace testsupport;
using namespace panelstest;

// Drives the panels' option fields through simulated typing and menu choices, and checks what each
// field's own handler leaves in the field. init starts the panels before every test function and
// cleanup stops them, so each test works on a fresh window held in main. The table-driven tests
// pair a _data function holding typed and shown columns with a body that types into the named
// field and compares its text. The last test calls the OptionRules text rules directly, without
// any widget.
class TestPanelsOptions : public QObject {
    Q_OBJECT
private:
    // Set by init from startPanels and reset to nullptr by cleanup, so it is only valid inside a
    // test function.
    Window1* main = nullptr;

    // The user clicks into the field, empties it and types.
    static void type(QLineEdit* field, const QString& keys)
    {
        // Moving the cursor is what attaches a field's validator (codeWritesSizesAsStored shows
        // none before it), so the keys typed afterwards pass through it.
        field->setCursorPosition(0);
        field->selectAll();
        // Delete on the full selection empties the field through the keyboard, so the handlers see
        // a user edit rather than a setText call.
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, keys);
    }

private slots:
    void init() { main = startPanels(); }
    void cleanup()
    {
        stopPanels();
        main = nullptr;
    }

    void qualityFollowsTheFormat()
    {
        QVERIFY(!main->PopupMenuA2->isEnabled());
        // Format 3 enables the quality menu; format 6 and format 0 disable it again.
        choose("PopupMenuA1", 3);
        QVERIFY(main->PopupMenuA2->isEnabled());
        choose("PopupMenuA2", 4);
        choose("PopupMenuA1", 6);
        // Disabling keeps the quality choice: index 4 survives the switch to 6 and is still
        // selected when 3 is chosen again.
        QVERIFY(!main->PopupMenuA2->isEnabled());
        QCOMPARE(main->PopupMenuA2->currentIndex(), 4);
        choose("PopupMenuA1", 3);
        QVERIFY(main->PopupMenuA2->isEnabled());
        QCOMPARE(main->PopupMenuA2->currentIndex(), 4);
        choose("PopupMenuA1", 0);
        QVERIFY(!main->PopupMenuA2->isEnabled());
        // No mark is touched here: that is the readiness check's business.
        QVERIFY(!main->ValidCanvasA2->isHidden());
    }

    void sizeFieldsTakeFourDigits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Each of the four size fields gets the same three rows, and addRow puts the field name
        // into the row name so a failure says which field it was.
        for (const char* f : {"SizeFieldB1", "SizeFieldB2", "SizeFieldE1", "SizeFieldE2"}) {
            QTest::addRow("%s digits", f) << f << "640" << "640";
            // The fifth key is refused rather than replacing a digit, so 12345 shows as 1234.
            QTest::addRow("%s five digits", f) << f << "12345" << "1234";
            // Every sign, letter, dot and blank is dropped key by key, leaving only 1234 from
            // -1a2.b3 4.
            QTest::addRow("%s letters and signs", f) << f << "-1a2.b3 4" << "1234";
        }
    }
    void sizeFieldsTakeFourDigits()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // control looks the field up by the object name taken from the table row.
        auto* f = control<QLineEdit>(field);
        type(f, typed);
        QCOMPARE(f->text(), shown);
    }

    void codeWritesSizesAsStored()
    {
        // Before the user is in the field, a loaded setting shows as it was stored.
        main->SizeFieldB1->blockSignals(true);
        // With signals blocked the field's handlers never see 12px, so the text stays as stored.
        main->SizeFieldB1->setText("12px");
        main->SizeFieldB1->blockSignals(false);
        QCOMPARE(main->SizeFieldB1->text(), QString("12px"));
        // No validator yet; one appears once the cursor moves, and the existing 12px is still left
        // as it is, because a QLineEdit validator only judges later edits.
        QVERIFY(!main->SizeFieldB1->validator());
        main->SizeFieldB1->setCursorPosition(1);
        QVERIFY(main->SizeFieldB1->validator());
        QCOMPARE(main->SizeFieldB1->text(), QString("12px"));
    }

    void theAngleStartsAgainOutsideItsRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("90") << "90" << "90";
        QTest::newRow("360 stays") << "360" << "360";
        // 361 and 400 lie past 360, so the handler replaces them with 0, while 360 itself is kept.
        QTest::newRow("361") << "361" << "0";
        QTest::newRow("400") << "400" << "0";
        // A fourth digit is refused (1234 shows as 123), and non-digits are dropped, so -9x0
        // becomes 90.
        QTest::newRow("four digits") << "1234" << "123";
        QTest::newRow("sign and letters") << "-9x0" << "90";
    }
    void theAngleStartsAgainOutsideItsRange()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        type(main->RotateFieldC1, typed);
        QCOMPARE(main->RotateFieldC1->text(), shown);
    }

    void aLoadedNegativeAngleBecomesZero()
    {
        main->RotateFieldC1->blockSignals(true);
        main->RotateFieldC1->setText("-90");
        main->RotateFieldC1->blockSignals(false);
        // Moving the cursor into the field runs its handler over the loaded text, and a negative
        // value such as -90 or -0.5 becomes 0.
        main->RotateFieldC1->setCursorPosition(1);
        QCOMPARE(main->RotateFieldC1->text(), QString("0"));

        main->RotateFieldC1->blockSignals(true);
        main->RotateFieldC1->setText("-0.5");
        main->RotateFieldC1->blockSignals(false);
        main->RotateFieldC1->setCursorPosition(1);
        QCOMPARE(main->RotateFieldC1->text(), QString("0"));

        // Emptied by the user, it stays empty (and the check marks it).
        type(main->RotateFieldC1, QString());
        QCOMPARE(main->RotateFieldC1->text(), QString());
        // One tick of tool C's check with the empty angle puts mark 5 among its marks.
        tool('C').tick();
        QVERIFY(shownMarks('C').contains('5'));
    }

    // ---- The rules behind the checks, also used by the exports.

    void sizeAndAngleRules()
    {
        // isSizeText takes one to four ASCII digits that are not all zeros, so 0001 passes while
        // 0, 0000, 10000, signs, blanks, exponents and hex fail.
        QVERIFY(OptionRules::isSizeText("1"));
        QVERIFY(OptionRules::isSizeText("9999"));
        QVERIFY(OptionRules::isSizeText("0001"));
        for (const char* bad : {"", "0", "00", "0000", "10000", "1 ", "+1", "-1", "1e3", "0x10"})
            QVERIFY2(!OptionRules::isSizeText(bad), bad);
        // isAngleText takes one to three digits below 360, and zeros alone are allowed: 000
        // passes, 0000 fails on length and 360 on value.
        QVERIFY(OptionRules::isAngleText("0"));
        QVERIFY(OptionRules::isAngleText("000"));
        QVERIFY(OptionRules::isAngleText("359"));
        for (const char* bad : {"", "360", "999", "0000", "-1", "1.0", " 1"})
            QVERIFY2(!OptionRules::isAngleText(bad), bad);
        // leadingNumber skips leading blanks and reads the number at the start, 42 from "  42px";
        // text that does not start with a number gives 0.
        QCOMPARE(OptionRules::leadingNumber("  42px"), 42.0);
        QCOMPARE(OptionRules::leadingNumber("px42"), 0.0);
    }
};

// The moc include below supplies the Q_OBJECT code, since the class is defined in a .cpp file.
TESSARIN_TEST_MAIN(TestPanelsOptions)
#include "test_panels_options.moc"

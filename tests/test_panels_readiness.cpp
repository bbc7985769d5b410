// The tools' readiness checks: every rule of every tool, the warning marks, the ready
// light with its help tag, the "Ready" label, the ready flag and the drop area's state.
#include "support/PanelsFixture.h"
#include "support/PanelsSetup.h"

#include "app/Resources.h"

#include <QFile>

using namespace testsupport;
using namespace panelstest;

// Checks each tool's readiness check one tick at a time: after the menus, fields and destination
// radios are set, a single tick must leave the right warning marks, the ready field reading 1 or
// 0, the canvas enabled or not, the "Ready" label, and the light's backdrop and tool tip. Tools
// are reached by letter through tool(letter). Most tests are table-driven: a _data function adds
// tool-specific columns and then the common ones, and the body sets its own inputs, applies the
// suffix and destination with applyCommon, and judges the outcome with checkCommon. init gives
// each test function a fresh window and cleanup stops it, so no setting carries over between
// tests. Marks are compared as the string shownMarks returns, such as "1 2 4".
class TestPanelsReadiness : public QObject {
    Q_OBJECT
private:
    // Set by init and reset to nullptr by cleanup, so it is only valid inside a test function.
    Window1* main = nullptr;

    // The outcome of one tick of a tool's check, compared with a table row.
    void expectTick(QChar letter, bool ready, const QString& marks)
    {
        // Exactly one tick, then the marks string and the ready field are compared; nothing else
        // is ticked between the table's settings and this call.
        tool(letter).tick();
        QCOMPARE(shownMarks(letter), marks);
        QCOMPARE(tool(letter).readyField->text(), ready ? QString("1") : QString("0"));
    }

    // The columns every suffix tool shares.
    static void addCommonColumns()
    {
        // Rows stream their values by position, so any tool-specific columns added before this
        // call come first in every row as well, as in format_data.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("destination");   // 0 Desktop, 1 Same as file, 2 Else
        QTest::addColumn<QString>("field");     // "", folder, missing, relative, file
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("marks");
    }
    // QFETCH reads the current row, so this only works inside a test function whose _data added
    // the common columns. A null suffixField skips the suffix, as sqr512 passes for a tool without
    // one.
    void applyCommon(QChar letter, const char* suffixField)
    {
        QFETCH(QString, suffix);
        QFETCH(int, destination);
        QFETCH(QString, field);
        // The suffix is written before the destination, and neither step ticks; the single tick
        // comes from checkCommon.
        if (suffixField)
            setText(suffixField, suffix);
        setDestination(letter, destination, field);
    }
    void checkCommon(QChar letter)
    {
        QFETCH(bool, ready);
        QFETCH(QString, marks);
        expectTick(letter, ready, marks);
    }

    // Rows about the suffix and the destination, alike for Format, Resize, Flip/Rotate,
    // Mask and Crop; `s` and `d` are the numbers of the tool's suffix and destination marks.
    static void addSuffixAndDestinationRows(const QString& s, const QString& d)
    {
        // Concatenated around QChar(0) so the NUL sits inside the string, between a and b.
        const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        QTest::newRow("same as file, suffix") << "_x" << 1 << "" << true << "";
        // With Same as file a suffix is required and blanks alone count as none, so mark s shows;
        // a suffix with blanks around _x still passes.
        QTest::newRow("same as file, no suffix") << "" << 1 << "" << false << s;
        QTest::newRow("same as file, blanks only") << "   " << 1 << "" << false << s;
        QTest::newRow("same as file, blank inside") << " _x " << 1 << "" << true << "";
        // On the desktop an empty suffix is fine, but a slash, a path going up a folder or a NUL
        // still raises mark s; colon, backslash and apostrophe pass.
        QTest::newRow("desktop, no suffix") << "" << 0 << "" << true << "";
        QTest::newRow("desktop, slash") << "a/b" << 0 << "" << false << s;
        QTest::newRow("same as file, slash alone") << "/" << 1 << "" << false << s;
        QTest::newRow("desktop, up a folder") << "/../x" << 0 << "" << false << s;
        QTest::newRow("desktop, nul") << nul << 0 << "" << false << s;
        QTest::newRow("desktop, colon and backslash") << ":\\'" << 0 << "" << true << "";
        // Else needs the field to name an existing absolute location (a file there passes too),
        // while with the desktop the field is not judged at all.
        QTest::newRow("else, empty field") << "" << 2 << "" << false << d;
        QTest::newRow("else, folder") << "" << 2 << "folder" << true << "";
        QTest::newRow("else, missing folder") << "" << 2 << "missing" << false << d;
        QTest::newRow("else, relative path") << "" << 2 << "relative" << false << d;
        QTest::newRow("else, a file exists there") << "" << 2 << "file" << true << "";
        QTest::newRow("desktop, field names a missing folder") << "" << 0 << "missing" << true << "";
        // Both marks join with one space, so with "3" and "4" this row expects "3 4".
        QTest::newRow("else, slash in suffix too") << "a/" << 2 << "" << false << s + ' ' + d;
    }

private slots:
    void init() { main = startPanels(); }
    void cleanup()
    {
        stopPanels();
        main = nullptr;
    }

    // ---- The shared display.

    void theFirstTickJudgesTheLayoutValues()
    {
        // Before any tick the flag is empty and every mark stands.
        Window1::destroyForTesting();
        // Destroying and rebuilding the singleton gives a window that has never ticked, so its
        // layout values are seen before any check has run.
        Window1& fresh = Window1::instance();
        QCOMPARE(fresh.ReadyFieldA1->text(), QString());
        QCOMPARE(shownMarks('A'), QString("1 2 3 4"));
        QCOMPARE(shownMarks('E'), QString("1 2 3 4 5 6"));

        // After a first tick each tool keeps only the marks its layout values fail; A drops its
        // quality mark 2 because format 0 does not ask for a quality, and no tool shows mark 4,
        // since the layout's destination passes.
        const std::pair<char, const char*> expected[] = {
            {'A', "1 3"}, {'B', "1 2 3"}, {'C', "1 2 3"}, {'D', "3"}, {'F', "3"},
            {'G', "3"},   {'H', "3"},     {'K', "3"},     {'J', "3"}, {'E', "1 2 3 5 6"},
        };
        for (const auto& [letter, marks] : expected) {
            // Tool is held by value, but its widget members are pointers, so t reads and ticks the
            // live window.
            const Tool t = tool(letter);
            t.tick();
            QCOMPARE(shownMarks(letter), QString(marks));
            QCOMPARE(t.readyField->text(), QString("0"));
            QVERIFY(!t.canvas->isEnabled());
            QVERIFY(t.readyText->isHidden());
            QCOMPARE(t.readyLight->backdrop(), Resources::LRed());
            QCOMPARE(t.readyLight->toolTip(), QString("Not ready"));
        }
    }

    void theReadyStateShowsEverywhere_data()
    {
        QTest::addColumn<QChar>("letter");
        // One row per letter in kLetters, named by that letter.
        for (QChar l : kLetters)
            QTest::newRow(QByteArray(1, l.toLatin1())) << l;
    }
    void theReadyStateShowsEverywhere()
    {
        QFETCH(QChar, letter);
        const Tool t = tool(letter);
        // Both light images must exist, so the backdrop comparisons below cannot pass by comparing
        // two null images.
        QVERIFY(Resources::LGreen() && Resources::LRed());
        makeReady(letter);
        QVERIFY(t.canvas->isEnabled());
        QVERIFY(!t.readyText->isHidden());
        QCOMPARE(t.readyText->text(), QString("Ready"));
        QCOMPARE(t.readyField->text(), QString("1"));
        QCOMPARE(t.readyLight->backdrop(), Resources::LGreen());
        QCOMPARE(t.readyLight->toolTip(), QString("Ready"));
        QCOMPARE(shownMarks(letter), QString());

        // "Else" with no folder: everything turns back, with the destination's mark.
        t.radios[2]->setChecked(true);
        t.tick();
        QVERIFY(!t.canvas->isEnabled());
        QVERIFY(t.readyText->isHidden());
        QCOMPARE(t.readyField->text(), QString("0"));
        QCOMPARE(t.readyLight->backdrop(), Resources::LRed());
        QCOMPARE(t.readyLight->toolTip(), QString("Not ready"));
        QCOMPARE(shownMarks(letter), QString("4"));
    }

    void everyTickRewritesWhatOthersSet()
    {
        const Tool t = tool('A');
        makeReady('A');
        // The ready field, the canvas, mark A1 and the tool tip are each overwritten by hand, and
        // one tick restores them all, so the check rewrites every output on each tick, not only
        // when its verdict changes.
        t.readyField->setText("0");
        t.canvas->setEnabled(false);
        main->ValidCanvasA1->show();
        t.readyLight->setToolTip(QString());
        t.tick();
        QVERIFY(t.ready());
        QVERIFY(t.canvas->isEnabled());
        QCOMPARE(shownMarks('A'), QString());
        QCOMPARE(t.readyLight->toolTip(), QString("Ready"));
    }

    void aToolOutOfSightKeepsItsStateUpToDate()
    {
        // Both pages stay parked: no "Start" was pushed.
        QVERIFY(!main->pageShown());
        // With neither page on screen, ticks still judge the tool: emptying SizeFieldE2 shows mark
        // 6 alone.
        makeReady('E');
        QVERIFY(tool('E').ready());
        setText("SizeFieldE2", "");
        tool('E').tick();
        QCOMPARE(shownMarks('E'), QString("6"));
    }

    void aDeletedElseFolderTurnsTheToolNotReadyAndBack()
    {
        makeReady('B');
        // folder gives the path used as the Else field; each tick judges the disk afresh, so
        // removing and recreating the folder flips readiness both ways.
        const QString dest = folder("else");
        tool('B').radios[2]->setChecked(true);
        tool('B').destField->setText(dest);
        expectTick('B', true, "");
        QVERIFY(QDir(dest).removeRecursively());
        expectTick('B', false, "4");
        QVERIFY(QDir().mkpath(dest));
        expectTick('B', true, "");
        // Back to "Same as file" with the field as it was.
        tool('B').radios[1]->setChecked(true);
        QVERIFY(QDir(dest).removeRecursively());
        expectTick('B', true, "");
        QCOMPARE(tool('B').destField->text(), dest);
    }

    // ---- Format: format menu, JPEG quality, suffix, destination.

    void format_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("quality");
        addCommonColumns();
        // Quality (mark 2) is only asked for with format 3: formats 4 and 6 pass with quality 0,
        // and a chosen quality does not rescue format 0, which still raises mark 1.
        QTest::newRow("layout values") << 0 << 0 << "" << 1 << "" << false << "1 3";
        QTest::newRow("PNG") << 6 << 0 << "_x" << 1 << "" << true << "";
        QTest::newRow("JPEG without quality") << 3 << 0 << "_x" << 1 << "" << false << "2";
        QTest::newRow("JPEG with quality") << 3 << 2 << "_x" << 1 << "" << true << "";
        QTest::newRow("PNG, quality left unchosen") << 6 << 0 << "_x" << 1 << "" << true << "";
        QTest::newRow("no format, quality chosen") << 0 << 4 << "_x" << 1 << "" << false << "1";
        QTest::newRow("JPEG2 is not JPEG") << 4 << 0 << "_x" << 1 << "" << true << "";
        // Format 3 with quality 0 raises 2, the slash suffix 3, and Else with a missing folder 4.
        QTest::newRow("everything wrong") << 3 << 0 << "/" << 2 << "missing" << false << "2 3 4";
        QTest::newRow("TIFF, desktop, no suffix") << 10 << 0 << "" << 0 << "" << true << "";
    }
    void format()
    {
        QFETCH(int, format);
        QFETCH(int, quality);
        choose("PopupMenuA1", format);
        choose("PopupMenuA2", quality);
        applyCommon('A', "SurfixFieldA1");
        checkCommon('A');
    }

    void formatSuffixAndDestination_data()
    {
        addCommonColumns();
        addSuffixAndDestinationRows("3", "4");
    }
    void formatSuffixAndDestination()
    {
        // Format 6 is fixed so that only the suffix and destination can fail, with 3 and 4 as this
        // tool's marks.
        choose("PopupMenuA1", 6);
        applyCommon('A', "SurfixFieldA1");
        checkCommon('A');
    }

    // ---- Resize: format, both sizes under one mark, suffix, destination.

    void resize_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        addCommonColumns();
        // Width and height share mark 2: either one empty, all zeros, longer than four digits, or
        // holding anything but ASCII digits fails; leading zeros before a non-zero value pass.
        QTest::newRow("layout values") << 0 << "" << "" << "" << 1 << "" << false << "1 2 3";
        QTest::newRow("ready") << 6 << "800" << "600" << "_x" << 1 << "" << true << "";
        QTest::newRow("width empty") << 6 << "" << "600" << "_x" << 1 << "" << false << "2";
        QTest::newRow("height empty") << 6 << "800" << "" << "_x" << 1 << "" << false << "2";
        QTest::newRow("width 0") << 6 << "0" << "600" << "_x" << 1 << "" << false << "2";
        QTest::newRow("height 0") << 6 << "800" << "0" << "_x" << 1 << "" << false << "2";
        QTest::newRow("00") << 6 << "00" << "600" << "_x" << 1 << "" << false << "2";
        QTest::newRow("0000") << 6 << "800" << "0000" << "_x" << 1 << "" << false << "2";
        QTest::newRow("one digit") << 6 << "1" << "1" << "_x" << 1 << "" << true << "";
        QTest::newRow("four digits") << 6 << "9999" << "9999" << "_x" << 1 << "" << true << "";
        QTest::newRow("leading zeros") << 6 << "0012" << "012" << "_x" << 1 << "" << true << "";
        QTest::newRow("five digits") << 6 << "10000" << "600" << "_x" << 1 << "" << false << "2";
        QTest::newRow("letters after digits") << 6 << "12px" << "600" << "_x" << 1 << "" << false << "2";
        QTest::newRow("sign") << 6 << "+12" << "600" << "_x" << 1 << "" << false << "2";
        QTest::newRow("negative") << 6 << "800" << "-6" << "_x" << 1 << "" << false << "2";
        QTest::newRow("blank in front") << 6 << " 80" << "600" << "_x" << 1 << "" << false << "2";
        QTest::newRow("fraction") << 6 << "8.5" << "600" << "_x" << 1 << "" << false << "2";
        // Arabic-Indic digits count as digits in Unicode, yet they fail, so only 0 to 9 are taken.
        QTest::newRow("arabic-indic digits") << 6 << QString::fromUtf8("\u0661\u0662") << "600" << "_x" << 1 << ""
                                            << false << "2";
        // The empty suffix raises no mark 3 here because the destination is Else, not Same as
        // file; only format 0, width 0 and the empty Else field are marked.
        QTest::newRow("all wrong") << 0 << "0" << "" << "" << 2 << "" << false << "1 2 4";
    }
    void resize()
    {
        QFETCH(int, format);
        QFETCH(QString, width);
        QFETCH(QString, height);
        choose("PopupMenuB1", format);
        setText("SizeFieldB1", width);
        setText("SizeFieldB2", height);
        applyCommon('B', "SurfixFieldB1");
        checkCommon('B');
    }

    void resizeSuffixAndDestination_data()
    {
        addCommonColumns();
        addSuffixAndDestinationRows("3", "4");
    }
    void resizeSuffixAndDestination()
    {
        // Format 1 and sizes of 8 pass, so only the shared suffix and destination rows decide the
        // outcome.
        choose("PopupMenuB1", 1);
        setText("SizeFieldB1", "8");
        setText("SizeFieldB2", "8");
        applyCommon('B', "SurfixFieldB1");
        checkCommon('B');
    }

    // ---- Flip/Rotate: format, flip, suffix, destination, angle.

    void flipRotate_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("flip");
        QTest::addColumn<QString>("angle");
        addCommonColumns();
        QTest::newRow("layout values") << 0 << 0 << "0" << "" << 1 << "" << false << "1 2 3";
        // Flip index 1 counts as a choice; only index 0 raises mark 2.
        QTest::newRow("no flipping is a choice") << 6 << 1 << "0" << "_x" << 1 << "" << true << "";
        QTest::newRow("flip both ways") << 6 << 4 << "90" << "_x" << 1 << "" << true << "";
        QTest::newRow("flip unchosen") << 6 << 0 << "90" << "_x" << 1 << "" << false << "2";
        QTest::newRow("angle empty") << 6 << 1 << "" << "_x" << 1 << "" << false << "5";
        QTest::newRow("angle 359") << 6 << 1 << "359" << "_x" << 1 << "" << true << "";
        // The check rejects 360 and four-digit angles, although the field's handler keeps 360 when
        // it is typed.
        QTest::newRow("angle 360") << 6 << 1 << "360" << "_x" << 1 << "" << false << "5";
        QTest::newRow("angle 00") << 6 << 1 << "00" << "_x" << 1 << "" << true << "";
        QTest::newRow("angle four digits") << 6 << 1 << "0090" << "_x" << 1 << "" << false << "5";
        QTest::newRow("angle negative") << 6 << 1 << "-90" << "_x" << 1 << "" << false << "5";
        QTest::newRow("angle with letters") << 6 << 1 << "90d" << "_x" << 1 << "" << false << "5";
        QTest::newRow("angle fraction") << 6 << 1 << "4.5" << "_x" << 1 << "" << false << "5";
        QTest::newRow("angle blank") << 6 << 1 << " 9" << "_x" << 1 << "" << false << "5";
        // 400 raises mark 5 because the table's angle is written back below, past the handler that
        // would have reset it to 0.
        QTest::newRow("all wrong") << 0 << 0 << "400" << "" << 2 << "missing" << false << "1 2 4 5";
    }
    void flipRotate()
    {
        QFETCH(int, format);
        QFETCH(int, flip);
        QFETCH(QString, angle);
        choose("PopupMenuC1", format);
        choose("PopupMenuC2", flip);
        setText("RotateFieldC1", angle);
        applyCommon('C', "SurfixFieldC1");
        // The field's own handler may have corrected it; the check judges what it reads.
        if (main->RotateFieldC1->text() != angle) {
            // Signals are blocked so the table value reaches the check without the handler
            // rewriting it again.
            main->RotateFieldC1->blockSignals(true);
            main->RotateFieldC1->setText(angle);
            main->RotateFieldC1->blockSignals(false);
        }
        checkCommon('C');
    }

    void flipRotateSuffixAndDestination_data()
    {
        addCommonColumns();
        addSuffixAndDestinationRows("3", "4");
    }
    void flipRotateSuffixAndDestination()
    {
        choose("PopupMenuC1", 1);
        // Format 1, flip 2 and angle 180 all pass, leaving only the suffix and destination to
        // judge.
        choose("PopupMenuC2", 2);
        setText("RotateFieldC1", "180");
        applyCommon('C', "SurfixFieldC1");
        checkCommon('C');
    }

    // ---- Mask: suffix and destination only.

    void mask_data()
    {
        addCommonColumns();
        addSuffixAndDestinationRows("3", "4");
        // On the desktop this tool takes even *, ?, < and >; only the shared rows' slash, going up
        // a folder and NUL fail.
        QTest::newRow("desktop, any suffix") << "*?<>" << 0 << "" << true << "";
    }
    void mask()
    {
        applyCommon('D', "SurfixFieldD1");
        checkCommon('D');
    }

    // ---- Sqr512: format and destination; no suffix.

    void sqr512_data()
    {
        QTest::addColumn<int>("format");
        addCommonColumns();
        // No suffix column is written, so only format (mark 3) and destination (mark 4) are
        // judged, and Same as file passes with no suffix at all.
        QTest::newRow("layout values") << 0 << "" << 1 << "" << false << "3";
        QTest::newRow("same as file needs no suffix") << 6 << "" << 1 << "" << true << "";
        QTest::newRow("desktop") << 1 << "" << 0 << "" << true << "";
        QTest::newRow("else, folder") << 10 << "" << 2 << "folder" << true << "";
        QTest::newRow("else, empty field") << 10 << "" << 2 << "" << false << "4";
        QTest::newRow("else, missing") << 10 << "" << 2 << "missing" << false << "4";
        QTest::newRow("else, relative") << 10 << "" << 2 << "relative" << false << "4";
        QTest::newRow("both wrong") << 0 << "" << 2 << "" << false << "3 4";
    }
    void sqr512()
    {
        QFETCH(int, format);
        choose("PopupMenuF1", format);
        // nullptr skips the suffix field, since this tool has none.
        applyCommon('F', nullptr);
        checkCommon('F');
    }

    // ---- Crop: suffix, destination, format, corner, depth, sizes.

    void crop_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("corner");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        addCommonColumns();
        // Crop's marks run format 1, corner 2, suffix 3, destination 4, depth 5 and both sizes 6.
        QTest::newRow("layout values") << 0 << 0 << 0 << "" << "" << "" << 1 << "" << false << "1 2 3 5 6";
        QTest::newRow("ready") << 3 << 4 << 2 << "64" << "48" << "_c" << 1 << "" << true << "";
        QTest::newRow("format unchosen") << 0 << 4 << 2 << "64" << "48" << "_c" << 1 << "" << false << "1";
        QTest::newRow("corner unchosen") << 3 << 0 << 2 << "64" << "48" << "_c" << 1 << "" << false << "2";
        QTest::newRow("depth unchosen") << 3 << 4 << 0 << "64" << "48" << "_c" << 1 << "" << false << "5";
        QTest::newRow("width 00") << 3 << 4 << 2 << "00" << "48" << "_c" << 1 << "" << false << "6";
        QTest::newRow("height empty") << 3 << 4 << 2 << "64" << "" << "_c" << 1 << "" << false << "6";
        QTest::newRow("height too long") << 3 << 4 << 2 << "64" << "12345" << "_c" << 1 << "" << false << "6";
        // A single blank counts as no suffix with Same as file.
        QTest::newRow("blank suffix") << 3 << 4 << 2 << "64" << "48" << " " << 1 << "" << false << "3";
        QTest::newRow("else, missing") << 3 << 4 << 2 << "64" << "48" << "" << 2 << "missing" << false << "4";
        // Height "x" and suffix "a/b" complete all six marks together with the other wrong values.
        QTest::newRow("all wrong") << 0 << 0 << 0 << "0" << "x" << "a/b" << 2 << "" << false << "1 2 3 4 5 6";
    }
    void crop()
    {
        QFETCH(int, format);
        QFETCH(int, corner);
        QFETCH(int, depth);
        QFETCH(QString, width);
        QFETCH(QString, height);
        choose("PopupMenuE1", format);
        choose("PopupMenuE2", corner);
        choose("PopupMenuE3", depth);
        setText("SizeFieldE1", width);
        setText("SizeFieldE2", height);
        applyCommon('E', "SurfixFieldE1");
        checkCommon('E');
    }

    // ---- The name tools: Icon128, Icon512, FavIcon and xTiff judge their name alike.

    void nameTools_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("marks");
        // For every name tool, the name raises mark 3 and the destination mark 4.
        QTest::newRow("empty") << "" << 1 << "" << false << "3";
        QTest::newRow("two letters") << "ab" << 1 << "" << false << "3";
        QTest::newRow("three letters") << "abc" << 1 << "" << true << "";
        QTest::newRow("three letters, desktop") << "abc" << 0 << "" << true << "";
        // Names under 100 characters pass: 99 passes and 100 fails, counted in characters, so 99
        // accented letters pass as well.
        QTest::newRow("99 characters") << QString(99, 'n') << 1 << "" << true << "";
        QTest::newRow("100 characters") << QString(100, 'n') << 1 << "" << false << "3";
        QTest::newRow("99 accented letters") << QString(99, QChar(0x00E9)) << 1 << "" << true << "";
        QTest::newRow("100 accented letters") << QString(100, QChar(0x00E9)) << 1 << "" << false << "3";
        // A letter outside the basic plane is one character, though two UTF-16 units.
        QString wide;
        // Fifty such letters make 100 UTF-16 units yet still pass, so the length counts code
        // points, not QString::size.
        for (int i = 0; i < 50; ++i)
            wide += QString::fromUcs4(U"\U0001D400", 1);
        QTest::newRow("50 wide letters") << wide << 1 << "" << true << "";
        // A leading blank fails, while trailing and inner blanks pass.
        QTest::newRow("leading blank") << " abc" << 1 << "" << false << "3";
        QTest::newRow("trailing blank") << "abc " << 1 << "" << true << "";
        QTest::newRow("blank between words") << "my icon" << 1 << "" << true << "";
        QTest::newRow("three blanks") << "   " << 1 << "" << false << "3";
        QTest::newRow("colon, backslash, apostrophe") << "a:b\\c'd" << 1 << "" << true << "";
        const QString refused = QStringLiteral("*.\"&()+<>/|?");
        // Each refused character fails both at the start and at the end; the row names use
        // toLatin1 because every one of them is ASCII.
        for (QChar c : refused) {
            QTest::addRow("%c first", c.toLatin1()) << QString(c) + "abc" << 1 << "" << false << "3";
            QTest::addRow("%c last", c.toLatin1()) << "abc" + QString(c) << 1 << "" << false << "3";
        }
        // The dot already belongs to the refused set, so any name with an extension fails.
        QTest::newRow("its own extension") << "icon.icns" << 1 << "" << false << "3";
        QTest::newRow("up a folder") << "../abc" << 1 << "" << false << "3";
        QTest::newRow("nul") << QString("ab") + QChar(0) + "c" << 1 << "" << false << "3";
        QTest::newRow("else, empty field") << "abc" << 2 << "" << false << "4";
        QTest::newRow("else, folder") << "abc" << 2 << "folder" << true << "";
        QTest::newRow("else, missing folder") << "abc" << 2 << "missing" << false << "4";
        QTest::newRow("else, relative") << "abc" << 2 << "relative" << false << "4";
        QTest::newRow("both wrong") << "x" << 2 << "" << false << "3 4";
    }
    void nameTools()
    {
        QFETCH(QString, name);
        QFETCH(int, destination);
        QFETCH(QString, field);
        QFETCH(bool, ready);
        QFETCH(QString, marks);
        const std::pair<char, const char*> tools[] = {
            {'G', "IconFieldG1"}, {'H', "IconFieldH1"}, {'K', "IconFieldK1"}, {'J', "FolderFieldJ1"}};
        // The same row is applied to all four tools in turn, each with its own name field, and is
        // ticked once per tool.
        for (const auto& [letter, nameField] : tools) {
            setText(nameField, name);
            setDestination(letter, destination, field);
            tool(letter).tick();
            // QVERIFY2 carries the field name, so a failure tells which tool differed; the marks,
            // the ready flag and the canvas must all agree with the row.
            QVERIFY2(shownMarks(letter) == marks, nameField);
            QVERIFY2(tool(letter).ready() == ready, nameField);
            QVERIFY2(tool(letter).canvas->isEnabled() == ready, nameField);
        }
    }

    void favIconsCueTextIsNoName()
    {
        // The placeholder favicon is no text, so the empty field still fails with mark 3.
        QCOMPARE(main->IconFieldK1->placeholderText(), QString("favicon"));
        expectTick('K', false, "3");
    }
};

TESSARIN_TEST_MAIN(TestPanelsReadiness)
#include "test_panels_readiness.moc"

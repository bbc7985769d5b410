// "Preferences.txt": reading at start-up, writing, and the values' rules.
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/Module1.h"
#include "mainwindow/Placement.h"
#include "platform/Paths.h"
#include "preferences/PreferenceValues.h"
#include "preferences/WindowP.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScreen>

#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>

using namespace testsupport;
using Preferences::Lines;

namespace {

// Expected fallback export folder: the platform desktop path, cleaned so that it compares equal to
// the normalised path the preferences code returns (see the "trailing slash" row, where the folder
// comes back without its slash).
QString desktop()
{
    return QDir::cleanPath(platform::Paths::desktop());
}

// Available area of the primary screen; assumes a primary screen exists while the tests run.
QRect area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Where the main window (780 x 540) is centred on the available area.
QPoint centred()
{
    // Centres the 780 x 540 content size, not the taller frame, and truncates half pixels: for an
    // area of 0,22,1440,878 this gives 0+(1440-780)/2 = 330 and 22+(878-540)/2 = 191.
    const QRect a = area();
    return {int(a.left() + (a.width() - 780) / 2.0), int(a.top() + (a.height() - 540) / 2.0)};
}

// The data folder and the file must exist before startApplication runs, because start-up reads the
// preferences file once as it starts.
App* startWith(const QByteArray& preferences)
{
    QDir().mkpath(dataFolder());
    writeAll(preferencesFile(), preferences);
    return startApplication();
}

// mkpath also succeeds when the folder already exists, so data functions can call this again for
// the same name.
QString makeFolder(const QString& name)
{
    const QString path = home() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

// Lines is turned into a QStringList so that QCOMPARE can print both sides when they differ.
QStringList toList(const Lines& lines)
{
    return QStringList(lines.begin(), lines.end());
}

// Splitting on '\n' leaves one empty entry after the final line end, so a file of eight ended
// lines gives nine entries.
QStringList fileLines()
{
    return QString::fromUtf8(readAll(preferencesFile())).split(u'\n');
}

} // namespace

// Qt Test runs init before and cleanup after each test slot, and each _data slot before its test,
// so every test starts a fresh application from the files it writes itself.
class TestPreferences : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Recorded dialogs are cleared so that checks on messages see only what the current test
        // caused.
        dialogs().clear();
        // Drops config overrides such as the database/key one set in
        // preferencesThatWereNotReadAreNeverWritten, so they do not reach later tests.
        platform::Config::clearOverrides();
    }
    // Stops the application after each test, so the next startWith builds new window and app
    // instances.
    void cleanup() { stopApplication(); }

    // --- the reader's blocks of eight lines -------------------------------------------

    void readerTakesBlocksOfEightTrimmedLines_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("blocks");
        // Each row expects eight entries: the reader pads with empty strings, even when it reads
        // an empty file, and the blocks column counts how many times the callback fires.
        const QStringList none(8, QString());
        QTest::newRow("empty file") << QByteArray() << none << 0;
        QTest::newRow("two lines") << QByteArray("100\n200\n")
                                   << QStringList{"100", "200", "", "", "", "", "", ""} << 1;
        QTest::newRow("no final line end") << QByteArray("100\n200")
                                           << QStringList{"100", "200", "", "", "", "", "", ""} << 1;
        QTest::newRow("eight lines") << QByteArray("100\n200\n1\n/a/b\n0\n_x\n1\n0\n")
                                     << QStringList{"100", "200", "1", "/a/b", "0", "_x", "1", "0"} << 1;
        QTest::newRow("twelve lines: lines 9 to 12 win")
            << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n")
            << QStringList{"9", "10", "11", "12", "", "", "", ""} << 2;
        QTest::newRow("sixteen lines: the last block wins")
            << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n")
            << QStringList{"9", "10", "11", "12", "13", "14", "15", "16"} << 2;
        // Only spaces and tabs at the ends of a line are trimmed; the blank inside "/a b/c" stays.
        QTest::newRow("blanks around values") << QByteArray("  100 \n\t200\t\n 1\n  /a b/c  \n")
                                              << QStringList{"100", "200", "1", "/a b/c", "", "", "", ""} << 1;
        // The CR before each LF is dropped along with the other trailing whitespace.
        QTest::newRow("CR LF line ends") << QByteArray("100\r\n200\r\n1\r\n")
                                         << QStringList{"100", "200", "1", "", "", "", "", ""} << 1;
        // Blank lines keep their places, so a value always stays at its own line number.
        QTest::newRow("blank lines inside") << QByteArray("\n\n1\n")
                                            << QStringList{"", "", "1", "", "", "", "", ""} << 1;
        // The same bytes are decoded as UTF-8 on both sides, so the reader must decode the file as
        // UTF-8.
        QTest::newRow("UTF-8 text") << QByteArray("1\n2\n0\n/tmp/\xc3\xa9t\xc3\xa9\n")
                                    << QStringList{"1", "2", "0", QString::fromUtf8("/tmp/\xc3\xa9t\xc3\xa9"), "", "",
                                                   "", ""}
                                    << 1;
    }
    void readerTakesBlocksOfEightTrimmedLines()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, expected);
        QFETCH(int, blocks);
        // The reader is tried on its own file in home, so the app's own preferences file is not
        // touched.
        const QString path = home() + "/reader.txt";
        writeAll(path, contents);
        int yields = 0;
        // The callback runs once per block of up to eight lines: 0 for an empty file, 1 for one to
        // eight lines, 2 for nine to sixteen.
        const auto lines = Preferences::readLines(path, [&] { ++yields; });
        // An empty but existing file still gives a value, only with eight empty entries.
        QVERIFY(lines);
        QCOMPARE(toList(*lines), expected);
        QCOMPARE(yields, blocks);
    }

    void readerOfAMissingFileReadsNothing()
    {
        // A file that cannot be read gives an empty optional, which differs from an empty file.
        QVERIFY(!Preferences::readLines(home() + "/no such file.txt"));
    }

    // The rows expect a decimal prefix like strtod's, but "inf" counts as text. A leading zero is
    // not octal, an exponent counts, and a comma ends the number. Text with no number, and the
    // empty string, read as 0.
    void leadingNumberIsLenient_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("digits") << "100" << 100.0;
        QTest::newRow("leading zero") << "010" << 10.0;
        QTest::newRow("number then text") << "12abc" << 12.0;
        QTest::newRow("text") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("fraction") << "1.5" << 1.5;
        QTest::newRow("negative") << "-20" << -20.0;
        QTest::newRow("plus sign") << "+7" << 7.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        QTest::newRow("bare fraction") << ".5" << 0.5;
        QTest::newRow("comma stops") << "1,200" << 1.0;
        QTest::newRow("infinity is text") << "inf" << 0.0;
    }
    void leadingNumberIsLenient()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(Preferences::leadingNumber(text), value);
    }

    // Only a leading number equal to exactly 1 counts as on: "1.0", "01" and "1x" are on, while
    // "2", "1.5" and text are off.
    void onOffLinesReadAsOne_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("on");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("1.0") << "1.0" << true;
        QTest::newRow("01") << "01" << true;
        QTest::newRow("1 and text") << "1x" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("2") << "2" << false;
        QTest::newRow("yes") << "yes" << false;
        QTest::newRow("1.5") << "1.5" << false;
    }
    void onOffLinesReadAsOne()
    {
        QFETCH(QString, text);
        QFETCH(bool, on);
        QCOMPARE(Preferences::readsAsOne(text), on);
    }

    // A position counts only when both lines give one: an empty line or "0" leaves it unset. Other
    // text that reads as 0 still places at 0. Fractions are truncated, and a value outside the
    // 32-bit int range, even as an exponent, leaves the position unset.
    void storedPositionNeedsBothLines_data()
    {
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("both numbers") << "100" << "200" << true << QPoint(100, 200);
        QTest::newRow("left 0") << "0" << "200" << false << QPoint();
        QTest::newRow("left empty") << "" << "200" << false << QPoint();
        QTest::newRow("top 0") << "100" << "0" << false << QPoint();
        QTest::newRow("top empty") << "100" << "" << false << QPoint();
        QTest::newRow("text places at 0") << "abc" << "200" << true << QPoint(0, 200);
        QTest::newRow("fraction dropped") << "12.9" << "200.2" << true << QPoint(12, 200);
        QTest::newRow("negative") << "-50" << "-30" << true << QPoint(-50, -30);
        // Both ends of the int range are kept as they are.
        QTest::newRow("largest 32-bit") << "2147483647" << "-2147483648" << true
                                        << QPoint(2147483647, -2147483648);
        QTest::newRow("left past 32 bits") << "2147483648" << "200" << false << QPoint();
        QTest::newRow("top past 32 bits") << "100" << "-2147483649" << false << QPoint();
        QTest::newRow("huge exponent") << "1e12" << "200" << false << QPoint();
    }
    void storedPositionNeedsBothLines()
    {
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        QFETCH(bool, placed);
        QFETCH(QPoint, position);
        const auto stored = Preferences::storedPosition(line1, line2);
        QCOMPARE(bool(stored), placed);
        if (placed)
            QCOMPARE(*stored, position);
    }

    // Where the main window (content 780 x 540; 780 x 624 with its menu bar and toolbar)
    // opens, from the screens' available areas (the primary's first) and the saved position,
    // if any.
    void openingPosition_data()
    {
        using Areas = QList<QRect>;
        using Wanted = std::optional<QPoint>;
        // The areas list holds the primary screen's area first; an empty list stands for no screen
        // at all.
        QTest::addColumn<Areas>("areas");
        QTest::addColumn<Wanted>("wanted");
        QTest::addColumn<QPoint>("expected");
        // Laptop centre: 70+(1296-780)/2 = 328 across and 27+(741-540)/2 = 127.5, truncated to
        // 127, down.
        const QRect laptop(70, 27, 1296, 741);   // 1366 x 768, top panel and left dock
        const QPoint laptopCentre(328, 127);
        const QRect right(1366, 0, 1920, 1080);
        // Centring uses the 540 content height, but the rows below show the whole 624 frame kept
        // within the area's height.
        QTest::newRow("menu bar and dock") << Areas{QRect(0, 22, 1440, 878)} << Wanted() << QPoint(330, 191);
        QTest::newRow("800 square") << Areas{QRect(0, 0, 800, 800)} << Wanted() << QPoint(10, 130);
        QTest::newRow("half pixel dropped") << Areas{QRect(0, 0, 801, 801)} << Wanted() << QPoint(10, 130);
        QTest::newRow("panel and dock") << Areas{laptop} << Wanted() << laptopCentre;
        // Centring gives 50+(700-540)/2 = 130, but 130+624 would pass the area's bottom at 750, so
        // the top is held at 750-624 = 126.
        QTest::newRow("primary's area away from 0,0") << Areas{QRect(100, 50, 1000, 700)} << Wanted()
                                                      << QPoint(210, 126);
        // Only the first area is used for centring: 1366+(1920-780)/2 = 1936 and (1080-540)/2 =
        // 270.
        QTest::newRow("on the primary second") << Areas{right, laptop} << Wanted() << QPoint(1936, 270);
        // When the area is smaller than the window, the lower bounds win: the left edge 0, and the
        // top at least 27+24 = 51, as in the "title bar partly on the area" row.
        QTest::newRow("area smaller than the window") << Areas{QRect(0, 27, 640, 453)} << Wanted()
                                                      << QPoint(0, 51);
        // Centring gives y 0, raised to the least allowed top, 0+24.
        QTest::newRow("twice the scale on 1920 x 1080") << Areas{QRect(0, 0, 960, 540)} << Wanted() << QPoint(90, 24);
        QTest::newRow("saved, on the primary") << Areas{laptop} << Wanted(QPoint(150, 120)) << QPoint(150, 120);
        QTest::newRow("saved, on the other screen") << Areas{laptop, right} << Wanted(QPoint(1500, 300))
                                                    << QPoint(1500, 300);
        // A saved position that lies on no area is dropped in favour of the centre of the primary
        // area.
        QTest::newRow("saved, on a screen gone") << Areas{laptop} << Wanted(QPoint(1500, 300)) << laptopCentre;
        // Here y 30 falls back to the centre, while y 45 in the next row is kept and pulled down
        // to 51.
        QTest::newRow("saved, title bar under the panel") << Areas{laptop} << Wanted(QPoint(300, 30))
                                                          << laptopCentre;
        QTest::newRow("saved, title bar partly on the area") << Areas{laptop} << Wanted(QPoint(300, 45))
                                                             << QPoint(300, 51);
        // The window stays in use and is moved in: x rises to the area's left 70, and y falls to
        // the largest top 27+741-624 = 144. At x -700 in the next row it falls back to the centre
        // instead.
        QTest::newRow("saved, mostly left of the area") << Areas{laptop} << Wanted(QPoint(-620, 300))
                                                        << QPoint(70, 144);
        QTest::newRow("saved, too far left") << Areas{laptop} << Wanted(QPoint(-700, 300)) << laptopCentre;
        QTest::newRow("saved, low but the title bar in view") << Areas{laptop} << Wanted(QPoint(300, 760))
                                                              << QPoint(300, 144);
        // The largest left is 70+1296-780 = 586, and the largest top is 144.
        QTest::newRow("saved on a larger screen") << Areas{laptop} << Wanted(QPoint(600, 300)) << QPoint(586, 144);
        QTest::newRow("saved, below the screen") << Areas{laptop} << Wanted(QPoint(300, 800)) << laptopCentre;
        // The point lies below the first area but inside the second one, so it is held within the
        // second area: y 1080-624 = 456.
        QTest::newRow("saved, in the gap between screens")
            << Areas{QRect(0, 0, 1366, 768), QRect(1366, 0, 1920, 1080)} << Wanted(QPoint(1400, 900))
            << QPoint(1400, 456);
        QTest::newRow("saved, below the smaller screen")
            << Areas{QRect(0, 0, 1366, 768), QRect(1366, 0, 1920, 1080)} << Wanted(QPoint(300, 900))
            << QPoint(293, 114);
        // Values at the ends of the int range must not overflow the checks; they fall back to the
        // centre.
        QTest::newRow("saved, extreme numbers") << Areas{laptop} << Wanted(QPoint(2147483647, -2147483647 - 1))
                                                << laptopCentre;
        // With no screen the saved position is returned as it is.
        QTest::newRow("no screen") << Areas{} << Wanted(QPoint(150, 120)) << QPoint(150, 120);
    }
    void openingPosition()
    {
        using Areas = QList<QRect>;
        using Wanted = std::optional<QPoint>;
        QFETCH(Areas, areas);
        QFETCH(Wanted, wanted);
        QFETCH(QPoint, expected);
        // The content size is used for centring and the frame size, which includes the menu bar
        // and toolbar, for keeping the window inside the area.
        QCOMPARE(::openingPosition(areas, wanted, QSize(780, 540), QSize(780, 624)), expected);
    }

    void exportFolderIsAnExistingAbsoluteFolder_data()
    {
        QTest::addColumn<QString>("line4");
        QTest::addColumn<QString>("expected");
        // Data functions run before their test rows, so this folder and the file below exist when
        // exportFolderFor is called.
        const QString folder = makeFolder("Exports");
        writeAll(home() + "/a file.txt", "x");
        QTest::newRow("existing folder") << folder << folder;
        QTest::newRow("trailing slash") << folder + "/" << folder;
        QTest::newRow("empty") << "" << desktop();
        QTest::newRow("0") << "0" << desktop();
        QTest::newRow("missing folder") << home() + "/gone" << desktop();
        QTest::newRow("a file") << home() + "/a file.txt" << desktop();
        QTest::newRow("relative path") << "Exports" << desktop();
        QTest::newRow("dot") << "." << desktop();
    }
    void exportFolderIsAnExistingAbsoluteFolder()
    {
        QFETCH(QString, line4);
        QFETCH(QString, expected);
        // A relative name that exists from here still doesn't count.
        QDir::setCurrent(home());
        // With the current folder at home, "Exports" does exist relative to it, so this row shows
        // that relative paths are turned down anyway.
        QCOMPARE(Preferences::exportFolderFor(line4), expected);
    }

    // --- the writer ---------------------------------------------------------------------

    void writerWritesEightTrimmedLines()
    {
        const QString path = home() + "/written.txt";
        // The old contents are longer than the new ones, so any bytes left after the new text
        // would show up in the comparison below.
        writeAll(path, "old contents that are longer than the new ones\n\n\n\n\n\n\n\n\n\n");
        // Each value is trimmed and written with its own '\n', the empty ones included.
        QVERIFY(Preferences::writeLines(path, {" 100", "200 ", "", "/a b/c", "1", "\t_x\t", "0", ""}));
        QCOMPARE(readAll(path), QByteArray("100\n200\n\n/a b/c\n1\n_x\n0\n\n"));
        // No other file whose name starts with written.txt remains beside the target after
        // writing.
        QCOMPARE(QDir(home()).entryList({"written.txt*"}, QDir::Files), QStringList{"written.txt"});
    }

    // The 16-byte size limit lets the old file stay as it is, but makes the much longer new text
    // fail to write.
    void aFailedWriteKeepsTheOldFile()
    {
        const QString path = home() + "/kept.txt";
        const QByteArray old("1\n2\n0\n/x\n0\n\n0\n0\n");
        writeAll(path, old);
        // No file may grow past 16 bytes while the writer runs.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 16;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = Preferences::writeLines(
            path, {"100", "200", "1", QString(200, u'x'), "1", "suffix", "1", "1"});
        // The limit is restored before any check, because a failing QVERIFY or QCOMPARE returns
        // from the slot at once.
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(!written);
        // The old bytes are all still there, so the writer must not cut the file short before the
        // new text is fully written; and no side file named kept.txt* is left behind.
        QCOMPARE(readAll(path), old);
        QCOMPARE(QDir(home()).entryList({"kept.txt*"}, QDir::Files), QStringList{"kept.txt"});
    }

    // --- start-up ------------------------------------------------------------------------

    void anEmptyFileGivesTheDefaults()
    {
        // An empty file still counts as read: preferencesRead is true, and EditField2 shows "1",
        // unlike the unread case in preferencesThatWereNotReadAreNeverWritten.
        App* app = startWith("");
        WindowP& prefs = WindowP::instance();
        Window1& main = Window1::instance();
        QVERIFY(app->preferencesRead());
        QCOMPARE(prefs.EditField2->text(), QString("1"));
        QCOMPARE(prefs.DefaultFieldA1->text(), desktop());
        QCOMPARE(prefs.DefaultFieldA1->toolTip(), desktop());
        // With no saved position, the main window, the preferences window, the Module1 globals and
        // the two position fields all take the centre.
        const QPoint c = centred();
        QCOMPARE(QPoint(main.Left(), main.Top()), c);
        QCOMPARE(QPoint(prefs.Left(), prefs.Top()), c);
        QCOMPARE(QPoint(Module1::WindowLeft, Module1::WindowTop), c);
        QCOMPARE(prefs.ExFieldA1->text(), QString::number(c.x()));
        QCOMPARE(prefs.ExFieldA2->text(), QString::number(c.y()));
        // With every on/off line empty, no box is ticked and no mirror field is written.
        for (QCheckBox* box : {prefs.CheckBoxA1, prefs.CheckBoxA2, prefs.CheckBoxA3, prefs.CheckBoxA4})
            QVERIFY(!box->isChecked());
        for (QLineEdit* mirror : {prefs.EditFieldA1, prefs.EditFieldA2, prefs.EditFieldA3, prefs.EditFieldA4})
            QCOMPARE(mirror->text(), QString());
        QCOMPARE(prefs.DefaultFieldA2->text(), QString());
        // The preferences window is built at start-up but stays hidden.
        QVERIFY(!prefs.isVisible());
        QCOMPARE(app->MyText01, QString());
        QCOMPARE(app->MyText08, QString());
    }

    void anEightLineFileReachesEveryControl()
    {
        const QString folder = makeFolder("Export here");
        // Lines: left, top, CheckBoxA1, export folder, CheckBoxA2, suffix, CheckBoxA3, CheckBoxA4.
        App* app = startWith(("10\n100\n1\n" + folder + "\n0\n_web\n1\n1\n").toUtf8());
        WindowP& prefs = WindowP::instance();
        Window1& main = Window1::instance();
        QCOMPARE(QPoint(main.Left(), main.Top()), QPoint(10, 100));
        QCOMPARE(QPoint(prefs.Left(), prefs.Top()), QPoint(10, 100));
        QCOMPARE(QPoint(Module1::WindowLeft, Module1::WindowTop), QPoint(10, 100));
        QCOMPARE(main.LeftField1->text(), QString("10"));
        QCOMPARE(main.TopField1->text(), QString("100"));
        QCOMPARE(prefs.ExFieldA1->text(), QString("10"));
        QCOMPARE(prefs.ExFieldA2->text(), QString("100"));
        QVERIFY(prefs.CheckBoxA1->isChecked());
        QVERIFY(!prefs.CheckBoxA2->isChecked());
        QVERIFY(prefs.CheckBoxA3->isChecked());
        QVERIFY(prefs.CheckBoxA4->isChecked());
        // Only the boxes that changed wrote their mirror fields.
        QCOMPARE(prefs.EditFieldA1->text(), QString("1"));
        QCOMPARE(prefs.EditFieldA2->text(), QString());
        QCOMPARE(prefs.EditFieldA3->text(), QString("1"));
        QCOMPARE(prefs.EditFieldA4->text(), QString("1"));
        QCOMPARE(prefs.DefaultFieldA1->text(), folder);
        QCOMPARE(prefs.DefaultFieldA1->toolTip(), folder);
        QCOMPARE(prefs.DefaultFieldA2->text(), QString("_web"));
        QCOMPARE(prefs.EditField2->text(), QString("1"));
        QCOMPARE(app->MyText03, QString("1"));
        QCOMPARE(app->MyText04, folder);
        QCOMPARE(app->MyText06, QString("_web"));

        // Saved at once, without a click: the changed boxes write "1", the others "".
        prefs.RecordSettings();
        QCOMPARE(fileLines(), (QStringList{"10", "100", "1", folder, "", "_web", "1", "1", ""}));
    }

    void restartLineTicksItsBoxAtStartUp()
    {
        startWith("100\n200\n0\n\n1\n0\n0\n0\n");
        WindowP& prefs = WindowP::instance();
        QVERIFY(prefs.CheckBoxA2->isChecked());
        QCOMPARE(prefs.EditFieldA2->text(), QString("1"));
        QCOMPARE(prefs.DefaultFieldA2->text(), QString());   // "0" is no suffix
    }

    // Rows with centre set compare against centred() at run time, because the centre depends on
    // the screen the tests run on.
    void startUpPlacement_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("centre");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("saved") << QByteArray("15\n100\n") << false << QPoint(15, 100);
        // Whether and how far 150,100 is moved in depends on the test screen's area, which this
        // row expects to leave x 20.
        QTest::newRow("partly off the screen: moved in") << QByteArray("150\n100\n") << false << QPoint(20, 100);
        QTest::newRow("left 0") << QByteArray("0\n220\n") << true << QPoint();
        QTest::newRow("left empty") << QByteArray("\n220\n") << true << QPoint();
        QTest::newRow("top 0") << QByteArray("150\n0\n") << true << QPoint();
        // 4294967296 is past 32 bits, so the position is unset and the window is centred.
        QTest::newRow("left past 32 bits") << QByteArray("4294967296\n220\n") << true << QPoint();
        QTest::newRow("text reads as 0") << QByteArray("abc\n100\n") << false << QPoint(0, 100);
        // The second block's first two lines, 16 and 110, are used as the position.
        QTest::newRow("twelve lines") << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n16\n110\n\n\n") << false
                                      << QPoint(16, 110);
    }
    void startUpPlacement()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, centre);
        QFETCH(QPoint, position);
        const QPoint expected = centre ? centred() : position;
        startWith(contents);
        Window1& main = Window1::instance();
        WindowP& prefs = WindowP::instance();
        QCOMPARE(QPoint(main.Left(), main.Top()), expected);
        QCOMPARE(QPoint(prefs.Left(), prefs.Top()), expected);
        QCOMPARE(QPoint(Module1::WindowLeft, Module1::WindowTop), expected);
        // The position fields are only checked when centring, since the saved rows test them in
        // anEightLineFileReachesEveryControl.
        if (centre)
            QCOMPARE(prefs.ExFieldA1->text(), QString::number(expected.x()));
    }

    // Where the window stands before it opens plays no part: it has no place of its own yet.
    void aWindowOutsideTheAreaBeforeStartUpStillOpensCentred()
    {
        QDir().mkpath(dataFolder());
        writeAll(preferencesFile(), "");
        // Start-up is split here so the window can be moved between building the windows and
        // sending their open events.
        Startup::_Startup();
        // Puts the window 50 px left of the area before it opens, off the area.
        placeWindow(&Window1::instance(), area().left() - 50, area().top() + 10);
        Startup::raiseOpenEvents();
        // The empty file gives no saved position, so the window is centred anyway, not moved back
        // into the area from where it stood.
        QCOMPARE(QPoint(Window1::instance().Left(), Window1::instance().Top()), centred());
        QCOMPARE(WindowP::instance().ExFieldA1->text(), QString::number(centred().x()));
        QCOMPARE(WindowP::instance().ExFieldA2->text(), QString::number(centred().y()));
    }

    void exportFolderFromLine4_data()
    {
        QTest::addColumn<QString>("line4");
        QTest::addColumn<bool>("kept");
        writeAll(home() + "/plain.txt", "x");
        QTest::newRow("existing folder") << makeFolder("Line4") << true;
        QTest::newRow("missing") << home() + "/Line4 gone" << false;
        QTest::newRow("relative") << "Line4" << false;
        QTest::newRow("file, not folder") << home() + "/plain.txt" << false;
        QTest::newRow("0") << "0" << false;
    }
    void exportFolderFromLine4()
    {
        QFETCH(QString, line4);
        QFETCH(bool, kept);
        // The current folder is home, so the relative "Line4" names a folder that exists, and must
        // still be turned down.
        QDir::setCurrent(home());
        startWith(("100\n200\n0\n" + line4 + "\n").toUtf8());
        const QString expected = kept ? line4 : desktop();
        QCOMPARE(WindowP::instance().DefaultFieldA1->text(), expected);
        QCOMPARE(WindowP::instance().DefaultFieldA1->toolTip(), expected);
        // The next save writes the folder in use.
        WindowP::instance().RecordSettings();
        QCOMPARE(fileLines().value(3), expected);
    }

    // --- saving at the end of the run -------------------------------------------------

    void quittingSavesTheMovedPositionAndTheNextStartUsesIt()
    {
        startWith("100\n200\n1\n\n0\n_s\n0\n1\n");
        Window1& main = Window1::instance();
        placeWindow(&main, 14, 110);
        // The move is handled through events, so they are processed before the position fields and
        // the Module1 globals are checked.
        QCoreApplication::processEvents();
        QCOMPARE(main.LeftField1->text(), QString("14"));
        QCOMPARE(main.TopField1->text(), QString("110"));
        QCOMPARE(QPoint(Module1::WindowLeft, Module1::WindowTop), QPoint(14, 110));

        // The quit action goes to the window marked frontmost, so the main window is set first and
        // the mark is cleared after, so that later tests do not keep a pointer to it.
        MenuBar1::instance().setFrontmostForTesting(&main);
        QVERIFY(MenuBar1::instance().choose("FileQuit"));
        MenuBar1::instance().setFrontmostForTesting(nullptr);
        const QStringList lines = fileLines();
        QCOMPARE(lines.size(), 9);   // eight lines, each ended
        QCOMPARE(lines.mid(0, 8), (QStringList{"14", "110", "1", desktop(), "", "_s", "", "1"}));

        stopApplication();
        // A second start reads the file just saved, so the moved position, the suffix and the
        // ticked boxes come back.
        startApplication();
        QCOMPARE(QPoint(Window1::instance().Left(), Window1::instance().Top()), QPoint(14, 110));
        QCOMPARE(WindowP::instance().DefaultFieldA2->text(), QString("_s"));
        QVERIFY(WindowP::instance().CheckBoxA1->isChecked());
        QVERIFY(WindowP::instance().CheckBoxA4->isChecked());
    }

    void closingTheMainWindowSavesAndQuits()
    {
        App* app = startWith("100\n200\n");
        Window1& main = Window1::instance();
        // Kept on the screen once shown; placed by hand after that.
        QVERIFY(QTest::qWaitForWindowExposed(&main, patienceMs));
        placeWindow(&main, 170, 250);
        QCoreApplication::processEvents();
        // close returns true when the close is accepted; the save happens during it, before the
        // file is read back.
        QVERIFY(main.close());
        QCOMPARE(fileLines().mid(0, 2), (QStringList{"170", "250"}));
        QVERIFY(app->quitRequested());
    }

    void preferencesThatWereNotReadAreNeverWritten()
    {
        // A first run creates the database, so the second start goes as far as the point where the
        // key override takes effect.
        startApplication();   // makes the database
        stopApplication();
        const QByteArray theirs("300\n310\n1\n/somewhere\n0\n_keep\n1\n1\n");
        writeAll(preferencesFile(), theirs);
        // With this override the next start-up requests quit before reading preferences, and
        // WindowP is never built.
        platform::Config::setOverride("database/key", "111111");
        App* app = startApplication();
        QVERIFY(app->quitRequested());
        QVERIFY(!app->preferencesRead());
        QVERIFY(!WindowP::exists());

        Window1& main = Window1::instance();
        // The quit action, the close event and a save with a changed field must all leave the file
        // byte for byte as it was.
        main._FileQuit_Action();
        main.Event_Close();
        WindowP::instance().ExFieldA1->setText("5");
        WindowP::instance().RecordSettings();
        QCOMPARE(readAll(preferencesFile()), theirs);
        // WindowP::instance built it only now; the empty EditField2 marks preferences that were
        // never read.
        QCOMPARE(WindowP::instance().EditField2->text(), QString());
    }

    void aFailedSaveKeepsTheUsersFile()
    {
        // These 18 bytes fit under the 24-byte limit set below; the 100-character suffix makes the
        // new text exceed it.
        const QByteArray theirs("100\n200\n0\n\n0\n\n0\n0\n");
        startWith(theirs);
        WindowP& prefs = WindowP::instance();
        prefs.DefaultFieldA2->setText(QString(100, u'k'));
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 24;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        prefs.RecordSettings();
        // The limit is restored before any check, so an early return cannot leave it in place.
        setrlimit(RLIMIT_FSIZE, &saved);
        QCOMPARE(readAll(preferencesFile()), theirs);
        QCOMPARE(QDir(dataFolder()).entryList({"Preferences.txt*"}, QDir::Files), QStringList{"Preferences.txt"});
        // The message names the preferences file and is shown once.
        QVERIFY2(shownOnceNamingFile("Tessarin could not save its preferences.", preferencesFile()),
                 qPrintable(dialogs().messages.join(" | ")));
        // The system's reason, as on a full disk.
        QVERIFY2(dialogs().messages.first().endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(dialogs().messages.first()));
    }

    // A save at quit that fails is told, with the file and the reason, not passed over.
    void aSaveThatFailsAtQuitIsReported_data()
    {
        QTest::addColumn<bool>("folderInItsPlace");
        // With File > Quit, the quit action tries to save first, and then the close at quit runs
        // again.
        QTest::addColumn<bool>("byFileQuit");   // File > Quit, then the close Qt sends at quit
        QTest::newRow("file size limit") << false << false;
        QTest::newRow("a folder in its place") << true << false;
        QTest::newRow("a folder in its place, File > Quit") << true << true;
    }
    void aSaveThatFailsAtQuitIsReported()
    {
        QFETCH(bool, folderInItsPlace);
        QFETCH(bool, byFileQuit);
        // The limit or the folder is set only after start-up, so that reading the file at start-up
        // still succeeds.
        App* app = startWith("100\n200\n0\n\n0\n\n0\n0\n");
        WindowP::instance().DefaultFieldA2->setText(QString(100, u'k'));
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // The guard restores the limit and removes any folder at the file's path even when a check
        // returns early, so later tests can write the file again.
        const auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &saved);
            if (QFileInfo(preferencesFile()).isDir())
                QDir(preferencesFile()).removeRecursively();
        });
        if (folderInItsPlace) {
            // A folder where the file should be makes writing it fail without any size limit.
            QVERIFY(QFile::remove(preferencesFile()));
            QVERIFY(QDir().mkpath(preferencesFile()));
        } else {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            small.rlim_cur = 24;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        // Clears messages from start-up, so only those from quitting count.
        dialogs().clear();
        if (byFileQuit)
            QVERIFY(!Window1::instance()._FileQuit_Action());
        QVERIFY(Window1::instance().close());
        QVERIFY(app->quitRequested());
        QVERIFY2(shownOnceNamingFile("Tessarin could not save its preferences.", preferencesFile()),
                 qPrintable(dialogs().messages.join(" | ")));
    }
};

TESSARIN_TEST_MAIN(TestPreferences)
#include "test_preferences.moc"
